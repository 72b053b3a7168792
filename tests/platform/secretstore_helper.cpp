// A separate process for the secret store tests: stores accounts the way the
// options dialog does, or prints them back, through the store that the
// program folder's settings choose.
//   mirvek-secrets-helper set|show PROGRAM_FOLDER

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#include "app/config.h"
#include "platform/secretstore.h"

using namespace mirvek;

// Exits with 0 when done, 1 when loading or saving fails, and 2 for wrong arguments. The store
// notice is the first line on standard output for both commands, so a caller that wants the
// accounts must look after it.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    const QString home = args.at(2);
    QString notice;
    // Opened before the configuration, which is handed a plain pointer to it; declared first, it
    // also outlives the configuration.
    std::unique_ptr<SecretStore> store
        = openSecretStore(readSecretStoreChoice(QDir(home).filePath(QStringLiteral("mirvek.ini"))), &notice);
    std::printf("%s\n", notice.toUtf8().constData());
    TConfig config(home, nullptr, store.get());
    if (!config.load())
        return 1;
    if (args.at(1) == QLatin1String("set")) {
        config.TalvorinID = QStringLiteral("talvorin-user");
        config.TalvorinPass = QStringLiteral("Tv-secret-7731");
        config.ipatAccounts[0] = IpatAccount { true, QStringLiteral("本人"), QStringLiteral("INET8842"),
            QStringLiteral("K4471923"), QStringLiteral("6630"), QStringLiteral("P5519") };
        QString error;
        // Stops at the first save that fails, so later parts may be unsaved when 1 is returned.
        if (!config.saveIndexAccounts(&error) || !config.saveVotingAccounts(&error) || !config.save()) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return 1;
        }
        return 0;
    }
    if (args.at(1) == QLatin1String("show")) {
        // These values come from load(), in a process that never set them, so they show what was
        // really stored.
        const IpatAccount &a = config.ipatAccounts[0];
        std::printf("%s\n%s\n%s,%s,%s,%s\n", config.TalvorinID.toUtf8().constData(),
            config.TalvorinPass.toUtf8().constData(), a.inetId.toUtf8().constData(), a.kanyushaNo.toUtf8().constData(),
            a.anshoNo.toUtf8().constData(), a.parsNo.toUtf8().constData());
        return 0;
    }
    return 2;
}
