#include "gui/autovotescreens.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>

#include "app/ui/messageboxmessenger.h"
#include "app/ui/screenhost.h"
#include "app/errorlog.h"
#include "autovote/autodrivesession.h"
#include "autovote/ipatdeposit.h"
#include "autovote/netvotelibrary.h"
#include "base/clock.h"
#include "base/resultcodes.h"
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

// The IPAT library of the settings, loaded at the first deposit and kept.
class LibraryDeposit final : public IpatDepositChannel
{
public:
    /** The loaded library's channel, or null (after an error-log entry naming it). */
    IpatDepositChannel *open(TfrmMain *m)
    {
        if (m_library.isLoaded())
            return this;
        QString why;
        if (!m_library.load(netvoteLibraryPath(*m->config()), &why)) {
            if (TErrorLog *log = m->errorLog())
                log->quietError(rc::Failed, QStringLiteral("即PAT入金"), QString(), why);
            return nullptr;
        }
        m_library.setHost(m->programFolder(), &m_clock);
        return this;
    }
    int sokuPatNyukin(const IpatCodes &codes) override { return m_library.deposit(codes); }

private:
    NetvoteLibrary m_library;
    SystemClock m_clock;
};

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
        e.catalogue = m->sisu();
        e.indexServerBase = m->indexServerBase();
        return new TfrmAutoHandle(e);
    });
    main.setScreenFactory(TfrmMain::Screen::IpatCode, [](TfrmMain *m) -> QWidget * { return accountDialog(m); });
    // A command, not a window: the deposit runs here and nothing is left to show.
    auto library = std::make_shared<LibraryDeposit>();
    main.setScreenFactory(TfrmMain::Screen::SokuPatNyukin, [deposit, library](TfrmMain *m) -> QWidget * {
        const auto openAccounts = [m] {
            std::unique_ptr<TfrmIpatNinshoCode> dialog(accountDialog(m));
            return dialog->exec() == QDialog::Accepted;
        };
        IpatDepositChannel *channel = deposit ? deposit : library->open(m);
        // The result goes to the operation log there; the command shows nothing more.
        (void)IpatDeposit(*m->config(), channel, openAccounts, m->messenger(), m->errorLog());
        return nullptr;
    });
}

} // namespace mirvek
