#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

#include "cardvote/codes.h"
#include "cardvote/views.h"

namespace mirvek::cardvote {

class IpatLog;
class WebBrowser;
struct Environment;

/** What a WIN5 window needs to write the voting log of the bets it placed. */
struct Win5LogContext
{
    /** The WIN5 records of the page, in the order of their positions "01", "02", ... */
    QStringList records;
    QString cardNumber;
};

/** What the total page (or the result page, which repeats it) shows. */
struct TotalPageReading
{
    std::optional<qint64> total; ///< the total amount, when the page shows one (a bad figure reads 0)
    QStringList betCodes; ///< the encoded bets the page sends back
    QList<KaimeInfo> rows; ///< the bet list as shown
    int nothingToVote = 0; ///< times the page says it holds nothing to vote
};
/** Reads a total page's inner body (result: the result page's marker). */
TotalPageReading readTotalPage(const QString &inner, bool result, bool win5, bool umaca);

/** What the result page shows of the reception. */
struct ReceptionReading
{
    QString number; ///< "????" when missing
    QString time; ///< "??:??" when missing
    std::optional<qint64> balance;
    std::optional<int> count;
};
ReceptionReading readReceptionPage(const QString &inner, bool win5);

/**
 * One voting window (TfrmBrowse, or TfrmWin5Browse for WIN5): posts one page
 * of encoded bets, recognises each completed page, reads the total page,
 * sends the confirmed total ("投票送信") and reads the result page. The
 * window's widgets are a VoteView; this class holds the page-completion state
 * machine and is what the buttons call.
 */
class VoteWindow : public QObject
{
    Q_OBJECT

public:
    enum class Action { None, Send, Close };

    VoteWindow(Environment &env, IpatLog &log, const QUrl &siteBase, bool umaca, bool win5, QObject *parent = nullptr);
    ~VoteWindow() override;

    void setAutomatic(bool automatic);
    bool isAutomatic() const { return m_automatic; }
    bool isWin5() const { return m_win5; }
    void setWin5LogContext(const Win5LogContext &context) { m_win5Context = context; }

    /** Creates the view and places it over the owner window; sets ready. */
    bool place();
    bool isReady() const { return m_ready; }

    /**
     * Posts the page and runs the window until it closes (the caller waits, as
     * for a modal window). Status, screen code and totals are then final.
     */
    void postPage(const QUrl &url, const QByteArray &body);

    /** The "投票送信" button. */
    void pressSend();
    /** The "閉じる" button. */
    void pressClose();

    int status() const { return m_status; }
    int screenCode() const { return m_screenCode; }
    qint64 pageTotal() const { return m_pageTotal; }
    qint64 balance() const { return m_balance; }
    int purchasableCount() const { return m_count; }
    QString receptionNumber() const { return m_receptionNumber; }
    QString receptionTime() const { return m_receptionTime; }
    QStringList betCodes() const { return m_betCodes; }
    QList<KaimeInfo> rows() const { return m_rows; }
    QStringList acceptedPositions() const { return m_accepted; }
    qint64 amountField() const { return m_amount; }
    bool voteGroupVisible() const { return m_voteGroupVisible; }
    /** The memo lines as shown. */
    QStringList messages() const { return m_messages; }
    /** Path of the WIN5 voting log drop file written after the result page (empty if none). */
    QString win5LogPath() const { return m_win5LogPath; }

    /**
     * One character per submitted position: "0" when the site accepted it, "1"
     * otherwise (what the caller's voting log expects of every voting channel).
     */
    QString acceptanceString(const QStringList &submittedPositions) const;

    QString caption() const;
    WebBrowser &browser() { return *m_browser; }

    /** The status of a page that is neither the total nor the result page. */
    static int classifyPage(const QString &text);

Q_SIGNALS:
    /** A page was handled (tests and the view follow the state through it). */
    void pageHandled();

private:
    void message(const QString &text);
    void onPageCompleted();
    void handleTotalPage(const QString &inner);
    void handleResultPage(const QString &inner);
    void handleOtherPage(const QString &inner);
    void handleException(const QString &what);
    void sendTotal();
    void doClose();
    bool parseTotalPage(const QString &inner, bool result);
    void readReception(const QString &inner);
    void writeWin5Log();
    void dumpPage();
    void performPending();

    Environment &m_env;
    IpatLog &m_log;
    QUrl m_siteBase;
    bool m_umaca;
    bool m_win5;
    bool m_automatic = false;
    bool m_ready = false;
    bool m_active = false;
    bool m_closed = false;
    bool m_sendPressed = false;
    bool m_closePressed = false;
    bool m_voteGroupVisible = false;
    Action m_pending = Action::None;
    QString m_pendingMessage;

    // The WIN5 window recognises pages by polling, started with each request.
    bool m_timerRunning = false;
    qint64 m_elapsedMs = 0;

    int m_status = 0;
    int m_screenCode = atScreen(Screen::Other);
    qint64 m_pageTotal = 0;
    qint64 m_balance = 0;
    int m_count = 0;
    qint64 m_amount = 0;
    QString m_receptionNumber;
    QString m_receptionTime;
    QStringList m_betCodes;
    QList<KaimeInfo> m_rows;
    QStringList m_accepted;
    QStringList m_messages;
    QString m_win5LogPath;
    Win5LogContext m_win5Context;

    WebBrowser *m_browser;
    std::unique_ptr<VoteView> m_view;
};

} // namespace mirvek::cardvote
