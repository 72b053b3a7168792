/*
 * Moves a simulation condition set between memory and INI text, both for condition files and for
 * the screen state kept in the settings file. One traversal, visitEntries, names each stored field
 * once, and the visitor passed to it decides whether the fields are reset, read or written.
 * Reading first sets defaults, then overlays the entries found, then turns list positions outside
 * their lists into -1; that order matters because a missing entry keeps what the field already
 * holds. The condition list is the one field translated on the way, between a list position in
 * memory and a code in the file. load and save wrap this with the file access and the warnings.
 */
#include "simulation/conditionset.h"

#include "base/inifile.h"
#include "base/messenger.h"

namespace mirvek {
namespace {

// The two sections hold nearly the same entries; the few whose names differ pass a second name
// through visitEntries. Changing any of these three texts makes existing files read as if their
// entries were missing.
const QString FileSection = QStringLiteral("SimulationJoken");
const QString SettingsSection = QStringLiteral("CustomSetting");
const QString Prefix = QStringLiteral("SimulationJoken");

// The condition list position maps to a code in files; the race query uses
// other codes for the same positions.
constexpr std::array<int, 7> ConditionFileCodes { 0, 5, 10, 16, 26, 28, 29 };
// Indexed by list position like the file codes, and equal to them up to position 3. From there
// they part: position 4 is 26 in a file but 701 in the race query, so the two tables must not be
// swapped.
constexpr std::array<int, 7> ConditionQueryCodes { 0, 5, 10, 16, 701, 703, 999 };

/** Marks the entry that holds a condition code in files and a list position in memory. */
struct ConditionCodeRef
{
    // A reference, so that a visitor taking this wrapper by value still changes the caller's
    // field. The separate type is what selects the converting overload instead of the plain int
    // one.
    int &position;
};

// Entry names of one SubjectHorseRule, without the common prefix. Empty evFrom and evTo mean that
// the rule has no expected-value entries.
struct RuleNames
{
    QString rankFrom, rankTo, rateKind, rateFrom, rateTo, evFrom, evTo, average, factor1, factor2;
    QString factor1Settings, factor2Settings; // empty: same as in files
};

// Builds names by putting the group name g in front, so "Box" gives "BoxRitsu1". The rank suffixes
// are parameters because the groups spell them differently: "RuleNumOrder1", "RuleNumOrder" and
// "RuleNum1" all occur as the lower bound.
RuleNames simpleRuleNames(const QString &g, const QString &rankFrom, const QString &rankTo, bool withEv)
{
    RuleNames n;
    n.rankFrom = g + rankFrom;
    n.rankTo = g + rankTo;
    n.rateKind = g + QStringLiteral("RitsuKubun");
    n.rateFrom = g + QStringLiteral("Ritsu1");
    n.rateTo = g + QStringLiteral("Ritsu2");
    if (withEv) {
        n.evFrom = g + QStringLiteral("TanshoKitaichi1");
        n.evTo = g + QStringLiteral("TanshoKitaichi2");
    }
    n.average = g + QStringLiteral("HeikinTekichuRitsu");
    n.factor1 = g + QStringLiteral("HeikinTekichuRitsuKeisu1");
    n.factor2 = g + QStringLiteral("HeikinTekichuRitsuKeisu2");
    // The settings file drops "Keisu" from these two: "BoxHeikinTekichuRitsuKeisu1" in a condition
    // file is "BoxHeikinTekichuRitsu1" there.
    n.factor1Settings = g + QStringLiteral("HeikinTekichuRitsu1");
    n.factor2Settings = g + QStringLiteral("HeikinTekichuRitsu2");
    return n;
}

// The column counts from 1 and stands before the bound, so column 2 gives "FrmRuleNumOrder2_1" and
// "FrmRuleNumOrder2_2". The settings names stay empty because both kinds of file use the same ones
// here.
RuleNames formationRuleNames(int column)
{
    const QString c = QString::number(column);
    RuleNames n;
    n.rankFrom = QStringLiteral("FrmRuleNumOrder") + c + QStringLiteral("_1");
    n.rankTo = QStringLiteral("FrmRuleNumOrder") + c + QStringLiteral("_2");
    n.rateKind = QStringLiteral("FrmRitsuKubun") + c;
    n.rateFrom = QStringLiteral("FrmRitsu") + c + QStringLiteral("_1");
    n.rateTo = QStringLiteral("FrmRitsu") + c + QStringLiteral("_2");
    n.evFrom = QStringLiteral("FrmTanshoKitaichi") + c + QStringLiteral("_1");
    n.evTo = QStringLiteral("FrmTanshoKitaichi") + c + QStringLiteral("_2");
    n.average = QStringLiteral("FrmHeikinTekichuRitsu") + c;
    n.factor1 = QStringLiteral("FrmHeikinTekichuRitsuKeisu") + c + QStringLiteral("_1");
    n.factor2 = QStringLiteral("FrmHeikinTekichuRitsuKeisu") + c + QStringLiteral("_2");
    return n;
}

// Hands the fields of one rule to the visitor in file order. An empty second argument means the
// first name serves both kinds of file.
template <class V> void visitRule(SubjectHorseRule &r, const RuleNames &n, V &&v)
{
    v(n.rankFrom, QString(), r.rankFrom);
    v(n.rankTo, QString(), r.rankTo);
    v(n.rateKind, QString(), r.rateKind);
    v(n.rateFrom, QString(), r.rateFrom);
    v(n.rateTo, QString(), r.rateTo);
    // Without this test a rule built with withEv false would have both fields stored under the
    // bare prefix, where they would overwrite each other.
    if (!n.evFrom.isEmpty()) {
        v(n.evFrom, QString(), r.evFrom);
        v(n.evTo, QString(), r.evTo);
    }
    v(n.average, QString(), r.average);
    v(n.factor1, n.factor1Settings, r.factor1);
    v(n.factor2, n.factor2Settings, r.factor2);
}

/**
 * Every entry in file order. The visitor gets the name after the prefix,
 * the name used in the settings file when it differs (else empty), and the
 * field.
 */
template <class V> void visitEntries(TSimulationJoken &j, V &&v)
{
    const QString none;
    v(QStringLiteral("YY1"), none, j.yy1);
    v(QStringLiteral("MM1"), none, j.mm1);
    v(QStringLiteral("DD1"), none, j.dd1);
    v(QStringLiteral("YY2"), none, j.yy2);
    v(QStringLiteral("MM2"), none, j.mm2);
    v(QStringLiteral("DD2"), none, j.dd2);
    // Settings files know this entry as "JRAFlagIndex"; the second name keeps them readable.
    v(QStringLiteral("TohyoAreaIndex"), QStringLiteral("JRAFlagIndex"), j.tohyoAreaIndex);
    v(QStringLiteral("JomeiIndex"), none, j.jomeiIndex);
    v(QStringLiteral("TrackIndex"), none, j.trackIndex);
    v(QStringLiteral("Kyori1"), none, j.kyori1);
    v(QStringLiteral("Kyori2"), none, j.kyori2);
    v(QStringLiteral("KyoriRange"), none, j.kyoriRange);
    for (int i = 0; i < 4; ++i)
        v(QStringLiteral("BabaJotai") + QString::number(i + 1), none, j.babaJotai[static_cast<size_t>(i)]);
    v(QStringLiteral("ShubetsuIndex"), none, j.shubetsuIndex);
    // Wrapped so that the visitor sees a condition code to convert. Passed as a plain int, the raw
    // list position would land in the file: 4 instead of 26.
    v(QStringLiteral("JokenIndex"), none, ConditionCodeRef { j.jokenIndex });
    v(QStringLiteral("JuryoIndex"), none, j.juryoIndex);
    v(QStringLiteral("Tosu1"), none, j.tosu1);
    v(QStringLiteral("Tosu2"), none, j.tosu2);
    v(QStringLiteral("TosuRange"), none, j.tosuRange);
    v(QStringLiteral("TanshoRitsuKeisu"), none, j.tanshoRitsuKeisu);
    v(QStringLiteral("RaceNo1"), none, j.raceNo1);
    v(QStringLiteral("RaceNo2"), none, j.raceNo2);
    v(QStringLiteral("JusokuRitsu1"), none, j.jusokuRitsu1);
    v(QStringLiteral("JusokuRitsu2"), none, j.jusokuRitsu2);
    v(QStringLiteral("JusokuRitsuRange"), none, j.jusokuRitsuRange);
    v(QStringLiteral("KeikenRitsu1"), none, j.keikenRitsu1);
    v(QStringLiteral("KeikenRitsu2"), none, j.keikenRitsu2);
    v(QStringLiteral("KeikenRitsuRange"), none, j.keikenRitsuRange);
    v(QStringLiteral("KakeshikiIndex"), none, j.kakeshikiIndex);
    v(QStringLiteral("DaiyoEnabled"), none, j.daiyoEnabled);
    v(QStringLiteral("TekichuRitsu1"), none, j.tekichuRitsu1);
    v(QStringLiteral("TekichuRitsu2"), none, j.tekichuRitsu2);
    v(QStringLiteral("TekichuRitsuRange"), none, j.tekichuRitsuRange);
    v(QStringLiteral("Kitaichi1"), none, j.kitaichi1);
    v(QStringLiteral("Kitaichi2"), none, j.kitaichi2);
    v(QStringLiteral("KitaichiRange"), none, j.kitaichiRange);
    v(QStringLiteral("Odds1"), none, j.odds1);
    v(QStringLiteral("Odds2"), none, j.odds2);
    v(QStringLiteral("OddsRange"), none, j.oddsRange);
    v(QStringLiteral("TekichuRitsuGokei1"), none, j.tekichuRitsuGokei1);
    v(QStringLiteral("TekichuRitsuGokei2"), none, j.tekichuRitsuGokei2);
    v(QStringLiteral("TekichuRitsuGokeiRange"), none, j.tekichuRitsuGokeiRange);
    v(QStringLiteral("TekichuRitsuGokeiTHTREnabled"), none, j.tekichuRitsuGokeiTHTREnabled);
    v(QStringLiteral("TekichuRitsuGokeiTHTR1"), none, j.tekichuRitsuGokeiTHTR1);
    v(QStringLiteral("TekichuRitsuGokeiTHTR2"), none, j.tekichuRitsuGokeiTHTR2);
    v(QStringLiteral("TekichuRitsuGokeiTHTRRange"), none, j.tekichuRitsuGokeiTHTRRange);
    v(QStringLiteral("HeikinTekichuRitsuEnabled"), none, j.heikinTekichuRitsuEnabled);
    // Only the first coefficient has a different settings name, the one without the trailing 1;
    // the second is spelled alike in both.
    v(QStringLiteral("HeikinTekichuRitsuKeisu1"), QStringLiteral("HeikinTekichuRitsuKeisu"),
        j.heikinTekichuRitsuKeisu1);
    v(QStringLiteral("HeikinTekichuRitsuKeisu2"), none, j.heikinTekichuRitsuKeisu2);
    v(QStringLiteral("HeikinTekichuRitsuRange"), none, j.heikinTekichuRitsuRange);
    v(QStringLiteral("KitaichiGokei1"), none, j.kitaichiGokei1);
    v(QStringLiteral("KitaichiGokei2"), none, j.kitaichiGokei2);
    v(QStringLiteral("KitaichiGokeiRange"), none, j.kitaichiGokeiRange);
    v(QStringLiteral("OddsKubunIndex"), QStringLiteral("OddsKubun"), j.oddsKubunIndex);
    v(QStringLiteral("KingakuHaibunIndex"), none, j.kingakuHaibunIndex);
    v(QStringLiteral("HaibunKingaku"), none, j.haibunKingaku);
    v(QStringLiteral("TekichuRitsuChoseiOptionIndex"), QStringLiteral("TekichuRitsuChoseiOption"),
        j.tekichuRitsuChoseiOptionIndex);
    v(QStringLiteral("TekichuRitsuGensanKeisu"), none, j.tekichuRitsuGensanKeisu);
    v(QStringLiteral("TekichuRitsuChoseiKeisu"), none, j.tekichuRitsuChoseiKeisu);
    v(QStringLiteral("ShukeiTanniIndex"), none, j.shukeiTanniIndex);
    v(QStringLiteral("Hoshiki"), none, j.hoshiki);

    // The visitor is passed on as an lvalue to each visitRule call, so the same object serves all
    // the rules. The order of these calls is the order of the entries in a newly written file.
    RuleNames tsujo = simpleRuleNames(
        QStringLiteral("TsuJo"), QStringLiteral("RuleNumOrder1"), QStringLiteral("RuleNumOrder2"), false);
    visitRule(j.tsuJo, tsujo, v);
    RuleNames jiku = simpleRuleNames(
        QStringLiteral("NagashiJiku"), QStringLiteral("RuleNumOrder"), QStringLiteral("RuleNumOrder2"), true);
    visitRule(j.nagashiJiku, jiku, v);
    RuleNames aite
        = simpleRuleNames(QStringLiteral("NagashiAite"), QStringLiteral("RuleNum1"), QStringLiteral("RuleNum2"), true);
    visitRule(j.nagashiAite, aite, v);
    v(QStringLiteral("NagashiMulti"), none, j.nagashiMulti);
    RuleNames box = simpleRuleNames(
        QStringLiteral("Box"), QStringLiteral("RuleNumOrder1"), QStringLiteral("RuleNumOrder2"), true);
    visitRule(j.box, box, v);
    for (int c = 0; c < 3; ++c)
        visitRule(j.frm[static_cast<size_t>(c)], formationRuleNames(c + 1), v);
    v(QStringLiteral("OutputLog"), none, j.outputLog);
}

// Visitor that fills fields from one INI section; the type of the field picks the overload. The
// current value is the fallback, so the caller has to set the defaults before the visit.
class Reader
{
public:
    Reader(const IniFile &ini, const QString &section, bool settings)
        : m_ini(ini)
        , m_section(section)
        , m_settings(settings)
    { }
    // The field holds its default when called; a missing entry leaves it.
    void operator()(const QString &name, const QString &alt, QString &f) const
    {
        f = m_ini.readString(m_section, key(name, alt), f);
    }
    void operator()(const QString &name, const QString &alt, int &f) const
    {
        // Read in 64 bits so that the range test comes before the narrowing to int. Anything
        // outside -1..255 becomes -1, for example 300. For the lists normaliseIndexes does not
        // check, such as the course list, this is the only limit applied here.
        const qint64 v = m_ini.readInteger(m_section, key(name, alt), f);
        f = (v < -1 || v > 255) ? -1 : static_cast<int>(v);
    }
    void operator()(const QString &name, const QString &alt, bool &f) const
    {
        f = m_ini.readBool(m_section, key(name, alt), f);
    }
    void operator()(const QString &name, const QString &alt, double &f) const
    {
        f = m_ini.readFloat(m_section, key(name, alt), f);
    }
    void operator()(const QString &name, const QString &alt, ConditionCodeRef f) const
    {
        // A missing entry and a stored -1 both leave the list unselected. Other codes go through
        // the table: 16 becomes position 3, while an unlisted code such as 7 becomes position 0,
        // the empty item.
        const qint64 code = m_ini.readInteger(m_section, key(name, alt), -1);
        f.position = code == -1 ? -1 : TSimulationJoken::conditionPositionFromFileCode(static_cast<int>(code));
    }

private:
    QString key(const QString &name, const QString &alt) const
    {
        // The alternative name counts only for the settings file and only when there is one.
        // Writer builds its keys by the same rule; the two must stay equal or written entries are
        // not found again.
        return Prefix + ((m_settings && !alt.isEmpty()) ? alt : name);
    }
    // Held by reference, so the IniFile must outlive the visitor. The callers pass a temporary
    // Reader that ends with the visitEntries call.
    const IniFile &m_ini;
    QString m_section;
    bool m_settings;
};

// Visitor that stores fields in one INI section. It takes them as non-const references only to fit
// visitEntries and does not change them. With onlyMissing set, entries already present are left
// alone.
class Writer
{
public:
    Writer(IniFile &ini, const QString &section, bool settings, bool onlyMissing = false)
        : m_ini(ini)
        , m_section(section)
        , m_settings(settings)
        , m_onlyMissing(onlyMissing)
    { }
    void operator()(const QString &name, const QString &alt, QString &f) const
    {
        if (wanted(name, alt))
            m_ini.writeString(m_section, key(name, alt), f);
    }
    void operator()(const QString &name, const QString &alt, int &f) const
    {
        if (wanted(name, alt))
            m_ini.writeInteger(m_section, key(name, alt), f);
    }
    void operator()(const QString &name, const QString &alt, bool &f) const
    {
        if (wanted(name, alt))
            m_ini.writeBool(m_section, key(name, alt), f);
    }
    void operator()(const QString &name, const QString &alt, double &f) const
    {
        if (wanted(name, alt))
            m_ini.writeFloat(m_section, key(name, alt), f);
    }
    // In a normal write an unselected list (-1) is stored as code 0, just like the empty item, and
    // so reads back as position 0.
    void operator()(const QString &name, const QString &alt, ConditionCodeRef f) const
    {
        if (!wanted(name, alt))
            return;
        // A default entry keeps the list unselected, as the settings file always had it.
        const int code = (m_onlyMissing && f.position < 0) ? -1 : TSimulationJoken::conditionFileCode(f.position);
        m_ini.writeInteger(m_section, key(name, alt), code);
    }

private:
    QString key(const QString &name, const QString &alt) const
    {
        return Prefix + ((m_settings && !alt.isEmpty()) ? alt : name);
    }
    bool wanted(const QString &name, const QString &alt) const
    {
        // The existence test uses the same key as the write, so an entry present under its
        // settings name counts as present.
        return !m_onlyMissing || !m_ini.valueExists(m_section, key(name, alt));
    }
    IniFile &m_ini;
    QString m_section;
    bool m_settings;
    bool m_onlyMissing;
};

// Accepts 0..count-1: with a count of 4, position 3 stays and position 4 becomes -1.
int checkedIndex(int index, int count)
{
    return (index >= 0 && index < count) ? index : -1;
}

} // namespace

TSimulationJoken::TSimulationJoken()
{
    setDefaults();
}

// Starts from the defaults and then overrides the ones that are not zero or off: the lists
// defaulting to -1 and the going boxes. setDefaults therefore has to run first.
void TSimulationJoken::clear()
{
    setDefaults();
    tohyoAreaIndex = jomeiIndex = trackIndex = shubetsuIndex = jokenIndex = juryoIndex = 0;
    kakeshikiIndex = 0;
    babaJotai = { false, false, false, false };
    oddsKubunIndex = kingakuHaibunIndex = tekichuRitsuChoseiOptionIndex = shukeiTanniIndex = hoshiki = 0;
}

void TSimulationJoken::setDefaults()
{
    // Every text empty, every flag off except the four going boxes; the
    // member initialisers hold the list defaults.
    TSimulationJoken *self = this;
    // A visitor that ignores the names and blanks by type. A field added to visitEntries is
    // thereby reset as well as read and written.
    struct Reset
    {
        void operator()(const QString &, const QString &, QString &f) const { f.clear(); }
        void operator()(const QString &, const QString &, int &f) const { f = 0; }
        void operator()(const QString &, const QString &, bool &f) const { f = false; }
        void operator()(const QString &, const QString &, double &f) const { f = 0; }
        void operator()(const QString &, const QString &, ConditionCodeRef f) const { f.position = -1; }
    };
    visitEntries(*self, Reset {});
    // These three codes are not file entries, so the visit does not reach them and they are
    // emptied by hand.
    courseCode.clear();
    shubetsuCode.clear();
    juryoCode.clear();
    // Has to follow the visit, which has just switched every flag off.
    babaJotai = { true, true, true, true };
    // The visit set plain list positions to 0, which would select the empty item. As Reader falls
    // back on the held value, the -1 set here is what a file without these entries loads as.
    jomeiIndex = trackIndex = shubetsuIndex = jokenIndex = juryoIndex = kakeshikiIndex = -1;
}

// Position 4 gives 26. Position 0, -1 and anything above 6 give 0, so the array is never indexed
// outside its bounds.
int TSimulationJoken::conditionFileCode(int position)
{
    return (position >= 1 && position <= 6) ? ConditionFileCodes[static_cast<size_t>(position)] : 0;
}

// The search starts at 1 because 0 is also the answer for "not found": code 28 gives position 5,
// and both code 0 and an unknown code give 0.
int TSimulationJoken::conditionPositionFromFileCode(int code)
{
    for (int p = 1; p <= 6; ++p)
        if (ConditionFileCodes[static_cast<size_t>(p)] == code)
            return p;
    return 0;
}

// Same bounds as conditionFileCode, so both an unselected list and its empty item give 0.
int TSimulationJoken::conditionQueryCode(int position)
{
    return (position >= 1 && position <= 6) ? ConditionQueryCodes[static_cast<size_t>(position)] : 0;
}

void TSimulationJoken::normaliseIndexes()
{
    // A position outside its list leaves the list unselected. Lists filled
    // from the code tables (course, race type, weight type) are checked by
    // the screen that knows their length.
    tohyoAreaIndex = checkedIndex(tohyoAreaIndex, AreaCount);
    trackIndex = checkedIndex(trackIndex, TrackListCount);
    // Reader has already converted the file code, so this compares a list position with the list
    // length, not a code.
    jokenIndex = checkedIndex(jokenIndex, ConditionListCount);
    kakeshikiIndex = checkedIndex(kakeshikiIndex, BetTypeCount);
    oddsKubunIndex = checkedIndex(oddsKubunIndex, 2);
    kingakuHaibunIndex = checkedIndex(kingakuHaibunIndex, 3);
    tekichuRitsuChoseiOptionIndex = checkedIndex(tekichuRitsuChoseiOptionIndex, 3);
    shukeiTanniIndex = checkedIndex(shukeiTanniIndex, 4);
    // A rejected value becomes -1, which matches none of the four Composition values.
    hoshiki = checkedIndex(hoshiki, 4);
    // The list holds pointers so that the loop corrects the members themselves and not copies of
    // them.
    for (SubjectHorseRule *r : { &tsuJo, &nagashiJiku, &nagashiAite, &box, &frm[0], &frm[1], &frm[2] })
        r->rateKind = checkedIndex(r->rateKind, 3);
}

void TSimulationJoken::readFrom(const IniFile &ini)
{
    // Without this, entries missing from the file would keep values from the set held before.
    setDefaults();
    visitEntries(*this, Reader(ini, FileSection, false));
    normaliseIndexes();
}

void TSimulationJoken::writeTo(IniFile &ini) const
{
    // visitEntries takes a non-const object because Reader and Reset change it. The cast is
    // tolerable only as long as Writer leaves the fields as they are.
    visitEntries(const_cast<TSimulationJoken &>(*this), Writer(ini, FileSection, false));
}

void TSimulationJoken::setSettingsDefaults()
{
    setDefaults();
    // Applied after setDefaults, which empties this text and sets both factors to 0. A condition
    // file lacking these entries thus loads different values than the settings file does.
    tanshoRitsuKeisu = QStringLiteral("4.0");
    tekichuRitsuGensanKeisu = 1;
    tekichuRitsuChoseiKeisu = 1;
}

void TSimulationJoken::readSettings(const IniFile &ini)
{
    // Sets the settings file's own fallbacks; using setDefaults here would load an absent
    // coefficient as empty text instead of "4.0".
    setSettingsDefaults();
    visitEntries(*this, Reader(ini, SettingsSection, true));
    normaliseIndexes();
}

void TSimulationJoken::writeSettings(IniFile &ini) const
{
    visitEntries(const_cast<TSimulationJoken &>(*this), Writer(ini, SettingsSection, true));
}

void TSimulationJoken::writeMissingSettings(IniFile &ini)
{
    // Writes from a fresh object, so no current screen state gets in. Only the IniFile in memory
    // is changed; saving it is left to the caller.
    TSimulationJoken defaults;
    defaults.setSettingsDefaults();
    visitEntries(defaults, Writer(ini, SettingsSection, true, true));
}

bool TSimulationJoken::load(const QString &fileName, Messenger *messenger)
{
    IniFile ini(fileName);
    if (!ini.load()) {
        if (messenger)
            messenger->warning(QStringLiteral("条件ファイルを読み込めません\r\n") + fileName);
        return false;
    }
    // Tested before readFrom, so that a rejected file leaves the current conditions as they were.
    if (ini.hasDecodeErrors()) {
        if (messenger)
            messenger->warning(QStringLiteral("条件ファイルに読み取れない文字が含まれています\r\n") + fileName);
        return false;
    }
    readFrom(ini);
    return true;
}

bool TSimulationJoken::save(const QString &fileName, Messenger *messenger) const
{
    IniFile ini(fileName);
    ini.load(); // keeps the entries of an existing file that are not ours
    // Replaces this section's known entries in the content just loaded. The result of that load is
    // not tested, so a file that does not exist yet does not stop the save.
    writeTo(ini);
    if (!ini.save()) {
        if (messenger)
            messenger->warning(QStringLiteral("条件ファイルを保存できません\r\n") + ini.errorString());
        return false;
    }
    return true;
}

} // namespace mirvek
