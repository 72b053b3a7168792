#include "gui/autovotescreens.h"

#include "autovote/ui/autohandlescreen.h"
#include "app/ui/messageboxmessenger.h"
#include "gui/mainwindow.h"

namespace mirvek {

void registerAutoVoteScreens(TfrmMain &main, SecretStore *secrets)
{
    main.setScreenFactory(TfrmMain::Screen::AutoHandle, [secrets](TfrmMain *m) -> QWidget * {
        TfrmAutoHandle::Environment e;
        e.programFolder = m->programFolder();
        e.config = m->config();
        e.database = m->dataModule();
        e.errorLog = m->errorLog();
        e.messenger = m->messenger();
        e.secrets = secrets;
        e.hitReportControls = m->hiddenStartMode();
        e.catalogue = m->sisu();
        return new TfrmAutoHandle(e);
    });
}

} // namespace mirvek
