/*
 * Checks the error log against real files in a temporary program folder, with the time pinned so
 * that the day file's name and the time stamps are known in advance. Lines go in through the log's
 * own calls, and the tests then look at the file on disk, decoding it with sjis::toUnicode where
 * the text matters. A recording messenger takes the place of the message box, so a test can count
 * the boxes or inspect the disk at the moment one would show.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

#include "app/errorlog.h"
#include "base/messenger.h"
#include "base/sjis.h"
#include "testsupport.h"

using namespace mirvek;

namespace {
// Month, day, hour, minute and second are all single digits, so the expected texts show which
// parts get a leading zero: 2024/05/04, but 9:05:07.
QDateTime fixedNow()
{
    return QDateTime(QDate(2024, 5, 4), QTime(9, 5, 7));
}

class RecordingMessenger : public Messenger
{
public:
    void error(const QString &t) override { errors << t; }
    void warning(const QString &) override { }
    void information(const QString &) override { }
    bool confirm(const QString &) override { return false; }
    QStringList errors;
};
} // namespace

TEST(ErrorLog, SaveFlagDecidesWhetherLinesReachTheFile)
{
    // Only the row with neither logging nor an error expects no file at all; one error is enough
    // to create it with the flag off.
    struct Case
    {
        bool logOutput;
        bool withError;
        bool fileExpected;
    } cases[] = {
        { false, false, false },
        { false, true, true },
        { true, false, true },
        { true, true, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.logOutput << c.withError);
        // Each row needs a new folder, because a day file left by an earlier row would satisfy the
        // later ones.
        test::TempProgramFolder dir;
        {
            // The inner scope destroys the log before the check, so whatever it writes on
            // destruction counts too.
            TErrorLog log(dir.path(), c.logOutput, nullptr, fixedNow);
            log.writeOperation(QStringLiteral("メインフォーム"), QStringLiteral("起動"));
            if (c.withError)
                log.quietError(-999, QStringLiteral("処理名"), QStringLiteral("詳細"), QStringLiteral("内容"));
        }
        EXPECT_EQ(QFile::exists(dir.filePath(QStringLiteral("Log/Log20240504.txt"))), c.fileExpected);
    }
}

TEST(ErrorLog, ErrorTextSpansFourLinesAndLinesSurviveACrash)
{
    test::TempProgramFolder dir;
    RecordingMessenger messenger;
    // Never destroyed: stands for a process that dies without shutting down.
    auto *log = new TErrorLog(dir.path(), false, &messenger, fixedNow);
    log->writeOperation(QStringLiteral("メインフォーム"), QStringLiteral("起動"));
    // The third argument is the detail and the fourth the content, yet the file prints the content
    // first; the different texts would reveal a swap.
    log->error(-900, QStringLiteral("RACEクラス"), QStringLiteral("詳"), QStringLiteral("内"));
    log->setDialogFlag(false);
    log->error(-901, QStringLiteral("B"), QStringLiteral("d"), QStringLiteral("c"));
    EXPECT_EQ(messenger.errors.size(), 1);

    // Read while the log is still alive, so the text owes nothing to its destructor. The operation
    // line stands first although saving is off: the first error brings out the line held before
    // it.
    const QString text = sjis::toUnicode(dir.readFile(QStringLiteral("Log/Log20240504.txt")));
    EXPECT_EQ(text,
        QStringLiteral("2024/05/04 9:05:07 [メインフォーム] 起動\r\n"
                       "2024/05/04 9:05:07 エラー : -900\r\n処理 : RACEクラス\r\n内容 : 内\r\n詳細 : 詳\r\n"
                       "2024/05/04 9:05:07 エラー : -901\r\n処理 : B\r\n内容 : c\r\n詳細 : d\r\n"));
    // Takes ownership only after the checks, so the memory is freed without the destructor
    // touching the text compared above.
    std::unique_ptr<TErrorLog> cleanup(log);
}

TEST(ErrorLog, AppendsToTheDayFileOfAnEarlierRun)
{
    test::TempProgramFolder dir;
    {
        // The temporary log dies at the end of this statement, so the next one meets the file of a
        // finished run.
        TErrorLog(dir.path(), true, nullptr, fixedNow).write(QStringLiteral("一回目"));
    }
    {
        TErrorLog(dir.path(), true, nullptr, fixedNow).write(QStringLiteral("二回目"));
    }
    const QString text = sjis::toUnicode(dir.readFile(QStringLiteral("Log/Log20240504.txt")));
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 2);
    EXPECT_LT(text.indexOf(QStringLiteral("一回目")), text.indexOf(QStringLiteral("二回目")));
}

TEST(ErrorLog, ErrorIsOnDiskBeforeTheMessageBoxShows)
{
    test::TempProgramFolder dir;
    struct PeekingMessenger : RecordingMessenger
    {
        QString path;
        QByteArray seen;
        void error(const QString &t) override
        {
            RecordingMessenger::error(t);
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                seen = f.readAll();
        }
    } messenger;
    TErrorLog log(dir.path(), false, &messenger, fixedNow);
    // The log supplies the file name, so the path can be set only once the log exists, and must be
    // set before the error call that triggers the peek.
    messenger.path = log.fileName();
    log.error(-999, QStringLiteral("自動運転 - 投票タスク"), QString(), QStringLiteral("例外"));
    EXPECT_TRUE(sjis::toUnicode(messenger.seen).contains(QStringLiteral("処理 : 自動運転 - 投票タスク")));
}

TEST(ErrorLog, DayFileWithoutFinalLineEndGetsOneFirst)
{
    test::TempProgramFolder dir;
    dir.writeFile(QStringLiteral("Log/Log20240504.txt"), "2024/05/04 8:00:00 cut");
    {
        TErrorLog(dir.path(), true, nullptr, fixedNow).write(QStringLiteral("次"));
    }
    EXPECT_EQ(sjis::toUnicode(dir.readFile(QStringLiteral("Log/Log20240504.txt"))),
        QStringLiteral("2024/05/04 8:00:00 cut\r\n2024/05/04 9:05:07 次\r\n"));
}

TEST(ErrorLog, LinesHeldBackByAFullDiskAreWrittenOnceLater)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    test::TempProgramFolder dir;
    QDir().mkpath(dir.filePath(QStringLiteral("Log")));
    const QString day = dir.filePath(QStringLiteral("Log/Log20240504.txt"));
    // Writing to /dev/full fails with "no space left", so a link under the day file's name
    // simulates a full disk.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), day));
    TErrorLog log(dir.path(), true, nullptr, fixedNow);
    log.write(QStringLiteral("一"));
    log.write(QStringLiteral("二"));
    // This removes the link and not its target, so the next write can create an ordinary file in
    // its place.
    ASSERT_TRUE(QFile::remove(day)); // space again
    log.write(QStringLiteral("三"));
    EXPECT_EQ(sjis::toUnicode(dir.readFile(QStringLiteral("Log/Log20240504.txt"))),
        QStringLiteral("2024/05/04 9:05:07 一\r\n2024/05/04 9:05:07 二\r\n2024/05/04 9:05:07 三\r\n"));
}
