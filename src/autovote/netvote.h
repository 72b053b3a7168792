/*
 * netvote: the IPAT voting library the program loads at run time (setting
 * [Vote] NetvoteLibrary of mirvek.ini). This header is the whole contract; a
 * third party builds a library against it and exports these C functions.
 * MIRVEK ships "netvote-paper", a paper-voting library that implements it.
 *
 * Calls are made one at a time from the caller's window thread; a library
 * may block for the length of its dialogue with the voting service.
 *
 * Text: the four IPAT codes are zero-terminated ASCII strings (INET-ID and
 * 加入者番号 8 characters, 暗証番号 and P-ARS番号 4). Bet data and all
 * returned texts are zero-terminated UTF-16 (char16_t).
 *
 * Bet data: up to 50 central bet lines of 72 characters, back to back, no
 * separator. Positions (1-based): 1 "0"; 2-5 race month and day "mmdd"; 6-7
 * course code; 8-9 race number; 10 method ("0" one combination); 11 bet type
 * (1 単勝 … 8 ３連単); 12-29, 30-47, 48-65 three horse masks of "0"/"1" (first,
 * second, third place); 66-70 stake per combination in units of 100 yen;
 * 71-72 "00".
 *
 * Ownership of out strings: the library allocates every string it returns
 * through an out parameter (status text, caption); the caller owns it and
 * frees it with IPATDLLFreeString, never with free() or delete. A library
 * sets an out string to NULL when it has nothing to return.
 *
 * Result codes: 0 success; anything else is the library's own failure code.
 * The caller reads one rule into them: when the hundreds digit of the
 * absolute code is 8 (e.g. -15805), trying the same bets again cannot help and
 * voting of that account stops at once; with any other code the call may be
 * repeated after a wait. A library must therefore return an 8 in the
 * hundreds place for a refusal that repeats would also meet (sales closed,
 * balance too low, wrong PIN).
 */
#ifndef MIRVEK_NETVOTE_H
#define MIRVEK_NETVOTE_H

#include <stdint.h>

#ifdef __cplusplus
typedef char16_t netvote_char16;
#else
#include <uchar.h>
typedef char16_t netvote_char16;
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define NETVOTE_CALL __stdcall
#else
#define NETVOTE_CALL
#endif

#ifndef NETVOTE_EXPORT
#if defined(_WIN32)
#define NETVOTE_EXPORT __declspec(dllexport)
#else
#define NETVOTE_EXPORT __attribute__((visibility("default")))
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Votes the bet lines of one call for the IPAT account given by its four
 * codes. `automatic` is 1 from the unattended race day (no questions may be
 * asked). Out, each may be NULL:
 * - accepted_amount: yen accepted in this call (0 when nothing was);
 * - purchasable_count: 購入可能件数 left after the call;
 * - fourth: reserved, set to 0;
 * - balance: 残高 (purchase limit) in yen after the call;
 * - status_text: one character per bet line of the call, in order: "0" the
 *   line was accepted, any other character it was not.
 * A call may accept some lines and refuse others: it then returns a non-zero
 * code with accepted_amount above 0.
 */
typedef int(NETVOTE_CALL *IPATBetFn)(uintptr_t window, const char *inet_id, const char *kanyusha_no,
    const char *ansho_no, const char *pars_no, const netvote_char16 *bets, int automatic, int *accepted_amount,
    int *purchasable_count, int *fourth, int *balance, netvote_char16 **status_text);

/** The caption (Japanese, lines separated by CR LF) of a result code; NULL or empty for 0. */
typedef void(NETVOTE_CALL *IPATDLLGetErrorCaptionFn)(netvote_char16 **caption, int code);

/** Moves money into the account's voting balance (即PAT入金); the result code. */
typedef int(NETVOTE_CALL *IPATDLLSokuPatNyukinFn)(
    uintptr_t window, const char *inet_id, const char *kanyusha_no, const char *ansho_no, const char *pars_no);

/** Frees a string the library returned through an out parameter; NULL is allowed. */
typedef void(NETVOTE_CALL *IPATDLLFreeStringFn)(netvote_char16 *text);

/**
 * Optional. What the host tells the library before its first call: the
 * program folder (UTF-8; settings and ledgers of a paper library live there)
 * and the host's clock in milliseconds since the epoch (the race day may run
 * on a simulated clock, faster than real time). A library without this
 * export uses its own folder and the system clock.
 */
typedef struct NetvoteHost
{
    int version; /* 1 */
    const char *program_folder;
    int64_t (*now_ms)(void *context);
    void *context;
} NetvoteHost;
typedef void(NETVOTE_CALL *NetvoteSetHostFn)(const NetvoteHost *host);

NETVOTE_EXPORT int NETVOTE_CALL IPATBet(uintptr_t window, const char *inet_id, const char *kanyusha_no,
    const char *ansho_no, const char *pars_no, const netvote_char16 *bets, int automatic, int *accepted_amount,
    int *purchasable_count, int *fourth, int *balance, netvote_char16 **status_text);
NETVOTE_EXPORT void NETVOTE_CALL IPATDLLGetErrorCaption(netvote_char16 **caption, int code);
NETVOTE_EXPORT int NETVOTE_CALL IPATDLLSokuPatNyukin(
    uintptr_t window, const char *inet_id, const char *kanyusha_no, const char *ansho_no, const char *pars_no);
NETVOTE_EXPORT void NETVOTE_CALL IPATDLLFreeString(netvote_char16 *text);
NETVOTE_EXPORT void NETVOTE_CALL NetvoteSetHost(const NetvoteHost *host);

#ifdef __cplusplus
}
#endif

#endif /* MIRVEK_NETVOTE_H */
