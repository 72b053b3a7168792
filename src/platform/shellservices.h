#pragma once

#include <QSet>
#include <QString>

namespace mirvek {

/**
 * The operating-system services the shell uses: the administrator test, the
 * probes of the data-service controls, opening a web address in the browser,
 * moving files and folders to the trash and playing a WAV file. The window
 * program uses the desktop implementation; tests hand in their own answers.
 */
class ShellServices
{
public:
    static const QString JvLinkProgId; ///< "JVDTLab.JVLink"
    static const QString UmaConnProgId; ///< "NVDTLablib.NVLink"

    virtual ~ShellServices() = default;

    /** Whether the program runs with the rights it needs. */
    virtual bool isAdministrator() const = 0;
    /** Whether the control of this ProgID can be created (the object is released at once). */
    virtual bool probeControl(const QString &progId) = 0;
    /** Opens a web address in the user's browser; false when nothing could open it. */
    virtual bool openUrl(const QString &address) = 0;
    /** Moves a file or a whole folder to the trash (undo possible); false on failure. */
    virtual bool moveToTrash(const QString &path) = 0;
    /** Starts playing a WAV file and returns at once; false when it cannot be played. */
    virtual bool playSound(const QString &wavFile) = 0;
};

/**
 * The services that need no window system: a desktop program never needs
 * root here, so the administrator test is always true; the controls are the
 * feed stand-ins, available unless named in the environment variable
 * MIRVEK_UNAVAILABLE_CONTROLS (comma-separated ProgIDs, for trying out a PC
 * without JV-Link or UmaConn); trash through QFile::moveToTrash. Opening
 * addresses and playing sounds need the desktop and fail here.
 */
class CoreShellServices : public ShellServices
{
public:
    CoreShellServices();
    bool isAdministrator() const override { return true; }
    bool probeControl(const QString &progId) override;
    bool openUrl(const QString &address) override;
    bool moveToTrash(const QString &path) override;
    bool playSound(const QString &wavFile) override;

    void setUnavailable(const QSet<QString> &progIds) { m_unavailable = progIds; }

private:
    QSet<QString> m_unavailable;
};

/**
 * The web addresses the program opens or asks. They are settings in the
 * "Web" section of mirvek.ini; a missing key takes its built-in default.
 */
struct ShellAddresses
{
    QString urlDocument; ///< one-line text document naming the index server base address
    QString defaultIndexServer; ///< base address used when the document cannot be read
    QString helpPage; ///< 操作説明ページ
    QString partnerPage; ///< 地方競馬DATA
    QString makerSite; ///< 翠嶺馬券塾サイト
    QString umaConnDownload; ///< UmaConn installer download page
    QString inetIdPage; ///< IPAT INET-ID entry page

    /** The built-in defaults. */
    static ShellAddresses defaults();
    /** Reads the "Web" section of an INI file over the defaults. */
    static ShellAddresses load(const QString &iniFile);
};

/**
 * Reads the first line of a small text document over HTTP(S), letting window
 * events run while it waits, and gives up after timeoutMs. Returns the
 * trimmed first line, or fallback when the request fails, times out or the
 * first line is not an http(s) address with a host.
 */
QString fetchFirstLine(const QString &address, const QString &fallback, int timeoutMs = 3000);

} // namespace mirvek
