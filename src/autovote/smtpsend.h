#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace mirvek {

class Clock;
class TErrorLog;

/** Where and how a mail goes out. The password never leaves this object except to the server. */
struct SmtpSettings
{
    QString server; ///< host name or address
    int port = 25; ///< 465 speaks TLS from the start; any other port upgrades with STARTTLS when offered
    QString from;
    QString to; ///< one or more addresses, separated by ",", ";" or blanks
    QString user; ///< empty: no login
    QString password;
    QString caFile; ///< extra trusted certificates (PEM) besides the system store; empty: the system store only
    int connectTimeoutMs = 30'000;
    int totalTimeoutMs = 120'000; ///< one attempt, connection included
    bool retry = false; ///< MailRetry: up to three attempts, 3 s apart
};

/** What happened to one send. */
struct SmtpOutcome
{
    int result = 0; ///< 0 sent, -999 failed
    int attempts = 0;
    QString error; ///< the last failure's message
    /** The conversation of the last attempt: server replies as they came, our commands with logins masked. */
    QStringList conversation;
};

/**
 * Sends one mail over SMTP: text/plain in ISO-2022-JP, base64 body, the
 * subject as encoded words, Date and Message-ID headers. Certificates are
 * always verified. The wait between retries goes through the clock, and the
 * socket work lets window events run, so a window stays alive throughout.
 * Each step is reported to `log` ("SMTP接続", "メール送信", "SMTP切断",
 * "メール送信リトライ"); a failed attempt writes the error-log entry
 * "自動運転 - メール送信サブ". Returns 0 or -999.
 */
int SmtpSend(const SmtpSettings &settings, const QByteArray &iso2022JpBody, const QString &subject, Clock *clock,
    const std::function<void(const QString &)> &log, TErrorLog *errorLog, SmtpOutcome *outcome = nullptr);

/** The whole message as it goes after DATA (headers and base64 body); exposed for tests. */
QByteArray BuildMailMessage(const SmtpSettings &settings, const QByteArray &iso2022JpBody, const QString &subject,
    const QDateTime &now, const QByteArray &messageId);

/** The addresses of a recipient text; empty when any of them is malformed. */
QStringList MailRecipients(const QString &to);

} // namespace mirvek
