#pragma once

namespace mirvek {

class IpatDepositChannel;
class SecretStore;
class TfrmMain;

/**
 * Registers the auto-drive screen, the account dialog and "即PAT入金" with the
 * main window; the mail account and password live in secrets. The deposit
 * goes through deposit, or when it is null (the program) through the IPAT
 * library of the settings, loaded at the first deposit.
 */
void registerAutoVoteScreens(TfrmMain &main, SecretStore *secrets, IpatDepositChannel *deposit = nullptr);

} // namespace mirvek
