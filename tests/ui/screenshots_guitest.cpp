/*
 * Puts the main window and the option dialog on screen within one test case and writes PNG
 * pictures of them into the folder named by an environment variable. A rig supplies the main
 * window's environment, and the dialog then works on the config and other objects of that running
 * window. The window and the dialog are each waited for until exposed before they are grabbed,
 * since a grab taken earlier could miss their final layout.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTest>
#include <QTreeWidget>

#include "app/config.h"
#include "gui/mainwindow.h"
#include "app/ui/messageboxmessenger.h"
#include "gui/optionsetting.h"
#include "app/ui/progress.h"
#include "import/dbschema.h"
#include "import/datamodule.h"
#include "gui/datalinkwindows.h"
#include "platform/secretstore.h"
#include "gui/simulationscreens.h"
#include "uitestsupport.h"

using namespace mirvek;

// Renders the screens of the README into $MIRVEK_SCREENSHOT_DIR (scripts/screenshots.sh);
// skipped in normal test runs.
TEST(Screenshots, MainWindowAndOptions)
{
    const QString out = qEnvironmentVariable("MIRVEK_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "MIRVEK_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSize(9);
    QApplication::setFont(font);

    test::MainWindowRig rig;
    TfrmMain::Environment env = rig.env();
    env.showSplash = false;
    TfrmMain main(env);
    ASSERT_TRUE(main.started());
    // A fixed, unmaximized size is put into the config before show(), so the picture does not
    // depend on the size of the desktop.
    main.config()->FormMainMaximize = false;
    main.config()->FormMainWidth = 1100;
    main.config()->FormMainHeight = 640;
    // The screens the program registers, and no others: commands of screens still
    // to come show disabled, as they are for a user.
    registerSimulationScreens(main);
    registerDataLinkWindows(main);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The progress window needs a text before it is grabbed, and it is closed only after both
    // pictures are saved.
    main.progress()->showMessage(QStringLiteral("データベース最適化実行中"));
    main.grab().save(QDir(out).filePath(QStringLiteral("main-window.png")));
    main.progress()->grab().save(QDir(out).filePath(QStringLiteral("progress.png")));
    main.progress()->closeProgress();

    // The dialog borrows pointers from main and rig. Being declared last, it is destroyed first,
    // while they still exist.
    TfrmOptionSetting options(main.config(), main.sisu(), &rig.messenger, nullptr, &rig.shell, &main);
    options.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&options));
    const std::pair<TfrmOptionSetting::Page, const char *> pages[] = {
        { TfrmOptionSetting::System, "options-system.png" },
        { TfrmOptionSetting::Odds, "options-odds.png" },
        { TfrmOptionSetting::ImportDir, "options-folders.png" },
        { TfrmOptionSetting::Accounts, "options-accounts.png" },
    };
    for (const auto &[page, file] : pages) {
        options.showPage(page);
        // Lets the events posted by the page switch run, so the grab shows the new page and not a
        // half-updated one.
        QCoreApplication::processEvents();
        options.grab().save(QDir(out).filePath(QString::fromLatin1(file)));
    }
    options.reject();
    main.close();
}
