/*
 * Keeps the connections to the race, runner and code databases of one folder, and compacts these
 * files or deletes records by date. The race and runner files have two connections each, which the
 * open methods handle as a pair, while closeRaceAndRunners and reopenRaceAndRunners touch only the
 * first of each. When an open fails, its text is left in m_lastError. A deletion goes from
 * runRecordDeletion through validateDeleteRange and the user's confirmation to deleteRecords,
 * which works under the program folder lock. compactFile uses none of these connections but opens
 * the given path itself.
 */
#include "import/datamodule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "app/errorlog.h"
#include "app/programfolderlock.h"
#include "base/eventpump.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "import/dbschema.h"

namespace mirvek {

// Only remembers the folder; no file is opened until one of the open methods is called.
TdmdQX::TdmdQX(const QString &dbFolder)
    : m_folder(dbFolder)
{ }

TdmdQX::~TdmdQX()
{
    closeAll();
}

QString TdmdQX::raceFile() const
{
    return QDir(m_folder).filePath(QLatin1String(RaceDbFileName));
}

QString TdmdQX::raceseFile() const
{
    return QDir(m_folder).filePath(QLatin1String(RaceseDbFileName));
}

QString TdmdQX::codeFile() const
{
    return QDir(m_folder).filePath(QLatin1String(CodeDbFileName));
}

// Both connections are closed first, so the method can also be used to reopen. If the second open
// fails, the first connection stays open.
bool TdmdQX::openRaceFile()
{
    m_race.close();
    m_rtRace.close();
    if (!m_race.open(raceFile())) {
        m_lastError = m_race.lastError();
        return false;
    }
    if (!m_rtRace.open(raceFile())) {
        m_lastError = m_rtRace.lastError();
        return false;
    }
    return true;
}

bool TdmdQX::openRaceseFile()
{
    m_runners.close();
    m_rtRunners.close();
    if (!m_runners.open(raceseFile())) {
        m_lastError = m_runners.lastError();
        return false;
    }
    if (!m_rtRunners.open(raceseFile())) {
        m_lastError = m_rtRunners.lastError();
        return false;
    }
    return true;
}

bool TdmdQX::openCodeFile()
{
    m_code.close();
    if (!m_code.open(codeFile())) {
        m_lastError = m_code.lastError();
        return false;
    }
    return true;
}

// A file that does not exist is reported to the user but is no failure: the result is still Ok and
// its connections stay closed. Only a file that exists and cannot be opened leads to Unexpected.
int TdmdQX::openAtStart(Messenger *messenger, TErrorLog *log)
{
    const auto missing = [messenger](const QString &which) {
        if (messenger)
            messenger->error(QStringLiteral("指定されたデータベースファイルが存在しません ： %1").arg(which));
    };
    try {
        bool ok = true;
        if (QFileInfo::exists(raceFile()))
            ok = openRaceFile() && ok;
        else
            missing(QStringLiteral("Race"));
        if (QFileInfo::exists(codeFile()))
            ok = openCodeFile() && ok;
        else
            missing(QStringLiteral("Code"));
        if (QFileInfo::exists(raceseFile()))
            ok = openRaceseFile() && ok;
        else
            missing(QStringLiteral("Racese"));
        // Thrown so that the handler below does the logging. With several failures the text is
        // that of the last one.
        if (!ok)
            throw std::runtime_error(m_lastError.toStdString());
        return rc::Ok;
    } catch (const std::exception &e) {
        if (log)
            log->error(rc::Unexpected, QStringLiteral("メインフォーム - データベース設定"), QString::fromUtf8(e.what()),
                m_folder);
        return rc::Unexpected;
    }
}

void TdmdQX::closeAll()
{
    m_race.close();
    m_runners.close();
    m_code.close();
    m_rtRace.close();
    m_rtRunners.close();
}

// Skips missing files without a message and still returns true for them, unlike openAtStart, which
// reports them.
bool TdmdQX::reopenAll()
{
    closeAll();
    bool ok = true;
    if (QFileInfo::exists(raceFile()))
        ok = openRaceFile() && ok;
    if (QFileInfo::exists(codeFile()))
        ok = openCodeFile() && ok;
    if (QFileInfo::exists(raceseFile()))
        ok = openRaceseFile() && ok;
    return ok;
}

void TdmdQX::closeRaceAndRunners()
{
    m_race.close();
    m_runners.close();
}

// Opens the two connections directly, because openRaceFile and openRaceseFile would also close and
// reopen the second connection of each file.
bool TdmdQX::reopenRaceAndRunners()
{
    m_race.close();
    m_runners.close();
    bool ok = true;
    if (QFileInfo::exists(raceFile()) && !m_race.open(raceFile())) {
        m_lastError = m_race.lastError();
        ok = false;
    }
    if (QFileInfo::exists(raceseFile()) && !m_runners.open(raceseFile())) {
        m_lastError = m_runners.lastError();
        ok = false;
    }
    return ok;
}

// Writes a compacted copy beside the file and puts it in the place of the original only at the
// end. Each way out after the copy was begun removes the extra files it made.
int TdmdQX::compactFile(const QString &path, QString *error)
{
    const auto failed = [error](const QString &text) {
        if (error)
            *error = text;
        return rc::Failed;
    };
    if (!QFileInfo(path).isFile())
        return failed(QStringLiteral("ファイルが存在しません ： %1").arg(path));
    QString target;
    // Takes the first free name, path0, then path1 and so on, because VACUUM INTO does not write
    // over a database that already has content.
    for (int i = 0;; ++i) {
        target = path + QString::number(i);
        if (!QFileInfo::exists(target))
            break;
    }
    {
        // Lives in an inner block so that the statement and then the database are destroyed before
        // the file is examined and replaced.
        SqliteDatabase db;
        if (!db.open(path))
            return failed(db.lastError());
        SqliteStatement vacuum = db.prepare(QStringLiteral("VACUUM INTO ?"));
        if (!vacuum.isValid())
            return failed(db.lastError());
        vacuum.bind(1, target);
        if (!vacuum.exec()) {
            // The text is fetched before the statement and the connection are let go. The
            // statement goes first, since SQLite cannot fully close a connection that still has
            // one.
            const QString text = db.lastError();
            vacuum = {};
            db.close();
            QFile::remove(target);
            return failed(text);
        }
    }
    pumpEvents();
    // A write-ahead log beside the source means another connection still has
    // it open: replacing the main file under it would lose that data.
    if (QFileInfo::exists(path + QStringLiteral("-wal"))) {
        QFile::remove(target);
        return failed(QStringLiteral("データベースが使用中です ： %1").arg(path));
    }
    // Copy beside the source first and rename over it, so a failure at any
    // point leaves the source as it was.
    const QString staging = target + QStringLiteral(".tmp");
    // QFile::copy does not overwrite, so a leftover from an earlier run would make it fail.
    QFile::remove(staging);
    if (!QFile::copy(target, staging)) {
        QFile::remove(target);
        return failed(QStringLiteral("圧縮ファイルをコピーできません ： %1").arg(path));
    }
    pumpEvents();
    // The shared-memory file belongs to the old database and must not be left beside the new one.
    QFile::remove(path + QStringLiteral("-shm"));
    // std::rename replaces an existing file on POSIX systems, where QFile::rename would refuse.
    if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(staging);
        QFile::remove(target);
        return failed(QStringLiteral("圧縮ファイルで置き換えられません ： %1").arg(path));
    }
    pumpEvents();
    QFile::remove(target);
    return rc::Ok;
}

namespace {

// Empty and Star both mean that a part was not given; validateDeleteRange treats them alike.
enum class Part { Empty, Star, Number, Bad };

// Sets *value only for Number, so the caller's starting value stays in the other cases.
Part classify(const QString &text, int *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Part::Empty;
    if (t == QStringLiteral("*"))
        return Part::Star;
    bool ok = false;
    const int v = t.toInt(&ok);
    // toInt also accepts a sign, so "-5" gets this far and is turned down here. Only ASCII digits
    // pass; a number too large for int has already failed in toInt.
    for (QChar c : t) {
        if (!c.isDigit() || c.unicode() > 0x7F)
            ok = false;
    }
    if (!ok)
        return Part::Bad;
    *value = v;
    return Part::Number;
}

} // namespace

// The parent of the database folder, worked out from the path text alone. deleteRecords locks this
// folder.
QString TdmdQX::programFolder() const
{
    return QDir::cleanPath(m_folder + QStringLiteral("/.."));
}

// A non-empty message in the result means refusal. field then tells which input to go to: 0 to 5
// in the order of the arguments, 6 for the choice of what to delete.
TdmdQX::DeleteRange TdmdQX::validateDeleteRange(bool raceChecked, const QString &y1, const QString &m1,
    const QString &d1, const QString &y2, const QString &m2, const QString &d2)
{
    DeleteRange r;
    if (!raceChecked) {
        r.message = QStringLiteral("削除対象を選択して下さい");
        r.field = 6;
        return r;
    }
    const QString texts[6] = { y1, m1, d1, y2, m2, d2 };
    const QString badTexts[3] = { QStringLiteral("年を正しく指定して下さい"),
        QStringLiteral("月を正しく指定して下さい"), QStringLiteral("日を正しく指定して下さい") };
    Part parts[6];
    int values[6] = { 0, 0, 0, 0, 0, 0 };
    for (int i = 0; i < 6; ++i) {
        parts[i] = classify(texts[i], &values[i]);
        if (parts[i] == Part::Bad) {
            // The remainder picks the text for year, month or day: the second month has i = 4, and
            // 4 % 3 = 1.
            r.message = badTexts[i % 3];
            r.field = i;
            return r;
        }
    }
    // Base 0 is the start date and 3 the end date. After these checks a day implies a month and a
    // month implies a year, which build relies on.
    for (int base = 0; base < 6; base += 3) {
        const bool year = parts[base] == Part::Number;
        const bool month = parts[base + 1] == Part::Number;
        const bool day = parts[base + 2] == Part::Number;
        if (month && !year) {
            r.message = QStringLiteral("月を指定する場合は年の指定も必要です");
            r.field = base;
            return r;
        }
        if (day && !year) {
            r.message = QStringLiteral("日を指定する場合は年の指定も必要です");
            r.field = base;
            return r;
        }
        if (day && !month) {
            r.message = QStringLiteral("日を指定する場合は月の指定も必要です");
            r.field = base + 1;
            return r;
        }
    }
    // Parts not given widen the range. A start of 2024 alone becomes 2024-01-01, and an end of
    // 2024 and month 2 becomes 2024-02-29. Without a year the start is 0001-01-01 and the end
    // 2099-12-31.
    const auto build = [&](int base, bool end) -> QDate {
        const bool year = parts[base] == Part::Number;
        const bool month = parts[base + 1] == Part::Number;
        const bool day = parts[base + 2] == Part::Number;
        if (!year)
            return end ? QDate(2099, 12, 31) : QDate(1, 1, 1);
        const int y = values[base];
        const int m = month ? values[base + 1] : (end ? 12 : 1);
        // Checked before daysInMonth is asked, which needs a valid month. A day that the month
        // does not have, such as 31 April, gives an invalid date and is caught below.
        if (m < 1 || m > 12 || y < 1 || y > 9999)
            return {};
        const int d = day ? values[base + 2] : (end ? QDate(y, m, 1).daysInMonth() : 1);
        return QDate(y, m, d);
    };
    r.from = build(0, false);
    r.to = build(3, true);
    if (!r.from.isValid() || !r.to.isValid()) {
        r.message = QStringLiteral("日付の値が不正です");
        // Points to the year of the side that is wrong, the start date first when both are.
        r.field = r.from.isValid() ? 3 : 0;
        r.from = r.to = QDate();
    }
    return r;
}

// Deletes the rows of both end dates and all days between, one statement per table. No step is
// undone here when a later one fails or is cancelled.
int TdmdQX::deleteRecords(const QDate &from, const QDate &to, Messenger *messenger, TErrorLog *log,
    const std::function<bool()> &cancelled, const std::function<void(int)> &progress)
{
    struct Step
    {
        SqliteDatabase *db;
        const char *sql;
    };
    // Race details and payouts go through the race connection, runner rows through the other one,
    // so both must be open.
    const Step steps[3] = {
        { &m_race, "DELETE FROM \"レース詳細\" WHERE \"開催年月日\" BETWEEN :開催年月日1 AND :開催年月日2" },
        { &m_runners, "DELETE FROM \"馬毎レース情報\" WHERE \"開催年月日\" BETWEEN :開催年月日1 AND :開催年月日2" },
        { &m_race, "DELETE FROM \"払戻\" WHERE \"開催年月日\" BETWEEN :開催年月日1 AND :開催年月日2" },
    };
    const QString fromText = isoDate(from);
    const QString toText = isoDate(to);
    // Deleting is writing: never while an import or another deletion runs.
    ProgramFolderLock lock(programFolder());
    // Leaves before anything is deleted when the folder is in use; the caller can tell this from a
    // failure by FolderBusy.
    if (!lock.acquire()) {
        if (messenger)
            messenger->warning(lock.errorString());
        if (log)
            log->write(QStringLiteral("レコード削除 ： ") + lock.errorString());
        return FolderBusy;
    }
    try {
        for (int i = 0; i < 3; ++i) {
            pumpEvents();
            // Asked before each step only, so a statement that has started runs to its end.
            if (cancelled && cancelled()) {
                if (messenger)
                    messenger->information(QStringLiteral("キャンセルされました"));
                if (progress)
                    progress(0);
                return rc::Cancelled;
            }
            SqliteStatement st = steps[i].db->prepare(QString::fromUtf8(steps[i].sql));
            // Errors from preparing and running are thrown alike, so one handler logs them
            // together with the date range.
            if (!st.isValid())
                throw std::runtime_error(steps[i].db->lastError().toStdString());
            st.bind(QStringLiteral(":開催年月日1"), fromText);
            st.bind(QStringLiteral(":開催年月日2"), toText);
            if (!st.exec())
                throw std::runtime_error(steps[i].db->lastError().toStdString());
            // Counts 1 to 3 as the steps finish. Cancelling and completing set it back to 0; a
            // failure does not.
            if (progress)
                progress(i + 1);
        }
    } catch (const std::exception &e) {
        if (log)
            log->error(rc::Unexpected, QStringLiteral("レコード削除"), QString::fromUtf8(e.what()),
                QStringLiteral("%1 - %2").arg(fromText, toText));
        return rc::Unexpected;
    }
    if (messenger)
        messenger->information(QStringLiteral("レコード削除を完了しました"));
    if (progress)
        progress(0);
    return rc::Ok;
}

// Checks the input, asks the user and deletes, in that order, so a wrong date is reported before
// any question is asked.
int TdmdQX::runRecordDeletion(bool raceChecked, const QString &y1, const QString &m1, const QString &d1,
    const QString &y2, const QString &m2, const QString &d2, Messenger *messenger, TErrorLog *log, int *focusField,
    const std::function<bool()> &cancelled, const std::function<void(int)> &progress)
{
    if (focusField)
        *focusField = -1;
    const DeleteRange range = validateDeleteRange(raceChecked, y1, m1, d1, y2, m2, d2);
    if (!range.message.isEmpty()) {
        if (messenger)
            messenger->warning(range.message);
        if (focusField)
            *focusField = range.field;
        return rc::Failed;
    }
    // Without a messenger nobody can confirm, so nothing is deleted and the result is Cancelled.
    if (!messenger
        || !messenger->confirm(QStringLiteral("削除すると元に戻す事はできません。\r\n本当に削除してもよろしいですか?")))
        return rc::Cancelled;
    if (progress)
        progress(0);
    return deleteRecords(range.from, range.to, messenger, log, cancelled, progress);
}

} // namespace mirvek
