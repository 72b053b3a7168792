#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace mirvek {

class TdmdQX;

/** The four kinds of report mail; the subject after the date depends on it. */
enum class MailKind : int {
    RunEnd = 1, ///< "自動運転"
    Vote = 2, ///< label + " 投票"
    Hit = 3, ///< label + " 成績"
    Results = 4, ///< "成績情報"
};

/** Subject and body of the options dialog's test mail. */
QString TestMailSubject();
QString TestMailBody();

/** "mm/dd" of the meeting date, the kind's text, and "　テスト" in test mode. */
QString ReportSubject(MailKind kind, const QDate &meetingDate, const QString &raceLabel, bool testMode);

/** Course name + race number "%.2d" + "R" (the label of a race in subjects). */
QString MailRaceLabel(const QString &courseCode, int raceNo);

/** Course name, race "%.2d" + "R", track letter, distance + "m" (when above 0), CR LF, "(hh:nn)". */
QString RaceMailHeader(const QString &courseCode, int raceNo, int distance, int trackCode, const QDateTime &now);

/**
 * The numbers of a bet: data order, or voting order when the course code is
 * above 10 ("01-05", "3-5", "01>02>03").
 */
QString ComboText(int betType, int first, int second, int third, const QString &courseCode = {});

/** "(" + amount + ")" + "円"; the "円" is left out for 16-character lines (MailKetaKubun 1). */
QString AmountText(qint64 amount, int ketaKubun);

/** The label padded or cut to 8 single-width positions, a blank and the amount text. */
QString AmountLine(const QString &label, qint64 amount, int ketaKubun);

/** ComboText of a bet in data order, a blank and the amount text. */
QString AmountLine(int betType, int first, int second, int third, qint64 amount, int ketaKubun);

/**
 * The bets of one voting account for the vote mail: per bet line its bet
 * type, numbers (or the "流し" form of a merged line) and amount, then "○"
 * when the channel accepted it ("0" at its place in the status text of its
 * chunk of 50) and "×" otherwise. Lines end with CR LF.
 */
QString AccountBetList(const QStringList &betLines, const QStringList &chunkStatuses, int ketaKubun);

/** A substitute used in a race: the condition's bet type and the one bought instead (data order). */
struct SubstitutePair
{
    int betType = 0;
    int boughtType = 0;
};

/**
 * One account's part of the vote mail: the time, the result message, the bet
 * list (詳細 only, MailNaiyoKubun 0), the substitutes used and "投票計".
 */
QString AccountMailPart(qint64 acceptedAmount, const QStringList &betLines, const QStringList &chunkStatuses,
    const QString &resultMessage, const QList<SubstitutePair> &substitutes, int naiyoKubun, int ketaKubun,
    const QDateTime &now);

/**
 * "[着順]" and one line per place up to the fifth (fewer with fewer starters),
 * "未確定" where the result is not in yet; dead heats give two lines with one
 * place. Each step goes to `log` when given. An error gives an empty text.
 */
QString FinishingOrderText(TdmdQX *db, const QString &courseCode, int raceNo, int starters, const QDate &date,
    const std::function<void(const QString &)> &log = {});

} // namespace mirvek
