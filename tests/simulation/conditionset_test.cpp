/*
 * Checks how a condition set is stored and read back, both as a .sim file and as a section of the
 * program settings. Files go through load and save, settings through writeSettings and
 * readSettings with partly different key names, and readFrom takes an ini object directly. Loading
 * gives missing entries their defaults, which differ from the values that clear sets. Saving over
 * an existing file keeps its foreign entries, and a failed load leaves the object as it was.
 */
#include <gtest/gtest.h>

#include "qtprint.h"

#include <QFile>

#include "base/inifile.h"
#include "base/messenger.h"
#include "simulation/conditionset.h"
#include "testsupport.h"

using namespace mirvek;

namespace {

// Keeps the messages for the test to read, marked with a letter for their kind, so that nothing
// waits for a user. Questions are answered with no and are not recorded.
class RecordingMessenger : public Messenger
{
public:
    void error(const QString &t) override { messages << QStringLiteral("E:") + t; }
    void warning(const QString &t) override { messages << QStringLiteral("W:") + t; }
    void information(const QString &t) override { messages << QStringLiteral("I:") + t; }
    bool confirm(const QString &) override { return false; }
    QStringList messages;
};

const QString Section = QStringLiteral("SimulationJoken");

} // namespace

TEST(SimulationJoken, MissingEntriesLoadWithDefaults)
{
    test::TempProgramFolder dir;
    dir.writeFile(QStringLiteral("empty.sim"), QByteArray("[SimulationJoken]\r\n"));
    TSimulationJoken j;
    // Clearing first sets list positions to 0 and flags to false. The -1 positions and the true
    // track flags checked below must therefore have been written by load itself.
    j.clear();
    ASSERT_TRUE(j.load(dir.filePath(QStringLiteral("empty.sim"))));
    EXPECT_EQ(j.tohyoAreaIndex, 0);
    EXPECT_EQ(j.jomeiIndex, -1);
    EXPECT_EQ(j.trackIndex, -1);
    EXPECT_EQ(j.jokenIndex, -1);
    EXPECT_EQ(j.kakeshikiIndex, -1);
    // The bet type is the position plus one, so an unselected position of -1 gives 0.
    EXPECT_EQ(j.betType(), 0);
    EXPECT_TRUE(j.babaJotai[0] && j.babaJotai[1] && j.babaJotai[2] && j.babaJotai[3]);
    EXPECT_FALSE(j.kyoriRange);
    EXPECT_TRUE(j.yy1.isEmpty());
    EXPECT_EQ(j.tekichuRitsuGensanKeisu, 0.0);
    EXPECT_EQ(j.hoshiki, 0);
    EXPECT_FALSE(j.outputLog);
}

TEST(SimulationJoken, ClearEmptiesTextsAndTurnsFlagsOff)
{
    TSimulationJoken j;
    j.yy1 = QStringLiteral("2010");
    j.kakeshikiIndex = 5;
    j.nagashiJiku.rankFrom = QStringLiteral("1");
    j.nagashiJiku.average = true;
    j.outputLog = true;
    j.clear();
    EXPECT_TRUE(j.yy1.isEmpty());
    // clear goes to position 0, not to the -1 that load uses for a missing entry.
    EXPECT_EQ(j.kakeshikiIndex, 0);
    EXPECT_EQ(j.jomeiIndex, 0);
    EXPECT_FALSE(j.babaJotai[0]);
    EXPECT_EQ(j.nagashiJiku, SubjectHorseRule {});
    EXPECT_FALSE(j.outputLog);
}

TEST(SimulationJoken, RoundTripKeepsHandWrittenEntries)
{
    test::TempProgramFolder dir;
    const QByteArray original = test::sjis(QStringLiteral("x")); // ensure codec is loaded
    // Works on a copy, because save writes to the file it is given.
    QFile::copy(
        test::testDataPath(QStringLiteral("simulation/handwritten.sim")), dir.filePath(QStringLiteral("a.sim")));
    const QString path = dir.filePath(QStringLiteral("a.sim"));
    // QFile::copy takes the permissions along, so a read-only source would make the save below
    // fail.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    TSimulationJoken j;
    ASSERT_TRUE(j.load(path));
    EXPECT_EQ(j.yy1, QStringLiteral("2010"));
    EXPECT_EQ(j.tohyoAreaIndex, 1);
    EXPECT_EQ(j.kyori1, QStringLiteral("1600"));
    EXPECT_FALSE(j.babaJotai[2]);
    EXPECT_TRUE(j.babaJotai[3]);
    // Position and file code differ: position 5 is written as 28, which is checked after the save.
    EXPECT_EQ(j.jokenIndex, 5); // 未勝利
    EXPECT_EQ(j.betType(), 6); // 馬単
    EXPECT_TRUE(j.oddsRange);
    EXPECT_DOUBLE_EQ(j.tekichuRitsuGensanKeisu, -0.5);
    EXPECT_EQ(j.nagashiJiku.rankFrom, QStringLiteral("1"));
    EXPECT_EQ(j.nagashiAite.rankTo, QStringLiteral("5"));
    EXPECT_EQ(j.frm[1].rateFrom, QStringLiteral("12.5"));

    j.kakeshikiIndex = 7;
    j.outputLog = true;
    ASSERT_TRUE(j.save(path));

    // Reads the saved file as plain entries, so the result does not depend on how TSimulationJoken
    // reads it. The memo, the other section and the leading comment were written by hand and must
    // survive the save.
    IniFile ini(path);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString(Section, QStringLiteral("SimulationJokenMemo")), QStringLiteral("自分用のメモ"));
    EXPECT_EQ(ini.readString(QStringLiteral("Other"), QStringLiteral("Key")), QStringLiteral("残す"));
    EXPECT_EQ(ini.readInteger(Section, QStringLiteral("SimulationJokenJokenIndex"), 0), 28);
    EXPECT_EQ(ini.readInteger(Section, QStringLiteral("SimulationJokenKakeshikiIndex"), 0), 7);
    EXPECT_EQ(ini.readString(Section, QStringLiteral("SimulationJokenOutputLog")), QStringLiteral("1"));
    // Compares Shift-JIS bytes including CR LF, so the encoding, the line end and the place at the
    // top of the file are checked together.
    EXPECT_TRUE(ini.toBytes().startsWith(test::sjis(QStringLiteral("; 手書きの条件ファイル\r\n"))));

    // A new object is loaded, so a value that was not restored cannot be hidden by the old one.
    TSimulationJoken back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.jokenIndex, 5);
    EXPECT_EQ(back.kakeshikiIndex, 7);
    EXPECT_EQ(back.frm[1], j.frm[1]);
    EXPECT_EQ(back.nagashiAite, j.nagashiAite);
    EXPECT_DOUBLE_EQ(back.tekichuRitsuGensanKeisu, -0.5);
}

TEST(SimulationJoken, NewFileHasEveryEntryInOrder)
{
    test::TempProgramFolder dir;
    TSimulationJoken j;
    // Position 2 must be stored as code 10. The check below reads it with a default of -5, which
    // is no file code, so a missing entry would show up.
    j.jokenIndex = 2;
    j.tekichuRitsuChoseiKeisu = 0.8;
    const QString path = dir.filePath(QStringLiteral("n.sim"));
    ASSERT_TRUE(j.save(path));
    IniFile ini(path);
    ASSERT_TRUE(ini.load());
    const QStringList keys = ini.keys(Section);
    ASSERT_FALSE(keys.isEmpty());
    EXPECT_EQ(keys.first(), QStringLiteral("SimulationJokenYY1"));
    EXPECT_EQ(keys.last(), QStringLiteral("SimulationJokenOutputLog"));
    // indexOf gives -1 for an absent name, which the check on TsuJoTanshoKitaichi1 relies on.
    auto pos = [&](const char *k) { return keys.indexOf(QStringLiteral("SimulationJoken") + QLatin1String(k)); };
    EXPECT_LT(pos("TohyoAreaIndex"), pos("JomeiIndex"));
    EXPECT_LT(pos("Hoshiki"), pos("TsuJoRuleNumOrder1"));
    EXPECT_LT(pos("NagashiAiteHeikinTekichuRitsuKeisu2"), pos("NagashiMulti"));
    EXPECT_LT(pos("NagashiMulti"), pos("BoxRuleNumOrder1"));
    EXPECT_LT(pos("FrmHeikinTekichuRitsuKeisu3_2"), pos("OutputLog"));
    EXPECT_EQ(pos("TsuJoTanshoKitaichi1"), -1); // 通常 has no expected-value range
    EXPECT_GE(pos("NagashiJikuRuleNumOrder"), 0);
    EXPECT_EQ(ini.readInteger(Section, QStringLiteral("SimulationJokenJokenIndex"), -5), 10);
    EXPECT_EQ(ini.readString(Section, QStringLiteral("SimulationJokenTekichuRitsuChoseiKeisu")), QStringLiteral("0.8"));
}

TEST(SimulationJoken, ConditionCodeMapping)
{
    // The index is the position in the list and the value is the code in the file; the two
    // conversions must undo each other for these seven pairs.
    const int fileCodes[] = { 0, 5, 10, 16, 26, 28, 29 };
    for (int p = 0; p <= 6; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(TSimulationJoken::conditionFileCode(p), fileCodes[p]);
        EXPECT_EQ(TSimulationJoken::conditionPositionFromFileCode(fileCodes[p]), p);
    }
    // Unknown values fall back to 0 in both directions. 703 is a query code, not a file code:
    // position 5 is 28 in the file but 703 in a query.
    EXPECT_EQ(TSimulationJoken::conditionFileCode(7), 0);
    EXPECT_EQ(TSimulationJoken::conditionPositionFromFileCode(703), 0);
    EXPECT_EQ(TSimulationJoken::conditionQueryCode(5), 703);
    EXPECT_EQ(TSimulationJoken::conditionQueryCode(6), 999);
}

TEST(SimulationJoken, SettingsVariantUsesItsOwnNames)
{
    TSimulationJoken j;
    j.tohyoAreaIndex = 2;
    j.oddsKubunIndex = 1;
    j.tekichuRitsuChoseiOptionIndex = 2;
    j.heikinTekichuRitsuKeisu1 = QStringLiteral("1.5");
    j.heikinTekichuRitsuKeisu2 = QStringLiteral("3");
    j.tsuJo.factor1 = QStringLiteral("0.5");
    j.box.factor2 = QStringLiteral("2");
    j.frm[0].factor1 = QStringLiteral("7");
    // This object has no path; writing and reading back both happen in memory.
    IniFile ini;
    j.writeSettings(ini);
    const QString cs = QStringLiteral("CustomSetting");
    EXPECT_EQ(ini.readInteger(cs, QStringLiteral("SimulationJokenJRAFlagIndex"), -1), 2);
    // The area is stored under JRAFlagIndex here, and the key of the .sim form must not appear
    // next to it.
    EXPECT_FALSE(ini.valueExists(cs, QStringLiteral("SimulationJokenTohyoAreaIndex")));
    EXPECT_EQ(ini.readInteger(cs, QStringLiteral("SimulationJokenOddsKubun"), -1), 1);
    EXPECT_EQ(ini.readInteger(cs, QStringLiteral("SimulationJokenTekichuRitsuChoseiOption"), -1), 2);
    EXPECT_EQ(ini.readString(cs, QStringLiteral("SimulationJokenHeikinTekichuRitsuKeisu")), QStringLiteral("1.5"));
    EXPECT_EQ(ini.readString(cs, QStringLiteral("SimulationJokenHeikinTekichuRitsuKeisu2")), QStringLiteral("3"));
    // The factor keys of 通常 and BOX end in RitsuN without Keisu, while the formation keeps Keisu
    // and counts from 1, so frm[0].factor1 becomes 1_1.
    EXPECT_EQ(ini.readString(cs, QStringLiteral("SimulationJokenTsuJoHeikinTekichuRitsu1")), QStringLiteral("0.5"));
    EXPECT_EQ(ini.readString(cs, QStringLiteral("SimulationJokenBoxHeikinTekichuRitsu2")), QStringLiteral("2"));
    EXPECT_FALSE(ini.valueExists(cs, QStringLiteral("SimulationJokenBoxHeikinTekichuRitsuKeisu2")));
    EXPECT_EQ(ini.readString(cs, QStringLiteral("SimulationJokenFrmHeikinTekichuRitsuKeisu1_1")), QStringLiteral("7"));
    EXPECT_FALSE(ini.sectionExists(Section));

    // Reading has to use the same key names as writing, or these fields would come back without
    // the values set above.
    TSimulationJoken back;
    back.readSettings(ini);
    EXPECT_EQ(back.tohyoAreaIndex, 2);
    EXPECT_EQ(back.heikinTekichuRitsuKeisu1, QStringLiteral("1.5"));
    EXPECT_EQ(back.tsuJo, j.tsuJo);
    EXPECT_EQ(back.box, j.box);
    EXPECT_EQ(back.frm[0], j.frm[0]);
}

TEST(SimulationJoken, BadFilesChangeNothingAndSayWhy)
{
    test::TempProgramFolder dir;
    // 0x82 opens a two-byte Shift-JIS character that a carriage return cannot complete. The
    // readable year 2011 stands before it, so a load that stored values while it was still reading
    // would replace the 1999 below.
    QByteArray bad = "[SimulationJoken]\r\nSimulationJokenYY1=2011\r\nSimulationJokenMemo=\x82\r\n";
    dir.writeFile(QStringLiteral("bad.sim"), bad);
    TSimulationJoken j;
    j.yy1 = QStringLiteral("1999");
    RecordingMessenger m;
    EXPECT_FALSE(j.load(dir.filePath(QStringLiteral("bad.sim")), &m));
    EXPECT_FALSE(j.load(dir.filePath(QStringLiteral("missing.sim")), &m));
    EXPECT_EQ(j.yy1, QStringLiteral("1999"));
    // One message is expected for each failed load. ASSERT ends the test on another count, before
    // the first message is read.
    ASSERT_EQ(m.messages.size(), 2);
    EXPECT_TRUE(m.messages[0].startsWith(QStringLiteral("W:")));
}

TEST(SimulationJoken, PositionsOutsideTheirListsAreUnselected)
{
    IniFile ini;
    // Mixes several kinds of unusable values: 8 is one past the bet position 7, abc is no number,
    // 99999999999 does not fit in 32 bits, and 703 is a number but not a known file code.
    ini.parse(QByteArray("[SimulationJoken]\r\nSimulationJokenKakeshikiIndex=8\r\nSimulationJokenTohyoAreaIndex=9\r\n"
                         "SimulationJokenTrackIndex=abc\r\nSimulationJokenHoshiki=4\r\n"
                         "SimulationJokenKingakuHaibunIndex=99999999999\r\nSimulationJokenJokenIndex=703\r\n"
                         "SimulationJokenBoxRitsuKubun=3\r\n"));
    TSimulationJoken j;
    j.readFrom(ini);
    EXPECT_EQ(j.kakeshikiIndex, -1);
    EXPECT_EQ(j.tohyoAreaIndex, -1);
    EXPECT_EQ(j.trackIndex, -1); // garbage reads as the default
    EXPECT_EQ(j.hoshiki, -1);
    EXPECT_EQ(j.kingakuHaibunIndex, -1);
    // The condition goes through the code mapping, where an unknown code gives 0, so it does not
    // become -1 like the others.
    EXPECT_EQ(j.jokenIndex, 0);
    EXPECT_EQ(j.box.rateKind, -1);
}
