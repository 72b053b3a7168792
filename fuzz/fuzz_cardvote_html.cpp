// The voting site's pages as the card voting library reads them: form
// fields, title and body, the total page, the result page and the balance
// page. The first byte picks the variant (result page, WIN5, UMACA); the rest
// is the page as UTF-8 (what the browser layer hands over).
#include "cardvote/htmlreader.h"
#include "cardvote/votewindow.h"
#include "fuzzsupport.h"

using namespace mirvek;
using namespace mirvek::cardvote;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool result = data[0] & 1;
    const bool win5 = data[0] & 2;
    const bool umaca = data[0] & 4;
    const QString document
        = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));

    (void)html::formFields(document, QStringLiteral("FORM0"));
    (void)html::formFields(document, QStringLiteral("form1"));
    (void)html::title(document);
    const QString inner = html::bodyInner(document);
    if (html::asciiUpper(document).size() != document.size())
        fuzz::fail("asciiUpper changed the length");
    (void)html::decodeEntities(document);

    const TotalPageReading total = readTotalPage(inner, result, win5, umaca);
    if (total.total && *total.total < 0)
        fuzz::fail("a negative page total");
    const ReceptionReading reception = readReceptionPage(inner, win5);
    if (reception.balance && *reception.balance < 0)
        fuzz::fail("a negative balance");
    for (const QString &line : document.split(QLatin1Char('\n'))) {
        if (html::figureAfter(line, QStringLiteral("購入限度額"), QStringLiteral("円")) < 0)
            fuzz::fail("a negative figure");
        (void)html::figureAfter(line, QStringLiteral("購入可能件数"), QStringLiteral("件"));
    }
    return 0;
}
