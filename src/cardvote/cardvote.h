/*
 * cardvote: votes JRA bets through the UMACA smartphone voting site (central
 * races, WIN5, balance inquiry) or the smartphone IPAT site (local races).
 *
 * Every function runs the whole web dialogue synchronously on the calling
 * thread, which must be the caller's window (GUI) thread; calls must not be
 * nested. Credentials are zero-terminated Shift-JIS (ASCII) strings: card
 * number 12, birth date 8 (yyyymmdd) and PIN 4 characters.
 *
 * Results are voting result codes: 0 on success, otherwise a negative number
 * whose absolute value written with 7 digits reads SS PP RRR (screen, step,
 * reason); UmacaGetErrorInfo turns one into Japanese text.
 *
 * Out strings are UTF-16 (char16_t), zero-terminated, allocated by the library
 * and owned by the caller, who frees each with CardvoteFreeString. Out
 * integers are set to 0 at entry; out pointers may be NULL.
 *
 * The sites' addresses are read from "cardvote.ini" (section [Site], keys
 * UmacaUrl and IpatUrl, for example "https://host.example") in the program
 * folder ($MIRVEK_HOME, else the folder of the calling executable). Logs go to
 * "IpatLog" and WIN5 voting-log drop files to "TohyoLog" there.
 */
#ifndef CARDVOTE_H
#define CARDVOTE_H

#include <stdint.h>

#ifdef __cplusplus
#include <cstdint>
typedef char16_t cardvote_char16;
#else
#include <uchar.h>
typedef char16_t cardvote_char16;
#endif

#include "cardvote_export.h"

#if defined(_WIN32) && !defined(_WIN64)
#define CARDVOTE_CALL __stdcall
#else
#define CARDVOTE_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Votes up to 50 card bets. `bets` holds 72-character records back to back;
 * length / 72 records are taken (0 or more than 50 return -4 and do nothing
 * else). `automatic` 1 votes unattended, 0 lets the user confirm each page.
 * `total` receives the yen bought, `count` the purchasable bets left,
 * `balance` the voting balance after the last page, and `status_text` one
 * character per record: "0" accepted by the site, "1" not.
 */
CARDVOTE_EXPORT int CARDVOTE_CALL UMACABet(uintptr_t host_window, const char *card_number, const char *birth_date,
    const char *pin, const cardvote_char16 *bets, int automatic, int *total, int *count, int *balance,
    cardvote_char16 **status_text);

/**
 * Votes WIN5 records (zero-terminated, 107 characters each) from `records[0]`
 * to `records[last_index]`, stopping at the first record of another length,
 * in groups of 50. A failed group is tried again from the top page up to
 * `retry_limit` times (0 = never), but never once its total was sent.
 */
CARDVOTE_EXPORT int CARDVOTE_CALL UMACABetWin5(uintptr_t host_window, const char *card_number, const char *birth_date,
    const char *pin, const char *const *records, int last_index, int automatic, int retry_limit, int *total, int *count,
    int *balance);

/** Reads the balance page: purchase limit, today's purchases, today's refunds (yen) and purchasable bets. */
CARDVOTE_EXPORT int CARDVOTE_CALL UmacaGetZandaka(uintptr_t host_window, const char *card_number,
    const char *birth_date, const char *pin, int *purchase_limit, int *todays_purchases, int *todays_refunds,
    int *purchasable_count);

/** The detail text of a voting result code (empty for 0); free it with CardvoteFreeString. */
CARDVOTE_EXPORT void CARDVOTE_CALL UmacaGetErrorInfo(cardvote_char16 **text, int code);

/** Frees a string the library returned; NULL is allowed. */
CARDVOTE_EXPORT void CARDVOTE_CALL CardvoteFreeString(cardvote_char16 *text);

#ifdef __cplusplus
}
#endif

#endif
