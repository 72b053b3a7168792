#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/fixedpoint.h"

namespace mirvek {

class IniFile;
class TErrorLog;

class Messenger;
class SecretStore;

/** One IPAT voting account (accounts 1..5): display name and its four codes. */
struct IpatAccount
{
    bool selected = false;
    QString name; ///< 識別名, free text
    QString inetId; ///< INET-ID, 8 characters
    QString kanyushaNo; ///< 加入者番号, 8 characters
    QString anshoNo; ///< 暗証番号, 4 characters
    QString parsNo; ///< P-ARS番号, 4 characters
};

/** The UMACA card (account 6). */
struct UmacaAccount
{
    bool selected = false;
    QString name;
    QString cardNo; ///< 12 characters
    QString birthday; ///< "yyyymmdd"
    QString anshoNo; ///< 4 characters
};

/** The local-racing betting account used through UmaConn ("楽天銀行"). */
struct RakutenAccount
{
    QString userId;
    QString password;
    QString anshoNo;
    QString extra; ///< kept, never read by voting
};

/** The four codes handed to the IPAT voting library. */
struct IpatCodes
{
    QString inetId, kanyushaNo, anshoNo, parsNo;
    bool operator==(const IpatCodes &) const = default;
};

/** The three codes handed to the card voting library. */
struct UmacaCodes
{
    QString cardNo, birthday, anshoNo;
    bool operator==(const UmacaCodes &) const = default;
};

/** The three strings of an open UmaConn betting login. */
struct UmaConnLogin
{
    QString userId, password, anshoNo;
    bool operator==(const UmaConnLogin &) const = default;
};

/**
 * The one settings object of the process. The shell creates it first, loads
 * it, and saves it at shutdown; other code reads and changes its fields
 * directly and calls save() when a change must survive.
 *
 * Settings live in mirvek.ini (Shift-JIS INI file in the program folder).
 * Every stored key is a public member named exactly as its INI key
 * (LogOutput, RACE, LatestDate, ColShushiKanriDetailUkeNo, ...),
 * so the key, the member and the file line are found by the same name.
 * Member types follow the key's type: bool ("1"/"0" in the file), int,
 * quint8 for byte keys (0..255), quint16 for word keys (0..65535),
 * FixedPoint4 for ratio keys (value × 10000; written divided by 10000 with
 * "." as separator), QString, and QDate for dates ("yyyy/MM/dd" in the file).
 *
 * Account values and voting codes never go to the INI file: they are kept in a
 * SecretStore under the classic registry value names (TalvorinID, IPATCODE1,
 * UMACA, ...). Keys of mirvek.ini this program does not know survive a save.
 *
 * A freshly constructed object holds zero values; load() (also without a
 * file) gives every key its default.
 */
class TConfig
{
public:
    using Clock = std::function<QDateTime()>;
    /** Writes keys of another owner into the file being saved. */
    using KeyWriter = std::function<void(IniFile &)>;

    /**
     * Derives the paths and constants from the program folder. Messages go to
     * messenger (may be null). Credentials go to secrets (not owned; it must
     * outlive this object; the shell opens it with openSecretStore() and logs its
     * warning); without one the object keeps them in memory for its lifetime.
     * clock (for tests) stands for "now".
     */
    explicit TConfig(
        const QString &programFolder, Messenger *messenger = nullptr, SecretStore *secrets = nullptr, Clock clock = {});
    ~TConfig();
    TConfig(const TConfig &) = delete;
    TConfig &operator=(const TConfig &) = delete;

    // ---- Derived paths and constants (never stored) ----

    /** Program folder without a trailing separator. */
    QString programFolder() const { return m_programFolder; }
    /** Program folder + "/db/" (with the trailing separator). */
    QString databaseFolder() const { return m_programFolder + QStringLiteral("/db/"); }
    /** The local-racing TU file: database folder + "NAR/TU.DAT". */
    QString narTuFileName() const { return databaseFolder() + QStringLiteral("NAR/TU.DAT"); }
    QString netvoteSettingsFileName() const { return m_programFolder + QStringLiteral("/netvotesetting.ini"); }
    QString cardvoteSettingsFileName() const { return m_programFolder + QStringLiteral("/cardvotesetting.ini"); }
    QString iniFileName() const { return m_programFolder + QStringLiteral("/mirvek.ini"); }
    /** "race.db", "code.db", "racese.db", in this order. */
    static QStringList databaseFileNames();
    /** Earliest race date the program deals with: 2005-01-01. */
    static QDate earliestRaceDate() { return QDate(2005, 1, 1); }
    /** One month before the construction time, as "yyyyMMddhhmmss". */
    QString defaultImportStart() const { return m_defaultImportStart; }
    /** The month of defaultImportStart(), as "yyyyMM". */
    QString defaultUmaConnCheckMonth() const { return m_defaultImportStart.left(6); }

    // ---- Loading and saving ----

    /**
     * Reads every key in order (System, Database, UmaConn, CurrentInformation,
     * CustomSetting, ColWidths, Ipat, NAR), then the account values, then the
     * voting codes. A missing file or key gives the default. On an error (a byte
     * key above 255 or a word key above 65535, say) shows
     * "SYSTEM-ERROR\r\n設定ファイル読込エラー" and returns false: the keys read
     * so far keep their values, the others are zero, empty or false, and no
     * account values are read.
     */
    bool load();
    /**
     * Writes every key into mirvek.ini (keeping unknown keys of the file) and
     * replaces the file atomically. On failure shows
     * "SYSTEM-ERROR\r\n設定ファイル書込エラー" and returns false. After a failed
     * load, keys that were not read are written only when they were changed, so
     * the values still in the file are not overwritten with zeros.
     */
    bool save(const KeyWriter &ownedState = {});
    /**
     * Keys of mirvek.ini another class owns (the simulation screen's last state,
     * in [CustomSetting]): this object neither reads nor changes them, and keeps
     * them where they stand. writer (set by the program that has that class)
     * adds the missing ones on every save at their place in a new file;
     * save(ownedState) writes the owner's current values there at once.
     */
    void setKeysOwnedElsewhere(KeyWriter writer) { m_ownedElsewhere = std::move(writer); }
    /**
     * Where notes about the settings file go: keys whose value could not be
     * represented (kept in the file as written) and keys left alone on save.
     * Notes of an earlier load are written at once.
     */
    void setErrorLog(TErrorLog *log);
    /** Keys of the last load whose written value could not be represented ("[Section] Key"). */
    QStringList keptAsWritten() const;

    /** Whether the last load() succeeded (true before any load). */
    bool loadSucceeded() const { return m_unreadFrom < 0; }

    /** Gives every stored key its default (the state of a first start). */
    void setDefaults();

    // ---- Credentials ----

    /** Reads the six index service account values, the voting accounts and the codes. */
    void loadAccountValues();
    /** Writes TalvorinID, TalvorinPass, TankyuID, TankyuPass, MultiCrossID, MultiCrossPass. */
    bool saveIndexAccounts(QString *error = nullptr);
    /** Writes the five IPAT accounts, the UMACA card and the local account as comma texts. */
    bool saveVotingAccounts(QString *error = nullptr);
    /**
     * Applies the selection rules to ipatAccounts / umacaAccount: the highest
     * marked IPAT account is selected, a marked card overrides it (6), none is 0.
     */
    void applyAccountSelection();
    SecretStore *secretStore() const { return m_secrets; }

    /** "IPATCODE<n>" comma text of an account: selected flag, name and the four codes. */
    static QString ipatAccountText(const IpatAccount &account);
    /** Parses an IPATCODE value; false (account untouched) with fewer than six fields. */
    static bool parseIpatAccountText(const QString &text, IpatAccount *account);
    static QString umacaAccountText(const UmacaAccount &account);
    /** Parses the UMACA value; false (account untouched) with fewer than five fields. */
    static bool parseUmacaAccountText(const QString &text, UmacaAccount *account);

    // ---- Operations on the settings ----

    /** `RACE` for kind "RACE"; any other kind gives an empty text. */
    QString lastImportTime(const QString &kind) const;
    /** Sets `RACE` for kind "RACE"; any other kind changes nothing. */
    void setLastImportTime(const QString &kind, const QString &stamp);
    /** `RACENV` for kind "RACE"; any other kind gives an empty text. */
    QString lastImportTimeNV(const QString &kind) const;
    void setLastImportTimeNV(const QString &kind, const QString &stamp);

    /**
     * Records a purchase in the IPAT balance of the racing day: a new racing
     * day replaces the purchases, the same day adds to them; sets the limit, the
     * payouts (limit − start amount + purchases), the count and the update
     * time, then saves.
     */
    void updateIpatBalance(int amount, int limit, int count);
    /** The same for the local-racing balance (NAR keys). */
    void updateNarBalance(int amount, int limit, int count);

    /**
     * Before handing the selected IPAT account's codes to the voting library:
     * false when they equal the codes last handed over; otherwise deletes the
     * library's settings file, remembers the codes and returns true.
     */
    bool netvoteCodeSwitch();
    /** The same with account n's codes (1..5 IPAT; 6 the card's three codes). */
    bool netvoteCodeSwitch(int account);
    /** The same for the card's codes and the card library's settings file. */
    bool cardvoteCodeSwitch();
    /** The same with these card codes (the card of account 6 is voted whether or not it is the selected account). */
    bool cardvoteCodeSwitch(const UmacaCodes &codes);
    /** False without an open UmaConn betting login; else whether it belongs to another account. */
    bool umaConnLoginDiffers(const UmaConnLogin &account) const;
    /** The same against the configured local account (account 1; any other n compares with an empty account). */
    bool umaConnLoginDiffers(int account) const;

    /** Text describing the 単勝率 adjustment mode for logs and screens. */
    QString tanshoRitsuChoseiDescription() const;

    /** The 21 blend index codes in description order (ARW, AR2, ..., SEN). */
    static const QStringList &blendCodes();
    /** The BlendRatio text of a code of blendCodes(); null for any other code. */
    QString *blendRatioField(const QString &code);
    const QString *blendRatioField(const QString &code) const;
    /** A blend ratio text as a number; empty or invalid text gives 0. */
    static FixedPoint4 blendRatioValue(const QString &text);
    /** Sum of the 21 blend ratios (× 10000, so 100 % is 1000000). */
    FixedPoint4 blendTotal() const;
    /** Whether the blend settings can be used. */
    bool blendValid() const;
    /** One line per ratio above 0: label, "%4.1f", "%" and "\r\n". */
    QString blendDescription() const;
    /** Whether the ratio blend uses the index with this item code. */
    bool isBlended(const QString &indexCode) const;

    /** Now, from the clock given at construction. */
    QDateTime now() const;

    // ---- Run-time state (never stored) ----

    bool jvLinkAvailable = false;
    bool umaConnAvailable = false;
    bool umaConnLoginOpen = false;
    UmaConnLogin umaConnLoginAccount;
    IpatCodes netvoteHandedCodes; ///< codes last handed to the IPAT voting library
    UmacaCodes cardvoteHandedCodes; ///< codes last handed to the card voting library

    // ---- Credentials (kept in the SecretStore, never in the INI file) ----

    QString TalvorinID, TalvorinPass;
    QString TankyuID, TankyuPass;
    QString MultiCrossID, MultiCrossPass;
    std::array<IpatAccount, 5> ipatAccounts; ///< [0] is account 1
    UmacaAccount umacaAccount;
    RakutenAccount rakutenAccount;
    /** Codes of the selected IPAT account (empty when none is marked). */
    IpatCodes selectedIpatCodes;
    /** Codes of the card when it is marked, else empty. */
    UmacaCodes selectedUmacaCodes;
    /** 0 none, 1..5 an IPAT account, 6 the card. */
    int selectedAccount = 0;

    // ---- Stored settings (mirvek.ini), in file order ----

    // [System]
    bool LogOutput {};
    bool AutoDelete {};
    int LogHozonKikan {};
    int SokuhoDataHozonKikan {};
    QString BackUpDir {};

    // [Database]
    QString DatabaseDriver {};
    quint16 CommitKensuJV {};
    /** Feed folder served in place of JV-Link (default program folder + "/feed/JV"). */
    QString FeedFolderJV {};
    /** Feed folder served in place of UmaConn (default program folder + "/feed/NV"). */
    QString FeedFolderNV {};

    // [UmaConn]
    QString UmaConnCheckMonth {};

    // [CurrentInformation]
    QString RACE {};
    QString RACENV {};
    int FormMainTop {};
    int FormMainLeft {};
    int FormMainHeight {};
    int FormMainWidth {};
    bool FormMainMaximize {};
    bool ChildFormMaximize {};
    int FormBakenSimulationHeight {};
    int FormBakenSimulationWidth {};
    int FormShushiKanriHeight {};
    int FormShushiKanriWidth {};
    int FormAutoHandleHeight {};
    int FormAutoHandleWidth {};
    int FormAutoHandlePnlShuryoJokenHeight {};

    // [CustomSetting]
    quint8 TekichuRitsuChoseiOption {};
    FixedPoint4 TekichuRitsuGensanKeisu {};
    FixedPoint4 TekichuRitsuChoseiKeisu {};
    int TotalHyosuTansyo {};
    int TotalHyosuUmaren {};
    int TotalHyosuUmatan {};
    int TotalHyosuSanrenpuku {};
    int TotalHyosuSanrentan {};
    bool SetMaxOddsSanrentan {};
    int TanshoRitsuChoseiOption {};
    FixedPoint4 TanshoRitsuGensanKeisu {};
    FixedPoint4 TanshoRitsuGosaHosei {};
    FixedPoint4 MinTanshoRitsu {};
    quint8 HaibunTekichuRitsuKubun {};
    bool MainToolBarVisible {};
    quint8 DenmaFukushoTekiyo {};
    quint8 DenmaWideTekiyo {};
    bool NinshoTankyu {};
    bool RaceTekichuRitsu100 {};
    bool SimulationEndSound {};
    QString SimulationEndSoundFileName {};
    bool SimulationParallel {}; ///< backtest days on every core (no counterpart on the original platform)
    quint16 ShushiKanriRaceHeight {};
    bool DeleteRace {};
    bool DeleteOdds6 {};
    bool DeleteOdds1 {};
    bool DeleteHanro {};
    QString DeleteYY1 {};
    QString DeleteMM1 {};
    QString DeleteDD1 {};
    QString DeleteYY2 {};
    QString DeleteMM2 {};
    QString DeleteDD2 {};
    QString ArrowDataProvider {};
    QString GaibuSisuDataProvider {};
    QString LatestDate {};
    QString ImportDirRINPO {};
    QString ImportDirRINPOBAN {};
    QString ImportDirYMB {};
    QString ImportDirVCR {};
    QString GSImportYYYY1 {};
    QString GSImportMM1 {};
    QString GSImportDD1 {};
    QString GSImportYYYY2 {};
    QString GSImportMM2 {};
    QString GSImportDD2 {};
    bool BlendRatioUSE {};
    bool BlendJokenUSE {};
    QString BlendRatioARW {};
    QString BlendRatioAR2 {};
    QString BlendRatioAR3 {};
    QString BlendRatioQAC {};
    QString BlendRatioTIM {};
    QString BlendRatioOPP {};
    QString BlendRatioNPQ {};
    QString BlendRatioRINPOTOK {};
    QString BlendRatioRINPOYTS {};
    QString BlendRatioYMB {};
    QString BlendRatioVCR {};
    QString BlendRatioMRW {};
    QString BlendRatioTMO {};
    QString BlendRatioPLX {};
    QString BlendRatioVTX {};
    QString BlendRatioHIT {};
    QString BlendRatioXBR {};
    QString BlendRatioXIN {};
    QString BlendRatioXKS {};
    QString BlendRatioXUM {};
    QString BlendRatioSEN {};
    QString BlendJokenBaseSisu {};
    QString BlendJoken1HikakuSisu {};
    QString BlendJoken1Sisusa {};
    int BlendJoken1HALIndex {};
    QString BlendJoken1SaiyoSisu {};
    QString BlendJoken2HikakuSisu {};
    QString BlendJoken2Sisusa {};
    int BlendJoken2HALIndex {};
    QString BlendJoken2SaiyoSisu {};
    QString BlendJoken3HikakuSisu {};
    QString BlendJoken3Sisusa {};
    int BlendJoken3HALIndex {};
    QString BlendJoken3SaiyoSisu {};
    QString BlendJoken4HikakuSisu {};
    QString BlendJoken4Sisusa {};
    int BlendJoken4HALIndex {};
    QString BlendJoken4SaiyoSisu {};
    QString BlendJoken5HikakuSisu {};
    QString BlendJoken5Sisusa {};
    int BlendJoken5HALIndex {};
    QString BlendJoken5SaiyoSisu {};
    QString BlendJoken6HikakuSisu {};
    QString BlendJoken6Sisusa {};
    int BlendJoken6HALIndex {};
    QString BlendJoken6SaiyoSisu {};

    // [ColWidths]
    quint16 ColShushiKanriDetailUkeNo {};
    quint16 ColShushiKanriDetailTime {};
    quint16 ColShushiKanriDetailJomei {};
    quint16 ColShushiKanriDetailRaceNo {};
    quint16 ColShushiKanriDetailKaime {};
    quint16 ColShushiKanriDetailTensu {};
    quint16 ColShushiKanriDetailTanka {};
    quint16 ColShushiKanriDetailKonyuKingaku {};
    quint16 ColShushiKanriDetailTekichu {};
    quint16 ColShushiKanriDetailHaraimodoshiKingaku {};
    quint16 ColShushiKanriDetailHenkanKingaku {};
    quint16 ColShushiKanriDetailBetShushi {};

    // [Ipat]
    bool AutoZandakaKanri {};
    int IpatLatestKaishiKingaku {};
    int IpatLatestKonyuKingaku {};
    int IpatLatestHaraimodoshiKingaku {};
    int IpatLatestGendogaku {};
    int IpatLatestKonyuKanouKensu {};
    QString IpatLatestUpdateTime {};
    QDate IpatLatestKanriDate {};

    // [NAR]
    int NARLatestKaishiKingaku {};
    int NARLatestKonyuKingaku {};
    int NARLatestHaraimodoshiKingaku {};
    int NARLatestGendogaku {};
    int NARLatestKonyuKanouKensu {};
    QString NARLatestUpdateTime {};
    QDate NARLatestKanriDate {};

    // [Vote]
    /** Path of the IPAT voting library; empty: the paper library beside the program. */
    QString NetvoteLibrary {};
    /** Voting through a library other than the paper library needs this on. */
    bool LiveVoting {};
    /** Path of the card voting library (account 6); empty: libcardvote.so beside the program. */
    QString CardvoteLibrary {};

private:
    void updateBalance(bool nar, int amount, int limit, int count);
    bool switchCodes(const IpatCodes &codes);

    QString m_programFolder;
    Messenger *m_messenger;
    SecretStore *m_secrets;
    std::unique_ptr<SecretStore> m_ownSecrets;
    Clock m_clock;
    KeyWriter m_ownedElsewhere;
    QString m_defaultImportStart;
    int m_unreadFrom = -1; ///< index of the first key not read by the last load, or -1
    struct KeptEntry
    {
        size_t entry; ///< index in the key table
        QByteArray loadedText; ///< what the program would write for the value it took instead
        int line;
        bool noted = false; ///< the note "kept as written" was logged
    };
    std::vector<KeptEntry> m_kept; ///< keys whose value in the file could not be represented
    TErrorLog *m_errorLog = nullptr;
    QStringList m_pendingNotes;
    void note(const QString &text);
};

} // namespace mirvek
