#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace mirvek::cardvote {

/**
 * One voting-log line of an accepted WIN5 bet: tag "NETVOTEWIN5LOG001", the
 * site's receipt (date of voting, reception number, reception time, "00"),
 * then the central layout (race date, course, race, bet type, method, the
 * five masks, "0", the stake in five digits, the masked card number, account 6).
 */
QString win5LogLine(const QString &record, const QDateTime &votedAt, const QString &receptionNumber,
    const QString &receptionTime, const QString &cardNumber);

/**
 * Appends lines to the drop file "TohyoLog/ipatWin5<yymmddhhnnss>.log" of the
 * program folder (created when missing; a file of the same second is extended),
 * flushed and synced before returning. False when the file could not be written.
 */
bool appendWin5Log(const QString &programFolder, const QDateTime &now, const QStringList &lines, QString *path);

} // namespace mirvek::cardvote
