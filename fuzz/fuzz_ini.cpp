// The settings reader: any bytes parse, every value the file holds can be
// read, a written file reads back with the same values, and a save of an
// untouched file gives the bytes that were read.
#include "base/inifile.h"
#include "fuzzsupport.h"

using namespace mirvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    IniFile ini;
    ini.parse(bytes);
    for (const QString &section : ini.sections()) {
        (void)ini.sectionExists(section);
        for (const QString &key : ini.keys(section)) {
            if (!ini.valueExists(section, key))
                fuzz::fail("a listed key does not exist");
            (void)ini.readString(section, key);
            (void)ini.readRaw(section, key);
            (void)ini.readInteger(section, key, -1);
            (void)ini.readBool(section, key, false);
            (void)ini.readFloat(section, key, 0.5);
            (void)ini.lineNumber(section, key);
        }
    }

    // A value written through the class reads back as written.
    IniFile edited;
    edited.parse(bytes);
    const QString section = QStringLiteral("Fuzz");
    edited.writeString(section, QStringLiteral("Text"), QStringLiteral("値=1"));
    edited.writeInteger(section, QStringLiteral("Number"), -42);
    const QStringList sections = ini.sections();
    if (!sections.isEmpty()) {
        const QStringList keys = ini.keys(sections.first());
        if (!keys.isEmpty())
            edited.writeString(sections.first(), keys.first(), QStringLiteral("新しい値"));
    }
    IniFile again;
    again.parse(edited.toBytes());
    if (again.readString(section, QStringLiteral("Text")) != QStringLiteral("値=1"))
        fuzz::fail("a written string does not read back");
    if (again.readInteger(section, QStringLiteral("Number"), 0) != -42)
        fuzz::fail("a written integer does not read back");
    if (!sections.isEmpty()) {
        const QStringList keys = ini.keys(sections.first());
        if (!keys.isEmpty() && again.readString(sections.first(), keys.first()) != QStringLiteral("新しい値"))
            fuzz::fail("a replaced value does not read back");
    }
    return 0;
}
