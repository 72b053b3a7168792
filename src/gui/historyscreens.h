#pragma once

namespace mirvek {

class TfrmMain;

/** Registers the voting history screen with the main window. */
void registerHistoryScreens(TfrmMain &main);

} // namespace mirvek
