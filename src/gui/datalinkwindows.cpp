/*
 * Gives the main window one factory for each data link, true for JV and false for NV; a window is
 * built when its factory is called, not at registration.
 */
#include "gui/datalinkwindows.h"

#include "gui/mainwindow.h"
#include "import/ui/jvlink.h"
#include "import/ui/nvlink.h"

namespace mirvek {

void registerDataLinkWindows(TfrmMain &main)
{
    main.setDataLinkFactory(true, [](TfrmMain *m) -> DataLinkWindow * {
        return new TfrmJVLink(dataLinkFormEnvironment(*m, DataLinkFamily::JV), m);
    });
    main.setDataLinkFactory(false, [](TfrmMain *m) -> DataLinkWindow * {
        return new TfrmNVLink(dataLinkFormEnvironment(*m, DataLinkFamily::NV), m);
    });
}

} // namespace mirvek
