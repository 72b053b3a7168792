#pragma once

#include <functional>

namespace mirvek {

class Messenger;
class TConfig;
class TErrorLog;
struct IpatCodes;

/** The deposit call of the IPAT voting library (its "IPATDLLSokuPatNyukin"). */
class IpatDepositChannel
{
public:
    virtual ~IpatDepositChannel() = default;
    /** Asks the library to move money into the account of these codes; its result code (0 = success). */
    virtual int sokuPatNyukin(const IpatCodes &codes) = 0;
};

/**
 * "即PAT入金". Without a selected IPAT account, openAccountDialog runs first
 * (it returns false when the user cancelled: the result is then −900). When
 * still no IPAT account is selected, or no voting library is loaded (channel
 * null), the user is told and nothing is called (−900). Otherwise, with the
 * busy cursor, the code switch runs (a changed account deletes the library's
 * settings file) and the library is called with the selected account's four
 * codes; its result is returned and written to the operation log, never the
 * codes.
 */
[[nodiscard]] int IpatDeposit(TConfig &config, IpatDepositChannel *channel,
    const std::function<bool()> &openAccountDialog, Messenger *messenger, TErrorLog *log);

} // namespace mirvek
