#pragma once

#include <QString>

#include <array>

#include "base/inifile.h"

namespace mirvek {

class Messenger;
class SecretStore;
class TErrorLog;

/**
 * The race day's options, kept in "mirvekauto.ini" in the program folder.
 * The SMTP account and password are secrets: they live in the secret store
 * under the classic registry value names "MAILACCOUNT" and "MAILPASS", never
 * in the INI file. Entries nothing reads are carried through unchanged, and
 * so is everything else of the file this program does not know.
 */
class TAutoHandleConfig
{
public:
    static constexpr const char *FileName = "mirvekauto.ini";

    explicit TAutoHandleConfig(const QString &programFolder, SecretStore *secrets = nullptr,
        Messenger *messenger = nullptr, TErrorLog *errorLog = nullptr);

    /** Reads the INI file, then the two secrets. False (after the error box) when the file could not be read. */
    bool Load();
    /** Writes every entry and the two secrets. False (after the error box) when the file could not be written. */
    bool Save();

    QString path() const { return m_ini.path(); }

    /** Processing lead in seconds: the race is processed this long plus 2 minutes before its post time. */
    int processingLeadSeconds() const { return ShoriTimeNN * 60 + ShoriTimeSS + 120; }

    // [Kanri]
    QString SimYMD;
    QString LatestDate = QStringLiteral("2006/01/01"); ///< nothing reads it
    QString MailLatestDate = QStringLiteral("2006/01/01"); ///< nothing reads it
    // [Kihon]
    quint16 ShoriTimeNN = 1;
    quint16 ShoriTimeSS = 0;
    quint16 SokuhoSpan = 10;
    quint16 TekichuHanteiStart = 15;
    quint16 TekichuHanteiSpan = 3;
    bool DownloadSisu = true;
    bool CourseHenkoCancel = false;
    bool JokenGendogakuTekiyo = false;
    int JokenGendogaku = 0;
    quint8 JokenGendogakuKind = 0;
    quint8 TsushinRetryCount = 1;
    quint8 TohyoRetryCount = 1;
    quint8 RetryWaitTime = 3;
    bool NagashiMatome = true;
    int KonyuKingakuJogen = 0;
    int ShushiPlus = 0;
    int ShushiMinus = 0;
    quint8 TimeAdjust = 1;
    // [Option]
    bool KishuHenkoJogai = false;
    std::array<bool, 9> DaiyoEnabled {}; ///< [1..8] by bet type; [0] unused
    bool Daiyo1_UmaTanOnly = false;
    bool Daiyo4_UmaTanOnly = false;
    bool LogDetailOutput = true;
    bool Shutdown = false;
    quint8 HaibunTekichuRitsuKubun = 2;
    // [Mail]
    quint8 MailHoshiki = 0;
    bool MailEnabled = false;
    QString MailServer;
    QString MailFrom;
    QString MailTo;
    quint8 MailNaiyoKubun = 1;
    quint8 MailKetaKubun = 1;
    bool MailTohyoCancel = false;
    bool MailTekichuHantei = false;
    bool MailPutSeisekiInfo = false;
    bool MailAllSeisekiInfo = false;
    bool MailRetry = false;
    bool MailSeisekiInfoPay = true;
    bool MailSeisekiInfoPayTogaiOnly = false;
    bool MailSeisekiInfoChakujun = true;
    bool MailSmtp = false;
    int MailSmtpPort = 25;
    QString MailCaFile; ///< extra trusted certificates (PEM) for the SMTP server, besides the system store
    static constexpr int DefaultMailConnectTimeout = 30;
    static constexpr int DefaultMailSendTimeout = 120;
    int MailConnectTimeout = DefaultMailConnectTimeout; ///< seconds to reach the SMTP server
    int MailSendTimeout = DefaultMailSendTimeout; ///< seconds for one whole send, connection included
    // Secrets
    QString MailAccount;
    QString MailPass;

private:
    void readFrom(const IniFile &ini);
    void writeTo(IniFile &ini) const;

    IniFile m_ini;
    SecretStore *m_secrets;
    Messenger *m_messenger;
    TErrorLog *m_log;
};

} // namespace mirvek
