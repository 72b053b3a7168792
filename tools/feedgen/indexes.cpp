/*
 * Derives synthetic index figures from the runners of each race and stores them as fixed-width
 * lines below Data. A figure starts as the runner's ability plus noise drawn from a generator
 * seeded by run, family, day and race, so repeating a call gives the same bytes. writeDay writes
 * the index files of its day at once, but only gathers the fill lines in m_jusoku. finish has to
 * follow the last writeDay, because it merges the gathered lines into the yearly files and then
 * writes the item catalogue.
 */
#include "indexes.h"

#include "records.h"
#include "rng.h"

#include "base/atomicfile.h"
#include "base/sjis.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirvek::feedgen {
namespace {

// Runs parallel to kRegionNames: position i in both arrays is the same region. The codes are also
// the item code suffixes, so changing one renames store folders and catalogue entries.
const char *const kRegions[] = { "JRA", "NAN", "HOK", "IWA", "KAN", "TOK", "HYO", "KOC", "SAG" };
const char *const kRegionNames[] = { "中央", "南関東", "北海道", "岩手", "金沢", "東海", "兵庫", "高知", "佐賀" };

// Takes the region part of an item code. NAR is not in the table because it stands for all local
// racing together and no PerRegion family uses it; an unknown code gives an empty name.
QString regionName(const QByteArray &region)
{
    // The bound 9 is the length of both tables and has to grow with them.
    for (int i = 0; i < 9; ++i) {
        if (region == kRegions[i])
            return QString::fromUtf8(kRegionNames[i]);
    }
    return region == "NAR" ? QStringLiteral("地方") : QString();
}

// The item code of a family for a race, empty when the family has none there.
QByteArray itemFor(const IndexFamily &f, const Race &race)
{
    const QByteArray family(f.family);
    switch (f.regions) {
    case IndexFamily::PerRegion: {
        // Only regions in kRegions have an item. A course whose region is not listed gets an empty
        // code, and writeDay skips the family for that race.
        const QByteArray region = regionOfCourse(race.course);
        for (const char *r : kRegions) {
            if (region == r)
                return family + region;
        }
        return {};
    }
    case IndexFamily::CentralLocalPair:
        return family + (race.central ? "JRA" : "NAR");
    case IndexFamily::CentralOnly:
        if (!race.central)
            return {};
        // A three-letter family takes the suffix, YMB becoming YMBJRA, while a whole code such as
        // MINTIM is used as it stands.
        return family.size() == 3 ? family + "JRA" : family;
    }
    return {};
}

// Lists the codes a family can have without looking at a race. It has to agree with itemFor,
// otherwise writeDay would fill folders that item.dat does not announce.
QList<QByteArray> itemsOf(const IndexFamily &f)
{
    const QByteArray family(f.family);
    QList<QByteArray> items;
    switch (f.regions) {
    case IndexFamily::PerRegion:
        for (const char *r : kRegions)
            items.append(family + r);
        break;
    case IndexFamily::CentralLocalPair:
        items = { family + "JRA", family + "NAR" };
        break;
    case IndexFamily::CentralOnly:
        items = { family.size() == 3 ? family + "JRA" : family };
        break;
    }
    return items;
}

// Replaces the file in place, creating its folder first. A short write counts as failure, and
// error may be null when the caller does not want the message.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        if (error)
            *error = QStringLiteral("ファイルを書き込めません ： %1").arg(path);
        return false;
    }
    return true;
}

} // namespace

// The position of a row is part of the noise seed in indexViews, so inserting or reordering rows
// changes the figures of every family that moves. New families belong at the end. The last two
// numbers are offset and scale: with ARW a view of 1.5 becomes 50 + 9 * 1.5 = 63.5.
const QList<IndexFamily> &indexFamilies()
{
    static const QList<IndexFamily> families = {
        { "ARW", "QX☆ARROW!", IndexLayout::Arrow, IndexFamily::PerRegion, 0.75, 50, 9 },
        { "AR2", "QX☆ARROW!2", IndexLayout::Arrow, IndexFamily::PerRegion, 0.85, 52, 8 },
        { "AR3", "QX☆ARROW!3", IndexLayout::Arrow, IndexFamily::PerRegion, 0.95, 48, 10 },
        { "QAC", "QX☆AMBER!CLASSIC", IndexLayout::Arrow, IndexFamily::PerRegion, 1.0, 55, 7 },
        { "NPQ", "新ＰＱ値", IndexLayout::Arrow, IndexFamily::PerRegion, 0.9, 60, 10 },
        { "HIT", "探究ＨＩＴ指数", IndexLayout::Arrow, IndexFamily::PerRegion, 1.1, 45, 9 },
        { "MRW", "MORIWA2指数", IndexLayout::Mrw, IndexFamily::CentralLocalPair, 0.8, 100, 15 },
        { "TMO", "巴指数", IndexLayout::FiveColumn, IndexFamily::CentralLocalPair, 1.0, 80, 12 },
        { "PLX", "ＰＬＸ指数", IndexLayout::FiveColumn, IndexFamily::CentralLocalPair, 1.2, 300, 45 },
        { "VTX", "ＶＴＸ指数", IndexLayout::FiveColumn, IndexFamily::CentralLocalPair, 1.0, 70, 11 },
        { "YMB", "ヤマブキ", IndexLayout::FiveColumn, IndexFamily::CentralOnly, 1.3, 60, 10 },
        { "VCR", "VECTOR RUNNER", IndexLayout::FiveColumn, IndexFamily::CentralOnly, 1.1, 50, 8 },
        { "MINTIM", "ﾃﾞｰﾀﾏｲﾆﾝｸﾞ(ﾀｲﾑ型)", IndexLayout::Arrow, IndexFamily::CentralOnly, 0.9, 50, 10 },
        { "MINOPP", "ﾃﾞｰﾀﾏｲﾆﾝｸﾞ(対戦型)", IndexLayout::Arrow, IndexFamily::CentralOnly, 1.0, 50, 12 },
    };
    return families;
}

// Returns one view per entry of race.runners, in the same order. Nothing is kept between calls, so
// any caller with the same seed, family and race gets identical views, whatever was generated
// before.
std::vector<double> indexViews(std::uint64_t seed, int familyIndex, const Race &race)
{
    const IndexFamily &f = indexFamilies().at(familyIndex);
    // The seed is mixed from family, day and race in turn. Course and race number share one value,
    // course 05 race 11 giving 511, which stays distinct while race numbers are below 100.
    Rng rng(mixSeed(mixSeed(seed ^ (0x1D0000ULL + static_cast<std::uint64_t>(familyIndex)),
                        static_cast<std::uint64_t>(race.date.toJulianDay())),
        static_cast<std::uint64_t>(race.course.toInt() * 100 + race.raceNo)));
    std::vector<double> views;
    for (const Runner &r : race.runners)
        views.push_back(r.ability + f.noise * rng.normal());
    return views;
}

// Returns exactly width bytes. Clamping comes first, since a larger number would print wider than
// its slot and lose its last digits in the cut: 103.2 in width 4 becomes 99.9, and 5 becomes "
// 5.0". Zero and negative values are raised to 0.1.
QByteArray formatIndexValue(double value, int width)
{
    const double cap = width == 4 ? 99.9 : 999.9;
    value = std::clamp(value, 0.1, cap);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%*.1f", width, value);
    return QByteArray(buf, width);
}

IndexWriter::IndexWriter(const QString &home, std::uint64_t seed)
    : m_home(home)
    , m_seed(seed)
{ }

// Includes the mining items, which the catalogue written by finish leaves out.
QStringList IndexWriter::itemCodes() const
{
    QStringList codes;
    for (const IndexFamily &f : indexFamilies()) {
        for (const QByteArray &item : itemsOf(f))
            codes.append(QString::fromLatin1(item));
    }
    return codes;
}

// Lines of one item are joined in course and race order before anything is written, so each file
// is opened once and holds the whole day.
bool IndexWriter::writeDay(const WorldDay &day, bool realtimeDay, QString *error)
{
    QMap<QByteArray, QByteArray> files; // item -> content
    const QList<IndexFamily> &families = indexFamilies();
    for (const CourseDay &cd : day.courses) {
        for (const Race &race : cd.races) {
            const QByteArray key = race.key12();
            const QByteArray region = regionOfCourse(race.course);
            const QByteArray file = regionFile(region);
            if (!file.isEmpty()) {
                const QByteArray line = key + race.fillBlock + "\r\n";
                // Keyed by race, so a race added twice keeps its last line. The real-time day is
                // stored a second time under newdata, in addition to its year.
                m_jusoku[{ QString::number(race.date.year()), file }][key] = line;
                if (realtimeDay)
                    m_jusoku[{ QStringLiteral("newdata"), file }][key] = line;
            }
            for (int fi = 0; fi < families.size(); ++fi) {
                const IndexFamily &f = families.at(fi);
                const QByteArray item = itemFor(f, race);
                if (item.isEmpty())
                    continue;
                const std::vector<double> views = indexViews(m_seed, fi, race);
                QByteArray line;
                // The three layouts share one scheme: a prefix with the race key, 18 value slots,
                // then the 21-byte fill block. For Arrow 13 + 18 * 4 = 85, for FiveColumn 12 + 18
                // * 5 = 102, for Mrw 13 + 18 * 5 = 103, which are the blockAt values. Slot width
                // and block position must therefore change together.
                int slot0 = 0, width = 4, blockAt = 85, length = 358;
                switch (f.layout) {
                case IndexLayout::Arrow:
                    line = "0" + key;
                    slot0 = 13;
                    width = 4;
                    blockAt = 85;
                    length = 358;
                    break;
                case IndexLayout::FiveColumn:
                    line = key;
                    slot0 = 12;
                    width = 5;
                    blockAt = 102;
                    length = 123;
                    break;
                case IndexLayout::Mrw:
                    line = "1" + key;
                    slot0 = 13;
                    width = 5;
                    blockAt = 103;
                    length = 124;
                    break;
                }
                // Padding to full length first lets the later replacements overwrite equal lengths
                // without shifting what follows. Slots without a horse stay blank.
                line = line.leftJustified(length, ' ');
                // Slot h belongs to horse number h, so runners must be held in number order. Horse
                // 3 in the Arrow layout starts at 13 + 4 * 2 = 21; horses past 18 have no slot.
                for (int h = 1; h <= std::min(18, race.registered()); ++h) {
                    const double view = views[static_cast<size_t>(h - 1)];
                    double value = f.offset + f.scale * view;
                    // This family ignores its offset and scale and takes the score of
                    // records::miningScore divided by ten.
                    if (QByteArray(f.family) == "MINOPP")
                        value = records::miningScore(view) / 10.0;
                    line.replace(slot0 + width * (h - 1), width, formatIndexValue(value, width));
                }
                line.replace(blockAt, 21, race.fillBlock);
                line += "\r\n";
                files[item] += line;
            }
        }
    }
    const QString yyyy = day.date.toString(QStringLiteral("yyyy"));
    const QString mmdd = day.date.toString(QStringLiteral("MMdd"));
    // The first failure ends the day and leaves the files already written in place; m_files counts
    // only the successful ones.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path
            = QStringLiteral("%1/Data/%2/%3/%4.DAT").arg(m_home, QString::fromLatin1(it.key()), yyyy, mmdd);
        if (!writeFile(path, it.value(), error))
            return false;
        ++m_files;
    }
    return true;
}

bool IndexWriter::finish(QString *error)
{
    for (auto it = m_jusoku.cbegin(); it != m_jusoku.cend(); ++it) {
        const QString path
            = QStringLiteral("%1/Data/Jusoku/%2/%3").arg(m_home, it.key().first, QString::fromLatin1(it.key().second));
        // The map is ordered by race key, so the merged file comes out sorted whatever order the
        // days were added in.
        QMap<QByteArray, QByteArray> lines;
        QByteArray existing;
        if (readWholeFile(path, &existing)) {
            for (const QByteArray &l : existing.split('\n')) {
                // The line end is stripped and added again, so lines ending in LF or CRLF both
                // finish with one CRLF. Pieces shorter than the 12-byte key, such as the empty one
                // after the last line end, are dropped.
                const QByteArray line = l.endsWith('\r') ? l.chopped(1) : l;
                if (line.size() >= 12)
                    lines[line.left(12)] = line + "\r\n";
            }
        }
        // Runs after the old lines are loaded, so a race generated again replaces its old line
        // while other races in the file survive.
        for (auto l = it.value().cbegin(); l != it.value().cend(); ++l)
            lines[l.key()] = l.value();
        QByteArray out;
        for (const QByteArray &line : std::as_const(lines))
            out += line;
        if (!writeFileAtomic(path, out, error))
            return false;
    }

    QByteArray catalogue;
    for (const IndexFamily &f : indexFamilies()) {
        if (QByteArray(f.family).startsWith("MIN"))
            continue; // the catalogue adds the mining items itself
        for (const QByteArray &item : itemsOf(f)) {
            // The families left here have three letters, so mid(3) is the region: ARWTOK yields
            // TOK and the name ends in （東海）.
            const QString name
                = QString::fromUtf8(f.name) + QStringLiteral("（") + regionName(item.mid(3)) + QStringLiteral("）");
            catalogue
                += sjis::fromUnicode(name) + "," + item + ",," + (item.endsWith("JRA") ? "200601" : "201001") + ",\r\n";
        }
    }
    return writeFileAtomic(m_home + QStringLiteral("/Data/item.dat"), catalogue, error);
}

} // namespace mirvek::feedgen
