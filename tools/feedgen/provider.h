#pragma once

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <QUrlQuery>

class QTcpServer;
class QTcpSocket;

namespace mirvek::feedgen {

/**
 * Plays the index providers, the maker's site and the index data server on
 * 127.0.0.1 over the index store of a generated program folder: account
 * checks against the accounts of <home>/provider.ini, current-day and past
 * files, partner CSV, 充足率関連 files, predicted odds year files and
 * URL.txt. <home>/provider-answers.txt (read on every request) makes chosen
 * addresses answer 401, 404, RETURN=n, a truncated body or a file's bytes;
 * every request is noted in <home>/provider-requests.log without its
 * credentials.
 */
class ProviderServer : public QObject
{
public:
    explicit ProviderServer(const QString &home, QObject *parent = nullptr);
    /** Listens on 127.0.0.1 (port 0: any free port); false with error(). */
    bool listen(quint16 port);
    QString address() const;
    QString error() const { return m_error; }

    /** The provider's current day: [Server] Today of provider.ini, else the newest day of the store. */
    QDate today() const;

    struct Reply
    {
        int status = 200;
        QByteArray body;
        bool truncated = false;
    };
    /** The answer to one GET (path with query), as the network would carry it. */
    Reply answer(const QString &target);

private:
    void onConnection();
    void serve(QTcpSocket *socket);
    QString accountValue(const char *key) const;
    bool accountMatches(
        const QUrlQuery &q, const char *idKey, const char *passKey, const char *id, const char *pass) const;
    QByteArray indexLines(const QString &item, const QDate &from, const QDate &to) const;
    QByteArray partnerCsv(const QString &family, const QString &bc, const QDate &from, const QDate &to) const;
    QByteArray providerLines(const QString &item, const QDate &from, const QDate &to) const;
    QByteArray predictedOdds(int year) const;
    bool periodRange(const QString &period, QDate *from, QDate *to) const;
    void ensureSettings() const;

    QString m_home;
    QTcpServer *m_server = nullptr;
    QString m_error;
};

} // namespace mirvek::feedgen
