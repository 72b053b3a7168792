#include <QFont>
#include <QLocale>
#include <QStringList>
#include <QTimer>

#include <memory>

#include "app/errorlog.h"
#include "app/programfolder.h"
#include "app/ui/application.h"
#include "app/ui/desktopintegration.h"
#include "app/ui/desktopshellservices.h"
#include "gui/mainwindow.h"
#include "app/ui/messageboxmessenger.h"
#include "import/datamodule.h"
#include "gui/datalinkwindows.h"
#include "platform/secretstore.h"
#include "gui/simulationscreens.h"
#include "gui/startupnotice.h"
#include "app/ui/splash.h"

int main(int argc, char **argv)
{
    using namespace mirvek;
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("MIRVEK"));
    // No application display name: Qt would add it to every title, and the main
    // window's title already is the product name.
    QApplication::setWindowIcon(productIcon());
    installJapaneseQtTranslations(&app);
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
    if (!window.started())
        return 0;
    registerDataLinkWindows(window);
    window.show();
    const QString secretWhere = QStringLiteral("認証情報の保存先 ： ") + secrets->backendName();
    if (TErrorLog *log = window.errorLog()) {
        log->write(secretWhere);
        if (!secretWarning.isEmpty())
            log->write(secretWarning);
    }
    // Where the credentials are kept is said once (and again when that changes), after the splash
    // has gone, so the message is neither hidden under it nor repeated at every launch.
    const auto announce = [&messenger, secretWhere, secretWarning] {
        StartupNotices notices;
        if (!notices.isNew(QStringLiteral("SecretStore"), secretWhere + secretWarning))
            return;
        const QString text = secretStoreNoticeText(secretWhere, secretWarning);
        if (secretWarning.isEmpty())
            messenger.information(text);
        else
            messenger.warning(text);
    };
    if (TfrmSplash *splash = window.splash())
        QObject::connect(splash, &QObject::destroyed, &window, announce, Qt::QueuedConnection);
    else
        QTimer::singleShot(0, &window, announce);
    return app.exec();
}
