#pragma once

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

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

} // namespace mirvek::test
