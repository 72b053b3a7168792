/*
 * Fetches a year file of predicted odds and turns its lines into O1 records in the central or
 * local odds tables. download() must come first, since registerFile() only reads the file that it
 * left in the temp folder. Registration takes one line at a time: buildRecord() checks and
 * converts it, hasOfficialOdds() decides whether the race is left alone, and the table takes the
 * rest. The tables are saved once after the loop, also when it stopped early.
 */
#include "index/yosoodds.h"

#include "app/errorlog.h"
#include "base/atomicfile.h"
#include "base/eventpump.h"
#include "base/resultcodes.h"
#include "import/recordtables.h"
#include "index/download.h"

#include <QFile>

namespace mirvek {
namespace {

constexpr int kLineLength = 158;
constexpr int kRecordLength = 960;

QString yearText(int year)
{
    // Padded to four digits, so year 0 becomes "0000", the name of the latest file.
    return QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
}

bool digits(const QByteArray &b)
{
    for (const char c : b) {
        if (c < '0' || c > '9')
            return false;
    }
    // An empty field counts as not numeric.
    return !b.isEmpty();
}

} // namespace

YosoOddsImport::YosoOddsImport(TDownload &download, TRecordTables &central, TRecordTables &local, TErrorLog *errorLog)
    : m_download(download)
    , m_central(central)
    , m_local(local)
    , m_errorLog(errorLog)
{ }

QUrl YosoOddsImport::yearAddress(int year) const
{
    // Always the installation's own server, not the address read at start-up.
    return QUrl(m_download.hosts().indexDataServer + QStringLiteral("ozz/") + yearText(year) + QStringLiteral(".DAT"));
}

QString YosoOddsImport::yearFile(int year) const
{
    return m_download.tempFolder() + QLatin1Char('/') + yearText(year) + QStringLiteral(".dat");
}

int YosoOddsImport::download(int year)
{
    // Removes an earlier copy first, so that registerFile() cannot store old data when this
    // download brings nothing.
    QFile::remove(yearFile(year));
    const QString label = QStringLiteral("専門紙確率データ(")
        + (year == 0 ? QStringLiteral("最新") : QString::number(year)) + QLatin1Char(')');
    const int r = m_download.plainDownload(yearAddress(year), yearFile(year), label);
    if (r == rc::Failed && m_errorLog)
        m_errorLog->quietError(rc::Unexpected,
            QStringLiteral("専門紙確率データインポートで例外発生 - （DownloadTanshoYosoOdds）"), label, QString());
    return r;
}

QByteArray YosoOddsImport::buildRecord(const QByteArray &line, const QDate &created)
{
    // The fields need 8 + 2 + 2 + 144 = 156 characters. The last two of the 158 may be absent, as
    // they are when a line's CR LF has been stripped.
    if (line.size() < kLineLength - 2)
        return {};
    const QByteArray date = line.left(8);
    const QByteArray course = line.mid(8, 2);
    const QByteArray race = line.mid(10, 2);
    if (!QDate::fromString(QString::fromLatin1(date), QStringLiteral("yyyyMMdd")).isValid() || !digits(course)
        || !digits(race) || course == "00" || race == "00")
        return {};
    const QByteArray entries = line.mid(12, 144).leftJustified(144, ' ');
    // Eighteen entries of 8 characters: each is either wholly blank or wholly digits, and one
    // mixed entry rejects the whole line.
    for (int h = 0; h < 18; ++h) {
        const QByteArray e = entries.mid(8 * h, 8);
        if (!e.trimmed().isEmpty() && !digits(e))
            return {};
    }
    // The '8' at offset 2 marks the record as predicted. Date lands at 11, course at 19, race at
    // 25 and the entries at 43; hasOfficialOdds() reads these same offsets. The zeros between
    // course and race fill the 回 and 日目 that the line does not carry.
    QByteArray r = "O18" + created.toString(QStringLiteral("yyyyMMdd")).toLatin1() + date + course + "0000" + race
        + "00000000" + "0000" + "0000" + entries;
    r += QByteArray(kRecordLength - r.size(), ' ');
    return r;
}

bool YosoOddsImport::hasOfficialOdds(TRecordTables &tables, const QByteArray &record) const
{
    const QString path = tables.oddsFilePath("O1", record);
    const QByteArray key = record.mid(11, 16); // date, course, 回, 日目, race
    // Matches on date, course and race only, since 回 and 日目 are zeros in the built record. A line
    // of stage 8 is a prediction and does not count as official.
    auto official = [&](const QByteArray &line) {
        return line.size() > 27 && line.mid(11, 8) == key.left(8) && line.mid(19, 2) == key.mid(8, 2)
            && line.mid(25, 2) == key.mid(14, 2) && line.at(2) != '8';
    };
    // When the tables already have this day file open, their lines in memory are searched, as they
    // may hold changes that the file on disk lacks.
    if (tables.openOddsFile() == path) {
        for (const QByteArray &line : tables.oddsLines()) {
            if (official(line))
                return true;
        }
        return false;
    }
    QByteArray bytes;
    // A day file that cannot be read counts as having no official odds.
    if (!readWholeFile(path, &bytes))
        return false;
    for (QByteArray line : bytes.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        if (official(line))
            return true;
    }
    return false;
}

int YosoOddsImport::registerFile(int year, Counts *counts)
{
    QByteArray bytes;
    if (!readWholeFile(yearFile(year), &bytes) || bytes.trimmed().isEmpty()) {
        m_download.log(QStringLiteral("新しいデータはありません"));
        return rc::NothingFound;
    }
    m_download.log(QStringLiteral("*** DBへの登録開始 ***"));
    QList<QByteArray> lines;
    for (QByteArray line : bytes.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    const QDate created = m_download.todayDate();
    int result = rc::Ok;
    int done = 0;
    for (const QByteArray &line : std::as_const(lines)) {
        // Lets the cancel click be handled between lines; without it the check below would not see
        // a new request during the loop.
        pumpEvents();
        if (m_cancelled && m_cancelled()) {
            m_download.log(QStringLiteral("*** キャンセルされました ***"));
            m_download.log(QStringLiteral("*** 処理を中止しました ***"));
            result = rc::Cancelled;
            break;
        }
        const QByteArray record = buildRecord(line, created);
        if (record.isEmpty()) {
            m_download.log(QStringLiteral("*** DBへの登録エラー ***"));
            if (m_errorLog)
                m_errorLog->quietError(rc::Unexpected, QStringLiteral("専門紙確率データインポート - データ登録"),
                    QStringLiteral("ImportYosoOddsFile"), QString::fromLatin1(line.left(40)));
            result = rc::Failed;
            break;
        }
        // Courses 01 to 10 go to the central tables and higher numbers to the local ones;
        // buildRecord() has already made sure that the two characters are digits.
        TRecordTables &tables = line.mid(8, 2).toInt() <= 10 ? m_central : m_local;
        if (hasOfficialOdds(tables, record)) {
            ++counts->official;
        } else if (tables.insertPredictedOddsLine(record, QStringLiteral("O1")) == rc::Ok) {
            ++counts->stored;
        } else {
            m_download.log(QStringLiteral("*** DBへの登録エラー ***"));
            result = rc::Failed;
            break;
        }
        ++counts->lines;
        if (m_progress)
            m_progress(++done, static_cast<int>(lines.size()));
    }
    // Lines stored so far stay stored.
    const int centralSaved = m_central.saveOddsLines();
    // Both saves run before either result is tested, so a failure in the central tables does not
    // keep the local ones from being saved.
    const int localSaved = m_local.saveOddsLines();
    if (centralSaved != rc::Ok || localSaved != rc::Ok) {
        m_download.log(QStringLiteral("*** DBへの登録エラー ***"));
        result = rc::Failed;
    }
    // A failure ends without the totals. A cancelled run still logs them, but not the closing
    // line.
    if (result == rc::Failed)
        return result;
    m_download.log(QStringLiteral("  専門紙確率データ更新：%1件").arg(counts->stored));
    m_download.log(QStringLiteral("  既に公式オッズが存在：%1件").arg(counts->official));
    if (result == rc::Ok)
        m_download.log(QStringLiteral("*** DBへの登録終了 ***"));
    return result;
}

} // namespace mirvek
