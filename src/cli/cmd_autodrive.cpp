/*
 * Runs the automatic betting session without a window. Options are read and checked first, then a
 * clock is chosen, the secret store and program folder are opened, and an AutoDriveSession runs to
 * its end. The session hands its log lines to standard output and its messages to the error
 * printer through two sinks, and polls for Ctrl-C through a callback. A bad argument returns 2
 * before the folder is opened, and the session's own result becomes the exit status.
 */
#include <QDir>

#include <memory>

#include "base/messenger.h"
#include "index/openedprogram.h"
#include "autovote/autodrivesession.h"
#include "base/clock.h"
#include "base/consoleinterrupt.h"
#include "cli/commands.h"
#include "platform/secretstore.h"

namespace mirvek::cli {
namespace {

// The exit statuses in this text have two sources: cmdAutodrive itself returns 1 and 2, and
// whatever session.run() returns is passed on unchanged. A change on either side has to be
// repeated here.
QString autodriveUsage()
{
    return QStringLiteral(
        "使い方: mirvek-cli autodrive --home フォルダ [--date YYYYMMDD] [--test-mode] [--replay]\n"
        "                             [--hit-report] [--clock YYYYMMDDhhmm] [--speed N] [--live]\n"
        "                             [--server URL]\n"
        "  自動運転を画面なしで行う。条件はプログラムフォルダの AutoHandleJoken.dat、\n"
        "  設定は mirvekauto.ini から読む。画面ログは標準出力にも書かれる。\n"
        "  --date       開催年月日（既定: 今日）\n"
        "  --test-mode  テストモード（過去の開催日を今日の時刻で処理し、投票しない）\n"
        "  --replay     シミュレーション（開催日の全レースを直ちに処理し、投票しない）\n"
        "  --hit-report シミュレーションの的中情報をプログラムフォルダに書く\n"
        "  --clock      この時刻から始まる模擬時計で行う\n"
        "  --speed      模擬時計を N 倍速で進める（既定 1）\n"
        "  --live       ペーパー投票ライブラリ以外（[Vote] NetvoteLibrary）で実際に投票する\n"
        "               （mirvek.ini の [Vote] LiveVoting=1 も必要）。既定はペーパー投票\n"
        "  --server     投票前の指数の取得先（各指数の提供元と指数データサーバ）をこのアドレスにする\n"
        "               （既定: 設定の [IndexProviders]）\n"
        "終了状態: 0 全レースの処理を完了  3 終了条件の金額に到達  4 開始できない  130 中止（Ctrl-C）\n"
        "          1 プログラムフォルダの不備  2 引数の誤り");
}

/** Standard output gets every screen log line as it is written. */
void printLogLine(const QString &line)
{
    printLine(line);
}

} // namespace

int cmdAutodrive(QStringList args)
{
    if (takeFlag(args, QStringLiteral("--help")) || takeFlag(args, QStringLiteral("-h"))) {
        printLine(autodriveUsage());
        return 0;
    }
    // Each take call removes what it finds from args, so anything still there after the last one
    // is an argument this command does not know.
    const QString homeOption = takeOption(args, QStringLiteral("--home"));
    const QString dateOption = takeOption(args, QStringLiteral("--date"));
    const bool testMode = takeFlag(args, QStringLiteral("--test-mode"));
    const bool replay = takeFlag(args, QStringLiteral("--replay"));
    const bool live = takeFlag(args, QStringLiteral("--live"));
    const bool hitReport = takeFlag(args, QStringLiteral("--hit-report"));
    const QString clockOption = takeOption(args, QStringLiteral("--clock"));
    const QString speedOption = takeOption(args, QStringLiteral("--speed"), QStringLiteral("1"));
    const QString server = takeOption(args, QStringLiteral("--server"));
    if (!args.isEmpty()) {
        printError(autodriveUsage());
        return 2;
    }
    if (!serverOptionValid(server))
        return 2;
    bool speedOk = false;
    const double speed = speedOption.toDouble(&speedOk);
    if (!speedOk || speed <= 0 || speed > 100000) {
        printError(QStringLiteral("--speed には正の数を指定して下さい ： %1").arg(speedOption));
        return 2;
    }
    std::unique_ptr<Clock> clock;
    if (!clockOption.isEmpty()) {
        const QDateTime start = QDateTime::fromString(clockOption, QStringLiteral("yyyyMMddHHmm"));
        if (!start.isValid()) {
            printError(QStringLiteral("時刻の指定が不正です（YYYYMMDDhhmm） ： %1").arg(clockOption));
            return 2;
        }
        clock = std::make_unique<ScaledClock>(start, speed);
    } else if (speed != 1) {
        // Speed without a start time scales from the present moment. With neither option the
        // system clock is used as it is.
        clock = std::make_unique<ScaledClock>(QDateTime::currentDateTime(), speed);
    } else {
        clock = std::make_unique<SystemClock>();
    }
    // The default day comes from the chosen clock, not from the computer's date: --clock
    // 202401051000 without --date gives 2024-01-05.
    QDate date = clock->now().date();
    if (!dateOption.isEmpty()) {
        date = QDate::fromString(dateOption, QStringLiteral("yyyyMMdd"));
        if (!date.isValid()) {
            printError(QStringLiteral("日付の指定が不正です（YYYYMMDD） ： %1").arg(dateOption));
            return 2;
        }
    }
    ConsoleMessenger messenger;
    OpenedProgram program(homeOption);
    // The voting accounts live in the user's secret store, as the window program reads them.
    QString notice, warning;
    // The store has to exist before openProgram, which takes it as an argument. A warning is
    // printed but does not stop the run.
    const std::unique_ptr<SecretStore> secrets
        = openSecretStore(readSecretStoreChoice(program.folder().iniFile()), &notice, &warning);
    if (!warning.isEmpty())
        printError(warning);
    if (!openProgram(program, &messenger, OpenedProgram::Catalogue::IfPresent, secrets.get()))
        return 1;

    SessionRequest request;
    request.secrets = secrets.get();
    request.date = date;
    request.testMode = testMode;
    request.replay = replay;
    request.live = live;
    request.hitReport = hitReport;
    request.indexServer = server;
    // True in the same cases that built a ScaledClock above, so the two conditions must be changed
    // together.
    request.simulatedClock = !clockOption.isEmpty() || speed != 1;
    // The session gets plain pointers to the clock and, in the request, to the secrets. Their
    // owners are declared earlier in this function and are therefore destroyed after it.
    AutoDriveSession session(program, request, clock.get());
    session.setLineSink(printLogLine);
    session.setMessageSink(printError);
    // This object is not used by name, but it stays alive until the function returns and so spans
    // the whole of run(), while the callback polls the static requested().
    const ConsoleInterrupt interrupt;
    session.setInterrupt([] { return ConsoleInterrupt::requested(); });
    const int end = session.run();
    if (!session.logFilePath().isEmpty())
        printLine(QStringLiteral("画面ログ ： ") + session.logFilePath());
    if (!session.hitReportFilePath().isEmpty())
        printLine(QStringLiteral("的中情報 ： ") + session.hitReportFilePath());
    return end;
}

} // namespace mirvek::cli
