/*
 * Turns the texts of a simulation condition into checked numbers, or into one message about the
 * first problem found. ValidateConditions wraps checkConditions, which resolves dates, distance,
 * field size, race numbers and rates, lets ExtractionFilter::build handle the hit rate, expected
 * value and odds limits, then checks bet type, amount and choices. An empty QString means success
 * throughout, and results gather in locals copied out only at the end, so a failed check leaves
 * the caller's objects as they were. Decimal limits become integers scaled by 10000, which the
 * accept methods compare with rates in the same scale.
 */
#include "simulation/conditioncheck.h"

#include <QLocale>

#include <cmath>
#include <exception>
#include <typeinfo>

#include "app/errorlog.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "simulation/conditionset.h"

namespace mirvek {
namespace {

// Upper ends for an empty To field, in the unit the user types; toFixedPoint4 scales them later,
// so 999 becomes 9990000. It lies above the 100 allowed in HitRateFrom, so an empty To cannot fail
// the order check.
constexpr double HitRateToDefault = 999;
constexpr double WideToDefault = 999999;
// With the range on and To empty, a From at or below this passes the order check; a larger one is
// refused as a bad range.
constexpr double OddsToDefault = 99999999;
// Above the 300 that TotalHitRateFrom may hold, for the same reason as the hit rate default.
constexpr double TotalToDefault = 999;

// Base 10 after trimming. Text such as "1.5" or a number too large for int fails and leaves *value
// untouched; callers here start it at 0.
bool parseInteger(const QString &text, int *value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        *value = v;
    return ok;
}

// Text of blanks only counts as not entered, so it takes the default instead of failing as a
// number.
bool filled(const QString &text)
{
    return !text.trimmed().isEmpty();
}

/** A date field: empty or "*" is 0 (not given); false when it is neither a number nor that. */
bool dateField(const QString &text, int *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("*")) {
        *value = 0;
        return true;
    }
    return parseInteger(t, value);
}

// Returns a message, or an empty string with *out set. Missing parts widen the period: 2010 and
// month 5 without a day give 2010-05-01 for the from side and 2010-05-31 for the to side.
QString resolveSide(const QString &yy, const QString &mm, const QString &dd, bool from, QDate *out)
{
    int y = 0, m = 0, d = 0;
    if (!dateField(yy, &y))
        return QStringLiteral("年を正しく指定して下さい");
    if (!dateField(mm, &m))
        return QStringLiteral("月を正しく指定して下さい");
    if (!dateField(dd, &d))
        return QStringLiteral("日を正しく指定して下さい");
    // A smaller unit needs the larger ones. A typed 0 counts as not given here, because dateField
    // yields 0 for empty text and "*" too.
    if (m != 0 && y == 0)
        return QStringLiteral("月を指定する場合は年の指定も必要です");
    if (d != 0 && y == 0)
        return QStringLiteral("日を指定する場合は年の指定も必要です");
    if (d != 0 && m == 0)
        return QStringLiteral("日を指定する場合は月の指定も必要です");
    const QString invalid = QStringLiteral("日付の値が不正です");
    // Four-digit years only: the dates are compared as text in the database.
    if (y < 0 || y > 9999 || m < 0 || m > 12 || d < 0)
        return invalid;
    // Catches days the month lacks, such as 30 February. Without a day there is nothing to test,
    // since the defaults below fit the month.
    if (d != 0 && !QDate::isValid(y, m, d))
        return invalid;
    if (from) {
        // A year up to 1985 becomes 1986-01-01 whatever month and day were typed, so 1985/12/31
        // also starts there.
        if (y == 0 || y <= 1985)
            *out = QDate(1986, 1, 1);
        else
            *out = QDate(y, m == 0 ? 1 : m, d == 0 ? 1 : d);
    } else {
        // No year leaves the period open until the end of 2099. A month without a day ends on its
        // real last day: 2024 and 2 give 29 February.
        if (y == 0)
            *out = QDate(2099, 12, 31);
        else if (m == 0)
            *out = QDate(y, 12, 31);
        else if (d == 0)
            *out = QDate(y, m, QDate(y, m, 1).daysInMonth());
        else
            *out = QDate(y, m, d);
    }
    return out->isValid() ? QString() : invalid;
}

/** Distance and field size: positive numbers, one field or a from/to pair. */
QString countRange(const QString &f1, const QString &f2, bool range, int defTo, const QString &valueMsg,
    const QString &rangeMsg, int *from, int *to)
{
    int a = 0, b = 0;
    const bool has1 = filled(f1), has2 = filled(f2);
    // Zero is refused when typed; a from of 0 arises only from an empty field.
    if (has1 && (!parseInteger(f1, &a) || a <= 0))
        return valueMsg;
    // The second field is looked at only while the range is on, so leftover text in it cannot
    // block the search.
    if (range && has2 && (!parseInteger(f2, &b) || b <= 0))
        return valueMsg;
    // With the range off a single value is an exact match: "1600" gives 1600 to 1600, and an empty
    // field gives 0 to defTo.
    if (range) {
        *from = has1 ? a : 0;
        *to = has2 ? b : defTo;
    } else if (has1) {
        *from = *to = a;
    } else {
        *from = 0;
        *to = defTo;
    }
    // Equal ends are valid here, unlike in rateRange, where the upper end is exclusive.
    return *to < *from ? rangeMsg : QString();
}

/** Fill and experience rate: from <= rate < to over 0..101. */
QString rateRange(const QString &f1, const QString &f2, bool range, const QString &name, int *from, int *to)
{
    int a = 0, b = 0;
    const bool has1 = filled(f1), has2 = filled(f2);
    // From stops at 100 while To may reach 101, so that 100 to 101 can select exactly 100 under
    // the exclusive upper end.
    if (has1 && (!parseInteger(f1, &a) || a < 0 || a > 100))
        return name + QStringLiteral("の値が不正です（100以下の整数を入力して下さい）");
    if (range && has2 && (!parseInteger(f2, &b) || b < 0 || b > 101))
        return name + QStringLiteral("の値が不正です（101以下の整数を入力して下さい）");
    *from = has1 ? a : 0;
    *to = (range && has2) ? b : 101;
    // With the range off the upper end is 101, so a single value is a minimum, not an exact match
    // as in countRange. Equal ends would select nothing and are refused.
    return *from >= *to ? name + QStringLiteral("の範囲指定が不正です") : QString();
}

// Returns false only for text that is entered but not a usable number; *v then keeps its earlier
// value.
bool valueOr(const QString &text, double def, double *v)
{
    if (!filled(text)) {
        *v = def;
        return true;
    }
    return parseDecimal(text, v);
}

// Both bounds are inclusive, and empty text passes because valueOr supplies a default for it
// later.
bool within(const QString &text, double lo, double hi)
{
    double v = 0;
    if (!filled(text))
        return true;
    return parseDecimal(text, &v) && v >= lo && v <= hi;
}

} // namespace

// Rounds to the nearest 1/10000, halves away from zero: 1.5 becomes 15000. Integer limits make
// boundary comparisons exact. The 1e12 cap in parseDecimal keeps the product near 1e16, within
// long long.
FixedPoint4 toFixedPoint4(double value)
{
    return std::llround(value * 10000.0);
}

bool parseDecimal(const QString &text, double *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    // The C locale fixes the decimal point as ".", so a condition reads the same under any system
    // language.
    const double v = QLocale::c().toDouble(t, &ok);
    // Infinity and NaN are refused as well, since neither can be rounded to an integer limit.
    // *value is written only on success.
    if (!ok || !std::isfinite(v) || std::fabs(v) > 1e12)
        return false;
    *value = v;
    return true;
}

// *range is written only when both sides resolve; a problem on the from side is reported before
// the to side is read.
QString resolveDateRange(const TSimulationJoken &j, DateRange *range)
{
    DateRange r;
    QString msg = resolveSide(j.yy1, j.mm1, j.dd1, true, &r.from);
    if (msg.isEmpty())
        msg = resolveSide(j.yy2, j.mm2, j.dd2, false, &r.to);
    if (msg.isEmpty())
        *range = r;
    return msg;
}

// Checks one field by itself, without its partner; build compares From with To afterwards. Empty
// text passes for every field.
QString frameFieldMessage(FrameField field, const QString &text)
{
    switch (field) {
    case FrameField::HitRateFrom:
        return within(text, 0, 100) ? QString() : QStringLiteral("的中率の値が不正です");
    case FrameField::HitRateTo:
        // One more than From allows: build demands From below To, so a From of 100 needs a To of
        // 101.
        return within(text, 0, 101) ? QString() : QStringLiteral("的中率の値が不正です");
    case FrameField::EvFrom:
    case FrameField::EvTo:
        return within(text, 0, 1e12) ? QString() : QStringLiteral("期待値の値が不正です");
    // Odds start at 1, so a typed 0 is an error although an empty From resolves to 0.
    case FrameField::OddsFrom:
    case FrameField::OddsTo:
        return within(text, 1, 1e12) ? QString() : QStringLiteral("オッズの値が不正です");
    case FrameField::TotalHitRateFrom:
        return within(text, 0, 300) ? QString() : QStringLiteral("的中率合計の値が不正です");
    case FrameField::TotalHitRateTo:
        return within(text, 0, 301) ? QString() : QStringLiteral("的中率合計の値が不正です");
    case FrameField::TotalRelativeFactor1:
        return within(text, 0, 54) ? QString() : QStringLiteral("的中率合計（単平均的率×ｎ指定）の値が不正です");
    case FrameField::TotalRelativeFactor2:
        return within(text, 0, 55) ? QString() : QStringLiteral("的中率合計（単勝平均的中率×ｎ指定）の値が不正です");
    case FrameField::TotalEvFrom:
    case FrameField::TotalEvTo:
        return within(text, 0, 1e12) ? QString() : QStringLiteral("期待値合計の値が不正です");
    }
    return {};
}

// The order is compared only when both coefficients are entered, and equal ones are refused. An
// empty coefficient is left to the default limits in build.
QString relativeCoefficientsMessage(const QString &coefficient1, const QString &coefficient2)
{
    const QString msg = QStringLiteral("平均的中率の指定が不正です");
    constexpr double Max = 999999.9999;
    if (!within(coefficient1, 0, Max) || !within(coefficient2, 0, Max))
        return msg;
    double a = 0, b = 0;
    if (filled(coefficient1) && filled(coefficient2) && parseDecimal(coefficient1, &a) && parseDecimal(coefficient2, &b)
        && !(a < b))
        return msg;
    return {};
}

// Relative and absolute limits exclude each other, separately for the hit rate and its total; only
// the active variant is checked. *filter is assigned after the last check.
QString ExtractionFilter::build(const TSimulationJoken &j, ExtractionFilter *filter)
{
    ExtractionFilter f;
    f.relativeHitRate = j.heikinTekichuRitsuEnabled;
    f.relativeTotal = j.tekichuRitsuGokeiTHTREnabled;

    // Field checks of the fields in use, in the order of the frame.
    struct FieldCheck
    {
        bool used;
        FrameField field;
        const QString &text;
    };
    // Row order decides which message appears when several fields are wrong. The rows refer to
    // strings inside j, so j must outlive the table.
    const FieldCheck fields[] = {
        { !f.relativeHitRate, FrameField::HitRateFrom, j.tekichuRitsu1 },
        { !f.relativeHitRate && j.tekichuRitsuRange, FrameField::HitRateTo, j.tekichuRitsu2 },
        { true, FrameField::EvFrom, j.kitaichi1 },
        { j.kitaichiRange, FrameField::EvTo, j.kitaichi2 },
        { true, FrameField::OddsFrom, j.odds1 },
        { j.oddsRange, FrameField::OddsTo, j.odds2 },
        { !f.relativeTotal, FrameField::TotalHitRateFrom, j.tekichuRitsuGokei1 },
        { !f.relativeTotal && j.tekichuRitsuGokeiRange, FrameField::TotalHitRateTo, j.tekichuRitsuGokei2 },
        { f.relativeTotal, FrameField::TotalRelativeFactor1, j.tekichuRitsuGokeiTHTR1 },
        { f.relativeTotal && j.tekichuRitsuGokeiTHTRRange, FrameField::TotalRelativeFactor2, j.tekichuRitsuGokeiTHTR2 },
        { true, FrameField::TotalEvFrom, j.kitaichiGokei1 },
        { j.kitaichiGokeiRange, FrameField::TotalEvTo, j.kitaichiGokei2 },
    };
    for (const FieldCheck &c : fields) {
        if (!c.used)
            continue;
        const QString msg = frameFieldMessage(c.field, c.text);
        if (!msg.isEmpty())
            return msg;
    }
    if (f.relativeHitRate) {
        // With the range off an empty string replaces the second coefficient, so leftover text
        // there is neither parsed nor compared.
        const QString msg = relativeCoefficientsMessage(
            j.heikinTekichuRitsuKeisu1, j.heikinTekichuRitsuRange ? j.heikinTekichuRitsuKeisu2 : QString());
        if (!msg.isEmpty())
            return msg;
    }

    // Range checks; the field checks above made every used text a number.
    auto resolve = [](const QString &t1, const QString &t2, bool range, double defTo, Range *r) {
        // Fields not in use were skipped above and may hold any text; their results are ignored
        // here and a or b stays 0. Such a limit must not be applied, so test the range and
        // relative flags before reading it.
        double a = 0, b = 0;
        valueOr(t1, 0, &a);
        valueOr(t2, defTo, &b);
        r->from = toFixedPoint4(a);
        r->to = toFixedPoint4(b);
        r->range = range;
    };
    resolve(
        j.heikinTekichuRitsuKeisu1, j.heikinTekichuRitsuKeisu2, j.heikinTekichuRitsuRange, WideToDefault, &f.relative);
    resolve(j.tekichuRitsu1, j.tekichuRitsu2, j.tekichuRitsuRange, HitRateToDefault, &f.hitRate);
    // Example: "1.2" with an empty To gives from 12000 and to 9999990000.
    resolve(j.kitaichi1, j.kitaichi2, j.kitaichiRange, WideToDefault, &f.ev);
    resolve(j.odds1, j.odds2, j.oddsRange, OddsToDefault, &f.odds);
    resolve(j.tekichuRitsuGokei1, j.tekichuRitsuGokei2, j.tekichuRitsuGokeiRange, TotalToDefault, &f.total);
    resolve(j.tekichuRitsuGokeiTHTR1, j.tekichuRitsuGokeiTHTR2, j.tekichuRitsuGokeiTHTRRange, WideToDefault,
        &f.totalRelative);
    resolve(j.kitaichiGokei1, j.kitaichiGokei2, j.kitaichiGokeiRange, WideToDefault, &f.totalEv);

    if (f.relativeHitRate && f.relative.range && f.relative.from >= f.relative.to)
        return QStringLiteral("平均的中率の範囲指定が不正です");
    if (!f.relativeHitRate && f.hitRate.range && f.hitRate.from >= f.hitRate.to)
        return QStringLiteral("的中率の範囲指定が不正です");
    if (f.ev.range && f.ev.from >= f.ev.to)
        return QStringLiteral("期待値の範囲指定が不正です");
    // Odds alone allow equal ends, so 5.0 to 5.0 is accepted; the other ranges need From strictly
    // below To.
    if (f.odds.range && f.odds.from > f.odds.to)
        return QStringLiteral("オッズの範囲指定が不正です");
    if (!f.relativeTotal && f.total.range && f.total.from >= f.total.to)
        return QStringLiteral("的中率合計の範囲指定が不正です");
    if (f.relativeTotal && f.totalRelative.range && f.totalRelative.from >= f.totalRelative.to)
        return QStringLiteral("的中率合計（単平均的率指定）の範囲指定が不正です");
    if (f.totalEv.range && f.totalEv.from >= f.totalEv.to)
        return QStringLiteral("期待値合計の範囲指定が不正です");
    *filter = f;
    return {};
}

namespace {

// A coefficient (× 10000) times an average percentage, as FixedPoint4.
FixedPoint4 scaled(FixedPoint4 coefficient, double average)
{
    // The average is a plain percentage, so the product keeps the coefficient's scale: 1.5 is
    // stored as 15000, and an average of 8.0 gives 120000, meaning 12%.
    return std::llround(static_cast<double>(coefficient) * average);
}

} // namespace

// From is inclusive and To exclusive; without a range there is no upper limit. With coefficients 1
// and 1.5 and an average of 8.0, rates from 80000 up to 119999 pass.
bool ExtractionFilter::HitRateAcceptsRelative(double average, FixedPoint4 rate) const
{
    if (rate < scaled(relative.from, average))
        return false;
    return !relative.range || rate < scaled(relative.to, average);
}

// Meant for filters with relativeTotal false; otherwise build has not validated total and its
// limits may be meaningless.
bool ExtractionFilter::TotalHitRateAccepts(FixedPoint4 sum) const
{
    return halfOpen(total, sum);
}

// Same bounds as HitRateAcceptsRelative, but scaled from the average passed as tanshoAverage and
// compared with a sum of rates.
bool ExtractionFilter::TotalHitRateAcceptsRelative(double tanshoAverage, FixedPoint4 sum) const
{
    if (sum < scaled(totalRelative.from, tanshoAverage))
        return false;
    return !totalRelative.range || sum < scaled(totalRelative.to, tanshoAverage);
}

// totalEv has no relative variant, so build validates it in both modes.
bool ExtractionFilter::TotalEvAccepts(FixedPoint4 meanEv) const
{
    return halfOpen(totalEv, meanEv);
}

// Stops at the first problem and returns its message. Either output pointer may be null when the
// caller wants only the check.
QString checkConditions(const TSimulationJoken &j, SearchRanges *ranges, ExtractionFilter *filter)
{
    SearchRanges r;
    QString msg = resolveDateRange(j, &r.dates);
    if (!msg.isEmpty())
        return msg;
    msg = countRange(j.kyori1, j.kyori2, j.kyoriRange, 9999, QStringLiteral("距離の値が不正です"),
        QStringLiteral("距離の範囲指定が不正です"), &r.distanceFrom, &r.distanceTo);
    if (!msg.isEmpty())
        return msg;
    if (!(j.babaJotai[0] || j.babaJotai[1] || j.babaJotai[2] || j.babaJotai[3]))
        return QStringLiteral("対象となる馬場状態が一つも指定されていません");
    msg = countRange(j.tosu1, j.tosu2, j.tosuRange, 99, QStringLiteral("頭数の値が不正です"),
        QStringLiteral("頭数の範囲指定が不正です"), &r.headsFrom, &r.headsTo);
    if (!msg.isEmpty())
        return msg;

    // Race numbers have no range switch: both fields are always read. "5" alone means 5 to 12, and
    // "13" alone fails the order check because the upper end defaults to 12.
    const QString raceMsg = QStringLiteral("レースの値が不正です");
    int a = 0, b = 0;
    if (filled(j.raceNo1) && (!parseInteger(j.raceNo1, &a) || a <= 0))
        return raceMsg;
    if (filled(j.raceNo2) && (!parseInteger(j.raceNo2, &b) || b <= 0))
        return raceMsg;
    r.raceFrom = filled(j.raceNo1) ? a : 0;
    r.raceTo = filled(j.raceNo2) ? b : 12;
    if (r.raceTo < r.raceFrom)
        return QStringLiteral("レースの範囲指定が不正です");

    msg = rateRange(
        j.jusokuRitsu1, j.jusokuRitsu2, j.jusokuRitsuRange, QStringLiteral("充足率"), &r.fillFrom, &r.fillTo);
    if (!msg.isEmpty())
        return msg;
    msg = rateRange(j.keikenRitsu1, j.keikenRitsu2, j.keikenRitsuRange, QStringLiteral("経験率"), &r.experienceFrom,
        &r.experienceTo);
    if (!msg.isEmpty())
        return msg;

    // An empty exponent counts as 1.0; anything typed must be a number in range.
    if (!valueOr(j.tanshoRitsuKeisu, 1.0, &r.exponent) || r.exponent < 1.0 || r.exponent > 20.0)
        return QStringLiteral("単勝率係数は1～20にしてください");

    ExtractionFilter f;
    msg = ExtractionFilter::build(j, &f);
    if (!msg.isEmpty())
        return msg;
    if (j.betType() == 0)
        return QStringLiteral("馬券種類が選択されていません");
    // Parsed only to prove that it is a whole number from 1 to 999999; the value is not handed
    // back through ranges or filter.
    int amount = 0;
    if (!parseInteger(j.haibunKingaku, &amount) || amount <= 0 || amount > 999999)
        return QStringLiteral("配分金額の値が不正です");

    // Choices that a hand-edited condition file can leave unselected.
    struct Choice
    {
        // A negative index means nothing is selected; the name is placed in the message so the
        // user can find the setting.
        int index;
        const char16_t *name;
    };
    const Choice choices[] = {
        { j.hoshiki, u"シミュレーション馬券構成区分" },
        { j.oddsKubunIndex, u"使用ｵｯｽﾞ" },
        { j.kingakuHaibunIndex, u"金額配分" },
        { j.tekichuRitsuChoseiOptionIndex, u"的中率調整オプション" },
        { j.shukeiTanniIndex, u"集計単位" },
    };
    for (const Choice &c : choices)
        if (c.index < 0)
            return QStringLiteral("「") + QString::fromUtf16(c.name) + QStringLiteral("」が選択されていません");

    // Reached only after every check has passed, so the caller never gets ranges from a condition
    // whose filter failed.
    if (ranges)
        *ranges = r;
    if (filter)
        *filter = f;
    return {};
}

// False covers both a refused condition and an exception. A refusal is shown through messenger, an
// exception goes only to errorLog, and either pointer may be null.
bool ValidateConditions(const TSimulationJoken &j, Messenger *messenger, TErrorLog *errorLog, SearchRanges *ranges,
    ExtractionFilter *filter)
{
    try {
        const QString msg = checkConditions(j, ranges, filter);
        if (msg.isEmpty())
            return true;
        if (messenger)
            messenger->warning(msg);
        return false;
    } catch (const std::exception &e) {
        if (errorLog)
            errorLog->error(rc::Unexpected, QStringLiteral("馬券購入シミュレーション - 検索条件チェック"), QString(),
                QString::fromUtf8(typeid(e).name()) + QLatin1Char(' ') + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace mirvek
