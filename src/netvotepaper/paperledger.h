#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

struct sqlite3;

namespace mirvek::paper {

/** One accepted bet line as the ledger keeps it. */
struct LedgerBet
{
    qint64 id = 0;
    QString acceptedAt; ///< "yyyy-MM-dd HH:mm:ss.zzz" of the voting clock
    QString inetId; ///< the account's key: SHA-256 of its INET-ID in hex
    QString line; ///< the 72-character bet line
    qint64 amount = 0; ///< yen
};

/**
 * The paper account book "netvote-paper.db" in the program folder (SQLite):
 * one row per accepted line with the time of acceptance, and the balance
 * and purchasable count of each account (keyed by a digest of its INET-ID). Writes are
 * committed and synced before a call returns.
 */
class PaperLedger
{
public:
    ~PaperLedger();
    /** Opens or creates the ledger; false with *error. */
    bool open(const QString &path, QString *error);

    /** Balance and count of an account; a new account starts with the given figures. */
    bool account(const QString &inetId, qint64 startBalance, int startCount, qint64 *balance, int *count);
    /**
     * Records accepted lines and the account's new figures in one
     * transaction; false (nothing recorded) when it could not be committed.
     */
    bool accept(const QString &inetId, const QDateTime &at, const QList<QPair<QString, qint64>> &lines,
        qint64 newBalance, int newCount);
    bool setBalance(const QString &inetId, qint64 balance);
    QList<LedgerBet> bets();

private:
    bool exec(const char *sql);
    sqlite3 *m_db = nullptr;
};

/** Path of the ledger in a program folder. */
QString ledgerPath(const QString &programFolder);

} // namespace mirvek::paper
