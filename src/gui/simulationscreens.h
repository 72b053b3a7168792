#pragma once

namespace mirvek {

class TfrmMain;

/** Registers the bet simulation screen and the blend dialog with the main window. */
void registerSimulationScreens(TfrmMain &main);

} // namespace mirvek
