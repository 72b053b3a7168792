#pragma once

#include <QString>

#include <array>

namespace mirvek {

class IniFile;
class Messenger;

/** How the bets of a race are composed (radio group "シミュレーション馬券構成区分"). */
enum class Composition : int {
    Tsujo = 0, ///< 通常
    Nagashi = 1, ///< 流し
    Box = 2, ///< BOX
    Formation = 3, ///< ﾌｫｰﾒｰｼｮﾝ
};

/**
 * One group of subject-horse criteria, held as the texts typed in the dialog.
 * Empty texts take their defaults when the rule is used.
 */
struct SubjectHorseRule
{
    QString rankFrom; ///< 指数順位 from (1..24, default 1)
    QString rankTo; ///< 指数順位 to (1..99, default 99)
    int rateKind = 0; ///< 0 単勝率, 1 連勝率, 2 複勝率
    QString rateFrom; ///< percent
    QString rateTo;
    QString evFrom; ///< 単勝 expected value, percent (not used by 通常)
    QString evTo;
    bool average = false; ///< "単勝平均的中率 × " replaces the rate range
    QString factor1;
    QString factor2;

    void clear() { *this = SubjectHorseRule {}; }
    bool operator==(const SubjectHorseRule &) const = default;
};

/**
 * A simulation condition set: race search conditions, bet extraction
 * conditions, the composition with its subject-horse rules and the run
 * options. Everything is held the way the screen holds it (texts as typed,
 * list positions, flags), so a condition file written back keeps what was
 * read. The race-day scheduler reads the same files.
 */
class TSimulationJoken
{
public:
    static constexpr int AreaCount = 4; ///< 中央, 地方, 南関東, 南関東以外の地方
    static constexpr int TrackListCount = 4; ///< empty, 芝, ダート, 障害
    static constexpr int ConditionListCount = 7; ///< empty + six classes
    static constexpr int BetTypeCount = 8;

    TSimulationJoken();

    /** All texts empty, list positions 0, flags off, subject-horse rules cleared. */
    void clear();
    /** The values a condition file without any entry loads as. */
    void setDefaults();

    /**
     * Reads a condition file. Missing entries take their defaults; a list
     * position outside its list becomes -1 (unselected). A file that cannot
     * be read or holds bytes that are not Shift-JIS changes nothing: the
     * reason goes to the messenger (when given) and the result is false.
     */
    bool load(const QString &fileName, Messenger *messenger = nullptr);
    /**
     * Writes the condition file. Entries of an existing file that this
     * program does not know are kept. False (with a message) when the file
     * could not be written; the old file is then untouched.
     */
    bool save(const QString &fileName, Messenger *messenger = nullptr) const;

    /** setDefaults() with the settings file's own defaults (単勝率係数 4.0, both 的中率 factors 1). */
    void setSettingsDefaults();

    /** Reads or writes the section "SimulationJoken" of a condition file held in memory. */
    void readFrom(const IniFile &ini);
    void writeTo(IniFile &ini) const;
    /** The last screen state in the settings file (section "CustomSetting"), with its own entry names. */
    void readSettings(const IniFile &ini);
    void writeSettings(IniFile &ini) const;
    /**
     * Adds the screen-state entries missing from a settings file at their
     * defaults (an unselected condition as -1), leaving the others as they are.
     */
    static void writeMissingSettings(IniFile &ini);

    /** Condition code stored in a file for a condition-list position, and back. */
    static int conditionFileCode(int position);
    static int conditionPositionFromFileCode(int code);
    /** 競走条件コード最若年条件 searched for a condition-list position (0 = not set). */
    static int conditionQueryCode(int position);

    /** BetType 1..8, or 0 when no bet type is selected. */
    int betType() const { return (kakeshikiIndex >= 0 && kakeshikiIndex < BetTypeCount) ? kakeshikiIndex + 1 : 0; }
    Composition composition() const { return static_cast<Composition>(hoshiki); }

    // Race search conditions
    QString yy1, mm1, dd1, yy2, mm2, dd2;
    int tohyoAreaIndex = 0;
    int jomeiIndex = -1; ///< position in the course list; 0 is the empty item
    QString courseCode; ///< code of the selected course (set by the screen; not stored in files)
    int trackIndex = -1;
    QString kyori1, kyori2;
    bool kyoriRange = false;
    std::array<bool, 4> babaJotai { true, true, true, true }; ///< 良, 稍重, 重, 不良
    int shubetsuIndex = -1;
    QString shubetsuCode; ///< 競走種別コード of the selected item (set by the screen)
    int jokenIndex = -1; ///< condition-list position (files hold the condition code)
    int juryoIndex = -1;
    QString juryoCode; ///< 重量種別コード of the selected item (set by the screen)
    QString tosu1, tosu2;
    bool tosuRange = false;
    QString tanshoRitsuKeisu;
    QString raceNo1, raceNo2;
    QString jusokuRitsu1, jusokuRitsu2;
    bool jusokuRitsuRange = false;
    QString keikenRitsu1, keikenRitsu2;
    bool keikenRitsuRange = false;

    // Bet extraction conditions
    int kakeshikiIndex = -1;
    bool daiyoEnabled = false;
    QString tekichuRitsu1, tekichuRitsu2;
    bool tekichuRitsuRange = false;
    QString kitaichi1, kitaichi2;
    bool kitaichiRange = false;
    QString odds1, odds2;
    bool oddsRange = false;
    QString tekichuRitsuGokei1, tekichuRitsuGokei2;
    bool tekichuRitsuGokeiRange = false;
    bool tekichuRitsuGokeiTHTREnabled = false;
    QString tekichuRitsuGokeiTHTR1, tekichuRitsuGokeiTHTR2;
    bool tekichuRitsuGokeiTHTRRange = false;
    bool heikinTekichuRitsuEnabled = false;
    QString heikinTekichuRitsuKeisu1, heikinTekichuRitsuKeisu2;
    bool heikinTekichuRitsuRange = false;
    QString kitaichiGokei1, kitaichiGokei2;
    bool kitaichiGokeiRange = false;

    // Run options
    int oddsKubunIndex = 0; ///< 0 real, 1 predicted
    int kingakuHaibunIndex = 0; ///< 0 均等買い, 1 的中率買い, 2 均等払い戻し
    QString haibunKingaku;
    int tekichuRitsuChoseiOptionIndex = 0; ///< 0 none, 1 subtract, 2 multiply
    double tekichuRitsuGensanKeisu = 0;
    double tekichuRitsuChoseiKeisu = 0;
    int shukeiTanniIndex = 0; ///< 0 計のみ, 1 ﾚｰｽ毎, 2 日毎, 3 月毎
    int hoshiki = 0; ///< Composition

    // Subject horses
    SubjectHorseRule tsuJo;
    SubjectHorseRule nagashiJiku;
    SubjectHorseRule nagashiAite;
    bool nagashiMulti = false;
    SubjectHorseRule box;
    std::array<SubjectHorseRule, 3> frm;

    bool outputLog = false;

private:
    void normaliseIndexes();
};

} // namespace mirvek
