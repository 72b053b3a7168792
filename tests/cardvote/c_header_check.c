/* Compiles the public header as C, the way a third-party caller includes it. */
#include "cardvote.h"

int cardvote_c_header_check(void)
{
    cardvote_char16 *text = 0;
    UmacaGetErrorInfo(&text, -12011);
    CardvoteFreeString(text);
    return 0;
}
