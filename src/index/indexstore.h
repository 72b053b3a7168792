#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <vector>

namespace mirvek {

class TConfig;

/**
 * The blend settings a race reads: whether the ratio blend and the condition
 * blend are on, and the ratio (percent) of every blend key (ARW, AR2, AR3,
 * QAC, TIM, OPP, NPQ, HIT, RINPOTOK, RINPOYTS, YMB, VCR, MRW, TMO, PLX, VTX,
 * XBR, XIN, XKS, XUM, SEN).
 */
struct IndexBlendSettings
{
    bool blendRatioUse = true;
    bool blendJokenUse = false;
    QHash<QString, double> ratios;

    static IndexBlendSettings fromConfig(const TConfig &config);
    /** The blend key of an item code (first three characters, TIM/OPP of the data-mining items, or the whole code). */
    static QString blendKeyOf(const QString &itemCode);
    /** The ratio of an item; 0 when its code has no blend key. */
    double ratioOf(const QString &itemCode) const;
    /** The ratio blend is on and the item's ratio is above 0. */
    bool isBlended(const QString &itemCode) const;
};

/** The three layouts of index store lines. */
enum class IndexRecordKind { None, Arrow, FiveColumn, Mrw };

/** The reader an item code is read with (None for families without store records). */
IndexRecordKind indexRecordKindOf(const QString &itemCode);

/** Where the fields of one record kind are (0-based byte offsets). */
struct IndexRecordLayout
{
    int readWidth; ///< lines are read as this many characters (short lines padded with blanks)
    int courseOffset;
    int raceOffset;
    int firstSlot;
    int slotWidth;
    int fillRateOffset; ///< the three 充足率 characters
};
IndexRecordLayout indexRecordLayout(IndexRecordKind kind);

/**
 * A slot value read as a decimal number right-aligned in blanks ("12.5",
 * " 7.0"); 0 for anything that does not parse.
 */
double indexSlotValue(const char *slot, int width);

/**
 * Finds the first line of a store day file that belongs to the race (course
 * code and race number in the layout's places) and copies it into line as
 * layout.readWidth characters, a short line padded with blanks. line must
 * hold at least readWidth characters. False when no line belongs to the race.
 */
bool findIndexRaceLine(QByteArrayView bytes, const IndexRecordLayout &layout, int course, int raceNumber, char *line);

/** Store day files held while a day's races are read; a file changed on disk is read again. */
class IndexStoreCache
{
public:
    struct File
    {
        QString path;
        bool exists = false;
        QByteArray bytes;
    };
    const File &file(int position, const QString &path);
    void setVerifyChanges(bool on) { m_verify = on; }
    void clear() { m_files.clear(); }

private:
    std::vector<File> m_files;
    bool m_verify = true;
};

} // namespace mirvek
