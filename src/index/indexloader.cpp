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
    return m_catalogue ? std::min(m_catalogue->count(), race.indexItemCount()) : 0;
}

void IndexStoreLoader::loadIndexValues(TRace &race)
{
    const int n = itemCount(race);
    for (int i = 0; i < n; ++i) {
        if (!race.SimulationMode())
            pumpEvents();
        if (!m_blend.isBlended(m_catalogue->codeAt(i)))
            continue;
        (void)loadIndexItem(race, i);
    }
}

int IndexStoreLoader::loadIndexItem(TRace &race, int position)
{
    if (position < 0 || position >= itemCount(race))
        return rc::NothingFound;
    const QString code = m_catalogue->codeAt(position);
    const IndexRecordKind kind = indexRecordKindOf(code);
    if (kind == IndexRecordKind::None)
        return rc::NothingFound;
    return readIndexFile(race, position, kind, code.left(3) == QLatin1String("NPQ"));
}

int IndexStoreLoader::readIndexFile(TRace &race, int position, IndexRecordKind kind, bool experienceItem)
{
    RaceHeader &header = race.header;
    try {
        // A backtest replays finished days; on race day the store is rewritten between races.
        m_cache.setVerifyChanges(!race.SimulationMode());
        const QString path = m_catalogue->storePath(position, header.raceDate.toString(QStringLiteral("yyyy")),
            header.raceDate.toString(QStringLiteral("MMdd")));
        const IndexStoreCache::File &f = m_cache.file(position, path);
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

        const int reg = std::clamp(header.registeredCount, 0, racelimits::MaxHorses);
        bool anyValue = false;
        for (int b = 1; b <= reg; ++b) {
            RaceRunner &r = race.runners[b];
            double v = 0;
            const bool scratched = r.abnormalityCode >= 1 && r.abnormalityCode <= 3;
            if (!scratched && b <= 18)
                v = indexSlotValue(line + layout.firstSlot + layout.slotWidth * (b - 1), layout.slotWidth);
            if (!std::isfinite(v))
                v = 0;
            r.indexValues[static_cast<size_t>(position)] = v;
            if (v > 0)
                anyValue = true;
        }
        if (anyValue) {
            NormaliseIndexShares(race, position);
            race.indexPresent[static_cast<size_t>(position)] = 1;
        } else {
            race.indexPresent[static_cast<size_t>(position)] = 0;
        }

        QString &figure = experienceItem ? header.experienceRateText : header.fillRateText;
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
    const IndexBlendSettings &blend = m_blend;
    if (blend.blendJokenUse)
        return rc::Ok;
    const TSisu *catalogue = m_catalogue;
    const RaceHeader &header = race.header;
    double total = 0;
    const int n = itemCount(race);
    bool courseOk = false;
    const int course = header.courseCode.toInt(&courseOk);
    const QString region = TSisu::regionOfCourse(header.courseCode);
    static const QStringList regional { QStringLiteral("ARW"), QStringLiteral("AR2"), QStringLiteral("AR3"),
        QStringLiteral("QAC"), QStringLiteral("NPQ"), QStringLiteral("HIT") };
    static const QStringList paired { QStringLiteral("MRW"), QStringLiteral("TMO"), QStringLiteral("PLX"),
        QStringLiteral("VTX") };
    for (int i = 0; i < n; ++i) {
        const QString code = catalogue->codeAt(i);
        const QString family = code.left(3);
        const QString suffix = code.mid(3, 3);
        if (regional.contains(family) && suffix != region)
            continue;
        if (paired.contains(family)) {
            const bool local = courseOk && !isCentralCourse(course);
            if (suffix == QLatin1String("JRA") && local)
                continue;
            if (suffix == QLatin1String("NAR") && !local)
                continue;
        }
        race.blendWeight[static_cast<size_t>(i)] = blend.ratioOf(code);
        if (race.indexPresent[static_cast<size_t>(i)])
            total += race.blendWeight[static_cast<size_t>(i)];
    }
    race.totalBlendWeight = total;
    if (total == 0)
        return rc::Failed;
    for (int i = 0; i < n; ++i) {
        if (!race.indexPresent[static_cast<size_t>(i)])
            continue;
        const double w = race.blendWeight[static_cast<size_t>(i)];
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
