#pragma once

namespace mirvek {

class SecretStore;
class TfrmMain;

/** Registers the auto-drive screen with the main window; the mail account and password live in secrets. */
void registerAutoVoteScreens(TfrmMain &main, SecretStore *secrets);

} // namespace mirvek
