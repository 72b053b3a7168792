#include <QDir>
#include <QFont>
#include <QLocale>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/errorlog.h"
#include "app/programfolder.h"
#include "base/heapreuse.h"
#include "base/resultcodes.h"
#include "app/ui/application.h"
#include "app/ui/desktopintegration.h"
#include "app/ui/desktopshellservices.h"
#include "gui/mainwindow.h"
#include "app/ui/messageboxmessenger.h"
#include "import/datamodule.h"
#include "gui/datalinkwindows.h"
#include "platform/secretstore.h"
#include "gui/autovotescreens.h"
#include "gui/indexscreens.h"
#include "gui/simulationscreens.h"
#include "gui/historyscreens.h"
#include "gui/startupnotice.h"
#include "app/ui/splash.h"

namespace {

const char kUsage[]
    = "使い方: mirvek [--home フォルダ] [起動モード]\n"
      "       mirvek --help | --version\n"
      "ＭＩＲＶＥＫのウィンドウプログラムを開きます。プログラムフォルダは --home、なければ環境変数\n"
      "MIRVEK_HOME、なければ実行ファイルのフォルダです。Qt の標準オプション（-platform など）も使えます。\n";

bool isArgument(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace mirvek;
    keepFreedHeapForReuse();
    // Answered before any window system is touched, so they work on a console too.
    if (isArgument(argc, argv, "--help") || isArgument(argc, argv, "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (isArgument(argc, argv, "--version")) {
        std::printf("mirvek %s\n", MIRVEK_VERSION);
        return 0;
    }
    TApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRVEK_VERSION));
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
        if (all[i] == QLatin1String("--home") && i + 1 < all.size()) {
            home = all[++i];
        } else if (all[i].startsWith(QLatin1Char('-'))) {
            // Qt has taken its own options out already; anything else is unknown.
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            arguments << all[i];
        }
    }

    const QString programFolder = resolveProgramFolder(home);
    QString secretNotice, secretWarning;
    std::unique_ptr<SecretStore> secrets
        = openSecretStore(readSecretStoreChoice(QDir(programFolder).filePath(QStringLiteral("mirvek.ini"))),
            &secretNotice, &secretWarning);
    TdmdQX data; // every connection closed until the main window opens them
    DesktopShellServices shell;
    MessageBoxMessenger messenger;

    TfrmMain::Environment env;
    env.programFolder = programFolder;
    env.arguments = arguments;
    env.shell = &shell;
    env.messenger = &messenger;
    env.data = &data;
    env.secrets = secrets.get();
    TfrmMain window(env);
    registerSimulationScreens(window);
    registerAutoVoteScreens(window, secrets.get());
    registerHistoryScreens(window);
    registerIndexScreens(window);
    if (!window.started())
        return 0;
    registerDataLinkWindows(window);
    shell.setErrorReporter([&window](const QString &text) {
        if (TErrorLog *log = window.errorLog())
            log->quietError(rc::Unexpected, QStringLiteral("サウンド"), QString(), text);
    });
    window.show();
    const QString secretWhere = secretNotice;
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
