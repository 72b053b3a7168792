#include "import/datamining.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "base/sjis.h"

namespace mirvek {
namespace {

constexpr int EntryStart = 32;
constexpr int MaxEntries = 18;
constexpr int Floor = 40;

int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// Halves go to the even neighbour, as the figures have always been rounded.
int nearestEven(double v)
{
    const double r = std::nearbyint(v); // default rounding mode: to nearest, ties to even
    return static_cast<int>(r);
}

} // namespace

bool TDataMining::parseEntries(Kind kind, QByteArrayView record, std::vector<Entry> *entries)
{
    entries->clear();
    const int size = kind == Kind::Time ? 15 : 6;
    for (int k = 0; k < MaxEntries; ++k) {
        const qsizetype pos = EntryStart + qsizetype(k) * size;
        const QByteArrayView horse = sjis::mid(record, pos, 2);
        // Nearly every number is two digits, which are not blank: no trimmed copy for them.
        if (horse.isEmpty() || (!sjis::isDigits(horse) && sjis::trimBytes(horse).isEmpty()))
            break;
        Entry e;
        if (!sjis::isDigits(horse))
            return false;
        e.horseNumber = int(sjis::toInt(horse));
        if (e.horseNumber < 1 || e.horseNumber > MaxEntries)
            return false;
        if (kind == Kind::Time) {
            const QByteArrayView t = sjis::mid(record, pos + 2, 5);
            if (t.size() != 5 || !sjis::isDigits(t))
                return false;
            e.measure
                = sjis::toInt(t.first(1)) * 6000 + sjis::toInt(t.sliced(1, 2)) * 100 + sjis::toInt(t.sliced(3, 2));
        } else {
            const QByteArrayView s = sjis::mid(record, pos + 2, 4);
            if (s.size() != 4 || !sjis::isDigits(s))
                return false;
            e.measure = sjis::toInt(s);
        }
        entries->push_back(e);
    }
    return true;
}

int TDataMining::wantedTotal(int n)
{
    if (n < 5)
        return 0;
    if (n >= 13)
        return 200;
    return 120 + (n - 5) * 10;
}

std::vector<int> TDataMining::computeValues(Kind kind, const std::vector<Entry> &entries)
{
    const int n = int(entries.size());
    std::vector<int> result(entries.size(), Floor);
    if (n == 0)
        return result;
    const bool time = kind == Kind::Time;
    const double c = time ? 1.55 : 1.225;
    const int wanted = wantedTotal(n);

    // Mean and sample deviation. A single runner has no spread; treat it as
    // a deviation of 0 instead of dividing by zero.
    double mean = 0;
    for (const Entry &e : entries)
        mean += double(e.measure);
    mean /= n;
    double sd = 0;
    if (n > 1) {
        double sq = 0;
        for (const Entry &e : entries)
            sq += (double(e.measure) - mean) * (double(e.measure) - mean);
        sd = std::sqrt(sq / (n - 1));
    }
    if (sd == 0)
        sd = 1;

    double spread = std::sqrt(sd);
    if (spread < 7)
        spread = 7;
    else if (spread > 30)
        spread = 30;
    else
        spread *= c;

    std::vector<int> score(entries.size());
    for (int i = 0; i < n; ++i) {
        const double d = time ? mean - double(entries[i].measure) : double(entries[i].measure) - mean;
        score[i] = nearestEven(spread * c * d / sd) + wanted / n + Floor;
    }

    // Rank 1 is the best; equal measures go to the smaller horse number.
    std::vector<int> byRank(entries.size()); // entry index of each rank (0-based)
    for (int i = 0; i < n; ++i) {
        int rank = 0;
        for (int j = 0; j < n; ++j) {
            if (j == i)
                continue;
            const qint64 a = entries[i].measure, b = entries[j].measure;
            const bool better = time ? b < a : b > a;
            if (better || (b == a && entries[j].horseNumber < entries[i].horseNumber))
                ++rank;
        }
        byRank[rank] = i;
    }

    std::vector<int> v(entries.size()); // values by rank, 0-based
    for (int r = 0; r < n; ++r) {
        int a = score[byRank[r]];
        const int i = r + 1;
        if (i == 1)
            a = std::min(a, 90);
        else if (a > 64)
            a -= ceilDiv(i * i + 10 * i, 10); // ceil((i / 10 + 1) * i)
        v[r] = a;
    }

    // Strictly decreasing, never below the floor.
    for (int r = 1; r < n; ++r) {
        if (v[r] >= v[r - 1])
            v[r] = v[r - 1] - 1;
    }
    for (int r = n - 1; r >= 1; --r) {
        if (v[r] < Floor)
            v[r] = Floor;
        if (v[r] >= v[r - 1])
            v[r - 1] = v[r] + 1;
    }

    // Bring the total above the floor towards the wanted total.
    const int s = std::accumulate(v.begin(), v.end(), 0) - Floor * n;
    if (s > wanted + 10) {
        int h = Floor;
        int stairs = 0;
        for (int r = n - 1; r >= 0 && v[r] <= h; --r) {
            h = v[r] + 1;
            ++stairs;
        }
        const int f = n - stairs;
        if (f > 0) {
            const int loss = ceilDiv(s - wanted - 10, f);
            for (int r = f - 1; r >= 0; --r) {
                int nv = v[r] - loss;
                if (nv <= h)
                    nv = h + 1;
                v[r] = nv;
                h = nv;
            }
        }
    } else if (s < wanted - 10) {
        const int g = n / 3;
        if (g > 0) {
            const int gain = ceilDiv(wanted - s - 10, g);
            int m = 91;
            for (int r = 0; r < g; ++r) {
                int nv = v[r] + gain;
                if (nv >= m)
                    nv = m - 1;
                v[r] = nv;
                m = nv;
            }
        }
    }

    for (int r = 0; r < n; ++r)
        result[byRank[r]] = v[r];
    return result;
}

QByteArray TDataMining::formatValue(int value)
{
    return (QByteArray::number(value) + ".0").rightJustified(4);
}

void TDataMining::writeValues(const std::vector<Entry> &entries, const std::vector<int> &values, QByteArray *record)
{
    for (size_t i = 0; i < entries.size() && i < values.size(); ++i) {
        const int horse = entries[i].horseNumber;
        if (horse < 1 || horse > MaxEntries)
            continue;
        // The last four characters of formatValue, without making its text:
        // the value's last two characters (a blank before a single one) and ".0".
        char digits[12] = {};
        const char *end = std::to_chars(digits, digits + sizeof digits, values[i]).ptr;
        const char text[4] = { end - digits >= 2 ? end[-2] : ' ', end[-1], '.', '0' };
        record->replace(13 + 4 * (horse - 1), 4, QByteArrayView(text, sizeof text));
    }
}

} // namespace mirvek
