#pragma once

#include <QFile>
#include <QList>
#include <QString>

#include <memory>

#include "platform/datalinkcontrol.h"

namespace mirvek {

/**
 * A data-service control that serves a feed folder instead of a server.
 *
 * Feed folder layout (default <program folder>/feed/JV and feed/NV):
 *
 *   <feed>/<dataspec>/<yyyymmddhhnnss>-<name>.txt
 *       Accumulated files of one data kind ("RACE", …). The 14-digit prefix
 *       is the time the service made the file available; <name> is the file
 *       name the control reports with each record. Content: JV-Data records,
 *       Shift-JIS, one record a line, each line ending in CR LF (the CR LF is
 *       part of the record as delivered).
 *   <feed>/RT/<dataspec>/<key>.txt
 *       Real-time data for rtOpen(dataspec, key), same content format, for
 *       example RT/0B15/20240106.txt or RT/0B30/2024010606011.txt
 *       (date + course + race "%.2d"). Its records report the name
 *       "<dataspec>-<key>".
 *   <feed>/feed.ini (optional)
 *       [Control] Version=0451 (NV default 0204), SaveFolder=<path>
 *       (default <feed>/save), DownloadStep=<files per status call>
 *       (default a quarter of the files, at least 1), MaxFileSize=<bytes>
 *       (default DefaultMaxFileSize).
 *   <feed>/faults.ini (optional; read at every open and rtOpen)
 *       [Open]     Result=<code>            open and rtOpen return it
 *                  DownloadCount=<n>        open reports n files to download
 *                  (the others count as already in the cache)
 *       [Status]   Result=<code> AtCall=<n> status call n (1-based, default 1)
 *                  returns the code; Stall=1 keeps the count at 0;
 *                  Sequence=<a,b,…>         successive status calls return
 *                  these values, the last one repeating
 *       A section "[Open.<dataspec>]" or "[Status.<dataspec>]" (e.g.
 *       [Open.TOKU]) overrides the keys of [Open] or [Status] for opens of
 *       that data kind.
 *       [Read]     Result=<code> AtRecord=<n> the read that would return
 *                  record n (1-based, counted over the whole open) returns
 *                  the code instead, once
 *                  StillDownloading=<n>     NV only: record n first gives -3
 *       [Close]    Result=<code>
 *       [Login]    Result=<code>            betLogin (-202: the first login
 *                  call fails with it, as with a login left open)
 *       [Vote]     Result=<code> ResultText=<status, one "0"/"1" a line>
 *                  Balance=<yen> (100000) Out1= Out2= Out3= (override the
 *                  balance, purchasable count and accepted amount answered)
 *       [Deposit]  Result=<code>
 *   bet() takes 90-character local bet lines back to back (or lines separated
 *   by CR LF) and answers the status text (one character a line, "0"
 *   accepted), then out1 the balance, out2 the purchasable count and out3 the
 *   accepted amount (the stakes of the accepted 90-character lines).
 *   Accepted lines are appended to <feed>/bets.txt as
 *   "<account code><TAB><bet line>" lines (never the password).
 *
 * UmaConn (NV) reads give -3 for a file beyond the download count that
 * status() has reported so far.
 *
 * Files are read as a stream, one record (line) at a time, never whole. A
 * file that is missing gives -503; one that is not a plain file, cannot be
 * read or is larger than the limit gives -403; lastErrorDetail() names the
 * file and the reason, and skip() goes on with the next file.
 *
 * Open with option 1 selects the files whose time stamp is later than the
 * from-time; options 2 to 4 select those from the from-time on. Files are read
 * in time-stamp order, then name order.
 *
 * Given a clock, the feed serves only what has been announced by its "now":
 * accumulated files stamped later are not there yet, and a real-time request
 * whose folder <feed>/RT/<dataspec>/<key>/ holds snapshots named
 * <yyyymmddhhnn>.txt gets the latest snapshot announced by now (-1, nothing
 * delivered, before the first). Without a clock, or without snapshots, the
 * whole <key>.txt is served.
 */
class FeedDataLink : public DataLinkControl
{
public:
    FeedDataLink(DataLinkFamily family, const QString &feedFolder);
    ~FeedDataLink() override;

    DataLinkFamily family() const override { return m_family; }
    void setClock(Clock *clock) override { m_clock = clock; }
    [[nodiscard]] int init(const QString &softwareId) override;
    QString version() const override;
    void setParentWindow(quintptr window) override { m_parent = window; }
    /** The feed has no settings dialog: -1, and the caller says so. */
    [[nodiscard]] int showSettingsDialog() override { return -1; }

    [[nodiscard]] int open(const QString &dataSpec, const QString &fromTime, int option, int *readCount,
        int *downloadCount, QString *lastFileTimestamp) override;
    [[nodiscard]] int status() override;
    [[nodiscard]] int read(QByteArray *record, QString *fileName) override;
    void skip() override;
    void cancel() override;
    [[nodiscard]] int close() override;
    [[nodiscard]] int rtOpen(const QString &dataSpec, const QString &key) override;

    QString lastErrorDetail() const override { return m_lastError; }
    qint64 totalReadFileSize() const override { return m_totalSize; }
    qint64 currentReadFileSize() const override;
    QString saveFolder() const override;

    [[nodiscard]] int betLogin(const QString &account, const QString &password) override;
    [[nodiscard]] int betLogout() override;
    [[nodiscard]] int bet(const QString &accountCode, const QString &betText, int flag, QString *resultText, int *out1,
        int *out2, int *out3) override;
    [[nodiscard]] int betDeposit() override;

    QString feedFolder() const { return m_feed; }

    /** Largest feed file read (2 GiB): far above any file the data services deliver. */
    static constexpr qint64 DefaultMaxFileSize = qint64(2) * 1024 * 1024 * 1024;
    quintptr parentWindow() const { return m_parent; }
    bool isLoggedIn() const { return m_loggedIn; }

private:
    struct FeedFile
    {
        QString path;
        QString name; // reported with each record
        QString stamp;
        qint64 size = 0;
    };
    void loadFaults(const QString &dataSpec);
    [[nodiscard]] int openCurrentFile();
    void closeCurrentFile();
    bool atEndOfFile() const;
    /** Reads the next part of the open file; false at its end or on a read error. */
    bool refillChunk();
    /**
     * Sets *line to the next line of the open file, '\n' included, at most
     * limit bytes (the rest stays for the next call). The memory *line holds
     * is used again when nobody else shares it.
     */
    void takeLine(QByteArray *line, qsizetype limit);
    void resetOpen();

    DataLinkFamily m_family;
    QString m_feed;
    Clock *m_clock = nullptr;
    quintptr m_parent = 0;
    bool m_initialised = false;
    bool m_open = false;
    bool m_cancelled = false;
    QList<FeedFile> m_files;
    qint64 m_totalSize = 0;
    int m_downloaded = 0;
    int m_toDownload = 0; // files of the open not yet in the cache
    int m_statusCalls = 0;
    int m_fileIndex = 0;
    std::unique_ptr<QFile> m_in; // the file being read
    qint64 m_inBytes = 0; // bytes read from it so far
    QByteArray m_chunk; // the part of the file read ahead
    QByteArray m_line; // a record read for a caller that does not take it, or a passed-over rest
    qsizetype m_chunkPos = 0; // next byte of m_chunk to hand out
    qint64 m_maxFileSize = DefaultMaxFileSize;
    bool m_fileLoaded = false;
    QString m_lastError;
    int m_recordsRead = 0;
    bool m_readFaultDone = false;
    bool m_stillDownloadingDone = false;
    bool m_loggedIn = false;
    int m_loginCalls = 0;
    qint64 m_balance = -1; // betting balance, from [Vote] Balance at the first bet

    // Faults of the current open.
    int m_openFault = 0;
    int m_statusFault = 0;
    int m_statusFaultAt = 1;
    bool m_stall = false;
    int m_downloadCountFault = -1; // -1: all files are downloaded
    QList<int> m_statusSequence;
    int m_readFault = 0;
    int m_readFaultAt = 0;
    int m_stillDownloadingAt = 0;
};

} // namespace mirvek
