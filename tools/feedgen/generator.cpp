/*
 * Generates racing feeds day by day from a seed and leaves a program folder set up to import them.
 * For each day with racing, a world is built, each race gets one market, and both are turned into
 * records that are collected in memory and then written as files. Central courses go to the JV
 * folder and the others to NV. On the real-time day the same data is also written as it would have
 * looked at successive moments. Settings come last, because they need the earliest stamp among the
 * written files. Any step that fails ends the run.
 */
#include "generator.h"

#include "indexes.h"
#include "records.h"

#include "app/programfolder.h"
#include "base/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mirvek::feedgen {
namespace {

QByteArray ymd(const QDate &date)
{
    return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

// Month, day and time in eight digits, without the year: 905 on 20 June becomes 06200905. The
// padding keeps morning times at full width.
QByteArray announcedAt(const QDate &date, int hhmm)
{
    return date.toString(QStringLiteral("MMdd")).toLatin1() + QByteArray::number(hhmm).rightJustified(4, '0');
}

// Times are integers read as hhmm, so they go through minutes since midnight: 1005 less 10 is 605
// - 10 = 595 minutes, which is 955. There is no wrap to the previous day, so the result is a valid
// time only while it stays at or after midnight.
int minusMinutes(int hhmm, int minutes)
{
    const int m = (hhmm / 100) * 60 + hhmm % 100 - minutes;
    return (m / 60) * 100 + m % 60;
}

const char *const kOddsKinds[] = { "O1", "O2", "O3", "O4", "O5", "O6" };

/** Minutes before the post time at which the real-time day delivers an odds snapshot. */
constexpr int kOddsSnapshots[] = { 60, 30, 10, 5, 2 };

// Scatters neighbouring inputs over the whole 64-bit range and gives the same output for the same
// input. Unsigned overflow wraps by definition, so the result does not depend on the platform.
std::uint64_t hashMix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

/** The market as the odds stood some minutes before the post: each price off the final by up to 30 % an hour. */
Market driftedMarket(const Market &final, const Race &race, std::uint64_t seed, int minutesBefore)
{
    Market m = final;
    // The minutes are left out of the hash on purpose for the result: each price keeps one
    // direction over all snapshots and only the distance shrinks, so the series closes in on the
    // final odds without jumping about.
    const std::uint64_t base = hashMix(seed ^ (static_cast<std::uint64_t>(race.date.toJulianDay()) << 16)
        ^ (static_cast<std::uint64_t>(race.course.toInt()) << 8) ^ static_cast<std::uint64_t>(race.raceNo));
    // Full reach at 60 minutes or more, half at 30, and about 0.03 at 2 minutes.
    const double reach = std::min(1.0, minutesBefore / 60.0);
    for (size_t k = 0; k < m.pools.size(); ++k) {
        BetPool &pool = m.pools[k];
        auto drift = [&](std::vector<int> &values) {
            for (size_t i = 0; i < values.size(); ++i) {
                // Zero and negative entries carry no price and must stay as they are; the floor of
                // 10 below would turn them into one.
                if (values[i] <= 0)
                    continue;
                // Pool and position are mixed in, so prices move independently, while the low and
                // high odds of one combination share a hash and move by the same factor.
                const std::uint64_t h = hashMix(base ^ (k << 40) ^ i);
                const double u = static_cast<double>(h % 10001) / 10000.0 * 2.0 - 1.0; // -1..1
                // With u = 0.5 at 30 minutes, a price of 200 becomes 200 * (1 + 0.3 * 0.5 * 0.5) =
                // 215.
                const double v = values[i] * (1.0 + 0.3 * u * reach);
                values[i] = std::max(10, static_cast<int>(std::lround(v)));
            }
        };
        drift(pool.odds);
        drift(pool.oddsHigh);
        // Keeps the upper end of a range from falling below its lower end.
        for (size_t i = 0; i < pool.oddsHigh.size() && i < pool.odds.size(); ++i)
            pool.oddsHigh[i] = std::max(pool.oddsHigh[i], pool.odds[i]);
    }
    return m;
}

/** The race as the morning's card showed it, before the day's changes. */
Race carded(const Race &race, const CourseDay &day, const DayEvents &ev)
{
    Race c = race;
    if (c.prevPostTime)
        c.postTime = c.prevPostTime;
    // Distance and track are restored together, with the distance alone telling whether there was
    // a change.
    if (c.prevDistance) {
        c.distance = c.prevDistance;
        c.track = c.prevTrack;
    }
    // Only races at or after the change of going need the old values. The test uses the final post
    // time, not the one restored above.
    if (ev.active && race.course == ev.goingCourse && race.postTime >= ev.goingTime) {
        c.weather = day.weather;
        c.turfGoing = ev.oldTurf;
        c.dirtGoing = ev.oldDirt;
    }
    for (Runner &r : c.runners) {
        if (r.prevJockeyCode) {
            r.jockeyCode = r.prevJockeyCode;
            r.jockeyName = r.prevJockeyName;
        }
        // The abnormal code is reset with the flag, so the card lists the horse as an ordinary
        // runner.
        if (r.scratchedAfterSale) {
            r.abnormal = 0;
            r.scratchedAfterSale = false;
        }
    }
    return c;
}

/** Records with the moment ("yyyymmddhhnn") they are announced. */
using TimedRecords = QList<QPair<QByteArray, QByteArray>>;

// Twelve digits of fixed width, such as 202406200900, so comparing the bytes also orders the
// moments in time.
QByteArray stampAt(const QDate &date, int hhmm)
{
    return ymd(date) + QByteArray::number(hhmm).rightJustified(4, '0');
}

// The counterpart of minusMinutes: 1057 plus 5 is 662 minutes, or 1102. Past midnight the hour
// runs on to 24 and beyond.
int plusMinutes(int hhmm, int minutes)
{
    const int m = (hhmm / 100) * 60 + hhmm % 100 + minutes;
    return (m / 60) * 100 + m % 60;
}

// The position in the family list is what indexViews is called with; -1 means that no family has
// this code.
int familyIndex(const char *code)
{
    const QList<IndexFamily> &families = indexFamilies();
    for (int i = 0; i < families.size(); ++i) {
        if (qstrcmp(families.at(i).family, code) == 0)
            return i;
    }
    return -1;
}

} // namespace

Generator::Generator(GeneratorOptions options)
    : m_options(std::move(options))
{
    // Read from m_options, since the argument has been moved from by now.
    m_world.seed = m_options.seed;
    m_world.courses = m_options.courses;
    m_world.realtimeDay = m_options.realtimeDay;
}

// Used by the file writers and by writeSettings, so the configured folders match the places where
// the files are.
QString Generator::feedFolder(const QString &home, bool central)
{
    return home + (central ? QStringLiteral("/feed/JV") : QStringLiteral("/feed/NV"));
}

// Walks the dates with both ends included. A day without courses still reports progress but is not
// counted and writes nothing. A failure returns at once and leaves the files written so far in
// place, with the settings not yet changed by this run.
bool Generator::run(const std::function<void(const QDate &)> &progress)
{
    if (!QDir().mkpath(m_options.home)) {
        m_error = QStringLiteral("プログラムフォルダを作成できません ： %1").arg(m_options.home);
        return false;
    }
    IndexWriter indexes(m_options.home, m_options.seed);
    for (QDate d = m_options.from; d <= m_options.to; d = d.addDays(1)) {
        if (progress)
            progress(d);
        const WorldDay day = buildDay(d, m_world);
        if (day.courses.isEmpty())
            continue;
        ++m_summary.days;
        if (!writeDay(day))
            return false;
        if (!indexes.writeDay(day, d == m_options.realtimeDay, &m_error))
            return false;
    }
    // Must come before the file count is read, as finishing may still write index files.
    if (!indexes.finish(&m_error))
        return false;
    m_summary.indexFiles = indexes.filesWritten();
    return writeSettings();
}

// Makes one pass for central courses and one for the others, with fresh buffers each time. The
// course loop only collects day-wide records; the files follow after it, except for the per-race
// real-time odds, which are written inside the loop. The timed lists hold the same real-time
// records as the plain buffers, each with its moment, so that both a full-day file and cumulative
// snapshots can be made.
bool Generator::writeDay(const WorldDay &day)
{
    const QDate d = day.date;
    const QByteArray created = ymd(d);
    // Cards and advance forecasts carry the date of the day before the races.
    const QByteArray cardCreated = ymd(d.addDays(-1));
    const bool realtime = day.events.active;
    const int mintim = familyIndex("MINTIM");
    const int minopp = familyIndex("MINOPP");

    for (int pass = 0; pass < 2; ++pass) {
        const bool central = pass == 0;
        QByteArray raCard, seCard, raResult, seResult, hrResult, dmAll, tmAll, rtEntries, rtResults, rtChanges;
        TimedRecords timedEntries, timedResults, timedChanges, timedDm, timedTm;
        // Slots 0 to 5 follow kOddsKinds; slot 6 is OA, which is filled for non-central courses
        // only.
        QByteArray odds[7];
        bool any = false;
        for (const CourseDay &cd : day.courses) {
            if (cd.central != central)
                continue;
            any = true;
            if (realtime) {
                // the first report of the day's weather and going
                const QByteArray we
                    = records::we(cd, created, announcedAt(d, 830), 1, cd.weather, cd.turfGoing, cd.dirtGoing, 0, 0, 0);
                rtChanges += we;
                timedChanges.append({ stampAt(d, 830), we });
            }
            for (const Race &race : cd.races) {
                // Built once per race, so odds, payouts and results all describe the same market.
                // Statistics are gathered only when a report was asked for.
                const Market market = buildMarket(race, m_options.seed, m_options.report ? &m_summary.stats : nullptr);
                const int fam = central ? 0 : 1;
                ++m_summary.races[fam];
                m_summary.runners[fam] += race.registered();
                for (const BetPool &pool : market.pools)
                    m_summary.payouts[fam] += static_cast<int>(pool.payouts.size());

                // The card shows the race as it stood before the day's changes.
                const Race card = realtime ? carded(race, cd, day.events) : race;
                const QByteArray ra2 = records::ra(card, '2', cardCreated);
                const QByteArray ra6 = records::ra(race, '6', created);
                QByteArray se2, se6;
                // The card is made before there is a market, hence the null; the result records
                // below get the final one.
                for (const Runner &r : card.runners)
                    se2 += records::se(card, r, '2', cardCreated, nullptr);
                for (const Runner &r : race.runners)
                    se6 += records::se(race, r, '6', created, &market);
                const QByteArray hr = records::hr(race, market, '1', created);
                raCard += ra2;
                seCard += se2;
                raResult += ra6;
                seResult += se6;
                hrResult += hr;
                const QByteArray announced = announcedAt(d, race.postTime);
                QByteArray rtOdds;
                for (int k = 0; k < 7; ++k) {
                    if (k == 6 && central)
                        break;
                    const char *kind = k < 6 ? kOddsKinds[k] : "OA";
                    odds[k] += records::odds(kind, race, market, '4', created, announced);
                    // The real-time copy has the same final odds, but is dated five minutes before
                    // the post: 1540 gives 1535.
                    if (realtime)
                        rtOdds += records::odds(
                            kind, race, market, '1', created, announcedAt(d, minusMinutes(race.postTime, 5)));
                }
                if (central) {
                    const std::vector<double> timeViews = indexViews(m_options.seed, mintim, race);
                    const std::vector<double> matchViews = indexViews(m_options.seed, minopp, race);
                    dmAll += records::dm(race, timeViews, cardCreated, 2000);
                    tmAll += records::tm(race, matchViews, cardCreated, 2000);
                    if (realtime) {
                        // Race-day forecasts after the going (09:00), then each race's just before its post time.
                        const int before = minusMinutes(race.postTime, 20);
                        timedDm.append({ stampAt(d, 900), records::dm(race, timeViews, created, 900, '2') });
                        timedTm.append({ stampAt(d, 900), records::tm(race, matchViews, created, 900, '2') });
                        timedDm.append({ stampAt(d, before), records::dm(race, timeViews, created, before, '3') });
                        timedTm.append({ stampAt(d, before), records::tm(race, matchViews, created, before, '3') });
                    }
                }
                if (realtime) {
                    rtEntries += ra2 + se2;
                    rtResults += ra6 + se6 + hr;
                    // Every race uses 07:00, so the day's entries end up in a single snapshot.
                    timedEntries.append({ stampAt(d, 700), ra2 + se2 });
                    // Results appear five minutes after each post time, so the snapshots grow race
                    // by race.
                    timedResults.append({ stampAt(d, plusMinutes(race.postTime, 5)), ra6 + se6 + hr });
                    const QString key = QString::fromLatin1(race.key12());
                    // This file holds the final odds under the race key; the drifted versions go
                    // into a folder named after the same key.
                    if (!writeRealtime(central, QStringLiteral("0B30"), key, rtOdds))
                        return false;
                    // Snapshots drifting towards the final odds as the post time nears.
                    for (int before : kOddsSnapshots) {
                        // For a post time of 1540 the moments are 1440, 1510, 1530, 1535 and 1538.
                        const int at = minusMinutes(race.postTime, before);
                        const Market drifted = driftedMarket(market, race, m_options.seed, before);
                        QByteArray snapshot;
                        for (int k = 0; k < 7; ++k) {
                            if (k == 6 && central)
                                break;
                            snapshot += records::odds(
                                k < 6 ? kOddsKinds[k] : "OA", race, drifted, '1', created, announcedAt(d, at));
                        }
                        if (!writeRealtimeSnapshot(central, QStringLiteral("0B30"), key, stampAt(d, at), snapshot))
                            return false;
                    }
                }
            }
        }
        // Without a course in this pass there are no records, and no empty files must be created.
        if (!any)
            continue;

        const QString date = QString::fromLatin1(created);
        const QString eve = QString::fromLatin1(cardCreated);
        const QString spec = QStringLiteral("RACE");
        // The stamps put the files in the order of a real day: cards at 19:00 on the eve, odds at
        // 17:00 and results at 17:30 on the day itself. Each chain of conditions stops at the
        // first write that fails.
        if (!writeFeedFile(central, spec, eve + QStringLiteral("190000"), QStringLiteral("RA_2_") + date, raCard)
            || !writeFeedFile(central, spec, eve + QStringLiteral("190000"), QStringLiteral("SE_2_") + date, seCard))
            return false;
        for (int k = 0; k < 7; ++k) {
            if (odds[k].isEmpty())
                continue;
            const QString kind = QString::fromLatin1(k < 6 ? kOddsKinds[k] : "OA");
            if (!writeFeedFile(
                    central, spec, date + QStringLiteral("170000"), kind + QStringLiteral("_4_") + date, odds[k]))
                return false;
        }
        if (!writeFeedFile(central, spec, date + QStringLiteral("173000"), QStringLiteral("RA_6_") + date, raResult)
            || !writeFeedFile(central, spec, date + QStringLiteral("173000"), QStringLiteral("SE_6_") + date, seResult)
            || !writeFeedFile(central, spec, date + QStringLiteral("173000"), QStringLiteral("HR_1_") + date, hrResult))
            return false;
        if (central
            && (!writeFeedFile(central, QStringLiteral("MING"), eve + QStringLiteral("200000"),
                    QStringLiteral("DM_1_") + date, dmAll)
                || !writeFeedFile(central, QStringLiteral("MING"), eve + QStringLiteral("200000"),
                    QStringLiteral("TM_1_") + date, tmAll)))
            return false;

        if (realtime) {
            const DayEvents &ev = day.events;
            for (const CourseDay &cd : day.courses) {
                // The day's changes all happen at one course, so they land in the feed of the pass
                // that course belongs to.
                if (cd.central != central || cd.course != ev.eventCourse)
                    continue;
                // Adds to both forms of the change feed. The plain buffer keeps the order of these
                // calls, which is not the order of time; the timed list is sorted later.
                auto change = [&](int hhmm, const QByteArray &record) {
                    rtChanges += record;
                    timedChanges.append({ stampAt(d, hhmm), record });
                };
                const int goingAt = minusMinutes(ev.goingTime, 5);
                change(goingAt,
                    records::we(cd, created, announcedAt(d, goingAt), 3, ev.weather, ev.newTurf, ev.newDirt, cd.weather,
                        ev.oldTurf, ev.oldDirt));
                // Race and horse numbers count from 1 and the containers from 0. This relies on
                // both being stored in number order without gaps.
                const Race &avRace = cd.races[ev.scratchRace - 1];
                change(900, records::av(avRace, avRace.runners[ev.scratchHorse - 1], created, announcedAt(d, 900)));
                const Race &jcRace = cd.races[ev.jockeyRace - 1];
                change(910, records::jc(jcRace, jcRace.runners[ev.jockeyHorse - 1], created, announcedAt(d, 910)));
                const Race &ccRace = cd.races[ev.courseChangeRace - 1];
                change(920, records::cc(ccRace, created, announcedAt(d, 920)));
                const Race &tcRace = cd.races[ev.postChangeRace - 1];
                // Counted from the original post time, because the new one is what the record
                // announces: an original 1500 is changed at 1430.
                const int tcAt = minusMinutes(tcRace.prevPostTime, 30);
                change(tcAt, records::tc(tcRace, created, announcedAt(d, tcAt)));
            }
            const QString key = QString::fromLatin1(created);
            if (!writeRealtime(central, QStringLiteral("0B15"), key, rtEntries)
                || !writeRealtime(central, QStringLiteral("0B14"), key, rtChanges)
                || !writeRealtime(central, QStringLiteral("0B12"), key, rtResults)
                || !writeDaySnapshots(central, QStringLiteral("0B15"), key, timedEntries)
                || !writeDaySnapshots(central, QStringLiteral("0B14"), key, timedChanges)
                || !writeDaySnapshots(central, QStringLiteral("0B12"), key, timedResults))
                return false;
            if (central) {
                // The full-day files join the 09:00 forecasts and the later ones in the order they
                // were collected, race by race.
                QByteArray dmDay, tmDay;
                for (const auto &r : std::as_const(timedDm))
                    dmDay += r.second;
                for (const auto &r : std::as_const(timedTm))
                    tmDay += r.second;
                if (!writeRealtime(central, QStringLiteral("0B13"), key, dmDay)
                    || !writeRealtime(central, QStringLiteral("0B17"), key, tmDay)
                    || !writeDaySnapshots(central, QStringLiteral("0B13"), key, timedDm)
                    || !writeDaySnapshots(central, QStringLiteral("0B17"), key, timedTm))
                    return false;
            }
        }
    }
    return true;
}

// Builds names such as RACE/20240619190000-RA_2_20240620.txt below the feed folder. An existing
// file is replaced, so a repeated run does not append to old records.
bool Generator::writeFeedFile(
    bool central, const QString &dataSpec, const QString &stamp, const QString &name, const QByteArray &content)
{
    const QString path
        = QStringLiteral("%1/%2/%3-%4.txt").arg(feedFolder(m_options.home, central), dataSpec, stamp, name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too. A folder that could not be created shows up here,
    // when the file fails to open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        m_error = QStringLiteral("フィードファイルを書き込めません ： %1").arg(path);
        return false;
    }
    // Stamps have 14 digits, so the smaller string is the earlier moment. Only RACE files count,
    // as this value is used to reset the RACE import stamps.
    if (dataSpec == QLatin1String("RACE") && (m_firstStamp.isEmpty() || stamp < m_firstStamp))
        m_firstStamp = stamp;
    ++m_summary.feedFiles;
    m_summary.feedBytes += content.size();
    return true;
}

// The slash turns the key into a folder, so 20240620.txt has its snapshots beside it as
// 20240620/202406200700.txt and so on.
bool Generator::writeRealtimeSnapshot(
    bool central, const QString &dataSpec, const QString &key, const QByteArray &stamp, const QByteArray &content)
{
    return writeRealtime(central, dataSpec, key + QLatin1Char('/') + QString::fromLatin1(stamp), content);
}

// Takes the list by value because it sorts its own copy. An empty list writes no file.
bool Generator::writeDaySnapshots(
    bool central, const QString &dataSpec, const QString &key, QList<QPair<QByteArray, QByteArray>> records)
{
    // Each snapshot holds everything announced up to its moment.
    std::stable_sort(records.begin(), records.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray content;
    for (qsizetype i = 0; i < records.size(); ++i) {
        content += records[i].second;
        // Records of one moment belong in one file, so writing waits for the last of them. Moments
        // 0830, 0900, 0900 and 0910 give three files with 1, 3 and 4 records.
        if (i + 1 < records.size() && records[i + 1].first == records[i].first)
            continue;
        if (!writeRealtimeSnapshot(central, dataSpec, key, records[i].first, content))
            return false;
    }
    return true;
}

// Real-time files live under RT and are named by key alone. They are counted separately and do not
// affect m_firstStamp.
bool Generator::writeRealtime(bool central, const QString &dataSpec, const QString &key, const QByteArray &content)
{
    const QString path = QStringLiteral("%1/RT/%2/%3.txt").arg(feedFolder(m_options.home, central), dataSpec, key);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        m_error = QStringLiteral("フィードファイルを書き込めません ： %1").arg(path);
        return false;
    }
    ++m_summary.realtimeFiles;
    return true;
}

bool Generator::writeSettings()
{
    // Point the program folder at the feeds. The last-import stamps are moved
    // back only when they would skip the files just written, so a folder that
    // is fed month by month keeps importing from where it stopped.
    IniFile ini(m_options.home + QStringLiteral("/mirvek.ini"));
    ini.load();
    // Relative to the program folder, so a copied demo folder reads its own feeds.
    ini.writeString(QStringLiteral("Database"), QStringLiteral("FeedFolderJV"),
        folderForSettings(m_options.home, feedFolder(m_options.home, true)));
    ini.writeString(QStringLiteral("Database"), QStringLiteral("FeedFolderNV"),
        folderForSettings(m_options.home, feedFolder(m_options.home, false)));
    // Empty when no RACE file was written; the import stamps then stay untouched.
    if (!m_firstStamp.isEmpty()) {
        const QDateTime first = QDateTime::fromString(m_firstStamp, QStringLiteral("yyyyMMddhhmmss"));
        // One second earlier across any boundary: 20240619190000 becomes 20240619185959.
        const QString before = first.addSecs(-1).toString(QStringLiteral("yyyyMMddhhmmss"));
        for (const QString &key : { QStringLiteral("RACE"), QStringLiteral("RACENV") }) {
            const QString current = ini.readString(QStringLiteral("CurrentInformation"), key);
            // A value that is missing or not 14 characters long is replaced as well. An earlier
            // valid stamp is kept, even if it is months back.
            if (current.size() != 14 || current >= m_firstStamp)
                ini.writeString(QStringLiteral("CurrentInformation"), key, before);
        }
    }
    // A fresh folder has no blend yet; give it one the generated indexes
    // support, so a backtest runs at once. A blend the user set is kept.
    bool anyBlend = false;
    // BlendRatioUSE alone does not count as a blend, nor does a ratio left blank. Any other text
    // does, including 0.
    for (const QString &key : ini.keys(QStringLiteral("CustomSetting"))) {
        if (key.startsWith(QStringLiteral("BlendRatio"), Qt::CaseInsensitive)
            && key.compare(QStringLiteral("BlendRatioUSE"), Qt::CaseInsensitive) != 0
            && !ini.readString(QStringLiteral("CustomSetting"), key).trimmed().isEmpty())
            anyBlend = true;
    }
    // The three keys are written together, so the shares add up to 100 and the blend is selected.
    if (!anyBlend) {
        ini.writeString(QStringLiteral("CustomSetting"), QStringLiteral("BlendRatioUSE"), QStringLiteral("1"));
        ini.writeString(QStringLiteral("CustomSetting"), QStringLiteral("BlendRatioARW"), QStringLiteral("60"));
        ini.writeString(QStringLiteral("CustomSetting"), QStringLiteral("BlendRatioNPQ"), QStringLiteral("40"));
    }
    if (!ini.save()) {
        m_error = QStringLiteral("設定ファイルを保存できません ： %1").arg(ini.errorString());
        return false;
    }
    return true;
}

} // namespace mirvek::feedgen
