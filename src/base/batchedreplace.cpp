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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvek {

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

/** Creates "<path>.XXXXXX" exclusively, with the target's permissions when it exists. */
int createTemporary(const QString &path, QString *name)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    struct stat target
    {
    };
    const bool exists = ::stat(QFile::encodeName(path).constData(), &target) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString candidate = path + QLatin1Char('.');
        for (int i = 0; i < 6; ++i)
            candidate += QLatin1Char(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)]);
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (exists)
                (void)::fchmod(fd, target.st_mode & 07777); // as the replaced file was; a failure keeps the default
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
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
    : m_maxFiles(std::max(1, maxFiles))
    , m_maxBytes(std::max<qint64>(1, maxBytes))
{ }

BatchedReplace::~BatchedReplace()
{
    (void)flush();
}

bool BatchedReplace::stage(const QString &path, QByteArrayView data, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("フォルダを作成できません ： %1").arg(folder);
        return false;
    }
    QString temporary;
    const int fd = createTemporary(path, &temporary);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("一時ファイルを作成できません ： %1 （%2）").arg(path, systemError());
        return false;
    }
    const bool written = writeAll(fd, data);
    const QString writeError = written ? QString() : systemError();
    const bool closed = ::close(fd) == 0;
    if (!closed || !written) {
        if (error)
            *error = QStringLiteral("ファイルに書き込めません ： %1 （%2）")
                         .arg(temporary, written ? systemError() : writeError);
        ::unlink(QFile::encodeName(temporary).constData());
        return false;
    }
    const auto same = std::find_if(m_staged.begin(), m_staged.end(), [&](const Staged &s) { return s.target == path; });
    if (same != m_staged.end()) {
        // Only the newest content of a file goes in place.
        ::unlink(QFile::encodeName(same->temporary).constData());
        same->temporary = temporary;
    } else {
        m_staged.push_back({ path, temporary });
    }
    m_bytes += data.size();
    if (static_cast<int>(m_staged.size()) >= m_maxFiles || m_bytes >= m_maxBytes)
        return flush(error);
    return true;
}

bool BatchedReplace::flush(QString *error)
{
    if (m_staged.empty())
        return true;
    std::set<QString> folders;
    for (const Staged &s : m_staged)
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
        for (const Staged &s : m_staged) {
            if (!syncFile(s.temporary)) {
                if (error)
                    *error = QStringLiteral("ディスクに書き出せません ： %1 （%2）").arg(s.temporary, systemError());
                discard();
                return false;
            }
        }
    }
    for (auto it = m_staged.begin(); it != m_staged.end(); ++it) {
        if (::rename(QFile::encodeName(it->temporary).constData(), QFile::encodeName(it->target).constData()) != 0) {
            if (error)
                *error = QStringLiteral("ファイルを置き換えられません ： %1 （%2）").arg(it->target, systemError());
            m_staged.erase(m_staged.begin(), it);
            discard();
            return false;
        }
    }
    m_staged.clear();
    m_bytes = 0;
    // A rename is durable only once its folder's entry is on disk too.
    for (const QString &folder : folders) {
        if (!syncFolder(folder)) {
            if (error)
                *error = QStringLiteral("フォルダをディスクに書き出せません ： %1 （%2）").arg(folder, systemError());
            return false;
        }
    }
    return true;
}

QString BatchedReplace::source(const QString &path) const
{
    const auto it = std::find_if(m_staged.begin(), m_staged.end(), [&](const Staged &s) { return s.target == path; });
    return it == m_staged.end() ? path : it->temporary;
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
    for (const Staged &s : m_staged)
        ::unlink(QFile::encodeName(s.temporary).constData());
    m_staged.clear();
    m_bytes = 0;
}

} // namespace mirvek
