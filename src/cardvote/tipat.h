#pragma once

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

#include "cardvote/ipatlog.h"

namespace mirvek::cardvote {

class WaitView;
class WebBrowser;
struct BetPage;
struct Conversion;
struct Environment;

/** The caller's credentials (card number 12, birth date 8, PIN 4 characters). */
struct Credentials
{
    QString cardNumber;
    QString birthDate;
    QString pin;

    /** Overwrites the texts before they are released. */
    void wipe();
};

/**
 * The connection to the voting site for one exported call: logs in, walks
 * through the notices page to the menu and the bet entry page, and hands each
 * page of encoded bets to a voting window. Also the WIN5 variant of that walk
 * and the balance inquiry. Every wait goes through the environment's clock.
 */
class TIPAT : public QObject
{
    Q_OBJECT

public:
    explicit TIPAT(Environment &env, QObject *parent = nullptr);
    ~TIPAT() override;

    /** Prepares the logs and the browser emulation value. */
    void create();
    void setAutomatic(bool automatic) { m_automatic = automatic; }
    /** Course code text of the first record: 10 or less (or not a number) selects the UMACA site. */
    void chooseSite(const QString &courseCode);
    bool isUmaca() const { return m_umaca; }
    QUrl baseAddress() const { return m_base; }

    /** Votes card bet records; fills total, balance, purchasable count and the result message. */
    [[nodiscard]] int normalVote(const Credentials &credentials, const QStringList &records);
    /** Votes WIN5 records (always on the UMACA site) with up to retryLimit new attempts. */
    int win5Vote(const Credentials &credentials, const QStringList &records, int retryLimit);
    /** Reads the balance page: balance (購入限度額), today's purchases and refunds, purchasable count. */
    [[nodiscard]] int balanceInquiry(const Credentials &credentials);

    bool pageContains(const QString &text) const;
    void log(const QString &text, bool withTime = true) { m_log.log(text, withTime); }
    IpatLog &ipatLog() { return m_log; }

    qint64 total() const { return m_total; }
    qint64 balance() const { return m_balance; }
    int purchasableCount() const { return m_count; }
    qint64 todaysPurchases() const { return m_todaysPurchases; }
    qint64 todaysRefunds() const { return m_todaysRefunds; }
    /** One character per record of the call: "0" accepted, "1" not. */
    QString resultMessage() const { return m_resultMessage; }
    bool retried() const { return m_retried; }

private:
    [[nodiscard]] int navigate(const std::function<void()> &start);
    [[nodiscard]] int get(const QUrl &url);
    [[nodiscard]] int post(const QString &page, const QByteArray &body);
    /** What a posted page must show, what to log either way and which form to read from it. */
    struct PageCheck
    {
        int step;
        int missing; ///< the reason when the marker is not on the page
        QString marker;
        QString failText;
        QString okText;
        QString form; ///< empty: the page's fields are not needed
    };
    [[nodiscard]] int postAndExpect(const QString &page, const QByteArray &body, const PageCheck &check);
    [[nodiscard]] int walkToMenu();
    [[nodiscard]] int openBetSelection();
    int openWin5Entry(int weekday);
    bool checkCredentials(const Credentials &credentials);
    /**
     * The start of every vote: the codes checked, then the records converted
     * (logged either way). 0, or the failure code of the step that failed.
     */
    int checkAndConvert(
        const Credentials &credentials, const std::function<Conversion()> &convert, Conversion *conversion);
    void registerSecrets(const Credentials &credentials);
    void openWaitWindow(const QString &heading);
    void closeWaitWindow();
    void waitMessage(const QString &text);
    void readFields(const QString &formName);
    QByteArray fieldPairs(const QStringList &names, const QHash<QString, QByteArray> &fixed) const;
    [[nodiscard]] int runVotePages(const QList<BetPage> &pages, bool win5, const QStringList &win5Records,
        QList<bool> *pageDone, QString *acceptance, bool *sentTotal);
    void finish(int code);

    Environment &m_env;
    IpatLog m_log;
    WebBrowser *m_browser;
    std::unique_ptr<WaitView> m_wait;
    QUrl m_base;
    bool m_umaca = true;
    bool m_automatic = false;
    bool m_retried = false;
    QString m_loginString;
    QString m_cardNumber;
    QHash<QString, QString> m_fields;
    qint64 m_total = 0;
    qint64 m_balance = 0;
    int m_count = 0;
    qint64 m_todaysPurchases = 0;
    qint64 m_todaysRefunds = 0;
    QString m_resultMessage;
};

} // namespace mirvek::cardvote
