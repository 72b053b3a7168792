#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

#include "base/fixedpoint.h"
#include "simulation/conditioncheck.h"
#include "simulation/conditionset.h"
#include "simulation/racequery.h"

namespace mirvek {

class TConfig;

/** Voting areas of an auto-vote condition. */
enum class VotingArea : int {
    None = -1,
    Central = 0, ///< 中央
    Local = 1, ///< 地方
    SouthKanto = 2, ///< 南関東
    OtherLocal = 3, ///< 南関東以外の地方
};

/**
 * The record of one auto-vote condition: the 133 fields of its line, held
 * the way the editor holds them (range bounds as typed texts, codes, flags).
 * The horse-selection block (fields 30-98) uses the simulation's rule type,
 * so the subject-horse dialog edits both kinds of condition.
 */
struct AutoHandleJokenRec
{
    QString reserved; ///< 0: carried through unchanged
    bool enabled = false; ///< 1: 対象
    int tohyoArea = 0; ///< 2: VotingArea; -1 not chosen
    QString joCodes; ///< 3: concatenated two-digit course codes; "0" or empty = every course of the area
    int track = 0; ///< 4: 0 any, 1 芝, 2 ダート, 3 障害
    bool kyoriRange = false; ///< 5
    QString kyori1, kyori2; ///< 6, 7
    std::array<bool, 4> babaJotai {}; ///< 8-11: 良, 稍重, 重, 不良
    int shubetsuCode = 0; ///< 12: 競走種別コード, 0 any
    QString shubetsuName; ///< 13
    int jokenCode = 0; ///< 14: 0, 5, 10, 16, 701, 703, 999
    QString jokenName; ///< 15
    int juryoCode = 0; ///< 16: 重量種別コード, 0 any
    QString juryoName; ///< 17
    bool tosuRange = false; ///< 18
    QString tosu1, tosu2; ///< 19, 20
    QString raceNo1, raceNo2; ///< 21, 22
    bool jusokuRitsuRange = false; ///< 23
    QString jusokuRitsu1, jusokuRitsu2; ///< 24, 25
    bool keikenRitsuRange = false; ///< 26
    QString keikenRitsu1, keikenRitsu2; ///< 27, 28
    int hoshiki = 0; ///< 29: Composition
    // 30-98: horse selection
    SubjectHorseRule tsuJo; ///< 30-37 (no expected-value range)
    SubjectHorseRule nagashiJiku; ///< 38-47
    SubjectHorseRule nagashiAite; ///< 48-57
    bool nagashiMulti = false; ///< 58
    SubjectHorseRule box; ///< 59-68
    std::array<SubjectHorseRule, 3> frm; ///< 69-78, 79-88, 89-98
    int kakeshiki = 0; ///< 99: bet type 1-8
    bool tekichuRitsuRange = false; ///< 100
    QString tekichuRitsu1, tekichuRitsu2; ///< 101, 102
    bool heikinTekichuRitsuEnabled = false; ///< 103
    bool heikinTekichuRitsuRange = false; ///< 104
    QString heikinTekichuRitsuKeisu1, heikinTekichuRitsuKeisu2; ///< 105, 106
    bool kitaichiRange = false; ///< 107
    QString kitaichi1, kitaichi2; ///< 108, 109
    bool oddsRange = false; ///< 110
    QString odds1, odds2; ///< 111, 112
    bool tekichuRitsuGokeiRange = false; ///< 113
    QString tekichuRitsuGokei1, tekichuRitsuGokei2; ///< 114, 115
    bool tekichuRitsuGokeiTHTREnabled = false; ///< 116
    bool tekichuRitsuGokeiTHTRRange = false; ///< 117
    QString tekichuRitsuGokeiTHTR1, tekichuRitsuGokeiTHTR2; ///< 118, 119
    bool kitaichiGokeiRange = false; ///< 120
    QString kitaichiGokei1, kitaichiGokei2; ///< 121, 122
    QString tanshoRitsuKeisu; ///< 123: win-rate exponent, 1-20
    int tekichuRitsuChoseiOption = 0; ///< 124: 0 none, 1 subtract, 2 scale
    FixedPoint4 tekichuRitsuGensanKeisu = 0; ///< 125
    FixedPoint4 tekichuRitsuChoseiKeisu = 0; ///< 126
    int haibun = 0; ///< 127: 0 均等買い, 1 的中率買い, 2 均等払い戻し
    QString haibunKingaku; ///< 128
    int oddsKubun = 0; ///< 129: 0 real, 1 predicted
    QString jogenKingaku; ///< 130: cap amount, empty = none
    int jogenKingakuKubun = 0; ///< 131
    int patNo = 0; ///< 132: voting account 1-6, 0 none

    bool operator==(const AutoHandleJokenRec &) const = default;
};

/** The first failure of the editor's checks: the message and the field whose control takes the focus. */
struct JokenCheck
{
    QString message; ///< empty when everything passed
    int field = -1; ///< field number of the offending control (-1: none)
    bool ok() const { return message.isEmpty(); }
};

/** The derived integer ranges of a condition (PrepareRanges). */
struct JokenRanges
{
    int raceFrom = 0, raceTo = 99;
    int distanceFrom = 0, distanceTo = 9999;
    int runnersFrom = 0, runnersTo = 99;
    int fillFrom = 0, fillTo = 101; ///< from <= rate < to
    int experienceFrom = 0, experienceTo = 101;
};

/**
 * An auto-vote condition: the record, its one-line text form, the editor's
 * checks, the grid texts, the race query and the threshold tests of the bet
 * builder. The rows themselves live as lines; one instance is loaded with the
 * row that is needed.
 */
class TAutoHandleJoken
{
public:
    static constexpr int FieldCount = 133;
    static constexpr int GridColumns = 30; ///< columns 1..29 shown, 30 holds the line

    AutoHandleJokenRec rec;
    JokenRanges ranges;

    /**
     * Resets the fields the editor fills (all but field 0, the course list,
     * the bet construction, the cap rule and the horse selection) and sets the
     * voting account to defaultAccount.
     */
    void Clear(int defaultAccount = 0);
    void ClearHorseSelection();
    void SetDefaultCourses() { rec.joCodes = QStringLiteral("0"); }

    /** Fills every field from a line; a line without fields leaves the record unchanged (false). */
    bool LoadFromLine(const QString &line);
    QString SaveToLine() const;

    /** The 133 field texts in line order, and back (missing fields read as empty). */
    QStringList fields() const;
    void setFields(const QStringList &fields);

    /**
     * The checks of the editor's form-to-record copy in their order, then the
     * bet construction against the bet type. accounts answers the account
     * check (null: every account counts as set up). The record must already
     * hold the form's values; a non-central area sets the account to 1.
     */
    JokenCheck Validate(const TConfig *accounts);
    /** The bet construction against the bet type; empty when allowed. */
    static QString compositionMessage(int betType, int hoshiki);

    /** Display text of grid column col (1..29); column 3 first expands an every-course list (see ExpandCourseList). */
    QString columnText(int col, const TConfig *accounts = nullptr) const;
    /** Header of grid column col (0..30). */
    static QString columnHeader(int col);
    /** Replaces a course list of "0" or empty by the area's every-course list; true when it changed. */
    bool ExpandCourseList();

    /** The races of a meeting date this condition applies to, as one parameterised statement. */
    RaceQuery BuildRaceQuery(const QDate &date) const;
    void PrepareRanges();

    bool TestTekichuRitsu(FixedPoint4 x) const;
    bool TestHeikinTekichuRitsu(FixedPoint4 average, FixedPoint4 x) const;
    bool TestKitaichi(FixedPoint4 x) const;
    bool TestOdds(FixedPoint4 x) const;
    bool TestTekichuRitsuGokei(FixedPoint4 x) const;
    bool TestTekichuRitsuGokeiTHTR(FixedPoint4 average, FixedPoint4 x) const;
    bool TestKitaichiGokei(FixedPoint4 x) const;
    /** The horse-selection block as the simulation's condition set holds it (the shared subject-horse rules). */
    TSimulationJoken horseSelection() const;
    /** The same thresholds in the form the shared bet builder applies them. */
    ExtractionFilter extractionFilter() const;

    // ---- Area tables ----
    static QString areaName(int area);
    /** Every-course list of an area ("01020304050607080910" for 中央), empty for an unknown area. */
    static QString allCourses(int area);
    static int allCoursesCount(int area);
    static QString ExpandAllCourses(int area, const QString &list);
    static bool IsAllCourses(int area, int count);
    /** True when the course code lies in the area's codes. */
    static bool courseInArea(int area, int courseCode);
    /** The two-digit codes of a course list, distinct, in list order ("0" gives none). */
    static QStringList courseCodes(const QString &list);

    /** Integer of a text with a default for empty or non-numeric text ("*" too). */
    static int number(const QString &text, int def);
    /** Decimal of a text as fixed point with a default. */
    static FixedPoint4 value(const QString &text, FixedPoint4 def);
    /** A text bound that counts as given: non-empty after trimming and not "*". */
    static bool isSet(const QString &text);
};

} // namespace mirvek
