#pragma once

namespace mirvek {

class TfrmMain;

/** Registers the index import screens (with and without the data link) and the predicted-odds import. */
void registerIndexScreens(TfrmMain &main);

} // namespace mirvek
