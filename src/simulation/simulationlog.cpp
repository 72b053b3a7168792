/*
 * Builds the text log of a simulation run in memory and writes it out in numbered Shift_JIS files.
 * The writing methods add lines to m_lines; rollover() writes them out once they pass the chunk
 * limit, and writeFinal() writes whatever remains. start() resets the buffer and the sequence, so
 * it comes before the first line of a run. For the combination listing, the bought combinations
 * are first marked in the m_taken table, which the listing then consults to flag their lines.
 */
#include "simulation/simulationlog.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>

#include "base/atomicfile.h"
#include "app/codes.h"
#include "base/sjis.h"
#include "race/race.h"
#include "race/raceindex.h"

namespace mirvek {

// Tries the full code first, then its first three characters, and falls back to the code itself,
// so an unknown index still gets a heading. The codes in the first table need the full match
// because they share their prefixes: MINTIM and MINOPP both start with MIN.
QString indexLogLabel(const QString &itemCode)
{
    static const struct
    {
        const char *code;
        const char16_t *label;
    } whole[] = {
        { "MINTIM", u"タイム型" },
        { "MINOPP", u"対戦型" },
        { "RINPOTOK", u"輪宝Ｚ得点" },
        { "RINPOYTS", u"輪宝Ｚタイム" },
    };
    for (const auto &e : whole)
        if (itemCode == QLatin1String(e.code))
            return QString::fromUtf16(e.label);
    static const struct
    {
        const char *family;
        const char16_t *label;
    } families[] = {
        { "ARW", u"QX☆ARROW!" },
        { "AR2", u"QX☆ARROW!2" },
        { "AR3", u"QX☆ARROW!3" },
        { "QAC", u"AMBER!CLASSIC" },
        { "NPQ", u"新ＰＱ値" },
        { "HIT", u"探究HIT指数" },
        { "YMB", u"ヤマブキ" },
        { "VCR", u"VECTOR RUNNER" },
        { "MRW", u"MORIWA2" },
        { "TMO", u"巴指数" },
        { "PLX", u"ＰＬＸ指数" },
        { "VTX", u"ＶＴＸ指数" },
    };
    const QString family = itemCode.left(3);
    for (const auto &e : families)
        if (family == QLatin1String(e.family))
            return QString::fromUtf16(e.label);
    return itemCode;
}

// Adds to the block without clearing it, so the block should come in with no labels or runners.
// Labels, values and shares are all pushed in the order of logColumns(), and runnerTable() pairs
// them by that position.
void fillRunnerRows(RaceLogBlock &block, const TRace &race, const RaceIndexSource &indexes)
{
    const auto columns = indexes.logColumns(race);
    for (const auto &c : columns)
        block.indexLabels << indexLogLabel(c.second);
    // Runners are addressed by horse number, starting at 1, and at most 24 are taken.
    for (int h = 1; h <= std::min(race.header.registeredCount, 24); ++h) {
        RaceLogBlock::Runner row;
        row.horse = h;
        const RaceRunner &rr = race.runners[static_cast<size_t>(h)];
        for (const auto &c : columns) {
            // The first part of a column is a position in the runner's index vectors; a runner
            // whose vectors are shorter gets 0.0, which keeps the columns aligned.
            const size_t p = static_cast<size_t>(c.first);
            row.values.push_back(p < rr.indexValues.size() ? rr.indexValues[p] : 0.0);
            row.shares.push_back(p < rr.indexShares.size() ? rr.indexShares[p] : 0.0);
        }
        row.winRate = fromFixed(rr.WinRate);
        block.runners.push_back(row);
    }
}

// The table of marks is sized by the slot of the highest combination plus one, so slot() must not
// give a larger value for any lower one.
SimulationLog::SimulationLog(const QString &programFolder, Clock clock)
    : m_programFolder(programFolder)
    , m_clock(std::move(clock))
    , m_taken(static_cast<size_t>(slot(MaxHorse, MaxHorse, MaxHorse) + 1), false)
{
    // writeChunk() calls the clock without checking it, so an empty one is replaced by the system
    // time here.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

void SimulationLog::start()
{
    m_lines.clear();
    m_sequence = 1;
}

// Changes the last buffered line, so it must follow directly on the line it belongs to, with no
// rollover() in between: a written chunk leaves the buffer empty and the mark would be dropped.
void SimulationLog::markLastTaken()
{
    if (!m_lines.isEmpty())
        m_lines.last() += QStringLiteral(" ○");
}

// The sequence is padded to three digits, so 7 ends the name in _007; from 1000 on it simply gets
// longer.
QString SimulationLog::fileName(const QDateTime &moment) const
{
    return QDir(m_programFolder)
        .filePath(QStringLiteral("Log/シミュレーションログ") + moment.toString(QStringLiteral("yyyyMMdd_HHmmss_"))
            + QStringLiteral("%1").arg(m_sequence, 3, 10, QLatin1Char('0')) + QStringLiteral(".txt"));
}

bool SimulationLog::writeChunk(QString *error)
{
    QByteArray bytes;
    for (const QString &l : std::as_const(m_lines)) {
        bytes += sjis::fromUnicode(l);
        bytes += "\r\n";
    }
    // Two chunks within one second differ by their sequence; a name that is
    // taken all the same gets a further sequence rather than overwriting.
    QString name = fileName(m_clock());
    while (QFile::exists(name)) {
        ++m_sequence;
        name = fileName(m_clock());
    }
    // On failure the lines stay in the buffer, so a later call tries to write them again.
    if (!writeFileAtomic(name, bytes, error))
        return false;
    m_written.append(name);
    m_lines.clear();
    ++m_sequence;
    return true;
}

// The limit is checked only when this is called and the whole buffer goes into one file, so a
// chunk can be longer than the limit.
bool SimulationLog::rollover(QString *error)
{
    if (m_lines.size() <= m_chunkLimit)
        return true;
    return writeChunk(error);
}

// An empty buffer counts as success and creates no file.
bool SimulationLog::writeFinal(QString *error)
{
    if (m_lines.isEmpty())
        return true;
    return writeChunk(error);
}

QStringList SimulationLog::runnerTable(const RaceLogBlock &b)
{
    QStringList out;
    QString header = QStringLiteral("馬番 ");
    for (const QString &label : b.indexLabels) {
        // Width is counted in Shift_JIS bytes, where a full-width character takes two, as it does
        // in a fixed-width font. Each column has 13, matching the "%5.1f %4.1f%%  " below
        // (5+1+4+1+2). "タイム型" is 8 bytes and gets 5 spaces; a label over 13 is not cut and pushes
        // the rest to the right.
        const qsizetype bytes = sjis::byteLength(label);
        header += label + QString(std::max<qsizetype>(0, 13 - bytes), QLatin1Char(' '));
    }
    header += QStringLiteral("単勝率");
    out << header;
    out << QString(sjis::byteLength(header), QLatin1Char('-'));
    for (const RaceLogBlock::Runner &r : b.runners) {
        QString line = QString::asprintf("%4d ", r.horse);
        // Runs over the labels rather than the runner's own values, so a short row is filled with
        // 0.0 and still lines up with the header.
        for (qsizetype i = 0; i < b.indexLabels.size(); ++i) {
            const size_t k = static_cast<size_t>(i);
            const double v = k < r.values.size() ? r.values[k] : 0.0;
            const double s = k < r.shares.size() ? r.shares[k] : 0.0;
            line += QString::asprintf("%5.1f %4.1f%%  ", v, s);
        }
        line += QString::asprintf("%5.1f%%", r.winRate);
        out << line;
    }
    return out;
}

void SimulationLog::writeRaceBlock(const RaceLogBlock &b)
{
    const QString rule = QString(40, QLatin1Char('-'));
    const QString p = b.courseName + QString::asprintf("%2d", b.raceNumber);
    append(rule);
    append(b.date.toString(QStringLiteral("yyyy")) + QStringLiteral("年") + b.date.toString(QStringLiteral("MM"))
        + QStringLiteral("月") + b.date.toString(QStringLiteral("dd")) + QStringLiteral("日　") + p
        + QStringLiteral("Rの処理"));
    append(rule);
    if (b.distance != 200)
        append(p + QStringLiteral("Rの馬場状態：") + b.goingName);
    append(p + QStringLiteral("Rの出走頭数：") + QString::number(b.starters) + QStringLiteral("頭"));
    append(QString());
    if (b.blendRatioUse) {
        append(QStringLiteral("買い目抽出に使用される指数の比率"));
        append(b.blendDescription);
    } else {
        append(QStringLiteral("買い目抽出に使用される指数の条件"));
    }
    append(QStringLiteral("各指数を掛け合わせた後に単勝率を") + b.exponentText + QStringLiteral("乗する"));
    append(b.adjustmentDescription);
    append(QString());
    // Only the notice depends on this flag; the runner table follows either way, so the log still
    // shows the figures of a skipped race.
    if (!b.weightTotalIs100) {
        append(QStringLiteral("このレースは必要な指数が不足しているためスキップします"));
        append(QString());
    }
    append(QStringLiteral("馬ごとの指数とシェア率、最終的な単勝率"));
    m_lines += runnerTable(b);
    append(QString());
}

// Mode 1 reports only the subtract factor and mode 2 only the multiply factor, each with one
// decimal; any other mode is logged as unused.
void SimulationLog::writeOptionLines(
    int mode, double subtract, double multiply, const QString &betTypeText, bool substitutes, bool predictedOdds)
{
    QString option;
    if (mode == 1)
        option = QStringLiteral("平均的中率×") + QString::asprintf("%3.1f", subtract)
            + QStringLiteral("を誤差として的中率から減算する");
    else if (mode == 2)
        option = QStringLiteral("的中率×") + QString::asprintf("%3.1f", multiply)
            + QStringLiteral("を誤差補正した的中率として扱う");
    else
        option = QStringLiteral("使用しない");
    append(QStringLiteral("的中率調整オプション = ") + option);
    append(QStringLiteral("買い目抽出（") + betTypeText
        + (substitutes ? QStringLiteral(", 代用指定あり）") : QStringLiteral(", 代用指定なし）")));
    append(predictedOdds ? QStringLiteral("使用オッズ = 予測オッズ") : QStringLiteral("使用オッズ = リアルオッズ"));
}

void SimulationLog::writeExtractionHeader()
{
    append(QStringLiteral("  買い目   的中率      期待値    オッズ"));
    // The 42 columns are the 39 of a combination line plus 3 for the " ○" that markLastTaken() may
    // add.
    append(QString(42, QLatin1Char('-')));
}

void SimulationLog::writeCombinationLine(
    const QString &text, FixedPoint4 hitRate, FixedPoint4 expectedValue, qint32 oddsTenths)
{
    // Combination texts are ASCII; formatting into a byte buffer keeps a
    // ３連単 listing of thousands of lines cheap.
    char buf[96];
    const QByteArray combo = text.left(8).toLatin1();
    // Odds arrive in tenths, so 123 prints as 12.3.
    const int n = std::snprintf(buf, sizeof buf, "%8.8s  %7.4f  %10.4f %9.1f", combo.constData(), fromFixed(hitRate),
        fromFixed(expectedValue), oddsTenths / 10.0);
    // snprintf returns the length the full text would have had, or a negative number on error, so
    // it is clamped to what the buffer can hold.
    append(QString::fromLatin1(buf, std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

void SimulationLog::writeExtractionFooter()
{
    append(QString(42, QLatin1Char('-')));
    append(QString());
    append(QString());
}

// Marks stay set until this is called, so it has to run before the next set of combinations is
// marked.
void SimulationLog::clearTaken()
{
    std::fill(m_taken.begin(), m_taken.end(), false);
}

// Numbers outside 0 to MaxHorse are ignored. The listing looks up pairs with c = 0 and unordered
// combinations in ascending order, so marks set in that form are found.
void SimulationLog::setTaken(int a, int b, int c)
{
    if (a >= 0 && a <= MaxHorse && b >= 0 && b <= MaxHorse && c >= 0 && c <= MaxHorse)
        m_taken[static_cast<size_t>(slot(a, b, c))] = true;
}

bool SimulationLog::isTaken(int a, int b, int c) const
{
    if (a < 0 || a > MaxHorse || b < 0 || b > MaxHorse || c < 0 || c > MaxHorse)
        return false;
    return m_taken[static_cast<size_t>(slot(a, b, c))];
}

// Walks every combination of the numbers 1 to n, asks the callback for its figures and writes one
// line each. With n = 3, type 6 gives six ordered pairs, type 7 the single 1-2-3, type 8 six
// ordered triples, and any other type the three pairs 1-2, 1-3 and 2-3.
void SimulationLog::writeCombinationListing(
    int betType, int n, const std::function<CellFigures(int, int, int)> &figures)
{
    n = std::min(n, MaxHorse);
    auto line = [&](int a, int b, int c) {
        const CellFigures f = figures(a, b, c);
        writeCombinationLine(
            combinationText(static_cast<BetType>(betType), a, b, c), f.hitRate, f.expectedValue, f.odds);
        if (isTaken(a, b, c))
            markLastTaken();
    };
    const bool ordered = betType == 6 || betType == 8;
    const bool triple = betType == 7 || betType == 8;
    // Unordered types start each inner number above the previous one, so a combination appears
    // once; ordered types start at 1 and skip repeated numbers instead.
    for (int a = 1; a <= n; ++a)
        for (int b = ordered ? 1 : a + 1; b <= n; ++b) {
            if (b == a)
                continue;
            if (!triple) {
                line(a, b, 0);
                continue;
            }
            for (int c = ordered ? 1 : b + 1; c <= n; ++c)
                if (c != a && c != b)
                    line(a, b, c);
        }
}

} // namespace mirvek
