/*
 * Prints one day's vote journal to the console. The two options are taken out of the arguments,
 * the journal of that date is loaded, and each entry becomes one line, followed by a summary line.
 * The exit status carries the result to a calling script: 0 when no entry is open, 1 when the
 * journal cannot be read, 2 for bad arguments and 3 when an entry has no recorded outcome.
 */
#include <QDate>
#include <QDir>

#include "app/programfolder.h"
#include "autovote/votejournal.h"
#include "cli/commands.h"

namespace mirvek::cli {

int cmdVotes(QStringList args)
{
    const QString homeOption = takeOption(args, QStringLiteral("--home"));
    const QString dateOption = takeOption(args, QStringLiteral("--date"));
    // takeOption() leaves a name without a value in args, so a trailing "--date" is rejected here
    // together with unknown arguments.
    if (!args.isEmpty() || dateOption.isEmpty())
        return usageError(QStringLiteral("votes"));
    const QDate date = QDate::fromString(dateOption, QStringLiteral("yyyyMMdd"));
    // A text of the right length can still name no day: "20240230" gives an invalid date.
    if (!date.isValid()) {
        printError(QStringLiteral("日付の指定が不正です（YYYYMMDD） ： %1").arg(dateOption));
        return 2;
    }
    const ProgramFolder folder(homeOption);
    VoteJournal journal(folder.tohyoLog(), date);
    QString error;
    if (!journal.load(&error)) {
        printError(QStringLiteral("投票記録を読めません ： ") + journal.path() + QStringLiteral(" ： ") + error);
        return 1;
    }
    if (journal.entries().isEmpty()) {
        printLine(date.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" の投票記録はありません"));
        return 0;
    }
    int open = 0;
    qint64 accepted = 0;
    for (const JournalEntry &e : journal.entries()) {
        QString line = e.writtenAt + QLatin1Char(' ') + VoteJournal::describe(e) + QStringLiteral(" → ");
        if (!e.hasOutcome) {
            line += QStringLiteral("未確認（結果の記録なし。投票サイトで確認して下さい）");
            ++open;
        } else {
            line += QStringLiteral("結果コード=") + QString::number(e.result) + QStringLiteral(" 受付金額=")
                + QString::number(e.accepted) + QStringLiteral("円 受付状況=") + e.status;
            // Open entries add nothing here, so the printed total covers entries with a recorded
            // outcome.
            accepted += e.accepted;
        }
        printLine(line);
    }
    printLine(QStringLiteral("投票記録 ") + QString::number(journal.entries().size())
        + QStringLiteral("件  受付金額合計 ") + QString::number(accepted) + QStringLiteral("円  未確認 ")
        + QString::number(open) + QStringLiteral("件"));
    return open > 0 ? 3 : 0;
}

} // namespace mirvek::cli
