#include "gui/autovotescreens.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/ui/messageboxmessenger.h"
#include "app/ui/screenhost.h"
#include "autovote/ipatdeposit.h"
#include "autovote/ui/autohandlescreen.h"
#include "autovote/ui/ipatninshocode.h"
#include "gui/mainwindow.h"

namespace mirvek {
namespace {

// The account dialog, wired to refresh the open auto-drive screen's account list after OK.
TfrmIpatNinshoCode *accountDialog(TfrmMain *m)
{
    auto *dialog = new TfrmIpatNinshoCode(m->config(), m->messenger(), m->errorLog(), m);
    dialog->setAccountsChanged([m] {
        for (QMdiSubWindow *sub : m->mdiArea()->subWindowList()) {
            QWidget *w = sub->widget();
            if (w && w->objectName() == QLatin1String("frmAutoHandle")) {
                if (auto *listener = dynamic_cast<SettingsListener *>(w))
                    listener->reloadSettings();
            }
        }
    });
    return dialog;
}

} // namespace

void registerAutoVoteScreens(TfrmMain &main, SecretStore *secrets, IpatDepositChannel *deposit)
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
        return new TfrmAutoHandle(e);
    });
    main.setScreenFactory(TfrmMain::Screen::IpatCode, [](TfrmMain *m) -> QWidget * { return accountDialog(m); });
    // A command, not a window: the deposit runs here and nothing is left to show.
    main.setScreenFactory(TfrmMain::Screen::SokuPatNyukin, [deposit](TfrmMain *m) -> QWidget * {
        const auto openAccounts = [m] {
            std::unique_ptr<TfrmIpatNinshoCode> dialog(accountDialog(m));
            return dialog->exec() == QDialog::Accepted;
        };
        IpatDeposit(*m->config(), deposit, openAccounts, m->messenger(), m->errorLog());
        return nullptr;
    });
}

} // namespace mirvek
