/*
 * Turns the rows of RinpoZ databases into day files of fixed-width race records. import() runs
 * importDatabase() on the main database and, if that succeeds, on the second. A pass reads the
 * rows through a TableSource, keeps those in the date range, sorts them by race and horse, and
 * fills one record per race, ending with a 充足率 block obtained through TDownload. Records gather in
 * memory by day and reach the disk only after the last race.
 */
#include "index/rinpo.h"

#include "app/config.h"
#include "app/errorlog.h"
#include "base/atomicfile.h"
#include "base/eventpump.h"
#include "base/resultcodes.h"
#include "index/catalogue.h"
#include "index/download.h"
#include "index/indexcsv.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <algorithm>

namespace mirvek {
namespace {

// Stands in when no 充足率 block is found; its length must fill the record from offset 102 to its end
// at 123.
const QByteArray kEmptyBlock("000000000000000000000");
const QString kTable = QStringLiteral("出走馬T");

QString kindText(const QString &code)
{
    return code == QLatin1String("RINPOTOK") ? QStringLiteral("（得点）") : QStringLiteral("（予想タイム指数）");
}

} // namespace

// config and download are held by reference and must outlive this object; errorLog may be null.
// The factory is called once for each database file found.
TRinpo::TRinpo(TConfig &config, TDownload &download, TErrorLog *errorLog, SourceFactory sources)
    : m_config(config)
    , m_download(download)
    , m_errorLog(errorLog)
    , m_sources(std::move(sources))
{ }

void TRinpo::log(const QString &text) const
{
    m_download.log(text);
}

int TRinpo::import(const QString &code, const QDate &from, const QDate &to, const QString &folder)
{
    // Cleared once for both databases, so a cancel during either one ends the import.
    m_cancel = false;
    const QString main = QDir(folder).filePath(QStringLiteral("RinpoZ.mdb"));
    const QString second = QDir(folder).filePath(QStringLiteral("RinpoZ.ex.mdb"));
    const int r = importDatabase(code, from, to, main, false);
    if (r != rc::Ok)
        return r;
    // What the main database wrote stays, whatever the second one does.
    const int s = importDatabase(code, from, to, second, true);
    // A missing or failing second database still counts as success; only a cancel is passed on.
    return s == rc::Cancelled ? s : rc::Ok;
}

int TRinpo::importDatabase(const QString &code, const QDate &from, const QDate &to, const QString &path, bool second)
{
    const QString kind = kindText(code);
    const bool time = code == QLatin1String("RINPOYTS");
    log(QStringLiteral("***　輪宝Ｚ") + kind + (second ? QStringLiteral("（２つ目のデータベース）") : QString())
        + QStringLiteral("取得開始　***"));
    // A missing second database is just logged, while a missing main one is also shown in the view
    // and ends the import with an error.
    if (!QFileInfo(path).isFile()) {
        if (second) {
            log(QStringLiteral("指定されたデータベースファイルが存在しません ：") + path);
            return rc::NothingFound;
        }
        if (m_download.view())
            m_download.view()->message(
                QStringLiteral("指定されたデータベースファイルが存在しません ： RinpoZ：") + path, false);
        log(QStringLiteral("***　輪宝Ｚ") + kind + QStringLiteral("取得エラー　***"));
        return rc::Unexpected;
    }
    // Shared exit for failures once the file is known to exist: logs the detail and the closing
    // line, and records the error if there is an error log.
    auto fail = [&](const QString &detail) {
        log(detail);
        log(QStringLiteral("***　輪宝Ｚ") + kind + QStringLiteral("取得エラー　***"));
        if (m_errorLog)
            m_errorLog->quietError(rc::Unexpected, QStringLiteral("輪宝Ｚ指数取込"), path, detail);
        return rc::Unexpected;
    };
    std::unique_ptr<TableSource> source = m_sources();
    QString error;
    if (!source || !source->open(path, &error))
        return fail(error);
    log(QStringLiteral("接続先ＤＢ：") + path);
    std::vector<QStringList> all;
    const QString valueColumn = time ? QStringLiteral("予想タイム指数") : QStringLiteral("得点");
    if (!source->select(kTable,
            { QStringLiteral("競走コード"), QStringLiteral("馬番"), QStringLiteral("年月日"), valueColumn }, &all,
            &error))
        return fail(error);

    // The date range and the order of the query, applied to the rows read.
    const QString first = from.toString(QStringLiteral("yyyy/MM/dd"));
    // Both ends are included. Text comparison works because the dates are zero-padded with the
    // year first; left(10) above cuts off the time, which would otherwise put rows of the last day
    // out of range.
    const QString last = to.toString(QStringLiteral("yyyy/MM/dd"));
    std::vector<QStringList> rows;
    for (QStringList &row : all) {
        const QString date = row.value(2).left(10);
        if (date >= first && date <= last)
            rows.push_back(std::move(row));
    }
    // Horse numbers are compared as numbers, so 10 follows 9. Equal rows keep the order they were
    // read in, and a later usable value for the same horse replaces the earlier one.
    std::stable_sort(rows.begin(), rows.end(), [](const QStringList &a, const QStringList &b) {
        if (a.at(0) != b.at(0))
            return a.at(0) < b.at(0);
        return a.at(1).toInt() < b.at(1).toInt();
    });
    if (m_download.view())
        m_download.view()->showProgress(0, static_cast<int>(rows.size()));

    QMap<QString, QByteArray> days; // yyyymmdd -> records
    const QDate today = m_download.todayDate();
    size_t i = 0;
    int done = 0;
    while (i < rows.size()) {
        const QString raceCode = rows[i].at(0);
        const QString date = rows[i].at(2);
        const QByteArray ymd = (date.mid(0, 4) + date.mid(5, 2) + date.mid(8, 2)).toLatin1();
        // A race code with 0511 from its 8th character on gives course 05 and race 11.
        const QByteArray course = raceCode.mid(7, 2).toLatin1();
        const QByteArray race = raceCode.mid(9, 2).toLatin1();
        const QDate raceDate = QDate::fromString(QString::fromLatin1(ymd), QStringLiteral("yyyyMMdd"));
        // The record is 12 characters of date, course and race, 18 slots of 5, and 21 for the 充足率:
        // 12 + 90 + 21 = 123. With the line end that makes the 125 of the FiveColumn layout.
        QByteArray record(123, ' ');
        record.replace(0, 12, ymd + course + race);
        // A short date, course or race would shift the later fields, so such a race is logged row
        // by row as NG and then dropped.
        bool usable = raceDate.isValid() && course.size() == 2 && race.size() == 2;
        bool any = false;
        bool firstRow = true;
        // Takes all rows of one race and moves i past them, so the outer loop advances even when
        // the race is dropped.
        for (; i < rows.size() && rows[i].at(0) == raceCode; ++i) {
            // Pending events run first so that a cancel request can arrive before the flag is
            // tested. No day file has been written by this pass at that point.
            pumpEvents();
            if (m_cancel)
                return rc::Cancelled;
            const QStringList &row = rows[i];
            const int horse = row.at(1).trimmed().toInt();
            if (firstRow && horse != 1)
                log(QStringLiteral("馬番が%1から始まってます。\r\n").arg(horse)
                    + QStringLiteral(
                        "正しくデータを取得できていない場合は画面を起動しなおして再度取得してみてください。"));
            firstRow = false;
            const QString value = row.at(3).trimmed();
            bool ok = false;
            const double v = value.toDouble(&ok);
            // The text 0 counts as no value, and time figures must also be above -1000. The horse
            // limit keeps the slot inside the 18 places.
            const bool taken = ok && value != QLatin1String("0") && (!time || v > -1000) && horse >= 1 && horse <= 18;
            const QByteArray slot = taken ? formatFiveColumnValue(QByteArray::number(v, 'f', 4)) : QByteArray();
            QString line = QStringLiteral("%1 %2 %3R 馬番%4 %5%6")
                               .arg(row.at(2).left(10), QString::fromLatin1(course), QString::fromLatin1(race))
                               .arg(row.at(1).trimmed(), 2)
                               .arg(time ? QStringLiteral("タイム指数：") : QStringLiteral("得点："), value);
            if (!slot.isEmpty()) {
                // Horse 3 goes to offset 12 + 5 × 2 = 22, and horse 18 to 97, ending just before
                // the 充足率 at 102.
                record.replace(12 + 5 * (horse - 1), 5, slot);
                any = true;
            }
            if (!usable)
                line += QStringLiteral(" NG");
            log(line);
            if (m_download.view())
                m_download.view()->showCount(++done);
        }
        if (!usable || !any) {
            log(QString::fromLatin1(race) + QStringLiteral("Rの指数を取り込めませんでした。"));
            continue;
        }
        // Races of today or later use the newdata folder, past ones the folder of their year.
        const QString yearFolder = raceDate >= today ? QStringLiteral("newdata") : QString::number(raceDate.year());
        const QString regionFile = TSisu::regionFileOfCourse(QString::fromLatin1(course));
        QByteArray block;
        if (!regionFile.isEmpty()) {
            // Fetched only when the region's file is not on disk yet, so further races of the same
            // region and folder use the local copy.
            if (!QFileInfo::exists(m_config.programFolder() + QStringLiteral("/Data/Jusoku/") + yearFolder
                    + QLatin1Char('/') + regionFile))
                (void)m_download.fetchJusoku(
                    yearFolder, regionFile); // a missing file leaves the default block, which the log says
            block = m_download.jusokuBlock(yearFolder, regionFile, ymd + course + race);
        }
        // Also reached when the course has no region file, since block is then still empty.
        if (block.size() != 21) {
            block = kEmptyBlock;
            log(QString::fromLatin1(ymd) + QLatin1Char('/') + QString::fromLatin1(race)
                + QStringLiteral("の充足率が見つかりませんでした"));
        }
        record.replace(102, 21, block);
        days[QString::fromLatin1(ymd)] += record + "\r\n";
    }
    // Each file holds one day's races in sorted order, named by month and day under its year. If a
    // write fails, the days before it stay written.
    for (auto it = days.cbegin(); it != days.cend(); ++it) {
        const QString file = m_config.programFolder() + QStringLiteral("/Data/") + code + QLatin1Char('/')
            + it.key().left(4) + QLatin1Char('/') + it.key().mid(4, 4) + QStringLiteral(".DAT");
        if (!writeFileAtomic(file, it.value(), &error))
            return fail(error);
    }
    log(QStringLiteral("***　輪宝Ｚ") + kind + QStringLiteral("取得終了　***"));
    return rc::Ok;
}

} // namespace mirvek
