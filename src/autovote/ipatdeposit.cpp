/*
 * Runs a deposit for the selected IPAT account, where account numbers 1 to 5 count as IPAT. The
 * account is settled first, through the dialog if needed, and the voting library is checked after
 * that, so a user may choose an account and then learn that the library is absent. Messenger and
 * log may be null.
 */
#include "autovote/ipatdeposit.h"

#include <QString>

#include "app/config.h"
#include "app/errorlog.h"
#include "base/messenger.h"
#include "base/resultcodes.h"

namespace mirvek {

int IpatDeposit(TConfig &config, IpatDepositChannel *channel, const std::function<bool()> &openAccountDialog,
    Messenger *messenger, TErrorLog *log)
{
    const auto ipatSelected = [&config] { return config.selectedAccount >= 1 && config.selectedAccount <= 5; };
    if (!ipatSelected()) {
        if (!openAccountDialog || !openAccountDialog())
            return rc::Failed;
        // The dialog can return true with an account outside 1 to 5, so the config, captured by
        // reference, is tested again.
        if (!ipatSelected()) {
            if (messenger)
                messenger->warning(QStringLiteral("即PAT入金するIPAT口座が選択されていません"));
            return rc::Failed;
        }
    }
    if (!channel) {
        if (messenger)
            messenger->error(QStringLiteral("IPAT投票ライブラリが読み込まれていないため、即PAT入金できません。\r\n"
                                            "mirvek.ini の [Vote] NetvoteLibrary を確認して下さい。"));
        return rc::Failed;
    }
    if (messenger)
        messenger->setBusyCursor(true);
    config.netvoteCodeSwitch();
    const int result = channel->sokuPatNyukin(config.selectedIpatCodes);
    if (messenger)
        messenger->setBusyCursor(false);
    if (log)
        log->writeOperation(QStringLiteral("即PAT入金"), QStringLiteral("結果コード=%1").arg(result));
    return result;
}

} // namespace mirvek
