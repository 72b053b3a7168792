// The auto-vote condition list: a condition file is read, every line loads
// into a condition, and the condition's texts, checks, ranges and race query
// are made from it. A line saved from a loaded condition loads back to the
// same line.
#include "autovote/autohandlejoken.h"
#include "autovote/conditionfile.h"
#include "fuzzsupport.h"

#include <QDate>

using namespace mirvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::scratchFolder() + QStringLiteral("/AutoHandleJoken.dat");
    fuzz::writeScratch(path, data, size);
    const ConditionFileContent content = readConditionFile(path);
    if (!content.ok)
        fuzz::fail("a written file could not be read");
    for (const QString &line : content.lines) {
        TAutoHandleJoken joken;
        if (!joken.LoadFromLine(line))
            continue;
        const QString saved = joken.SaveToLine();
        for (int col = 1; col < TAutoHandleJoken::GridColumns; ++col)
            (void)joken.columnText(col);
        joken.PrepareRanges();
        (void)joken.BuildRaceQuery(QDate(2024, 1, 6));
        (void)joken.horseSelection();
        (void)joken.extractionFilter();
        TAutoHandleJoken checked = joken;
        (void)checked.Validate(nullptr);
        (void)checked.ExpandCourseList();

        TAutoHandleJoken again;
        if (!again.LoadFromLine(saved))
            fuzz::fail("a saved line does not load");
        if (again.SaveToLine() != saved)
            fuzz::fail("a saved line loads to a different condition");
    }
    return 0;
}
