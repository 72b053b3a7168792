// The race day under load on the real clock: the load test's day (36 races,
// five conditions each, every option on, mails to a local SMTP server) run by
// `mirvek-cli autodrive` at --speed N (default 60). Prints each race's
// processing time and whether it ended before its post time; reports only.
//   raceday_load_bench [--speed N] [--clock hhmm]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "../tests/autovote/loadday.h"
#include "app/codes.h"
#include "base/inifile.h"
#include "import/sqlitedb.h"
#include "smtpsink.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// Plays a whole race day through mirvek-cli and judges from its log whether each race was finished
// before its post time. It creates the day in a temporary home, stores a betting account through
// the accounts command, reads the post times from the race database, then starts autodrive and
// follows its output. The map of races joins the two sides: its keys are built to match the race
// names in the log. Durations come from a real timer, while the check against the post time uses
// the clock stamps printed in the log.
void say(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
    // Flushed line by line so that progress shows during the long run even when the output goes to
    // a pipe.
    std::fflush(stdout);
}

struct RaceTimes
{
    QTime post;
    // -1 means that the matching log line has not been seen.
    qint64 startMs = -1, endMs = -1; ///< real time since the run began
    QTime startStamp, endStamp; ///< the simulated clock
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    double speed = 60;
    QString start = QStringLiteral("0900");
    // Options are read in pairs of name and value; a last word without a partner is passed over.
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--speed"))
            speed = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--clock"))
            start = args[i + 1];
    }
    // Text that is not a number converts to 0, so a mistyped speed also ends here, with code 2.
    if (args.contains(QStringLiteral("--help")) || speed <= 0) {
        say(QStringLiteral("使い方: raceday_load_bench [--speed N] [--clock hhmm]"));
        return speed <= 0 ? 2 : 0;
    }

    SmtpSink sink;
    // The mail server has to listen first, because its port goes into the settings of the
    // generated day.
    if (sink.listen() == 0) {
        say(QStringLiteral("SMTP の待ち受けに失敗"));
        return 1;
    }
    QTemporaryDir home, config;
    QString problem;
    say(QStringLiteral("== 負荷試験の開催日を作成 (%1, 中央 %2 場 %3 レース × 条件 %4)")
            .arg(loadday::Day.toString(QStringLiteral("yyyy/MM/dd")))
            .arg(loadday::Courses.count(QLatin1Char(',')) + 1)
            .arg(loadday::Races)
            .arg(loadday::Conditions));
    if (!loadday::make(home.path(), sink.port(), &problem)) {
        say(problem);
        return 1;
    }
    // The generated settings are loaded, given one more key and saved again, so the rest of them
    // is kept.
    IniFile ini(QDir(home.path()).filePath(QStringLiteral("mirvek.ini")));
    ini.load();
    ini.writeString(QStringLiteral("Platform"), QStringLiteral("SecretStore"), QStringLiteral("file"));
    ini.save();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both child processes get this environment, so the account stored by the first is found by
    // the second and the user's own configuration folder stays out of it.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    {
        QProcess accounts;
        accounts.setProcessEnvironment(env);
        accounts.start(builtProgramPath(QStringLiteral("mirvek-cli")),
            { QStringLiteral("accounts"), QStringLiteral("--home"), home.path(), QStringLiteral("set"),
                QStringLiteral("ipat"), QStringLiteral("1") });
        // Parts 1 to 5 are used, so the account text must have at least six comma-separated parts.
        const QStringList f = loadday::ipatAccount().split(QLatin1Char(','));
        accounts.write(QStringLiteral("use=1\nname=%1\ninet-id=%2\nsubscriber=%3\npin=%4\npars=%5\n")
                           .arg(f[1], f[2], f[3], f[4], f[5])
                           .toUtf8());
        // Closing the input tells the child that no more lines will come.
        accounts.closeWriteChannel();
        if (!accounts.waitForFinished(60000) || accounts.exitCode() != 0) {
            say(QString::fromUtf8(accounts.readAllStandardError()));
            return 1;
        }
    }

    QMap<QString, RaceTimes> races;
    {
        // The block closes the database before autodrive starts working in the same home.
        SqliteDatabase db;
        if (!db.open(QDir(home.path()).filePath(QStringLiteral("db/race.db"))))
            return 1;
        SqliteStatement st = db.prepare(
            QStringLiteral("SELECT 競馬場コード, レース番号, 発走時刻 FROM レース詳細 WHERE 開催年月日 = ?"));
        st.bind(1, loadday::Day);
        // The key is the course name with a two-digit race number, so race 5 ends in "05", as in
        // the log.
        while (st.step() == SqliteStatement::Step::Row)
            races[courseName(st.columnText(0)) + QString::asprintf("%.2d", st.columnInt(1))].post
                = QTime::fromString(st.columnText(2), QStringLiteral("HHmm"));
    }

    say(QStringLiteral("== mirvek-cli autodrive --speed %1 (%2 から)").arg(speed).arg(start));
    QProcess run;
    run.setProcessEnvironment(env);
    // Error output is merged in, so one read picks up both streams.
    run.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer elapsed;
    elapsed.start();
    run.start(builtProgramPath(QStringLiteral("mirvek-cli")),
        { QStringLiteral("autodrive"), QStringLiteral("--home"), home.path(), QStringLiteral("--date"),
            loadday::Day.toString(QStringLiteral("yyyyMMdd")), QStringLiteral("--clock"),
            loadday::Day.toString(QStringLiteral("yyyyMMdd")) + start, QStringLiteral("--speed"),
            QString::number(speed) });
    static const QRegularExpression begun(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d) (\\S+)Rの投票処理"));
    static const QRegularExpression ended(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d) (\\S+)Rの処理終了"));
    // The course and the number are captured apart here, since the number has to be padded to two
    // digits to fit the key. The time after the arrow is the new one.
    static const QRegularExpression changed(
        QStringLiteral("※ (\\D+)(\\d+)Rの発走時刻変更を確認（\\S+→(\\d\\d:\\d\\d)）"));
    QByteArray pending;
    QStringList log;
    // Collects output until a line is complete. Decoding whole lines keeps a multi-byte character
    // from being split between two reads.
    const auto takeLines = [&] {
        pending += run.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
            log << line;
            // The moment the line is read, not printed, so it includes any delay in the pipe.
            const qint64 now = elapsed.elapsed();
            if (const auto m = begun.match(line); m.hasMatch()) {
                races[m.captured(2)].startMs = now;
                races[m.captured(2)].startStamp = QTime::fromString(m.captured(1), QStringLiteral("HH:mm:ss"));
            } else if (const auto m = ended.match(line); m.hasMatch()) {
                races[m.captured(2)].endMs = now;
                races[m.captured(2)].endStamp = QTime::fromString(m.captured(1), QStringLiteral("HH:mm:ss"));
            } else if (const auto m = changed.match(line); m.hasMatch()) {
                // A moved post time replaces the one from the database, and the final check uses
                // the new one.
                races[m.captured(1) + QString::asprintf("%.2d", m.captured(2).toInt())].post
                    = QTime::fromString(m.captured(3), QStringLiteral("HH:mm"));
            }
        }
    };
    while (run.state() != QProcess::NotRunning) {
        // Returns as soon as output arrives, or after a second, so the state of the process is
        // checked again even when it is silent.
        run.waitForReadyRead(1000);
        takeLines();
    }
    // Picks up what the process wrote just before it ended.
    takeLines();
    const qint64 total = elapsed.elapsed();

    int processed = 0, inTime = 0;
    qint64 slowest = 0, sum = 0;
    QString slowestRace;
    for (auto it = races.begin(); it != races.end(); ++it) {
        const RaceTimes &r = it.value();
        // A race without both marks is listed but left out of the counts and the average.
        if (r.startMs < 0 || r.endMs < 0) {
            say(QStringLiteral("%1R\t処理なし").arg(it.key()));
            continue;
        }
        ++processed;
        const qint64 ms = r.endMs - r.startMs;
        sum += ms;
        // Ending exactly at the post time counts as too late.
        const bool ok = r.endStamp < r.post;
        inTime += ok ? 1 : 0;
        if (ms > slowest) {
            slowest = ms;
            slowestRace = it.key();
        }
        say(QStringLiteral("%1R\t発走 %2\t処理 %3-%4\t%5 ms\t%6")
                .arg(it.key(), r.post.toString(QStringLiteral("HH:mm")),
                    r.startStamp.toString(QStringLiteral("HH:mm:ss")), r.endStamp.toString(QStringLiteral("HH:mm:ss")))
                .arg(ms)
                .arg(ok ? QStringLiteral("発走前に完了") : QStringLiteral("発走に間に合わず")));
    }
    say(QString());
    say(QStringLiteral("終了コード：%1  実時間：%2 秒  メール：%3 通")
            .arg(run.exitCode())
            .arg(total / 1000.0, 0, 'f', 1)
            .arg(sink.mails().size()));
    say(QStringLiteral("処理レース数：%1 / %2  発走前に完了：%3").arg(processed).arg(races.size()).arg(inTime));
    say(QStringLiteral("投票結果正常：%1 件").arg(log.filter(QStringLiteral("投票結果 …… 投票結果正常")).size()));
    // Without a processed race there is no slowest one, and the average would divide by zero.
    if (processed > 0)
        say(QStringLiteral("最も遅いレースの処理時間：%1 ms（%2R）  平均：%3 ms")
                .arg(slowest)
                .arg(slowestRace)
                .arg(sum / processed));
    // Success needs a clean exit of autodrive, every race processed and each of them finished in
    // time.
    return run.exitCode() == 0 && processed == races.size() && inTime == processed ? 0 : 1;
}
