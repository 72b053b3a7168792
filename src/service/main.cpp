/*
 * Turns the command line into a ServiceEnvironment, runs the weekly refresh once and returns its
 * exit code to the scheduler. main() reads the options first, then settles the program folder and
 * from it the default feed folder, and last supplies the clock, the factory for the control and
 * the two output functions. Normal lines go to standard output and errors to standard error. A
 * wrong argument ends the program through usageError() before any control is created.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <memory>

#include "base/clock.h"
#include "platform/feeddatalink.h"
#include "platform/shellservices.h"
#include "service/weeklyservice.h"

using namespace mirvek;
using namespace mirvek::service;

namespace {

// Writes UTF-8 whatever the locale, and flushes after each line so that a journal reading through
// a pipe gets it at once.
void printTo(FILE *stream, const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stream);
    std::fflush(stream);
}

QString helpText()
{
    return QStringLiteral("使い方: mirvek-service [オプション]\n"
                          "\n"
                          "JV-Linkが使えることを確かめ、土曜日であれば JV-Link のキャッシュにある\n"
                          "TOKU, BLOD, MING, SLOP, YSCH（この順）を直近7日分について最新にします。\n"
                          "データは読み込みません（ダウンロードの完了を待つだけです）。\n"
                          "OSのスケジューラ（systemd のユーザータイマーなど）から起動する前提の、\n"
                          "ウィンドウのないプログラムです。\n"
                          "\n"
                          "オプション:\n"
                          "  --date YYYYMMDD       この日付を今日として動作する（時刻は現在の時刻）\n"
                          "  --feed フォルダ       JV-Link（フィードエミュレータ）のフィードフォルダ\n"
                          "                        （省略時 <プログラムフォルダ>/feed/JV）\n"
                          "  --home フォルダ       プログラムフォルダ（省略時 $MIRVEK_HOME、\n"
                          "                        それもなければ実行ファイルのフォルダ）\n"
                          "  --stall-timeout 分    ダウンロード数がこの時間進まなければ、その種別を\n"
                          "                        中止して次へ進む（既定 30）\n"
                          "  --time-limit 分       1種別のダウンロード待ちの上限（既定 180）\n"
                          "  --help                この説明を表示する\n"
                          "  --version             バージョンを表示する\n"
                          "\n"
                          "終了コード:\n"
                          "  33   正常終了（JV-Linkあり。更新した、または土曜日でないため更新不要）。\n"
                          "       個々のデータ種別の失敗は標準エラーに出力し、終了コードは 33 のまま。\n"
                          "  231  JV-Linkを作成できない、または更新処理を開始できない。\n"
                          "       Windows版の終了コード 999 にあたる（プロセスの終了コードは\n"
                          "       1バイトのため、999 を 256 で割った余りの 231 を意図して返す）。\n"
                          "  2    コマンドラインの誤り\n");
}

// Accepts 1 to 10080 minutes (seven days) and stores milliseconds: "30" gives 1800000. On a
// refusal *ms is left untouched, and the upper bound keeps the multiplication far from overflow.
bool parseMinutes(const QString &text, qint64 *ms)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value <= 0 || value > 7 * 24 * 60)
        return false;
    *ms = value * 60 * 1000;
    return true;
}

// Returns the exit code so that main() can report and leave in one statement.
int usageError(const QString &message)
{
    printTo(stderr, message);
    printTo(stderr, QStringLiteral("使い方は mirvek-service --help で表示されます"));
    return ExitUsage;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirvek-service"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRVEK_VERSION));
    QLocale::setDefault(QLocale::c());

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    ServiceEnvironment env;
    QString home;
    QString feed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Arguments are handled from left to right, so --help or --version only takes effect if
        // nothing before it was refused.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            printTo(stdout, helpText());
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            printTo(stdout, QStringLiteral("mirvek-service %1").arg(QStringLiteral(MIRVEK_VERSION)));
            return 0;
        }
        // An option that takes a value must be listed here as well as in the chain below;
        // otherwise it is refused as unknown.
        const bool takesValue = arg == QLatin1String("--date") || arg == QLatin1String("--feed")
            || arg == QLatin1String("--home") || arg == QLatin1String("--stall-timeout")
            || arg == QLatin1String("--time-limit");
        if (!takesValue)
            return usageError(QStringLiteral("不明な引数です：%1").arg(arg));
        if (i + 1 >= args.size())
            return usageError(QStringLiteral("%1 の値がありません").arg(arg));
        // The next argument is taken as the value whatever it looks like, and the index moves past
        // it: "--feed --help" names a folder called --help.
        const QString value = args[++i];
        if (arg == QLatin1String("--date")) {
            // The pattern insists on eight digits, while the validity check refuses days that do
            // not exist, such as 30 February.
            static const QRegularExpression digits(QStringLiteral("^\\d{8}$"));
            const QDate date = QDate::fromString(value, QStringLiteral("yyyyMMdd"));
            if (!digits.match(value).hasMatch() || !date.isValid())
                return usageError(QStringLiteral("日付は YYYYMMDD で指定してください：%1").arg(value));
            env.date = date;
        } else if (arg == QLatin1String("--feed")) {
            feed = value;
        } else if (arg == QLatin1String("--home")) {
            home = value;
        } else if (arg == QLatin1String("--stall-timeout")) {
            if (!parseMinutes(value, &env.limits.stallTimeoutMs))
                return usageError(QStringLiteral("--stall-timeout は1以上の分数で指定してください：%1").arg(value));
        } else if (!parseMinutes(value, &env.limits.specTimeoutMs)) {
            // Only --time-limit gets here: the other options that take a value have their own
            // branches above.
            return usageError(QStringLiteral("--time-limit は1以上の分数で指定してください：%1").arg(value));
        }
    }

    // The option comes before the environment variable, and that before the folder of the
    // executable; an empty value counts as not given. This must be settled before the feed folder,
    // whose default lies below it.
    if (home.isEmpty())
        home = qEnvironmentVariable("MIRVEK_HOME");
    if (home.isEmpty())
        home = QCoreApplication::applicationDirPath();
    if (feed.isEmpty())
        feed = QDir(home).filePath(QStringLiteral("feed/JV"));
    // A relative path is resolved against the working directory here, once, so the message and
    // every control created later use the same absolute folder.
    feed = QFileInfo(feed).absoluteFilePath();

    // The feed folder is this platform's JV-Link data; without it every kind
    // answers "no data", which a scheduled run would otherwise hide.
    if (!QFileInfo(feed).isDir())
        printTo(stderr, QStringLiteral("JV-Linkのフィードフォルダがありません：%1").arg(feed));

    SystemClock clock;
    env.clock = &clock;
    // The refresh may call this twice, so each call probes again and builds a new control. The
    // folder is captured by value; a null result means that JV-Link is not available.
    env.createControl = [feed]() -> std::unique_ptr<DataLinkControl> {
        CoreShellServices shell;
        if (!shell.probeControl(ShellServices::JvLinkProgId))
            return nullptr;
        return std::make_unique<FeedDataLink>(DataLinkFamily::JV, feed);
    };
    env.info = [](const QString &line) { printTo(stdout, line); };
    env.error = [](const QString &line) { printTo(stderr, line); };
    // The clock and the functions in env are used only during this call, so locals of main() live
    // long enough.
    return runWeeklyRefresh(env).exitCode;
}
