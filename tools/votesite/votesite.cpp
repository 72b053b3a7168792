/*
 * Plays a voting site over HTTP on the local host, with accounts, sessions and receipts held in
 * memory. onReadyRead() gathers a request, logs it and applies stalls and canned pages; handle()
 * finds the session by its cookie and picks the answer by page name and form fields. The steps
 * build on each other: login ties an account to the session, totalPage() stores the bets as
 * pending, and resultPage() books them once the confirming post matches. Among these handlers only
 * resultPage() changes an account. The state has no locks and relies on being used from one
 * thread.
 */
#include "votesite.h"

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace mirvek::votesite {

namespace {

// The second path is a prefix of the first, so code that tells them apart has to test kUmacaBase
// first.
const QString kUmacaBase = QStringLiteral("/sp/umaca/");
const QString kIpatBase = QStringLiteral("/sp/");

QString escape(const QString &text)
{
    return text.toHtmlEscaped();
}

// Inserts commas from the right, so positions further left stay valid: 1234567 becomes "1234,567"
// and then "1,234,567". With six digits the loop stops at 0 and no leading comma appears.
QString yen(qint64 value)
{
    QString digits = QString::number(value);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

QString randomToken(int length)
{
    // Exactly 32 characters, without I, O, 0 and 1. The bound in the loop must change along with
    // this table.
    static const char chars[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(chars[QRandomGenerator::global()->bounded(32)]);
    return out;
}

int popcount(const QString &flags)
{
    return static_cast<int>(flags.count(QLatin1Char('1')));
}

// Gives four flags per digit, highest bit first: "A" becomes "1010". An invalid digit gives
// "0000", so later flags keep their positions.
QString hexToFlags(const QString &hex)
{
    QString flags;
    for (QChar c : hex) {
        bool ok = false;
        const int value = QString(c).toInt(&ok, 16);
        for (int b = 3; b >= 0; --b)
            flags += ok && (value >> b & 1) ? QLatin1Char('1') : QLatin1Char('0');
    }
    return flags;
}

// Indexed by the type digit at position 8 of a bet code; entry 0 is a placeholder so that the
// digits 1 to 8 match directly.
const QStringList kTypes
    = { QString(), QStringLiteral("単勝"), QStringLiteral("複勝"), QStringLiteral("枠連"), QStringLiteral("馬連"),
          QStringLiteral("ワイド"), QStringLiteral("馬単"), QStringLiteral("３連複"), QStringLiteral("３連単") };

} // namespace

VoteSite::VoteSite(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_now([] { return QDateTime::currentDateTime(); })
{
    connect(m_server, &QTcpServer::newConnection, this, &VoteSite::onConnection);
}

VoteSite::~VoteSite()
{
    for (QTcpSocket *socket : std::as_const(m_stalled))
        socket->abort();
}

bool VoteSite::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 VoteSite::port() const
{
    return m_server->serverPort();
}

QUrl VoteSite::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

// An account with the same card number is replaced, including its balance.
void VoteSite::addAccount(const Account &account)
{
    m_accounts.insert(account.cardNumber, account);
}

// Returns a copy, so changing it does not touch the site. An unknown number gives a default
// Account.
Account VoteSite::account(const QString &cardNumber) const
{
    return m_accounts.value(cardNumber);
}

// Price of one bet code in yen: the hexadecimal unit count times 100 times the number of
// combinations. A code of the wrong length counts as 0, and so does an unreadable unit count.
qint64 VoteSite::betAmount(const QString &code, bool win5)
{
    if (win5) {
        if (code.size() != 35)
            return 0;
        // 23 digits give 92 flags, of which five legs of 18 use the first 90. Legs with 2, 1, 3, 1
        // and 1 horses make 6 combinations; a leg without any makes the whole amount 0.
        const QString flags = hexToFlags(code.mid(6, 23));
        qint64 combinations = 1;
        for (int leg = 0; leg < 5; ++leg)
            combinations *= popcount(flags.mid(leg * 18, 18));
        return code.mid(31, 4).toInt(nullptr, 16) * 100LL * combinations;
    }
    if (code.size() < 27)
        return 0;
    // 14 digits give 56 flags, of which three masks of 18 use the first 54. They matter only when
    // position 7 is not '0'; otherwise the code is a single combination.
    const QString flags = hexToFlags(code.mid(9, 14));
    qint64 combinations = 1;
    if (code.at(7) != QLatin1Char('0')) {
        // Merged lines: every selected horse of every mask makes its own combination.
        combinations = 0;
        // The counts are multiplied, with an empty mask counting as 1. Masks of 2, 3 and 0 horses
        // give 2 * 3 * 1 = 6, so a unit count of 000A costs 10 * 100 * 6 = 6000 yen.
        for (int m = 0; m < 3; ++m)
            combinations = std::max<qint64>(combinations, 1) * std::max(1, popcount(flags.mid(m * 18, 18)));
    }
    return code.mid(23, 4).toInt(nullptr, 16) * 100LL * combinations;
}

void VoteSite::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Both containers hold the bare pointer, so the socket is taken out of them before it is
        // deleted.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_stalled.removeAll(socket);
            socket->deleteLater();
        });
    }
}

// Runs again for each piece that arrives and parses the headers anew until the request is
// complete. Nothing is logged or answered before that.
void VoteSite::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // Stays 0 without a Content-Length header, so a GET is complete as soon as its headers are.
    qsizetype length = 0;
    QString cookie;
    QString contentType;
    for (const QByteArray &raw : lines.mid(1)) {
        const QByteArray line = raw.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "cookie")
            cookie = QString::fromLatin1(value);
        else if (name == "content-type")
            contentType = QString::fromLatin1(value);
    }
    if (buffer.size() < headerEnd + 4 + length)
        return;
    const QByteArray body = buffer.mid(headerEnd + 4, length);
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // Whatever followed the body is dropped too; respond() closes the connection, so each one
    // carries a single request.
    buffer.clear();
    Request request;
    request.method = QString::fromLatin1(requestLine.value(0));
    // path() leaves out a query string, so the fields come from the body alone.
    request.path = QUrl(QString::fromLatin1(requestLine.value(1))).path();
    request.contentType = contentType;
    if (request.path.startsWith(kUmacaBase))
        request.page = request.path.mid(kUmacaBase.size());
    else if (request.path.startsWith(kIpatBase))
        request.page = request.path.mid(kIpatBase.size());
    else
        request.page = request.path;
    // QUrlQuery does not turn '+' into a space, so that is done first. A real plus sign arrives as
    // %2B and is decoded only afterwards, so it survives.
    const QUrlQuery query(QString::fromLatin1(QByteArray(body).replace('+', ' ')));
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        request.fields.insert(key, value);
    // Logged before the faults are applied, so stalled and overridden requests are on record as
    // well.
    m_requests << request;
    if (m_faults.stall.contains(request.page)) {
        // The socket is kept open without an answer until the client hangs up or the site is
        // destroyed.
        m_stalled << socket;
        return;
    }
    // A canned page is sent without going through handle(), so no session is created and no post
    // is counted.
    if (m_faults.overrides.contains(request.page)) {
        respond(socket, m_faults.overrides.value(request.page));
        return;
    }
    handle(socket, request, cookie);
}

void VoteSite::respond(QTcpSocket *socket, const QString &html, const QString &setCookie, int status)
{
    // Converted first because Content-Length counts bytes, and Japanese text has more bytes than
    // characters.
    const QByteArray body = html.toUtf8();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") + "\r\n";
    head += "Content-Type: text/html; charset=UTF-8\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\n";
    if (!setCookie.isEmpty())
        head += "Set-Cookie: " + setCookie.toLatin1() + "; Path=/; HttpOnly\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    // Closes only after the data just written has gone out.
    socket->disconnectFromHost();
}

// Finds the session named by the SID cookie, or makes a new one when the cookie is missing or
// unknown. setCookie is filled only for a new session, so later answers carry no Set-Cookie. The
// reference points into m_sessions, so what the handlers change is still there at the next
// request.
VoteSite::Session &VoteSite::sessionFor(const QString &cookie, QString *setCookie)
{
    for (const QString &part : cookie.split(QLatin1Char(';'))) {
        const QString item = part.trimmed();
        if (item.startsWith(QLatin1String("SID="))) {
            const QString id = item.mid(4);
            if (m_sessions.contains(id))
                return m_sessions[id];
        }
    }
    Session session;
    // The counter keeps ids distinct even if the random part repeats.
    session.id = QStringLiteral("S%1%2").arg(m_nextId++).arg(randomToken(12));
    session.uh = randomToken(16);
    *setCookie = QStringLiteral("SID=") + session.id;
    m_sessions.insert(session.id, session);
    return m_sessions[session.id];
}

// The title is escaped but the body goes in as HTML, so callers escape what needs it. Both are
// filled by one arg() call, which leaves a "%1" inside the body alone.
QString VoteSite::page(const QString &title, const QString &body) const
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n<title>%1</title>\n"
                          "</head>\n<body>\n%2\n</body>\n</html>\n")
        .arg(escape(title), body);
}

// Writes the hidden fields that a client has to send back. uh and uu are the ones handle()
// compares with the session; names without a rule of their own get a filler such as "MLI1" for
// mli.
QString VoteSite::hiddenForm(
    const QString &name, const Session &session, const QStringList &names, const QString &g) const
{
    QString out = QStringLiteral("<form name=\"%1\" method=\"post\" action=\"#\">\n").arg(name);
    for (const QString &field : names) {
        QString value;
        if (field == QLatin1String("uh"))
            value = session.uh;
        else if (field == QLatin1String("uu"))
            value = session.token;
        else if (field == QLatin1String("g"))
            value = g;
        else if (field == QLatin1String("inetid"))
            value = QStringLiteral("I") + session.id.right(6);
        else if (field == QLatin1String("u"))
            value = QStringLiteral("U") + session.id.left(4);
        else if (field == QLatin1String("t"))
            value = QString::number(session.posts);
        else
            value = field.toUpper() + QStringLiteral("1");
        out += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">\n").arg(field, escape(value));
    }
    out += QStringLiteral("</form>");
    return out;
}

QString VoteSite::topPage(const Session &session, const QString &notice) const
{
    QString body = QStringLiteral("<h1>UMACA投票</h1>\n");
    if (!notice.isEmpty())
        body += QStringLiteral("<p class=\"error\">%1</p>\n").arg(notice);
    body += QStringLiteral("<p>カード番号・生年月日・暗証番号を入力してログインしてください。</p>\n");
    body += QStringLiteral("<button>ログイン</button>\n");
    body += hiddenForm(QStringLiteral("FORM0"), session, { QStringLiteral("uh") }, QString());
    return page(QStringLiteral("ログイン"), body);
}

// Reads the account afresh, so the limit shown includes earlier purchases. The form's g of 732 is
// what the vote, WIN5 and inquiry pages expect in the next post.
QString VoteSite::menuPage(const Session &session) const
{
    const Account acc = m_accounts.value(session.account);
    QString body = QStringLiteral("<h1>メインメニュー</h1>\n<dl>\n<dt>購入限度額</dt><dd>%1円</dd>\n</dl>\n")
                       .arg(yen(acc.balance));
    body += QStringLiteral("<ul><li>投票</li><li>WIN5</li><li>照会</li></ul>\n");
    body += hiddenForm(QStringLiteral("FORM0"), session,
        { QStringLiteral("uh"), QStringLiteral("inetid"), QStringLiteral("g"), QStringLiteral("u"),
            QStringLiteral("mli"), QStringLiteral("uk"), QStringLiteral("uu"), QStringLiteral("uzj") },
        QStringLiteral("732"));
    return page(QStringLiteral("メニュー"), body);
}

// The text is inserted as HTML because one of the messages contains line breaks as tags.
QString VoteSite::errorPage(const QString &text) const
{
    return page(QStringLiteral("エラー"), QStringLiteral("<h1>エラー</h1>\n<p>%1</p>").arg(text));
}

// Turns bet codes back into readable lines. It indexes into the codes without checking, so their
// length must have been verified, as handle() does before a list becomes pending.
QString VoteSite::voteList(const QStringList &codes, bool win5) const
{
    QString out = QStringLiteral("<ul class=\"voteList\">\n");
    for (const QString &code : codes) {
        const QString position = code.mid(2, 2);
        QString race;
        QString type;
        if (win5) {
            race = QStringLiteral("WIN5");
            type = QStringLiteral("WIN5");
        } else {
            // Position 4 is the course and position 5 the race as one hexadecimal digit, so "5B"
            // is race 11 at course 5.
            race = QStringLiteral("%1場%2R").arg(code.mid(4, 1)).arg(QString(code.at(5)).toInt(nullptr, 16));
            type = kTypes.value(QString(code.at(8)).toInt(), QStringLiteral("?"));
        }
        const QString flags = hexToFlags(code.mid(win5 ? 6 : 9, win5 ? 23 : 14));
        QStringList horses;
        for (int leg = 0; leg < (win5 ? 5 : 3); ++leg) {
            QStringList picked;
            // The horse number is the flag's place in its group plus one. Flags 0 and 2 of the
            // first leg and flag 4 of the second read "1,3-5"; empty legs are left out.
            for (int h = 0; h < 18; ++h) {
                if (flags.at(leg * 18 + h) == QLatin1Char('1'))
                    picked << QString::number(h + 1);
            }
            if (!picked.isEmpty())
                horses << picked.join(QLatin1Char(','));
        }
        out += QStringLiteral("<li><a data-value=\"%1\" href=\"#\"><span class=\"orderNum\">%1</span>"
                              "<span class=\"courseRace\">%2</span><span class=\"style\">%3</span>"
                              "<span class=\"horseCombi\">%4</span><span class=\"amount\">%5円</span></a></li>\n")
                   .arg(position, race, type, horses.join(QLatin1Char('-')), yen(betAmount(code, win5)));
    }
    out += QStringLiteral("</ul>\n");
    return out;
}

// Shows the total and remembers codes, amount and site in the session. The confirming post is
// checked against exactly these values, so a new list replaces an unconfirmed one.
QString VoteSite::totalPage(Session &session, const QStringList &codes, bool win5, bool ipat)
{
    qint64 total = 0;
    for (const QString &code : codes)
        total += betAmount(code, win5);
    session.pendingCodes = codes;
    session.pendingAmount = total;
    session.pendingSite = win5 ? QStringLiteral("win5") : (ipat ? QStringLiteral("ipat") : QStringLiteral("umaca"));
    const QString heading = win5 ? QStringLiteral("WIN5合計金額入力") : QStringLiteral("合計金額入力");
    QString body = QStringLiteral("<h1>%1</h1>\n").arg(heading);
    body += voteList(codes, win5);
    body += QStringLiteral("<ul>\n<li class=\"gray\">合計金額</li>\n<li>%1円</li>\n</ul>\n").arg(yen(total));
    // Without the fault, the codes are repeated as script lines such as nb[0] = "...". The index
    // counts from 0, while the form fields count from 1.
    if (!m_faults.noEchoedCodes) {
        body += QStringLiteral("<script>\n");
        for (int i = 0; i < codes.size(); ++i)
            body += QStringLiteral("%1[%2] = \"%3\";\n")
                        .arg(win5 ? QStringLiteral("gnb") : QStringLiteral("nb"))
                        .arg(i)
                        .arg(codes.at(i));
        body += QStringLiteral("</script>\n");
    }
    body += hiddenForm(QStringLiteral("FORM0"), session,
        { QStringLiteral("uh"), QStringLiteral("inetid"), QStringLiteral("u"), QStringLiteral("t"),
            QStringLiteral("mli"), QStringLiteral("uk"), QStringLiteral("uu"), QStringLiteral("uzj") },
        QString());
    return page(heading, body);
}

// Books a confirmed list as a whole or returns an error page. The error returns all come before
// the account is changed and leave the pending list in place, so the same confirmation can be
// posted again.
QString VoteSite::resultPage(Session &session, const QStringList &codes, bool win5)
{
    // A reference, so the booking below lands in the stored account. The lookup would create an
    // entry for an unknown number; handle() lets only logged-in sessions through.
    Account &acc = m_accounts[session.account];
    QStringList accepted;
    for (const QString &code : codes) {
        // Course and race digit together form the key, in upper case as closedRaces is searched.
        // WIN5 codes have no such key and are not filtered.
        const QString race = win5 ? QString() : code.mid(4, 2).toUpper();
        if (!win5 && m_faults.closedRaces.contains(race))
            continue;
        accepted << code;
    }
    if (accepted.isEmpty())
        return errorPage(QStringLiteral("取り消しまたは締め切りのため、全ての投票が受け付けられませんでした"));
    // Closed races are already gone, so only the remaining codes count towards the limit.
    if (m_faults.betCountExceeded || acc.purchasable < accepted.size())
        return errorPage(QStringLiteral("お申し込み件数が上限になりましたので、受け付けはできません"));
    if (m_faults.unknownRejection)
        return errorPage(QStringLiteral(
            "お申し込みの投票は受け付けられませんでした。<br>"
            "これまでの投票内容を必ずＩＰＡＴ照会メニューまたはＰＡＴサービスセンターにてご確認ください。"));
    qint64 total = 0;
    for (const QString &code : std::as_const(accepted))
        total += betAmount(code, win5);
    // Spending the balance down to exactly 0 is allowed.
    if (total > acc.balance)
        return errorPage(QStringLiteral("購入限度額を超えました"));
    acc.balance -= total;
    acc.todaysPurchases += total;
    acc.purchasable -= static_cast<int>(accepted.size());
    // Always four digits: 7 becomes "0007", and after 9999 the numbering goes on with "0000".
    const QString number = QStringLiteral("%1").arg(m_nextReception++ % 10000, 4, 10, QLatin1Char('0'));
    const QString time = m_now().toString(QStringLiteral("HH:mm"));
    QFile ledger(m_ledgerFile);
    // A ledger file that cannot be opened does not stop the vote; the entry is still kept in
    // m_ledger.
    const bool toFile = !m_ledgerFile.isEmpty() && ledger.open(QIODevice::WriteOnly | QIODevice::Append);
    for (const QString &code : std::as_const(accepted)) {
        LedgerEntry entry { session.pendingSite, number, time, session.account, code, betAmount(code, win5) };
        m_ledger << entry;
        // The file gets only the first three digits of the card number, while the entry in memory
        // keeps all of them.
        if (toFile)
            ledger.write(QStringLiteral("%1,%2,%3,%4,%5,%6\n")
                             .arg(entry.site, entry.receptionNumber, entry.receptionTime,
                                 entry.cardNumber.left(3) + QStringLiteral("*****"), entry.code)
                             .arg(entry.amount)
                             .toUtf8());
    }
    // Emptied so that posting the same confirmation twice does not book twice. For WIN5 the codes
    // parameter is this very list, so only accepted may be used from here on.
    session.pendingCodes.clear();
    const QString heading = win5 ? QStringLiteral("WIN5投票結果") : QStringLiteral("投票結果");
    QString body = QStringLiteral("<h1>%1</h1>\n").arg(heading);
    body += QStringLiteral("<p>投票を受け付けました。</p>\n<ul class=\"receipt\">\n");
    body += QStringLiteral("<li><b>受付番号　：</b>%1</li>\n").arg(number);
    body += QStringLiteral("<li><b>受付時刻　：</b>%1</li>\n</ul>\n").arg(time);
    body += voteList(accepted, win5);
    body += QStringLiteral("<ul>\n<li class=\"gray\">購入金額</li>\n<li>%1円</li>\n</ul>\n").arg(yen(total));
    body += QStringLiteral("<script>\n");
    for (int i = 0; i < accepted.size(); ++i)
        body += QStringLiteral("%1[%2] = \"%3\";\n")
                    .arg(win5 ? QStringLiteral("gnb") : QStringLiteral("nb"))
                    .arg(i)
                    .arg(accepted.at(i));
    body += QStringLiteral("</script>\n");
    body += QStringLiteral("<dl>\n<dt>投票用残高（Ａ＋Ｂ）</dt><dd>%1円</dd>\n").arg(yen(acc.balance));
    body += QStringLiteral("<dt id=\"%1\">投票用残高（Ａ＋Ｂ）</dt>\n")
                .arg(win5 ? QStringLiteral("g763_crepbetbal") : QStringLiteral("g742_crepbetbal"));
    body += QStringLiteral("<dt>購入可能件数</dt>\n<dd>%1件</dd>\n</dl>\n").arg(acc.purchasable);
    return page(heading, body);
}

// Answers one request. The checks run from general to specific: GET, the uh value, login, a live
// session, and then the page together with the field that names the step before it.
void VoteSite::handle(QTcpSocket *socket, const Request &request, const QString &cookie)
{
    QString setCookie;
    Session &session = sessionFor(cookie, &setCookie);
    const bool ipat = !request.path.startsWith(kUmacaBase);
    const QString &p = request.page;
    const QMap<QString, QString> &f = request.fields;
    const QStringList menuFields = { QStringLiteral("uh"), QStringLiteral("inetid"), QStringLiteral("g"),
        QStringLiteral("u"), QStringLiteral("mli"), QStringLiteral("uk"), QStringLiteral("uu"), QStringLiteral("uzj") };
    if (request.method == QLatin1String("GET")) {
        if (p.isEmpty() || p == QLatin1String("index.html"))
            respond(socket, topPage(session, QString()), setCookie);
        else
            respond(socket, errorPage(QStringLiteral("ページが見つかりません")), setCookie, 404);
        return;
    }
    // Counted before any check, so rejected posts add to the number that expireAfterPosts is
    // compared with.
    ++session.posts;
    // uh is handed out in the session's forms, so a client must have read a page before it can
    // post.
    if (f.value(QStringLiteral("uh")) != session.uh) {
        respond(socket, errorPage(QStringLiteral("不正なアクセスです。")), setCookie);
        return;
    }
    if (p == QLatin1String("pw_732_i.cgi") && f.value(QStringLiteral("g")) == QLatin1String("780")) {
        // The login value is card number, birth date and PIN written one after the other without
        // separators.
        const QString login = f.value(QStringLiteral("uu"));
        for (const Account &acc : std::as_const(m_accounts)) {
            if (login == acc.cardNumber + acc.birthDate + acc.pin
                && f.value(QStringLiteral("ulf")) == QLatin1String("0")) {
                session.account = acc.cardNumber;
                // A new login replaces the token, so forms from an earlier login in the same
                // session are rejected by the uu check.
                session.token = randomToken(20);
                // Starts the expiry count again, with the login itself as the first post.
                session.posts = 1;
                ++m_logins;
                // The notice page stands in for the menu; the client gets to the menu with the
                // post that has g 733.
                if (m_faults.notices) {
                    QString body
                        = QStringLiteral("<h1>重要なお知らせ</h1>\n<p>本日の発売についてのお知らせです。</p>\n");
                    body += hiddenForm(QStringLiteral("FORM0"), session,
                        { QStringLiteral("uh"), QStringLiteral("inetid"), QStringLiteral("u"), QStringLiteral("mli"),
                            QStringLiteral("uk"), QStringLiteral("uu"), QStringLiteral("uzj"), QStringLiteral("fino") },
                        QString());
                    respond(socket, page(QStringLiteral("お知らせ"), body), setCookie);
                } else {
                    respond(socket,
                        m_faults.menuMissing ? errorPage(QStringLiteral("ただいま混み合っております。"))
                                             : menuPage(session),
                        setCookie);
                }
                return;
            }
        }
        respond(
            socket, topPage(session, QStringLiteral("ログインに失敗しました。入力内容をご確認ください。")), setCookie);
        return;
    }
    // Everything else needs a live session.
    // The cookie carries the session; a login value, when posted, must be the session's.
    if (session.account.isEmpty()
        || (f.contains(QStringLiteral("uu")) && f.value(QStringLiteral("uu")) != session.token)
        || (m_faults.expireAfterPosts >= 0 && session.posts > m_faults.expireAfterPosts)) {
        respond(socket,
            errorPage(QStringLiteral("一定時間操作がなかったため、接続が切断されました。再度ログインしてください。")),
            setCookie);
        return;
    }
    if (p == QLatin1String("pw_732_i.cgi") && f.value(QStringLiteral("g")) == QLatin1String("733")) {
        respond(socket,
            m_faults.menuMissing ? errorPage(QStringLiteral("ただいま混み合っております。")) : menuPage(session),
            setCookie);
        return;
    }
    if (p == QLatin1String("pw_740_i.cgi") && f.value(QStringLiteral("g")) == QLatin1String("732")) {
        QString body = QStringLiteral("<h1>投票</h1>\n<h2>投票一覧</h2>\n<p>買い目を選択してください。</p>\n");
        body += hiddenForm(QStringLiteral("FORM1"), session, menuFields, QStringLiteral("740"));
        respond(socket, page(QStringLiteral("買い目選択"), body), setCookie);
        return;
    }
    if (p == QLatin1String("pw_741_i.cgi") && f.value(QStringLiteral("g")) == QLatin1String("740")) {
        QStringList codes;
        // The two sites number their bet fields differently: "01" to "50" under /sp/ and "001" to
        // "255" under /sp/umaca/. An empty field or "0" is an unused slot.
        const int names = ipat ? 50 : 255;
        for (int n = 1; n <= names; ++n) {
            const QString value = f.value(QString::number(n).rightJustified(ipat ? 2 : 3, QLatin1Char('0')));
            if (!value.isEmpty() && value != QLatin1String("0"))
                codes << value;
        }
        // One code of the wrong length rejects the whole list before totalPage() and voteList()
        // index into it.
        const int length = ipat ? 29 : 27;
        for (const QString &code : std::as_const(codes)) {
            if (code.size() != length) {
                respond(socket, errorPage(QStringLiteral("投票内容に誤りがあります。")), setCookie);
                return;
            }
        }
        // Only a list whose races are all closed stops here. With one open race the full list goes
        // on to the total, and resultPage() drops the closed ones.
        bool allClosed = !codes.isEmpty();
        for (const QString &code : std::as_const(codes))
            allClosed = allClosed && m_faults.closedRaces.contains(code.mid(4, 2).toUpper());
        if (codes.isEmpty() || allClosed) {
            respond(socket,
                page(QStringLiteral("合計金額"),
                    QStringLiteral("<h1>エラー</h1>\n<p>締&nbsp;&nbsp;切</p>\n<p>投票する内容がありません。</p>\n"
                                   "<P>投票できる内容がありません。</P>")),
                setCookie);
            return;
        }
        respond(socket, totalPage(session, codes, false, ipat), setCookie);
        return;
    }
    if (p == QLatin1String("pw_742_i.cgi") && f.value(QStringLiteral("g")) == QLatin1String("741")) {
        QStringList codes;
        // Here the names have three digits on both sites, unlike in the entry step.
        for (int n = 1; n <= 255; ++n) {
            const QString value = f.value(QString::number(n).rightJustified(3, QLatin1Char('0')));
            if (!value.isEmpty() && value != QLatin1String("0"))
                codes << value;
        }
        const QString amount = QString::number(session.pendingAmount);
        // The codes must match the pending list in content and order, and both amount fields must
        // repeat the total as plain digits without commas.
        if (session.pendingCodes.isEmpty() || codes != session.pendingCodes || f.value(QStringLiteral("l")) != amount
            || f.value(QStringLiteral("s")) != amount) {
            respond(socket, errorPage(QStringLiteral("投票内容が確認できませんでした。")), setCookie);
            return;
        }
        respond(socket, resultPage(session, codes, false), setCookie);
        return;
    }
    if (p == QLatin1String("pw_760_i.cgi") && f.value(QStringLiteral("g")) == QLatin1String("732")) {
        QString body = QStringLiteral("<h1>WIN5メニュー</h1>\n<p>WIN5の投票を行います。</p>\n");
        body += hiddenForm(QStringLiteral("FORM0"), session, menuFields, QStringLiteral("760"));
        respond(socket, page(QStringLiteral("WIN5メニュー"), body), setCookie);
        return;
    }
    if (p == QLatin1String("pw_761_i.cgi") && f.value(QStringLiteral("g")) == QLatin1String("760")) {
        if (f.value(QStringLiteral("ts")) != QLatin1String("1") || f.value(QStringLiteral("ybcd")).isEmpty()) {
            respond(socket, errorPage(QStringLiteral("発売されていません。")), setCookie);
            return;
        }
        QString body = QStringLiteral("<h1>WIN5投票入力</h1>\n");
        body += hiddenForm(QStringLiteral("FORM0"), session, menuFields, QStringLiteral("761"));
        respond(socket, page(QStringLiteral("WIN5投票入力"), body), setCookie);
        return;
    }
    if (p == QLatin1String("pw_762_i.cgi") && f.value(QStringLiteral("g")) == QLatin1String("761")) {
        // Counts down, so a value of 2 fails the next two entries and lets the third through.
        if (m_faults.win5EntryFailures > 0) {
            --m_faults.win5EntryFailures;
            respond(socket, errorPage(QStringLiteral("ただいま混み合っております。")), setCookie);
            return;
        }
        QStringList codes;
        for (int n = 1; n <= 255; ++n) {
            const QString value = f.value(QString::number(n).rightJustified(3, QLatin1Char('0')));
            if (!value.isEmpty() && value != QLatin1String("0"))
                codes << value;
        }
        for (const QString &code : std::as_const(codes)) {
            if (code.size() != 35) {
                respond(socket, errorPage(QStringLiteral("投票内容に誤りがあります。")), setCookie);
                return;
            }
        }
        respond(socket, totalPage(session, codes, true, false), setCookie);
        return;
    }
    // Recognised by ts and not by g. The codes are not posted again, so the list stored by
    // totalPage() is booked, and only if it was a WIN5 list.
    if (p == QLatin1String("pw_763_i.cgi") && f.value(QStringLiteral("ts")) == QLatin1String("1")) {
        const QString amount = QString::number(session.pendingAmount);
        if (session.pendingCodes.isEmpty() || session.pendingSite != QLatin1String("win5")
            || f.value(QStringLiteral("l")) != amount || f.value(QStringLiteral("s")) != amount) {
            respond(socket, errorPage(QStringLiteral("投票内容が確認できませんでした。")), setCookie);
            return;
        }
        respond(socket, resultPage(session, session.pendingCodes, true), setCookie);
        return;
    }
    if (p == QLatin1String("pw_750_i.cgi") && f.value(QStringLiteral("g")) == QLatin1String("732")) {
        QString body = QStringLiteral("<h1>照会メニュー</h1>\n<ul><li>投票内容照会</li><li>残高確認</li></ul>\n");
        body += hiddenForm(QStringLiteral("FORM0"), session, menuFields, QStringLiteral("750"));
        respond(socket, page(QStringLiteral("照会メニュー"), body), setCookie);
        return;
    }
    if (p == QLatin1String("pw_751_i.cgi") && f.value(QStringLiteral("g")) == QLatin1String("750")) {
        const Account acc = m_accounts.value(session.account);
        QString body = QStringLiteral("<h1>残高確認</h1>\n<dl>\n");
        body += QStringLiteral("<dt>購入限度額</dt><dd>%1円</dd>\n").arg(yen(acc.balance));
        body += QStringLiteral("<dt>本日分購入金額</dt><dd>%1円</dd>\n").arg(yen(acc.todaysPurchases));
        body += QStringLiteral("<dt>本日分払戻金額</dt><dd>%1円</dd>\n").arg(yen(acc.todaysRefunds));
        body += QStringLiteral("<dt>購入可能件数</dt><dd>%1件</dd>\n</dl>\n").arg(acc.purchasable);
        respond(socket, page(QStringLiteral("残高確認"), body), setCookie);
        return;
    }
    // Also reached by a known page whose g does not fit the step.
    respond(socket, errorPage(QStringLiteral("ページが見つかりません")), setCookie, 404);
}

} // namespace mirvek::votesite
