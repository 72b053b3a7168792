/*
 * Logs accepted bets in two stages. The two Write functions pick the accepted lines of one chunk,
 * recast them as comma text and append them to a drop file named after the second of the call.
 * SortVotingLog later groups the lines of each drop file by kind and race date and appends them to
 * day files, which readVotingDay reads and replaceDayFile rewrites. A marker file ties a drop file
 * to the day files it is going into, so that a sort cut short is rolled back before the next
 * begins. None of these functions takes the VotingLogLock itself.
 */
#include "autovote/votinglog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <map>
#include <stdexcept>

#include "app/errorlog.h"
#include "app/utils.h"
#include "base/atomicfile.h"
#include "base/durablefile.h"
#include "base/resultcodes.h"
#include "base/sjis.h"

namespace mirvek {

namespace {

const QString CentralTag = QStringLiteral("NETVOTELOG");
const QString LocalTag = QStringLiteral("LOCALVOTELOG");
const QString Win5Tag = QStringLiteral("NETVOTEWIN5LOG");
// Names that match neither "ipat*" nor "nar*", so the sort never takes them for drop files.
const QString MarkerName = QStringLiteral("sorting.pending");
const QString UnsortableName = QStringLiteral("unsortable.txt");

// Seven characters are read as a date whose month lost its leading zero: "2024105" becomes
// "20240105". Other lengths pass through unchanged, even when they are no date, so callers still
// have to check the result.
QString widenedDate(const QString &date)
{
    return date.size() == 7 ? date.left(4) + QLatin1Char('0') + date.mid(4) : date;
}

/** Position p (1-based), n characters of a bet line. */
QString at(const QString &line, int p, int n = 1)
{
    // Past the end of the line mid() gives fewer characters or none, so a short bet line yields
    // empty fields instead of failing.
    return line.mid(p - 1, n);
}

// Builds fields 0 to 5, and both layouts append from field 6 on, so adding or removing one here
// shifts every later field that VotingLogLine reads by index. Run start "101500" with sequence 7
// gives field 0 of a central line as "NETVOTELOG001_101500_007".
QStringList commonFields(const QString &tag, const VoteLogCall &call)
{
    return { tag + QStringLiteral("001_") + call.runStart + QStringLiteral("_")
            + QString::asprintf("%.3d", call.voteSequence),
        call.votedAt.toString(QStringLiteral("yyyyMMdd")), QStringLiteral("0000"),
        call.votedAt.toString(QStringLiteral("HH:mm")), QStringLiteral("00"),
        call.raceDate.toString(QStringLiteral("yyyyMMdd")) };
}

QByteArray linesToBytes(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += sjis::fromUnicode(line) + "\r\n";
    return bytes;
}

// Selection comes first and formatting second, because the status text counts positions in the raw
// race lines. The whole call goes out in one append.
int writeDrop(const QString &folder, bool local, int chunk, const QStringList &raceLines, const QString &statusText,
    const VoteLogCall &call, QString *error)
{
    QStringList out;
    for (const QString &line : acceptedChunkLines(raceLines, chunk, statusText))
        out << (local ? localLogLine(line, call) : centralLogLine(line, call));
    // With no accepted bet no drop file is created, and the call still counts as logged.
    if (out.isEmpty())
        return rc::Ok;
    QString why;
    if (!appendDurably(dropFilePath(folder, local, call.votedAt), linesToBytes(out), &why)) {
        if (error)
            *error = why;
        return rc::Unexpected;
    }
    return rc::Ok;
}

// Splits the raw bytes before decoding, which works because a line feed is never the second byte
// of a Shift-JIS character. Empty pieces are skipped, so the final CR LF does not produce an extra
// line.
QStringList fileLines(const QByteArray &bytes)
{
    QStringList lines;
    for (QByteArray raw : bytes.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (!raw.isEmpty())
            lines << sjis::toUnicode(raw);
    }
    return lines;
}

QByteArray sha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// ---- The marker of a sort in progress ----
//
// Line 1: "DROP,<file name>,<size>,<sha1>"; then "DAY,<size before or -1>,<path below the folder>".

struct Appending
{
    QString relative; // below the log folder
    qint64 sizeBefore = -1; // -1: the file did not exist
    // All lines of one drop file for this target, already in Shift-JIS with their CR LF.
    QByteArray bytes;
};

// Must finish before the first append: the sizes recorded here are the only way to tell old lines
// from newly appended ones. Size and hash identify the exact drop file the marker belongs to.
void writeMarker(const QString &folder, const QString &dropName, const QByteArray &dropBytes,
    const std::map<QString, Appending> &targets)
{
    QByteArray text
        = "DROP," + dropName.toUtf8() + ',' + QByteArray::number(dropBytes.size()) + ',' + sha1(dropBytes) + "\n";
    for (const auto &[key, a] : targets)
        text += "DAY," + QByteArray::number(a.sizeBefore) + ',' + a.relative.toUtf8() + "\n";
    QString why;
    if (!writeFileAtomic(QDir(folder).filePath(MarkerName), text, &why))
        throw std::runtime_error(why.toStdString());
    syncFolder(folder);
}

void removeMarker(const QString &folder)
{
    if (!QFile::remove(QDir(folder).filePath(MarkerName)))
        throw std::runtime_error("cannot remove " + MarkerName.toStdString());
    syncFolder(folder);
}

/**
 * Finishes a sort that was cut short: while its drop file is still there
 * unchanged, the lines it had appended are cut off again (the drop file is
 * then sorted anew); once it is gone, the sort had completed.
 */
void recoverInterruptedSort(const QString &folder)
{
    const QString markerPath = QDir(folder).filePath(MarkerName);
    if (!QFile::exists(markerPath))
        return;
    QByteArray text;
    if (!readWholeFile(markerPath, &text))
        throw std::runtime_error("cannot read " + MarkerName.toStdString());
    const QList<QByteArray> lines = text.split('\n');
    const QList<QByteArray> drop = lines.value(0).split(',');
    if (drop.size() != 4 || drop[0] != "DROP")
        throw std::runtime_error(MarkerName.toStdString() + " is not a sort marker");
    const QString dropPath = QDir(folder).filePath(QString::fromUtf8(drop[1]));
    QByteArray dropBytes;
    // Size and hash are compared as text, just as writeMarker wrote them.
    const bool dropThere = QFile::exists(dropPath) && readWholeFile(dropPath, &dropBytes)
        && QByteArray::number(dropBytes.size()) == drop[2] && sha1(dropBytes) == drop[3];
    if (dropThere) {
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray &line = lines[i];
            if (line.isEmpty())
                continue;
            const qsizetype c1 = line.indexOf(',');
            // The path comes last and runs to the end of the line, so a comma in it does no harm.
            const qsizetype c2 = line.indexOf(',', c1 + 1);
            if (!line.startsWith("DAY,") || c2 < 0)
                throw std::runtime_error(MarkerName.toStdString() + " is not a sort marker");
            // A day file recorded with 1200 bytes and now holding 1500 is cut back to 1200; one
            // recorded as -1 was created by the sort and is removed.
            const qint64 sizeBefore = line.mid(c1 + 1, c2 - c1 - 1).toLongLong();
            const QString relative = QString::fromUtf8(line.mid(c2 + 1));
            // The path is about to be truncated or deleted, so a damaged marker must not lead out
            // of the log folder.
            if (relative.contains(QStringLiteral("..")) || QDir::isAbsolutePath(relative))
                throw std::runtime_error(MarkerName.toStdString() + " names a path outside the log");
            const QString path = QDir(folder).filePath(relative);
            // The sort stopped before it created this file, so there is nothing to undo.
            if (!QFile::exists(path))
                continue;
            QString why;
            if (sizeBefore < 0) {
                if (!QFile::remove(path))
                    throw std::runtime_error("cannot remove " + path.toStdString());
            } else if (QFileInfo(path).size() > sizeBefore && !truncateDurably(path, sizeBefore, &why)) {
                throw std::runtime_error(why.toStdString());
            }
        }
    }
    // Comes last, so an error above leaves the marker for another attempt. Repeating the undo does
    // no harm: a file already cut back is no longer larger than its recorded size.
    removeMarker(folder);
}

// Works out every target in memory first, then goes through marker, appends, removal of the drop
// file and removal of the marker, in that order. A throw after the marker is written leaves it in
// place, and the next SortVotingLog starts by undoing the partial work.
void sortDropFile(const QString &folder, const QString &name)
{
    const QString dropPath = QDir(folder).filePath(name);
    QByteArray bytes;
    QString why;
    if (!readWholeFile(dropPath, &bytes, &why))
        throw std::runtime_error(why.toStdString());

    // Keyed by path below the folder, so each file is measured once and appended to once, however
    // many lines go to it.
    std::map<QString, Appending> targets;
    for (const QString &text : fileLines(bytes)) {
        VotingLogLine line = VotingLogLine::parse(text);
        QString out = text;
        DayFileKind kind = DayFileKind::Central;
        switch (line.kind()) {
        case VotingLogLine::Kind::Central:
            kind = DayFileKind::Central;
            break;
        case VotingLogLine::Kind::Local:
            kind = DayFileKind::Local;
            break;
        case VotingLogLine::Kind::Win5:
            kind = DayFileKind::Win5;
            break;
        case VotingLogLine::Kind::Other:
            continue;
        }
        // Only a line with a short date is rebuilt from its fields; the others keep their text as
        // read.
        if (line.field(5).size() == 7) {
            line.setField(5, widenedDate(line.field(5)));
            out = line.text();
        }
        const QDate date = QDate::fromString(line.field(5), QStringLiteral("yyyyMMdd"));
        // The date names folders and the file: anything but a date stays out of the paths.
        const QString target = date.isValid() && line.field(5).size() == 8
            ? QDir(folder).relativeFilePath(dayFilePath(folder, kind, date))
            : UnsortableName;
        Appending &a = targets[target];
        a.relative = target;
        a.bytes += sjis::fromUnicode(out) + "\r\n";
    }

    if (!targets.empty()) {
        // Sizes are taken for all targets before any of them grows.
        for (auto &[key, a] : targets) {
            const QFileInfo info(QDir(folder).filePath(a.relative));
            a.sizeBefore = info.exists() ? info.size() : -1;
        }
        writeMarker(folder, name, bytes, targets);
        for (const auto &[key, a] : targets)
            if (!appendDurably(QDir(folder).filePath(a.relative), a.bytes, &why))
                throw std::runtime_error(why.toStdString());
    }
    // This is the point of completion: while the drop file exists the appends can be undone, and
    // once it is gone they stand.
    if (!QFile::remove(dropPath))
        throw std::runtime_error("cannot remove " + dropPath.toStdString());
    // The removal has to reach the disk before the marker goes. Otherwise a power loss could bring
    // the drop file back without its marker, and its lines would be appended a second time.
    syncFolder(folder);
    if (!targets.empty())
        removeMarker(folder);
}

} // namespace

// ---------------------------------------------------------------------------
// Lines

VotingLogLine VotingLogLine::parse(const QString &text)
{
    return VotingLogLine(splitCommaText(text));
}

QString VotingLogLine::field(int i) const
{
    return i >= 0 && i < m_fields.size() ? m_fields[i] : QStringLiteral("0");
}

// i must not be negative. Setting field 15 of a 15-field line first adds one "0" field, then
// overwrites it.
void VotingLogLine::setField(int i, const QString &value)
{
    extend(i + 1);
    m_fields[i] = value;
}

void VotingLogLine::extend(int n)
{
    while (m_fields.size() < n)
        m_fields << QStringLiteral("0");
}

QString VotingLogLine::text() const
{
    return joinCommaText(m_fields);
}

VotingLogLine::Kind VotingLogLine::kind() const
{
    // The order of the tests does not matter: "NETVOTEWIN5LOG" differs from "NETVOTELOG" at the
    // eighth character. A line without fields gives an empty tag and ends as Other.
    const QString tag = m_fields.value(0);
    if (tag.startsWith(CentralTag))
        return Kind::Central;
    if (tag.startsWith(LocalTag))
        return Kind::Local;
    if (tag.startsWith(Win5Tag))
        return Kind::Win5;
    return Kind::Other;
}

QDate VotingLogLine::raceDate() const
{
    return QDate::fromString(widenedDate(field(5)), QStringLiteral("yyyyMMdd"));
}

// ---------------------------------------------------------------------------
// Files

QString votingLogFolder(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("TohyoLog"));
}

QString dropFilePath(const QString &folder, bool local, const QDateTime &moment)
{
    return QDir(folder).filePath((local ? QStringLiteral("nar") : QStringLiteral("ipat"))
        + moment.toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".log"));
}

QString dayFilePath(const QString &folder, DayFileKind kind, const QDate &raceDate)
{
    const QString prefix = kind == DayFileKind::Central ? QStringLiteral("skjra")
        : kind == DayFileKind::Local                    ? QStringLiteral("sknar")
                                                        : QStringLiteral("skwin5");
    return QDir(folder).filePath(raceDate.toString(QStringLiteral("yyyy")) + QLatin1Char('/')
        + raceDate.toString(QStringLiteral("MM")) + QLatin1Char('/') + prefix
        + raceDate.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt"));
}

QString centralLogLine(const QString &betLine, const VoteLogCall &call)
{
    QStringList f = commonFields(CentralTag, call);
    // Columns 11 and 10 are swapped on purpose, since the log wants bet type before method and the
    // central line holds them the other way round. The masks fill columns 12 to 65 and the stake
    // 66 to 70.
    f << at(betLine, 6, 2) << at(betLine, 8, 2) << at(betLine, 11) << at(betLine, 10) << at(betLine, 12, 54)
      << at(betLine, 72) << at(betLine, 66, 5) << call.accountCode.left(3) + QStringLiteral("*****")
      << QString::number(call.account);
    return joinCommaText(f);
}

QString localLogLine(const QString &betLine, const VoteLogCall &call)
{
    QStringList f = commonFields(LocalTag, call);
    // Here bet type already precedes method, so columns 10 and 11 keep their order. The masks are
    // wider, columns 12 to 83, which moves the stake to 84 to 88. No part of the account code is
    // written.
    f << at(betLine, 6, 2) << at(betLine, 8, 2) << at(betLine, 10) << at(betLine, 11) << at(betLine, 12, 72)
      << at(betLine, 90) << at(betLine, 84, 5) << QStringLiteral("********") << QString::number(call.account);
    return joinCommaText(f);
}

QStringList acceptedChunkLines(const QStringList &raceLines, int chunk, const QString &statusText)
{
    QStringList out;
    for (int p = 1; p <= statusText.size(); ++p) {
        const int i = chunk * 50 + p - 1;
        if (statusText[p - 1] == QLatin1Char('0') && i < raceLines.size() && p <= 50)
            out << raceLines[i];
    }
    return out;
}

int WriteCentralLog(const QString &folder, int chunk, const QStringList &raceLines, const QString &statusText,
    const VoteLogCall &call, QString *error)
{
    return writeDrop(folder, false, chunk, raceLines, statusText, call, error);
}

int WriteLocalLog(const QString &folder, int chunk, const QStringList &raceLines, const QString &statusText,
    const VoteLogCall &call, QString *error)
{
    return writeDrop(folder, true, chunk, raceLines, statusText, call, error);
}

int SortVotingLog(const QString &folder, TErrorLog *errorLog)
{
    // A folder that does not exist yet means nothing was logged, which is no error.
    if (!QDir(folder).exists())
        return rc::Ok;
    try {
        // Has to run before the drop files are listed and sorted, as new appends would make the
        // sizes in an old marker useless.
        recoverInterruptedSort(folder);
        const QDir dir(folder);
        // Sorting by name also sorts by time, because the names carry the moment from year down to
        // second.
        QStringList drops = dir.entryList({ QStringLiteral("ipat*.*") }, QDir::Files, QDir::Name);
        drops += dir.entryList({ QStringLiteral("nar*.*") }, QDir::Files, QDir::Name);
        for (const QString &name : drops)
            sortDropFile(folder, name);
    } catch (const std::exception &e) {
        if (errorLog)
            errorLog->quietError(rc::Unexpected, QStringLiteral("投票関連処理 - 投票履歴データ振分"), folder,
                QString::fromLocal8Bit(e.what()));
        // The first failure ends the loop; drop files sorted before it stay sorted.
        return rc::Unexpected;
    }
    return rc::Ok;
}

QList<VotingLogLine> readDayFile(const QString &path, bool *ok)
{
    if (ok)
        *ok = true;
    QList<VotingLogLine> out;
    if (!QFile::exists(path))
        return out;
    QByteArray bytes;
    if (!readWholeFile(path, &bytes)) {
        // Lets the caller tell an unreadable file from a missing one, which also gives an empty
        // list but leaves *ok true. Writing back the empty list of an unreadable file would wipe
        // its lines.
        if (ok)
            *ok = false;
        return out;
    }
    for (const QString &text : fileLines(bytes))
        out << VotingLogLine::parse(text);
    return out;
}

QList<VotingLogLine> readVotingDay(const QString &folder, const QDate &raceDate, const QString &courseCode, bool *ok)
{
    // A code that is no number converts to 0 and so selects the local file. WIN5 day files are not
    // reached this way.
    const int course = courseCode.toInt();
    const DayFileKind kind = course >= 1 && course <= 10 ? DayFileKind::Central : DayFileKind::Local;
    return readDayFile(dayFilePath(folder, kind, raceDate), ok);
}

// Writes exactly the lines given, so an empty list leaves an empty file. Hold the VotingLogLock
// from reading the lines until this returns, or lines appended in between are lost.
bool replaceDayFile(const QString &path, const QList<VotingLogLine> &lines, QString *error)
{
    QStringList texts;
    for (const VotingLogLine &line : lines)
        texts << line.text();
    return writeFileAtomic(path, linesToBytes(texts), error);
}

} // namespace mirvek
