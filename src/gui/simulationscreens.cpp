/*
 * Hands the main window one factory per screen, so neither screen is built here. Each lambda
 * captures nothing and reads the services from the window it is given, at the moment it runs.
 */
#include "gui/simulationscreens.h"

#include "gui/mainwindow.h"
#include "app/ui/messageboxmessenger.h"
#include "index/ui/blendsetting.h"
#include "simulation/ui/simulationscreen.h"

namespace mirvek {

void registerSimulationScreens(TfrmMain &main)
{
    main.setScreenFactory(TfrmMain::Screen::BlendSetting,
        [](TfrmMain *m) -> QWidget * { return new TfrmBlendSetting(m->config(), m->messenger(), m->errorLog(), m); });
    main.setScreenFactory(TfrmMain::Screen::BakenSimulation, [](TfrmMain *m) -> QWidget * {
        // The window travels inside the environment here, whereas the blend dialog takes it as its
        // last constructor argument.
        TfrmBakenSimulation::Environment e;
        e.programFolder = m->programFolder();
        e.config = m->config();
        e.database = m->dataModule();
        e.catalogue = m->sisu();
        e.errorLog = m->errorLog();
        e.messenger = m->messenger();
        e.shell = m->shell();
        e.progress = m->progress();
        e.mainWindow = m;
        e.hitReportControls = m->hiddenStartMode();
        return new TfrmBakenSimulation(e);
    });
}

} // namespace mirvek
