#include <QFont>
#include <QLocale>
#include <QStringList>

#include <memory>

#include "app/errorlog.h"
#include "app/programfolder.h"
#include "app/ui/application.h"
#include "app/ui/desktopshellservices.h"
#include "gui/mainwindow.h"
#include "app/ui/messageboxmessenger.h"
#include "import/datamodule.h"
#include "gui/datalinkwindows.h"
#include "platform/secretstore.h"
#include "gui/autovotescreens.h"
#include "gui/simulationscreens.h"

int main(int argc, char **argv)
{
    using namespace mirvek;
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("MIRVEK"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("ＭＩＲＶＥＫ"));
    QLocale::setDefault(QLocale::c());
    QFont font;
    font.setFamilies({ QStringLiteral("Noto Sans CJK JP"), QStringLiteral("MS UI Gothic"), QStringLiteral("IPAGothic"),
        QStringLiteral("sans-serif") });
    font.setPointSize(9);
    QApplication::setFont(font);

    // --home DIR chooses the program folder; the first other argument is the start mode.
    QString home;
    QStringList arguments;
    const QStringList all = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < all.size(); ++i) {
        if (all[i] == QLatin1String("--home") && i + 1 < all.size())
            home = all[++i];
        else
            arguments << all[i];
    }

    QString secretWarning;
    std::unique_ptr<SecretStore> secrets = openSecretStore(&secretWarning);
    TdmdQX data; // every connection closed until the main window opens them
    DesktopShellServices shell;
    MessageBoxMessenger messenger;

    TfrmMain::Environment env;
    env.programFolder = resolveProgramFolder(home);
    env.arguments = arguments;
    env.shell = &shell;
    env.messenger = &messenger;
    env.data = &data;
    env.secrets = secrets.get();
    TfrmMain window(env);
    registerSimulationScreens(window);
    registerAutoVoteScreens(window, secrets.get());
    if (!window.started())
        return 0;
    registerDataLinkWindows(window);
    window.show();
    if (!secretWarning.isEmpty()) {
        if (TErrorLog *log = window.errorLog())
            log->write(secretWarning);
        messenger.warning(secretWarning);
    }
    return app.exec();
}
