#pragma once

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

#include "index/indexstore.h"
#include "race/raceindex.h"

namespace mirvek {

class TSisu;

/**
 * The index side of a race: reads the blended items of the catalogue from
 * the index store into the race model (values, shares, present flags,
 * 充足率/経験率) and weights them by the blend settings. Store day files are
 * held while a day's races are read; on race day (outside simulation mode) a
 * file changed on disk is read again.
 */
class IndexStoreLoader : public RaceIndexSource
{
public:
    IndexStoreLoader(const IndexBlendSettings &blend, bool blendValid, const TSisu *catalogue);

    bool blendUsable() const override { return m_valid; }
    /** Reads every blended catalogue item for the race. */
    void loadIndexValues(TRace &race) override;
    /** Blend weights of the present items; 0, or -900 when their total is 0 (untouched under the condition blend). */
    [[nodiscard]] int blendWeights(TRace &race) override;
    QList<QPair<int, QString>> logColumns(const TRace &race) const override;
    std::unique_ptr<RaceIndexSource> forAnotherThread() const override
    {
        return std::make_unique<IndexStoreLoader>(m_blend, m_valid, m_catalogue);
    }

    /** Reads one catalogue item: 0 found, -902 file or race missing, -900 unexpected error (logged). */
    [[nodiscard]] int loadIndexItem(TRace &race, int position);

    const IndexBlendSettings &blend() const { return m_blend; }
    const TSisu *catalogue() const { return m_catalogue; }

private:
    /** What the loader needs of a catalogue item, worked out again only when the code at its place changes. */
    struct Item
    {
        bool made = false;
        QString code;
        bool blended = false;
        IndexRecordKind kind = IndexRecordKind::None;
        bool experience = false; ///< its figure is the 経験率, not the 充足率
        double ratio = 0;
        bool regional = false; ///< used only at the courses of its region (the code's 4th to 6th characters)
        bool paired = false; ///< a JRA and a NAR item of one family
        QString suffix;
        QDate pathDate; ///< the day path was made for
        QString path;
    };
    Item &item(int position);
    const QString &storePath(Item &item, int position, const QDate &date) const;
    [[nodiscard]] int readIndexFile(TRace &race, int position, Item &item);
    int itemCount(const TRace &race) const;

    IndexBlendSettings m_blend;
    bool m_valid;
    const TSisu *m_catalogue;
    IndexStoreCache m_cache;
    std::vector<Item> m_items;
};

} // namespace mirvek
