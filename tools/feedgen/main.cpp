// mirvek-feedgen: writes a synthetic racing world (JV-Data and NV-Data feeds,
// index store, 充足率関連 files and item.dat) into a program folder.

#include "generator.h"
#include "provider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <cstdio>

using namespace mirvek::feedgen;

namespace {

// Always emits UTF-8, independent of the console's locale.
void out(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// Diagnostics stay off stdout, so a caller reading the address printed by serve never finds a
// message mixed in.
void err(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

QString usageText()
{
    return QStringLiteral(
        "使い方: mirvek-feedgen --home フォルダ --from YYYYMMDD --to YYYYMMDD [--seed N]\n"
        "                      [--courses 05,06,44,...] [--realtime-day YYYYMMDD|none] [--report]\n"
        "       mirvek-feedgen serve --home フォルダ [--port N]\n"
        "       mirvek-feedgen --help | --version\n"
        "合成の開催・出走馬・結果・オッズ・指数をプログラムフォルダのフィードと指数フォルダに書き出します。\n"
        "同じシードと指定からは常に同じバイト列ができます。\n"
        "serve は生成済みフォルダの指数データを指数提供元・指数データサーバとして 127.0.0.1 で配信し、\n"
        "使うアドレスを表示します（アカウントはフォルダの provider.ini）。");
}

// Returns the exit code so that callers can write return usage(). Code 2 means unusable arguments,
// and 1 a failure while working or serving.
int usage()
{
    err(usageText());
    return 2;
}

// Removes the option and its value from args, so whatever remains after all calls is unknown. Only
// the first occurrence is taken, and a repeated option is thus reported as unknown. missingValue
// is only ever set to true, which lets one flag serve a whole series of calls.
QString take(QStringList &args, const QString &name, bool *missingValue)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return {};
    if (i + 1 >= args.size()) {
        *missingValue = true;
        // The name is removed here too, so it is not listed as an unknown argument as well.
        args.removeAt(i);
        return {};
    }
    const QString value = args.at(i + 1);
    args.remove(i, 2);
    return value;
}

// Text of any other length and impossible dates such as 20240231 both give an invalid QDate, which
// the callers test.
QDate parseDate(const QString &text)
{
    return text.size() == 8 ? QDate::fromString(text, QStringLiteral("yyyyMMdd")) : QDate();
}

// A denominator of zero or less prints as a dash instead of dividing.
QString percent(double numer, double denom)
{
    return denom > 0 ? QString::number(100.0 * numer / denom, 'f', 1) + QStringLiteral("%") : QStringLiteral("-");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Qt formatting that follows the default locale then gives the same text on every machine.
    QLocale::setDefault(QLocale::c());
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    // Help and version are looked for before any parsing, so they work next to incomplete or wrong
    // arguments.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        out(usageText());
        return 0;
    }
    if (args.contains(QLatin1String("--version"))) {
        out(QStringLiteral("mirvek-feedgen %1").arg(QStringLiteral(MIRVEK_VERSION)));
        return 0;
    }

    bool missing = false;
    // serve counts only as the first argument; elsewhere it is left over and rejected as unknown.
    if (!args.isEmpty() && args.first() == QLatin1String("serve")) {
        args.removeFirst();
        const QString home = take(args, QStringLiteral("--home"), &missing);
        const QString port = take(args, QStringLiteral("--port"), &missing);
        bool portOk = true;
        // An omitted port becomes 0. The upper limit is checked below because toUInt accepts
        // 70000, which the cast to quint16 would turn into 4464.
        const uint portNumber = port.isEmpty() ? 0 : port.toUInt(&portOk);
        if (missing || !args.isEmpty() || home.isEmpty() || !portOk || portNumber > 65535)
            return usage();
        // Serving needs an already generated folder, so a missing Data folder is reported before a
        // port is opened.
        if (!QFileInfo(home + QStringLiteral("/Data")).isDir()) {
            err(QStringLiteral("指数データのフォルダがありません ： %1/Data").arg(home));
            return 1;
        }
        ProviderServer server(home);
        if (!server.listen(static_cast<quint16>(portNumber))) {
            err(QStringLiteral("待ち受けできません ： %1").arg(server.error()));
            return 1;
        }
        out(server.address());
        // exec does not return while the server runs, so without the flush a program reading
        // stdout through a pipe could wait for an address still held in the buffer.
        std::fflush(stdout);
        return app.exec();
    }
    GeneratorOptions options;
    const QString home = take(args, QStringLiteral("--home"), &missing);
    const QString from = take(args, QStringLiteral("--from"), &missing);
    const QString to = take(args, QStringLiteral("--to"), &missing);
    const QString seed = take(args, QStringLiteral("--seed"), &missing);
    const QString courses = take(args, QStringLiteral("--courses"), &missing);
    const QString realtime = take(args, QStringLiteral("--realtime-day"), &missing);
    // Has no value, so it is removed directly, and repeating it does no harm.
    options.report = args.removeAll(QStringLiteral("--report")) > 0;
    // Checked after every option has been taken, because only then does args hold nothing but
    // unknown words.
    if (missing || !args.isEmpty() || home.isEmpty() || from.isEmpty() || to.isEmpty()) {
        if (!args.isEmpty())
            err(QStringLiteral("不明な引数です ： %1").arg(args.join(QLatin1Char(' '))));
        return usage();
    }
    // Made absolute so that later paths do not depend on the working directory.
    options.home = QDir(home).absolutePath();
    options.from = parseDate(from);
    options.to = parseDate(to);
    if (!options.from.isValid() || !options.to.isValid()) {
        err(QStringLiteral("日付の指定が不正です（YYYYMMDD） ： %1 %2").arg(from, to));
        return 2;
    }
    // Equal dates are allowed and mean a range of one day.
    if (options.from > options.to) {
        err(QStringLiteral("開始日が終了日より後になっています"));
        return 2;
    }
    // Without the option the default of GeneratorOptions remains. toULongLong refuses negative and
    // oversized numbers, so those end here with code 2.
    if (!seed.isEmpty()) {
        bool ok = false;
        options.seed = seed.toULongLong(&ok);
        if (!ok) {
            err(QStringLiteral("シードは0以上の整数で指定して下さい ： %1").arg(seed));
            return 2;
        }
    }
    if (!courses.isEmpty()) {
        const QList<QByteArray> known = defaultCourses();
        for (const QString &c : courses.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // A single digit is padded, 5 becoming 05. Longer text is not shortened, so 105 stays
            // as it is and fails the lookup.
            const QByteArray code = c.trimmed().toLatin1().rightJustified(2, '0');
            if (!known.contains(code)) {
                err(QStringLiteral("競馬場コードが不正です ： %1").arg(c));
                return 2;
            }
            options.courses.append(code);
        }
    }
    // Carries the same seed and courses as the generator options, so that the day picked below
    // suits the calendar and course selection of this run.
    WorldOptions world;
    world.seed = options.seed;
    world.courses = options.courses;
    if (realtime.isEmpty()) {
        // default: the last day of the range with racing, central if any
        for (int pass = 0; pass < 2 && !options.realtimeDay.isValid(); ++pass) {
            // Walks back from the end of the range, first asking for central racing and only in
            // the second pass for the rest. With central racing on Sunday and only local racing on
            // Monday, Sunday is chosen. If both passes find nothing, the day stays invalid, which
            // means none.
            for (QDate d = options.to; d >= options.from; d = d.addDays(-1)) {
                if (hasRacing(d, world, pass == 0)) {
                    options.realtimeDay = d;
                    break;
                }
            }
        }
    } else if (realtime != QLatin1String("none")) {
        // A day given explicitly only has to be a valid date; it is not compared with the range.
        options.realtimeDay = parseDate(realtime);
        if (!options.realtimeDay.isValid()) {
            err(QStringLiteral("速報日の指定が不正です ： %1").arg(realtime));
            return 2;
        }
    }

    Generator generator(options);
    if (!generator.run()) {
        err(generator.error());
        return 1;
    }
    const GeneratorSummary &s = generator.summary();
    out(QStringLiteral("mirvek-feedgen: %1 - %2  seed %3")
            .arg(options.from.toString(QStringLiteral("yyyy/MM/dd")), options.to.toString(QStringLiteral("yyyy/MM/dd")))
            .arg(options.seed));
    out(QStringLiteral("  開催日 %1日  中央 %2レース %3頭  地方 %4レース %5頭")
            .arg(s.days)
            .arg(s.races[0])
            .arg(s.runners[0])
            .arg(s.races[1])
            .arg(s.runners[1]));
    out(QStringLiteral("  フィード %1ファイル (%2 MB)  速報 %3ファイル  指数 %4ファイル")
            .arg(s.feedFiles)
            .arg(static_cast<double>(s.feedBytes) / 1048576.0, 0, 'f', 1)
            .arg(s.realtimeFiles)
            .arg(s.indexFiles));
    if (options.realtimeDay.isValid())
        out(QStringLiteral("  速報日 %1").arg(options.realtimeDay.toString(QStringLiteral("yyyy/MM/dd"))));
    if (options.report) {
        // Indexed by k, so the names must stay in BetKind order.
        static const char *const names[]
            = { "単勝", "複勝", "枠連", "枠単", "馬連", "ワイド", "馬単", "３連複", "３連単" };
        out(QStringLiteral("  全通り購入の回収率   式別      控除後率  実現回収率  期待回収率"));
        for (int k = 0; k < kBetKinds; ++k) {
            // A bet type that was never on sale has no stake and gets no row.
            const double stake = s.stats.stake[static_cast<size_t>(k)];
            if (stake <= 0)
                continue;
            // configured holds stake times a percentage, hence the division by 100 here. A rate of
            // 800 over a stake of 1000 is stored as 80000 and prints as 80.0%. The ideographic
            // space pads the names so that the full-width columns line up.
            out(QStringLiteral("                       %1 %2 %3 %4")
                    .arg(QString::fromUtf8(names[k]).leftJustified(8, QChar(0x3000)))
                    .arg(percent(s.stats.configured[static_cast<size_t>(k)] / 100.0, stake), 9)
                    .arg(percent(s.stats.returned[static_cast<size_t>(k)], stake), 11)
                    .arg(percent(s.stats.expected[static_cast<size_t>(k)], stake), 11));
        }
    }
    return 0;
}
