// Answers of the index providers: the account check's body, a plain
// download's body and a direct data fetch's body. Every answer gives one of
// the documented results.
#include "base/resultcodes.h"
#include "index/download.h"
#include "fuzzsupport.h"

using namespace mirvek;

namespace {

bool refusal(int r)
{
    return r <= downloadrc::Refused && r >= downloadrc::Refused - 9;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::bytesOf(data, size);
    const int check = accountCheckAnswer(body);
    if (check != 0 && check != 8 && !refusal(check))
        fuzz::fail("account check gave an undocumented result");
    const int plain = plainDownloadRefusal(body);
    if (plain != rc::Ok && !refusal(plain))
        fuzz::fail("plain download gave an undocumented result");
    for (const bool arrow : { false, true }) {
        const int direct = directDataAnswer(body, arrow);
        if (direct != rc::Ok && direct != rc::Failed && !refusal(direct))
            fuzz::fail("direct fetch gave an undocumented result");
    }
    return 0;
}
