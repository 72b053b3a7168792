#pragma once

#include <QLibrary>
#include <QString>

#include "autovote/netvote.h"

namespace mirvek {

class Clock;
struct IpatCodes;

/** The result of one voting call (`_TohyoKekkaWork`). */
struct TohyoKekkaWork
{
    int result = 0; ///< 0 success, else the channel's code
    qint32 accepted = 0; ///< yen accepted in this call
    int purchasable = 0; ///< 購入可能件数 after the call
    int fourth = 0; ///< returned by IPAT, not used
    qint32 balance = 0; ///< 残高 after the call
    QString status; ///< one character per line of the call: "0" accepted
    bool called = false; ///< the chunk reached the channel
};

/**
 * The IPAT voting library bound at run time by its exported names
 * (autovote/netvote.h). Strings the library returns are copied and handed
 * back to it to free. Not copyable; unloads on destruction.
 */
class NetvoteLibrary
{
public:
    NetvoteLibrary() = default;
    ~NetvoteLibrary();
    NetvoteLibrary(const NetvoteLibrary &) = delete;
    NetvoteLibrary &operator=(const NetvoteLibrary &) = delete;

    /** The paper library built with the program, beside the running executable. */
    static QString defaultPath();
    /** Whether a library path names the paper library (no money moves through it). */
    static bool isPaperLibrary(const QString &path);

    /**
     * Loads the library and resolves IPATBet, IPATDLLGetErrorCaption,
     * IPATDLLSokuPatNyukin and IPATDLLFreeString (NetvoteSetHost when it has it).
     * False with *error naming the library and what is missing.
     */
    bool load(const QString &path, QString *error = nullptr);
    bool isLoaded() const { return m_bet != nullptr; }
    QString path() const { return m_path; }
    bool isPaper() const { return isPaperLibrary(m_path); }

    /** Tells a library that wants it the program folder and the clock (kept; must outlive the calls). */
    void setHost(const QString &programFolder, Clock *clock);

    /** One IPATBet call with the automatic flag; fills *out (called = true). */
    int bet(const IpatCodes &codes, const QString &betData, int automatic, TohyoKekkaWork *out);
    /** The library's caption of a code (empty for 0 or when it gives none). */
    QString errorCaption(int code);
    /** 即PAT入金; the result code. */
    int deposit(const IpatCodes &codes);

private:
    QString take(netvote_char16 *text);

    QLibrary m_library;
    QString m_path;
    QByteArray m_folder;
    NetvoteHost m_host {};
    IPATBetFn m_bet = nullptr;
    IPATDLLGetErrorCaptionFn m_caption = nullptr;
    IPATDLLSokuPatNyukinFn m_deposit = nullptr;
    IPATDLLFreeStringFn m_free = nullptr;
    NetvoteSetHostFn m_setHost = nullptr;
};

} // namespace mirvek
