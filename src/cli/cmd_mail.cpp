/*
 * Two console commands around automatic voting: one sends a test mail with the saved settings, the
 * other sets a day's voting log against the stored payouts. They share no state, and each answers
 * --help before it looks at its other arguments. The mail command loads the settings, checks that
 * the needed fields are filled, sends, and shows the server conversation. The judging command
 * sorts the log, adds up the stakes per race, loads each race's payouts and prints a result per
 * race, followed by the totals.
 */
#include <QDir>
#include <QFile>
#include <QMap>

#include <memory>

#include "app/codes.h"
#include "app/programfolder.h"
#include "app/utils.h"
#include "autovote/autohandleconfig.h"
#include "autovote/autoreport.h"
#include "autovote/iso2022jp.h"
#include "autovote/smtpsend.h"
#include "autovote/votinglog.h"
#include "base/clock.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "base/sjis.h"
#include "cli/commands.h"
#include "index/openedprogram.h"
#include "platform/secretstore.h"
#include "race/payouts.h"

namespace mirvek::cli {

namespace {

// Serves both as the answer to --help, with status 0, and as the error text for leftover
// arguments, with status 2. The statuses listed in it must be kept in step with the returns of
// cmdMailTest.
QString mailTestUsage()
{
    return QStringLiteral("使い方: mirvek-cli mail-test --home フォルダ\n"
                          "  保存済みの自動運転設定（mirvekauto.ini と資格情報）でテストメールを送り、\n"
                          "  SMTP の応答（ログイン情報は伏せる）と結果を表示する。\n"
                          "終了状態: 0 送信できた  1 送信できなかった  2 引数の誤り");
}

// Used for --help and for refused arguments alike. The statuses it promises are the ones cmdJudge
// returns, so a change there has to be made here too.
QString judgeUsage()
{
    return QStringLiteral("使い方: mirvek-cli judge --home フォルダ --date YYYYMMDD [--start hhnnss]\n"
                          "  開催日の投票ログを保存済みの払戻と照らし合わせ、レースごとの的中と払戻を表示する。\n"
                          "  --start  この時刻に開始した自動運転の投票だけを数える（既定: その日のすべて）\n"
                          "終了状態: 0 判定できた  1 投票ログがない・フォルダの不備  2 引数の誤り");
}

} // namespace

int cmdMailTest(QStringList args)
{
    if (takeFlag(args, QStringLiteral("--help")) || takeFlag(args, QStringLiteral("-h"))) {
        printLine(mailTestUsage());
        return 0;
    }
    ProgramFolder folder(takeOption(args, QStringLiteral("--home")));
    if (!args.isEmpty()) {
        printError(mailTestUsage());
        return 2;
    }
    ConsoleMessenger messenger;
    QString storeNotice, storeWarning;
    // Has to exist before the settings object, which receives the bare pointer, and it outlives
    // that object because it is declared first.
    const std::unique_ptr<SecretStore> secrets
        = openSecretStore(readSecretStoreChoice(folder.iniFile()), &storeNotice, &storeWarning);
    TAutoHandleConfig options(folder.root(), secrets.get(), &messenger);
    if (!options.Load())
        return 1;
    // The same checks as the options dialog's test button.
    QString missing;
    // The fields are tested in the order server, sender, recipient, and the first empty one alone
    // is reported. A field holding just blanks counts as empty.
    if (options.MailServer.trimmed().isEmpty())
        missing = QStringLiteral("メール送信指定時は、メールサーバーを指定する必要があります");
    else if (options.MailFrom.trimmed().isEmpty())
        missing = QStringLiteral("メール送信指定時は、送信元メールアドレスを指定する必要があります");
    else if (options.MailTo.trimmed().isEmpty())
        missing = QStringLiteral("メール送信指定時は、送信先メールアドレスを指定する必要があります");
    if (!missing.isEmpty()) {
        printError(missing);
        return 1;
    }
    SystemClock clock;
    SmtpOutcome outcome;
    const SmtpSettings settings = SmtpSettingsFrom(options);
    printLine(
        QStringLiteral("送信先サーバー ： ") + settings.server + QStringLiteral(":") + QString::number(settings.port));
    // The result is read from outcome rather than from a return value. The conversation is printed
    // before success is tested, so the server's replies are shown for a failed attempt as well.
    SmtpSend(settings, ToIso2022Jp(TestMailBody()), TestMailSubject(), &clock, printLine, nullptr, &outcome);
    for (const QString &line : outcome.conversation)
        printLine(QStringLiteral("  ") + line);
    if (outcome.result == rc::Ok) {
        printLine(QStringLiteral("テストメールを送信しました（") + settings.to + QStringLiteral("）"));
        return 0;
    }
    printError(QStringLiteral("テストメールを送信できませんでした ： ") + outcome.error);
    return 1;
}

int cmdJudge(QStringList args)
{
    if (takeFlag(args, QStringLiteral("--help")) || takeFlag(args, QStringLiteral("-h"))) {
        printLine(judgeUsage());
        return 0;
    }
    const QString homeOption = takeOption(args, QStringLiteral("--home"));
    const QString dateOption = takeOption(args, QStringLiteral("--date"));
    const QString startOption = takeOption(args, QStringLiteral("--start"));
    const QDate date = QDate::fromString(dateOption, QStringLiteral("yyyyMMdd"));
    // --start may be left out, but when given it must be exactly six digits, as in 093000, because
    // it is compared as text with a part of the log line.
    if (!args.isEmpty() || !date.isValid()
        || (!startOption.isEmpty() && (startOption.size() != 6 || !sjis::isDigits(startOption.toLatin1())))) {
        printError(judgeUsage());
        return 2;
    }
    ConsoleMessenger messenger;
    OpenedProgram program(homeOption);
    if (!openProgram(program, &messenger, OpenedProgram::Catalogue::IfPresent))
        return 1;
    const QString logFolder = votingLogFolder(program.root());
    // The log is sorted before either day file is read below.
    SortVotingLog(logFolder, program.errorLog());

    THaito payouts(&program.database(), program.errorLog());
    qint64 purchaseTotal = 0;
    qint64 refundTotal = 0;
    int racesFound = 0;
    // Central and local races are kept in separate day files. The totals and the race count are
    // declared outside the loop, so they run across both files, while the lines and stakes start
    // afresh for each. A file that cannot be read ends the command before any totals are printed.
    for (const DayFileKind kind : { DayFileKind::Central, DayFileKind::Local }) {
        bool ok = true;
        const QList<VotingLogLine> dayLines = readDayFile(dayFilePath(logFolder, kind, date), &ok);
        if (!ok) {
            printError(QStringLiteral("投票ログを読めません ： ") + dayFilePath(logFolder, kind, date));
            return 1;
        }
        // The races of the file in course and race order, with what was staked on each.
        QStringList lines;
        // The key is the course code followed by the race number in two digits, so course 05 race
        // 7 is "0507". The map sorts its keys as text, and the padding keeps race 2 ("0502") ahead
        // of race 11 ("0511"); without it "0511" would come before "052".
        QMap<QString, qint64> staked;
        for (const VotingLogLine &line : dayLines) {
            // Every line is collected before the filters below, which affect just the stakes.
            // JudgeVotingLines gets the full list together with the date, race and start time.
            lines << line.text();
            if (line.raceDate() != date)
                continue;
            // Takes the second underscore-separated part of the first field: "A_093000_B" gives
            // "093000". A line from a run with another start time adds no stake.
            if (!startOption.isEmpty() && line.field(0).section(QLatin1Char('_'), 1, 1) != startOption)
                continue;
            staked[line.courseCode() + QString::asprintf("%.2d", line.raceNo())] += line.stakeYen();
        }
        for (auto it = staked.cbegin(); it != staked.cend(); ++it) {
            // Undoes the key built above: "0507" gives course "05" and race 7. This relies on
            // course codes being two characters long.
            const QString course = it.key().left(2);
            const int race = it.key().mid(2).toInt();
            ++racesFound;
            purchaseTotal += it.value();
            const QString label = courseName(course) + QString::asprintf("%.2d", race) + QStringLiteral("R");
            // A race without payout data is reported as not judged. Its stake has already gone
            // into the purchase total, while nothing is added to the refund total.
            if (payouts.LoadPayouts(course, race, date) != rc::Ok) {
                printLine(label + QStringLiteral("  投票 ") + QString::number(it.value())
                    + QStringLiteral("円  配当データ無し（未判定）"));
                continue;
            }
            const RaceJudgement j = JudgeVotingLines(lines, payouts, date, course, race, startOption, 0);
            refundTotal += j.refund;
            printLine(label + QStringLiteral("  投票 ") + QString::number(it.value()) + QStringLiteral("円  ")
                + (j.refund > 0 ? QStringLiteral("○ 的中あり  払戻 ") + QString::number(j.refund) + QStringLiteral("円")
                                : QStringLiteral("× 的中なし")));
            for (const HitLine &hit : j.hits)
                printLine(QStringLiteral("    ") + hit.text);
        }
    }
    // Also reached when the day has votes but none of them match --start.
    if (racesFound == 0) {
        printError(
            QStringLiteral("この開催日の投票ログがありません ： ") + date.toString(QStringLiteral("yyyy/MM/dd")));
        return 1;
    }
    printLine(AmountLine(QStringLiteral("投票累計"), purchaseTotal, 0));
    printLine(AmountLine(QStringLiteral("払戻累計"), refundTotal, 0));
    return 0;
}

} // namespace mirvek::cli
