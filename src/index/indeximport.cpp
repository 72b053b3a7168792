/*
 * Fetches index data for a catalogue item, or mining records from a data link, and puts them into
 * the store's day files. Importers that take an item code begin with setItem, which fills the
 * shared download client with the code and source for the fetch and split steps that follow.
 * importMiningRecords works without that client and gets its log and cancel check as functions;
 * importExternal builds the day files itself from CSV lines. The race-day refresh picks items by
 * blend ratio and runs them in turn through these importers with the client unattended.
 */
#include "index/indeximport.h"

#include "app/config.h"
#include "app/errorlog.h"
#include "base/atomicfile.h"
#include "base/eventpump.h"
#include "base/resultcodes.h"
#include "import/filesjv.h"
#include "index/catalogue.h"
#include "index/download.h"
#include "index/indexcsv.h"
#include "platform/datalinkcontrol.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace mirvek {
namespace {

// itemsOfFamily walks this array from front to back, so its order is the order of the returned
// items.
const char *const kButtonRegions[] = { "JRA", "NAN", "HOK", "IWA", "KAN", "TOK", "HYO", "KOC", "SAG", "BAN" };

bool isPartner(const QString &f)
{
    return f == QLatin1String("MRW") || f == QLatin1String("TMO") || f == QLatin1String("PLX")
        || f == QLatin1String("VTX");
}

} // namespace

IndexImport::IndexImport(TDownload &download, TSisu &catalogue, TConfig &config, TErrorLog *errorLog)
    : m_download(download)
    , m_catalogue(catalogue)
    , m_config(config)
    , m_errorLog(errorLog)
{ }

void IndexImport::log(const QString &text) const
{
    m_download.log(text);
}

bool IndexImport::cancelled() const
{
    // A stop can come from the client's flag or from the caller's check. The check is optional,
    // and calling an empty std::function would throw, so it is tested first.
    return m_download.cancelRequested || (m_cancelled && m_cancelled());
}

QStringList IndexImport::itemsOfFamily(const QString &family) const
{
    QStringList items;
    auto present = [&](const QString &code) {
        const int p = m_catalogue.positionOf(code);
        // The position alone does not prove a match, so the code found there is compared; the
        // count test keeps an empty catalogue from being read.
        return m_catalogue.count() > 0 && m_catalogue.codeAt(p) == code;
    };
    // More than three characters means a full item code such as "ARWJRA", which is looked up as it
    // stands instead of being joined with the regions.
    if (family.size() > 3) {
        if (present(family))
            items << family;
        return items;
    }
    for (const char *region : kButtonRegions) {
        const QString code = family + QLatin1String(region);
        if (present(code))
            items << code;
    }
    if (isPartner(family) && present(family + QStringLiteral("NAR")))
        items << family + QStringLiteral("NAR");
    return items;
}

bool IndexImport::setItem(const QString &code)
{
    const int p = m_catalogue.positionOf(code);
    // Returns before the client is touched, so an unknown code leaves the previous item's settings
    // in place.
    if (m_catalogue.count() == 0 || m_catalogue.codeAt(p) != code)
        return false;
    m_download.itemCode = code;
    m_download.itemName = m_catalogue.nameAt(p);
    m_download.startMonth = m_catalogue.startMonthAt(p);
    // An item without a source gets a default from NinshoTankyu, "1" or "2", which is stored in
    // the catalogue. It is read back after a successful store; if storing fails, the client gets
    // the empty source.
    QString source = m_catalogue.sourceOf(code);
    if (source.isEmpty()
        && m_catalogue.setSourceOf(code, m_config.NinshoTankyu ? QStringLiteral("1") : QStringLiteral("2")))
        source = m_catalogue.sourceOf(code);
    m_download.source = source;
    return true;
}

int IndexImport::importItem(const QString &code, const PastChoice *past)
{
    // Must come before the account check and the fetch, since both work on the item the client
    // currently holds.
    if (!setItem(code))
        return rc::NothingFound;
    const QString name = m_download.itemName;
    int result = rc::Ok;
    // Past data need the account as much as the current day does.
    if (!m_download.accountPresent()) {
        if (m_download.unattended) {
            // Nobody is there to answer the question: the item is refused like a wrong account.
            log(QStringLiteral("　") + name + QStringLiteral("の取得先の認証IDが登録されていません"));
            log(QStringLiteral("　処理を中止しました。"));
            // This early return skips the assignment at the end of the method, so lastResult has
            // to be set here too.
            m_download.lastResult = downloadrc::Refused;
            return downloadrc::Refused;
        }
        result = m_download.askForAccount();
        if (result != rc::Ok) {
            log(QStringLiteral("　処理を中止しました。"));
            return result;
        }
    }
    if (!past) {
        log(QStringLiteral("*** ") + name + QStringLiteral(" 指数ダウンロード ***"));
        result = m_download.fetchCurrentDay();
    } else {
        log(QStringLiteral("*** ") + name + QStringLiteral(" ダウンロード ***"));
        result = m_download.fetchPast(past->kind, past->year, past->month);
    }
    // Splitting needs a completed download, so a failed or cancelled fetch goes straight to the
    // end with its own result.
    if (result == rc::Ok) {
        result = m_download.splitIntoStore();
        // A cancel during the split is the user's wish and is not logged as a failure.
        if (result != rc::Ok && result != rc::Cancelled)
            log(QStringLiteral("　指数ファイル切り分け処理失敗"));
    }
    if (m_download.unattended)
        m_download.lastResult = result;
    return result;
}

int IndexImport::importPartner(const QString &code, const QDate &from, const QDate &to)
{
    if (!setItem(code))
        return rc::NothingFound;
    // Partner items use the ID and password from the configuration and do not ask for an account;
    // without both, no request is made.
    if (m_config.TankyuID.isEmpty() || m_config.TankyuPass.isEmpty()) {
        log(QStringLiteral("*** 競馬探究録ＷＥＢのIDが確認できませんでした。 ***"));
        log(QStringLiteral("*** オプションの各指数の取得先設定で設定してください。 ***"));
        return downloadrc::Refused;
    }
    log(QStringLiteral("リアルタイムデータの認証開始"));
    log(QStringLiteral("*** 現在ダウンロード中です。暫くお待ち下さい ***"));
    // The current day is fetched and split before the past range is requested, so its data is
    // already handled if the past request fails.
    int result = m_download.fetchPartnerCsv(false);
    if (result == rc::Ok) {
        log(QStringLiteral("リアルタイムデータの認証ＯＫ"));
        log(QStringLiteral("*** ダウンロード終了 ***"));
        result = m_download.splitPartnerCsv(code);
    }
    // Default-constructed dates are invalid, so a call with just the code, as the race-day refresh
    // makes, ends after the current day.
    if (result == rc::Ok && from.isValid() && to.isValid() && !cancelled()) {
        log(QStringLiteral("過去データの認証開始"));
        log(QStringLiteral("*** 現在ダウンロード中です。暫くお待ち下さい ***"));
        result = m_download.fetchPartnerCsv(true, from, to);
        if (result == rc::Ok) {
            log(QStringLiteral("過去データの認証ＯＫ"));
            log(QStringLiteral("*** ダウンロード終了 ***"));
            result = m_download.splitPartnerCsv(code);
        }
    }
    if (m_download.unattended)
        m_download.lastResult = result;
    return result;
}

int IndexImport::importMining(DataLinkControl &link, const QString &fromTime, const QDate &realtimeDate)
{
    return importMiningRecords(
        link, m_config.programFolder(), m_errorLog, fromTime, realtimeDate, [this](const QString &text) { log(text); },
        [this] { return cancelled(); });
}

int importMiningRecords(DataLinkControl &link, const QString &programFolder, TErrorLog *errorLog,
    const QString &fromTime, const QDate &realtimeDate, const std::function<void(const QString &)> &log,
    const std::function<bool()> &cancelled)
{
    // The date alone picks the mode: a valid one reads that day's real-time data, an invalid one
    // the bulk data from fromTime on.
    const bool realtime = realtimeDate.isValid();
    log(realtime ? QStringLiteral("データマイニング最新データ取得開始")
                 : QStringLiteral("データマイニング通常データ取得開始"));
    TFilesJV files(programFolder, errorLog);
    files.setCurrentDayMode(realtime);
    // The bulk run's day files go in place together, with one flush to disk.
    files.setDeferDayFiles(!realtime);
    int result = rc::Ok;
    int records = 0;
    // The real-time kinds are opened, read and closed one after the other, and an error in the
    // first does not keep the second from being tried.
    QStringList kinds = realtime ? QStringList { QStringLiteral("0B13"), QStringLiteral("0B17") }
                                 : QStringList { QStringLiteral("MING") };
    for (const QString &kind : std::as_const(kinds)) {
        // A failed start shows in the open that follows.
        (void)link.init(dataLinkSoftwareId(link.family()));
        int readCount = 0, downloadCount = 0;
        QString last;
        const int opened = realtime ? link.rtOpen(kind, realtimeDate.toString(QStringLiteral("yyyyMMdd")))
                                    : link.open(kind, fromTime, 1, &readCount, &downloadCount, &last);
        // Leaves the result as it is, so a run that finds no new data still ends with Ok.
        if (opened == -1)
            continue; // nothing new
        if (opened < 0) {
            if (opened == -111 || opened == -115)
                log(QStringLiteral(
                    "データマイニングを取得する場合は、\r\n最新バージョンのJV-Linkをインストールしてください。"));
            else
                log(QStringLiteral("　データマイニングの取得エラー（%1）")
                        .arg(dataLinkCodeText(link.family(), opened)));
            // The failure is remembered while the next kind is tried; a later success does not
            // turn it back into Ok.
            result = rc::Failed;
            continue;
        }
        QString openPath;
        QByteArray record;
        QString file;
        // The read loop also spins while the link is still downloading, so events are pumped on
        // each pass to keep the program responsive.
        ThrottledEventPump pump;
        for (;;) {
            pump();
            if (cancelled()) {
                // Cancelling leaves just the read loop. The code below it still sorts and closes
                // the open day file and closes the link before the loop over the kinds ends.
                link.cancel();
                result = rc::Cancelled;
                break;
            }
            const int n = link.read(&record, &file);
            // 0 ends the data. -1 and -3 carry no record and lead to another read, other negative
            // codes are errors, and a positive value means a record was delivered.
            if (n == 0)
                break;
            if (n == -1)
                continue;
            if (n == -3) {
                // still downloading: let the control go on
                continue;
            }
            if (n < 0) {
                log(QStringLiteral("　データマイニングの読込エラー（%1）").arg(dataLinkCodeText(link.family(), n)));
                result = rc::Failed;
                break;
            }
            const QByteArray kindOf = record.left(2);
            // The stream can hold other record types; they are skipped before a day file is looked
            // up.
            if (kindOf != "DM" && kindOf != "TM")
                continue;
            const QString path = files.dayFilePath(record);
            if (path.isEmpty())
                continue;
            // Records for the same day file are written without reopening it. A change of path
            // finishes the old file, sorting before closing, and then opens the next.
            if (path != openPath) {
                if (!openPath.isEmpty()) {
                    if (files.sortFiles() != rc::Ok)
                        result = rc::Failed; // logged by the files
                    files.closeFiles();
                }
                if (files.openFiles(record) != rc::Ok) {
                    // With the path cleared, the next record tries to open its file again, and the
                    // closing steps do not sort a file that was not opened.
                    openPath.clear();
                    continue;
                }
                openPath = path;
            }
            if (files.reflectRecord(record) == rc::Ok)
                ++records;
        }
        // The loop finishes a file when the path changes, so the last one is still open here,
        // after a cancel or a read error as well.
        if (!openPath.isEmpty()) {
            if (files.sortFiles() != rc::Ok)
                result = rc::Failed; // logged by the files
            files.closeFiles();
        }
        (void)link.close(); // nothing is left to undo when closing fails
        if (result == rc::Cancelled)
            break;
    }
    // Runs after a cancel or failure too, so day files held back so far are still put in place. A
    // flush error replaces an Ok result but does not hide Cancelled.
    if (files.flushDayFiles() != rc::Ok && result == rc::Ok)
        result = rc::Failed; // logged by the files
    if (records > 0)
        log(files.jusokuMissing() ? QStringLiteral("　充足率が計算できませんでした。")
                                  : QStringLiteral("　充足率が計算できました。"));
    log(realtime ? QStringLiteral("データマイニング最新データ取得終了")
                 : QStringLiteral("データマイニング通常データ取得終了"));
    return result;
}

int IndexImport::importExternal(const QString &code, const QString &folderPath)
{
    if (!setItem(code))
        return rc::NothingFound;
    const QString name = m_download.itemName;
    log(QStringLiteral("*** ") + name + QStringLiteral("取得開始 ***"));
    const QDir folder(folderPath);
    // An empty path would make QDir mean the current directory, so it is treated as a folder
    // without files.
    const QStringList files = folderPath.isEmpty()
        ? QStringList()
        : folder.entryList({ QStringLiteral("*.csv"), QStringLiteral("*.CSV") }, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        log(QStringLiteral("フォルダ下に指数ファイルが見つかりませんでした。"));
        log(QStringLiteral("指数ファイルが出力されているか確認してください。"));
        log(QStringLiteral("他の場所に選択する場合はオプション→指数の読込先設定から変更できます。"));
        return rc::NothingFound;
    }
    const QDate today = m_download.todayDate();
    // Records of all files are gathered here before anything is written, because one date may be
    // spread over several files and each day file is replaced as a whole.
    QMap<QString, QByteArray> days; // date -> records
    // Holds the keys already requested in this run, so a file that cannot be fetched is asked for
    // once and not again for each line.
    QSet<QString> fetched;
    int done = 0;
    for (const QString &file : files) {
        // Stops reading, but the dates gathered so far are still written below before Cancelled is
        // returned. A day file may then hold part of its races.
        if (cancelled())
            break;
        log(QStringLiteral("　") + file);
        QByteArray bytes;
        if (!readWholeFile(folder.filePath(file), &bytes)) {
            log(QStringLiteral("*** ") + name + QStringLiteral("取得エラー ***"));
            if (m_errorLog)
                m_errorLog->quietError(rc::Unexpected, QStringLiteral("外部指数CSVの読込"), file, QString());
            continue;
        }
        for (QByteArray line : bytes.split('\n')) {
            while (line.endsWith('\r'))
                line.chop(1);
            if (line.trimmed().isEmpty())
                continue;
            const IndexCsvRecord r = fiveColumnFromCsv(line);
            // A value for horse 19 or above ends the whole import. As writing starts after the
            // last file is read, no day file has been changed at this point. Other invalid lines
            // are logged and skipped.
            if (r.tooManyRunners) {
                log(QStringLiteral("*** ") + name + QStringLiteral("取得エラー ***"));
                if (m_errorLog)
                    m_errorLog->quietError(rc::Unexpected, QStringLiteral("外部指数CSVの読込"), file, r.problem);
                return rc::Unexpected;
            }
            if (!r.valid) {
                log(r.problem);
                continue;
            }
            const QString date = QString::fromLatin1(r.date);
            const QDate raceDate = QDate::fromString(date, QStringLiteral("yyyyMMdd"));
            // Races of today or later are looked up under "newdata", earlier ones under their
            // year: if today is 20240504, a race on 20240505 uses "newdata" and one on 20240427
            // uses "2024".
            const QString yearFolder = raceDate >= today ? QStringLiteral("newdata") : date.left(4);
            const QString regionFile = TSisu::regionFileOfCourse(QString::fromLatin1(r.course));
            QByteArray record = r.record;
            if (!regionFile.isEmpty()) {
                const QString key = yearFolder + QLatin1Char('/') + regionFile;
                if (!QFileInfo::exists(m_config.programFolder() + QStringLiteral("/Data/Jusoku/") + key)
                    && !fetched.contains(key)) {
                    fetched.insert(key);
                    (void)m_download.fetchJusoku(
                        yearFolder, regionFile); // a missing file leaves the default block, which the log says
                }
                const QByteArray block = m_download.jusokuBlock(yearFolder, regionFile, r.date + r.course + r.raceNo);
                // A block of another size would change the record length and shift what follows,
                // so the default block stays unless exactly 21 characters come back.
                if (block.size() == 21)
                    record.replace(r.blockOffset, 21, block);
            }
            // Records are appended in file-name order, then line order. A race that occurs twice
            // is kept twice.
            days[date] += record + "\r\n";
        }
        m_download.view() ? m_download.view()->showCount(++done) : void();
    }
    // Each date's file is replaced once, whole, with every record of that date.
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        // For item YMB the date 20240505 gives Data/YMB/2024/0505.DAT.
        const QString path = m_config.programFolder() + QStringLiteral("/Data/") + code + QLatin1Char('/')
            + it.key().left(4) + QLatin1Char('/') + it.key().mid(4, 4) + QStringLiteral(".DAT");
        QString error;
        // Dates are written in ascending order, and the first failure ends the run; files already
        // replaced keep their new content.
        if (!writeFileAtomic(path, it.value(), &error)) {
            log(QStringLiteral("*** ") + name + QStringLiteral("取得エラー ***"));
            if (m_errorLog)
                m_errorLog->quietError(rc::Unexpected, QStringLiteral("外部指数CSVの読込"), path, error);
            return rc::Unexpected;
        }
    }
    log(QStringLiteral("*** ") + name + QStringLiteral("取得終了 ***"));
    return cancelled() ? rc::Cancelled : rc::Ok;
}

// ---------------------------------------------------------------- race day

QStringList indexRefreshList(
    const IndexBlendSettings &blend, const QString &courseCode, bool jvLinkInstalled, bool downloadSisu)
{
    QStringList list;
    if (!blend.blendRatioUse)
        return list;
    const QString region = TSisu::regionOfCourse(courseCode);
    const bool central = region == QLatin1String("JRA");
    // A family missing from the ratios counts as 0 and is left out. NPQ is listed even when
    // downloadSisu is off, the other four are not.
    for (const char *f : { "ARW", "AR2", "AR3", "QAC", "NPQ" }) {
        const QString family = QString::fromLatin1(f);
        const bool always = family == QLatin1String("NPQ");
        if (!region.isEmpty() && blend.ratios.value(family) > 0 && (always || downloadSisu))
            list << family + region;
    }
    if (jvLinkInstalled && downloadSisu) {
        if (blend.ratios.value(QStringLiteral("TIM")) > 0)
            list << QStringLiteral("MINTIM");
        if (blend.ratios.value(QStringLiteral("OPP")) > 0)
            list << QStringLiteral("MINOPP");
    }
    // MRW has two items here, not one per region: each course outside JRA uses NAR. It does not
    // depend on downloadSisu.
    if (blend.ratios.value(QStringLiteral("MRW")) > 0)
        list << QStringLiteral("MRW") + (central ? QStringLiteral("JRA") : QStringLiteral("NAR"));
    return list;
}

QString indexRefreshResultText(int result)
{
    if (result == rc::Ok)
        return QStringLiteral("直前指数の取得成功");
    if (result == downloadrc::Refused || result == downloadrc::AccountRefused)
        return QStringLiteral("指数取得時の認証エラー");
    if (result == downloadrc::NotReady)
        return QStringLiteral("対象データが準備できていません\r\n販売元に問い合わせて下さい");
    // Results without their own text show their number, so the race log still tells them apart.
    return QStringLiteral("直前指数の取得エラー（%1）").arg(result);
}

DownloadRaceIndexRefresh::DownloadRaceIndexRefresh(IndexImport &import, TDownload &download, IndexBlendSettings blend,
    bool jvLinkInstalled, bool downloadSisu, MiningRefresh mining)
    : m_import(import)
    , m_download(download)
    , m_blend(std::move(blend))
    , m_jvLink(jvLinkInstalled)
    , m_downloadSisu(downloadSisu)
    , m_mining(std::move(mining))
{ }

QStringList DownloadRaceIndexRefresh::RefreshBeforeVoting(const QString &courseCode)
{
    QStringList lines;
    const QStringList items = indexRefreshList(m_blend, courseCode, m_jvLink, m_downloadSisu);
    // Returns before the deadline is set, so there is none to clear.
    if (items.isEmpty())
        return lines;
    // A silent provider costs the race one time-out, not one per request.
    m_download.setDeadline(m_download.clockNow().addMSecs(m_download.timeoutMs()));
    // One mining run serves both MINTIM and MINOPP. When both are listed, the first starts it and
    // gets the log line, and the second is skipped.
    bool miningDone = false;
    for (const QString &code : items) {
        // The maker's site is asked for the server's address only once an item can be fetched at all.
        if (m_resolveServer && !m_serverResolved && !code.startsWith(QLatin1String("MIN")) && m_import.setItem(code)
            && m_download.accountPresent()) {
            // Set before the call, so the address is requested once in this object's life, whether
            // or not the request succeeds.
            m_serverResolved = true;
            m_download.resolveIndexServer();
        }
        // Reset for each item: unattended makes importItem refuse a missing account instead of
        // asking, and a cancel or result left from the item before must not affect this one.
        m_download.unattended = true;
        m_download.reportToLog = true;
        m_download.cancelRequested = false;
        m_download.lastResult = rc::Ok;
        int result = rc::Ok;
        if (code.startsWith(QLatin1String("MIN"))) {
            if (miningDone || !m_mining)
                continue;
            miningDone = true;
            result = m_mining();
        } else if (code.startsWith(QLatin1String("MRW"))) {
            result = m_import.importPartner(code);
        } else {
            result = m_import.importItem(code);
        }
        lines << code + QStringLiteral("　") + indexRefreshResultText(result);
    }
    // The client is shared, so the deadline is removed; otherwise later downloads would run into a
    // time that has passed.
    m_download.setDeadline({});
    return lines;
}

} // namespace mirvek
