#include "gui/indexscreens.h"

#include "app/config.h"
#include "app/programfolder.h"
#include "gui/mainwindow.h"
#include "index/ui/download.h"
#include "index/ui/yosoodds.h"
#include "platform/feeddatalink.h"

namespace mirvek {
namespace {

TfrmDownload *downloadScreen(TfrmMain *m, bool withLink)
{
    IndexProviderHosts hosts = IndexProviderHosts::load(m->programFolder());
    TfrmDownload::LinkFactory link;
    if (withLink) {
        const QString feed = ProgramFolder::feedFolder(m->programFolder(), m->config(), DataLinkFamily::JV);
        link = [feed]() -> std::unique_ptr<DataLinkControl> {
            return std::make_unique<FeedDataLink>(DataLinkFamily::JV, feed);
        };
    }
    auto *screen = new TfrmDownload(m, hosts, link, m);
    // The main window read the index data server's address at start-up.
    if (!m->indexServerBase().isEmpty())
        screen->client().setIndexServerBase(m->indexServerBase());
    screen->optionsAccountPage = [m] { m->openOptions(); };
    return screen;
}

} // namespace

void registerIndexScreens(TfrmMain &main)
{
    main.setScreenFactory(
        TfrmMain::Screen::SisuImport, [](TfrmMain *m) -> QWidget * { return downloadScreen(m, false); });
    main.setScreenFactory(
        TfrmMain::Screen::SisuImportJV, [](TfrmMain *m) -> QWidget * { return downloadScreen(m, true); });
    // The year files always come from the installation's own index data server, not the one read at start-up.
    main.setScreenFactory(TfrmMain::Screen::YosoOddsImport,
        [](TfrmMain *m) -> QWidget * { return new TfrmYosoOdds(m, IndexProviderHosts::load(m->programFolder()), m); });
}

} // namespace mirvek
