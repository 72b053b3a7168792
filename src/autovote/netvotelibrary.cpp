/*
 * Binds a voting library at run time and wraps its C functions so that callers work with Qt
 * strings and a result struct. load must succeed first; setHost may follow, and bet, deposit and
 * errorCaption then call through the resolved pointers. Texts the library returns pass through
 * take, which copies them and gives them back to the library to free.
 */
#include "autovote/netvotelibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/config.h"
#include "base/clock.h"

namespace mirvek {

namespace {

// The context must be the very Clock pointer that setHost stored, since the cast from void* is
// unchecked.
int64_t clockNow(void *context)
{
    return static_cast<Clock *>(context)->now().toMSecsSinceEpoch();
}

QString programDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object Qt cannot tell the program folder, so the Linux link to the
    // running executable is followed instead.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

} // namespace

NetvoteLibrary::~NetvoteLibrary()
{
    if (m_library.isLoaded())
        m_library.unload();
}

QString NetvoteLibrary::defaultPath()
{
    return QDir(programDirectory()).filePath(QStringLiteral("libnetvote-paper.so"));
}

bool NetvoteLibrary::isPaperLibrary(const QString &path)
{
    // Only the start of the file name counts; the folder is ignored and the file need not exist.
    return QFileInfo(path).fileName().startsWith(QStringLiteral("libnetvote-paper"));
}

bool NetvoteLibrary::load(const QString &path, QString *error)
{
    // Stored before loading, so path() and isPaper() describe the last path tried, even after a
    // failure.
    m_path = path;
    m_library.setFileName(path);
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("投票ライブラリ（") + path + QStringLiteral("）を読み込めません ： ") + why;
        // isLoaded tests this pointer, so clearing it marks the load as failed.
        m_bet = nullptr;
        if (m_library.isLoaded())
            m_library.unload();
        return false;
    };
    if (!m_library.load())
        return fail(m_library.errorString());
    m_bet = reinterpret_cast<IPATBetFn>(m_library.resolve("IPATBet"));
    m_caption = reinterpret_cast<IPATDLLGetErrorCaptionFn>(m_library.resolve("IPATDLLGetErrorCaption"));
    m_deposit = reinterpret_cast<IPATDLLSokuPatNyukinFn>(m_library.resolve("IPATDLLSokuPatNyukin"));
    m_free = reinterpret_cast<IPATDLLFreeStringFn>(m_library.resolve("IPATDLLFreeString"));
    m_setHost = reinterpret_cast<NetvoteSetHostFn>(m_library.resolve("NetvoteSetHost"));
    // Gathers all missing names so that one message reports them together. NetvoteSetHost is
    // optional and not checked here; setHost does nothing without it.
    QStringList missing;
    if (!m_bet)
        missing << QStringLiteral("IPATBet");
    if (!m_caption)
        missing << QStringLiteral("IPATDLLGetErrorCaption");
    if (!m_deposit)
        missing << QStringLiteral("IPATDLLSokuPatNyukin");
    if (!m_free)
        missing << QStringLiteral("IPATDLLFreeString");
    if (!missing.isEmpty())
        return fail(missing.join(QStringLiteral(", ")) + QStringLiteral(" がありません"));
    return true;
}

void NetvoteLibrary::setHost(const QString &programFolder, Clock *clock)
{
    if (!m_setHost)
        return;
    // The folder bytes and the host struct are members because the library receives raw pointers
    // to them and may use them after this call.
    m_folder = programFolder.toUtf8();
    m_host.version = 1;
    m_host.program_folder = m_folder.constData();
    m_host.now_ms = clock ? clockNow : nullptr;
    m_host.context = clock;
    m_setHost(&m_host);
}

QString NetvoteLibrary::take(netvote_char16 *text)
{
    if (!text)
        return {};
    qsizetype n = 0;
    while (text[n])
        ++n;
    const QString out = QString::fromUtf16(text, n);
    // Freed only after the copy is made, and by the library's own function, because the library
    // allocated it.
    m_free(text);
    return out;
}

int NetvoteLibrary::bet(const IpatCodes &codes, const QString &betData, int automatic, TohyoKekkaWork *out)
{
    *out = TohyoKekkaWork();
    out->called = true;
    if (!m_bet) {
        // By the rule in netvote.h, -1 has no 8 in the hundreds place and so counts as a code that
        // may be tried again.
        out->result = -1;
        return out->result;
    }
    const QByteArray inet = codes.inetId.toLatin1(), kanyusha = codes.kanyushaNo.toLatin1(),
                     ansho = codes.anshoNo.toLatin1(), pars = codes.parsNo.toLatin1();
    // Zero values stand if the library leaves an out parameter untouched; a null status then
    // becomes an empty text.
    int accepted = 0, count = 0, fourth = 0, balance = 0;
    netvote_char16 *status = nullptr;
    out->result = m_bet(0, inet.constData(), kanyusha.constData(), ansho.constData(), pars.constData(),
        reinterpret_cast<const netvote_char16 *>(betData.utf16()), automatic, &accepted, &count, &fourth, &balance,
        &status);
    // Copied whatever the result code, since a failing call may still have accepted some of the
    // lines.
    out->accepted = accepted;
    out->purchasable = count;
    out->fourth = fourth;
    out->balance = balance;
    out->status = take(status);
    return out->result;
}

QString NetvoteLibrary::errorCaption(int code)
{
    if (!m_caption || code == 0)
        return {};
    netvote_char16 *text = nullptr;
    m_caption(&text, code);
    return take(text);
}

int NetvoteLibrary::deposit(const IpatCodes &codes)
{
    if (!m_deposit)
        return -1;
    const QByteArray inet = codes.inetId.toLatin1(), kanyusha = codes.kanyushaNo.toLatin1(),
                     ansho = codes.anshoNo.toLatin1(), pars = codes.parsNo.toLatin1();
    return m_deposit(0, inet.constData(), kanyusha.constData(), ansho.constData(), pars.constData());
}

} // namespace mirvek
