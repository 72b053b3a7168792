/*
 * Reads the race day's options from an INI file into public members and writes them back, with the
 * mail account and password kept apart in the secret store. Load() parses the file into m_ini,
 * readFrom() copies the entries into the members, and the store is asked last; Save() runs the
 * other way through writeTo(). m_ini keeps the parsed text between the two calls, so entries this
 * code does not know are still there when the file is written. Callers change the members
 * directly, and nothing reaches the disk before Save().
 */
#include "autovote/autohandleconfig.h"

#include <QDir>
#include <QFileInfo>

#include "app/errorlog.h"
#include "base/messenger.h"
#include "platform/secretstore.h"

namespace mirvek {
namespace {

// Section names shared by readFrom() and writeTo(), so both sides look in the same section. The
// key names are repeated as literals in both, and a new option needs a line in each.
const QString Kanri = QStringLiteral("Kanri");
const QString Kihon = QStringLiteral("Kihon");
const QString Option = QStringLiteral("Option");
const QString Mail = QStringLiteral("Mail");

} // namespace

// Only stores the path and the pointers; the members keep their header defaults until Load() runs.
// The three pointers may be null and are not deleted here, so whatever they point to has to
// outlive this object.
TAutoHandleConfig::TAutoHandleConfig(
    const QString &programFolder, SecretStore *secrets, Messenger *messenger, TErrorLog *errorLog)
    : m_ini(QDir(programFolder).filePath(QString::fromLatin1(FileName)))
    , m_secrets(secrets)
    , m_messenger(messenger)
    , m_log(errorLog)
{ }

// Each member is passed as its own fallback, so a key absent from the file leaves the member as it
// was. On a new object that is the default from the header; on a second Load() it is the value
// from before.
void TAutoHandleConfig::readFrom(const IniFile &ini)
{
    // The cast keeps the low 16 bits without a range check, so a number above 65535 wraps instead
    // of being refused.
    auto u16 = [&](const QString &s, const char *k, quint16 def) {
        return static_cast<quint16>(ini.readInteger(s, QString::fromLatin1(k), def));
    };
    // Same narrowing to 8 bits: an entry of 260 would arrive as 4.
    auto u8 = [&](const QString &s, const char *k, quint8 def) {
        return static_cast<quint8>(ini.readInteger(s, QString::fromLatin1(k), def));
    };
    auto i32 = [&](const QString &s, const char *k, int def) {
        return static_cast<int>(ini.readInteger(s, QString::fromLatin1(k), def));
    };
    auto b = [&](const QString &s, const char *k, bool def) { return ini.readBool(s, QString::fromLatin1(k), def); };
    auto t = [&](const QString &s, const char *k, const QString &def) {
        return ini.readString(s, QString::fromLatin1(k), def);
    };

    SimYMD = t(Kanri, "SimYMD", SimYMD);
    LatestDate = t(Kanri, "LatestDate", LatestDate);
    MailLatestDate = t(Kanri, "MailLatestDate", MailLatestDate);

    // These two feed processingLeadSeconds(): with the defaults 1 and 0 the lead is 1 × 60 + 0 +
    // 120 = 180 seconds.
    ShoriTimeNN = u16(Kihon, "ShoriTimeNN", ShoriTimeNN);
    ShoriTimeSS = u16(Kihon, "ShoriTimeSS", ShoriTimeSS);
    SokuhoSpan = u16(Kihon, "SokuhoSpan", SokuhoSpan);
    TekichuHanteiStart = u16(Kihon, "TekichuHanteiStart", TekichuHanteiStart);
    TekichuHanteiSpan = u16(Kihon, "TekichuHanteiSpan", TekichuHanteiSpan);
    DownloadSisu = b(Kihon, "DownloadSisu", DownloadSisu);
    CourseHenkoCancel = b(Kihon, "CourseHenkoCancel", CourseHenkoCancel);
    JokenGendogakuTekiyo = b(Kihon, "JokenGendogakuTekiyo", JokenGendogakuTekiyo);
    JokenGendogaku = i32(Kihon, "JokenGendogaku", JokenGendogaku);
    JokenGendogakuKind = u8(Kihon, "JokenGendogakuKind", JokenGendogakuKind);
    TsushinRetryCount = u8(Kihon, "TsushinRetryCount", TsushinRetryCount);
    TohyoRetryCount = u8(Kihon, "TohyoRetryCount", TohyoRetryCount);
    RetryWaitTime = u8(Kihon, "RetryWaitTime", RetryWaitTime);
    NagashiMatome = b(Kihon, "NagashiMatome", NagashiMatome);
    KonyuKingakuJogen = i32(Kihon, "KonyuKingakuJogen", KonyuKingakuJogen);
    ShushiPlus = i32(Kihon, "ShushiPlus", ShushiPlus);
    ShushiMinus = i32(Kihon, "ShushiMinus", ShushiMinus);
    TimeAdjust = u8(Kihon, "TimeAdjust", TimeAdjust);

    KishuHenkoJogai = b(Option, "KishuHenkoJogai", KishuHenkoJogai);
    // The keys run from DaiyoEnabled1 to DaiyoEnabled8 and match the array index; slot 0 is
    // neither read nor written.
    for (int i = 1; i <= 8; ++i)
        DaiyoEnabled[size_t(i)]
            = ini.readBool(Option, QStringLiteral("DaiyoEnabled") + QString::number(i), DaiyoEnabled[size_t(i)]);
    Daiyo1_UmaTanOnly = b(Option, "Daiyo1_UmaTanOnly", Daiyo1_UmaTanOnly);
    Daiyo4_UmaTanOnly = b(Option, "Daiyo4_UmaTanOnly", Daiyo4_UmaTanOnly);
    LogDetailOutput = b(Option, "LogDetailOutput", LogDetailOutput);
    Shutdown = b(Option, "Shutdown", Shutdown);
    HaibunTekichuRitsuKubun = u8(Option, "HaibunTekichuRitsuKubun", HaibunTekichuRitsuKubun);

    MailHoshiki = u8(Mail, "MailHoshiki", MailHoshiki);
    MailEnabled = b(Mail, "MailEnabled", MailEnabled);
    MailServer = t(Mail, "MailServer", MailServer);
    MailFrom = t(Mail, "MailFrom", MailFrom);
    MailTo = t(Mail, "MailTo", MailTo);
    MailNaiyoKubun = u8(Mail, "MailNaiyoKubun", MailNaiyoKubun);
    MailKetaKubun = u8(Mail, "MailKetaKubun", MailKetaKubun);
    MailTohyoCancel = b(Mail, "MailTohyoCancel", MailTohyoCancel);
    MailTekichuHantei = b(Mail, "MailTekichuHantei", MailTekichuHantei);
    MailPutSeisekiInfo = b(Mail, "MailPutSeisekiInfo", MailPutSeisekiInfo);
    MailAllSeisekiInfo = b(Mail, "MailAllSeisekiInfo", MailAllSeisekiInfo);
    MailRetry = b(Mail, "MailRetry", MailRetry);
    MailSeisekiInfoPay = b(Mail, "MailSeisekiInfoPay", MailSeisekiInfoPay);
    MailSeisekiInfoPayTogaiOnly = b(Mail, "MailSeisekiInfoPayTogaiOnly", MailSeisekiInfoPayTogaiOnly);
    MailSeisekiInfoChakujun = b(Mail, "MailSeisekiInfoChakujun", MailSeisekiInfoChakujun);
    MailSmtp = b(Mail, "MailSmtp", MailSmtp);
    MailSmtpPort = i32(Mail, "MailSmtpPort", MailSmtpPort);
    MailCaFile = t(Mail, "MailCaFile", MailCaFile);
    MailConnectTimeout = i32(Mail, "MailConnectTimeout", MailConnectTimeout);
    MailSendTimeout = i32(Mail, "MailSendTimeout", MailSendTimeout);
}

// Changes only the parsed copy in memory; Save() puts it on disk. Entries fall into three groups:
// most are always written, some only when the key is absent, and the connection settings only when
// present or changed.
void TAutoHandleConfig::writeTo(IniFile &ini) const
{
    auto n = [&](const QString &s, const char *k, qint64 v) { ini.writeInteger(s, QString::fromLatin1(k), v); };
    auto b = [&](const QString &s, const char *k, bool v) { ini.writeBool(s, QString::fromLatin1(k), v); };
    auto t = [&](const QString &s, const char *k, const QString &v) { ini.writeString(s, QString::fromLatin1(k), v); };
    // Entries nothing reads stay byte for byte as the file has them; only missing ones are added.
    auto present = [&](const QString &s, const char *k) { return ini.valueExists(s, QString::fromLatin1(k)); };

    t(Kanri, "SimYMD", SimYMD);
    // For the entries guarded like this, a changed member does not reach a file that already has
    // the key; the file's own text wins.
    if (!present(Kanri, "LatestDate"))
        t(Kanri, "LatestDate", LatestDate);
    if (!present(Kanri, "MailLatestDate"))
        t(Kanri, "MailLatestDate", MailLatestDate);

    n(Kihon, "ShoriTimeNN", ShoriTimeNN);
    n(Kihon, "ShoriTimeSS", ShoriTimeSS);
    if (!present(Kihon, "SokuhoSpan"))
        n(Kihon, "SokuhoSpan", SokuhoSpan);
    n(Kihon, "TekichuHanteiStart", TekichuHanteiStart);
    n(Kihon, "TekichuHanteiSpan", TekichuHanteiSpan);
    b(Kihon, "DownloadSisu", DownloadSisu);
    b(Kihon, "CourseHenkoCancel", CourseHenkoCancel);
    if (!present(Kihon, "JokenGendogakuTekiyo"))
        b(Kihon, "JokenGendogakuTekiyo", JokenGendogakuTekiyo);
    if (!present(Kihon, "JokenGendogaku"))
        n(Kihon, "JokenGendogaku", JokenGendogaku);
    if (!present(Kihon, "JokenGendogakuKind"))
        n(Kihon, "JokenGendogakuKind", JokenGendogakuKind);
    n(Kihon, "TsushinRetryCount", TsushinRetryCount);
    n(Kihon, "TohyoRetryCount", TohyoRetryCount);
    n(Kihon, "RetryWaitTime", RetryWaitTime);
    b(Kihon, "NagashiMatome", NagashiMatome);
    n(Kihon, "KonyuKingakuJogen", KonyuKingakuJogen);
    n(Kihon, "ShushiPlus", ShushiPlus);
    n(Kihon, "ShushiMinus", ShushiMinus);
    n(Kihon, "TimeAdjust", TimeAdjust);

    b(Option, "KishuHenkoJogai", KishuHenkoJogai);
    for (int i = 1; i <= 8; ++i)
        ini.writeBool(Option, QStringLiteral("DaiyoEnabled") + QString::number(i), DaiyoEnabled[size_t(i)]);
    b(Option, "Daiyo1_UmaTanOnly", Daiyo1_UmaTanOnly);
    b(Option, "Daiyo4_UmaTanOnly", Daiyo4_UmaTanOnly);
    b(Option, "LogDetailOutput", LogDetailOutput);
    b(Option, "Shutdown", Shutdown);
    n(Option, "HaibunTekichuRitsuKubun", HaibunTekichuRitsuKubun);

    n(Mail, "MailHoshiki", MailHoshiki);
    b(Mail, "MailEnabled", MailEnabled);
    t(Mail, "MailServer", MailServer);
    t(Mail, "MailFrom", MailFrom);
    t(Mail, "MailTo", MailTo);
    n(Mail, "MailNaiyoKubun", MailNaiyoKubun);
    n(Mail, "MailKetaKubun", MailKetaKubun);
    b(Mail, "MailTohyoCancel", MailTohyoCancel);
    b(Mail, "MailTekichuHantei", MailTekichuHantei);
    b(Mail, "MailPutSeisekiInfo", MailPutSeisekiInfo);
    b(Mail, "MailAllSeisekiInfo", MailAllSeisekiInfo);
    b(Mail, "MailRetry", MailRetry);
    b(Mail, "MailSeisekiInfoPay", MailSeisekiInfoPay);
    b(Mail, "MailSeisekiInfoPayTogaiOnly", MailSeisekiInfoPayTogaiOnly);
    b(Mail, "MailSeisekiInfoChakujun", MailSeisekiInfoChakujun);
    b(Mail, "MailSmtp", MailSmtp);
    n(Mail, "MailSmtpPort", MailSmtpPort);
    // Connection settings of our own: written once they differ from the defaults, so older files stay as they were.
    if (present(Mail, "MailCaFile") || !MailCaFile.isEmpty())
        t(Mail, "MailCaFile", MailCaFile);
    // The presence test matters when a value goes back to its default. Without the key, 30 writes
    // nothing and 45 adds the entry; once the key exists, a return to 30 is written too, otherwise
    // the old 45 would stay in the file.
    if (present(Mail, "MailConnectTimeout") || MailConnectTimeout != DefaultMailConnectTimeout)
        n(Mail, "MailConnectTimeout", MailConnectTimeout);
    if (present(Mail, "MailSendTimeout") || MailSendTimeout != DefaultMailSendTimeout)
        n(Mail, "MailSendTimeout", MailSendTimeout);
}

bool TAutoHandleConfig::Load()
{
    // The result is false both for a missing file and for an unreadable one; the existence test
    // that follows tells the two apart.
    const bool loaded = m_ini.load();
    // A missing file gives the defaults; one that is there but cannot be read is an error.
    const bool ok = loaded || !QFileInfo::exists(m_ini.path());
    // After a failed load the members are left untouched, so the program goes on with the values
    // it already had.
    if (loaded)
        readFrom(m_ini);
    if (!ok && m_messenger)
        m_messenger->error(QStringLiteral("SYSTEM-ERROR\r\n自動運転設定ファイル読込エラー"));

    // Cleared before the store is asked, so that no login from an earlier Load() survives when
    // there is no store.
    MailAccount.clear();
    MailPass.clear();
    if (m_secrets) {
        // The login counts only as a pair: if either read fails, both are emptied, so an account
        // is never combined with a missing password.
        if (!m_secrets->read(QStringLiteral("MAILACCOUNT"), &MailAccount)
            || !m_secrets->read(QStringLiteral("MAILPASS"), &MailPass)) {
            MailAccount.clear();
            MailPass.clear();
        }
    }
    // Reports on the INI file alone; a failed read of the secrets does not change it.
    return ok;
}

bool TAutoHandleConfig::Save()
{
    // The busy cursor covers the file write and is taken off whether or not that succeeded, before
    // an error box can wait for the user.
    if (m_messenger)
        m_messenger->setBusyCursor(true);
    writeTo(m_ini);
    // This result is what the caller gets. The secrets are still stored when the file could not be
    // written, since the two stores are independent.
    const bool ok = m_ini.save();
    if (m_messenger)
        m_messenger->setBusyCursor(false);
    if (!ok && m_messenger)
        m_messenger->error(QStringLiteral("SYSTEM-ERROR\r\n自動運転設定ファイル書込エラー"));

    const QString where = QStringLiteral("自動運転オプション レジストリ保存");
    // Without a store the login cannot be kept; that goes quietly to the error log, if there is
    // one, and does not turn a good file write into a failure.
    if (!m_secrets) {
        if (m_log)
            m_log->quietError(-900, where, QString(), QStringLiteral("レジストリキーを開けない"));
        return ok;
    }
    QString error;
    // The account is written first, and the password is tried only if that succeeded. A failure is
    // logged with the store's own text and leaves the return value alone.
    if (!m_secrets->write(QStringLiteral("MAILACCOUNT"), MailAccount, &error)
        || !m_secrets->write(QStringLiteral("MAILPASS"), MailPass, &error)) {
        if (m_log)
            m_log->quietError(-999, where, QString(), error);
    }
    return ok;
}

} // namespace mirvek
