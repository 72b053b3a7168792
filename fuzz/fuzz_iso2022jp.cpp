// Mail text conversion: Shift-JIS or EUC-JP bytes to ISO-2022-JP. The output
// of any input must be 7-bit (what a mail server accepts) unless the input was
// left unchanged, and the header encoder must give ASCII only.
#include "autovote/iso2022jp.h"
#include "base/sjis.h"
#include "fuzzsupport.h"

using namespace mirvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const JapaneseEncoding kind = ClassifyJapanese(bytes);
    const QByteArray out = ToIso2022Jp(bytes);
    if (kind == JapaneseEncoding::ShiftJis || kind == JapaneseEncoding::EucJp) {
        for (const char c : out) {
            if (static_cast<unsigned char>(c) > 127)
                fuzz::fail("converted text holds an 8-bit byte");
        }
    }
    const QString text = sjis::toUnicode(bytes);
    const QByteArray fromText = ToIso2022Jp(text);
    (void)fromText;
    const QByteArray header = EncodeMimeHeaderIso2022Jp(text);
    for (const char c : header) {
        if (static_cast<unsigned char>(c) > 127)
            fuzz::fail("encoded header holds an 8-bit byte");
    }
    return 0;
}
