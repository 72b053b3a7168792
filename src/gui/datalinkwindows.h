#pragma once

namespace mirvek {

class TfrmMain;

/** Lets the main window create the JV-Link and UmaConn import windows on first use. */
void registerDataLinkWindows(TfrmMain &main);

} // namespace mirvek
