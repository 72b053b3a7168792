/*
 * Builds a Japanese plain-text mail and sends it over SMTP through a libcurl that is opened at run
 * time. SmtpSend checks the settings first, then for each try builds a new message and hands it to
 * attempt(), which drives one transfer and returns an empty string or the failure text. During the
 * transfer libcurl calls back into readBody for the message bytes and into onDebug for the
 * protocol lines, both working on objects that live on attempt()'s stack. The function table from
 * curl() is shared by the whole process, while handles and buffers belong to a single attempt.
 */
#include "autovote/smtpsend.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>
#include <type_traits>

#include "app/errorlog.h"
#include "autovote/iso2022jp.h"
#include "base/clock.h"
#include "base/eventpump.h"
#include "base/resultcodes.h"

namespace mirvek {

namespace {

constexpr int Attempts = 3;
// Waited only between attempts, so three failed tries add at most two waits, 6 s in all.
constexpr qint64 RetryWaitMs = 3000;

/**
 * libcurl, loaded when the first mail goes out. Linked in, it and the two
 * dozen libraries it needs would be loaded and set up by every command and
 * backtest, nearly all of which never send one.
 */
struct Curl
{
    // decltype takes just the function types from the curl header, so naming the functions here
    // creates no link dependency on the library. A function added to this table also needs its
    // take() line in curl(), or its pointer stays null.
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

/** The library, initialised once; null when it cannot be loaded. */
const Curl *curl()
{
    // The static initialiser runs once, at the first call, and its result is kept even when it is
    // null: after a failed load, later mails fail at once without another dlopen.
    static const std::unique_ptr<const Curl> loaded = []() -> std::unique_ptr<const Curl> {
        void *library = ::dlopen(MIRVEK_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        auto c = std::make_unique<Curl>();
        bool complete = true;
        // Looks up one symbol and casts it to the type of the field it fills. A single missing
        // symbol turns complete false for good, and the whole table is then rejected, so callers
        // need no null checks on individual functions.
        const auto take = [&](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            complete = complete && function;
        };
        take(c->global_init, "curl_global_init");
        take(c->easy_init, "curl_easy_init");
        take(c->easy_cleanup, "curl_easy_cleanup");
        take(c->easy_setopt, "curl_easy_setopt");
        take(c->easy_getinfo, "curl_easy_getinfo");
        take(c->easy_strerror, "curl_easy_strerror");
        take(c->multi_init, "curl_multi_init");
        take(c->multi_cleanup, "curl_multi_cleanup");
        take(c->multi_add_handle, "curl_multi_add_handle");
        take(c->multi_remove_handle, "curl_multi_remove_handle");
        take(c->multi_perform, "curl_multi_perform");
        take(c->multi_poll, "curl_multi_poll");
        take(c->multi_info_read, "curl_multi_info_read");
        take(c->slist_append, "curl_slist_append");
        take(c->slist_free_all, "curl_slist_free_all");
        // Kept loaded for the process: its handles and set-up outlive any one mail.
        if (!complete || c->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return nullptr;
        return c;
    }();
    return loaded.get();
}

// Accepts one @ with at least one character on either side, and refuses blanks, brackets, quotes,
// commas, colons and semicolons within the address. "a@b" passes; "a@b@c" and "Name <a@b>" do not,
// so display names cannot be used in the settings.
bool validAddress(const QString &address)
{
    static const QRegularExpression re(QStringLiteral("^[^\\s<>(),;:\"\\\\\\[\\]@]+@[^\\s<>(),;:\"\\\\\\[\\]@]+$"));
    return re.match(address).hasMatch();
}

// Either a name or dotted address, or hex digits with colons for IPv6. "::1" passes, but "[::1]"
// does not, since attempt() adds the brackets itself; "host:25" fails too, because the port is a
// separate setting.
bool validHost(const QString &host)
{
    static const QRegularExpression re(QStringLiteral("^([A-Za-z0-9.-]+|[0-9A-Fa-f:]+)$"));
    return re.match(host).hasMatch();
}

struct Upload
{
    QByteArray data;
    // Next byte to hand out. Each attempt makes its own Upload starting at 0, so a retry sends the
    // message from its beginning.
    qsizetype pos = 0;
};

// libcurl's read callback: copies as much as fits and moves pos on. With 100 bytes left and room
// for 64, successive calls return 64, 36 and then 0, which libcurl takes as the end of the upload.
size_t readBody(char *buffer, size_t size, size_t count, void *user)
{
    auto *up = static_cast<Upload *>(user);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype n = std::min(room, up->data.size() - up->pos);
    if (n > 0) {
        memcpy(buffer, up->data.constData() + up->pos, static_cast<size_t>(n));
        up->pos += n;
    }
    return static_cast<size_t>(n);
}

/** Keeps the conversation for the report, with everything of a login masked. */
struct Conversation
{
    QStringList lines;
    std::function<void(const QString &)> log;
    // Set at the first MAIL command, so that the sending step is logged once per attempt.
    bool sending = false;
};

// libcurl's debug callback. Only protocol lines are kept; the mail body arrives under another info
// type and is dropped. The data has no terminating zero, so its length must come from size, and
// libcurl expects 0 as the return value.
int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *c = static_cast<Conversation *>(user);
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    const QString text = QString::fromLatin1(data, static_cast<qsizetype>(size));
    for (QString line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (type == CURLINFO_HEADER_IN) {
            c->lines << QStringLiteral("S: ") + line;
            continue;
        }
        const QString command = line.section(QLatin1Char(' '), 0, 0).toUpper();
        // Commands that may appear in full. Login data sent on a line of its own does not start
        // with one of these words, so it falls through to the masked branch, as does any command
        // not listed.
        static const QStringList plain = { QStringLiteral("EHLO"), QStringLiteral("HELO"), QStringLiteral("STARTTLS"),
            QStringLiteral("MAIL"), QStringLiteral("RCPT"), QStringLiteral("DATA"), QStringLiteral("QUIT"),
            QStringLiteral("RSET"), QStringLiteral("NOOP") };
        // Keeps the mechanism and hides what follows: "AUTH PLAIN abc" is recorded as "C: AUTH
        // PLAIN ****".
        if (command == QLatin1String("AUTH"))
            c->lines << QStringLiteral("C: AUTH ") + line.section(QLatin1Char(' '), 1, 1) + QStringLiteral(" ****");
        else if (plain.contains(command))
            c->lines << QStringLiteral("C: ") + line;
        else
            c->lines << QStringLiteral("C: ****");
        // MAIL opens the mail transaction, after connection, TLS and login, so reaching it means
        // those steps are over.
        if (command == QLatin1String("MAIL") && !c->sending) {
            c->sending = true;
            if (c->log)
                c->log(QStringLiteral("メール送信"));
        }
    }
    return 0;
}

// Owns a curl list and frees it on every return path. Copying is disabled because two owners would
// free the same list. The strings are copied by libcurl on append, so temporaries may be passed
// in.
struct CurlSlist
{
    explicit CurlSlist(const Curl &c)
        : curl(c)
    { }
    ~CurlSlist() { curl.slist_free_all(list); }
    CurlSlist(const CurlSlist &) = delete;
    CurlSlist &operator=(const CurlSlist &) = delete;
    void append(const QByteArray &s) { list = curl.slist_append(list, s.constData()); }
    const Curl &curl;
    curl_slist *list = nullptr;
};

/** The system's trusted certificates followed by the extra file, as one PEM text. */
bool trustedCertificates(const Curl &curl, CURL *easy, const QString &extraFile, QByteArray *pem, QString *error)
{
    char *bundle = nullptr;
    // Asks libcurl for its default bundle path. The blob set later takes the place of that bundle,
    // which is why its contents have to be merged in here.
    curl.easy_getinfo(easy, CURLINFO_CAINFO, &bundle);
    if (bundle) {
        QFile system(QString::fromLocal8Bit(bundle));
        // The added newline keeps the extra file's first PEM line separate should the bundle end
        // without one. A bundle that cannot be opened is passed over, whereas an unreadable extra
        // file ends the attempt.
        if (system.open(QIODevice::ReadOnly))
            *pem = system.readAll() + '\n';
    }
    QFile extra(extraFile);
    if (!extra.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("証明書ファイルを読めません（") + extraFile + QStringLiteral("）");
        return false;
    }
    *pem += extra.readAll();
    return true;
}

/** One attempt: connect, send, disconnect. Empty on success, else the message. */
QString attempt(const SmtpSettings &s, const QStringList &recipients, const QByteArray &message,
    const std::function<void(const QString &)> &log, QStringList *conversation)
{
    const Curl *loaded = curl();
    if (!loaded)
        return QStringLiteral("SMTPクライアントを初期化できません（") + QString::fromUtf8(MIRVEK_CURL_LIBRARY)
            + QStringLiteral(" を読み込めません）");
    const Curl &c = *loaded;
    // Both handles are released through the loaded table on any return, the multi handle first
    // because it is declared last.
    std::unique_ptr<CURL, decltype(c.easy_cleanup)> easy(c.easy_init(), c.easy_cleanup);
    std::unique_ptr<CURLM, decltype(c.multi_cleanup)> multi(c.multi_init(), c.multi_cleanup);
    if (!easy || !multi)
        return QStringLiteral("SMTPクライアントを初期化できません");
    CURL *e = easy.get();

    const bool implicitTls = s.port == 465;
    const QString host
        = s.server.contains(QLatin1Char(':')) ? QLatin1Char('[') + s.server + QLatin1Char(']') : s.server;
    const QByteArray url = (QString::fromLatin1(implicitTls ? "smtps://" : "smtp://") + host + QLatin1Char(':')
        + QString::number(s.port))
                               .toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Upload upload { message, 0 };
    Conversation talk;
    talk.log = log;
    CurlSlist rcpt(c);
    for (const QString &r : recipients)
        rcpt.append(QByteArrayLiteral("<") + r.toUtf8() + QByteArrayLiteral(">"));
    const QByteArray from = QByteArrayLiteral("<") + s.from.toUtf8() + QByteArrayLiteral(">");
    const QByteArray user = s.user.toUtf8();
    const QByteArray password = s.password.toUtf8();

    c.easy_setopt(e, CURLOPT_URL, url.constData());
    c.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    c.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    c.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeoutMs));
    c.easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(s.totalTimeoutMs));
    c.easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(implicitTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    c.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    c.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Declared outside the block because the blob is passed with CURL_BLOB_NOCOPY: libcurl reads
    // these bytes in place, so they must outlive the transfer.
    QByteArray pem;
    if (!s.caFile.isEmpty()) {
        QString error;
        if (!trustedCertificates(c, e, s.caFile, &pem, &error))
            return error;
        curl_blob blob { pem.data(), static_cast<size_t>(pem.size()), CURL_BLOB_NOCOPY };
        c.easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (!s.user.isEmpty()) {
        c.easy_setopt(e, CURLOPT_USERNAME, user.constData());
        c.easy_setopt(e, CURLOPT_PASSWORD, password.constData());
    }
    c.easy_setopt(e, CURLOPT_MAIL_FROM, from.constData());
    // libcurl keeps the pointer and does not copy the list, so rcpt must stay alive until the
    // transfer has ended.
    c.easy_setopt(e, CURLOPT_MAIL_RCPT, rcpt.list);
    c.easy_setopt(e, CURLOPT_UPLOAD, 1L);
    c.easy_setopt(e, CURLOPT_READFUNCTION, &readBody);
    c.easy_setopt(e, CURLOPT_READDATA, &upload);
    c.easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    // Without verbose mode libcurl never calls the debug function, and both the conversation and
    // the "メール送信" step would be missing.
    c.easy_setopt(e, CURLOPT_VERBOSE, 1L);
    c.easy_setopt(e, CURLOPT_DEBUGFUNCTION, &onDebug);
    c.easy_setopt(e, CURLOPT_DEBUGDATA, &talk);

    // Called without a check: SmtpSend passes its own wrapper, which copes with an empty log
    // function.
    log(QStringLiteral("SMTP接続"));
    c.multi_add_handle(multi.get(), e);
    int running = 1;
    CURLcode result = CURLE_OK;
    while (running) {
        if (c.multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!running)
            break;
        // Short polls with event pumping in between: the window (or a server on this thread) keeps running.
        c.multi_poll(multi.get(), nullptr, 0, 5, nullptr);
        pumpEvents();
    }
    int pending = 0;
    // multi_perform reports only faults of the multi handle itself. Whether the mail was accepted
    // comes from this completion message, which must be read before the handle is removed.
    while (CURLMsg *msg = c.multi_info_read(multi.get(), &pending))
        if (msg->msg == CURLMSG_DONE)
            result = msg->data.result;
    c.multi_remove_handle(multi.get(), e);
    log(QStringLiteral("SMTP切断"));
    *conversation = talk.lines;
    if (result == CURLE_OK)
        return {};
    // An empty return means success, so a failure needs some text: libcurl's detailed message if
    // it wrote one, else the general text for the code.
    QString message2 = QString::fromUtf8(errorBuffer).trimmed();
    if (message2.isEmpty())
        message2 = QString::fromUtf8(c.easy_strerror(result));
    return message2;
}

} // namespace

// "a@x; b@x,c@x" gives three addresses. One malformed entry empties the whole list, so a mail
// never goes out to just some of the recipients, and callers cannot tell this case from an empty
// text.
QStringList MailRecipients(const QString &to)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    const QStringList list = to.split(separators, Qt::SkipEmptyParts);
    for (const QString &address : list)
        if (!validAddress(address))
            return {};
    return list;
}

// The body must already be in ISO-2022-JP, as it is only base64-encoded here. The To line is
// rebuilt from the parsed addresses, so it is uniformly comma-separated whatever separators were
// typed.
QByteArray BuildMailMessage(const SmtpSettings &settings, const QByteArray &iso2022JpBody, const QString &subject,
    const QDateTime &now, const QByteArray &messageId)
{
    // A line break in the subject would end the header early, so each CR and LF becomes a space
    // before encoding.
    QString oneLine = subject;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QByteArray m;
    m += "Date: " + now.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "From: " + settings.from.toUtf8() + "\r\n";
    m += "To: " + MailRecipients(settings.to).join(QStringLiteral(", ")).toUtf8() + "\r\n";
    m += "Subject: " + EncodeMimeHeaderIso2022Jp(oneLine) + "\r\n";
    m += "Message-ID: " + messageId + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=ISO-2022-JP\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "\r\n";
    const QByteArray b64 = iso2022JpBody.toBase64();
    // MIME limits base64 lines to 76 characters. A 100-byte body becomes 136 characters, sent as
    // lines of 76 and 60; an empty body adds no lines.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        m += b64.mid(i, 76) + "\r\n";
    return m;
}

int SmtpSend(const SmtpSettings &settings, const QByteArray &iso2022JpBody, const QString &subject, Clock *clock,
    const std::function<void(const QString &)> &log, TErrorLog *errorLog, SmtpOutcome *outcome)
{
    SmtpOutcome local;
    SmtpOutcome &out = outcome ? *outcome : local;
    // Clears results left from an earlier send when the caller reuses its outcome object.
    out = {};
    const auto say = [&log](const QString &text) {
        if (log)
            log(text);
    };
    const QStringList recipients = MailRecipients(settings.to);
    QString invalid;
    if (!validHost(settings.server.trimmed()))
        invalid = QStringLiteral("メールサーバーの指定が正しくありません");
    else if (!validAddress(settings.from))
        invalid = QStringLiteral("送信元メールアドレスの指定が正しくありません");
    else if (recipients.isEmpty())
        invalid = QStringLiteral("送信先メールアドレスの指定が正しくありません");
    else if (settings.port < 1 || settings.port > 65535)
        invalid = QStringLiteral("ポート番号の指定が正しくありません");
    // Bad settings fail before any connection and are not retried: attempts stays 0 and no step is
    // logged, but the error log gets its entry.
    if (!invalid.isEmpty()) {
        out.result = rc::Unexpected;
        out.error = invalid;
        if (errorLog)
            errorLog->quietError(rc::Unexpected, QStringLiteral("自動運転 - メール送信サブ"), {}, invalid);
        return out.result;
    }
    SmtpSettings s = settings;
    s.server = s.server.trimmed();

    const QString domain = s.from.section(QLatin1Char('@'), 1);
    // Any failure, be it a timeout or a refused login, is handled alike: recorded, then tried
    // again if retry is on. After the last try, out holds that try's error.
    for (int n = 1; n <= Attempts; ++n) {
        out.attempts = n;
        // Date and Message-ID are made anew per attempt; the random 64-bit part keeps IDs distinct
        // even within the same millisecond.
        const QDateTime now = clock ? clock->now() : QDateTime::currentDateTime();
        const QByteArray id = "<" + now.toString(QStringLiteral("yyyyMMddHHmmsszzz")).toLatin1() + "."
            + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "@" + domain.toUtf8() + ">";
        const QString error
            = attempt(s, recipients, BuildMailMessage(s, iso2022JpBody, subject, now, id), say, &out.conversation);
        if (error.isEmpty()) {
            out.result = rc::Ok;
            out.error.clear();
            return rc::Ok;
        }
        out.result = rc::Unexpected;
        out.error = error;
        if (errorLog)
            errorLog->quietError(rc::Unexpected, QStringLiteral("自動運転 - メール送信サブ"), {}, error);
        if (!s.retry || n >= Attempts)
            break;
        // Without a clock there is no pause, and the next attempt follows at once.
        if (clock)
            clock->wait(RetryWaitMs);
        say(QStringLiteral("メール送信リトライ"));
    }
    return out.result;
}

} // namespace mirvek
