/*
 * Registers a factory that copies the main window's service pointers into the screen's environment
 * at the moment the screen is opened, so objects created after registration are included.
 */
#include "gui/historyscreens.h"

#include "app/ui/messageboxmessenger.h"
#include "gui/mainwindow.h"
#include "history/ui/shushikanri.h"

namespace mirvek {

void registerHistoryScreens(TfrmMain &main)
{
    main.setScreenFactory(TfrmMain::Screen::ShushiKanri, [](TfrmMain *m) -> QWidget * {
        TfrmShushiKanri::Environment e;
        e.programFolder = m->programFolder();
        e.config = m->config();
        e.database = m->dataModule();
        e.errorLog = m->errorLog();
        e.messenger = m->messenger();
        e.progress = m->progress();
        return new TfrmShushiKanri(e);
    });
}

} // namespace mirvek
