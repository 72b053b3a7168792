#include "generator.h"

#include "indexes.h"
#include "records.h"

#include "app/programfolder.h"
#include "base/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mirvek::feedgen {
namespace {

QByteArray ymd(const QDate &date)
{
    return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

QByteArray announcedAt(const QDate &date, int hhmm)
{
    return date.toString(QStringLiteral("MMdd")).toLatin1() + QByteArray::number(hhmm).rightJustified(4, '0');
}

int minusMinutes(int hhmm, int minutes)
{
    const int m = (hhmm / 100) * 60 + hhmm % 100 - minutes;
    return (m / 60) * 100 + m % 60;
}

const char *const kOddsKinds[] = { "O1", "O2", "O3", "O4", "O5", "O6" };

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
    m_world.seed = m_options.seed;
    m_world.courses = m_options.courses;
    m_world.realtimeDay = m_options.realtimeDay;
}

QString Generator::feedFolder(const QString &home, bool central)
{
    return home + (central ? QStringLiteral("/feed/JV") : QStringLiteral("/feed/NV"));
}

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
    if (!indexes.finish(&m_error))
        return false;
    m_summary.indexFiles = indexes.filesWritten();
    return writeSettings();
}

bool Generator::writeDay(const WorldDay &day)
{
    const QDate d = day.date;
    const QByteArray created = ymd(d);
    const QByteArray cardCreated = ymd(d.addDays(-1));
    const bool realtime = day.events.active;
    const int mintim = familyIndex("MINTIM");
    const int minopp = familyIndex("MINOPP");

    for (int pass = 0; pass < 2; ++pass) {
        const bool central = pass == 0;
        QByteArray raCard, seCard, raResult, seResult, hrResult, dmAll, tmAll, rtEntries, rtResults, rtChanges;
        QByteArray odds[7];
        bool any = false;
        for (const CourseDay &cd : day.courses) {
            if (cd.central != central)
                continue;
            any = true;
            if (realtime) {
                // the first report of the day's weather and going
                rtChanges += records::we(
                    cd, created, announcedAt(d, 830), 1, cd.weather, cd.turfGoing, cd.dirtGoing, 0, 0, 0);
            }
            for (const Race &race : cd.races) {
                const Market market = buildMarket(race, m_options.seed, m_options.report ? &m_summary.stats : nullptr);
                const int fam = central ? 0 : 1;
                ++m_summary.races[fam];
                m_summary.runners[fam] += race.registered();
                for (const BetPool &pool : market.pools)
                    m_summary.payouts[fam] += static_cast<int>(pool.payouts.size());

                const QByteArray ra2 = records::ra(race, '2', cardCreated);
                const QByteArray ra6 = records::ra(race, '6', created);
                QByteArray se2, se6;
                for (const Runner &r : race.runners) {
                    se2 += records::se(race, r, '2', cardCreated, nullptr);
                    se6 += records::se(race, r, '6', created, &market);
                }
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
                    if (realtime)
                        rtOdds += records::odds(
                            kind, race, market, '1', created, announcedAt(d, minusMinutes(race.postTime, 5)));
                }
                if (central) {
                    dmAll += records::dm(race, indexViews(m_options.seed, mintim, race), cardCreated, 2000);
                    tmAll += records::tm(race, indexViews(m_options.seed, minopp, race), cardCreated, 2000);
                }
                if (realtime) {
                    rtEntries += ra2 + se2;
                    rtResults += ra6 + se6 + hr;
                    if (!writeRealtime(central, QStringLiteral("0B30"), QString::fromLatin1(race.key12()), rtOdds))
                        return false;
                }
            }
        }
        if (!any)
            continue;

        const QString date = QString::fromLatin1(created);
        const QString eve = QString::fromLatin1(cardCreated);
        const QString spec = QStringLiteral("RACE");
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
                if (cd.central != central || cd.course != ev.eventCourse)
                    continue;
                rtChanges += records::we(cd, created, announcedAt(d, minusMinutes(ev.goingTime, 5)), 3, ev.weather,
                    ev.newTurf, ev.newDirt, cd.weather, ev.oldTurf, ev.oldDirt);
                const Race &avRace = cd.races[ev.scratchRace - 1];
                rtChanges += records::av(avRace, avRace.runners[ev.scratchHorse - 1], created, announcedAt(d, 900));
                const Race &jcRace = cd.races[ev.jockeyRace - 1];
                rtChanges += records::jc(jcRace, jcRace.runners[ev.jockeyHorse - 1], created, announcedAt(d, 910));
                const Race &ccRace = cd.races[ev.courseChangeRace - 1];
                rtChanges += records::cc(ccRace, created, announcedAt(d, 920));
                const Race &tcRace = cd.races[ev.postChangeRace - 1];
                rtChanges += records::tc(tcRace, created, announcedAt(d, minusMinutes(tcRace.prevPostTime, 30)));
            }
            const QString key = QString::fromLatin1(created);
            if (!writeRealtime(central, QStringLiteral("0B15"), key, rtEntries)
                || !writeRealtime(central, QStringLiteral("0B14"), key, rtChanges)
                || !writeRealtime(central, QStringLiteral("0B12"), key, rtResults))
                return false;
        }
    }
    return true;
}

bool Generator::writeFeedFile(
    bool central, const QString &dataSpec, const QString &stamp, const QString &name, const QByteArray &content)
{
    const QString path
        = QStringLiteral("%1/%2/%3-%4.txt").arg(feedFolder(m_options.home, central), dataSpec, stamp, name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        m_error = QStringLiteral("フィードファイルを書き込めません ： %1").arg(path);
        return false;
    }
    if (dataSpec == QLatin1String("RACE") && (m_firstStamp.isEmpty() || stamp < m_firstStamp))
        m_firstStamp = stamp;
    ++m_summary.feedFiles;
    m_summary.feedBytes += content.size();
    return true;
}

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
    if (!m_firstStamp.isEmpty()) {
        const QDateTime first = QDateTime::fromString(m_firstStamp, QStringLiteral("yyyyMMddhhmmss"));
        const QString before = first.addSecs(-1).toString(QStringLiteral("yyyyMMddhhmmss"));
        for (const QString &key : { QStringLiteral("RACE"), QStringLiteral("RACENV") }) {
            const QString current = ini.readString(QStringLiteral("CurrentInformation"), key);
            if (current.size() != 14 || current >= m_firstStamp)
                ini.writeString(QStringLiteral("CurrentInformation"), key, before);
        }
    }
    // A fresh folder has no blend yet; give it one the generated indexes
    // support, so a backtest runs at once. A blend the user set is kept.
    bool anyBlend = false;
    for (const QString &key : ini.keys(QStringLiteral("CustomSetting"))) {
        if (key.startsWith(QStringLiteral("BlendRatio"), Qt::CaseInsensitive)
            && key.compare(QStringLiteral("BlendRatioUSE"), Qt::CaseInsensitive) != 0
            && !ini.readString(QStringLiteral("CustomSetting"), key).trimmed().isEmpty())
            anyBlend = true;
    }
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
