/*
 * Plays the part of a data-service control from a local feed folder, with ini files setting limits
 * and forcing error codes. After init, open or rtOpen chooses the files; status raises the
 * downloaded count, read hands out one line a call, and close clears the state. These calls share
 * the file list, the position in it and the counters, so a second open is refused until close.
 * Reading goes through a chunk buffer that refillChunk fills and takeLine empties. The betting
 * calls stand apart, with their own login state and balance, and answer for the NV family alone.
 */
#include "platform/feeddatalink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

#include "base/atomicfile.h"
#include "base/clock.h"
#include "base/inifile.h"
#include "base/sjis.h"

namespace mirvek {

namespace {

// Codes for calls made out of order: status and read give -203 with nothing open, open and rtOpen
// give -202 before a close and -201 before init. betLogin also uses -202, but there it concerns
// the login.
constexpr int NotOpen = -203;
constexpr int StillOpen = -202;
constexpr int NotInitialised = -201;

bool validDataSpec(const QString &spec)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Z]{4}$"));
    return re.match(spec).hasMatch();
}

IniFile readIni(const QString &path)
{
    IniFile ini(path);
    ini.load();
    return ini;
}

} // namespace

FeedDataLink::FeedDataLink(DataLinkFamily family, const QString &feedFolder)
    : m_family(family)
    , m_feed(feedFolder)
{ }

FeedDataLink::~FeedDataLink() = default;

// Must succeed before open or rtOpen. The limit counts Shift-JIS bytes, not characters: 32 kanji
// make 64 bytes and pass, 33 make 66 and give -102.
int FeedDataLink::init(const QString &softwareId)
{
    if (softwareId.isEmpty())
        return -101;
    if (sjis::byteLength(softwareId) > 64)
        return -102;
    m_initialised = true;
    return 0;
}

QString FeedDataLink::version() const
{
    const IniFile ini = readIni(QDir(m_feed).filePath(QStringLiteral("feed.ini")));
    return ini.readString(QStringLiteral("Control"), QStringLiteral("Version"),
        m_family == DataLinkFamily::JV ? QStringLiteral("0451") : QStringLiteral("0204"));
}

QString FeedDataLink::saveFolder() const
{
    const IniFile ini = readIni(QDir(m_feed).filePath(QStringLiteral("feed.ini")));
    return ini.readString(
        QStringLiteral("Control"), QStringLiteral("SaveFolder"), QDir(m_feed).filePath(QStringLiteral("save")));
}

void FeedDataLink::loadFaults(const QString &dataSpec)
{
    const IniFile f = readIni(QDir(m_feed).filePath(QStringLiteral("faults.ini")));
    // "[Open.TOKU]" and the like override the general section for one data kind.
    const auto section = [&](const QString &base, const QString &key) {
        // The choice falls key by key: for TOKU, an [Open.TOKU] that holds only Result still takes
        // DownloadCount from [Open].
        const QString own = base + QLatin1Char('.') + dataSpec;
        return f.valueExists(own, key) ? own : base;
    };
    const auto integer = [&](const QString &base, const QString &key, qint64 def) {
        return static_cast<int>(f.readInteger(section(base, key), key, def));
    };
    const QString open = QStringLiteral("Open");
    const QString status = QStringLiteral("Status");
    m_openFault = integer(open, QStringLiteral("Result"), 0);
    m_downloadCountFault = integer(open, QStringLiteral("DownloadCount"), -1);
    m_statusFault = integer(status, QStringLiteral("Result"), 0);
    m_statusFaultAt = integer(status, QStringLiteral("AtCall"), 1);
    m_stall = f.readBool(section(status, QStringLiteral("Stall")), QStringLiteral("Stall"), false);
    m_statusSequence.clear();
    const QString sequence = f.readString(section(status, QStringLiteral("Sequence")), QStringLiteral("Sequence"));
    for (const QString &value : sequence.split(QLatin1Char(','), Qt::SkipEmptyParts))
        m_statusSequence.append(value.trimmed().toInt());
    m_readFault = static_cast<int>(f.readInteger(QStringLiteral("Read"), QStringLiteral("Result"), 0));
    m_readFaultAt = static_cast<int>(f.readInteger(QStringLiteral("Read"), QStringLiteral("AtRecord"), 1));
    m_stillDownloadingAt
        = static_cast<int>(f.readInteger(QStringLiteral("Read"), QStringLiteral("StillDownloading"), 0));
}

// Clears what belongs to one open, so that nothing carries over to the next. The init flag, login,
// balance and loaded faults stay; loadFaults replaces the faults afterwards.
void FeedDataLink::resetOpen()
{
    m_open = false;
    m_cancelled = false;
    m_files.clear();
    m_totalSize = 0;
    m_downloaded = 0;
    m_toDownload = 0;
    m_statusCalls = 0;
    m_fileIndex = 0;
    closeCurrentFile();
    m_recordsRead = 0;
    m_lastError.clear();
    m_readFaultDone = false;
    m_stillDownloadingDone = false;
}

int FeedDataLink::open(const QString &dataSpec, const QString &fromTime, int option, int *readCount, int *downloadCount,
    QString *lastFileTimestamp)
{
    if (!m_initialised)
        return NotInitialised;
    if (m_open)
        return StillOpen;
    if (readCount)
        *readCount = 0;
    if (downloadCount)
        *downloadCount = 0;
    if (!validDataSpec(dataSpec))
        return -111;
    static const QRegularExpression stampRe(QStringLiteral("^\\d{14}$"));
    if (!stampRe.match(fromTime).hasMatch()
        || !QDateTime::fromString(fromTime, QStringLiteral("yyyyMMddHHmmss")).isValid())
        return -112;
    if (option < 1 || option > 4)
        return -115;
    resetOpen();
    loadFaults(dataSpec);
    if (m_openFault != 0)
        return m_openFault;

    static const QRegularExpression nameRe(QStringLiteral("^(\\d{14})-(.+)\\.txt$"));
    {
        const IniFile control = readIni(QDir(m_feed).filePath(QStringLiteral("feed.ini")));
        m_maxFileSize
            = control.readInteger(QStringLiteral("Control"), QStringLiteral("MaxFileSize"), DefaultMaxFileSize);
    }
    const QString now = m_clock ? m_clock->now().toString(QStringLiteral("yyyyMMddHHmmss")) : QString();
    // Devices and pipes are listed too, so that they are refused with their name rather than passed over.
    const QFileInfoList entries
        = QDir(QDir(m_feed).filePath(dataSpec))
              .entryInfoList({ QStringLiteral("*.txt") }, QDir::Files | QDir::System, QDir::Name);
    for (const QFileInfo &fi : entries) {
        const auto m = nameRe.match(fi.fileName());
        if (!m.hasMatch())
            continue;
        const QString stamp = m.captured(1);
        // Stamps are 14 digits, so comparing them as text gives time order. With a from-time of
        // 20240106090000, a file of that very stamp is taken by options 2 to 4 and left out by
        // option 1.
        const bool take = (option == 1 ? stamp > fromTime : stamp >= fromTime) && (now.isEmpty() || stamp <= now);
        if (take)
            m_files.append({ fi.filePath(), m.captured(2), stamp, fi.size() });
    }
    std::stable_sort(m_files.begin(), m_files.end(),
        [](const FeedFile &a, const FeedFile &b) { return a.stamp != b.stamp ? a.stamp < b.stamp : a.name < b.name; });
    if (m_files.isEmpty())
        return -1;
    for (const FeedFile &f : m_files)
        m_totalSize += f.size;
    m_open = true;
    const int fileCount = static_cast<int>(m_files.size());
    // A forced count above the number of files is cut to it: 9 with 6 files gives 6. With 2 of 6,
    // the other 4 count as cached and can be read at once.
    m_toDownload = m_downloadCountFault >= 0 ? std::min(m_downloadCountFault, fileCount) : fileCount;
    if (readCount)
        *readCount = fileCount;
    if (downloadCount)
        *downloadCount = m_toDownload;
    if (lastFileTimestamp)
        *lastFileTimestamp = m_files.last().stamp;
    return 0;
}

// Returns the number of files downloaded so far, which decides how far an NV read may go. The
// order of the checks sets the precedence: a forced code, then a stall or cancel, then a sequence,
// then the steady step.
int FeedDataLink::status()
{
    if (!m_open)
        return NotOpen;
    ++m_statusCalls;
    if (m_statusFault != 0 && m_statusCalls >= m_statusFaultAt)
        return m_statusFault;
    if (m_stall || m_cancelled)
        return m_downloaded;
    if (!m_statusSequence.isEmpty()) {
        // Call 1 takes entry 0. With 3 entries, call 5 takes min(5, 3) - 1 = 2, the last one
        // again.
        const int value = m_statusSequence[std::min<qsizetype>(m_statusCalls, m_statusSequence.size()) - 1];
        // A negative entry is returned as an error code and leaves the count alone; one above
        // m_toDownload is returned as written but capped in the count.
        if (value >= 0)
            m_downloaded = std::min(value, m_toDownload);
        return value;
    }
    const IniFile ini = readIni(QDir(m_feed).filePath(QStringLiteral("feed.ini")));
    const int total = m_toDownload;
    const int step = static_cast<int>(
        ini.readInteger(QStringLiteral("Control"), QStringLiteral("DownloadStep"), std::max(1, total / 4)));
    // With 10 files to fetch the default step is 10 / 4 = 2, so five calls give 2, 4, 6, 8 and 10.
    // The inner max keeps a DownloadStep of 0 or less from stopping progress; the outer min ends
    // it at the total.
    m_downloaded = std::min(total, m_downloaded + std::max(1, step));
    return m_downloaded;
}

// Drops the chunk along with the file: bytes read ahead from one file must not be handed out as
// the start of the next.
void FeedDataLink::closeCurrentFile()
{
    m_in.reset();
    m_inBytes = 0;
    m_chunk.resize(0);
    m_chunkPos = 0;
    m_fileLoaded = false;
}

// Leaves m_fileLoaded false on failure, so the next read tries the same file again until skip
// moves past it.
int FeedDataLink::openCurrentFile()
{
    closeCurrentFile();
    const FeedFile &file = m_files[m_fileIndex];
    const QFileInfo fi(file.path);
    const QString name = QDir::toNativeSeparators(file.path);
    if (!fi.exists()) {
        m_lastError = QStringLiteral("%1 ： ファイルが見つかりません").arg(name);
        return -503;
    }
    // Tested before opening, because opening a pipe that has no writer can block.
    if (!fi.isFile()) {
        m_lastError = QStringLiteral("%1 ： 通常のファイルではありません").arg(name);
        return -403;
    }
    if (fi.size() > m_maxFileSize) {
        m_lastError = QStringLiteral("%1 ： ファイルが大きすぎます （%2 バイト、上限 %3 バイト）")
                          .arg(name)
                          .arg(fi.size())
                          .arg(m_maxFileSize);
        return -403;
    }
    auto in = std::make_unique<QFile>(file.path);
    // Read in large chunks of our own: lines of the odds records run to 83 kB.
    if (!in->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_lastError = QStringLiteral("%1 ： 読み込めません （%2）").arg(name, in->errorString());
        return -403;
    }
    m_in = std::move(in);
    m_fileLoaded = true;
    return 0;
}

// Returns the record length when positive, -1 at the end of a file, 0 once the files are used up,
// and other negative codes for errors. After -1 the index already points at the next file, which
// the following call opens.
int FeedDataLink::read(QByteArray *record, QString *fileName)
{
    if (!m_open)
        return NotOpen;
    if (m_fileIndex >= m_files.size())
        return 0;
    const FeedFile &file = m_files[m_fileIndex];
    // Errors of this file carry its name, not the name of the file before.
    if (fileName)
        *fileName = file.name;
    // The check below lets cached and downloaded files through: with 10 files, 4 to download and 1
    // downloaded, the limit is 10 - 4 + 1 = 7, so files 0 to 6 can be read and file 7 waits for
    // status.
    m_lastError.clear();
    // UmaConn answers -3 for a file that has not finished downloading yet.
    if (m_family == DataLinkFamily::NV && m_fileIndex >= m_files.size() - m_toDownload + m_downloaded)
        return -3;
    if (!m_fileLoaded) {
        if (const int opened = openCurrentFile(); opened != 0)
            return opened;
    }
    if (atEndOfFile()) {
        // End of this file: report it once, then move on.
        ++m_fileIndex;
        closeCurrentFile();
        return -1;
    }
    const int next = m_recordsRead + 1;
    // Records are counted across files. Nothing has been taken from the chunk for this record yet,
    // so the read after the fault can still deliver it.
    if (m_readFault != 0 && !m_readFaultDone && next == m_readFaultAt) {
        m_readFaultDone = true;
        return m_readFault;
    }
    if (m_family == DataLinkFamily::NV && m_stillDownloadingAt > 0 && !m_stillDownloadingDone
        && next == m_stillDownloadingAt) {
        m_stillDownloadingDone = true;
        return -3;
    }
    // One record is one line. A line longer than the read buffer is cut to it
    // and the rest of the line is passed over, as the control's buffer would.
    // The record goes straight into the caller's array: most callers read
    // into the same one again and again.
    QByteArray &line = record ? *record : m_line;
    // One byte more than the buffer is asked for, since only a length above ReadBufferSize tells a
    // line that is too long from one that fits exactly.
    takeLine(&line, ReadBufferSize + 1);
    m_inBytes += line.size();
    if (line.size() > ReadBufferSize) {
        // Looked at before the cut: if the surplus byte is the newline itself, nothing of this
        // line is left to pass over.
        bool more = !line.endsWith('\n');
        line.truncate(ReadBufferSize);
        while (more && !atEndOfFile() && m_inBytes <= m_maxFileSize) {
            takeLine(&m_line, ReadBufferSize + 1);
            m_inBytes += m_line.size();
            more = !m_line.isEmpty() && !m_line.endsWith('\n');
        }
    }
    if (line.isEmpty() && !atEndOfFile()) {
        m_lastError = QStringLiteral("%1 ： 読み込めません （%2）")
                          .arg(QDir::toNativeSeparators(file.path), m_in->errorString());
        return -403;
    }
    if (m_inBytes > m_maxFileSize) {
        // a file that grows while it is read (or never ends)
        m_lastError = QStringLiteral("%1 ： ファイルが大きすぎます （上限 %2 バイト）")
                          .arg(QDir::toNativeSeparators(file.path))
                          .arg(m_maxFileSize);
        return -403;
    }
    ++m_recordsRead;
    return static_cast<int>(line.size());
}

// Both tests are needed, as the device can be at its end while the chunk still holds lines.
// Requires an open file, since m_in is dereferenced.
bool FeedDataLink::atEndOfFile() const
{
    return m_chunkPos >= m_chunk.size() && m_in->atEnd();
}

bool FeedDataLink::refillChunk()
{
    constexpr qint64 ChunkSize = qint64(1) << 20;
    m_chunk.resize(ChunkSize);
    const qint64 got = m_in->read(m_chunk.data(), ChunkSize);
    m_chunk.resize(got > 0 ? got : 0);
    m_chunkPos = 0;
    return got > 0;
}

void FeedDataLink::takeLine(QByteArray *out, qsizetype limit)
{
    QByteArray &line = *out;
    line.truncate(0); // keeps the memory of an array nobody shares
    while (line.size() < limit) {
        if (m_chunkPos >= m_chunk.size() && !refillChunk())
            break;
        const char *start = m_chunk.constData() + m_chunkPos;
        const qsizetype want = std::min(m_chunk.size() - m_chunkPos, limit - line.size());
        const void *newline = std::memchr(start, '\n', static_cast<size_t>(want));
        // The newline is included: found at offset 5, it gives n = 6. Without one, all of want is
        // taken and the loop goes on, so a line may span chunks.
        const qsizetype n = newline ? static_cast<const char *>(newline) - start + 1 : want;
        // An array of the line's own size, not the doubling that appending
        // allows for: the import may keep a record's array as it is.
        if (line.isEmpty())
            line.reserve(n);
        line.append(start, n);
        m_chunkPos += n;
        if (newline)
            break;
    }
}

// For a read that failed on the current file. After a -1 at the end of a file the index has
// already moved, and a skip would drop the next file unread.
void FeedDataLink::skip()
{
    if (!m_open || m_fileIndex >= m_files.size())
        return;
    ++m_fileIndex;
    closeCurrentFile();
}

// Stops the count in status from rising; read does not look at the flag, so files already counted
// stay readable until close.
void FeedDataLink::cancel()
{
    m_cancelled = true;
}

// The state is cleared first, so the feed counts as closed even when the [Close] code reports an
// error.
int FeedDataLink::close()
{
    const bool wasOpen = m_open;
    resetOpen();
    if (!wasOpen)
        return 0;
    const IniFile f = readIni(QDir(m_feed).filePath(QStringLiteral("faults.ini")));
    return static_cast<int>(f.readInteger(QStringLiteral("Close"), QStringLiteral("Result"), 0));
}

int FeedDataLink::rtOpen(const QString &dataSpec, const QString &key)
{
    if (!m_initialised)
        return NotInitialised;
    if (m_open)
        return StillOpen;
    if (!validDataSpec(dataSpec) || !dataSpec.startsWith(QStringLiteral("0B")))
        return -111;
    static const QRegularExpression keyRe(QStringLiteral("^\\d{8}(\\d{4})?$"));
    if (!keyRe.match(key).hasMatch() || !QDate::fromString(key.left(8), QStringLiteral("yyyyMMdd")).isValid())
        return -114;
    resetOpen();
    loadFaults(dataSpec);
    if (m_openFault != 0)
        return m_openFault;
    QFileInfo fi(QDir(m_feed).filePath(QStringLiteral("RT/%1/%2.txt").arg(dataSpec, key)));
    const QDir snapshots(QDir(m_feed).filePath(QStringLiteral("RT/%1/%2").arg(dataSpec, key)));
    // Given a clock, an existing snapshot folder takes the place of the plain file, and the answer
    // is -1 while no snapshot is due.
    if (m_clock && snapshots.exists()) {
        const QString now = m_clock->now().toString(QStringLiteral("yyyyMMddHHmm"));
        QString latest;
        static const QRegularExpression snapRe(QStringLiteral("^(\\d{12})\\.txt$"));
        // Names come sorted and have a fixed width, so the last match not after now is the newest
        // due. With snapshots for 10:00, 10:10 and 10:20, a clock at 10:15 gets the second.
        for (const QString &name : snapshots.entryList(QDir::Files, QDir::Name)) {
            const QRegularExpressionMatch m = snapRe.match(name);
            if (m.hasMatch() && m.captured(1) <= now)
                latest = name;
        }
        if (latest.isEmpty())
            return -1;
        fi = QFileInfo(snapshots.filePath(latest));
    }
    if (!fi.isFile())
        return -1;
    m_files.append({ fi.filePath(), dataSpec + QLatin1Char('-') + key, QString(), fi.size() });
    m_totalSize = fi.size();
    // The single file counts as downloaded at once, so an NV read passes its check (1 - 1 + 1 = 1,
    // above index 0) without a status call.
    m_downloaded = 1;
    m_toDownload = 1;
    m_open = true;
    return 0;
}

qint64 FeedDataLink::currentReadFileSize() const
{
    return m_fileIndex < m_files.size() ? m_files[m_fileIndex].size : 0;
}

int FeedDataLink::betLogin(const QString &account, const QString &password)
{
    if (m_family != DataLinkFamily::NV)
        return -1;
    Q_UNUSED(password); // never kept, logged or written
    const IniFile f = readIni(QDir(m_feed).filePath(QStringLiteral("faults.ini")));
    const int fault = static_cast<int>(f.readInteger(QStringLiteral("Login"), QStringLiteral("Result"), 0));
    // Counted before the dialog account returns, so a call with "show" uses up the first call that
    // a forced -202 applies to.
    ++m_loginCalls;
    if (account == QStringLiteral("show"))
        return 0; // the account dialog
    if (fault == -202 && m_loginCalls == 1)
        return -202;
    if (fault != 0 && fault != -202)
        return fault;
    if (m_loggedIn)
        return -202;
    m_loggedIn = true;
    return 0;
}

int FeedDataLink::betLogout()
{
    if (m_family != DataLinkFamily::NV)
        return -1;
    m_loggedIn = false;
    return 0;
}

int FeedDataLink::bet(
    const QString &accountCode, const QString &betText, int flag, QString *resultText, int *out1, int *out2, int *out3)
{
    if (m_family != DataLinkFamily::NV)
        return -1;
    Q_UNUSED(flag);
    const IniFile f = readIni(QDir(m_feed).filePath(QStringLiteral("faults.ini")));
    const QString section = QStringLiteral("Vote");
    const int result = static_cast<int>(f.readInteger(section, QStringLiteral("Result"), m_loggedIn ? 0 : -301));
    // Bet lines of 90 characters back to back, or lines separated by CR LF.
    QStringList lines;
    if (betText.contains(QStringLiteral("\r\n"))) {
        lines = betText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    } else {
        // 200 characters make lines of 90, 90 and 20; the short one can be accepted but adds no
        // stake.
        for (qsizetype i = 0; i < betText.size(); i += 90)
            lines << betText.mid(i, 90);
    }
    QString status = f.readString(section, QStringLiteral("ResultText"),
        QString(lines.size(), result == 0 ? QLatin1Char('0') : QLatin1Char('1')));
    qint64 amount = 0;
    QStringList accepted;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The status text decides even when result is an error: 010 accepts the first and third of
        // three lines. Lines beyond the end of a short text are not accepted.
        if (i < status.size() && status[i] == QLatin1Char('0')) {
            accepted << lines[i];
            // The stake is five digits from offset 83, in units of 100: 00005 adds 500.
            if (lines[i].size() == 90)
                amount += lines[i].mid(83, 5).toLongLong() * 100;
        }
    }
    if (m_balance < 0)
        m_balance = f.readInteger(section, QStringLiteral("Balance"), 100000);
    if (result == 0 || amount > 0)
        m_balance -= amount;
    if (resultText)
        *resultText = status;
    if (out1)
        *out1 = static_cast<int>(f.readInteger(section, QStringLiteral("Out1"), m_balance));
    if (out2)
        *out2 = static_cast<int>(f.readInteger(section, QStringLiteral("Out2"), 1000));
    if (out3)
        *out3 = static_cast<int>(f.readInteger(section, QStringLiteral("Out3"), amount));
    if (!accepted.isEmpty()) {
        QFile ledger(QDir(m_feed).filePath(QStringLiteral("bets.txt")));
        if (ledger.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QByteArray bytes;
            for (const QString &line : accepted)
                bytes += sjis::fromUnicode(accountCode + QLatin1Char('\t') + line) + "\r\n";
            ledger.write(bytes);
            ledger.flush();
        }
    }
    return result;
}

int FeedDataLink::betDeposit()
{
    if (m_family != DataLinkFamily::NV)
        return -1;
    const IniFile f = readIni(QDir(m_feed).filePath(QStringLiteral("faults.ini")));
    return static_cast<int>(f.readInteger(QStringLiteral("Deposit"), QStringLiteral("Result"), m_loggedIn ? 0 : -301));
}

} // namespace mirvek
