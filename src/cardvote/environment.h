#pragma once

#include <QString>
#include <QUrl>

namespace mirvek {
class Clock;
class SecretStore;
} // namespace mirvek

namespace mirvek::cardvote {

class CardvoteUi;

/** Where the two voting sites are; read from "cardvote.ini" in the program folder. */
struct SiteSettings
{
    /** Scheme, host and port of the UMACA smartphone site ("https://host"). */
    QUrl umacaOrigin;
    /** Scheme, host and port of the IPAT smartphone site. */
    QUrl ipatOrigin;

    /** Reads section [Site], keys UmacaUrl and IpatUrl; missing keys stay empty. */
    static SiteSettings load(const QString &programFolder);
    /** The UMACA base address (origin + "/sp/umaca/"). */
    QUrl umacaBase() const;
    /** The IPAT base address (origin + "/sp/"). */
    QUrl ipatBase() const;
};

/**
 * Everything a call of the library runs with. The exports build one from the
 * calling process; tests build their own (manual clock, scripted windows).
 */
struct Environment
{
    QString programFolder;
    /** File name of the calling program (names the browser emulation value). */
    QString programFileName;
    Clock *clock = nullptr;
    CardvoteUi *ui = nullptr;
    /** Where the browser emulation value goes; none leaves it alone. */
    SecretStore *secrets = nullptr;
    SiteSettings sites;

    int responseTimeoutMs = 120000;
    int pollMs = 50;
    int settleMs = 2000;
};

/** The program folder of the calling process: $MIRVEK_HOME, else the folder of the executable. */
QString callingProgramFolder();
/** File name of the calling program's executable. */
QString callingProgramFileName();

} // namespace mirvek::cardvote
