/*
 * Holds one betting condition and covers its whole life: reading it from a comma text line,
 * checking it, showing it in a grid, finding the races it fits and testing computed figures
 * against its limits. The record rec keeps limits as the text the user typed; number() and value()
 * turn them into numbers at the point of use, with a default for blank or "*". The position of a
 * field in the line is the backbone: fields() and setFields() must agree on it, and Validate()
 * reports errors by it. PrepareRanges() has to run after rec changes and before BuildRaceQuery(),
 * which takes its race number and distance limits from ranges.
 */
#include "autovote/autohandlejoken.h"

#include "app/codes.h"
#include "app/config.h"
#include "app/utils.h"
#include "simulation/subjecthorses.h"

namespace mirvek {
namespace {

QString flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Only the exact text "1" is true; a blank field, " 1" or "true" reads as false.
bool readFlag(const QString &t)
{
    return t == QLatin1String("1");
}

// Text that is not a whole number gives 0, which is also what a field missing from a short line
// becomes.
int readInt(const QString &t)
{
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    return ok ? v : 0;
}

FixedPoint4 readDecimal(const QString &t)
{
    FixedPoint4 v = 0;
    return parseFixed(t, &v) ? v : 0;
}

// One voting area: its display name and its courses as two-digit codes run together without
// separators, so "42434445" is the four courses 42, 43, 44 and 45.
struct AreaTable
{
    const char *name;
    const char *all;
};

// The row number is the tohyoArea saved in each line, so rows must not be reordered. The last row
// is the second without the third: 15 codes less 4 leaves 11.
constexpr AreaTable Areas[] = {
    { "中央", "01020304050607080910" },
    { "地方", "303536424344454647485051545583" },
    { "南関東", "42434445" },
    { "南関東以外の地方", "3035364647485051545583" },
};

// Guards every index into Areas; the bound 4 has to follow the number of rows.
bool validArea(int area)
{
    return area >= 0 && area < 4;
}

// 64 bits are not enough here: 999999 in fixed point is about 10^10, and two such values multiply
// to about 10^20, beyond the 64-bit limit of about 9.2 × 10^18.
__extension__ typedef __int128 Wide; // products of two fixed-point values

/** x >= factor × average, all fixed point (factor and average × 10000). */
bool atLeastProduct(FixedPoint4 x, FixedPoint4 factor, FixedPoint4 average)
{
    // Scales x up rather than dividing the product, so nothing is rounded away. With x 12, factor
    // 1.2 and average 10 the sides are 120000 × 10000 and 12000 × 100000, which are equal, so the
    // test passes.
    return static_cast<Wide>(x) * kFixedOne >= static_cast<Wide>(factor) * average;
}

// Exact opposite of atLeastProduct(): a figure equal to the product is not below it, which makes
// an upper limit exclusive.
bool belowProduct(FixedPoint4 x, FixedPoint4 factor, FixedPoint4 average)
{
    return static_cast<Wide>(x) * kFixedOne < static_cast<Wide>(factor) * average;
}

// Whole number to fixed point, so fx(101) is 1010000.
constexpr FixedPoint4 fx(qint64 whole)
{
    return whole * kFixedOne;
}

// Field order of one horse-selection group in the line.
void putRule(QStringList &f, const SubjectHorseRule &r, bool withEv)
{
    // Writes 8 fields, or 10 with the two ev limits. takeRule() must read them in this same order,
    // or every later field of the line shifts.
    f << r.rankFrom << r.rankTo << QString::number(r.rateKind) << r.rateFrom << r.rateTo;
    if (withEv)
        f << r.evFrom << r.evTo;
    f << flag(r.average) << r.factor1 << r.factor2;
}

// Moves the caller's index i past the fields it takes, 8 or 10 depending on withEv, so the caller
// can go straight on with the next group.
void takeRule(const QStringList &f, int &i, SubjectHorseRule &r, bool withEv)
{
    r.rankFrom = f[i++];
    r.rankTo = f[i++];
    r.rateKind = readInt(f[i++]);
    r.rateFrom = f[i++];
    r.rateTo = f[i++];
    if (withEv) {
        r.evFrom = f[i++];
        r.evTo = f[i++];
    } else {
        // The record may be reused for another line; clearing keeps ev limits from the earlier one
        // out of a group that has none in the line.
        r.evFrom.clear();
        r.evTo.clear();
    }
    r.average = readFlag(f[i++]);
    r.factor1 = f[i++];
    r.factor2 = f[i++];
}

QString fromTo(const QString &a, const QString &b)
{
    // An empty side simply stays empty, so an upper limit of 5 alone shows as "～5".
    return a + QStringLiteral("～") + b;
}

/** The 充足率 form: range "from～to" ("*" when both empty); single "from～" when set; else "*". */
QString rangeText(bool range, const QString &a, const QString &b)
{
    if (range)
        return (a.isEmpty() && b.isEmpty()) ? QStringLiteral("*") : fromTo(a, b);
    return TAutoHandleJoken::isSet(a) ? a + QStringLiteral("～") : QStringLiteral("*");
}

/** The 距離 form: range "from～to" ("*" when both empty); single "from" or "*". */
QString distanceText(bool range, const QString &a, const QString &b)
{
    if (range)
        return (a.isEmpty() && b.isEmpty()) ? QStringLiteral("*") : fromTo(a, b);
    // Unlike rangeText(), a single value stands bare here because it means exactly that value and
    // not "from here up".
    return TAutoHandleJoken::isSet(a) ? a : QStringLiteral("*");
}

} // namespace

// ---------------------------------------------------------------------------
// Small parsers

bool TAutoHandleJoken::isSet(const QString &text)
{
    // "*" is the user's way of writing "no limit" and counts as blank.
    const QString t = text.trimmed();
    return !t.isEmpty() && t != QLatin1String("*");
}

// The default also covers "*" and text that is no whole number, such as "12.5". Callers pick the
// default so that a blank limit does not restrict anything.
int TAutoHandleJoken::number(const QString &text, int def)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : def;
}

// The fixed-point counterpart of number(): text that parseFixed() refuses gives the default.
FixedPoint4 TAutoHandleJoken::value(const QString &text, FixedPoint4 def)
{
    FixedPoint4 v = 0;
    return parseFixed(text, &v) ? v : def;
}

// ---------------------------------------------------------------------------
// Record

void TAutoHandleJoken::Clear(int defaultAccount)
{
    // Starts from a fresh record and carries over what must survive, so a field newly added to the
    // record is reset unless it is copied here. The horse selection survives too;
    // ClearHorseSelection() is the call that empties it.
    AutoHandleJokenRec fresh;
    fresh.reserved = rec.reserved;
    fresh.joCodes = rec.joCodes;
    fresh.hoshiki = rec.hoshiki;
    fresh.jogenKingakuKubun = rec.jogenKingakuKubun;
    fresh.tsuJo = rec.tsuJo;
    fresh.nagashiJiku = rec.nagashiJiku;
    fresh.nagashiAite = rec.nagashiAite;
    fresh.nagashiMulti = rec.nagashiMulti;
    fresh.box = rec.box;
    fresh.frm = rec.frm;
    fresh.patNo = defaultAccount;
    rec = fresh;
}

// Empties the rules of all compositions but leaves hoshiki as it is, so the chosen composition
// stays selected.
void TAutoHandleJoken::ClearHorseSelection()
{
    rec.tsuJo.clear();
    rec.nagashiJiku.clear();
    rec.nagashiAite.clear();
    rec.nagashiMulti = false;
    rec.box.clear();
    for (SubjectHorseRule &r : rec.frm)
        r.clear();
}

// Defines the saved format by position, without names. Moving or inserting a field breaks saved
// lines, setFields() and the field numbers used in Validate().
QStringList TAutoHandleJoken::fields() const
{
    const AutoHandleJokenRec &r = rec;
    QStringList f;
    f.reserve(FieldCount);
    f << r.reserved << flag(r.enabled) << QString::number(r.tohyoArea) << r.joCodes << QString::number(r.track)
      << flag(r.kyoriRange) << r.kyori1 << r.kyori2;
    for (bool b : r.babaJotai)
        f << flag(b);
    f << QString::number(r.shubetsuCode) << r.shubetsuName << QString::number(r.jokenCode) << r.jokenName
      << QString::number(r.juryoCode) << r.juryoName << flag(r.tosuRange) << r.tosu1 << r.tosu2 << r.raceNo1
      << r.raceNo2 << flag(r.jusokuRitsuRange) << r.jusokuRitsu1 << r.jusokuRitsu2 << flag(r.keikenRitsuRange)
      << r.keikenRitsu1 << r.keikenRitsu2 << QString::number(r.hoshiki);
    // The one group written without ev limits; setFields() passes the same false for it.
    putRule(f, r.tsuJo, false);
    putRule(f, r.nagashiJiku, true);
    putRule(f, r.nagashiAite, true);
    f << flag(r.nagashiMulti);
    putRule(f, r.box, true);
    for (const SubjectHorseRule &c : r.frm)
        putRule(f, c, true);
    f << QString::number(r.kakeshiki) << flag(r.tekichuRitsuRange) << r.tekichuRitsu1 << r.tekichuRitsu2
      << flag(r.heikinTekichuRitsuEnabled) << flag(r.heikinTekichuRitsuRange) << r.heikinTekichuRitsuKeisu1
      << r.heikinTekichuRitsuKeisu2 << flag(r.kitaichiRange) << r.kitaichi1 << r.kitaichi2 << flag(r.oddsRange)
      << r.odds1 << r.odds2 << flag(r.tekichuRitsuGokeiRange) << r.tekichuRitsuGokei1 << r.tekichuRitsuGokei2
      << flag(r.tekichuRitsuGokeiTHTREnabled) << flag(r.tekichuRitsuGokeiTHTRRange) << r.tekichuRitsuGokeiTHTR1
      << r.tekichuRitsuGokeiTHTR2 << flag(r.kitaichiGokeiRange) << r.kitaichiGokei1 << r.kitaichiGokei2
      << r.tanshoRitsuKeisu << QString::number(r.tekichuRitsuChoseiOption) << fixedToText(r.tekichuRitsuGensanKeisu)
      << fixedToText(r.tekichuRitsuChoseiKeisu) << QString::number(r.haibun) << r.haibunKingaku
      << QString::number(r.oddsKubun) << r.jogenKingaku << QString::number(r.jogenKingakuKubun)
      << QString::number(r.patNo);
    // Checked in debug builds only; it catches a field added to the list without FieldCount being
    // raised.
    Q_ASSERT(f.size() == FieldCount);
    return f;
}

void TAutoHandleJoken::setFields(const QStringList &in)
{
    // Brings input of any length to exactly FieldCount entries: extra fields are dropped, missing
    // ones become blank and then read as 0, false or empty text. The indexing below therefore
    // cannot run past the end.
    QStringList f = in.mid(0, FieldCount);
    while (f.size() < FieldCount)
        f << QString();
    AutoHandleJokenRec &r = rec;
    int i = 0;
    r.reserved = f[i++];
    r.enabled = readFlag(f[i++]);
    r.tohyoArea = readInt(f[i++]);
    r.joCodes = f[i++];
    r.track = readInt(f[i++]);
    r.kyoriRange = readFlag(f[i++]);
    r.kyori1 = f[i++];
    r.kyori2 = f[i++];
    for (bool &b : r.babaJotai)
        b = readFlag(f[i++]);
    r.shubetsuCode = readInt(f[i++]);
    r.shubetsuName = f[i++];
    // Keeps only the low 16 bits of the code, so 70000 would become 4464.
    r.jokenCode = readInt(f[i++]) & 0xFFFF;
    r.jokenName = f[i++];
    r.juryoCode = readInt(f[i++]);
    r.juryoName = f[i++];
    r.tosuRange = readFlag(f[i++]);
    r.tosu1 = f[i++];
    r.tosu2 = f[i++];
    r.raceNo1 = f[i++];
    r.raceNo2 = f[i++];
    r.jusokuRitsuRange = readFlag(f[i++]);
    r.jusokuRitsu1 = f[i++];
    r.jusokuRitsu2 = f[i++];
    r.keikenRitsuRange = readFlag(f[i++]);
    r.keikenRitsu1 = f[i++];
    r.keikenRitsu2 = f[i++];
    r.hoshiki = readInt(f[i++]);
    takeRule(f, i, r.tsuJo, false);
    takeRule(f, i, r.nagashiJiku, true);
    takeRule(f, i, r.nagashiAite, true);
    r.nagashiMulti = readFlag(f[i++]);
    takeRule(f, i, r.box, true);
    for (SubjectHorseRule &c : r.frm)
        takeRule(f, i, c, true);
    // The horse selection starts at 30: 8 + 10 + 10 fields for the first three groups, 1 flag, 10
    // for the box and 3 × 10 for the formation bring the index to 99, the number Validate()
    // reports for the bet type.
    Q_ASSERT(i == 99);
    r.kakeshiki = readInt(f[i++]);
    r.tekichuRitsuRange = readFlag(f[i++]);
    r.tekichuRitsu1 = f[i++];
    r.tekichuRitsu2 = f[i++];
    r.heikinTekichuRitsuEnabled = readFlag(f[i++]);
    r.heikinTekichuRitsuRange = readFlag(f[i++]);
    r.heikinTekichuRitsuKeisu1 = f[i++];
    r.heikinTekichuRitsuKeisu2 = f[i++];
    r.kitaichiRange = readFlag(f[i++]);
    r.kitaichi1 = f[i++];
    r.kitaichi2 = f[i++];
    r.oddsRange = readFlag(f[i++]);
    r.odds1 = f[i++];
    r.odds2 = f[i++];
    r.tekichuRitsuGokeiRange = readFlag(f[i++]);
    r.tekichuRitsuGokei1 = f[i++];
    r.tekichuRitsuGokei2 = f[i++];
    r.tekichuRitsuGokeiTHTREnabled = readFlag(f[i++]);
    r.tekichuRitsuGokeiTHTRRange = readFlag(f[i++]);
    r.tekichuRitsuGokeiTHTR1 = f[i++];
    r.tekichuRitsuGokeiTHTR2 = f[i++];
    r.kitaichiGokeiRange = readFlag(f[i++]);
    r.kitaichiGokei1 = f[i++];
    r.kitaichiGokei2 = f[i++];
    r.tanshoRitsuKeisu = f[i++];
    r.tekichuRitsuChoseiOption = readInt(f[i++]);
    r.tekichuRitsuGensanKeisu = readDecimal(f[i++]);
    r.tekichuRitsuChoseiKeisu = readDecimal(f[i++]);
    r.haibun = readInt(f[i++]);
    r.haibunKingaku = f[i++];
    r.oddsKubun = readInt(f[i++]);
    r.jogenKingaku = f[i++];
    r.jogenKingakuKubun = readInt(f[i++]);
    r.patNo = readInt(f[i++]);
    Q_ASSERT(i == FieldCount);
}

// When the split gives no fields the result is false and rec is untouched; otherwise the whole
// record is replaced, even by a short line. ranges is not refreshed here.
bool TAutoHandleJoken::LoadFromLine(const QString &line)
{
    const QStringList f = splitCommaText(line);
    if (f.isEmpty())
        return false;
    setFields(f);
    return true;
}

QString TAutoHandleJoken::SaveToLine() const
{
    return joinCommaText(fields());
}

// ---------------------------------------------------------------------------
// Checks

QString TAutoHandleJoken::compositionMessage(int betType, int hoshiki)
{
    // Composition 0 and unknown numbers pass with every bet type, and an empty text means the pair
    // is allowed.
    switch (hoshiki) {
    case 1: // 流し: 馬連, ワイド, 馬単, ３連単
        // Type 7, ３連複, is the one type from 4 to 8 that is refused here while the compositions 2
        // and 3 accept it.
        if (betType != 4 && betType != 5 && betType != 6 && betType != 8)
            return QStringLiteral("馬連・ワイド・馬単・３連単のいずれかで使用可能です。");
        break;
    case 2:
    case 3: // BOX, ﾌｫｰﾒｰｼｮﾝ: 馬連, ワイド, 馬単, ３連複, ３連単
        if (betType < 4 || betType > 8)
            return QStringLiteral("馬連・ワイド・馬単・３連複・３連単のいずれかで使用可能です。");
        break;
    default:
        break;
    }
    return {};
}

// Stops at the first problem and returns its message with the field's position in the line; an
// empty message means the condition passed. It is not const because it may change patNo. With
// accounts null, the checks against the registered accounts are skipped.
JokenCheck TAutoHandleJoken::Validate(const TConfig *accounts)
{
    AutoHandleJokenRec &r = rec;
    auto fail = [](int field, const char *text) { return JokenCheck { QString::fromUtf8(text), field }; };

    // Horse selection comes first for the compositions that use it.
    if (r.hoshiki >= 1 && r.hoshiki <= 3) {
        // The rule check takes a simulation condition, so the horse selection is copied into a
        // temporary one. Any message is reported at field 30, where the selection begins in the
        // line.
        TSimulationJoken s;
        s.tsuJo = r.tsuJo;
        s.nagashiJiku = r.nagashiJiku;
        s.nagashiAite = r.nagashiAite;
        s.nagashiMulti = r.nagashiMulti;
        s.box = r.box;
        s.frm = r.frm;
        const RuleCheck rc = validateSubjectRules(s, r.kakeshiki, static_cast<Composition>(r.hoshiki));
        if (!rc.message.isEmpty())
            return { rc.message, 30 };
    }

    if (r.tohyoArea < 0)
        return fail(2, "投票場所が指定されていません");
    {
        // A single value sets both ends and a blank one leaves 0 to 9999, so only a real range
        // such as 1800～1600 can fail. Equal ends are accepted.
        const int low = number(r.kyori1, 0);
        const int high = r.kyoriRange ? number(r.kyori2, 9999) : (isSet(r.kyori1) ? low : 9999);
        if (high < low)
            return fail(6, "距離の指定が不正です");
    }
    // With no going chosen the condition could match no race.
    if (!r.babaJotai[0] && !r.babaJotai[1] && !r.babaJotai[2] && !r.babaJotai[3])
        return fail(8, "対象となる馬場状態が一つも指定されていません");
    {
        const int low = number(r.tosu1, 0);
        const int high = r.tosuRange ? number(r.tosu2, 99) : (isSet(r.tosu1) ? low : 99);
        if (high < low)
            return fail(19, "頭数の指定が不正です");
    }
    {
        // Blank ends count as 1 and 12, and both ends must lie within 1 to 12 in rising order.
        const int low = number(r.raceNo1, 1);
        const int high = number(r.raceNo2, 12);
        if (!(low >= 1 && low <= 12 && high >= 1 && high <= 12 && high >= low))
            return fail(21, "レース番号の指定が不正です");
    }
    // Blank limits become 0 and 101. The comparison is strict: 50～50 is refused, while 100 without
    // an upper limit passes because 100 < 101.
    auto rateOk = [](bool range, const QString &a, const QString &b) {
        const int low = number(a, 0);
        const int high = range ? number(b, 101) : 101;
        return low <= 100 && high <= 101 && low < high;
    };
    if (!rateOk(r.jusokuRitsuRange, r.jusokuRitsu1, r.jusokuRitsu2))
        return fail(24, "充足率の指定が不正です");
    if (!rateOk(r.keikenRitsuRange, r.keikenRitsu1, r.keikenRitsu2))
        return fail(27, "経験率の指定が不正です");
    if (r.kakeshiki <= 0)
        return fail(99, "馬券種類が指定されていません");
    {
        // The upper limit may reach 101 because TestTekichuRitsu() excludes it; a limit of 100
        // would shut out a rate of exactly 100.
        const FixedPoint4 low = value(r.tekichuRitsu1, 0);
        const FixedPoint4 high = r.tekichuRitsuRange ? value(r.tekichuRitsu2, fx(101)) : fx(101);
        if (!(low >= 0 && low <= fx(100) && high >= 0 && high <= fx(101) && low < high))
            return fail(101, "的中率の指定が不正です");
    }
    // Factors are looked at only while this test is switched on, and the second only with a range,
    // so leftover text in unused fields does not block the condition.
    if (r.heikinTekichuRitsuEnabled) {
        const FixedPoint4 low = value(r.heikinTekichuRitsuKeisu1, 0);
        bool ok = low >= 0 && low <= fx(999999);
        if (ok && r.heikinTekichuRitsuRange) {
            const FixedPoint4 high = value(r.heikinTekichuRitsuKeisu2, fx(1000000));
            ok = high >= 0 && high <= fx(1000000) && high > low;
        }
        if (!ok)
            return fail(105, "平均的中率の指定が不正です");
    }
    {
        // Leaving both fields blank is refused outright, whereas the other limits fall back to a
        // default.
        if (!isSet(r.kitaichi1) && !isSet(r.kitaichi2))
            return fail(108, "期待値の指定は必須です");
        const FixedPoint4 low = value(r.kitaichi1, 0);
        const FixedPoint4 high = r.kitaichiRange ? value(r.kitaichi2, fx(1000000)) : fx(1000000);
        if (!(low >= 0 && low <= fx(999999) && high >= 0 && high <= fx(1000000) && low < high))
            return fail(108, "期待値の指定が不正です");
    }
    {
        // Equal ends are allowed here, unlike the rates, because TestOdds() includes the upper
        // limit: 5～5 accepts odds of exactly 5.
        const FixedPoint4 low = value(r.odds1, 0);
        const FixedPoint4 high = r.oddsRange ? value(r.odds2, fx(999999)) : (isSet(r.odds1) ? low : fx(999999));
        if (!(low >= 0 && low <= fx(999999) && high >= 0 && high <= fx(999999) && low <= high))
            return fail(111, "オッズの指定が不正です");
    }
    // Shared by the three totals. A blank upper end takes highDefault, one above the largest lower
    // limit, so that largest limit still leaves room: 300 < 301.
    auto totalOk = [](bool range, const QString &a, const QString &b, qint64 lowMax, qint64 highDefault) {
        const FixedPoint4 low = value(a, 0);
        const FixedPoint4 high = range ? value(b, fx(highDefault)) : fx(highDefault);
        return low >= 0 && low <= fx(lowMax) && high <= fx(highDefault) && low < high;
    };
    if (!totalOk(r.tekichuRitsuGokeiRange, r.tekichuRitsuGokei1, r.tekichuRitsuGokei2, 300, 301))
        return fail(114, "的中率合計の指定が不正です");
    if (!totalOk(r.tekichuRitsuGokeiTHTRRange, r.tekichuRitsuGokeiTHTR1, r.tekichuRitsuGokeiTHTR2, 54, 55))
        return fail(118, "的中率合計（単勝平均的中率×ｎ）の指定が不正です");
    if (!totalOk(r.kitaichiGokeiRange, r.kitaichiGokei1, r.kitaichiGokei2, 999999, 1000000))
        return fail(121, "期待値合計の指定が不正です");
    {
        // There is no default to fall back on: a blank coefficient reads as 0 and is refused.
        const FixedPoint4 e = value(r.tanshoRitsuKeisu, 0);
        if (e < fx(1) || e > fx(20))
            return fail(123, "単勝率係数は1～20にしてください");
    }
    // Blank text, "*" and amounts that are not whole numbers all read as 0 and are refused.
    if (number(r.haibunKingaku, 0) == 0)
        return fail(128, "配分金額の値が不正です");
    // Blank means no upper limit. "*" is not blank here; it reads as 0, falls under 100 and is
    // refused.
    if (!r.jogenKingaku.trimmed().isEmpty() && number(r.jogenKingaku, 0) < 100)
        return fail(130, "上限金額は100円以上か、もしくは空白でなければなりません");
    if (r.tohyoArea != int(VotingArea::Central)) {
        // Overwrites whatever account was chosen, and the change stays in rec, so the next
        // SaveToLine() writes it.
        r.patNo = 1; // every local vote goes through the one local-racing account
    } else {
        if (r.patNo <= 0)
            return fail(132, "使用する投票口座が選択されていません");
        if (accounts) {
            // Accounts 1 to 5 sit at index patNo - 1, so account 5 is entry 4. An empty inetId
            // marks an account that is not set up.
            if (r.patNo >= 1 && r.patNo <= 5 && accounts->ipatAccounts[size_t(r.patNo - 1)].inetId.isEmpty())
                return fail(132, "無効な投票口座が選択されています");
            if (r.patNo == 6 && accounts->umacaAccount.cardNo.isEmpty())
                return fail(132, "無効なUMACA投票口座が選択されています");
            if (r.patNo > 6)
                return fail(132, "無効な投票口座が選択されています");
        }
    }
    // Comes last, so a mismatch of bet type and composition shows only once the other fields are
    // in order. 29 is the position of hoshiki.
    if (const QString m = compositionMessage(r.kakeshiki, r.hoshiki); !m.isEmpty())
        return { m, 29 };
    return {};
}

// ---------------------------------------------------------------------------
// Grid texts

QString TAutoHandleJoken::columnHeader(int col)
{
    // The index is the column number used by columnText(), so an entry added here needs a matching
    // case there. GridColumns may not exceed 30, the last index.
    static const char *const headers[] = { "", "対象", "投票場所", "場名", "R", "トラック", "距離", "馬場状態",
        "競走種別", "競走条件", "重量種別", "頭数", "充足率", "経験率", "種類", "的中率", "期待値", "オッズ",
        "平均的中率", "的中率合計", "的中率合計（単平均的率）", "期待値合計", "配分", "単価", "単勝率計算式",
        "使用ｵｯｽﾞ", "的中率調整", "上限金額", "投票口座", "馬券構成区分", "" };
    return (col >= 0 && col <= GridColumns) ? QString::fromUtf8(headers[col]) : QString();
}

// Returns true only if rec was changed. A list with at least one two-digit code is left alone, an
// empty one or "0" becomes the area's full list, and an unknown area changes nothing.
bool TAutoHandleJoken::ExpandCourseList()
{
    if (rec.joCodes.size() >= 2 && rec.joCodes != QLatin1String("0"))
        return false;
    const QString all = allCourses(rec.tohyoArea);
    if (all.isEmpty() || all == rec.joCodes)
        return false;
    rec.joCodes = all;
    return true;
}

// Display only: "*" stands for no restriction. accounts may be null and is used just for the
// account names.
QString TAutoHandleJoken::columnText(int col, const TConfig *accounts) const
{
    const AutoHandleJokenRec &r = rec;
    const QString star = QStringLiteral("*");
    switch (col) {
    case 1:
        return flag(r.enabled);
    case 2:
        return areaName(r.tohyoArea);
    case 3: {
        // An empty list and "0" both mean every course of the area, so they end as "*" below.
        const QString list
            = (r.joCodes.isEmpty() || r.joCodes == QLatin1String("0")) ? allCourses(r.tohyoArea) : r.joCodes;
        const QStringList codes = courseCodes(list);
        // Compares the number of different codes and not the codes themselves: for area 0, ten
        // codes show as "*".
        if (IsAllCourses(r.tohyoArea, int(codes.size())))
            return star;
        QStringList names;
        for (const QString &c : codes)
            names << courseName(c);
        return names.join(QLatin1Char(','));
    }
    // One limit is enough to show both ends, so an upper limit of 6 alone appears as "～6".
    case 4:
        return (isSet(r.raceNo1) || isSet(r.raceNo2)) ? fromTo(r.raceNo1, r.raceNo2) : star;
    case 5: {
        static const char *const tracks[] = { "*", "芝", "ダート", "障害" };
        return (r.track >= 0 && r.track <= 3) ? QString::fromUtf8(tracks[r.track]) : star;
    }
    case 6:
        return distanceText(r.kyoriRange, r.kyori1, r.kyori2);
    case 7: {
        if (r.babaJotai[0] && r.babaJotai[1] && r.babaJotai[2] && r.babaJotai[3])
            return star;
        static const char *const goings[] = { "良,", "稍,", "重,", "不良" };
        QString t;
        for (int i = 0; i < 4; ++i)
            if (r.babaJotai[size_t(i)])
                t += QString::fromUtf8(goings[i]);
        // Each name but the last carries its own comma: the first and third going build "良,重," and
        // the trailing comma is cut off.
        if (t.endsWith(QLatin1Char(',')))
            t.chop(1);
        return t;
    }
    case 8:
        return r.shubetsuCode == 0 ? star : r.shubetsuName;
    case 9: {
        if (r.jokenCode == 0)
            return star;
        // Class names before the 2019 renaming show as today's names.
        const std::pair<const char *, const char *> renamed[] = { { "５００万円以下", "１勝クラス" },
            { "１０００万円以下", "２勝クラス" }, { "１６００万円以下", "３勝クラス" }, { "500万円以下", "１勝クラス" },
            { "1000万円以下", "２勝クラス" }, { "1600万円以下", "３勝クラス" } };
        // Needs an exact match of the whole name. Only the grid text changes; rec keeps the old
        // name, and SaveToLine() writes it as it was.
        for (const auto &[before, after] : renamed)
            if (r.jokenName == QString::fromUtf8(before))
                return QString::fromUtf8(after);
        return r.jokenName;
    }
    case 10:
        return r.juryoCode == 0 ? star : r.juryoName;
    case 11:
        return distanceText(r.tosuRange, r.tosu1, r.tosu2);
    case 12:
        return rangeText(r.jusokuRitsuRange, r.jusokuRitsu1, r.jusokuRitsu2);
    case 13:
        return rangeText(r.keikenRitsuRange, r.keikenRitsu1, r.keikenRitsu2);
    case 14:
        return betTypeName(static_cast<BetType>(r.kakeshiki));
    case 15:
        // The fixed limit gives way to the factors of column 18 while those are switched on, so
        // its text is hidden even though rec still holds it.
        return r.heikinTekichuRitsuEnabled ? star : rangeText(r.tekichuRitsuRange, r.tekichuRitsu1, r.tekichuRitsu2);
    case 16:
        return rangeText(r.kitaichiRange, r.kitaichi1, r.kitaichi2);
    case 17:
        return rangeText(r.oddsRange, r.odds1, r.odds2);
    case 18: {
        const QString &a = r.heikinTekichuRitsuKeisu1;
        const QString &b = r.heikinTekichuRitsuKeisu2;
        const bool empty = r.heikinTekichuRitsuRange ? (a.isEmpty() && b.isEmpty()) : a.isEmpty();
        if (empty)
            return star;
        // Factors that are entered but switched off stay visible with ×; active ones read like "○
        // 1.2～1.5".
        const QString mark = r.heikinTekichuRitsuEnabled ? QStringLiteral("○") : QStringLiteral("×");
        return mark + QLatin1Char(' ') + (r.heikinTekichuRitsuRange ? fromTo(a, b) : a);
    }
    case 19:
        return r.tekichuRitsuGokeiTHTREnabled
            ? star
            : rangeText(r.tekichuRitsuGokeiRange, r.tekichuRitsuGokei1, r.tekichuRitsuGokei2);
    // Columns 19 and 20 exclude each other: the flag decides which one shows its limits, and the
    // other shows "*".
    case 20:
        if (!r.tekichuRitsuGokeiTHTREnabled)
            return star;
        return QLatin1Char(' ')
            + (r.tekichuRitsuGokeiTHTRRange ? fromTo(r.tekichuRitsuGokeiTHTR1, r.tekichuRitsuGokeiTHTR2)
                                            : r.tekichuRitsuGokeiTHTR1 + QStringLiteral("～"));
    case 21:
        return rangeText(r.kitaichiGokeiRange, r.kitaichiGokei1, r.kitaichiGokei2);
    case 22: {
        static const char *const kinds[] = { "均等", "的中率", "均等払戻" };
        return (r.haibun >= 0 && r.haibun <= 2) ? QString::fromUtf8(kinds[r.haibun]) : QString();
    }
    case 23:
        return r.haibunKingaku;
    case 24:
        return QStringLiteral("単勝率を") + r.tanshoRitsuKeisu + QStringLiteral("乗する");
    case 25:
        return r.oddsKubun == 1 ? QStringLiteral("予測") : QStringLiteral("ﾘｱﾙ");
    case 26:
        if (r.tekichuRitsuChoseiOption == 1)
            return QStringLiteral("減算") + fixedToText(r.tekichuRitsuGensanKeisu);
        if (r.tekichuRitsuChoseiOption == 2)
            return QStringLiteral("調整") + fixedToText(r.tekichuRitsuChoseiKeisu);
        return QStringLiteral("使用しない");
    case 27:
        return number(r.jogenKingaku, 0) != 0 ? r.jogenKingaku.trimmed() : star;
    case 28:
        // Tested before the area, so an account number of 0 shows as not set for local racing too.
        if (r.patNo == 0)
            return QStringLiteral("未設定");
        if (r.tohyoArea != int(VotingArea::Central))
            return QStringLiteral("楽天銀行");
        if (accounts) {
            if (r.patNo >= 1 && r.patNo <= 5)
                return accounts->ipatAccounts[size_t(r.patNo - 1)].name;
            if (r.patNo == 6)
                return accounts->umacaAccount.name;
        }
        // Reached without settings or with a number outside 1 to 6; the bare number is shown
        // instead of a name.
        return QStringLiteral("口座") + QString::number(r.patNo);
    case 29: {
        static const char *const kinds[] = { "通常", "流し", "BOX", "ﾌｫｰﾒｰｼｮﾝ" };
        return (r.hoshiki >= 0 && r.hoshiki <= 3) ? QString::fromUtf8(kinds[r.hoshiki]) : QString();
    }
    case 30:
        return SaveToLine();
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------
// Race query and ranges

RaceQuery TAutoHandleJoken::BuildRaceQuery(const QDate &date) const
{
    // Each ? must be appended in the same order as its value, since the values are bound by
    // position. User text goes in as bound values and not into the SQL.
    RaceQuery q;
    q.sql = QStringLiteral("SELECT * FROM レース詳細 WHERE 開催年月日 = ?");
    q.values << date.toString(Qt::ISODate);
    // An empty list or "0" yields no codes, and the course filter is then left out altogether.
    // Calling ExpandCourseList() first limits the query to the courses of the area.
    const QStringList codes = courseCodes(rec.joCodes);
    if (!codes.isEmpty()) {
        // One mark per code: "0506" gives IN (?,?) with the values 05 and 06.
        QStringList marks;
        for (const QString &c : codes) {
            marks << QStringLiteral("?");
            q.values << c;
        }
        q.sql += QStringLiteral(" AND 競馬場コード IN (") + marks.join(QLatin1Char(',')) + QStringLiteral(") ");
    }
    q.sql += QStringLiteral(" AND (レース番号 >= ? AND レース番号 <= ?)");
    // Comes from PrepareRanges() and not from the texts in rec, so a change to rec is not seen
    // until that has run again.
    q.values << ranges.raceFrom << ranges.raceTo;
    // The values 1, 2 and 3 are those columnText() shows as 芝, ダート and 障害; anything else adds no
    // track filter.
    switch (rec.track) {
    case 1:
        q.sql += QStringLiteral(" AND トラックコード in (10,11,12,13,14,15,16,17,18,19,20,21,22)");
        break;
    case 2:
        q.sql += QStringLiteral(" AND トラックコード in (23,24,25,26,29)");
        break;
    case 3:
        q.sql += QStringLiteral(" AND トラックコード >= 51");
        break;
    default:
        break;
    }
    q.sql += QStringLiteral(" AND (距離 >= ? AND 距離 <= ?)");
    q.values << ranges.distanceFrom << ranges.distanceTo;
    // Code 0 means no restriction, here and in the next two filters.
    if (rec.shubetsuCode != 0) {
        q.sql += QStringLiteral(" AND 競走種別コード = ?");
        q.values << rec.shubetsuCode;
    }
    if (rec.jokenCode != 0) {
        q.sql += QStringLiteral(" AND 競走条件コード最若年条件 = ?");
        q.values << rec.jokenCode;
    }
    if (rec.juryoCode != 0) {
        q.sql += QStringLiteral(" AND 重量種別コード = ?");
        q.values << rec.juryoCode;
    }
    // Races come in order of start time, with the course code settling equal times.
    q.sql += QStringLiteral(" ORDER BY 発走時刻, 競馬場コード");
    return q;
}

void TAutoHandleJoken::PrepareRanges()
{
    const AutoHandleJokenRec &r = rec;
    // Filled from scratch and assigned at the end, so nothing from an earlier condition remains in
    // ranges.
    JokenRanges g;
    // Blank race numbers become 0 and 99, wide enough not to exclude a race.
    g.raceFrom = number(r.raceNo1, 0);
    g.raceTo = number(r.raceNo2, 99);
    if (r.kyoriRange) {
        g.distanceFrom = number(r.kyori1, 0);
        g.distanceTo = number(r.kyori2, 9999);
    } else if (const int v = number(r.kyori1, 0); v != 0) {
        // A single distance means exactly that one: 1600 gives 1600 to 1600. Blank or 0 leaves the
        // initial limits of JokenRanges in place.
        g.distanceFrom = g.distanceTo = v;
    }
    if (r.tosuRange) {
        g.runnersFrom = number(r.tosu1, 0);
        g.runnersTo = number(r.tosu2, 99);
    } else if (const int v = number(r.tosu1, 0); v != 0) {
        g.runnersFrom = g.runnersTo = v;
    }
    g.fillFrom = number(r.jusokuRitsu1, 0);
    // An upper text left over from an earlier range is ignored while the range is off; 101 then
    // stands for no upper limit.
    g.fillTo = r.jusokuRitsuRange ? number(r.jusokuRitsu2, 101) : 101;
    g.experienceFrom = number(r.keikenRitsu1, 0);
    g.experienceTo = r.keikenRitsuRange ? number(r.keikenRitsu2, 101) : 101;
    ranges = g;
}

// ---------------------------------------------------------------------------
// Threshold tests

bool TAutoHandleJoken::TestTekichuRitsu(FixedPoint4 x) const
{
    // The lower limit is included and the upper one is not: with 10～20 a rate of 10 passes and 20
    // fails. Neighbouring ranges therefore never both take the same figure.
    return x >= value(rec.tekichuRitsu1, 0) && (!rec.tekichuRitsuRange || x < value(rec.tekichuRitsu2, fx(999)));
}

bool TAutoHandleJoken::TestHeikinTekichuRitsu(FixedPoint4 average, FixedPoint4 x) const
{
    // The limits are multiples of the average. With average 8 and factors 1.5～2, a rate of 12
    // passes and 16 fails, because the upper product is excluded.
    if (!atLeastProduct(x, value(rec.heikinTekichuRitsuKeisu1, 0), average))
        return false;
    return !rec.heikinTekichuRitsuRange || belowProduct(x, value(rec.heikinTekichuRitsuKeisu2, fx(999999)), average);
}

bool TAutoHandleJoken::TestKitaichi(FixedPoint4 x) const
{
    return x >= value(rec.kitaichi1, 0) && (!rec.kitaichiRange || x < value(rec.kitaichi2, fx(999999)));
}

bool TAutoHandleJoken::TestOdds(FixedPoint4 x) const
{
    // Odds of 0 always fail, even with a blank lower limit that would otherwise let them in. The
    // upper limit is included, unlike in the other tests.
    return x != 0 && x >= value(rec.odds1, 0) && (!rec.oddsRange || x <= value(rec.odds2, fx(999999)));
}

bool TAutoHandleJoken::TestTekichuRitsuGokei(FixedPoint4 x) const
{
    return x >= value(rec.tekichuRitsuGokei1, 0)
        && (!rec.tekichuRitsuGokeiRange || x < value(rec.tekichuRitsuGokei2, fx(999)));
}

bool TAutoHandleJoken::TestTekichuRitsuGokeiTHTR(FixedPoint4 average, FixedPoint4 x) const
{
    // Works like TestHeikinTekichuRitsu() but on the total; a blank first factor counts as 0 and a
    // blank second one as 55.
    if (!atLeastProduct(x, value(rec.tekichuRitsuGokeiTHTR1, 0), average))
        return false;
    return !rec.tekichuRitsuGokeiTHTRRange || belowProduct(x, value(rec.tekichuRitsuGokeiTHTR2, fx(55)), average);
}

bool TAutoHandleJoken::TestKitaichiGokei(FixedPoint4 x) const
{
    return x >= value(rec.kitaichiGokei1, 0) && (!rec.kitaichiGokeiRange || x < value(rec.kitaichiGokei2, fx(999999)));
}

// ---------------------------------------------------------------------------
// Area tables

QString TAutoHandleJoken::areaName(int area)
{
    return validArea(area) ? QString::fromUtf8(Areas[area].name) : QString();
}

QString TAutoHandleJoken::allCourses(int area)
{
    return validArea(area) ? QString::fromLatin1(Areas[area].all) : QString();
}

int TAutoHandleJoken::allCoursesCount(int area)
{
    // Two characters per code: the 20 characters of area 0 make 10 courses.
    return int(allCourses(area).size() / 2);
}

QString TAutoHandleJoken::ExpandAllCourses(int area, const QString &list)
{
    // Only "0" is expanded; an empty list comes back empty.
    return list == QLatin1String("0") ? allCourses(area) : list;
}

bool TAutoHandleJoken::IsAllCourses(int area, int count)
{
    return validArea(area) && count == allCoursesCount(area);
}

// Tests number ranges rather than the lists in Areas, so a code can belong to an area without
// being in its list: 11 is accepted for area 1.
bool TAutoHandleJoken::courseInArea(int area, int c)
{
    switch (area) {
    case 0:
        return c >= 1 && c <= 10;
    case 1:
        return c >= 11 && c <= 84;
    case 2:
        return c >= 42 && c <= 45;
    case 3:
        return (c >= 11 && c <= 41) || (c >= 46 && c <= 83);
    default:
        return false;
    }
}

QStringList TAutoHandleJoken::courseCodes(const QString &list)
{
    QStringList out;
    // Reads two characters at a time and ignores an odd one at the end, so "0" gives no codes.
    // Repeats are dropped and the first order is kept: "050605" gives 05 and 06.
    for (qsizetype i = 0; i + 2 <= list.size(); i += 2) {
        const QString c = list.mid(i, 2);
        if (!out.contains(c))
            out << c;
    }
    return out;
}

} // namespace mirvek
