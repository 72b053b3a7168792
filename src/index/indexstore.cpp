/*
 * Works out which item codes count in the ratio blend and where their figures lie, then finds a
 * race's line in a day file. A code leads to a record kind and the kind to a layout of byte
 * offsets, which guides the line search. Blend keys and record kinds are looked up separately, so
 * a code can have one without the other: XBR has a blend key but no layout. The cache holds one
 * whole file per position.
 */
#include "index/indexstore.h"

#include "app/config.h"
#include "app/errorlog.h"
#include "base/eventpump.h"
#include "base/resultcodes.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace mirvek {

IndexBlendSettings IndexBlendSettings::fromConfig(const TConfig &config)
{
    IndexBlendSettings s;
    s.blendRatioUse = config.BlendRatioUSE;
    s.blendJokenUse = config.BlendJokenUSE;
    for (const QString &key : TConfig::blendCodes()) {
        const QString *text = config.blendRatioField(key);
        // A key without a settings field is stored as 0, which isBlended() takes as not blended.
        s.ratios.insert(key, text ? fromFixed(TConfig::blendRatioValue(*text)) : 0.0);
    }
    return s;
}

QString IndexBlendSettings::blendKeyOf(const QString &itemCode)
{
    static const QStringList byFamily { QStringLiteral("ARW"), QStringLiteral("AR2"), QStringLiteral("AR3"),
        QStringLiteral("QAC"), QStringLiteral("NPQ"), QStringLiteral("HIT"), QStringLiteral("YMB"),
        QStringLiteral("VCR"), QStringLiteral("MRW"), QStringLiteral("TMO"), QStringLiteral("PLX"),
        QStringLiteral("VTX"), QStringLiteral("XBR"), QStringLiteral("XIN"), QStringLiteral("XKS"),
        QStringLiteral("XUM"), QStringLiteral("SEN") };
    // These two are compared whole because their first three characters are not a family in the
    // list.
    if (itemCode == QLatin1String("RINPOTOK") || itemCode == QLatin1String("RINPOYTS"))
        return itemCode;
    const QString head = itemCode.left(3);
    if (byFamily.contains(head))
        return head;
    // The 4th to 6th characters count only when the family is not listed, so a listed family keeps
    // its own key even if TIM or OPP follows.
    const QString middle = itemCode.mid(3, 3);
    if (middle == QLatin1String("TIM") || middle == QLatin1String("OPP"))
        return middle;
    return {};
}

double IndexBlendSettings::ratioOf(const QString &itemCode) const
{
    const QString key = blendKeyOf(itemCode);
    return key.isEmpty() ? 0.0 : ratios.value(key, 0.0);
}

bool IndexBlendSettings::isBlended(const QString &itemCode) const
{
    return blendRatioUse && ratioOf(itemCode) > 0;
}

IndexRecordKind indexRecordKindOf(const QString &code)
{
    const QString f = code.left(3);
    static const QStringList arrow { QStringLiteral("ARW"), QStringLiteral("AR2"), QStringLiteral("AR3"),
        QStringLiteral("QAC"), QStringLiteral("MIN"), QStringLiteral("NPQ"), QStringLiteral("HIT") };
    static const QStringList five { QStringLiteral("YMB"), QStringLiteral("VCR"), QStringLiteral("TMO"),
        QStringLiteral("PLX"), QStringLiteral("VTX") };
    if (arrow.contains(f))
        return IndexRecordKind::Arrow;
    if (code == QLatin1String("RINPOTOK") || code == QLatin1String("RINPOYTS") || five.contains(f))
        return IndexRecordKind::FiveColumn;
    if (f == QLatin1String("MRW"))
        return IndexRecordKind::Mrw;
    return IndexRecordKind::None;
}

IndexRecordLayout indexRecordLayout(IndexRecordKind kind)
{
    // In each layout the 充足率 comes right after 18 slots: 13 + 18 × 4 = 85, 12 + 18 × 5 = 102 and
    // 13 + 18 × 5 = 103.
    switch (kind) {
    case IndexRecordKind::Arrow:
        return { 360, 9, 11, 13, 4, 85 };
    case IndexRecordKind::FiveColumn:
        return { 125, 8, 10, 12, 5, 102 };
    case IndexRecordKind::Mrw:
        return { 126, 9, 11, 13, 5, 103 };
    default:
        return { 0, 0, 0, 0, 0, 0 };
    }
}

double indexSlotValue(const char *p, int width)
{
    int i = 0;
    int end = width;
    while (i < end && p[i] == ' ')
        ++i;
    while (end > i && p[end - 1] == ' ')
        --end;
    // A blank slot gives the same 0 as a written zero, so the result alone cannot tell them apart.
    if (i == end)
        return 0;
    bool negative = false;
    if (p[i] == '-' || p[i] == '+') {
        negative = p[i] == '-';
        ++i;
    }
    double whole = 0;
    double fraction = 0;
    double scale = 1;
    int digits = 0;
    bool point = false;
    // For "-7.25" whole becomes 7 and fraction 2 × 0.1 + 5 × 0.01, giving -7.25. A second point,
    // an inner blank or an exponent makes the entire slot 0.
    for (; i < end; ++i) {
        const char c = p[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            ++digits;
            if (point) {
                scale /= 10;
                fraction += (c - '0') * scale;
            } else {
                whole = whole * 10 + (c - '0');
            }
        } else {
            return 0;
        }
    }
    if (digits == 0)
        return 0;
    const double v = whole + fraction;
    return negative ? -v : v;
}

namespace {

int twoDigitField(const char *p)
{
    // Anything but two digits gives -1, so a blank field cannot match a course or race number of 0
    // or more.
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

} // namespace

bool findIndexRaceLine(QByteArrayView bytes, const IndexRecordLayout &layout, int course, int raceNumber, char *line)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    while (pos < size) {
        // Without a final newline the rest of the data counts as the last line.
        const void *nl = std::memchr(data + pos, '\n', static_cast<size_t>(size - pos));
        const qsizetype end = nl ? static_cast<const char *>(nl) - data : size;
        qsizetype len = end - pos;
        if (len > 0 && data[pos + len - 1] == '\r')
            --len;
        const qsizetype take = std::min<qsizetype>(len, layout.readWidth);
        // Blanking first removes what the previous line left behind and gives the field tests
        // defined characters when this line is short.
        std::memset(line, ' ', static_cast<size_t>(layout.readWidth));
        std::memcpy(line, data + pos, static_cast<size_t>(take));
        if (twoDigitField(line + layout.courseOffset) == course
            && twoDigitField(line + layout.raceOffset) == raceNumber)
            return true;
        pos = end + 1;
    }
    return false;
}

// The reference points into m_files: a later call with a higher position may move the entries, and
// clear() or a reread of this position replaces the content.
const IndexStoreCache::File &IndexStoreCache::file(int position, const QString &path)
{
    if (position < 0)
        position = 0;
    if (static_cast<size_t>(position) >= m_files.size())
        m_files.resize(static_cast<size_t>(position) + 1);
    File &f = m_files[static_cast<size_t>(position)];
    // Held files are used until the path changes only when told so (a
    // backtest); otherwise every read goes to the disk, where downloads may
    // have rewritten the day file in the meantime.
    if (f.path == path && !m_verify)
        return f;
    const bool exists = !path.isEmpty() && QFileInfo(path).isFile();
    // The entry is emptied before reading, so a missing or unopenable file leaves exists false and
    // no old bytes. Its path is kept, so with checking off the absence is held too.
    f = File {};
    f.path = path;
    if (!exists)
        return f;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return f;
    f.exists = true;
    f.bytes = file.readAll();
    return f;
}

} // namespace mirvek
