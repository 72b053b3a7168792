#pragma once

namespace mirvek {

class IpatDepositChannel;
class SecretStore;
class TfrmMain;

/**
 * Registers the auto-drive screen, the account dialog and "即PAT入金" with the
 * main window; the mail account and password live in secrets, the deposit
 * goes through deposit (null while no voting library is loaded).
 */
void registerAutoVoteScreens(TfrmMain &main, SecretStore *secrets, IpatDepositChannel *deposit = nullptr);

} // namespace mirvek
