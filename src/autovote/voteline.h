#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace mirvek {

/**
 * The fixed-width line of one bet handed to the voting channels and copied
 * into the voting log: "0", meeting date "mmdd", course code, race "%.2d",
 * the method and bet-type characters, three horse masks (18 positions
 * central, 24 local) and the stake in 100-yen units "%.5d", then "00".
 * Central lines carry the bet type in data order at position 11; local lines
 * carry it in voting order at position 10. A mask accepts numbers 1-18
 * (central) or 1-16 (local); any other number leaves the mask all "0".
 */
QString buildVoteLine(
    const QDate &date, const QString &courseCode, int raceNo, int betType, int first, int second, int third, int units);

/**
 * The bet-type and combination of a bet line: a single bet gives
 * combinationText's form, a merged line lists each place's numbers joined by
 * "," with the places separated as the bet type separates them.
 * @return false for a text that is not a bet line.
 */
bool readVoteLine(const QString &line, int *betType, QString *combination, int *units, bool *merged);

/** One bet as the race day prints it. */
struct PrintedBet
{
    QString typeName;
    QString combination;
    qint64 yen = 0;
    bool substitute = false; ///< bought in place of the condition's bet type
    bool merged = false; ///< a merged "流し" line
};

/**
 * The file text of printed bets: the "=" rules around the title, an empty
 * line, the head lines, an empty line, one line per bet, an empty line and
 * the totals "合計件数：n    購入金額：x円".
 */
QStringList printedBetsFile(const QString &title, const QStringList &head, const QList<PrintedBet> &bets);
/** The screen log's form: rules of 40 "=", the title, the column head and the bet lines. */
QStringList printedBetsLog(const QString &title, const QList<PrintedBet> &bets);

} // namespace mirvek
