/*
 * Checks reading and rewriting of INI files in Shift-JIS, where lookups ignore case and a save
 * must leave alone whatever it was not asked to change.
 */
#include <gtest/gtest.h>

#include "base/inifile.h"
#include "base/sjis.h"
#include "testsupport.h"

using namespace mirvek;

TEST(IniFile, CaseInsensitiveNamesAndValuesAsWritten)
{
    IniFile ini;
    ini.parse(test::sjis(
        QStringLiteral("[System]\r\nLogOutput = 1 \r\nName=中京 競馬\r\nnoequals\r\nFloat=0.25\r\nBad=12x\r\n")));
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("SYSTEM")));
    EXPECT_EQ(ini.readInteger(QStringLiteral("system"), QStringLiteral("logoutput"), 0), 1);
    EXPECT_EQ(ini.readString(QStringLiteral("SYSTEM"), QStringLiteral("NAME")), QStringLiteral("中京 競馬"));
    // 12x is not read as 12: a value that is not wholly a number gives the default.
    EXPECT_EQ(ini.readInteger(QStringLiteral("System"), QStringLiteral("Bad"), 7), 7);
    EXPECT_DOUBLE_EQ(ini.readFloat(QStringLiteral("System"), QStringLiteral("Float"), 0), 0.25);
    // The four are LogOutput, Name, Float and Bad; a line without an equals sign is no key.
    EXPECT_EQ(ini.keys(QStringLiteral("System")).size(), 4);
    EXPECT_FALSE(ini.valueExists(QStringLiteral("System"), QStringLiteral("noequals")));
}

TEST(IniFile, SaveKeepsUnknownSectionsKeysAndBytes)
{
    test::TempProgramFolder dir;
    QByteArray original = test::sjis(
        QStringLiteral("; comment\r\n[Foreign]\r\nKey=値\r\n\r\n[SYSTEM]\r\nLogOutput=0\r\nExtra=残す\r\n"));
    // These two bytes are not valid Shift-JIS. Loading still succeeds and only reports them, and
    // the save has to write them back as they were, which decoding and encoding again could not
    // do.
    original += "Garbage=\xFD\xFE\r\n";
    dir.writeFile(QStringLiteral("a.ini"), original);

    IniFile ini(dir.filePath(QStringLiteral("a.ini")));
    ASSERT_TRUE(ini.load());
    EXPECT_TRUE(ini.hasDecodeErrors());
    // The name differs in case from the file's LogOutput, so this must change the existing entry.
    ini.writeBool(QStringLiteral("system"), QStringLiteral("logoutput"), true);
    ini.writeString(QStringLiteral("New"), QStringLiteral("K"), QStringLiteral("新"));
    ASSERT_TRUE(ini.save());

    IniFile back(dir.filePath(QStringLiteral("a.ini")));
    ASSERT_TRUE(back.load());
    EXPECT_EQ(back.readString(QStringLiteral("Foreign"), QStringLiteral("Key")), QStringLiteral("値"));
    EXPECT_EQ(back.readString(QStringLiteral("SYSTEM"), QStringLiteral("Extra")), QStringLiteral("残す"));
    EXPECT_TRUE(back.readBool(QStringLiteral("SYSTEM"), QStringLiteral("LogOutput"), false));
    EXPECT_EQ(back.readString(QStringLiteral("New"), QStringLiteral("K")), QStringLiteral("新"));
    EXPECT_EQ(back.readRaw(QStringLiteral("SYSTEM"), QStringLiteral("Garbage")), QByteArray("\xFD\xFE"));
    const QByteArray bytes = dir.readFile(QStringLiteral("a.ini"));
    EXPECT_TRUE(bytes.startsWith("; comment\r\n[Foreign]\r\n"));
    // 92 6C is 値 in Shift-JIS; the blank line between the sections has to survive too.
    EXPECT_TRUE(bytes.contains("Key=\x92\x6c\r\n\r\n[SYSTEM]"));
    // Equal counts mean that no line, including the added ones, ends in a bare LF.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
}

TEST(IniFile, MissingFileLoadsEmpty)
{
    test::TempProgramFolder dir;
    IniFile ini(dir.filePath(QStringLiteral("none.ini")));
    // A missing file makes load() return false, yet the object stays usable and answers with the
    // defaults.
    EXPECT_FALSE(ini.load());
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(ini.readInteger(QStringLiteral("A"), QStringLiteral("B"), 5), 5);
}
