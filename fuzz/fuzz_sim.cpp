// Simulation condition files (.sim): any file loads or is refused with a
// reason, and a loaded condition set written out and read again is the same
// condition set.
#include "base/inifile.h"
#include "simulation/conditionset.h"
#include "fuzzsupport.h"

using namespace mirvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::scratchFolder() + QStringLiteral("/fuzz.sim");
    fuzz::writeScratch(path, data, size);
    TSimulationJoken joken;
    if (!joken.load(path))
        return 0;
    IniFile first;
    joken.writeTo(first);
    TSimulationJoken reread;
    IniFile parsed;
    parsed.parse(first.toBytes());
    reread.readFrom(parsed);
    IniFile second;
    reread.writeTo(second);
    if (second.toBytes() != first.toBytes())
        fuzz::fail("a condition set written and read again changed");
    return 0;
}
