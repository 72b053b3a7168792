/* The voting library interface must build as C, as a third party's library would include it. */
#include "autovote/netvote.h"

int NETVOTE_CALL IPATBet(uintptr_t window, const char *inet_id, const char *kanyusha_no, const char *ansho_no,
    const char *pars_no, const netvote_char16 *bets, int automatic, int *accepted_amount, int *purchasable_count,
    int *fourth, int *balance, netvote_char16 **status_text)
{
    (void)window, (void)inet_id, (void)kanyusha_no, (void)ansho_no, (void)pars_no, (void)bets, (void)automatic;
    *accepted_amount = *purchasable_count = *fourth = *balance = 0;
    *status_text = 0;
    return 0;
}

IPATBetFn netvote_header_check = IPATBet;
