#pragma once

#include <QByteArray>
#include <QString>

namespace mirvek {

/** The two data services: JRA-VAN's JV-Link (central) and UmaConn's NV-Link (local). */
enum class DataLinkFamily { JV, NV };

/**
 * The operations the program calls on a data-service control, for either
 * family. Results are the controls' own codes: 0 success, negative errors
 * (see dataLinkResultText). A Windows build wraps the ActiveX controls behind
 * this interface; FeedDataLink serves a feed folder instead.
 */
class DataLinkControl
{
public:
    /** Size of the read buffer the program hands to the read call. */
    static constexpr int ReadBufferSize = 110000;

    virtual ~DataLinkControl() = default;

    virtual DataLinkFamily family() const = 0;

    /** Initialises with the software identifier; called before every open. */
    [[nodiscard]] virtual int init(const QString &softwareId) = 0;
    /** Four-digit version text, e.g. "0451". */
    virtual QString version() const = 0;
    /** Hands the application window as parent window (0 for none). */
    virtual void setParentWindow(quintptr window) = 0;
    /** Shows the control's own settings dialog. */
    [[nodiscard]] virtual int showSettingsDialog() = 0;

    /**
     * Opens accumulated data: data kind (e.g. "RACE"), from-time
     * "yyyymmddhhnnss", option 1 (normal), 2 (this week), 3 or 4 (setup).
     * 0 started, -1 no new data, other negative an error. Out: files to read,
     * files to download, time stamp of the last file.
     */
    [[nodiscard]] virtual int open(const QString &dataSpec, const QString &fromTime, int option, int *readCount,
        int *downloadCount, QString *lastFileTimestamp)
        = 0;
    /** Files downloaded so far; negative on error. */
    [[nodiscard]] virtual int status() = 0;
    /**
     * One record: > 0 its length (record holds the bytes, CR LF included, and
     * fileName its file); 0 everything read; -1 end of one file; below -1 an
     * error (UmaConn -3: the file is still downloading, try again later).
     */
    [[nodiscard]] virtual int read(QByteArray *record, QString *fileName) = 0;
    /** Leaves the rest of the current file unread. */
    virtual void skip() = 0;
    /** Stops a running download. */
    virtual void cancel() = 0;
    /** Ends an open or real-time open; 0 or an error code. */
    [[nodiscard]] virtual int close() = 0;
    /**
     * Opens real-time data: "0B12", "0B14", "0B15" with key "yyyymmdd";
     * "0B30" (and the other odds kinds) with "yyyymmdd" + course + race "%.2d".
     * Results as open().
     */
    [[nodiscard]] virtual int rtOpen(const QString &dataSpec, const QString &key) = 0;

    /**
     * Why the last read failed, in words (the file and the system's reason),
     * for the log; empty when the control tells no more than its code.
     */
    virtual QString lastErrorDetail() const { return {}; }
    /** Bytes of all files of the open, and of the file being read. */
    virtual qint64 totalReadFileSize() const = 0;
    virtual qint64 currentReadFileSize() const = 0;
    /** Folder holding the control's "data" and "cache" folders. */
    virtual QString saveFolder() const = 0;

    // UmaConn betting (local racing). JV-Link has none: each returns -1.

    /** Logs in; -202 means a login is still open. ("show", "form") opens the account dialog. */
    [[nodiscard]] virtual int betLogin(const QString &account, const QString &password)
    {
        Q_UNUSED(account);
        Q_UNUSED(password);
        return -1;
    }
    [[nodiscard]] virtual int betLogout() { return -1; }
    /** Places the bets of betText for the account; out: a result text and three numbers. */
    [[nodiscard]] virtual int bet(const QString &accountCode, const QString &betText, int flag, QString *resultText,
        int *out1, int *out2, int *out3)
    {
        Q_UNUSED(accountCode);
        Q_UNUSED(betText);
        Q_UNUSED(flag);
        Q_UNUSED(resultText);
        Q_UNUSED(out1);
        Q_UNUSED(out2);
        Q_UNUSED(out3);
        return -1;
    }
    /** Deposits into the betting account (after a login). */
    [[nodiscard]] virtual int betDeposit() { return -1; }
};

/** The product's software identifier for the family. */
QString dataLinkSoftwareId(DataLinkFamily family);

/** The program's wording for a result code ("正常", "該当データなし", …, "その他エラー"). */
QString dataLinkResultText(DataLinkFamily family, int code);
/** code + " （" + text + "）". */
QString dataLinkCodeText(DataLinkFamily family, int code);
/** True for the codes that end an import instead of counting as one failed step. */
bool isDataLinkStoppingError(int code);
/** "JV-Link : 4.5.1" style status text from the four-digit version. */
QString dataLinkVersionCaption(DataLinkFamily family, const QString &version);

} // namespace mirvek
