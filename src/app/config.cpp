/*
 * Keeps the program's settings in step with an INI file and its account data with a secret store.
 * One table gives section, key, member and default of the stored settings, and reading, clearing,
 * comparing and writing walk it with visitors that branch on the member's type. A load remembers
 * where reading stopped and which texts it could not hold, and the next save uses both to leave
 * such lines as the user wrote them. Accounts follow after a successful load, and the selected one
 * is derived from them. The remaining methods work on the loaded members: daily balances, codes
 * handed to the vote libraries, and the weights of the index blend.
 */
#include "app/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <utility>
#include <cmath>
#include <limits>
#include <variant>

#include "app/errorlog.h"
#include "base/inifile.h"
#include "base/messenger.h"
#include "base/sjis.h"
#include "app/utils.h"
#include "platform/secretstore.h"

namespace mirvek {
namespace {

const QString kLoadError = QStringLiteral("SYSTEM-ERROR\r\n設定ファイル読込エラー");
const QString kSaveError = QStringLiteral("SYSTEM-ERROR\r\n設定ファイル書込エラー");
const QString kDateFormat = QStringLiteral("yyyy/MM/dd");
// In Qt's format MM is the month and mm the minute, and hh runs from 00 to 23 as no AM/PM sign is
// present. The digits go from year to second at fixed width, so stamps sort as text in time order.
const QString kStampFormat = QStringLiteral("yyyyMMddhhmmss");
// Keys another class owns (the simulation screen's last state) are written just before this one.
const char *const kOwnedElsewhereBefore = "ImportDirRINPO";

// Defaults that depend on the folder or the clock.
enum class DynamicDefault { None, BackupDir, FeedJV, FeedNV, CheckMonth, Now7, ImportStart, Yesterday };

using Member = std::variant<bool TConfig::*, int TConfig::*, quint8 TConfig::*, quint16 TConfig::*,
    FixedPoint4 TConfig::*, QString TConfig::*, QDate TConfig::*>;

// Ties one key of the file to one TConfig member. The type of the member pointer decides in the
// visitors how the text is read, checked and written, so changing a field's type in TConfig
// changes its handling here too.
struct Entry
{
    const char *section;
    const char *key;
    Member member;
    const char *literal; // default as it would be written in the file
    // With any value but None, literal is not looked at.
    DynamicDefault dynamic;
};

// The key is the member's own name turned into text, so renaming a member renames its key, and a
// value under the old key in an existing file is no longer read.
#define KEY(section, name, def)                                                                                        \
    Entry                                                                                                              \
    {                                                                                                                  \
        section, #name, &TConfig::name, def, DynamicDefault::None                                                      \
    }
// The literal stays empty because defaultText works the default out when it is asked for.
#define DYN(section, name, dyn)                                                                                        \
    Entry                                                                                                              \
    {                                                                                                                  \
        section, #name, &TConfig::name, "", dyn                                                                        \
    }

// Every stored key, in the order of loading and saving.
const std::vector<Entry> &entries()
{
    // Built once, at the first call. load and save keep positions in this list, and its order
    // decides which keys a failed load leaves unread. ImportDirRINPO must stay in it, since save
    // calls the writers of the other owners when it meets that key.
    static const std::vector<Entry> list {

        // [System]
        KEY("System", LogOutput, "1"),
        KEY("System", AutoDelete, "1"),
        KEY("System", LogHozonKikan, "7"),
        KEY("System", SokuhoDataHozonKikan, "14"),
        DYN("System", BackUpDir, DynamicDefault::BackupDir),

        // [Database]
        KEY("Database", DatabaseDriver, "Access"),
        KEY("Database", CommitKensuJV, "500"),
        // Feed folders of the data-service stand-ins (no counterpart on the original platform).
        DYN("Database", FeedFolderJV, DynamicDefault::FeedJV),
        DYN("Database", FeedFolderNV, DynamicDefault::FeedNV),

        // [UmaConn]
        DYN("UmaConn", UmaConnCheckMonth, DynamicDefault::CheckMonth),

        // [CurrentInformation]
        DYN("CurrentInformation", RACE, DynamicDefault::Now7),
        DYN("CurrentInformation", RACENV, DynamicDefault::Now7),
        KEY("CurrentInformation", FormMainTop, "0"),
        KEY("CurrentInformation", FormMainLeft, "0"),
        KEY("CurrentInformation", FormMainHeight, "740"),
        KEY("CurrentInformation", FormMainWidth, "1024"),
        KEY("CurrentInformation", FormMainMaximize, "1"),
        KEY("CurrentInformation", ChildFormMaximize, "0"),
        KEY("CurrentInformation", FormBakenSimulationHeight, "0"),
        KEY("CurrentInformation", FormBakenSimulationWidth, "0"),
        KEY("CurrentInformation", FormShushiKanriHeight, "0"),
        KEY("CurrentInformation", FormShushiKanriWidth, "0"),
        KEY("CurrentInformation", FormAutoHandleHeight, "0"),
        KEY("CurrentInformation", FormAutoHandleWidth, "0"),
        KEY("CurrentInformation", FormAutoHandlePnlShuryoJokenHeight, "83"),

        // [CustomSetting]
        KEY("CustomSetting", TekichuRitsuChoseiOption, "0"),
        KEY("CustomSetting", TekichuRitsuGensanKeisu, "1"),
        KEY("CustomSetting", TekichuRitsuChoseiKeisu, "1"),
        KEY("CustomSetting", TotalHyosuTansyo, "50"),
        KEY("CustomSetting", TotalHyosuUmaren, "170"),
        KEY("CustomSetting", TotalHyosuUmatan, "250"),
        KEY("CustomSetting", TotalHyosuSanrenpuku, "400"),
        KEY("CustomSetting", TotalHyosuSanrentan, "1600"),
        KEY("CustomSetting", SetMaxOddsSanrentan, "0"),
        KEY("CustomSetting", TanshoRitsuChoseiOption, "0"),
        KEY("CustomSetting", TanshoRitsuGensanKeisu, "1"),
        KEY("CustomSetting", TanshoRitsuGosaHosei, "1"),
        KEY("CustomSetting", MinTanshoRitsu, "0.1"),
        KEY("CustomSetting", HaibunTekichuRitsuKubun, "2"),
        KEY("CustomSetting", MainToolBarVisible, "1"),
        KEY("CustomSetting", DenmaFukushoTekiyo, "0"),
        KEY("CustomSetting", DenmaWideTekiyo, "0"),
        KEY("CustomSetting", NinshoTankyu, "0"),
        KEY("CustomSetting", RaceTekichuRitsu100, "0"),
        KEY("CustomSetting", SimulationEndSound, "0"),
        KEY("CustomSetting", SimulationEndSoundFileName, ""),
        // Backtests use every core when on (their results are the same either way).
        KEY("CustomSetting", SimulationParallel, "1"),
        KEY("CustomSetting", ShushiKanriRaceHeight, "168"),
        KEY("CustomSetting", DeleteRace, "1"),
        KEY("CustomSetting", DeleteOdds6, "1"),
        KEY("CustomSetting", DeleteOdds1, "1"),
        KEY("CustomSetting", DeleteHanro, "1"),
        KEY("CustomSetting", DeleteYY1, ""),
        KEY("CustomSetting", DeleteMM1, ""),
        KEY("CustomSetting", DeleteDD1, ""),
        KEY("CustomSetting", DeleteYY2, ""),
        KEY("CustomSetting", DeleteMM2, ""),
        KEY("CustomSetting", DeleteDD2, ""),
        KEY("CustomSetting", ArrowDataProvider, ""),
        KEY("CustomSetting", GaibuSisuDataProvider, ""),
        DYN("CustomSetting", LatestDate, DynamicDefault::ImportStart),
        KEY("CustomSetting", ImportDirRINPO, ""),
        KEY("CustomSetting", ImportDirRINPOBAN, ""),
        KEY("CustomSetting", ImportDirYMB, ""),
        KEY("CustomSetting", ImportDirVCR, ""),
        KEY("CustomSetting", GSImportYYYY1, ""),
        KEY("CustomSetting", GSImportMM1, ""),
        KEY("CustomSetting", GSImportDD1, ""),
        KEY("CustomSetting", GSImportYYYY2, ""),
        KEY("CustomSetting", GSImportMM2, ""),
        KEY("CustomSetting", GSImportDD2, ""),
        KEY("CustomSetting", BlendRatioUSE, "1"),
        KEY("CustomSetting", BlendJokenUSE, "0"),
        KEY("CustomSetting", BlendRatioARW, ""),
        KEY("CustomSetting", BlendRatioAR2, ""),
        KEY("CustomSetting", BlendRatioAR3, ""),
        KEY("CustomSetting", BlendRatioQAC, ""),
        KEY("CustomSetting", BlendRatioTIM, ""),
        KEY("CustomSetting", BlendRatioOPP, ""),
        KEY("CustomSetting", BlendRatioNPQ, ""),
        KEY("CustomSetting", BlendRatioRINPOTOK, ""),
        KEY("CustomSetting", BlendRatioRINPOYTS, ""),
        KEY("CustomSetting", BlendRatioYMB, ""),
        KEY("CustomSetting", BlendRatioVCR, ""),
        KEY("CustomSetting", BlendRatioMRW, ""),
        KEY("CustomSetting", BlendRatioTMO, ""),
        KEY("CustomSetting", BlendRatioPLX, ""),
        KEY("CustomSetting", BlendRatioVTX, ""),
        KEY("CustomSetting", BlendRatioHIT, ""),
        KEY("CustomSetting", BlendRatioXBR, ""),
        KEY("CustomSetting", BlendRatioXIN, ""),
        KEY("CustomSetting", BlendRatioXKS, ""),
        KEY("CustomSetting", BlendRatioXUM, ""),
        KEY("CustomSetting", BlendRatioSEN, ""),
        KEY("CustomSetting", BlendJokenBaseSisu, ""),
        KEY("CustomSetting", BlendJoken1HikakuSisu, ""),
        KEY("CustomSetting", BlendJoken1Sisusa, ""),
        KEY("CustomSetting", BlendJoken1HALIndex, "0"),
        KEY("CustomSetting", BlendJoken1SaiyoSisu, ""),
        KEY("CustomSetting", BlendJoken2HikakuSisu, ""),
        KEY("CustomSetting", BlendJoken2Sisusa, ""),
        KEY("CustomSetting", BlendJoken2HALIndex, "0"),
        KEY("CustomSetting", BlendJoken2SaiyoSisu, ""),
        KEY("CustomSetting", BlendJoken3HikakuSisu, ""),
        KEY("CustomSetting", BlendJoken3Sisusa, ""),
        KEY("CustomSetting", BlendJoken3HALIndex, "0"),
        KEY("CustomSetting", BlendJoken3SaiyoSisu, ""),
        KEY("CustomSetting", BlendJoken4HikakuSisu, ""),
        KEY("CustomSetting", BlendJoken4Sisusa, ""),
        KEY("CustomSetting", BlendJoken4HALIndex, "0"),
        KEY("CustomSetting", BlendJoken4SaiyoSisu, ""),
        KEY("CustomSetting", BlendJoken5HikakuSisu, ""),
        KEY("CustomSetting", BlendJoken5Sisusa, ""),
        KEY("CustomSetting", BlendJoken5HALIndex, "0"),
        KEY("CustomSetting", BlendJoken5SaiyoSisu, ""),
        KEY("CustomSetting", BlendJoken6HikakuSisu, ""),
        KEY("CustomSetting", BlendJoken6Sisusa, ""),
        KEY("CustomSetting", BlendJoken6HALIndex, "0"),
        KEY("CustomSetting", BlendJoken6SaiyoSisu, ""),

        // [ColWidths]
        KEY("ColWidths", ColShushiKanriDetailUkeNo, "56"),
        KEY("ColWidths", ColShushiKanriDetailTime, "56"),
        KEY("ColWidths", ColShushiKanriDetailJomei, "56"),
        KEY("ColWidths", ColShushiKanriDetailRaceNo, "40"),
        KEY("ColWidths", ColShushiKanriDetailKaime, "178"),
        KEY("ColWidths", ColShushiKanriDetailTensu, "56"),
        KEY("ColWidths", ColShushiKanriDetailTanka, "56"),
        KEY("ColWidths", ColShushiKanriDetailKonyuKingaku, "82"),
        KEY("ColWidths", ColShushiKanriDetailTekichu, "56"),
        KEY("ColWidths", ColShushiKanriDetailHaraimodoshiKingaku, "82"),
        KEY("ColWidths", ColShushiKanriDetailHenkanKingaku, "82"),
        KEY("ColWidths", ColShushiKanriDetailBetShushi, "85"),

        // [Ipat]
        KEY("Ipat", AutoZandakaKanri, "1"),
        KEY("Ipat", IpatLatestKaishiKingaku, "0"),
        KEY("Ipat", IpatLatestKonyuKingaku, "0"),
        KEY("Ipat", IpatLatestHaraimodoshiKingaku, "0"),
        KEY("Ipat", IpatLatestGendogaku, "0"),
        KEY("Ipat", IpatLatestKonyuKanouKensu, "0"),
        KEY("Ipat", IpatLatestUpdateTime, ""),
        DYN("Ipat", IpatLatestKanriDate, DynamicDefault::Yesterday),

        // [NAR]
        KEY("NAR", NARLatestKaishiKingaku, "0"),
        KEY("NAR", NARLatestKonyuKingaku, "0"),
        KEY("NAR", NARLatestHaraimodoshiKingaku, "0"),
        KEY("NAR", NARLatestGendogaku, "0"),
        KEY("NAR", NARLatestKonyuKanouKensu, "0"),
        KEY("NAR", NARLatestUpdateTime, ""),
        DYN("NAR", NARLatestKanriDate, DynamicDefault::Yesterday),

        // [Vote]
        KEY("Vote", NetvoteLibrary, ""),
        KEY("Vote", LiveVoting, "0"),
        KEY("Vote", CardvoteLibrary, ""),
    };
    return list;
}

#undef KEY
#undef DYN

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

// Integer keys read the way the classic profile reader does: text that is not a
// 32-bit integer gives the default.
int readInt(const IniFile &ini, const QString &section, const QString &key, int def)
{
    // The 64-bit result can be tested against the int range before the cast. A direct cast of
    // 3000000000 would wrap to -1294967296.
    const qint64 v = ini.readInteger(section, key, def);
    return (v < INT_MIN || v > INT_MAX) ? def : static_cast<int>(v);
}

} // namespace

// The messenger may be null and is tested before each use here. The secret store and the clock get
// a replacement instead, so the methods below use them without a test. A store passed in is not
// owned and must live as long as accounts are read or written.
TConfig::TConfig(const QString &programFolder, Messenger *messenger, SecretStore *secrets, Clock clock)
    : m_programFolder(QDir::cleanPath(programFolder))
    , m_messenger(messenger)
    , m_secrets(secrets)
    , m_clock(std::move(clock))
{
    // This has to come before the call of now() below, because calling an empty std::function
    // throws.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
    // The replacement is owned by m_ownSecrets and used through the same pointer as a caller's
    // store.
    if (!m_secrets) {
        m_ownSecrets = std::make_unique<MemorySecretStore>();
        m_secrets = m_ownSecrets.get();
    }
    // Taken once, at construction. Where the month before is shorter, Qt takes its last day: 31
    // March gives 28 or 29 February.
    m_defaultImportStart = now().addMonths(-1).toString(kStampFormat);
}

TConfig::~TConfig() = default;

// The stamps, balance times and racing day below take their time from here, so a clock passed in
// governs them together.
QDateTime TConfig::now() const
{
    return m_clock();
}

QStringList TConfig::databaseFileNames()
{
    return { QStringLiteral("race.db"), QStringLiteral("code.db"), QStringLiteral("racese.db") };
}

// ---------------------------------------------------------------------------
// Loading and saving

namespace {

// Gives the default as text, so that readEntry can put it through conversions like those for text
// from the file.
QString defaultText(const TConfig &config, const Entry &e)
{
    switch (e.dynamic) {
    case DynamicDefault::None:
        return QString::fromUtf8(e.literal);
    // Folders inside the program folder are stored relative to it (resolved at use with
    // folderInProgramFolder), so a copied or moved program folder keeps using its own.
    case DynamicDefault::BackupDir:
        return QStringLiteral("backup");
    case DynamicDefault::FeedJV:
        return QStringLiteral("feed/JV");
    case DynamicDefault::FeedNV:
        return QStringLiteral("feed/NV");
    case DynamicDefault::CheckMonth:
        return config.defaultUmaConnCheckMonth();
    case DynamicDefault::Now7:
        return config.now().addDays(-7).toString(kStampFormat);
    case DynamicDefault::ImportStart:
        return config.defaultImportStart();
    case DynamicDefault::Yesterday:
        // Written in the form parseDate reads, since readEntry parses this default as well.
        return config.now().date().addDays(-1).toString(kDateFormat);
    }
    return {};
}

QDate parseDate(const QString &text)
{
    // Accepts "yyyy/MM/dd" and the unpadded "yyyy/M/d".
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    if (parts.size() != 3)
        return {};
    bool ok1 = false, ok2 = false, ok3 = false;
    // A part that is not a number converts to 0, and a day such as 2023/02/30 makes an invalid
    // QDate. Both end in an invalid date, which the callers test with isValid.
    const QDate d(parts[0].toInt(&ok1), parts[1].toInt(&ok2), parts[2].toInt(&ok3));
    return (ok1 && ok2 && ok3) ? d : QDate();
}

// Reads one key into its member; false when its value is out of range.
bool readEntry(TConfig &config, const IniFile &ini, const Entry &e)
{
    const QString section = latin(e.section);
    const QString key = latin(e.key);
    const QString def = defaultText(config, e);
    // One branch is compiled for each member type. Only the quint8, quint16 and FixedPoint4
    // branches can return false, and that ends the whole load; the others fall back to the
    // default.
    return std::visit(
        [&](auto member) -> bool {
            using T = std::remove_reference_t<decltype(config.*member)>;
            if constexpr (std::is_same_v<T, bool>) {
                // Stored as a number: 0 is off, any other value in the int range, -1 included, is
                // on.
                config.*member = readInt(ini, section, key, def.toInt()) != 0;
            } else if constexpr (std::is_same_v<T, int>) {
                config.*member = readInt(ini, section, key, def.toInt());
            } else if constexpr (std::is_same_v<T, quint8> || std::is_same_v<T, quint16>) {
                const int v = readInt(ini, section, key, def.toInt());
                // A quint8 takes 0 to 255 and a quint16 0 to 65535. For a quint8, 300 is refused
                // and the member keeps its earlier value, while a word has already become the
                // default in readInt.
                if (v < 0 || v > std::numeric_limits<T>::max())
                    return false;
                config.*member = static_cast<T>(v);
            } else if constexpr (std::is_same_v<T, FixedPoint4>) {
                FixedPoint4 fallback = 0;
                parseFixed(def, &fallback);
                // Read without a default, so that missing or blank text can be told from a value.
                const QString text = ini.readString(section, key);
                if (text.trimmed().isEmpty()) {
                    config.*member = fallback;
                    return true;
                }
                bool number = false;
                const double d = text.trimmed().toDouble(&number);
                // "nan" and "inf" are words, not numbers: the default, as for any other word.
                if (!number || !std::isfinite(d)) {
                    config.*member = fallback;
                    return true;
                }
                bool fits = false;
                // A finite number that does not fit the fixed-point type ends the load, whereas a
                // word only led to the default above.
                const FixedPoint4 v = toFixed(d, &fits);
                if (!fits)
                    return false;
                config.*member = v;
            } else if constexpr (std::is_same_v<T, QString>) {
                config.*member = ini.readString(section, key, def);
            } else if constexpr (std::is_same_v<T, QDate>) {
                // Also read without a default: a missing, blank or impossible date takes the same
                // way to the default in the next line.
                const QDate d = parseDate(ini.readString(section, key));
                config.*member = d.isValid() ? d : parseDate(def);
            }
            return true;
        },
        e.member);
}

// Sets false, 0, an empty text or a null date, not the key's default. By this state save
// recognises the keys a failed load did not reach.
void clearEntry(TConfig &config, const Entry &e)
{
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(config.*member)>;
            config.*member = T {};
        },
        e.member);
}

// Compares with the same empty value that clearEntry sets. A member the program has since set to 0
// or emptied looks the same as an unread one.
bool entryIsClear(const TConfig &config, const Entry &e)
{
    return std::visit(
        [&](auto member) -> bool {
            using T = std::remove_cvref_t<decltype(config.*member)>;
            return config.*member == T {};
        },
        e.member);
}

// Writes each type in a form readEntry reads back: dates as yyyy/MM/dd, an invalid date as an
// empty text, which then reads as the default.
void writeEntry(const TConfig &config, IniFile &ini, const Entry &e)
{
    const QString section = latin(e.section);
    const QString key = latin(e.key);
    // The config is const here, so the member's type arrives as a const reference. Both parts have
    // to be stripped, or none of the type tests below would match.
    std::visit(
        [&](auto member) {
            using T = std::remove_cvref_t<decltype(config.*member)>;
            const T &v = config.*member;
            if constexpr (std::is_same_v<T, bool>)
                ini.writeBool(section, key, v);
            else if constexpr (std::is_same_v<T, FixedPoint4>)
                ini.writeString(section, key, fixedToText(v));
            else if constexpr (std::is_same_v<T, QString>)
                ini.writeString(section, key, v);
            else if constexpr (std::is_same_v<T, QDate>)
                ini.writeString(section, key, v.isValid() ? v.toString(kDateFormat) : QString());
            else
                ini.writeInteger(section, key, v);
        },
        e.member);
}

// What the program writes for the key's current value.
QByteArray writtenText(const TConfig &config, const Entry &e)
{
    // Goes through writeEntry into an IniFile held in memory, so the bytes are those save would
    // produce. load stores them, and save compares them to see whether the value has changed
    // since.
    IniFile scratch;
    writeEntry(config, scratch, e);
    return scratch.readRaw(latin(e.section), latin(e.key));
}

// False when the text in the file cannot be held by the key's member, so that
// the value read (the default) would replace what the user wrote.
bool representable(const IniFile &ini, const Entry &e, const QString &key)
{
    const QString section = latin(e.section);
    bool found = false;
    const QByteArray raw = ini.readRaw(section, key, &found);
    // A missing or blank key has no text that could be lost, so the default may be written over
    // it.
    if (!found || raw.trimmed().isEmpty())
        return true;
    bool ok = true;
    // The decoded text is dropped and only the flag counts: bytes that do not decode would not
    // come back the same when the value is written.
    sjis::toUnicode(raw, &ok);
    if (!ok)
        return false;
    // No config object is at hand, so declval stands for one inside decltype, where nothing is
    // evaluated.
    return std::visit(
        [&](auto member) -> bool {
            using T = std::remove_cvref_t<decltype(std::declval<TConfig &>().*member)>;
            if constexpr (
                std::is_same_v<T,
                    bool> || std::is_same_v<T, int> || std::is_same_v<T, quint8> || std::is_same_v<T, quint16>) {
                // The fallback is 2147483648, one above the int range. Text that is no integer and
                // a number that is too large then both fail the one range test below, while an
                // ordinary default could not be told from the same number in the file.
                const qint64 sentinel = qint64(INT_MAX) + 1;
                const qint64 v = ini.readInteger(section, key, sentinel);
                return v >= INT_MIN && v <= INT_MAX;
            } else if constexpr (std::is_same_v<T, FixedPoint4>) {
                bool number = false;
                const double d = QString::fromLatin1(raw).trimmed().toDouble(&number);
                // Whether the number fits the fixed-point type is not asked here, because load
                // calls this only after readEntry has accepted the value.
                return number && std::isfinite(d);
            } else if constexpr (std::is_same_v<T, QDate>) {
                return parseDate(QString::fromLatin1(raw)).isValid();
            }
            // A text member can hold whatever was decoded above.
            return true;
        },
        e.member);
}

QString keyName(const Entry &e)
{
    return QStringLiteral("[%1] %2").arg(latin(e.section), latin(e.key));
}

} // namespace

// load may have something to report before a log is set, so texts wait in m_pendingNotes until
// setErrorLog passes them on.
void TConfig::note(const QString &text)
{
    if (m_errorLog)
        m_errorLog->write(text);
    else
        m_pendingNotes << text;
}

// A null log detaches the current one, and later notes are collected again until another log is
// set.
void TConfig::setErrorLog(TErrorLog *log)
{
    m_errorLog = log;
    if (!m_errorLog)
        return;
    // Passed on in the order they were noted and then dropped, so a later log does not receive
    // them a second time.
    for (const QString &text : std::as_const(m_pendingNotes))
        m_errorLog->write(text);
    m_pendingNotes.clear();
}

// Names the keys whose text the last load could not hold. Only load renews the list; a save that
// has overwritten such a key leaves its name in it.
QStringList TConfig::keptAsWritten() const
{
    QStringList out;
    for (const KeptEntry &k : m_kept)
        out << keyName(entries()[k.entry]);
    return out;
}

void TConfig::setDefaults()
{
    // With an empty IniFile every key takes the default path of readEntry, so the defaults have
    // one source. The result is not looked at, which means a literal in the table must fit its
    // member's type. Accounts and the findings of the last load stay as they are.
    IniFile empty;
    for (const Entry &e : entries())
        readEntry(*this, empty, e);
}

// Reads the keys in table order and stops at the first value out of range. The keys before it keep
// what was read, that key and those behind it are cleared, and the accounts are not loaded. An
// unreadable file stops at the first key, so the whole table is cleared.
bool TConfig::load()
{
    IniFile ini(iniFileName());
    // A missing file is a first start: every key takes its default. A file that
    // is there but cannot be read is an error like a bad value.
    const bool unreadable = !ini.load() && QFileInfo::exists(iniFileName());
    const std::vector<Entry> &list = entries();
    // Both findings of an earlier load are forgotten first, because save acts on them.
    m_unreadFrom = -1;
    m_kept.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        if (unreadable || !readEntry(*this, ini, list[i])) {
            m_unreadFrom = static_cast<int>(i);
            // Clearing starts at i itself: a key that readEntry refused was not assigned and would
            // still hold its value from before this load.
            for (size_t j = i; j < list.size(); ++j)
                clearEntry(*this, list[j]);
            // Say where: the file and why, or the key and its line.
            const QString where = unreadable
                ? QStringLiteral("%1 ： %2").arg(QDir::toNativeSeparators(iniFileName()), ini.errorString())
                : QStringLiteral("%1 （%2行目）")
                      .arg(keyName(list[i]))
                      .arg(ini.lineNumber(latin(list[i].section), latin(list[i].key)));
            note(QStringLiteral("設定ファイル読込エラー ： ") + where);
            if (m_messenger)
                m_messenger->error(kLoadError + QStringLiteral("\r\n") + where);
            return false;
        }
        const Entry &e = list[i];
        const QString key = latin(e.key);
        // Tested after the read, because writtenText has to see the default that now stands in for
        // the text. If an integer key says abc and its default is 1024, the stored text is "1024".
        if (!representable(ini, e, key)) {
            const int line = ini.lineNumber(latin(e.section), key);
            m_kept.push_back({ i, writtenText(*this, e), line });
            note(QStringLiteral("設定値を表せないため既定値を使い、ファイルの行はそのまま残します ： %1 （%2行目）")
                     .arg(keyName(e))
                     .arg(line));
        }
    }
    // Reached only when the whole table was read. These values come from the secret store, not
    // from the INI file.
    loadAccountValues();
    return true;
}

// Returns true only when the file was written. The file is read afresh and changed key by key, not
// rebuilt from the members, so the state of a failed or partial load can be respected.
bool TConfig::save(const KeyWriter &ownedState)
{
    // Switched off again on both ways out, before an error message is shown.
    if (m_messenger)
        m_messenger->setBusyCursor(true);
    IniFile ini(iniFileName());
    // Replacing a file that exists but cannot be read would lose everything in it.
    if (!ini.load() && QFileInfo::exists(iniFileName())) {
        if (m_messenger) {
            m_messenger->setBusyCursor(false);
            m_messenger->error(kSaveError);
        }
        return false;
    }
    const std::vector<Entry> &list = entries();
    for (size_t i = 0; i < list.size(); ++i) {
        // The keys of other owners stand where they always stood in the file.
        if (qstrcmp(list[i].key, kOwnedElsewhereBefore) == 0) {
            // The writer held by the object runs first and the one passed for this call second.
            // Both run before the skip tests below, so a failed load does not hold back the keys
            // of other owners.
            if (m_ownedElsewhere)
                m_ownedElsewhere(ini);
            if (ownedState)
                ownedState(ini);
        }
        // After a failed load the keys not read hold zeros, not the user's values:
        // leave those in the file unless the program has set something since.
        if (m_unreadFrom >= 0 && static_cast<int>(i) >= m_unreadFrom && entryIsClear(*this, list[i]))
            continue;
        // A value the program could not represent stays as the user wrote it,
        // unless the program has set the key since.
        const auto kept = std::find_if(m_kept.begin(), m_kept.end(), [i](const KeptEntry &k) { return k.entry == i; });
        // Comparing written bytes makes one test serve every member type. With abc in the file and
        // the default 1024 loaded, the line stays while the member is still 1024; once it is set
        // to 800, 800 is written.
        if (kept != m_kept.end() && writtenText(*this, list[i]) == kept->loadedText) {
            // Noted at the first such save after a load only. Balance updates save too, and would
            // otherwise repeat the same text in the log.
            if (!kept->noted)
                note(QStringLiteral("設定値を書き換えずに残しました ： %1 （%2行目）")
                         .arg(keyName(list[i]))
                         .arg(kept->line));
            kept->noted = true;
            continue;
        }
        writeEntry(*this, ini, list[i]);
    }
    const bool ok = ini.save();
    if (!ok)
        note(QStringLiteral("設定ファイル書込エラー ： ") + ini.errorString());
    if (m_messenger) {
        m_messenger->setBusyCursor(false);
        if (!ok)
            m_messenger->error(kSaveError + QStringLiteral("\r\n") + ini.errorString());
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Credentials

namespace {
// A failed read and a missing entry look alike to the caller: both give an empty text, and the
// account concerned stays empty.
QString readSecret(SecretStore *store, const QString &name)
{
    QString value;
    if (!store->read(name, &value))
        return {};
    return value;
}
} // namespace

// The order of the fields is the stored format and must match parseIpatAccountText: the flag as 1
// or 0, the name, then the four codes.
QString TConfig::ipatAccountText(const IpatAccount &a)
{
    return joinCommaText({ a.selected ? QStringLiteral("1") : QStringLiteral("0"), a.name, a.inetId, a.kanyushaNo,
        a.anshoNo, a.parsNo });
}

bool TConfig::parseIpatAccountText(const QString &text, IpatAccount *account)
{
    const QStringList f = splitCommaText(text);
    // With too few fields *account stays as the caller set it up. Fields beyond the sixth are
    // ignored.
    if (f.size() < 6)
        return false;
    *account = IpatAccount { f[0] == QLatin1String("1"), f[1], f[2], f[3], f[4], f[5] };
    return true;
}

// Five fields, in the order parseUmacaAccountText takes them apart.
QString TConfig::umacaAccountText(const UmacaAccount &a)
{
    return joinCommaText(
        { a.selected ? QStringLiteral("1") : QStringLiteral("0"), a.name, a.cardNo, a.birthday, a.anshoNo });
}

// Follows the rules of the six-field form: false leaves *account untouched, and extra fields are
// ignored.
bool TConfig::parseUmacaAccountText(const QString &text, UmacaAccount *account)
{
    const QStringList f = splitCommaText(text);
    if (f.size() < 5)
        return false;
    *account = UmacaAccount { f[0] == QLatin1String("1"), f[1], f[2], f[3], f[4] };
    return true;
}

void TConfig::loadAccountValues()
{
    TalvorinID = readSecret(m_secrets, QStringLiteral("TalvorinID"));
    TalvorinPass = readSecret(m_secrets, QStringLiteral("TalvorinPass"));
    TankyuID = readSecret(m_secrets, QStringLiteral("TankyuID"));
    TankyuPass = readSecret(m_secrets, QStringLiteral("TankyuPass"));
    MultiCrossID = readSecret(m_secrets, QStringLiteral("MultiCrossID"));
    MultiCrossPass = readSecret(m_secrets, QStringLiteral("MultiCrossPass"));

    for (int n = 1; n <= 5; ++n) {
        // Starts empty on each turn. When the stored text does not parse, the slot is therefore
        // reset and does not keep the account of an earlier load.
        IpatAccount a;
        parseIpatAccountText(readSecret(m_secrets, QStringLiteral("IPATCODE%1").arg(n)), &a);
        ipatAccounts[n - 1] = a;
    }
    UmacaAccount card;
    parseUmacaAccountText(readSecret(m_secrets, QStringLiteral("UMACA")), &card);
    umacaAccount = card;
    const QStringList local = splitCommaText(readSecret(m_secrets, QStringLiteral("RAKUTEN")));
    // value() gives an empty text for an index past the end, so a short entry fills the fields it
    // has, with no minimum count as for the accounts above.
    rakutenAccount = RakutenAccount { local.value(0), local.value(1), local.value(2), local.value(3) };
    // Must come last, since it works from the accounts just filled in.
    applyAccountSelection();
}

// Derives the account number and the codes from the selected flags. They are copies, so a later
// change to an account shows in them only after another call. With nothing selected the number is
// 0 and the codes are empty.
void TConfig::applyAccountSelection()
{
    selectedAccount = 0;
    selectedIpatCodes = {};
    selectedUmacaCodes = {};
    // There is no early exit, so with several flags set the highest number wins: 2 and 4 selected
    // gives 4.
    for (int n = 1; n <= 5; ++n) {
        const IpatAccount &a = ipatAccounts[n - 1];
        if (a.selected) {
            selectedAccount = n;
            selectedIpatCodes = IpatCodes { a.inetId, a.kanyushaNo, a.anshoNo, a.parsNo };
        }
    }
    // The card counts as account 6 and takes precedence over 1 to 5. The codes of a selected
    // account among those stay in selectedIpatCodes.
    if (umacaAccount.selected) {
        selectedAccount = 6;
        selectedUmacaCodes = UmacaCodes { umacaAccount.cardNo, umacaAccount.birthday, umacaAccount.anshoNo };
    }
}

bool TConfig::saveIndexAccounts(QString *error)
{
    // The names must be the ones loadAccountValues reads, or a stored value is not found at the
    // next start.
    const std::pair<const char *, const QString *> values[] = {
        { "TalvorinID", &TalvorinID },
        { "TalvorinPass", &TalvorinPass },
        { "TankyuID", &TankyuID },
        { "TankyuPass", &TankyuPass },
        { "MultiCrossID", &MultiCrossID },
        { "MultiCrossPass", &MultiCrossPass },
    };
    for (const auto &[name, value] : values) {
        // Stops at the first failure, and the values before it are then already stored.
        if (!m_secrets->write(latin(name), *value, error))
            return false;
    }
    return true;
}

bool TConfig::saveVotingAccounts(QString *error)
{
    // Written one after the other, so a failure leaves the earlier accounts with their new values
    // and the later ones with their old.
    for (int n = 1; n <= 5; ++n) {
        if (!m_secrets->write(QStringLiteral("IPATCODE%1").arg(n), ipatAccountText(ipatAccounts[n - 1]), error))
            return false;
    }
    if (!m_secrets->write(QStringLiteral("UMACA"), umacaAccountText(umacaAccount), error))
        return false;
    const RakutenAccount &r = rakutenAccount;
    // With all four fields empty an empty text is stored instead of a list of empty fields. One
    // filled field is enough to store all four in their fixed order.
    const bool anyLocal = !(r.userId.isEmpty() && r.password.isEmpty() && r.anshoNo.isEmpty() && r.extra.isEmpty());
    return m_secrets->write(QStringLiteral("RAKUTEN"),
        anyLocal ? joinCommaText({ r.userId, r.password, r.anshoNo, r.extra }) : QString(), error);
}

// ---------------------------------------------------------------------------
// Operations

QString TConfig::lastImportTime(const QString &kind) const
{
    // Only the kind RACE has a stamp; any other kind gives an empty text, and the setter ignores
    // it.
    return kind == QLatin1String("RACE") ? RACE : QString();
}

void TConfig::setLastImportTime(const QString &kind, const QString &stamp)
{
    if (kind == QLatin1String("RACE"))
        RACE = stamp;
}

// Works like lastImportTime but on RACENV, so the two stamps advance independently.
QString TConfig::lastImportTimeNV(const QString &kind) const
{
    return kind == QLatin1String("RACE") ? RACENV : QString();
}

void TConfig::setLastImportTimeNV(const QString &kind, const QString &stamp)
{
    if (kind == QLatin1String("RACE"))
        RACENV = stamp;
}

// Books a purchase and works out the payouts, which are not passed in. With a start of 10000,
// purchases of 2000 so far that day, an amount of 500 and a limit of 9000, purchases become 2500
// and payouts 9000 - 10000 + 2500 = 1500.
void TConfig::updateBalance(bool nar, int amount, int limit, int count)
{
    // References, so the assignments below change the members of the chosen side. The start amount
    // is only read and is therefore a copy.
    int &purchases = nar ? NARLatestKonyuKingaku : IpatLatestKonyuKingaku;
    int &limitField = nar ? NARLatestGendogaku : IpatLatestGendogaku;
    int &payouts = nar ? NARLatestHaraimodoshiKingaku : IpatLatestHaraimodoshiKingaku;
    int &countField = nar ? NARLatestKonyuKanouKensu : IpatLatestKonyuKanouKensu;
    const int start = nar ? NARLatestKaishiKingaku : IpatLatestKaishiKingaku;
    QString &updateTime = nar ? NARLatestUpdateTime : IpatLatestUpdateTime;
    QDate &day = nar ? NARLatestKanriDate : IpatLatestKanriDate;

    const QDateTime moment = now();
    // The qualifier is needed because the variable being declared hides the function of the same
    // name.
    const QDate racingDay = mirvek::racingDay(moment);
    // On a new racing day the sum starts again with this amount. The comparison needs the stored
    // day, which is why day is set only further down.
    if (racingDay != day)
        purchases = amount;
    else
        purchases += amount;
    limitField = limit;
    // Uses the purchases just updated, so it has to follow that step.
    payouts = limit - start + purchases;
    countField = count;
    updateTime = moment.toString(QStringLiteral("MM/dd hh:mm"));
    day = racingDay;
    // Saved after each update. save reports a failure by itself, so its result is not used.
    save();
}

void TConfig::updateIpatBalance(int amount, int limit, int count)
{
    updateBalance(false, amount, limit, count);
}

void TConfig::updateNarBalance(int amount, int limit, int count)
{
    updateBalance(true, amount, limit, count);
}

// Returns true when the codes differ from those handed over last, false when nothing has to
// change. The settings file holding the old codes is removed only in the first case.
bool TConfig::switchCodes(const IpatCodes &codes)
{
    if (codes == netvoteHandedCodes)
        return false;
    // A failed delete must not stop the vote: the library then works with its old file.
    if (QFile::exists(netvoteSettingsFileName()))
        QFile::remove(netvoteSettingsFileName());
    // Remembered even if the file could not be removed, so the next call with the same codes
    // returns false.
    netvoteHandedCodes = codes;
    return true;
}

bool TConfig::netvoteCodeSwitch()
{
    return switchCodes(selectedIpatCodes);
}

// Takes the numbering of selectedAccount: 1 to 5 and 6 for the card. Any other number stands for
// empty codes, which are compared and remembered like real ones.
bool TConfig::netvoteCodeSwitch(int account)
{
    IpatCodes codes;
    if (account >= 1 && account <= 5) {
        const IpatAccount &a = ipatAccounts[account - 1];
        codes = IpatCodes { a.inetId, a.kanyushaNo, a.anshoNo, a.parsNo };
    } else if (account == 6) {
        // The card has three codes, so the fourth stays empty.
        codes = IpatCodes { umacaAccount.cardNo, umacaAccount.birthday, umacaAccount.anshoNo, QString() };
    }
    return switchCodes(codes);
}

bool TConfig::cardvoteCodeSwitch()
{
    return cardvoteCodeSwitch(selectedUmacaCodes);
}

// The same procedure as switchCodes, with a settings file and a record of its own, so a change for
// one library does not disturb the other.
bool TConfig::cardvoteCodeSwitch(const UmacaCodes &codes)
{
    if (codes == cardvoteHandedCodes)
        return false;
    if (QFile::exists(cardvoteSettingsFileName()))
        QFile::remove(cardvoteSettingsFileName());
    cardvoteHandedCodes = codes;
    return true;
}

// With no login open there is nothing to differ from, and the result is false.
bool TConfig::umaConnLoginDiffers(const UmaConnLogin &account) const
{
    return umaConnLoginOpen && !(umaConnLoginAccount == account);
}

bool TConfig::umaConnLoginDiffers(int account) const
{
    UmaConnLogin login;
    // Only account 1 has login data. Other numbers compare as an empty login, which differs from
    // an open one with any field filled.
    if (account == 1)
        login = UmaConnLogin { rakutenAccount.userId, rakutenAccount.password, rakutenAccount.anshoNo };
    return umaConnLoginDiffers(login);
}

// Each option shows its own coefficient, option 1 TanshoRitsuGensanKeisu and option 2
// TanshoRitsuGosaHosei. An option without a text gives an empty one.
QString TConfig::tanshoRitsuChoseiDescription() const
{
    switch (TanshoRitsuChoseiOption) {
    case 0:
        return QStringLiteral("単勝率調整オプション：使用しない");
    case 1:
        return QStringLiteral("単勝率調整オプション：平均的中率×") + fixedToText(TanshoRitsuGensanKeisu)
            + QStringLiteral("を誤差として単勝率から減算する");
    case 2:
        return QStringLiteral("単勝率調整オプション：単勝率×") + fixedToText(TanshoRitsuGosaHosei)
            + QStringLiteral("を誤差補正した単勝率として扱う");
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------
// Index blend

const QStringList &TConfig::blendCodes()
{
    // The labels in blendDescription are matched to this list by position, and each code needs a
    // row in blendRatioField. A new code has to be added in all three places.
    static const QStringList codes { QStringLiteral("ARW"), QStringLiteral("AR2"), QStringLiteral("AR3"),
        QStringLiteral("QAC"), QStringLiteral("TIM"), QStringLiteral("OPP"), QStringLiteral("NPQ"),
        QStringLiteral("HIT"), QStringLiteral("RINPOTOK"), QStringLiteral("RINPOYTS"), QStringLiteral("YMB"),
        QStringLiteral("VCR"), QStringLiteral("MRW"), QStringLiteral("TMO"), QStringLiteral("PLX"),
        QStringLiteral("VTX"), QStringLiteral("XBR"), QStringLiteral("XIN"), QStringLiteral("XKS"),
        QStringLiteral("XUM"), QStringLiteral("SEN") };
    return codes;
}

const QString *TConfig::blendRatioField(const QString &code) const
{
    // Casting const away is harmless to the object, because the other overload only looks up a
    // member, and the result is const again.
    return const_cast<TConfig *>(this)->blendRatioField(code);
}

// Returns a pointer into this object, so writing through it changes the setting. An unlisted code
// gives null, and upper and lower case count as different.
QString *TConfig::blendRatioField(const QString &code)
{
    static const std::pair<const char *, QString TConfig::*> fields[] = {
        { "ARW", &TConfig::BlendRatioARW },
        { "AR2", &TConfig::BlendRatioAR2 },
        { "AR3", &TConfig::BlendRatioAR3 },
        { "QAC", &TConfig::BlendRatioQAC },
        { "TIM", &TConfig::BlendRatioTIM },
        { "OPP", &TConfig::BlendRatioOPP },
        { "NPQ", &TConfig::BlendRatioNPQ },
        { "HIT", &TConfig::BlendRatioHIT },
        { "RINPOTOK", &TConfig::BlendRatioRINPOTOK },
        { "RINPOYTS", &TConfig::BlendRatioRINPOYTS },
        { "YMB", &TConfig::BlendRatioYMB },
        { "VCR", &TConfig::BlendRatioVCR },
        { "MRW", &TConfig::BlendRatioMRW },
        { "TMO", &TConfig::BlendRatioTMO },
        { "PLX", &TConfig::BlendRatioPLX },
        { "VTX", &TConfig::BlendRatioVTX },
        { "XBR", &TConfig::BlendRatioXBR },
        { "XIN", &TConfig::BlendRatioXIN },
        { "XKS", &TConfig::BlendRatioXKS },
        { "XUM", &TConfig::BlendRatioXUM },
        { "SEN", &TConfig::BlendRatioSEN },
    };
    for (const auto &[name, member] : fields) {
        if (code == QLatin1String(name))
            return &(this->*member);
    }
    return nullptr;
}

// Ratios are kept as text so that an empty field can be told from a 0. For sums, v starts at 0,
// which is what remains when parseFixed sets nothing.
FixedPoint4 TConfig::blendRatioValue(const QString &text)
{
    FixedPoint4 v = 0;
    parseFixed(text, &v);
    return v;
}

FixedPoint4 TConfig::blendTotal() const
{
    // Summed in fixed point so that 33.3 + 33.3 + 33.4 is exactly 100.
    FixedPoint4 total = 0;
    // The pointer is used without a null test, which holds as long as every code in the list has a
    // field.
    for (const QString &code : blendCodes())
        total += blendRatioValue(*blendRatioField(code));
    return total;
}

bool TConfig::blendValid() const
{
    // With the ratios off, their total does not matter, and the settings are valid only if the
    // conditional blend is on.
    if (!BlendRatioUSE)
        return BlendJokenUSE;
    // An exact comparison works because the sum is in fixed point. A total of 99.9 or 100.1 is
    // turned down.
    return blendTotal() == 100 * kFixedOne;
}

QString TConfig::blendDescription() const
{
    static const char *const labels[] = { "QX☆ARROW! ：", "QX☆ARROW!2：", "QX☆ARROW!3：", "AMBER!CLASSIC：",
        "タイム型    ：", "対戦型      ：", "新ＰＱ値    ：", "探究HIT指数 ：", "輪宝Ｚ得点  ：", "輪宝Ｚタイム：",
        "ヤマブキ    ：", "VECTOR RUNNER：", "MORIWA2指数：", "巴指数　　　：", "ＰＬＸ指数　：", "ＶＴＸ指数　：",
        "血統        ：", "インブリード：", "騎手        ：", "馬番        ：", "専門紙      ：" };
    QString out;
    const QStringList &codes = blendCodes();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const FixedPoint4 v = blendRatioValue(*blendRatioField(codes[i]));
        // Ratios of 0 and below get no line. The number is at least four characters wide with one
        // decimal, so 5 appears as " 5.0%" and 33.3 as "33.3%".
        if (v > 0)
            out += QString::fromUtf8(labels[i]) + QString::asprintf("%4.1f", fromFixed(v)) + QStringLiteral("%\r\n");
    }
    return out;
}

// Finds the ratio that belongs to an index code and tells whether it is above 0. Codes that belong
// to no ratio give false, as does everything while the ratios are off.
bool TConfig::isBlended(const QString &indexCode) const
{
    if (!BlendRatioUSE)
        return false;
    QString code;
    // TIM and OPP are left out because they are looked for in characters four to six, and the two
    // RINPO codes because three letters would not tell them apart.
    static const QStringList byPrefix { QStringLiteral("ARW"), QStringLiteral("AR2"), QStringLiteral("AR3"),
        QStringLiteral("QAC"), QStringLiteral("NPQ"), QStringLiteral("HIT"), QStringLiteral("YMB"),
        QStringLiteral("VCR"), QStringLiteral("MRW"), QStringLiteral("TMO"), QStringLiteral("PLX"),
        QStringLiteral("VTX"), QStringLiteral("XBR"), QStringLiteral("XIN"), QStringLiteral("XKS"),
        QStringLiteral("XUM"), QStringLiteral("SEN") };
    // left and mid return shorter or empty texts for a short code, which then matches nothing and
    // gives false.
    const QString head = indexCode.left(3);
    const QString middle = indexCode.mid(3, 3);
    // The order decides where two tests could match: the start of the code goes before its middle,
    // so ARWTIM counts as ARW.
    if (indexCode == QLatin1String("RINPOTOK") || indexCode == QLatin1String("RINPOYTS"))
        code = indexCode;
    else if (byPrefix.contains(head))
        code = head;
    else if (middle == QLatin1String("TIM") || middle == QLatin1String("OPP"))
        code = middle;
    else
        return false;
    // Each code that gets this far has a field, so the pointer is not null.
    return blendRatioValue(*blendRatioField(code)) > 0;
}

} // namespace mirvek
