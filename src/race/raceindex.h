#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace mirvek {

class TRace;

/**
 * Where a race's index values come from. The race model keeps the values,
 * shares, present flags and blend weights per catalogue position; reading
 * them from the index store and weighting them is the index side's work,
 * done through this interface so that the race model needs nothing of it.
 */
class RaceIndexSource
{
public:
    virtual ~RaceIndexSource() = default;
    /** Whether the configured blend can be used at all. */
    virtual bool blendUsable() const = 0;
    /** Loads the race's index values (and its fill and experience rate texts). */
    virtual void loadIndexValues(TRace &race) = 0;
    /** Blend weights of the race; 0 on success (the race's totalBlendWeight is set), -900 when their total is 0. */
    [[nodiscard]] virtual int blendWeights(TRace &race) = 0;
    /** Catalogue positions shown in the log table, in catalogue order, with their item codes. */
    virtual QList<QPair<int, QString>> logColumns(const TRace &race) const = 0;
    /** A source over the same store for another thread (no shared caches), or null when there is none. */
    virtual std::unique_ptr<RaceIndexSource> forAnotherThread() const { return nullptr; }
};

} // namespace mirvek
