/*
 * Fetches index data from the terminal, for one catalogue item or for ten item families, and ends
 * with 0 when done, 1 on failure, 2 for a refused option value and 130 when cancelled. Option
 * values are checked before the program folder is touched. The folder then gets a catalogue if it
 * has none and is opened, and its config and catalogue are handed to both the downloader and the
 * importer. The console view is set on the downloader to print its messages and ask for accounts.
 * The items are then imported one after another, with failures counted rather than ending the run
 * in most cases.
 */
#include <QDate>
#include <QDir>

#include <cstdio>
#include <memory>

#include "app/config.h"
#include "app/errorlog.h"
#include "base/atomicfile.h"
#include "base/consoleinterrupt.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "cli/commands.h"
#include "index/catalogue.h"
#include "index/download.h"
#include "index/indeximport.h"
#include "index/openedprogram.h"
#include "platform/secretstore.h"

namespace mirvek::cli {
namespace {

/** The import screen's memo and count on the terminal; the account questions read standard input. */
class ConsoleDownloadView : public DownloadView
{
public:
    explicit ConsoleDownloadView(TConfig &config)
        : m_config(config)
    { }
    void logLine(const QString &text) override
    {
        // Windows line ends are turned into plain ones first, so that splitting leaves no carriage
        // return at the end of a line. "a\r\nb" prints as two lines, each indented by two spaces;
        // an empty text still prints one line holding just the indent.
        for (const QString &line :
            QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n')))
            printLine(QStringLiteral("  ") + line);
    }
    void message(const QString &text, bool) override { printError(text); }
    Answer askRegistered(const QString &text) override
    {
        printError(QStringLiteral("アカウントが設定されていません。") + text + QStringLiteral(" [y/N]"));
        const QString answer = readInputLine();
        // A null string is taken as closed input and kept apart from an empty line, which falls
        // through to No. "y", "Y" and "yes" all count as Yes.
        if (answer.isNull())
            return Answer::Closed;
        return answer.startsWith(QLatin1Char('y'), Qt::CaseInsensitive) ? Answer::Yes : Answer::No;
    }
    bool enterAccount(int provider) override
    {
        printError(QStringLiteral("ID："));
        const QString id = readInputLine().trimmed();
        printError(QStringLiteral("パスワード："));
        const QString password = readHiddenLine().trimmed();
        // Provider 2 needs a password of at least 6 characters, the others 4; an ID needs at least
        // 4 with every provider. Both are measured after trimming, so blanks around them do not
        // count, and the config is left alone until both have passed.
        const int minimum = provider == 2 ? 6 : 4;
        if (id.size() <= 3) {
            printError(QStringLiteral("IDの桁数が不正です"));
            return false;
        }
        if (password.size() < minimum) {
            printError(QStringLiteral("パスワードの桁数が不正です"));
            return false;
        }
        // Row provider - 1 picks the pair of fields, so provider must be 1, 2 or 3; provider 2
        // fills TalvorinID and TalvorinPass. The pointers lead into the caller's config, not into
        // a copy.
        QString *fields[3][2] = { { &m_config.TankyuID, &m_config.TankyuPass },
            { &m_config.TalvorinID, &m_config.TalvorinPass }, { &m_config.MultiCrossID, &m_config.MultiCrossPass } };
        *fields[provider - 1][0] = id;
        *fields[provider - 1][1] = password;
        QString error;
        if (!m_config.saveIndexAccounts(&error)) {
            printError(QStringLiteral("認証IDを保存できません ： ") + error);
            return false;
        }
        return true;
    }
    // No browser is started here: the address is printed for the user to open.
    void openBrowser(const QString &url) override { printError(QStringLiteral("会員登録のページ ： ") + url); }

private:
    // Held by reference, so the config must outlive the view.
    TConfig &m_config;
};

} // namespace

int cmdIndex(QStringList args)
{
    const QString homeOption = takeOption(args, QStringLiteral("--home"));
    const QString item = takeOption(args, QStringLiteral("--item"));
    const bool all = takeFlag(args, QStringLiteral("--all"));
    const QString pastOption = takeOption(args, QStringLiteral("--past"));
    const QString fromOption = takeOption(args, QStringLiteral("--from"));
    const QString toOption = takeOption(args, QStringLiteral("--to"));
    const QString server = takeOption(args, QStringLiteral("--server"));
    const QString todayOption = takeOption(args, QStringLiteral("--today"));
    if (!args.isEmpty()) {
        printError(QStringLiteral("不明な引数です ： %1").arg(args.join(QLatin1Char(' '))));
        return usageError(QStringLiteral("index"));
    }
    // The two sides are equal when neither or both of --item and --all were given, so exactly one
    // of them gets past this test.
    if (item.isEmpty() == !all) {
        printError(QStringLiteral("--item か --all のどちらか一方を指定して下さい"));
        return 2;
    }
    const auto date = [](const QString &text) { return QDate::fromString(text, QStringLiteral("yyyyMMdd")); };
    QDate past;
    if (!pastOption.isEmpty()) {
        // The month is read as its first day: 202402 becomes 20240201. A month such as 202413, or
        // an option that already carries a day, gives an invalid date and is refused.
        past = QDate::fromString(pastOption + QStringLiteral("01"), QStringLiteral("yyyyMMdd"));
        if (!past.isValid() || past.year() < 1986) {
            printError(QStringLiteral("--past は1986年以降の年月を YYYYMM で指定して下さい ： %1").arg(pastOption));
            return 2;
        }
    }
    // An option left out parses to an invalid date, and from.isValid() later tells whether a range
    // was asked for. One end alone is refused because the other is then invalid; equal dates pass
    // as a range of one day.
    const QDate from = date(fromOption), to = date(toOption);
    if ((!fromOption.isEmpty() || !toOption.isEmpty()) && (!from.isValid() || !to.isValid() || from > to)) {
        printError(QStringLiteral("--from と --to は YYYYMMDD で、開始日を終了日以前に指定して下さい"));
        return 2;
    }
    if (past.isValid() && from.isValid()) {
        printError(QStringLiteral("--past と --from/--to は同時に指定できません"));
        return 2;
    }
    QDate today = QDate::currentDate();
    if (!todayOption.isEmpty()) {
        today = date(todayOption);
        if (!today.isValid()) {
            printError(QStringLiteral("日付の指定が不正です（YYYYMMDD） ： %1").arg(todayOption));
            return 2;
        }
    }
    if (!serverOptionValid(server))
        return 2;

    ConsoleMessenger messenger;
    // A first look at the folder, because the secret store is chosen from its ini file and the
    // catalogue must be in place before OpenedProgram opens it.
    ProgramFolder probe(homeOption);
    QString storeNotice, storeWarning;
    const std::unique_ptr<SecretStore> secrets
        = openSecretStore(readSecretStoreChoice(probe.iniFile()), &storeNotice, &storeWarning);
    if (!storeWarning.isEmpty())
        printError(storeWarning);
    if (!TSisu::catalogueExists(probe.root())) {
        // A new program folder starts with the installation's catalogue.
        QByteArray bytes;
        QString error;
        if (!readWholeFile(QDir(shippedDataFolder()).filePath(QStringLiteral("index/item.dat")), &bytes, &error)
            || !writeFileAtomic(QDir(probe.root()).filePath(QStringLiteral("Data/item.dat")), bytes, &error)) {
            printError(QStringLiteral("指数のカタログ（Data/item.dat）を作成できません ： ") + error);
            return 1;
        }
        printLine(QStringLiteral("指数のカタログを作成しました ： Data/item.dat"));
    }
    OpenedProgram program(homeOption);
    OpenedProgram::Options options;
    options.messenger = &messenger;
    // The options hold bare pointers. The messenger and the secret store are declared before
    // program, so they are destroyed after it.
    options.secrets = secrets.get();
    options.requireDatabases = false;
    options.catalogue = OpenedProgram::Catalogue::Always;
    if (!program.open(options)) {
        printError(program.error());
        return 1;
    }
    TConfig &config = program.config();
    TSisu &catalogue = *program.catalogue();
    IndexProviderHosts hosts = IndexProviderHosts::load(program.root());
    if (!server.isEmpty())
        hosts.pointAllAt(server);
    // The date is captured by value, so a run that passes midnight keeps the date it started with,
    // and --today can replace the clock.
    TDownload download(config, catalogue, program.errorLog(), hosts, [today] { return today; });
    ConsoleDownloadView view(config);
    download.setView(&view);
    download.reportToLog = true;
    download.resolveIndexServer();
    printLine(QStringLiteral("指数データの取得 ： %1 （%2）")
                  .arg(program.root(), loggableAddress(QUrl(download.indexServerBase()))));

    IndexImport import(download, catalogue, config, program.errorLog());
    // Lives to the end of the function and so covers the whole item loop. The importer's cancel
    // check and the loop itself both ask ConsoleInterrupt::requested().
    const ConsoleInterrupt interrupt;
    import.setCancelCheck([] { return ConsoleInterrupt::requested();
});

QStringList items;
if (all) {
    for (const char *f : { "ARW", "AR2", "AR3", "QAC", "NPQ", "HIT", "MRW", "TMO", "PLX", "VTX" })
        items += import.itemsOfFamily(QString::fromLatin1(f));
} else {
    const int p = catalogue.positionOf(item);
    // The position alone is not taken as proof of a match: the code stored there is compared with
    // the one asked for. The count is tested first so that codeAt() is not called on an empty
    // catalogue.
    if (catalogue.count() == 0 || catalogue.codeAt(p) != item) {
        printError(QStringLiteral("指数の項目がカタログ（Data/item.dat）にありません ： %1").arg(item));
        return 2;
    }
    items << item;
}

int failures = 0;
for (const QString &code : std::as_const(items)) {
    if (ConsoleInterrupt::requested()) {
        printError(QStringLiteral("中止しました"));
        return 130;
    }
    const QString family = code.left(3);
    // These four families go through importPartner(), which takes a range of days; the other items
    // go through importItem(), which takes a single month or no choice at all.
    const bool partner = family == QLatin1String("MRW") || family == QLatin1String("TMO")
        || family == QLatin1String("PLX") || family == QLatin1String("VTX");
    int result = rc::Ok;
    // These items are refused but counted as failures, so the loop goes on to the next item and
    // the run still ends with 1.
    if (code.startsWith(QLatin1String("MIN")) || code.startsWith(QLatin1String("RINPO"))
        || family == QLatin1String("YMB") || family == QLatin1String("VCR")) {
        printError(QStringLiteral("%1 はこのコマンドでは取得できません（import や画面から取り込みます）").arg(code));
        ++failures;
        continue;
    }
    if (partner) {
        // Without --past or --from both dates stay invalid and are passed on like that. With
        // --past 202402 the range is 20240201 to 20240229: a month forward and a day back gives
        // the right last day in leap years too.
        QDate f = from, t = to;
        if (past.isValid()) {
            f = past;
            t = past.addMonths(1).addDays(-1);
        }
        // The console asks for the provider's account here as it does for the other items.
        if (import.setItem(code) && !download.accountPresent()) {
            // An account that is not supplied ends the whole run, so the question is not put again
            // for the items that follow.
            result = download.askForAccount();
            if (result != rc::Ok)
                return 1;
        }
        result = import.importPartner(code, f, t);
    } else if (past.isValid()) {
        const IndexImport::PastChoice choice { 1, past.year(), past.month() };
        result = import.importItem(code, &choice);
    } else if (from.isValid()) {
        // A day range becomes the months it touches.
        for (QDate m(from.year(), from.month(), 1); m <= to && result != rc::Cancelled; m = m.addMonths(1)) {
            // --from 20240115 --to 20240303 gives January, February and March: m starts on the
            // first of the month, and 20240401 lies past the end. A month with nothing found does
            // not count against the item; of the other results that are not Ok, the latest is
            // kept.
            const IndexImport::PastChoice choice { 1, m.year(), m.month() };
            const int r = import.importItem(code, &choice);
            if (r != rc::Ok && r != rc::NothingFound)
                result = r;
        }
    } else {
        result = import.importItem(code);
    }
    printLine(
        QStringLiteral("%1 ： %2").arg(code, result == rc::Ok ? QStringLiteral("完了") : QString::number(result)));
    // These two outcomes stop the run at once; other failures are counted below and the next item
    // is tried.
    if (result == downloadrc::UserRegistersFirst || result == rc::Cancelled)
        return result == rc::Cancelled ? 130 : 1;
    // NothingFound appears as a number in the line above but is no failure, so a run in which some
    // items had no data can still end with 0.
    if (result != rc::Ok && result != rc::NothingFound)
        ++failures;
}
config.save();
if (failures > 0) {
    printError(QStringLiteral("取得できなかった指数があります（詳細は上の表示と Log フォルダのエラーログ）"));
    return 1;
}
return 0;
} // namespace mirvek::cli

} // namespace mirvek::cli
