/*
 * Drives a race day from the matched race list to the end mail, with the state kept in m_races and
 * a few run-wide totals. Prepare fills the list and must succeed before Start or Replay. After
 * Start, a Tick first handles a cancel request, then hands at most one due race to the processor,
 * lets the judge work on finished races and tests whether the run is over. markProcessed, addVoted
 * and EndRace change the flags and amounts that decide what later ticks do. In a live run outside
 * test mode these also go to the run file, which Prepare reads back after a restart.
 */
#include "autovote/autodriverun.h"

#include <QDir>

#include <exception>

#include "app/codes.h"
#include "app/errorlog.h"
#include "autovote/autohandlejoken.h"
#include "base/atomicfile.h"
#include "base/clock.h"
#include "base/eventpump.h"
#include "base/resultcodes.h"
#include "base/sjis.h"

namespace mirvek {

namespace {

const QString Stars22 = QStringLiteral("**********************");

QString raceLabel(const RaceKanriWork &race)
{
    return courseName(race.courseCode) + QString::number(race.raceNo) + QStringLiteral("R");
}

// The key of a race in the run file. The number is padded to two digits, so course "05" race 3
// gives "0503"; readRunFile compares whole keys, so both sides must build them here.
QString raceKey(const QString &course, int raceNo)
{
    return course + QStringLiteral("%1").arg(raceNo, 2, 10, QLatin1Char('0'));
}

} // namespace

// Default for judges without mail: the reason still reaches the run's log, and the race index is
// not needed for that.
void RaceJudge::SendCancelMail(AutoDriveRun &run, int, const QString &reason)
{
    run.Log(reason);
}

// Marks the race judged without adding a payout. The flag matters to endTest, which keeps the run
// going while a matched race is still open.
int NoMailJudge::JudgeRace(AutoDriveRun &run, int index)
{
    run.races()[index].judged = true;
    return 0;
}

// Clearing the flag without mailing keeps judgementPass from asking for the same race again on its
// next pass.
void NoMailJudge::SendResultsMail(AutoDriveRun &run, int index)
{
    run.races()[index].resultsMailPending = false;
}

// The pointers are borrowed and must outlive the run. clock and data are used without a null
// check, while errorLog may be null and is tested before each use.
AutoDriveRun::AutoDriveRun(const QString &programFolder, Clock *clock, RaceDayData *data, TErrorLog *errorLog)
    : m_home(programFolder)
    , m_clock(clock)
    , m_data(data)
    , m_errorLog(errorLog)
{ }

// Counts races, where matchTotal counts race and condition pairs: three races with 2, 0 and 1
// matching conditions give 2 here and 3 there.
int AutoDriveRun::candidateCount() const
{
    int n = 0;
    for (const RaceKanriWork &r : m_races)
        n += r.matchCount() > 0 ? 1 : 0;
    return n;
}

int AutoDriveRun::matchTotal() const
{
    int n = 0;
    for (const RaceKanriWork &r : m_races)
        n += r.matchCount();
    return n;
}

QString AutoDriveRun::logFilePath() const
{
    return m_logFolder + QStringLiteral("/AutoLog") + m_options.meetingDate.toString(QStringLiteral("yyMMdd"))
        + QStringLiteral("_") + m_startTime + QStringLiteral(".log");
}

// Carries no start time, unlike the log file's name, so that a second run for the same meeting
// date finds the file of the first.
QString AutoDriveRun::runFilePath() const
{
    return m_logFolder + QStringLiteral("/AutoRun") + m_options.meetingDate.toString(QStringLiteral("yyyyMMdd"))
        + QStringLiteral(".txt");
}

// Test mode puts the meeting's post times on today's date, so an old meeting can be worked against
// the current clock: its 15:40 race is due around 15:40 today.
QDateTime AutoDriveRun::postDateTime(const RaceKanriWork &race) const
{
    const QDate date = m_options.testMode ? m_clock->now().date() : m_options.meetingDate;
    return QDateTime(date, QTime(race.postHour, race.postMinute));
}

// ---------------------------------------------------------------- start

QString AutoDriveRun::Prepare(const RunOptions &options, Mode mode)
{
    // Everything a previous run left is cleared first, so the object can be prepared again. The
    // mode is set before the list is built because buildRaceList reads it. Processor, judge and
    // line sink are kept.
    m_options = options;
    m_mode = mode;
    m_state = State::Idle;
    m_end = DriveEnd::None;
    m_cancel = false;
    m_races.clear();
    m_log.clear();
    m_purchaseTotal = m_payoutTotal = 0;
    m_voteSequence = 0;
    m_startTime = m_clock->now().toString(QStringLiteral("HHmmss"));
    if (!m_options.meetingDate.isValid())
        return QStringLiteral("開催日が無効です");
    m_logFolder = m_home + QStringLiteral("/Auto/") + m_options.meetingDate.toString(QStringLiteral("yyyy/MM/dd"));
    QDir().mkpath(m_logFolder);
    // Only a live run has judgement passes; a replay never reads the span, so 0 is accepted there.
    if (mode == Mode::Live && m_options.judgementSpanMinutes == 0)
        return QStringLiteral("的中判定の間隔に0分は指定できません");

    // Counted before any data is read, so a grid with no usable row gets its own message rather
    // than an empty race list.
    int enabled = 0;
    for (const QString &line : m_options.conditionLines) {
        TAutoHandleJoken j;
        if (j.LoadFromLine(line) && j.rec.enabled)
            ++enabled;
    }
    if (enabled == 0)
        return QStringLiteral("対象となる抽出条件が一つもありません");

    // m_lastListMessage holds the specific cause when the step knew one. It is empty after an
    // exception or a plain data failure, and then the general text is returned.
    if (buildRaceList() != rc::Ok)
        return m_lastListMessage.isEmpty() ? QStringLiteral("レースデータの抽出に失敗しました") : m_lastListMessage;
    if (matchConditions() != rc::Ok)
        return m_lastListMessage.isEmpty() ? QStringLiteral("条件に合致するレースの抽出に失敗しました")
                                           : m_lastListMessage;
    if (candidateCount() == 0)
        return QStringLiteral("条件に合致するレースが一つもありません");
    // Has to follow buildRaceList, since the file only sets flags on races already in the list,
    // and to precede Start, which logs the races found processed.
    if (mode == Mode::Live && !m_options.testMode)
        readRunFile();
    return {};
}

int AutoDriveRun::buildRaceList()
{
    m_lastListMessage.clear();
    // The union of the courses of the enabled conditions, each kept once, so that the race table
    // is not asked for courses no condition covers.
    QStringList courses;
    for (const QString &line : m_options.conditionLines) {
        TAutoHandleJoken j;
        if (!j.LoadFromLine(line) || !j.rec.enabled)
            continue;
        for (const QString &c : TAutoHandleJoken::courseCodes(j.rec.joCodes))
            if (!courses.contains(c))
                courses << c;
    }
    QList<DayRace> rows;
    try {
        const int result = m_data->races(m_options.meetingDate, courses, &rows);
        if (result == rc::NothingFound || (result == rc::Ok && rows.isEmpty())) {
            m_lastListMessage = QStringLiteral("指定された日付のレースデータが存在しません");
            return rc::NothingFound;
        }
        if (result != rc::Ok)
            return result;
        QDateTime cutOff;
        // For a meeting today or earlier the current time of day is applied to the meeting date:
        // at 14:30 a 14:25 race is dropped and a 14:35 race stays. A future meeting gets midnight,
        // which drops nothing. In a replay cutOff stays invalid and the test below is skipped.
        if (m_mode == Mode::Live) {
            const QDateTime now = m_clock->now();
            cutOff = m_options.meetingDate <= now.date() ? QDateTime(m_options.meetingDate, now.time())
                                                         : QDateTime(m_options.meetingDate, QTime(0, 0));
        }
        for (const DayRace &row : rows) {
            RaceKanriWork race;
            race.dataKind = row.dataKind;
            race.courseCode = row.courseCode;
            race.raceNo = row.raceNo;
            race.postHour = row.postTime.left(2).toInt();
            race.postMinute = row.postTime.mid(2, 2).toInt();
            if (cutOff.isValid() && QDateTime(m_options.meetingDate, QTime(race.postHour, race.postMinute)) < cutOff)
                continue;
            race.trackCode = row.trackCode;
            race.distance = row.distance;
            race.courseKind = row.courseKind.trimmed();
            // Set on all listed races, matched or not, so judgementPass asks for results mails
            // even for races without bets.
            race.resultsMailPending = m_options.resultsMail;
            m_races << race;
        }
        if (m_races.isEmpty()) {
            m_lastListMessage = QStringLiteral("対象となるレースデータが存在しません");
            return rc::NothingFound;
        }
        return rc::Ok;
    } catch (const std::exception &e) {
        if (m_errorLog)
            m_errorLog->quietError(
                rc::Unexpected, QStringLiteral("自動運転 - 基本レース抽出例外"), {}, QString::fromLocal8Bit(e.what()));
        return rc::Unexpected;
    }
}

int AutoDriveRun::matchConditions()
{
    try {
        for (int row = 0; row < m_options.conditionLines.size(); ++row) {
            TAutoHandleJoken j;
            if (!j.LoadFromLine(m_options.conditionLines[row]) || !j.rec.enabled)
                continue;
            QList<QPair<QString, int>> hits;
            if (m_data->conditionRaces(m_options.conditionLines[row], m_options.meetingDate, &hits) != rc::Ok)
                continue; // a failing query only loses that condition
            for (const auto &hit : hits) {
                for (RaceKanriWork &race : m_races) {
                    // Rows are visited in grid order, so the slots end up in grid order too. A
                    // race takes at most 100 conditions; further hits on it are ignored.
                    if (race.courseCode == hit.first && race.raceNo == hit.second && race.jokens.size() < 100) {
                        JokenSlot slot;
                        slot.gridRow = row + 1;
                        race.jokens << slot;
                    }
                }
            }
        }
        // The rest is only needed to notice jockey changes later: it stores who rides each horse
        // now, for matched races only.
        if (!m_options.kishuHenkoJogai)
            return rc::Ok;
        QList<DayRace> rows;
        // Without the race list the runner counts cannot be checked: a failure stops the run, as for the runners.
        const int listed = m_data->races(m_options.meetingDate, {}, &rows);
        if (listed != rc::Ok && listed != rc::NothingFound)
            return rc::Failed;
        for (RaceKanriWork &race : m_races) {
            if (race.matchCount() == 0)
                continue;
            QList<QPair<int, qint32>> runners;
            if (m_data->runners(m_options.meetingDate, race.courseCode, race.raceNo, &runners) != rc::Ok)
                return rc::Failed;
            // -1 means the race was not found in the table, in which case the count check is
            // skipped instead of failing the run.
            int registered = -1;
            for (const DayRace &row : rows)
                if (row.courseCode == race.courseCode && row.raceNo == race.raceNo)
                    registered = row.registeredCount;
            // A runner list of another length than the registered count cannot be relied on for
            // jockey comparison, so 15 runners against 16 registered refuses the start.
            if (registered >= 0 && runners.size() != registered) {
                m_lastListMessage = QStringLiteral("出馬表データ不整合");
                return rc::Failed;
            }
            // The array is indexed directly by horse number and has 19 places, with 0 unused; the
            // range test keeps other numbers from writing outside it.
            for (const auto &runner : runners)
                if (runner.first >= 1 && runner.first <= 18)
                    race.jockeyCodes[runner.first] = runner.second;
        }
        return rc::Ok;
    } catch (const std::exception &e) {
        if (m_errorLog)
            m_errorLog->quietError(
                rc::Unexpected, QStringLiteral("自動運転 - 条件合致レース抽出"), {}, QString::fromLocal8Bit(e.what()));
        return rc::Unexpected;
    }
}

void AutoDriveRun::Start()
{
    m_state = State::Started;
    m_cancel = false;
    Log(Stars22, 0, false);
    Log(QStringLiteral(" 自動運転開始"));
    Log(Stars22, 0, false);
    // Counting from now makes the first judgement pass wait a full span after the start.
    m_lastJudgement = m_clock->now();
    for (int i = 0; i < m_races.size(); ++i)
        if (m_races[i].processed)
            Log(QStringLiteral("※ ") + raceLabel(m_races[i]) + QStringLiteral("は本日処理済みのため対象外"));
    SaveLog();
}

// ---------------------------------------------------------------- run file

void AutoDriveRun::readRunFile()
{
    QByteArray bytes;
    // No file is the normal case for the first run of a meeting, and the races then keep their
    // fresh flags.
    if (!QFile::exists(runFilePath()) || !readWholeFile(runFilePath(), &bytes))
        return;
    const QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList f = line.split(QLatin1Char(','));
        if (f.size() < 3)
            continue;
        for (RaceKanriWork &race : m_races) {
            if (raceKey(race.courseCode, race.raceNo) == f[0]) {
                race.processed = true;
                race.votedAmount = f[1].toInt();
                // A race without votes has nothing to judge. "0503,1200,0" comes back as processed
                // and awaiting judgement, while "0503,0,0" comes back closed.
                race.judged = f[2] == QLatin1String("1") || race.votedAmount == 0;
            }
        }
    }
}

bool AutoDriveRun::writeRunFile()
{
    // The file is rebuilt from the list on each call rather than appended to, so a race has one
    // line with its latest amount and judged flag.
    QByteArray bytes;
    for (const RaceKanriWork &race : m_races) {
        if (!race.processed)
            continue;
        bytes += raceKey(race.courseCode, race.raceNo).toLatin1() + ',' + QByteArray::number(race.votedAmount) + ','
            + (race.judged ? "1" : "0") + "\r\n";
    }
    QString error;
    if (writeFileAtomic(runFilePath(), bytes, &error))
        return true;
    if (m_errorLog)
        m_errorLog->quietError(rc::Failed, QStringLiteral("自動運転 - 処理済みレース記録"), runFilePath(), error);
    return false;
}

// Sets the flag before writing, because writeRunFile leaves out races that are not processed. The
// race is not judged yet, even when its amount is still 0; EndRace settles that.
void AutoDriveRun::markProcessed(int index)
{
    m_races[index].processed = true;
    if (m_mode == Mode::Live && !m_options.testMode)
        writeRunFile();
}

void AutoDriveRun::EndRace(int index)
{
    RaceKanriWork &race = m_races[index];
    race.processed = true;
    // With no votes the race is closed at once. With votes it stays open until judgementPass has
    // had it judged.
    if (race.votedAmount == 0)
        race.judged = true;
    if (m_mode == Mode::Live && !m_options.testMode)
        writeRunFile();
}

// Saved after each accepted amount, so a restart between two accounts' votes still knows what has
// to be judged. The race must already be marked processed or its line is not written.
void AutoDriveRun::addVoted(int index, qint32 amount)
{
    m_races[index].votedAmount += amount;
    m_purchaseTotal += amount;
    if (m_mode == Mode::Live && !m_options.testMode)
        writeRunFile();
}

// ---------------------------------------------------------------- tick

bool AutoDriveRun::Tick()
{
    if (m_state != State::Started)
        return false;
    // Lets a pending cancel request arrive before the flag is read, so it takes effect before
    // another race is begun.
    pumpEvents();
    if (m_cancel) {
        Log(QStringLiteral("キャンセルされました"), 1);
        EndRun(DriveEnd::Cancelled);
        return false;
    }
    processingPass();
    if (m_state != State::Started)
        return false;
    judgementPass();
    if (endTest())
        return false;
    return true;
}

bool AutoDriveRun::postTimeChanged(RaceKanriWork &race)
{
    const QString now = m_data->postTime(m_options.meetingDate, race.courseCode, race.raceNo);
    // A failed lookup gives fewer than four characters. The known time then stands and the race is
    // processed on it.
    if (now.size() < 4)
        return false;
    const int hh = now.left(2).toInt();
    const int nn = now.mid(2, 2).toInt();
    if (hh == race.postHour && nn == race.postMinute)
        return false;
    Log(QStringLiteral("※ ") + raceLabel(race) + QStringLiteral("の発走時刻変更を確認（")
        + QString::asprintf("%.2d:%.2d", race.postHour, race.postMinute) + QStringLiteral("→")
        + QString::asprintf("%.2d:%.2d", hh, nn) + QStringLiteral("）"));
    race.postHour = hh;
    race.postMinute = nn;
    SaveLog();
    return true;
}

void AutoDriveRun::processingPass()
{
    for (int i = 0; i < m_races.size(); ++i) {
        RaceKanriWork &race = m_races[i];
        if (race.matchCount() == 0 || race.processed)
            continue;
        // With a post time of 15:40 and a lead of 180 seconds, due is 15:37:00, and the first tick
        // after that moment takes the race. One that the processor postpones is not marked
        // processed and comes up again on a later tick.
        const QDateTime due = postDateTime(race).addSecs(-m_options.leadSeconds);
        if (!due.isValid()) {
            Log(QStringLiteral("処理実行時刻取得に失敗"));
            if (m_errorLog)
                m_errorLog->quietError(rc::Unexpected, QStringLiteral("自動運転 - 処理実行時刻取得"), {}, {});
            return;
        }
        if (m_clock->now() <= due)
            continue;
        if (postTimeChanged(race))
            continue; // waits for its new time
        runRace(i);
        return; // one race per tick
    }
}

void AutoDriveRun::runRace(int index)
{
    // Without a processor a due race is closed unvoted; left open, it would be due again on each
    // tick and the run could not finish.
    if (!m_processor) {
        EndRace(index);
        return;
    }
    try {
        // The processor logs and reports its own outcome; the day goes on with the next race.
        (void)m_processor->ProcessRace(*this, index);
    } catch (const std::exception &e) {
        // The processor catches its own; this is the last guard that keeps the day running.
        if (m_errorLog)
            m_errorLog->quietError(
                rc::Unexpected, QStringLiteral("自動運転 - 投票タスク"), {}, QString::fromLocal8Bit(e.what()));
        Log(QStringLiteral("投票タスク内で例外エラーが発生（") + QString::fromLocal8Bit(e.what())
            + QStringLiteral("）"));
        // Closing the race keeps the same exception from recurring on each tick. Votes already
        // counted by addVoted remain, so such a race is still judged.
        EndRace(index);
    }
}

void AutoDriveRun::judgementPass()
{
    const QDateTime now = m_clock->now();
    // Whole minutes are compared: with a span of 3, 179 seconds count as 2 and return, and 180
    // seconds count as 3 and go on.
    if (m_lastJudgement.secsTo(now) / 60 < m_options.judgementSpanMinutes)
        return;
    bool changed = false;
    for (int i = 0; i < m_races.size(); ++i) {
        RaceKanriWork &race = m_races[i];
        // A 15:40 race with a start of 15 minutes is looked at from 15:55. The widening to qint64
        // comes before the multiplication, so the product cannot overflow an int.
        const QDateTime at = postDateTime(race).addSecs(qint64(m_options.judgementStartMinutes) * 60);
        if (!at.isValid()) {
            Log(QStringLiteral("的中判定開始時刻取得に失敗"));
            return;
        }
        if (now < at)
            continue;
        // No real votes exist in test mode, so the judge is not called; the flag alone lets
        // endTest see the race as closed.
        if (m_options.testMode) {
            changed = changed || !race.judged;
            race.judged = true;
        } else if (race.matchCount() > 0 && race.processed && race.votedAmount > 0 && !race.judged) {
            // A race not judged (failure logged there) stays unjudged and is tried on the next pass.
            (void)m_judge->JudgeRace(*this, i);
            changed = true;
        }
        // The judge clears the flag once the mail is out; until then the request is repeated on
        // later passes.
        if (race.resultsMailPending)
            m_judge->SendResultsMail(*this, i);
    }
    m_lastJudgement = now;
    if (changed && m_mode == Mode::Live && !m_options.testMode)
        writeRunFile();
}

bool AutoDriveRun::endTest()
{
    const qint64 balance = m_payoutTotal - m_purchaseTotal;
    QString reason;
    DriveEnd end = DriveEnd::StopAmount;
    // An amount of 0 switches its test off. The balance counts unjudged votes as lost: 8000 bought
    // and 3000 paid out gives -5000, which meets a minusAmount of 5000. Reaching an amount ends
    // the run even with races still open.
    if (m_options.purchaseLimit != 0 && m_purchaseTotal >= m_options.purchaseLimit)
        reason = QStringLiteral("購入金額が設定額に達しました");
    else if (m_options.plusAmount != 0 && balance >= m_options.plusAmount)
        reason = QStringLiteral("収支（プラス）が設定額に達しました");
    else if (m_options.minusAmount != 0 && balance <= -m_options.minusAmount)
        reason = QStringLiteral("収支（マイナス）が設定額に達しました");
    else {
        // Races without a matching condition are never processed, so they must not hold the run
        // open.
        for (const RaceKanriWork &race : m_races)
            if (race.matchCount() > 0 && race.isOpen())
                return false;
        reason = QStringLiteral("全レースの処理を完了");
        end = DriveEnd::AllDone;
    }
    Log(reason);
    // Called before EndRun, so the judge still sees a started run and whatever it logs lands above
    // the closing line and in the saved log.
    m_judge->SendEndMail(*this, end == DriveEnd::AllDone ? QString() : reason);
    EndRun(end);
    return true;
}

void AutoDriveRun::EndRun(DriveEnd end)
{
    m_state = State::Stopped;
    m_end = end;
    Log(QStringLiteral("自動運転終了"), 1);
    Log(QString(), 0, false);
    SaveLog();
}

// ---------------------------------------------------------------- replay

bool AutoDriveRun::Replay()
{
    // Runs the races in list order without regard to the clock, post-time changes or judgement. It
    // relies on Prepare for a cleared cancel flag and does not go through Start or EndRun, whose
    // log lines are therefore absent.
    m_state = State::Started;
    qint64 total = 0;
    for (int i = 0; i < m_races.size(); ++i) {
        if (m_races[i].matchCount() == 0 || m_races[i].processed)
            continue;
        pumpEvents();
        if (m_cancel) {
            Log(QStringLiteral("キャンセルされました"), 1);
            m_state = State::Stopped;
            m_end = DriveEnd::Cancelled;
            SaveLog();
            return false;
        }
        runRace(i);
        total += m_races[i].votedAmount;
    }
    Log(QStringLiteral("投票金額合計 = ") + QString::number(total) + QStringLiteral("円"));
    SaveLog();
    m_state = State::Stopped;
    m_end = DriveEnd::AllDone;
    return true;
}

// ---------------------------------------------------------------- log

void AutoDriveRun::Log(const QString &text, int blankLines, bool stamp, bool indent)
{
    for (int i = 0; i < blankLines; ++i) {
        m_log << QString();
        if (m_sink)
            m_sink(QString());
    }
    QString line;
    if (stamp)
        line = m_clock->now().toString(QStringLiteral("HH:mm:ss "));
    // Nine spaces are as wide as the stamp "09:05:03 ", so an indented line without a stamp lines
    // up with the text of the stamped ones.
    if (indent)
        line += QString(9, QLatin1Char(' '));
    line += text;
    m_log << line;
    if (m_sink)
        m_sink(line);
}

void AutoDriveRun::LogAppend(const QString &text)
{
    // Gives the text a line to join when nothing has been logged yet. The sink cannot change a
    // line it already received, so it gets the addition as a separate one.
    if (m_log.isEmpty())
        m_log << QString();
    m_log.last() += QLatin1Char(' ') + text;
    if (m_sink)
        m_sink(QStringLiteral("  ") + text);
}

void AutoDriveRun::SaveLog()
{
    // The folder is empty until Prepare has accepted a meeting date, and before that there is no
    // place to write to.
    if (m_logFolder.isEmpty())
        return;
    QByteArray bytes;
    for (const QString &line : m_log)
        bytes += sjis::fromUnicode(line) + "\r\n";
    QString error;
    if (!writeFileAtomic(logFilePath(), bytes, &error) && m_errorLog)
        m_errorLog->quietError(rc::Unexpected, QStringLiteral("自動運転 - 画面ログファイル出力"), logFilePath(), error);
}

} // namespace mirvek
