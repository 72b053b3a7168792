/*
 * Reads index values from the store's day files into a race's runners and works out the weight of
 * the items in the blend. An item's catalogue position is also its place in the race's arrays, so
 * itemCount limits both. Values must be loaded before blendWeights runs, since the total weight
 * counts just the items that readIndexFile marked in indexPresent. What an item's code means and
 * the path of its file are kept in m_items from race to race.
 */
#include "index/indexloader.h"

#include "app/codes.h"
#include "app/errorlog.h"
#include "base/eventpump.h"
#include "base/resultcodes.h"
#include "index/catalogue.h"
#include "race/probability.h"
#include "race/race.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace mirvek {

namespace {

QString readerProcessName(IndexRecordKind kind)
{
    switch (kind) {
    case IndexRecordKind::Arrow:
        return QStringLiteral("RaceClass - QX☆ARROW!系の指数ファイル読込");
    case IndexRecordKind::FiveColumn:
        return QStringLiteral("RaceClass - 補正入力系の指数ファイル読込");
    default:
        return QStringLiteral("RaceClass - SubLoadSisuMRWFormatの指数ファイル読込");
    }
}

} // namespace

IndexStoreLoader::IndexStoreLoader(const IndexBlendSettings &blend, bool blendValid, const TSisu *catalogue)
    : m_blend(blend)
    , m_valid(blendValid)
    , m_catalogue(catalogue)
{ }

int IndexStoreLoader::itemCount(const TRace &race) const
{
    // The smaller count keeps a position valid in both the catalogue and the race. Without a
    // catalogue the count is 0 and the loops do nothing.
    return m_catalogue ? std::min(m_catalogue->count(), race.indexItemCount()) : 0;
}

IndexStoreLoader::Item &IndexStoreLoader::item(int position)
{
    // Growing the list may move its elements, so a reference from an earlier call must not be used
    // after asking for a higher position.
    if (static_cast<size_t>(position) >= m_items.size())
        m_items.resize(static_cast<size_t>(position) + 1);
    Item &it = m_items[static_cast<size_t>(position)];
    // Asked for every item of every race: the code is compared where it stands, not copied.
    const QString &code = m_catalogue->codes().at(position);
    // The code is part of the test because the catalogue may change: a different code at this
    // position rebuilds the entry, cached path included.
    if (it.made && it.code == code)
        return it;
    static const QStringList regional { QStringLiteral("ARW"), QStringLiteral("AR2"), QStringLiteral("AR3"),
        QStringLiteral("QAC"), QStringLiteral("NPQ"), QStringLiteral("HIT") };
    static const QStringList paired { QStringLiteral("MRW"), QStringLiteral("TMO"), QStringLiteral("PLX"),
        QStringLiteral("VTX") };
    it = Item {};
    it.made = true;
    it.code = code;
    it.blended = m_blend.isBlended(code);
    it.kind = indexRecordKindOf(code);
    it.experience = code.startsWith(QLatin1String("NPQ"));
    it.ratio = m_blend.ratioOf(code);
    const QString family = code.left(3);
    it.regional = regional.contains(family);
    it.paired = paired.contains(family);
    // "ARWJRA" splits into family "ARW" and suffix "JRA"; blendWeights compares the suffix with
    // the race's region.
    it.suffix = code.mid(3, 3);
    return it;
}

const QString &IndexStoreLoader::storePath(Item &it, int position, const QDate &date) const
{
    // Races of one day share the path, so it is rebuilt when the date changes. The null test
    // covers a new entry whose unset date equals an invalid race date.
    if (it.pathDate != date || it.path.isNull()) {
        it.path = m_catalogue->storePath(
            position, date.toString(QStringLiteral("yyyy")), date.toString(QStringLiteral("MMdd")));
        it.pathDate = date;
    }
    return it.path;
}

void IndexStoreLoader::loadIndexValues(TRace &race)
{
    const int n = itemCount(race);
    for (int i = 0; i < n; ++i) {
        if (!race.SimulationMode())
            pumpEvents();
        Item &it = item(i);
        if (!it.blended)
            continue;
        // The result is dropped on purpose: an item without a file or race line must not stop the
        // others from loading.
        if (it.kind != IndexRecordKind::None)
            (void)readIndexFile(race, i, it);
    }
}

int IndexStoreLoader::loadIndexItem(TRace &race, int position)
{
    // The range is tested before item(), which would otherwise grow the list and read the
    // catalogue out of bounds. Unlike loadIndexValues, this also loads items outside the blend.
    if (position < 0 || position >= itemCount(race))
        return rc::NothingFound;
    Item &it = item(position);
    if (it.kind == IndexRecordKind::None)
        return rc::NothingFound;
    return readIndexFile(race, position, it);
}

int IndexStoreLoader::readIndexFile(TRace &race, int position, Item &it)
{
    RaceHeader &header = race.header;
    const IndexRecordKind kind = it.kind;
    try {
        // A backtest replays finished days; on race day the store is rewritten between races.
        m_cache.setVerifyChanges(!race.SimulationMode());
        const IndexStoreCache::File &f = m_cache.file(position, storePath(it, position, header.raceDate));
        // This and the other NothingFound returns come before any write, so the race's values and
        // present flag stay as they were.
        if (!f.exists)
            return rc::NothingFound;
        bool ok = false;
        const int course = header.courseCode.toInt(&ok);
        if (!ok)
            return rc::NothingFound;
        const IndexRecordLayout layout = indexRecordLayout(kind);

        char line[400];
        const bool found = findIndexRaceLine(f.bytes, layout, course, header.raceNumber, line);
        if (!found)
            return rc::NothingFound;

        // Runners are numbered from 1, and the clamp keeps a wrong header count from running past
        // the runner array.
        const int reg = std::clamp(header.registeredCount, 0, racelimits::MaxHorses);
        bool anyValue = false;
        for (int b = 1; b <= reg; ++b) {
            RaceRunner &r = race.runners[b];
            double v = 0;
            const bool scratched = r.abnormalityCode >= 1 && r.abnormalityCode <= 3;
            // Horse b is b - 1 slots after the first: with slots of 5, horse 3 starts 10
            // characters in. Scratched runners and numbers above 18 keep 0.
            if (!scratched && b <= 18)
                v = indexSlotValue(line + layout.firstSlot + layout.slotWidth * (b - 1), layout.slotWidth);
            // One infinite or NaN value would spoil sums over the runners, so it counts as no
            // value.
            if (!std::isfinite(v))
                v = 0;
            r.indexValues[static_cast<size_t>(position)] = v;
            if (v > 0)
                anyValue = true;
        }
        // Shares need at least one positive value. A line without one marks the item as absent,
        // though the read still returns Ok.
        if (anyValue) {
            NormaliseIndexShares(race, position);
            race.indexPresent[static_cast<size_t>(position)] = 1;
        } else {
            race.indexPresent[static_cast<size_t>(position)] = 0;
        }

        QString &figure = it.experience ? header.experienceRateText : header.fillRateText;
        // The first item with a figure of 1 or more settles the text; later items replace it just
        // while it is empty, not a number or below 1.
        if (figure.trimmed().toInt() < 1)
            figure = QString::fromLatin1(line + layout.fillRateOffset, 3);
        return rc::Ok;
    } catch (const std::exception &e) {
        if (TErrorLog *log = race.environment().errorLog)
            log->quietError(
                rc::Unexpected, readerProcessName(kind), race.raceDetailText(), QString::fromUtf8(e.what()));
        return rc::Failed;
    }
}

int IndexStoreLoader::blendWeights(TRace &race)
{
    // In this mode the ratio weights are not used, so the race's weights are left untouched.
    if (m_blend.blendJokenUse)
        return rc::Ok;
    const RaceHeader &header = race.header;
    double total = 0;
    const int n = itemCount(race);
    bool courseOk = false;
    const int course = header.courseCode.toInt(&courseOk);
    const bool local = courseOk && !isCentralCourse(course);
    const QString region = TSisu::regionOfCourse(header.courseCode);
    for (int i = 0; i < n; ++i) {
        const Item &it = item(i);
        // A regional item counts just for its own region: "ARWJRA" is passed over at a course of
        // any other region.
        if (it.regional && it.suffix != region)
            continue;
        if (it.paired) {
            if (it.suffix == QLatin1String("JRA") && local)
                continue;
            if (it.suffix == QLatin1String("NAR") && !local)
                continue;
        }
        // The weight is stored even for an item without data, but the total takes in just those
        // present, so a missing item's share goes to the others.
        race.blendWeight[static_cast<size_t>(i)] = it.ratio;
        if (race.indexPresent[static_cast<size_t>(i)])
            total += race.blendWeight[static_cast<size_t>(i)];
    }
    race.totalBlendWeight = total;
    // Leaves before the division below when no present item has a weight.
    if (total == 0)
        return rc::Failed;
    for (int i = 0; i < n; ++i) {
        if (!race.indexPresent[static_cast<size_t>(i)])
            continue;
        const double w = race.blendWeight[static_cast<size_t>(i)];
        // Scales the weights to a sum of 100: ratios 30 and 20 give a total of 50 and become 60
        // and 40. A total of exactly 100 needs no scaling.
        race.normalisedBlendWeight[static_cast<size_t>(i)] = total != 100 ? w * 100 / total : w;
    }
    return rc::Ok;
}

QList<QPair<int, QString>> IndexStoreLoader::logColumns(const TRace &race) const
{
    // The blended items this race has data of, in catalogue order.
    QList<QPair<int, QString>> out;
    for (int p = 0; p < itemCount(race); ++p) {
        const QString code = m_catalogue->codeAt(p);
        if (m_blend.isBlended(code) && race.indexPresent[static_cast<size_t>(p)])
            out.append({ p, code });
    }
    return out;
}

} // namespace mirvek
