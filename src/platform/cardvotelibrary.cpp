/*
 * Finds a shared library, binds three of its functions by name and wraps calls to them in Qt
 * types. load() must succeed before bet() and errorInfo() reach the library; until then they
 * answer with code -999 and an empty text. Strings the library hands out pass through take(),
 * which turns them into a QString and frees them.
 */
#include "platform/cardvotelibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "base/sjis.h"

namespace mirvek {
namespace {

// A credential as the library takes it; wiped when the call is over.
class WipedText
{
public:
    explicit WipedText(const QString &text)
        : m_bytes(sjis::fromUnicode(text))
    { }
    ~WipedText() { m_bytes.fill('\0'); }
    // A copy would share the QByteArray's buffer; fill() would then detach and zero a new block,
    // leaving the shared one unchanged.
    WipedText(const WipedText &) = delete;
    WipedText &operator=(const WipedText &) = delete;
    const char *data() const { return m_bytes.constData(); }

private:
    QByteArray m_bytes;
};

} // namespace

CardvoteLibrary::~CardvoteLibrary()
{
    // Left loaded: the library may keep Qt objects (its windows' classes) that outlive an unload.
}

QString CardvoteLibrary::defaultPath(const QString &setting)
{
    if (!setting.trimmed().isEmpty())
        return setting.trimmed();
    const QDir dir(QCoreApplication::applicationDirPath());
    for (const char *candidate : { "libcardvote.so", "cardvote/libcardvote.so", "../lib/libcardvote.so" }) {
        const QString path = dir.filePath(QString::fromLatin1(candidate));
        if (QFileInfo::exists(path))
            return QDir::cleanPath(path);
    }
    // With a bare name QLibrary tries the platform's prefix and suffix, and the system's search
    // path decides.
    return QStringLiteral("cardvote");
}

bool CardvoteLibrary::load(const QString &path)
{
    // Cleared first, so a failed reload leaves isLoaded() false.
    m_bet = nullptr;
    m_errorInfo = nullptr;
    m_free = nullptr;
    m_library.setFileName(path);
    if (!m_library.load()) {
        m_error = QStringLiteral("カード投票ライブラリ %1 を読み込めません: %2").arg(path, m_library.errorString());
        return false;
    }
    auto *bet = reinterpret_cast<BetFn>(m_library.resolve("UMACABet"));
    auto *info = reinterpret_cast<ErrorInfoFn>(m_library.resolve("UmacaGetErrorInfo"));
    auto *release = reinterpret_cast<FreeFn>(m_library.resolve("CardvoteFreeString"));
    if (!bet || !info || !release) {
        m_error = QStringLiteral(
            "カード投票ライブラリ %1 に UMACABet / UmacaGetErrorInfo / CardvoteFreeString がありません")
                      .arg(m_library.fileName());
        return false;
    }
    // Stored only once all three are found, so a set m_bet or m_errorInfo implies the m_free that
    // take() needs.
    m_bet = bet;
    m_errorInfo = info;
    m_free = release;
    m_error.clear();
    return true;
}

QString CardvoteLibrary::take(char16_t *text)
{
    if (!text)
        return {};
    const QString s = QString::fromUtf16(text);
    // The text must be copied before this, as the buffer ends here.
    m_free(text);
    return s;
}

CardBetResult CardvoteLibrary::bet(quintptr hostWindow, const QString &cardNo, const QString &birthday,
    const QString &pin, const QString &lines, int automatic)
{
    CardBetResult r;
    if (!m_bet) {
        r.code = -999;
        return r;
    }
    // Named locals rather than temporaries in the call: the buffers stay valid throughout it and
    // are zeroed when this function returns.
    const WipedText card(cardNo), birth(birthday), code(pin);
    char16_t *status = nullptr;
    r.code = m_bet(hostWindow, card.data(), birth.data(), code.data(),
        reinterpret_cast<const char16_t *>(lines.utf16()), automatic, &r.total, &r.count, &r.balance, &status);
    r.status = take(status);
    return r;
}

QString CardvoteLibrary::errorInfo(int code)
{
    if (!m_errorInfo)
        return {};
    char16_t *text = nullptr;
    m_errorInfo(&text, code);
    return take(text);
}

} // namespace mirvek
