#pragma once

#include <QLibrary>
#include <QString>

#include <cstdint>

namespace mirvek {

/** What one call of the card voting library's bet function gave back. */
struct CardBetResult
{
    int code = 0; ///< voting result code, 0 = success
    int total = 0; ///< yen accepted in this call
    int count = 0; ///< purchasable bets left (購入可能件数)
    int balance = 0; ///< voting balance after the call
    QString status; ///< one character per bet line: "0" accepted, anything else not
};

/**
 * The card voting library (libcardvote.so), bound by name at run time like
 * the IPAT library, so the program starts and backtests without it. Only the
 * functions the race day needs are resolved: UMACABet, UmacaGetErrorInfo and
 * CardvoteFreeString (the library allocates every out string; this class
 * frees it at once and hands back a QString).
 *
 * Credentials are handed over as zero-terminated Shift-JIS texts that are
 * overwritten with zeros as soon as the call returns.
 */
class CardvoteLibrary
{
public:
    CardvoteLibrary() = default;
    ~CardvoteLibrary();
    CardvoteLibrary(const CardvoteLibrary &) = delete;
    CardvoteLibrary &operator=(const CardvoteLibrary &) = delete;

    /**
     * The library to load: the setting when given, else libcardvote.so next to
     * the executable (or in its "cardvote" folder, as built), else the name for
     * the system's search.
     */
    static QString defaultPath(const QString &setting);

    /** Loads the library and resolves its functions; false with error() (a Japanese text naming the file). */
    [[nodiscard]] bool load(const QString &path);
    bool isLoaded() const { return m_bet != nullptr; }
    QString fileName() const { return m_library.fileName(); }
    QString error() const { return m_error; }

    /**
     * UMACABet with the card's three codes and up to 50 bet lines of 72
     * characters concatenated; automatic 1 votes unattended. Not loaded: −999.
     */
    CardBetResult bet(quintptr hostWindow, const QString &cardNo, const QString &birthday, const QString &pin,
        const QString &lines, int automatic);
    /** UmacaGetErrorInfo: the Japanese detail text of a result code (empty for 0 or when not loaded). */
    QString errorInfo(int code);

private:
    // Exactly the library's declaration: uintptr_t and quintptr are distinct
    // types, and a call through a pointer of another type is undefined.
    using BetFn = int (*)(std::uintptr_t, const char *, const char *, const char *, const char16_t *, int, int *, int *,
        int *, char16_t **);
    using ErrorInfoFn = void (*)(char16_t **, int);
    using FreeFn = void (*)(char16_t *);

    QString take(char16_t *text);

    QLibrary m_library;
    BetFn m_bet = nullptr;
    ErrorInfoFn m_errorInfo = nullptr;
    FreeFn m_free = nullptr;
    QString m_error;
};

} // namespace mirvek
