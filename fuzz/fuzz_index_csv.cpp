// The external index CSV lines of the partner providers: any line gives a
// record or a reason, and an accepted record has the store's fixed width and
// a real date (it names a store file).
#include "index/indexcsv.h"
#include "fuzzsupport.h"

#include <QDate>

using namespace mirvek;

namespace {

void check(const IndexCsvRecord &r)
{
    if (!r.valid)
        return;
    if (r.date.size() != 8 || !QDate::fromString(QString::fromLatin1(r.date), QStringLiteral("yyyyMMdd")).isValid())
        fuzz::fail("an accepted line has no real date");
    if (r.blockOffset < 0 || r.blockOffset + 21 > r.record.size())
        fuzz::fail("the fill-rate block lies outside the record");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    for (const QByteArray &line : bytes.split('\n')) {
        (void)externalCsvProblem(line);
        check(fiveColumnFromCsv(line));
        check(mrwFromCsv(line));
        (void)formatFiveColumnValue(line);
    }
    return 0;
}
