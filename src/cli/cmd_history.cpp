/*
 * Searches the voting history for a range of days and prints one tab-separated row per race, then
 * the totals, and optionally writes a CSV file. VotingHistory does the search and keeps the
 * records, races, totals and message that the printing below reads, so search() has to come first.
 * Cancelling returns 130, bad arguments are refused before the program is opened, and other
 * failures return 1.
 */
#include <QDate>

#include "app/utils.h"
#include "base/atomicfile.h"
#include "base/consoleinterrupt.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "cli/commands.h"
#include "history/votinghistory.h"
#include "import/datamodule.h"
#include "index/openedprogram.h"

namespace mirvek::cli {

int cmdHistory(QStringList args)
{
    const QString home = takeOption(args, QStringLiteral("--home"));
    const QString fromText = takeOption(args, QStringLiteral("--from"));
    // Without --to the range is the single day of --from, so --from 20240105 alone searches just
    // that day.
    const QString toText = takeOption(args, QStringLiteral("--to"), fromText);
    const QString csv = takeOption(args, QStringLiteral("--csv"));
    if (!args.isEmpty() || fromText.isEmpty())
        return usageError(QStringLiteral("history"));
    const QDate from = QDate::fromString(fromText, QStringLiteral("yyyyMMdd"));
    const QDate to = QDate::fromString(toText, QStringLiteral("yyyyMMdd"));
    for (const auto &[text, date] : { std::pair { fromText, from }, std::pair { toText, to } }) {
        // The text has to be eight characters long and also form a real date: 20240230 has the
        // length but is refused.
        if (text.size() != 8 || !date.isValid()) {
            printError(QStringLiteral("日付の指定が不正です（YYYYMMDD） ： %1").arg(text));
            return 2;
        }
    }

    ConsoleMessenger messenger;
    OpenedProgram program(home);
    if (!openProgram(program, &messenger, OpenedProgram::Catalogue::None))
        return 1;
    // The history works on the database and error log held by program, which is declared earlier
    // and so outlives it.
    VotingHistory history(program.root(), &program.database(), program.errorLog());
    HistoryRequest request;
    request.from = from;
    request.to = to;
    const ConsoleInterrupt interrupt;
    // The callback returns true to go on. After Ctrl-C it returns false, and a search that stops
    // for it is recognised below by rc::Cancelled.
    const int result = history.search(request, [](int, int) { return !ConsoleInterrupt::requested(); });
    if (result == rc::Cancelled) {
        printError(QStringLiteral("中止しました"));
        return 130;
    }
    if (result != rc::Ok) {
        printError(history.message());
        return 1;
    }
    // A search that finds nothing is still a success: its message is printed, the heading follows,
    // and the status stays 0.
    if (history.records().isEmpty())
        printLine(history.message());

    // These ten headings must keep the order of the cells that historyRaceCells returns.
    printLine(QStringList { QStringLiteral("日付"), QStringLiteral("場名"), QStringLiteral("R"),
        QStringLiteral("投票数"), QStringLiteral("合計点数"), QStringLiteral("合計購入金額"), QStringLiteral("的中"),
        QStringLiteral("合計払戻金額"), QStringLiteral("合計返還金額"), QStringLiteral("合計投票収支") }
                  .join(QLatin1Char('\t')));
    for (const HistoryRaceRow &row : history.races())
        printLine(historyRaceCells(row).join(QLatin1Char('\t')));
    const HistoryTotals &totals = history.totals();
    for (const auto &[label, value] : totals.lines())
        printLine(label + QStringLiteral("：") + value);
    // Open bets are left out of the totals above, so they get their own line with their count and
    // stake, and no line when there are none.
    if (totals.unsettledBets > 0)
        printLine(QStringLiteral("未確定：%1件（購入金額 %2円、上の合計には含みません）")
                      .arg(totals.unsettledBets)
                      .arg(thousands(totals.unsettledPurchase)));

    QString error;
    // Without --csv the first test fails and no file is written. A write error returns 1 although
    // the whole report has already been printed.
    if (!csv.isEmpty() && !writeFileAtomic(csv, historyCsv(history), &error)) {
        printError(QStringLiteral("CSVファイルを書き込めません ： %1").arg(error));
        return 1;
    }
    return 0;
}

} // namespace mirvek::cli
