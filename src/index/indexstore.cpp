#include "index/indexstore.h"

#include "app/config.h"
#include "app/errorlog.h"
#include "base/eventpump.h"
#include "base/resultcodes.h"
#include "index/catalogue.h"
#include "race/probability.h"
#include "race/race.h"

#include <QFile>
#include <QFileInfo>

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
    if (itemCode == QLatin1String("RINPOTOK") || itemCode == QLatin1String("RINPOYTS"))
        return itemCode;
    const QString head = itemCode.left(3);
    if (byFamily.contains(head))
        return head;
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
    const QFileInfo info(path);
    const bool exists = !path.isEmpty() && info.isFile();
    f = File {};
    f.path = path;
    if (!exists)
        return f;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return f;
    f.exists = true;
    f.bytes = file.readAll();
    f.modified = info.lastModified();
    f.size = info.size();
    return f;
}

// ---- the race model's index operations ----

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

int twoDigitField(const char *p)
{
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

} // namespace

int TRace::LoadIndexValues(const IndexBlendSettings &blend)
{
    const TSisu *catalogue = m_env.catalogue;
    if (!catalogue)
        return rc::Ok;
    const int n = std::min(catalogue->count(), indexItemCount());
    for (int i = 0; i < n; ++i) {
        if (!m_simulationMode)
            pumpEvents();
        if (!blend.isBlended(catalogue->codeAt(i)))
            continue;
        (void)LoadIndexItem(i);
    }
    return rc::Ok;
}

int TRace::LoadIndexItem(int position)
{
    const TSisu *catalogue = m_env.catalogue;
    if (!catalogue || position < 0 || position >= std::min(catalogue->count(), indexItemCount()))
        return rc::NothingFound;
    const QString code = catalogue->codeAt(position);
    const IndexRecordKind kind = indexRecordKindOf(code);
    if (kind == IndexRecordKind::None)
        return rc::NothingFound;
    return readIndexFile(position, static_cast<int>(kind), code.left(3) == QLatin1String("NPQ"));
}

int TRace::readIndexFile(int position, int kindValue, bool experienceItem)
{
    const auto kind = static_cast<IndexRecordKind>(kindValue);
    try {
        if (!m_indexCache) {
            m_indexCache = std::make_unique<IndexStoreCache>();
            m_indexCache->setVerifyChanges(!m_simulationMode);
        }
        const QString path = m_env.catalogue->storePath(position, header.raceDate.toString(QStringLiteral("yyyy")),
            header.raceDate.toString(QStringLiteral("MMdd")));
        const IndexStoreCache::File &f = m_indexCache->file(position, path);
        if (!f.exists)
            return rc::NothingFound;
        bool ok = false;
        const int course = header.courseCode.toInt(&ok);
        if (!ok)
            return rc::NothingFound;
        const IndexRecordLayout layout = indexRecordLayout(kind);

        // The first line of the race; lines are read as readWidth characters,
        // so a short line reads blanks where it ends.
        const char *data = f.bytes.constData();
        const qsizetype size = f.bytes.size();
        char line[400];
        bool found = false;
        qsizetype pos = 0;
        while (pos < size && !found) {
            const void *nl = std::memchr(data + pos, '\n', static_cast<size_t>(size - pos));
            const qsizetype end = nl ? static_cast<const char *>(nl) - data : size;
            qsizetype len = end - pos;
            if (len > 0 && data[pos + len - 1] == '\r')
                --len;
            const qsizetype take = std::min<qsizetype>(len, layout.readWidth);
            std::memset(line, ' ', static_cast<size_t>(layout.readWidth));
            std::memcpy(line, data + pos, static_cast<size_t>(take));
            if (twoDigitField(line + layout.courseOffset) == course
                && twoDigitField(line + layout.raceOffset) == header.raceNumber)
                found = true;
            pos = end + 1;
        }
        if (!found)
            return rc::NothingFound;

        const int reg = std::clamp(header.registeredCount, 0, racelimits::MaxHorses);
        bool anyValue = false;
        for (int b = 1; b <= reg; ++b) {
            RaceRunner &r = runners[b];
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
            NormaliseIndexShares(*this, position);
            indexPresent[static_cast<size_t>(position)] = 1;
        } else {
            indexPresent[static_cast<size_t>(position)] = 0;
        }

        QString &figure = experienceItem ? header.experienceRateText : header.fillRateText;
        if (figure.trimmed().toInt() < 1)
            figure = QString::fromLatin1(line + layout.fillRateOffset, 3);
        return rc::Ok;
    } catch (const std::exception &e) {
        logRaceError(rc::Unexpected, readerProcessName(kind), QString::fromUtf8(e.what()));
        return rc::Failed;
    }
}

int TRace::ComputeBlendWeights(const IndexBlendSettings &blend)
{
    if (blend.blendJokenUse)
        return rc::Ok;
    const TSisu *catalogue = m_env.catalogue;
    double total = 0;
    const int n = catalogue ? std::min(catalogue->count(), indexItemCount()) : 0;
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
            const bool local = courseOk && course > 10;
            if (suffix == QLatin1String("JRA") && local)
                continue;
            if (suffix == QLatin1String("NAR") && !local)
                continue;
        }
        blendWeight[static_cast<size_t>(i)] = blend.ratioOf(code);
        if (indexPresent[static_cast<size_t>(i)])
            total += blendWeight[static_cast<size_t>(i)];
    }
    totalBlendWeight = total;
    if (total == 0)
        return rc::Failed;
    for (int i = 0; i < n; ++i) {
        if (!indexPresent[static_cast<size_t>(i)])
            continue;
        const double w = blendWeight[static_cast<size_t>(i)];
        normalisedBlendWeight[static_cast<size_t>(i)] = total != 100 ? w * 100 / total : w;
    }
    return rc::Ok;
}

void TRace::ComputeBlendedValues()
{
    const int reg = std::clamp(header.registeredCount, 0, racelimits::MaxHorses);
    const size_t n = indexPresent.size();
    blendedRate = {};
    for (int b = 1; b <= reg; ++b) {
        const RaceRunner &r = runners[b];
        double v = 0;
        for (size_t i = 0; i < n; ++i) {
            const double share = r.indexShares[i];
            if (share > 0)
                v = tenth(share * normalisedBlendWeight[i] / 100 + v);
        }
        blendedRate[b] = v;
    }
}

} // namespace mirvek
