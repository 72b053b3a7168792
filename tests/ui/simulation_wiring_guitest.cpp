/*
 * Starts the main window on the test rig and follows the simulation feature from menu action to
 * open window. The screens are registered first, then the simulation action must produce an MDI
 * child, a settings broadcast must reach that child, and the blend action must open its modal
 * dialog. Steps that later lines depend on use ASSERT, the others EXPECT.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/config.h"
#include "gui/mainwindow.h"
#include "app/ui/messageboxmessenger.h"
#include "import/dbschema.h"
#include "import/datamodule.h"
#include "index/ui/blendsetting.h"
#include "platform/secretstore.h"
#include "simulation/ui/simulationscreen.h"
#include "gui/simulationscreens.h"
#include "uitestsupport.h"

using namespace mirvek;

TEST(SimulationWiring, MainWindowOpensTheScreenAndTheBlendDialog)
{
    test::MainWindowRig rig;
    TfrmMain::Environment env = rig.env();
    env.showSplash = false;
    env.arguments = { QStringLiteral("917") }; // the hidden start mode
    TfrmMain main(env);
    ASSERT_TRUE(main.started());
    registerSimulationScreens(main);
    main.show();
    // Runs the event loop for up to three seconds, since the window may become enabled only after
    // pending start-up work.
    ASSERT_TRUE(QTest::qWaitFor([&main] { return main.isEnabled(); }, 3000));
    ASSERT_TRUE(main.action(QStringLiteral("actBakenSimulation"))->isEnabled());
    ASSERT_TRUE(main.action(QStringLiteral("actBlendSetting"))->isEnabled());

    main.action(QStringLiteral("actBakenSimulation"))->trigger();
    ASSERT_EQ(main.mdiArea()->subWindowList().size(), 1);
    auto *screen = qobject_cast<TfrmBakenSimulation *>(main.mdiArea()->subWindowList().first()->widget());
    // The cast gives null for a widget of another type, so this also proves which screen was
    // opened.
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->objectName(), QStringLiteral("frmBakenSimulation"));
    EXPECT_FALSE(screen->findChild<QPushButton *>(QStringLiteral("btnTekichuJoho"))->isHidden());

    // The correction indicator follows the settings broadcast.
    auto *indicator = screen->findChild<QLabel *>(QStringLiteral("lblTanshoRitsuChosei"));
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isHidden());
    main.config()->TanshoRitsuChoseiOption = 2;
    // The value counts ten-thousandths: 9500 / 10000 gives the 0.95 in the label.
    main.config()->TanshoRitsuGosaHosei = 9500;
    main.broadcastSettings();
    EXPECT_FALSE(indicator->isHidden());
    EXPECT_EQ(indicator->text(), QStringLiteral("的中率×0.95を補正中"));

    // The blend dialog opens modally; close it as soon as it shows.
    bool seen = false;
    // Must be queued before the trigger, which does not return while the modal dialog is open; the
    // dialog's own event loop runs this callback.
    QTimer::singleShot(0, &main, [&seen] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<TfrmBlendSetting *>(w); d && d->isVisible()) {
                seen = true;
                d->reject();
            }
        }
    });
    main.action(QStringLiteral("actBlendSetting"))->trigger();
    EXPECT_TRUE(seen);
    main.mdiArea()->closeAllSubWindows();
    main.close();
}
