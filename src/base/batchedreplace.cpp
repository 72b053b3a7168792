#include "base/batchedreplace.h"

#include "base/durablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace mirvek {

namespace {

// Bytes waiting for the writer thread at most; a caller that gets ahead waits.
constexpr qint64 kQueueLimit = qint64(32) << 20;

QString systemError()
{
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(errno, buffer, sizeof buffer)); // the writer thread asks too
}

/** Creates the temporary file exclusively, with the target's permissions when it exists. */
int createTemporary(const QString &target, const QString &temporary)
{
    struct stat existing
    {
    };
    const bool exists = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    const int fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 && exists)
        (void)::fchmod(fd, existing.st_mode & 07777); // as the replaced file was; a failure keeps the default
    return fd;
}

bool writeAll(int fd, QByteArrayView data)
{
    const char *p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// Each line and a CR LF after it, straight from the lines' own memory: a day
// of ３連単 odds is megabytes, and joining it first would copy it once more.
// The list of pieces is kept by the writer thread from file to file.
bool writeLines(int fd, const QList<QByteArray> &lines, std::vector<iovec> &pieces)
{
    static const char lineEnd[2] = { '\r', '\n' };
    pieces.clear();
    for (const QByteArray &line : lines) {
        pieces.push_back({ const_cast<char *>(line.constData()), static_cast<size_t>(line.size()) });
        pieces.push_back({ const_cast<char *>(lineEnd), sizeof lineEnd });
    }
    return writePieces(fd, pieces.data(), pieces.size());
}

template <typename Iterator> void removeTemporaries(Iterator from, Iterator to)
{
    for (; from != to; ++from)
        ::unlink(QFile::encodeName(from->temporary).constData());
}

bool syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fdatasync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

BatchedReplace::BatchedReplace(int maxFiles, qint64 maxBytes)
    : m_nameBase(QRandomGenerator::global()->generate64())
    , m_maxFiles(std::max(1, maxFiles))
    , m_maxBytes(std::max<qint64>(1, maxBytes))
{ }

QString BatchedReplace::temporaryName(const QString &path)
{
    // Six letters or digits, each name of a batch another: a step prime to
    // 62^6 walks through every name once. Left-overs of a killed run are
    // removed before a folder is written to again (removeLeftOvers), and any
    // other file of that name fails the exclusive create.
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr quint64 Space = 62ULL * 62 * 62 * 62 * 62 * 62;
    constexpr quint64 Step = 1000000007ULL;
    quint64 n = (m_nameBase % Space + (m_names++ % Space) * Step) % Space;
    QString name = path + QLatin1Char('.');
    for (int i = 0; i < 6; ++i, n /= 62)
        name += QLatin1Char(Letters[n % 62]);
    return name;
}

BatchedReplace::~BatchedReplace()
{
    (void)flush();
    if (m_writer.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_writer.join();
    }
}

bool BatchedReplace::stage(const QString &path, const QByteArray &data, QString *error)
{
    return stageWrite(path, data, {}, data.size(), error);
}

bool BatchedReplace::stageLines(const QString &path, const QList<QByteArray> &lines, QString *error)
{
    qint64 size = 0;
    for (const QByteArray &line : lines)
        size += line.size() + 2;
    return stageWrite(path, {}, lines, size, error);
}

bool BatchedReplace::stageWrite(
    const QString &path, QByteArray data, QList<QByteArray> lines, qint64 size, QString *error)
{
    bool failedBefore = false;
    {
        const std::lock_guard lock(m_mutex);
        failedBefore = !m_writeError.isEmpty();
    }
    if (failedBefore) {
        // A temporary file that could not be written stops the whole batch.
        const QString failed = settle();
        if (error)
            *error = failed;
        discard();
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!m_folders.contains(folder)) {
        if (!QDir().mkpath(folder)) {
            if (error)
                *error = QStringLiteral("フォルダを作成できません ： %1").arg(folder);
            return false;
        }
        m_folders.insert(folder);
    }
    const QString temporary = temporaryName(path);
    const auto same = std::find_if(m_staged.begin(), m_staged.end(), [&](const Staged &s) { return s.target == path; });
    {
        std::unique_lock lock(m_mutex);
        if (!m_writer.joinable())
            m_writer = std::thread(&BatchedReplace::writeLoop, this);
        m_changed.wait(lock, [this] { return m_queuedBytes < kQueueLimit; });
        m_queue.push_back({ Write::Job::Fill, path, temporary, std::move(data), std::move(lines), size });
        // Only the newest content of a file goes in place: the older one's
        // temporary file goes once it is written.
        if (same != m_staged.end())
            m_queue.push_back({ Write::Job::Remove, QString(), same->temporary, {}, {}, 0 });
        m_queuedBytes += size;
    }
    m_changed.notify_all();
    if (same != m_staged.end())
        same->temporary = temporary;
    else
        m_staged.push_back({ path, temporary });
    m_bytes += size;
    if (static_cast<int>(m_staged.size()) >= m_maxFiles || m_bytes >= m_maxBytes)
        queueFlush();
    return true;
}

void BatchedReplace::queueFlush()
{
    {
        std::unique_lock lock(m_mutex);
        // One batch waits for its replace at most: the temporary files on disk stay within two batches.
        m_changed.wait(lock, [this] { return m_inFlight.empty(); });
        m_inFlight = std::move(m_staged);
        m_queue.push_back(Write {});
    }
    m_changed.notify_all();
    m_staged.clear();
    m_bytes = 0;
}

void BatchedReplace::writeLoop()
{
    std::vector<iovec> pieces;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        Write job = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        const bool skip = !m_writeError.isEmpty();
        lock.unlock();

        QString failure;
        if (job.job == Write::Job::PutInPlace) {
            if (skip)
                removeTemporaries(m_inFlight.cbegin(), m_inFlight.cend());
            else
                failure = putInPlace(m_inFlight);
        } else if (job.job == Write::Job::Remove) {
            ::unlink(QFile::encodeName(job.temporary).constData());
        } else if (!skip) {
            const int fd = createTemporary(job.target, job.temporary);
            if (fd < 0) {
                failure = QStringLiteral("一時ファイルを作成できません ： %1 （%2）").arg(job.target, systemError());
            } else {
                const bool written
                    = writeAll(fd, job.data) && (job.lines.isEmpty() || writeLines(fd, job.lines, pieces));
                const QString writeError = written ? QString() : systemError();
                // Start putting the bytes on disk now, so the flush has less to wait for.
                if (written)
                    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                const bool closed = ::close(fd) == 0;
                if (!written || !closed) {
                    failure = QStringLiteral("ファイルに書き込めません ： %1 （%2）")
                                  .arg(job.temporary, written ? systemError() : writeError);
                    ::unlink(QFile::encodeName(job.temporary).constData());
                }
            }
        }
        const qint64 size = job.size;
        const bool replaced = job.job == Write::Job::PutInPlace;
        job = Write();

        lock.lock();
        if (!failure.isEmpty() && m_writeError.isEmpty())
            m_writeError = failure;
        if (replaced)
            m_inFlight.clear();
        m_queuedBytes -= size;
        m_writing = false;
        m_changed.notify_all();
    }
}

QString BatchedReplace::settle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_writing; });
    return m_writeError;
}

bool BatchedReplace::flush(QString *error)
{
    m_folders.clear(); // asked again for the next files: a folder may go between runs
    if (const QString failed = settle(); !failed.isEmpty()) {
        if (error)
            *error = failed;
        discard();
        return false;
    }
    if (m_staged.empty())
        return true;
    const QString failed = putInPlace(m_staged);
    m_staged.clear();
    m_bytes = 0;
    if (!failed.isEmpty() && error)
        *error = failed;
    return failed.isEmpty();
}

QString BatchedReplace::putInPlace(const std::vector<Staged> &batch)
{
    std::set<QString> folders;
    for (const Staged &s : batch)
        folders.insert(QFileInfo(s.target).absolutePath());
    // One flush of each file system puts every staged file's bytes on disk at
    // once; where that is refused, each file is synced by itself.
    bool synced = true;
    std::set<dev_t> devices;
    for (const QString &folder : folders) {
        const QByteArray name = QFile::encodeName(folder);
        struct stat st
        {
        };
        if (::stat(name.constData(), &st) != 0) {
            synced = false;
            break;
        }
        if (!devices.insert(st.st_dev).second)
            continue;
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        synced = fd >= 0 && ::syncfs(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!synced)
            break;
    }
    if (!synced) {
        for (const Staged &s : batch) {
            if (!syncFile(s.temporary)) {
                const QString failed
                    = QStringLiteral("ディスクに書き出せません ： %1 （%2）").arg(s.temporary, systemError());
                removeTemporaries(batch.begin(), batch.end());
                return failed;
            }
        }
    }
    for (auto it = batch.begin(); it != batch.end(); ++it) {
        if (::rename(QFile::encodeName(it->temporary).constData(), QFile::encodeName(it->target).constData()) != 0) {
            const QString failed
                = QStringLiteral("ファイルを置き換えられません ： %1 （%2）").arg(it->target, systemError());
            removeTemporaries(it, batch.end());
            return failed;
        }
    }
    // A rename is durable only once its folder's entry is on disk too.
    for (const QString &folder : folders) {
        if (!syncFolder(folder))
            return QStringLiteral("フォルダをディスクに書き出せません ： %1 （%2）").arg(folder, systemError());
    }
    return {};
}

QString BatchedReplace::source(const QString &path)
{
    const auto it = std::find_if(m_staged.begin(), m_staged.end(), [&](const Staged &s) { return s.target == path; });
    if (it == m_staged.end()) {
        bool inFlight = false;
        {
            const std::lock_guard lock(m_mutex);
            inFlight
                = std::any_of(m_inFlight.begin(), m_inFlight.end(), [&](const Staged &s) { return s.target == path; });
        }
        if (inFlight)
            (void)settle(); // in place once its batch is; a failure leaves the old file there and shows later
        return path;
    }
    (void)settle(); // its bytes may still be on their way; a failure shows at the next stage or flush
    return it->temporary;
}

void BatchedReplace::removeLeftOvers(const QString &folder, const QString &targetSuffix)
{
    if (m_swept.contains(folder))
        return;
    m_swept.insert(folder);
    const QRegularExpression temporary(
        QStringLiteral("^(.+%1)\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(targetSuffix)));
    const QDir dir(folder);
    for (const QString &name :
        dir.entryList({ QLatin1Char('*') + targetSuffix + QStringLiteral(".??????") }, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = temporary.match(name);
        if (m.hasMatch() && source(dir.filePath(m.captured(1))) != dir.filePath(name))
            (void)QFile::remove(dir.filePath(name)); // one that stays is only space
    }
}

void BatchedReplace::discard()
{
    (void)settle();
    {
        const std::lock_guard lock(m_mutex);
        m_writeError.clear();
    }
    removeTemporaries(m_staged.cbegin(), m_staged.cend());
    m_staged.clear();
    m_bytes = 0;
}

} // namespace mirvek
