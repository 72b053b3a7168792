#pragma once

#include <QString>

namespace mirvek::cardvote {

/**
 * Voting result codes. A failure is a negative number whose absolute value,
 * written with 7 digits, reads SS PP RRR: the screen, the step and the reason.
 * Steps add their thousand block and the voting windows their screen block as
 * a failure travels outwards.
 */
namespace Reason {
constexpr int Ok = 0;
constexpr int NoData = 1;
constexpr int Timeout = 2;
constexpr int AccessFailed = 3;
constexpr int BadParameter = 4;
constexpr int SiteUnreachable = 5;
constexpr int LoginFailed = 11;
constexpr int LimitExceeded = 803;
constexpr int BetCountExceeded = 804;
constexpr int AllClosed = 805;
constexpr int NotAccepted = 891;
constexpr int UnknownRejection = 899;
constexpr int General = 900;
constexpr int Cancelled = 901;
constexpr int Unexpected = 999;
} // namespace Reason

namespace Step {
constexpr int CredentialCheck = 1;
constexpr int Conversion = 2;
constexpr int BrowserCreation = 3;
constexpr int TopPage = 11;
constexpr int Login = 12;
constexpr int Notices = 13;
constexpr int Menu = 14;
constexpr int Vote = 15;
constexpr int Total = 16;
constexpr int VoteResult = 17;
constexpr int InquiryLogin = 21;
constexpr int Inquiry = 22;
} // namespace Step

namespace Screen {
constexpr int BetsSent = 31;
constexpr int TotalSent = 32;
constexpr int ResultRead = 33;
constexpr int Other = 39;
} // namespace Screen

/** The code of a failure: reason (positive RRR) in step PP on screen SS. */
constexpr int failureCode(int reason, int step = 0, int screen = 0)
{
    return -(screen * 100000 + step * 1000 + reason);
}

/** The code a voting window holds while it is on a screen (−3100000 for 31, ...). */
constexpr int atScreen(int screen)
{
    return failureCode(0, 0, screen);
}

/** A step's small code (-2, -3, -901, ...) with the step's thousand block added. */
constexpr int inStep(int smallCode, int step)
{
    return smallCode == 0 ? 0 : smallCode - step * 1000;
}

/** The screen (SS), step (PP) and reason (RRR) of a code. */
struct CodeParts
{
    int screen = 0;
    int step = 0;
    int reason = 0;
};
CodeParts splitCode(int code);

QString screenText(int screen);
QString stepText(int step);
QString reasonText(int reason);

/**
 * The detail text of a code: "IPAT連携エラー詳細" and, each after CR LF, the
 * screen, step and reason lines whose value is not 00. Empty for 0.
 */
QString errorInfoText(int code);

/** The reason line alone (used in messages of the voting window). */
QString reasonLine(int code);

} // namespace mirvek::cardvote
