#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace mirvek {

class Clock;
class SystemClock;
class TConfig;
class TErrorLog;
class TSisu;

/** Result codes of the index download client beside the common ones. */
namespace downloadrc {
inline constexpr int UserRegistersFirst = -919;
inline constexpr int Unauthorized = 401;
inline constexpr int Refused = -9000;
inline constexpr int AccountRefused = -9001;
inline constexpr int NotReady = -9004;
} // namespace downloadrc

/**
 * An account check's answer: the character after "RETURN=" read as a digit
 * (none or a non-digit counts as 9); 0 and 8 as they are, any other digit d
 * as Refused - d.
 */
int accountCheckAnswer(const QByteArray &body);
/** A plain download's answer: Refused - digit when it starts with "RETURN=", else 0 (data). */
int plainDownloadRefusal(const QByteArray &body);
/**
 * A direct data fetch's answer: Refused - digit when it holds "RETURN=";
 * 0 when its first line holds a real date (characters 2-9 for the ARROW
 * families, 1-8 otherwise), so that it is data to save; -900 otherwise.
 */
int directDataAnswer(const QByteArray &body, bool arrowFamily);

/**
 * Where the index providers and the maker's index data server are: installation
 * settings shipped in data/index/providers.ini, each overridable by the program
 * folder's mirvek.ini (section IndexProviders).
 */
struct IndexProviderHosts
{
    QString tankyuSite; ///< provider A
    QString talvorinSite; ///< provider B
    QString multiCrossSite; ///< provider C
    QString makerSite; ///< holds URL.txt
    QString indexDataServer; ///< default base address of the index data server (ends with "/")
    QString signUp[3]; ///< member sign-up pages of A, B, C
    QString serviceAccount, servicePassword; ///< used towards provider C when the item's source is not "3"
    QStringList contactLines;
    int timeoutSeconds = 60; ///< longest wait for one answer (TimeoutSeconds)

    static IndexProviderHosts load(const QString &programFolder);
    /** Every provider, the index data server and the maker's site at one address (tests, demos). */
    void pointAllAt(const QString &url);
};

/** An address without user information and query: what a log may show of it. */
QString loggableAddress(const QUrl &url);

/** What the client shows and asks through the open import screen (or the console). */
class DownloadView
{
public:
    enum class Answer { Yes, No, Closed };
    virtual ~DownloadView() = default;
    virtual void logLine(const QString &text) = 0;
    virtual void showCount(int count) { Q_UNUSED(count); }
    virtual void showProgress(int value, int maximum)
    {
        Q_UNUSED(value);
        Q_UNUSED(maximum);
    }
    virtual void setBusy(bool on) { Q_UNUSED(on); }
    /** A warning or error box (only when failures are not reported to the log). */
    virtual void message(const QString &text, bool warning)
    {
        Q_UNUSED(text);
        Q_UNUSED(warning);
    }
    /** The "認証エラー" alarm; true when the user chose "再設定" (open the options' account page). */
    virtual bool refusalAlarm() { return false; }
    virtual void openOptionsAccountPage() { }
    /** The yes/no question "…登録済ですか？" titled "確認". */
    virtual Answer askRegistered(const QString &text)
    {
        Q_UNUSED(text);
        return Answer::Closed;
    }
    /** The account entry dialog for provider 1..3; true after "登録" stored the account. */
    virtual bool enterAccount(int provider)
    {
        Q_UNUSED(provider);
        return false;
    }
    virtual void openBrowser(const QString &url) { Q_UNUSED(url); }
};

/**
 * The index download client: fetches one catalogue item for the current day
 * or a past period from its provider into <program folder>/Temp/001.TXT and
 * splits it into the index store (one file per item and racing day, always
 * replaced whole). Credentials travel in query strings; no address with a
 * query is ever written to a log.
 */
class TDownload
{
public:
    using Today = std::function<QDate()>;

    TDownload(
        TConfig &config, TSisu &catalogue, TErrorLog *errorLog, const IndexProviderHosts &hosts, Today today = {});
    ~TDownload();
    TDownload(const TDownload &) = delete;
    TDownload &operator=(const TDownload &) = delete;

    void setView(DownloadView *view) { m_view = view; }
    /**
     * The clock the waits for answers are measured on (default: the system
     * clock); a test's clock is moved on while a server stays silent.
     */
    void setClock(Clock *clock);
    /** No request waits past this moment of the clock (the race day's bound); null: only the time-out. */
    void setDeadline(const QDateTime &deadline) { m_deadline = deadline; }
    QDateTime clockNow() const;
    qint64 timeoutMs() const { return qint64(m_hosts.timeoutSeconds) * 1000; }
    DownloadView *view() const { return m_view; }
    const IndexProviderHosts &hosts() const { return m_hosts; }

    // ---- Per-item state (set by the import screen) ----
    QString itemCode, itemName, startMonth;
    QString source; ///< "1", "2" or "3"
    int mode = 0; ///< 0 current day, 1 past
    int year = 0; ///< year of a past fetch
    bool cancelRequested = false;
    bool unattended = false;
    bool reportToLog = false;
    int lastResult = 0;

    /** The client's idea of today (the race day's date in tests and replays). */
    QDate todayDate() const { return today(); }
    QString tempFolder() const { return m_temp; }
    QString downloadFile() const { return m_temp + QStringLiteral("/001.TXT"); }
    /** Temp/temp<item code>.csv */
    QString partnerCsvFile(const QString &code) const;

    /** Reads URL.txt from the maker's site; its first line (or the default) becomes the index data server base. */
    void resolveIndexServer();
    QString indexServerBase() const { return m_base; }
    /** Uses an address already read from URL.txt (the main window reads it at start-up). */
    void setIndexServerBase(const QString &base);

    /** The user ID and password of the item's provider are both set. */
    bool accountPresent() const;
    /** Provider "1".."3" of the current item (partner families: "1"). */
    QString providerOfItem() const;
    /**
     * The missing-account question and the account entry: 0 go on, -919 the
     * user registers first, -901 the question was closed.
     */
    [[nodiscard]] int askForAccount();

    [[nodiscard]] int fetchCurrentDay();
    /** kind 1 one month, 2 three months, 3 one year. */
    [[nodiscard]] int fetchPast(int kind, int year, int month);
    [[nodiscard]] int splitIntoStore();

    /** Partner indexes (MRW, TMO, PLX, VTX) from provider A into Temp/temp<item>.csv. */
    [[nodiscard]] int fetchPartnerCsv(bool past, const QDate &from = {}, const QDate &to = {});
    [[nodiscard]] int splitPartnerCsv(const QString &code);

    /** Data/Jusoku/<year folder>/<region file> from the index data server. */
    [[nodiscard]] int fetchJusoku(const QString &yearFolder, const QString &regionFile);
    /** The 21-character 充足率 block of a race (date + course + race, 12 characters); empty when none. */
    QByteArray jusokuBlock(
        const QString &yearFolder, const QString &regionFile, const QByteArray &raceKey, bool *fileMissing = nullptr);

    /** Plain GET to a file, a 404 counting as no file. */
    [[nodiscard]] int plainDownload(const QUrl &url, const QString &destination, const QString &label);
    /** Log lines (or the dialog) of a refusal code. */
    void reportRefusal(int code, bool partner = false);

    /** Pre-built address pieces (public for tests and the console). */
    static QString regionNumber(const QString &family, const QString &region);
    static QString productValue(const QString &family);
    static QString serverFolder(const QString &family);
    QUrl dataAddress(int kind = 0, const QString &period = {}) const;

    void log(const QString &text) const;

private:
    struct Answer
    {
        bool ok = false; ///< transport succeeded
        int status = 0;
        QByteArray body;
        QString error; ///< without the address's query
    };
    Answer get(const QUrl &url);
    [[nodiscard]] int fetchWhole(const QUrl &url, QByteArray *body);
    [[nodiscard]] int accountCheck(const QUrl &url);
    [[nodiscard]] int checkAccountOf(const QString &product, const QString &bc);
    [[nodiscard]] int checkNpq();
    [[nodiscard]] int downloadAccepted(const QUrl &url, const QString &label);
    [[nodiscard]] int fetchDirect(const QUrl &url, const QString &label);
    [[nodiscard]] int fetchItem(const QUrl &url, const QString &label, const QString &errorProcess);
    bool isArrowFamily() const;
    QUrl providerUrl(const QString &base, const QString &path, const QList<QPair<QString, QString>> &query) const;
    void notReadyMessage();
    bool acceptableBase(const QUrl &url) const;
    QString todayText() const;
    QDate today() const;
    bool writeStoreDay(
        const QString &code, const QString &date, const QByteArray &lines, QHash<QString, QByteArray> *written);

    TConfig &m_config;
    TSisu &m_catalogue;
    TErrorLog *m_errorLog;
    IndexProviderHosts m_hosts;
    Today m_today;
    DownloadView *m_view = nullptr;
    QNetworkAccessManager m_network;
    std::unique_ptr<SystemClock> m_systemClock;
    Clock *m_clock = nullptr;
    QDateTime m_deadline;
    QString m_temp;
    QString m_base;
    QHash<QString, QByteArray> m_jusoku; // path -> file bytes of the loaded 充足率関連 files
};

} // namespace mirvek
