// The full race day under load: 36 races, five conditions each, every option
// on. On a manual clock the run is the same on every machine; the figures of
// a run at --speed 60 on the real clock come from bench/raceday_load.sh.

#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "app/codes.h"
#include "autovote/autodrivesession.h"
#include "base/clock.h"
#include "import/sqlitedb.h"
#include "index/openedprogram.h"
#include "loadday.h"
#include "platform/secretstore.h"
#include "smtpsink.h"

using namespace mirvek;
using namespace mirvek::test;

// Every race of the day is processed, its bets voted and its processing over
// before its post time; the mails of the day reach the SMTP server.
TEST(LoadDay, ThirtySixRacesWithFiveConditionsAndEveryOptionCompleteInTime)
{
    SmtpSink sink;
    ASSERT_NE(sink.listen(), 0);
    TempProgramFolder home;
    QString problem;
    ASSERT_TRUE(loadday::make(home.path(), sink.port(), &problem)) << problem.toStdString();

    MemorySecretStore secrets;
    ASSERT_TRUE(secrets.write(QStringLiteral("IPATCODE1"), loadday::ipatAccount()));
    QStringList lines;
    int end = -1;
    {
        OpenedProgram program(home.path());
        OpenedProgram::Options options;
        options.catalogue = OpenedProgram::Catalogue::IfPresent;
        options.secrets = &secrets;
        ASSERT_TRUE(program.open(options)) << program.error().toStdString();
        SessionRequest request;
        request.date = loadday::Day;
        request.simulatedClock = true;
        request.secrets = &secrets;
        ManualClock clock(QDateTime(loadday::Day, QTime(9, 0)));
        AutoDriveSession session(program, request, &clock);
        session.setLineSink([&](const QString &l) { lines << l; });
        session.setMessageSink([&](const QString &l) { lines << l; });
        end = session.run();
    }
    const QString out = lines.join(QLatin1Char('\n'));
    ASSERT_EQ(end, 0) << out.toStdString();
    ASSERT_TRUE(out.contains(QStringLiteral("投票候補レース数： %1").arg(loadday::Races))) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("Rの処理終了")), loadday::Races);
    EXPECT_TRUE(out.contains(QStringLiteral("全レースの処理を完了")));
    EXPECT_FALSE(out.contains(QStringLiteral("メール送信処理エラー"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("理由：締切"))) << out.toStdString();
    // The paper account's 100,000 yen runs out during the day: later calls are refused, the races still end.
    EXPECT_GT(out.count(QStringLiteral("投票結果 …… 投票結果正常")), 0) << out.toStdString();

    // Each race's processing ended before its post time (a changed time as announced).
    QMap<QString, QTime> post;
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(home.filePath(QStringLiteral("db/race.db"))));
        SqliteStatement st = db.prepare(
            QStringLiteral("SELECT 競馬場コード, レース番号, 発走時刻 FROM レース詳細 WHERE 開催年月日 = ?"));
        st.bind(1, loadday::Day);
        while (st.step() == SqliteStatement::Step::Row)
            post.insert(courseName(st.columnText(0)) + QString::asprintf("%.2d", st.columnInt(1)),
                QTime::fromString(st.columnText(2), QStringLiteral("HHmm")));
    }
    static const QRegularExpression changed(
        QStringLiteral("※ (\\D+)(\\d+)Rの発走時刻変更を確認（\\S+→(\\d\\d:\\d\\d)）"));
    static const QRegularExpression ended(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d) (\\S+)Rの処理終了"));
    int inTime = 0;
    for (const QString &l : lines) {
        if (const QRegularExpressionMatch m = changed.match(l); m.hasMatch())
            post[m.captured(1) + QString::asprintf("%.2d", m.captured(2).toInt())]
                = QTime::fromString(m.captured(3), QStringLiteral("HH:mm"));
        if (const QRegularExpressionMatch m = ended.match(l); m.hasMatch()) {
            ASSERT_TRUE(post.contains(m.captured(2))) << l.toStdString();
            EXPECT_LT(QTime::fromString(m.captured(1), QStringLiteral("HH:mm:ss")), post[m.captured(2)])
                << l.toStdString();
            ++inTime;
        }
    }
    EXPECT_EQ(inTime, loadday::Races);
    EXPECT_FALSE(sink.mails().isEmpty());
}
