#pragma once

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include "gui/mainwindow.h"
#include "app/ui/messageboxmessenger.h"
#include "import/dbschema.h"
#include "import/datamodule.h"
#include "platform/secretstore.h"
#include "platform/shellservices.h"
#include "testsupport.h"

namespace mirvek::test {

/** Shell services with answers chosen by the test; nothing reaches the desktop. */
class FakeShell : public ShellServices
{
public:
    bool isAdministrator() const override { return administrator; }
    bool probeControl(const QString &progId) override { return available.contains(progId); }
    bool openUrl(const QString &address) override
    {
        opened << address;
        return true;
    }
    bool moveToTrash(const QString &path) override
    {
        trashed << path;
        return QDir(path).removeRecursively();
    }
    bool playSound(const QString &wav) override
    {
        played << wav;
        return true;
    }

    bool administrator = true;
    QSet<QString> available = { JvLinkProgId, UmaConnProgId };
    QStringList opened, trashed, played;
};

/** A program folder with an index catalogue and the race databases. */
inline void prepareProgramFolder(const TempProgramFolder &home, bool withCatalogue = true)
{
    if (withCatalogue)
        home.writeFile(QStringLiteral("Data/item.dat"), sjis(QStringLiteral("QX☆ARROW!,ARWJRA,0,200601,0\r\n")));
    // Nothing must wait for the network in tests: the address document is unreachable at once.
    home.writeFile(QStringLiteral("mirvek.ini"),
        sjis(QStringLiteral("[Web]\r\nUrlDocument=http://127.0.0.1:1/URL.txt\r\n"
                            "DefaultIndexServer=https://index.test/\r\n")));
}

/** What the main window is started with in tests: a prepared program folder, fake shell, scripted messenger. */
struct MainWindowRig
{
    TempProgramFolder home;
    FakeShell shell;
    MessageBoxMessenger messenger;
    MemorySecretStore secrets;
    TdmdQX data;

    explicit MainWindowRig(bool catalogue = true, bool databases = true)
    {
        prepareProgramFolder(home, catalogue);
        if (databases)
            createRaceDatabases(home.filePath(QStringLiteral("db")));
        messenger.script();
    }
    /** Start-up without waiting: a 1 ms splash, a short address fetch, the clock at 2024-06-20 10:00. */
    TfrmMain::Environment env()
    {
        TfrmMain::Environment e;
        e.programFolder = home.path();
        e.shell = &shell;
        e.messenger = &messenger;
        e.data = &data;
        e.secrets = &secrets;
        e.clock = [] { return QDateTime(QDate(2024, 6, 20), QTime(10, 0)); };
        e.splashMs = 1;
        e.fetchTimeoutMs = 200;
        e.settleMs = 0;
        return e;
    }
    QString ini() const { return QString::fromUtf8(home.readFile(QStringLiteral("mirvek.ini"))); }
};

} // namespace mirvek::test
