// The Shift-JIS codec: every byte string decodes without a crash, a cleanly
// decoded text survives encoding and decoding again, and the field
// helpers never read outside the record or split a double-byte character.
#include "base/sjis.h"
#include "fuzzsupport.h"

using namespace mirvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const sjis::Decoded d = sjis::decode(bytes);
    if (d.ok != (d.errorOffset < 0))
        fuzz::fail("decode: ok and error offset disagree");
    if (d.errorOffset >= bytes.size())
        fuzz::fail("decode: error offset past the end");
    if (d.ok) {
        // Code page 932 has characters with two byte forms, so the bytes may
        // come back different; the text may not.
        bool ok = false;
        const QByteArray back = sjis::fromUnicode(d.text, &ok);
        if (!ok)
            fuzz::fail("a cleanly decoded text does not encode");
        if (sjis::toUnicode(back) != d.text)
            fuzz::fail("encoding and decoding again changed the text");
        if (sjis::byteLength(d.text) != back.size())
            fuzz::fail("byteLength differs from the encoded length");
    }

    // Field slicing by byte positions taken from the input itself.
    const qsizetype pos = size > 0 ? data[0] % 64 : 1;
    const qsizetype len = size > 1 ? data[1] % 64 : 0;
    const QByteArrayView part = sjis::mid(bytes, pos, len);
    if (part.size() > len
        || (part.size() > 0
            && (part.data() < bytes.constData() || part.data() + part.size() > bytes.constData() + bytes.size())))
        fuzz::fail("mid reaches outside the record");
    (void)sjis::field(bytes, pos, len);
    (void)sjis::fieldTrimmed(bytes, pos, len);
    bool okInt = false;
    (void)sjis::toInt(part, 0, &okInt);
    (void)sjis::isDigits(part);
    const QByteArray trimmed = sjis::trimBytes(bytes);
    if (trimmed.size() > bytes.size())
        fuzz::fail("trimBytes grew the text");
    const QByteArray left = sjis::leftBytes(bytes, len);
    if (left.size() > len)
        fuzz::fail("leftBytes longer than asked");
    (void)sjis::trimText(d.text);
    const QByteArray padded = sjis::padRight(d.text, len);
    if (padded.size() != len)
        fuzz::fail("padRight not exactly the width");
    const QByteArray leftPadded = sjis::padLeft(d.text, len);
    if (leftPadded.size() < len)
        fuzz::fail("padLeft shorter than the width");
    return 0;
}
