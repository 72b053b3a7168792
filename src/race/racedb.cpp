/*
 * Fills the header and runner slots of a TRace from the SQLite databases, then overlays them with
 * later announcements read from day folders on disk. The race key (date, course code, race number)
 * must already be in the header. LoadRaceInfo has to come before the entries, which are checked
 * against its registered count, and before the going update, which needs its track code and start
 * time. The announcement steps come last, because a later load would overwrite what they set. The
 * race and entry queries share one statement cache per TRace, and exceptions end as a log entry
 * plus a result code or false.
 */
#include "race/race.h"

#include "app/codes.h"
#include "app/errorlog.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "base/sjis.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"
#include "race/racedb_p.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

namespace mirvek {

using namespace racelimits;

namespace {

// Prepares the SQL on first use and again when the database handle differs from the one it was
// prepared on, since a statement belongs to its connection. The SQL text is not compared, so each
// cache entry must be used for one query only. The returned pointer refers into the cache entry;
// nullptr means the database is closed or the prepare failed.
SqliteStatement *cachedStatement(RaceStatementCache::Entry &entry, SqliteDatabase &db, const QString &sql)
{
    if (!db.isOpen())
        return nullptr;
    if (entry.handle != db.handle() || !entry.statement.isValid()) {
        entry.statement = db.prepare(sql);
        entry.handle = entry.statement.isValid() ? db.handle() : nullptr;
        if (!entry.statement.isValid())
            return nullptr;
    }
    // SQLite refuses new bindings on a statement that is still in the middle of a result.
    // Resetting here also covers callers that left early without a reset of their own.
    entry.statement.reset();
    entry.statement.clearBindings();
    return &entry.statement;
}

// Returns the first column of the first matching row. A closed database, a failed prepare and an
// unknown key all give an empty string, so a missing name never makes the race load fail.
QString lookupName(SqliteDatabase &code, const QString &sql, const QVariant &key)
{
    if (!code.isOpen())
        return {};
    SqliteStatement st = code.prepare(sql);
    if (!st.isValid())
        return {};
    st.bind(1, key);
    if (st.step() != SqliteStatement::Step::Row)
        return {};
    return st.columnText(0);
}

// Blank or non-numeric text counts as going 0 and is not reported as an error.
int goingDigit(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

// The two characters are joined before conversion: "1" and "A" give 0x1A = 26, shown as "2.6".
// Text that is not hexadecimal ends up the same as zero.
QString moistureText(const QString &turfGoing, const QString &dirtGoing)
{
    bool ok = false;
    const int v = (turfGoing + dirtGoing).toInt(&ok, 16);
    const double moisture = ok ? v / 10.0 : 0.0;
    if (moisture == 0.0)
        return QStringLiteral("　");
    return QString::number(moisture, 'f', 1);
}

int goingCodeOf(int trackCode, int turfGoing, int dirtGoing)
{
    return raceGoing(trackCode, turfGoing, dirtGoing);
}

QString goingTextOf(int goingCode)
{
    return goingName(goingCode);
}

// Created on first use, so a race that never queries a database holds no statements.
RaceStatementCache &TRace::statements()
{
    if (!m_statements)
        m_statements = std::make_unique<RaceStatementCache>();
    return *m_statements;
}

// Looks up the race by the key in the header. A missing row returns rc::Failed without a log entry
// and leaves the header as it was; a closed database or an SQL error is logged and returns
// rc::Unexpected.
int TRace::LoadRaceInfo()
{
    static const QString process = QStringLiteral("RaceClass - レース情報読込");
    try {
        if (!m_env.database || !m_env.database->race().isOpen()) {
            logRaceError(rc::Unexpected, process, QStringLiteral("レースデータベースが開かれていません"));
            return rc::Unexpected;
        }
        SqliteStatement *st = cachedStatement(statements().raceInfo, m_env.database->race(),
            QStringLiteral("SELECT \"データ区分\", \"登録頭数\", \"出走頭数\", \"発走時刻\", \"距離\", \"コース区分\", "
                           "\"トラックコード\", \"芝馬場状態コード\", \"ダート馬場状態コード\", "
                           "\"競走条件コード最若年条件\", \"重量種別コード\" FROM \"レース詳細\" "
                           "WHERE \"開催年月日\" = ?1 AND \"競馬場コード\" = ?2 AND \"レース番号\" = ?3"));
        if (!st)
            throw std::runtime_error(m_env.database->race().lastError().toStdString());
        st->bind(1, header.raceDate);
        st->bind(2, header.courseCode);
        st->bind(3, header.raceNumber);
        const SqliteStatement::Step step = st->step();
        if (step == SqliteStatement::Step::Error)
            throw std::runtime_error(m_env.database->race().lastError().toStdString());
        if (step != SqliteStatement::Step::Row)
            return rc::Failed;

        header.dataKind = st->columnText(0);
        // The counts are limited to 0..255, which is still more than the 24 runner slots, so code
        // that indexes the tables by them has to cap them again.
        header.registeredCount = std::clamp(st->columnInt(1), 0, 255);
        header.starters = std::clamp(st->columnInt(2), 0, 255);
        header.startTime = st->columnText(3);
        header.distance = st->columnInt(4);
        header.courseKind = sjis::trimText(st->columnText(5));
        header.trackCode = st->columnInt(6);
        const QString turf = st->columnText(7);
        const QString dirt = st->columnText(8);
        const int condition = st->columnInt(9);
        const int weightType = st->columnInt(10);
        // All columns have been copied out by now. The reset ends the read, so the cached
        // statement does not keep a read lock on the database between races.
        st->reset();

        header.surfaceClass = trackSide(header.trackCode);
        header.trackKind = trackKind(header.trackCode);
        // In this branch the two going columns are characters of one number, not separate codes,
        // so the numeric code stays 0 and only the text carries the value.
        if (header.distance == 200) {
            // Band races report the going as a moisture percentage.
            header.goingCode = 0;
            header.goingText = moistureText(turf, dirt);
        } else {
            header.goingCode = goingCodeOf(header.trackCode, goingDigit(turf), goingDigit(dirt));
            header.goingText = goingName(header.goingCode);
        }

        SqliteDatabase &code = m_env.database->code();
        header.courseShortName = lookupName(code,
            QStringLiteral("SELECT \"場略名(3文字)\" FROM \"競馬場コード\" WHERE \"競馬場コード\" = ?1"),
            header.courseCode);
        header.conditionName = lookupName(
            code, QStringLiteral("SELECT \"名称\" FROM \"競走条件コード\" WHERE \"競走条件コード\" = ?1"), condition);
        header.weightTypeName = lookupName(
            code, QStringLiteral("SELECT \"名称\" FROM \"重量種別コード\" WHERE \"重量種別コード\" = ?1"), weightType);
        return rc::Ok;
    } catch (const std::exception &e) {
        logRaceError(rc::Unexpected, process, QString::fromUtf8(e.what()));
        return rc::Unexpected;
    }
}

int TRace::LoadEntries()
{
    return loadEntriesImpl(true);
}

int TRace::LoadEntriesForSimulation()
{
    return loadEntriesImpl(false);
}

// Reads one row per runner into the slot of its horse number, then rebuilds the derived tables. It
// succeeds only when exactly the registered number of rows was stored. Exceptions are logged as
// rc::Unexpected but returned as rc::Failed, unlike in LoadRaceInfo.
int TRace::loadEntriesImpl(bool withNames)
{
    static const QString process = QStringLiteral("RaceClass - 出馬表情報読込");
    try {
        if (!m_env.database || !m_env.database->runners().isOpen()) {
            logRaceError(rc::Unexpected, process, QStringLiteral("出走馬データベースが開かれていません"));
            return rc::Failed;
        }
        RaceStatementCache &cache = statements();
        // The two queries need separate cache entries because cachedStatement would not notice a
        // change of SQL.
        SqliteStatement *st = withNames
            ? cachedStatement(cache.entriesWithNames, m_env.database->runners(),
                QStringLiteral(
                    "SELECT \"馬番\", \"異常区分コード\", \"枠番\", \"血統登録番号\", \"馬名\", \"騎手コード\" "
                    "FROM \"馬毎レース情報\" WHERE \"開催年月日\" = ?1 AND \"競馬場コード\" = ?2 "
                    "AND \"レース番号\" = ?3 AND \"馬番\" >= 0 ORDER BY \"馬番\""))
            : cachedStatement(cache.entries, m_env.database->runners(),
                QStringLiteral("SELECT \"馬番\", \"異常区分コード\", \"枠番\", \"血統登録番号\" "
                               "FROM \"馬毎レース情報\" WHERE \"開催年月日\" = ?1 AND \"競馬場コード\" = ?2 "
                               "AND \"レース番号\" = ?3 AND \"馬番\" >= 0 ORDER BY \"馬番\""));
        if (!st)
            throw std::runtime_error(m_env.database->runners().lastError().toStdString());
        st->bind(1, header.raceDate);
        st->bind(2, header.courseCode);
        st->bind(3, header.raceNumber);

        const int registered = header.registeredCount;
        int rows = 0;
        bool any = false;
        QString rangeError;
        for (;;) {
            // Reading stops once the registered number of rows is stored. With a registered count
            // of 0 the flag still lets one step run, which tells a race without rows
            // (rc::NothingFound) from one whose rows are merely not expected.
            if (rows >= registered && any)
                break;
            const SqliteStatement::Step step = st->step();
            if (step == SqliteStatement::Step::Error)
                throw std::runtime_error(m_env.database->runners().lastError().toStdString());
            if (step != SqliteStatement::Step::Row)
                break;
            any = true;
            if (rows >= registered)
                break;
            const int h = st->columnInt(0);
            const int abnormal = st->columnInt(1);
            const int bracket = st->columnInt(2);
            // Slots beyond the registered count stay cleared; numbers the
            // tables cannot hold mean the rows are inconsistent.
            if (h < 1 || h > std::min(registered, MaxHorses)) {
                rangeError = QStringLiteral("馬番が範囲外です（馬番 = %1、登録頭数 = %2）").arg(h).arg(registered);
                break;
            }
            if (bracket < 0 || bracket > MaxBrackets) {
                rangeError = QStringLiteral("枠番が範囲外です（馬番 = %1、枠番 = %2）").arg(h).arg(bracket);
                break;
            }
            RaceRunner &r = runners[h];
            r.abnormalityCode = static_cast<quint8>(std::clamp(abnormal, 0, 255));
            // Only codes 1 to 3 scratch a runner. Code 4, for example, stays in abnormalityCode
            // while status becomes 0, so the runner counts as live.
            r.status = abnormal >= 1 && abnormal <= 3 ? static_cast<quint8>(abnormal) : 0;
            r.bracket = static_cast<quint8>(bracket);
            r.pedigreeNumber = st->columnInt64(3);
            // The shorter query has no columns 4 and 5, so name and jockey keep whatever the slot
            // held before.
            if (withNames) {
                r.horseName = sjis::trimText(st->columnText(4));
                r.jockeyCode = static_cast<qint32>(st->columnInt64(5));
            }
            ++rows;
        }
        // The loop can end with a row still pending, so the statement is reset before any of the
        // returns below.
        st->reset();
        if (!any)
            return rc::NothingFound;
        if (!rangeError.isEmpty()) {
            // Rows before the bad one are already in their slots. Clearing these fields keeps a
            // half-read field of runners from passing for a real one.
            for (int h = 1; h <= MaxHorses; ++h)
                runners[h].status = 0, runners[h].bracket = 0, runners[h].abnormalityCode = 0;
            logRaceError(rc::Unexpected, process, rangeError);
            return rc::Failed;
        }
        RebuildRunnerTables();
        for (int b = 1; b <= MaxBrackets; ++b) {
            // A bracket has room for four horse numbers, so a higher count means that its list is
            // incomplete.
            if (brackets[b].runnerCount > 4) {
                logRaceError(rc::Unexpected, process,
                    QStringLiteral("枠番 %1 に%2頭の出走馬があります").arg(b).arg(brackets[b].runnerCount));
                return rc::Failed;
            }
        }
        // Fewer rows than registered is a failure, although the runners that were read stay in the
        // tables.
        if (rows != registered)
            return rc::Failed;
        return rc::Ok;
    } catch (const std::exception &e) {
        logRaceError(rc::Unexpected, process, QString::fromUtf8(e.what()));
        return rc::Failed;
    }
}

// Compares the race number with the highest one stored for the same day and course. Other courses
// return false without a query. A database problem also returns false, and only the log shows the
// difference.
bool TRace::IsKochiFinalRace()
{
    if (header.courseCode != QLatin1String("54"))
        return false;
    try {
        if (!m_env.database || !m_env.database->race().isOpen())
            throw std::runtime_error("race database not open");
        SqliteStatement *st = cachedStatement(statements().lastRace, m_env.database->race(),
            QStringLiteral(
                "SELECT \"レース番号\" FROM \"レース詳細\" WHERE \"開催年月日\" = ?1 AND \"競馬場コード\" = ?2 "
                "ORDER BY \"レース番号\" DESC LIMIT 1"));
        if (!st)
            throw std::runtime_error(m_env.database->race().lastError().toStdString());
        st->bind(1, header.raceDate);
        st->bind(2, header.courseCode);
        const SqliteStatement::Step step = st->step();
        if (step != SqliteStatement::Step::Row)
            throw std::runtime_error("no race of the day");
        const int last = st->columnInt(0);
        st->reset();
        return last == header.raceNumber;
    } catch (const std::exception &e) {
        logRaceError(rc::Unexpected, QStringLiteral("RaceClass - 高知最終レース判断"), QString::fromUtf8(e.what()));
        return false;
    }
}

namespace {

// Decides whether the announcement files are skipped. The threshold depends on the kind of course:
// "3" is enough for a central course, while others need "7" or more. Anything but a single digit
// counts as no results yet.
bool resultsExist(const QString &dataKind, bool central)
{
    if (dataKind.size() != 1 || !dataKind.at(0).isDigit())
        return false;
    const int k = dataKind.at(0).digitValue();
    return central ? k >= 3 : k >= 7;
}

// A file that is missing or cannot be opened gives an empty list, so having no announcements is a
// normal case. The data stays as raw bytes because the records are read by byte position.
QList<QByteArray> sokuhoLines(const QString &path)
{
    QList<QByteArray> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray all = f.readAll();
    for (QByteArray line : all.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

} // namespace

QString TRace::sokuhoFolder() const
{
    return m_env.programFolder + QStringLiteral("/Sokuho/") + header.raceDate.toString(QStringLiteral("yyyyMMdd"));
}

// Goes through the records in file order and lets each accepted one overwrite the last, so the
// final match in the file decides. Without a match the going from the database stays.
int TRace::ApplyBreakingNewsGoing()
{
    const bool central = isCentralCourse(header.courseCode);
    if (resultsExist(header.dataKind, central))
        return rc::Ok;
    try {
        const QList<QByteArray> lines
            = sokuhoLines(sokuhoFolder() + QStringLiteral("/WE") + header.courseCode + QStringLiteral(".dat"));
        bool okStart = false;
        const int start = header.startTime.trimmed().toInt(&okStart);
        bool courseOk = false;
        const int course = header.courseCode.toInt(&courseOk);
        for (const QByteArray &rec : lines) {
            if (rec.size() < 37)
                continue;
            // 発表月日時分 at 26: the hour and minute are positions 30-33.
            const QByteArrayView hhmm = sjis::mid(rec, 30, 4);
            // Both times are compared as hhmm numbers: for a start at 1540, a record of 1535 or
            // 1540 is used and one of 1545 is ignored. If the start time is not a number, no
            // record is used.
            if (!sjis::isDigits(hhmm) || !okStart || sjis::toInt(hhmm) > start)
                continue;
            // Here at() counts from 0, while the positions given to sjis::mid count from 1, so
            // this is the byte right after the time.
            const char change = rec.at(33);
            if (change != '1' && change != '3')
                continue;
            const QString turf = QString(QLatin1Char(rec.at(35)));
            const QString dirt = QString(QLatin1Char(rec.at(36)));
            // For these courses only the text is replaced and goingCode is left alone.
            // LoadRaceInfo recognises the same style of going by the distance instead.
            if (courseOk && course >= 81 && course <= 84) {
                header.goingText = moistureText(turf, dirt);
            } else {
                header.goingCode = goingCodeOf(header.trackCode, goingDigit(turf), goingDigit(dirt));
                header.goingText = goingName(header.goingCode);
            }
        }
        return rc::Ok;
    } catch (const std::exception &e) {
        logRaceError(
            rc::Unexpected, QStringLiteral("RACEクラス - 速報レースデータ読込み"), QString::fromUtf8(e.what()));
        return rc::Unexpected;
    }
}

// Applies scratchings first and jockey changes second. Runner numbers outside the registered field
// are skipped, as are records too short for the fields read from them. LoadEntries must have run
// before, since it sets status and jockey from the database.
int TRace::ApplyBreakingNewsRunners()
{
    const bool central = isCentralCourse(header.courseCode);
    if (resultsExist(header.dataKind, central))
        return rc::Ok;
    try {
        // File names carry a two-digit race number, so race 5 is looked up as "05".
        const QString race = QStringLiteral("%1").arg(header.raceNumber, 2, 10, QLatin1Char('0'));
        const QString folder = sokuhoFolder();
        const int reg = std::min(header.registeredCount, MaxHorses);
        const QList<QByteArray> av
            = sokuhoLines(folder + QStringLiteral("/AV") + header.courseCode + race + QStringLiteral(".dat"));
        if (!av.isEmpty()) {
            for (const QByteArray &rec : av) {
                if (rec.size() < 37)
                    continue;
                const int h = static_cast<int>(sjis::toInt(sjis::mid(rec, 36, 2), -1));
                const char kind = rec.at(2);
                if (h < 1 || h > reg || kind < '1' || kind > '3')
                    continue;
                // The record kind, '1' to '3', becomes the status directly, so the runner is
                // scratched from here on. abnormalityCode keeps the value from the database.
                runners[h].status = static_cast<quint8>(kind - '0');
            }
            // The live counts depend on status, so they are rebuilt once after all records. Jockey
            // changes below do not touch status and need no rebuild.
            RebuildRunnerTables();
        }
        const QList<QByteArray> jc
            = sokuhoLines(folder + QStringLiteral("/JC") + header.courseCode + race + QStringLiteral(".dat"));
        for (const QByteArray &rec : jc) {
            if (rec.size() < 81)
                continue;
            const int h = static_cast<int>(sjis::toInt(sjis::mid(rec, 36, 2), -1));
            if (h < 1 || h > reg)
                continue;
            bool ok = false;
            const qint64 jockey = sjis::toInt(sjis::mid(rec, 77, 5), 0, &ok);
            // An unreadable code leaves both the jockey and the changed flag as they were. With
            // several records for one runner the last readable one wins.
            if (!ok)
                continue;
            runners[h].jockeyCode = static_cast<qint32>(jockey);
            runners[h].jockeyChanged = true;
        }
        return rc::Ok;
    } catch (const std::exception &e) {
        logRaceError(
            rc::Unexpected, QStringLiteral("RACEクラス - 速報レースデータ読込み"), QString::fromUtf8(e.what()));
        return rc::Unexpected;
    }
}

} // namespace mirvek
