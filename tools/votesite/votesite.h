#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace mirvek::votesite {

/** A card account of the fake site. */
struct Account
{
    QString cardNumber;
    QString birthDate;
    QString pin;
    qint64 balance = 100000; ///< 投票用残高 and 購入限度額
    qint64 todaysPurchases = 0;
    qint64 todaysRefunds = 0;
    int purchasable = 1000; ///< 購入可能件数
};

/** One bet the site accepted (the paper ledger). */
struct LedgerEntry
{
    QString site; ///< "umaca", "ipat" or "win5"
    QString receptionNumber;
    QString receptionTime;
    QString cardNumber;
    QString code; ///< the encoded bet as posted
    qint64 amount = 0;
};

/** One request the site received (for tests). */
struct Request
{
    QString method;
    QString path;
    QString page; ///< path below the site base ("" for the top page)
    QMap<QString, QString> fields;
    QString contentType;
};

/** Ways the site can misbehave, for tests and demos. */
struct Faults
{
    bool notices = true; ///< show the "重要なお知らせ" page after login
    /** Pages ("" = top page, "pw_732_i.cgi", ...) whose requests are never answered. */
    QSet<QString> stall;
    /** After this many posts in one session every post answers "session expired" (-1: never). */
    int expireAfterPosts = -1;
    /** Races ("<course hex><race hex>", e.g. "3B") that are closed: their bets are refused. */
    QSet<QString> closedRaces;
    bool betCountExceeded = false; ///< refuse the vote: too many bets today
    bool unknownRejection = false; ///< refuse the vote without a stated cause
    bool noEchoedCodes = false; ///< the total page echoes no bet codes
    /** The next this many WIN5 bet pages are answered with an error page. */
    int win5EntryFailures = 0;
    /** The menu page is answered with an error page. */
    bool menuMissing = false;
    /** Pages answered with this HTML instead of the site's own (page name -> document). */
    QHash<QString, QString> overrides;
};

/**
 * The voting site for tests and demos: a small HTTP server on 127.0.0.1 that
 * serves the pages the card voting library walks (login, notices, menu, bet
 * entry, total, result, WIN5, balance) with their form fields and fragments,
 * keeps a session per cookie, and records every accepted bet in a paper
 * ledger. Never a real voting site: it moves no money.
 */
class VoteSite : public QObject
{
    Q_OBJECT

public:
    explicit VoteSite(QObject *parent = nullptr);
    ~VoteSite() override;

    /** Listens on 127.0.0.1 (port 0: a free one); false when it cannot. */
    bool listen(quint16 port = 0);
    quint16 port() const;
    /** "http://127.0.0.1:<port>" */
    QUrl origin() const;

    void addAccount(const Account &account);
    Account account(const QString &cardNumber) const;
    Faults &faults() { return m_faults; }

    QList<LedgerEntry> ledger() const { return m_ledger; }
    QList<Request> requests() const { return m_requests; }
    /** Requests held without an answer right now. */
    int stalledRequests() const { return static_cast<int>(m_stalled.size()); }
    /** Sessions that have logged in so far. */
    int logins() const { return m_logins; }

    /** Appends each accepted bet to this file as a CSV line (the demo's paper ledger). */
    void setLedgerFile(const QString &path) { m_ledgerFile = path; }
    /** The site's time of day for reception times (default: the system clock). */
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

    /** Stake of an encoded bet in yen times its combinations. */
    static qint64 betAmount(const QString &code, bool win5);

private:
    struct Session
    {
        QString id;
        QString account; // card number once logged in
        QString token;
        QString uh;
        int posts = 0;
        QStringList pendingCodes;
        qint64 pendingAmount = 0;
        QString pendingSite;
    };
    struct Pending
    {
        QByteArray data;
    };

    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const Request &request, const QString &cookie);
    void respond(QTcpSocket *socket, const QString &html, const QString &setCookie = {}, int status = 200);
    Session &sessionFor(const QString &cookie, QString *setCookie);
    QString hiddenForm(const QString &name, const Session &session, const QStringList &names, const QString &g) const;
    QString page(const QString &title, const QString &body) const;
    QString topPage(const Session &session, const QString &notice) const;
    QString menuPage(const Session &session) const;
    QString errorPage(const QString &text) const;
    QString totalPage(Session &session, const QStringList &codes, bool win5, bool ipat);
    QString resultPage(Session &session, const QStringList &codes, bool win5);
    QString voteList(const QStringList &codes, bool win5) const;

    QTcpServer *m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QTcpSocket *> m_stalled;
    QHash<QString, Session> m_sessions;
    QHash<QString, Account> m_accounts;
    QList<LedgerEntry> m_ledger;
    QList<Request> m_requests;
    Faults m_faults;
    QString m_ledgerFile;
    std::function<QDateTime()> m_now;
    int m_nextReception = 1;
    int m_nextId = 1;
    int m_logins = 0;
};

} // namespace mirvek::votesite
