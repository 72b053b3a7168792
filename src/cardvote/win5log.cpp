/*
 * Builds the comma-separated log lines of WIN5 bets and stores them in a drop file. win5LogLine()
 * cuts fixed columns out of a bet record; appendWin5Log() takes finished lines and writes them as
 * Shift_JIS with CRLF ends.
 */
#include "cardvote/win5log.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include "base/sjis.h"
#include "cardvote/betrecords.h"
#include "cardvote/ipatlog.h"

namespace mirvek::cardvote {

QString win5LogLine(const QString &record, const QDateTime &votedAt, const QString &receptionNumber,
    const QString &receptionTime, const QString &cardNumber)
{
    // The record's date is worked out with the year of voting; when that gives no valid date, the
    // day of voting stands in.
    QDate raceDate = recordDate(record, votedAt.date().year());
    if (!raceDate.isValid())
        raceDate = votedAt.date();
    QStringList fields;
    // Columns 9 and 10 of the record are written in reverse order. The stake has four characters
    // at 101, so "0005" becomes "00005"; a record needs 105 characters to fill every field.
    fields << QStringLiteral("NETVOTEWIN5LOG001") << votedAt.toString(QStringLiteral("yyyyMMdd")) << receptionNumber
           << receptionTime << QStringLiteral("00") << raceDate.toString(QStringLiteral("yyyyMMdd")) << record.mid(5, 2)
           << record.mid(7, 2) << record.mid(10, 1) << record.mid(9, 1) << record.mid(11, 90) << QStringLiteral("0")
           << QStringLiteral("0") + record.mid(101, 4) << cardNumberMask(cardNumber) << QStringLiteral("6");
    return fields.join(QLatin1Char(','));
}

bool appendWin5Log(const QString &programFolder, const QDateTime &now, const QStringList &lines, QString *path)
{
    const QString folder = QDir(programFolder).filePath(QStringLiteral("TohyoLog"));
    QDir().mkpath(folder);
    const QString file = QStringLiteral("%1/ipatWin5%2.log").arg(folder, now.toString(QStringLiteral("yyMMddHHmmss")));
    // Set before the file is opened, so the caller learns the name even when writing fails.
    if (path)
        *path = file;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += sjis::fromUnicode(line) + "\r\n";
    if (out.write(bytes) != bytes.size() || !out.flush())
        return false;
    // A placed bet's record must survive a crash of the calling program.
    return ::fsync(out.handle()) == 0;
}

} // namespace mirvek::cardvote
