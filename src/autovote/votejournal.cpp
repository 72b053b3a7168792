/*
 * Keeps the day's voting journal both as a file and as a list in memory. load() rebuilds the list
 * from the file by matching OUTCOME records to earlier INTENT records through their id.
 * writeIntent() and writeOutcome() append to the file first and change the list only when the
 * append succeeded, so memory does not claim a record that failed to reach the disk. The id
 * returned by writeIntent() must be handed to writeOutcome() after the call. Load before asking
 * about earlier intents, as the queries look only at the list.
 */
#include "autovote/votejournal.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include "app/codes.h"
#include "app/utils.h"
#include "base/atomicfile.h"
#include "base/durablefile.h"
#include "base/sjis.h"

namespace mirvek {

namespace {

const QString Stamp = QStringLiteral("yyyy/MM/dd HH:mm:ss");

} // namespace

VoteJournal::VoteJournal(const QString &folder, const QDate &meetingDate)
    : m_folder(folder)
    , m_date(meetingDate)
{ }

QString VoteJournal::path(const QString &folder, const QDate &meetingDate)
{
    return QDir(folder).filePath(
        QStringLiteral("journal") + meetingDate.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt"));
}

QString VoteJournal::linesHash(const QStringList &lines)
{
    // The lines are joined without a separator, so the hash covers their text and order but not
    // where one line ends and the next begins.
    return QString::fromLatin1(
        QCryptographicHash::hash(lines.join(QString()).toLatin1(), QCryptographicHash::Sha1).toHex());
}

bool VoteJournal::load(QString *error)
{
    m_entries.clear();
    if (!QFile::exists(path()))
        return true;
    QByteArray bytes;
    if (!readWholeFile(path(), &bytes, error))
        return false;
    // A file ending in "INTENT,a" sets this flag, and the next append then starts with "\r\n".
    // Without that the new record would be glued to the torn one and lost to the next load.
    m_needsLineEnd = !bytes.isEmpty() && !bytes.endsWith('\n');
    for (QByteArray raw : bytes.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        // A record cut short by a crash (no line end) is read like the others when whole enough.
        const QStringList f = splitCommaText(sjis::toUnicode(raw));
        // The keyword and its eleven fields make 12; a shorter record is skipped without an error,
        // and a number that does not parse becomes 0.
        if (f.value(0) == QLatin1String("INTENT") && f.size() >= 12) {
            JournalEntry e;
            e.id = f[1];
            e.writtenAt = f[2];
            e.runStart = f[3];
            e.raceDate = QDate::fromString(f[4], QStringLiteral("yyyyMMdd"));
            e.courseCode = f[5];
            e.raceNo = f[6].toInt();
            e.account = f[7].toInt();
            e.chunk = f[8].toInt();
            e.lineCount = f[9].toInt();
            e.amount = f[10].toLongLong();
            e.hash = f[11];
            m_entries << e;
        } else if (f.value(0) == QLatin1String("OUTCOME") && f.size() >= 5) {
            // An outcome finds only intents read before it; an unknown id is ignored, and a second
            // outcome for the same id replaces the first.
            for (JournalEntry &e : m_entries) {
                if (e.id != f[1])
                    continue;
                e.hasOutcome = true;
                e.outcomeAt = f[2];
                e.result = f[3].toInt();
                e.accepted = f[4].toLongLong();
                e.status = f.value(5);
            }
        }
    }
    return true;
}

QList<JournalEntry> VoteJournal::unconfirmed() const
{
    QList<JournalEntry> out;
    for (const JournalEntry &e : m_entries)
        if (!e.hasOutcome)
            out << e;
    return out;
}

bool VoteJournal::hasIntent(const QString &courseCode, int raceNo) const
{
    for (const JournalEntry &e : m_entries)
        if (e.courseCode == courseCode && e.raceNo == raceNo)
            return true;
    return false;
}

// Ids written by this object are left out, so after chunk 0 of a race is recorded here the answer
// for its chunk 1 is still false, while hasIntent() already says true.
bool VoteJournal::hasEarlierIntent(const QString &courseCode, int raceNo) const
{
    for (const JournalEntry &e : m_entries)
        if (e.courseCode == courseCode && e.raceNo == raceNo && !m_mine.contains(e.id))
            return true;
    return false;
}

QString VoteJournal::writeIntent(const QString &runStart, const QDateTime &at, const QString &courseCode, int raceNo,
    int account, int chunk, const QStringList &lines, qint64 amount, QString *error)
{
    JournalEntry e;
    // The process id keeps two programs started in the same second apart, and the counter
    // separates the calls of one object: process 4321 gives "<run start>-4321-1", then "-2".
    e.id = runStart + QLatin1Char('-') + QString::number(::getpid()) + QLatin1Char('-') + QString::number(++m_counter);
    e.writtenAt = at.toString(Stamp);
    e.runStart = runStart;
    e.raceDate = m_date;
    e.courseCode = courseCode;
    e.raceNo = raceNo;
    e.account = account;
    e.chunk = chunk;
    e.lineCount = static_cast<int>(lines.size());
    e.amount = amount;
    e.hash = linesHash(lines);
    const QString text = joinCommaText({ QStringLiteral("INTENT"), e.id, e.writtenAt, e.runStart,
                             m_date.toString(QStringLiteral("yyyyMMdd")), courseCode, QString::number(raceNo),
                             QString::number(account), QString::number(chunk), QString::number(e.lineCount),
                             QString::number(amount), e.hash })
        + QStringLiteral("\r\n");
    if (!appendDurably(path(), (m_needsLineEnd ? "\r\n" : "") + sjis::fromUnicode(text), error))
        return {};
    m_needsLineEnd = false;
    m_entries << e;
    m_mine.insert(e.id);
    return e.id;
}

bool VoteJournal::writeOutcome(
    const QString &id, const QDateTime &at, int result, qint64 accepted, const QString &status, QString *error)
{
    const QString text = joinCommaText({ QStringLiteral("OUTCOME"), id, at.toString(Stamp), QString::number(result),
                             QString::number(accepted), status })
        + QStringLiteral("\r\n");
    // On failure the entry stays without an outcome and is still listed by unconfirmed().
    if (!appendDurably(path(), (m_needsLineEnd ? "\r\n" : "") + sjis::fromUnicode(text), error))
        return false;
    m_needsLineEnd = false;
    for (JournalEntry &e : m_entries) {
        if (e.id == id) {
            e.hasOutcome = true;
            e.outcomeAt = at.toString(Stamp);
            e.result = result;
            e.accepted = accepted;
            e.status = status;
        }
    }
    return true;
}

QString VoteJournal::describe(const JournalEntry &e)
{
    // Chunks count from 0 but are shown from 1: race 5, chunk 0 reads "05R" and "第1回".
    return e.raceDate.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') + courseName(e.courseCode)
        + QString::asprintf("%.2d", e.raceNo) + QStringLiteral("R 口座") + QString::number(e.account)
        + QStringLiteral(" 第") + QString::number(e.chunk + 1) + QStringLiteral("回 ") + QString::number(e.lineCount)
        + QStringLiteral("件 ") + QString::number(e.amount) + QStringLiteral("円");
}

} // namespace mirvek
