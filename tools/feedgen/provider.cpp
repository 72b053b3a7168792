/*
 * Answers HTTP GET requests for index and odds downloads with data read from day files under a
 * home folder. A new connection leads to serve, which gathers the request and hands its target to
 * answer; that logs it, tries the scripted answers, and then picks a reply by path. Most data
 * replies are built on indexLines, which joins the day files of a date range, and partnerCsv,
 * providerLines and predictedOdds reshape its lines. Settings and data are read again on demand
 * rather than cached, so edits take effect while the server runs. Call listen before address,
 * which is empty until then.
 */
#include "provider.h"

#include "base/atomicfile.h"
#include "base/inifile.h"
#include "index/download.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace mirvek::feedgen {
namespace {

// The order matters: regionOfNumber maps 101 to 111 onto these entries, and the NPQ request for
// 201 takes everything from index 2 on.
const char *const kRegions[] = { "JRA", "NAN", "HOK", "IWA", "KAN", "TOK", "HYO", "FUK", "KOC", "SAG", "BAN" };

// For example 103 gives index 2, HOK. Text that is not a number converts to 0 and so gives an
// empty string, like any number outside the range.
QString regionOfNumber(const QString &number)
{
    const int n = number.toInt();
    if (n >= 101 && n <= 111)
        return QString::fromLatin1(kRegions[n - 101]);
    return {};
}

// Reverse lookup through the client's own folder table, so the two sides cannot disagree. An empty
// result tells answer that the path is not one of these data folders.
QString familyOfFolder(const QString &folder)
{
    for (const char *f : { "ARW", "AR2", "AR3", "QAC", "NPQ" }) {
        if (TDownload::serverFolder(QString::fromLatin1(f)) == folder)
            return QString::fromLatin1(f);
    }
    return {};
}

// Leading spaces stay in place because callers cut fields by column; trimming serves only to
// detect blank lines, which are dropped.
QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    for (QByteArray l : bytes.split('\n')) {
        while (l.endsWith('\r'))
            l.chop(1);
        if (!l.trimmed().isEmpty())
            lines.append(l);
    }
    return lines;
}

// A slot past the end of a short line arrives empty, so it reads the same as one filled with
// spaces.
QByteArray trimmedValue(const QByteArray &slot)
{
    return slot.trimmed();
}

const char *reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    default:
        return "Internal Server Error";
    }
}

} // namespace

ProviderServer::ProviderServer(const QString &home, QObject *parent)
    : QObject(parent)
    , m_home(QDir(home).absolutePath())
{ }

// An existing settings file is left untouched, so accounts changed by hand survive a restart.
void ProviderServer::ensureSettings() const
{
    const QString path = m_home + QStringLiteral("/provider.ini");
    if (QFileInfo::exists(path))
        return;
    IniFile ini(path);
    ini.writeString(QStringLiteral("Accounts"), QStringLiteral("TankyuID"), QStringLiteral("demo"));
    ini.writeString(QStringLiteral("Accounts"), QStringLiteral("TankyuPass"), QStringLiteral("demo1234"));
    ini.writeString(QStringLiteral("Accounts"), QStringLiteral("TalvorinID"), QStringLiteral("demo@example.jp"));
    ini.writeString(QStringLiteral("Accounts"), QStringLiteral("TalvorinPass"), QStringLiteral("demo12345"));
    ini.writeString(QStringLiteral("Accounts"), QStringLiteral("MultiCrossID"), QStringLiteral("demo"));
    ini.writeString(QStringLiteral("Accounts"), QStringLiteral("MultiCrossPass"), QStringLiteral("demo1234"));
    ini.save();
}

// Settings are created first so that logins have accounts to compare with. With port 0 the system
// picks a free port, which address then reports.
bool ProviderServer::listen(quint16 port)
{
    ensureSettings();
    m_server = new QTcpServer(this);
    // Only this machine may talk to the stand-in providers.
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        m_error = m_server->errorString();
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &ProviderServer::onConnection);
    return true;
}

QString ProviderServer::address() const
{
    return m_server ? QStringLiteral("http://127.0.0.1:%1/").arg(m_server->serverPort()) : QString();
}

// Loads the file on each call, so a changed account applies to the next request.
QString ProviderServer::accountValue(const char *key) const
{
    IniFile ini(m_home + QStringLiteral("/provider.ini"));
    ini.load();
    return ini.readString(QStringLiteral("Accounts"), QString::fromLatin1(key));
}

bool ProviderServer::accountMatches(
    const QUrlQuery &q, const char *idKey, const char *passKey, const char *id, const char *pass) const
{
    // Full decoding turns percent escapes back into plain characters, so an ID with an escaped @
    // sign still equals the text in the settings.
    const QString givenId = q.queryItemValue(QString::fromLatin1(idKey), QUrl::FullyDecoded);
    const QString givenPass = q.queryItemValue(QString::fromLatin1(passKey), QUrl::FullyDecoded);
    // An absent or empty ID fails before the comparison, so it cannot match a blank setting.
    return !givenId.isEmpty() && givenId == accountValue(id) && givenPass == accountValue(pass);
}

// The date that counts as today for requests for new data. A valid Today setting wins, then the
// newest day file of ARWJRA, and the system clock decides only when there is neither; old sample
// data thus still has a current day.
QDate ProviderServer::today() const
{
    IniFile ini(m_home + QStringLiteral("/provider.ini"));
    ini.load();
    const QDate set = QDate::fromString(
        ini.readString(QStringLiteral("Server"), QStringLiteral("Today")), QStringLiteral("yyyyMMdd"));
    if (set.isValid())
        return set;
    QDate newest;
    QDirIterator it(m_home + QStringLiteral("/Data/ARWJRA"), { QStringLiteral("*.DAT") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        // The year is the folder and the month and day are the file name: 2024/0106.DAT gives
        // 20240106. Names that form no valid date are passed over.
        const QDate d = QDate::fromString(f.dir().dirName() + f.completeBaseName(), QStringLiteral("yyyyMMdd"));
        if (d.isValid() && (!newest.isValid() || d > newest))
            newest = d;
    }
    return newest.isValid() ? newest : QDate::currentDate();
}

// Accepts yyyy, yyyyMM, or yyyy with a first and a last month. The outputs may already be written
// when it returns false, so callers must use them only on success.
bool ProviderServer::periodRange(const QString &period, QDate *from, QDate *to) const
{
    // Text that does not start with a number gives 0 and is refused here as well.
    const int y = period.left(4).toInt();
    if (y < 1986)
        return false;
    if (period.size() == 4) {
        *from = QDate(y, 1, 1);
        *to = QDate(y, 12, 31);
    } else if (period.size() == 6) {
        *from = QDate(y, period.mid(4, 2).toInt(), 1);
        *to = from->addMonths(1).addDays(-1);
    } else if (period.size() == 8) {
        *from = QDate(y, period.mid(4, 2).toInt(), 1);
        *to = QDate(y, std::min(12, period.mid(6, 2).toInt()), 1).addMonths(1).addDays(-1);
    } else {
        return false;
    }
    return from->isValid() && to->isValid();
}

// Reads one file per day in date order and skips days without one. Contents are joined unchanged,
// so splitting into lines relies on each file ending with a line break. A start after the end
// gives an empty result.
QByteArray ProviderServer::indexLines(const QString &item, const QDate &from, const QDate &to) const
{
    QByteArray out;
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        QByteArray bytes;
        if (readWholeFile(
                QStringLiteral("%1/Data/%2/%3.DAT").arg(m_home, item, d.toString(QStringLiteral("yyyy/MMdd"))), &bytes))
            out += bytes;
    }
    return out;
}

QByteArray ProviderServer::providerLines(const QString &item, const QDate &from, const QDate &to) const
{
    if (!item.startsWith(QLatin1String("HIT")))
        return indexLines(item, from, to);
    // The HIT provider's own line: date, course, race, runner count at 16,
    // then horse number (2), whole value (3) and two spare characters per runner from 46.
    QByteArray out;
    for (const QByteArray &line : linesOf(indexLines(item, from, to))) {
        // Starting from 688 spaces and replacing equal lengths keeps every line the same size,
        // whatever the number of runners.
        QByteArray p(688, ' ');
        p.replace(0, 12, line.mid(1, 12));
        int runners = 0;
        QByteArray entries;
        for (int h = 1; h <= 18; ++h) {
            const QByteArray v = trimmedValue(line.mid(13 + 4 * (h - 1), 4));
            if (v.isEmpty())
                continue;
            char buf[16];
            // Each entry is exactly 7 characters: horse 3 with 71.5 becomes " 3 72  ". Empty slots
            // are skipped and the entries move up, so the horse number, not the position,
            // identifies a runner.
            std::snprintf(buf, sizeof buf, "%2d%3d  ", h, static_cast<int>(std::lround(v.toDouble())));
            entries += QByteArray(buf, 7);
            ++runners;
        }
        char count[16];
        std::snprintf(count, sizeof count, "%02d", runners);
        p.replace(16, 2, QByteArray(count, 2));
        p.replace(46, entries.size(), entries);
        out += p + "\r\n";
    }
    return out;
}

// Turns fixed columns into CSV. MRW lines carry one extra leading character, which becomes a field
// of its own and moves the key and the values one column to the right.
QByteArray ProviderServer::partnerCsv(
    const QString &family, const QString &bc, const QDate &from, const QDate &to) const
{
    const QString item = family + (bc == QLatin1String("101") ? QStringLiteral("JRA") : QStringLiteral("NAR"));
    const bool mrw = family == QLatin1String("MRW");
    QByteArray out;
    for (const QByteArray &line : linesOf(indexLines(item, from, to))) {
        const QByteArray key = mrw ? line.mid(1, 12) : line.left(12);
        // Puts 0101 between the course and the race number: 202401050611 becomes 2024010506010111.
        const QByteArray id = key.left(10) + "0101" + key.mid(10, 2);
        QByteArray csv = mrw ? line.left(1) + "," + id : id;
        const int first = mrw ? 13 : 12;
        for (int h = 1; h <= 18; ++h) {
            csv += "," + trimmedValue(line.mid(first + 5 * (h - 1), 5));
            // Together with the comma before the next value this leaves an empty field after each
            // horse but the last, so values sit in every second column.
            if (h < 18)
                csv += ",";
        }
        out += csv + "\r\n";
    }
    return out;
}

// Year 0 stands for the latest day alone; any other year covers January to December.
QByteArray ProviderServer::predictedOdds(int year) const
{
    // Win odds from the ARROW view of each race: a fair share book less a 20% take.
    QMap<QByteArray, QByteArray> races;
    const QDate latest = today();
    const QDate from = year == 0 ? latest : QDate(year, 1, 1);
    const QDate to = year == 0 ? latest : QDate(year, 12, 31);
    const QDir data(m_home + QStringLiteral("/Data"));
    for (const QString &item : data.entryList({ QStringLiteral("ARW*") }, QDir::Dirs)) {
        for (const QByteArray &line : linesOf(indexLines(item, from, to))) {
            std::vector<std::pair<int, double>> values;
            for (int h = 1; h <= 18; ++h) {
                const double v = trimmedValue(line.mid(13 + 4 * (h - 1), 4)).toDouble();
                // Cubing widens the gaps: values of 100 and 50 weigh 8 to 1 instead of 2 to 1.
                // Empty, zero and unreadable slots are left out, and a race with none left is
                // skipped below.
                if (v > 0)
                    values.emplace_back(h, std::pow(v, 3));
            }
            double total = 0;
            for (const auto &v : values)
                total += v.second;
            if (total <= 0)
                continue;
            std::vector<std::pair<int, int>> odds; // horse, tenths
            // The factor 8.0 is an 80% payback in tenths. With values 100 and 50 the results are 9
            // and 72: the first is raised to 11 (1.1), the second means 7.2. The upper limit keeps
            // the odds within their four digits.
            for (const auto &v : values)
                odds.emplace_back(v.first, std::clamp(static_cast<int>(std::lround(8.0 * total / v.second)), 11, 9999));
            std::vector<std::pair<int, int>> ranked = odds;
            // The sort is stable and odds are in horse order, so equal odds rank the lower horse
            // number first. Each still gets its own rank, because find compares horse and odds
            // together.
            std::stable_sort(ranked.begin(), ranked.end(), [](auto a, auto b) { return a.second < b.second; });
            QByteArray out = line.mid(1, 12);
            for (const auto &o : odds) {
                const auto rank = std::find(ranked.begin(), ranked.end(), o) - ranked.begin() + 1;
                char buf[16];
                std::snprintf(buf, sizeof buf, "%02d%04d%02d", o.first, o.second, static_cast<int>(rank));
                out += QByteArray(buf, 8);
            }
            // Twelve key characters and up to 18 entries of 8 make at most 156, so padding to 158
            // gives records of 160 bytes with the line end.
            races.insert(line.mid(1, 12), out.leftJustified(158, ' ') + "\r\n");
        }
    }
    QByteArray out;
    for (const QByteArray &l : std::as_const(races))
        out += l;
    return out;
}

// The order of the steps is part of the behaviour: the request is logged first, then scripted
// answers may override everything, including the login checks, and only then is the path looked
// up.
ProviderServer::Reply ProviderServer::answer(const QString &target)
{
    const QUrl url(target);
    const QString path = url.path();
    const QUrlQuery query(url);

    // Note the request without anything secret in it.
    QUrlQuery shown(query);
    for (const char *secret : { "I", "p", "m" })
        shown.removeAllQueryItems(QString::fromLatin1(secret));
    QFile requests(m_home + QStringLiteral("/provider-requests.log"));
    if (requests.open(QIODevice::Append)) {
        const QString q = shown.toString();
        requests.write((path + (q.isEmpty() ? QString() : QLatin1Char('?') + q)).toUtf8() + "\n");
    }

    // Answers asked for by a test or a demo: "<path>[?k=v&...] <answer>".
    QByteArray rules;
    // The first matching line wins. Query items named in the rule must be equal and others in the
    // request are ignored, so a rule with a bare path covers every request for that path.
    if (readWholeFile(m_home + QStringLiteral("/provider-answers.txt"), &rules)) {
        for (const QByteArray &line : linesOf(rules)) {
            const qsizetype space = line.indexOf(' ');
            if (space < 0)
                continue;
            const QUrl ruleUrl(QString::fromUtf8(line.left(space)));
            const QByteArray what = line.mid(space + 1).trimmed();
            if (ruleUrl.path() != path)
                continue;
            bool matches = true;
            for (const auto &item : QUrlQuery(ruleUrl).queryItems())
                matches = matches && query.queryItemValue(item.first) == item.second;
            if (!matches)
                continue;
            Reply r;
            if (what == "401" || what == "404" || what == "500") {
                r.status = what.toInt();
            } else if (what.startsWith("RETURN=")) {
                r.body = what + "\r\n";
            } else if (what.startsWith("file:")) {
                readWholeFile(QDir(m_home).filePath(QString::fromUtf8(what.mid(5))), &r.body);
            } else if (what == "truncated") {
                // serve announces 5000 bytes more than the body holds, so the client sees 7000
                // promised, 2000 delivered and the connection closed.
                r.body = QByteArray(2000, '0');
                r.truncated = true;
            }
            return r;
        }
    }

    Reply r;
    const QDate now = today();
    if (path == QLatin1String("/URL.txt")) {
        r.body = address().toLatin1() + "\r\n";
        return r;
    }
    if (path == QLatin1String("/members/tal_vorin/arrow/download.cgi")
        || path == QLatin1String("/members/tal_vorin/arrow_pastdata/download.cgi")
        || path == QLatin1String("/members/pqandbet/new_data/download.cgi")) {
        // The login is checked before the product and the product before the dates, so a request
        // with several errors gets the reply for the first of them.
        if (!accountMatches(query, "I", "p", "TankyuID", "TankyuPass")) {
            r.body = "RETURN=1\r\n";
            return r;
        }
        const QString sh = query.queryItemValue(QStringLiteral("sh"));
        QString family;
        // Finds the family by asking the client's table for each product value, instead of keeping
        // a second list of codes here.
        for (const char *f : { "MRW", "TMO", "PLX", "VTX" }) {
            if (TDownload::productValue(QString::fromLatin1(f)) == sh)
                family = QString::fromLatin1(f);
        }
        if (family.isEmpty()) {
            r.body = "RETURN=8\r\n";
            return r;
        }
        QDate from = now, to = now;
        if (path.contains(QLatin1String("pastdata"))) {
            // The range has the form yyyyMMdd-yyyyMMdd. A missing half becomes an empty string,
            // fails to parse and is refused along with spans over 400 days.
            const QStringList t = query.queryItemValue(QStringLiteral("t")).split(QLatin1Char('-'));
            from = QDate::fromString(t.value(0), QStringLiteral("yyyyMMdd"));
            to = QDate::fromString(t.value(1), QStringLiteral("yyyyMMdd"));
            if (!from.isValid() || !to.isValid() || from.daysTo(to) > 400) {
                r.body = "RETURN=4\r\n";
                return r;
            }
        }
        r.body = partnerCsv(family, query.queryItemValue(QStringLiteral("bc")), from, to);
        return r;
    }
    // Only the login is tested here; the reply carries no data.
    if (path.startsWith(QLatin1String("/TalVorinAmberData/"))) {
        r.body = accountMatches(query, "m", "p", "TalvorinID", "TalvorinPass") ? "RETURN=0\r\n" : "RETURN=1\r\n";
        return r;
    }
    if (path == QLatin1String("/ProviderIndexDownload.do")) {
        const IndexProviderHosts hosts = IndexProviderHosts::load(m_home);
        const QString m = query.queryItemValue(QStringLiteral("m"), QUrl::FullyDecoded);
        const QString p = query.queryItemValue(QStringLiteral("p"), QUrl::FullyDecoded);
        // Either the service account from the hosts configuration or the local MultiCross account
        // is accepted. The test for an empty name keeps an unset service account from matching a
        // request without one.
        const bool service = !m.isEmpty() && m == hosts.serviceAccount && p == hosts.servicePassword;
        if (!service && !accountMatches(query, "m", "p", "MultiCrossID", "MultiCrossPass")) {
            r.body = "RETURN=1\r\n";
            return r;
        }
        const QString item = query.queryItemValue(QStringLiteral("comm"));
        // The name becomes part of a file path in indexLines, so one with a slash or a dot is
        // refused.
        if (item.isEmpty() || item.contains(QLatin1Char('/')) || item.contains(QLatin1Char('.'))) {
            r.status = 404;
            return r;
        }
        QDate from = now, to = now;
        // The yymm value is looked at only for type=past; any other type means today's data.
        if (query.queryItemValue(QStringLiteral("type")) == QLatin1String("past")
            && !periodRange(query.queryItemValue(QStringLiteral("yymm")), &from, &to)) {
            r.body = "RETURN=4\r\n";
            return r;
        }
        r.body = providerLines(item, from, to);
        // A range without data gets the same reply as an unreadable period, not an empty body.
        if (r.body.isEmpty())
            r.body = "RETURN=4\r\n";
        return r;
    }
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() == 3 && parts.at(0) == QLatin1String("jyuusoku")) {
        if (parts.at(1).contains(QLatin1String("..")) || parts.at(2).contains(QLatin1String(".."))
            || !readWholeFile(QStringLiteral("%1/Data/Jusoku/%2/%3").arg(m_home, parts.at(1), parts.at(2)), &r.body))
            r.status = 404;
        return r;
    }
    if (parts.size() == 2 && parts.at(0) == QLatin1String("ozz") && parts.at(1).endsWith(QLatin1String(".DAT"))) {
        // 2024.DAT asks for the whole year, while a name whose first four characters are not a
        // number gives 0, the latest day.
        r.body = predictedOdds(parts.at(1).left(4).toInt());
        if (r.body.isEmpty())
            r.status = 404;
        return r;
    }
    if (parts.size() == 3 && !familyOfFolder(parts.at(0)).isEmpty() && parts.at(2).endsWith(QLatin1String(".TXT"))) {
        const QString family = familyOfFolder(parts.at(0));
        const QString number = parts.at(2).chopped(4);
        QStringList items;
        // Number 201 joins the nine regions from HOK to BAN in table order, leaving out JRA and
        // NAN.
        if (family == QLatin1String("NPQ") && number == QLatin1String("201")) {
            for (int i = 2; i < 11; ++i)
                items << family + QString::fromLatin1(kRegions[i]);
        } else if (!regionOfNumber(number).isEmpty()) {
            items << family + regionOfNumber(number);
        }
        QDate from = now, to = now;
        // The middle part is either newdata or a period. A bad period empties the list, so it ends
        // in the same 404 as an unknown number or a range without files.
        if (parts.at(1) != QLatin1String("newdata") && !periodRange(parts.at(1), &from, &to))
            items.clear();
        for (const QString &item : items)
            r.body += indexLines(item, from, to);
        if (r.body.isEmpty())
            r.status = 404;
        return r;
    }
    r.status = 404;
    return r;
}

void ProviderServer::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied. Each socket
    // deletes itself once it disconnects.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Runs each time bytes arrive. A request may come in pieces, so the part received so far is kept
// as a property of its socket until the blank line that ends the headers.
void ProviderServer::serve(QTcpSocket *socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    // Bounds what a client can make the server hold while the end of the headers has not come.
    if (request.size() > 65536) {
        socket->abort();
        return;
    }
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("request", request);
        return;
    }
    // Cleared so that later bytes on this socket are not joined to a request already answered.
    socket->setProperty("request", QByteArray());
    const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
    Reply r;
    if (first.size() < 2 || first.at(0) != "GET")
        r.status = 404;
    else
        r = answer(QString::fromLatin1(first.at(1)));
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " " + reasonOf(r.status) + "\r\n";
    head += "Content-Type: text/plain\r\nConnection: close\r\n";
    head += "Content-Length: " + QByteArray::number(r.body.size() + (r.truncated ? 5000 : 0)) + "\r\n\r\n";
    socket->write(head + r.body);
    // Qt sends the data still waiting to be written before it closes, so the reply is not cut off
    // here.
    socket->disconnectFromHost();
}

} // namespace mirvek::feedgen
