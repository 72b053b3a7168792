#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace mirvek::cardvote {

constexpr int kCardRecordLength = 72;
constexpr int kWin5RecordLength = 107;
constexpr int kMaxBetsPerCall = 50;
constexpr int kIpatBetsPerPage = 50;
constexpr int kUmacaFieldCount = 255;
constexpr int kWin5BetsPerPage = 50;

/** One page of encoded bets as it is posted to the bet entry page. */
struct BetPage
{
    /** "001=<bet>&002=<bet>&...&255=0&" (IPAT site: "01".."50"). */
    QByteArray body;
    /** Encoded bets of the page, in order. */
    QStringList encoded;
    /** Two-digit positions of the bets ("01", "02", ...). */
    QStringList positions;
    /** Indexes of the page's bets in the caller's record list. */
    QList<int> recordIndexes;
};

/** Outcome of turning records into pages. */
struct Conversion
{
    int reason = 0; ///< 0, 1 (no valid record), 900 (a record that does not encode), 999
    QString logLine; ///< the detailed-log line for a failure
    QList<BetPage> pages;
    int count = 0; ///< valid records converted
};

/** Weekday digit of a date: 1 = Sunday ... 7 = Saturday. */
int weekdayDigit(const QDate &date);

/**
 * The race date of a record whose offsets 1-4 hold "mmdd": the given year
 * with that month and day; invalid when they do not form a date.
 */
QDate recordDate(const QString &record, int year);

/** Venue code of a local course on the IPAT site, empty when the course has none. */
QString ipatVenueCode(int course);

/**
 * The encoded bet of one card record (27 characters on the UMACA site, 29 on
 * the IPAT site). Empty when a field does not encode (non-digits, a course or
 * race out of range, a stake above 0xFFFF, an invalid date); a bet of the
 * wrong length for the site is returned as it came out so the caller can say so.
 */
QString encodeCardBet(const QString &record, int position, bool umaca, int year);

/** The 14 hex digits of three 18-flag masks, a "0" flag and the extra flag. */
QString selectionCode(const QString &masks, bool lastFlag);

/** The encoded WIN5 bet (35 characters); empty when the record does not encode. */
QString encodeWin5Bet(const QString &record, int position, int weekday);

/** Head code characters of an encoded WIN5 bet (the site's choice). */
QString win5CodeCharacter();

/**
 * Splits the leading records of exactly 72 characters into pages: the IPAT
 * site takes 50 bets per page with field names "01".."50", the UMACA site one
 * page with "001".."255". Conversion stops at the first record of another length.
 */
Conversion convertCardBets(const QStringList &records, bool umaca, int year);

/** The same for WIN5 records of 107 characters: pages of at most 50, names "001".."255". */
Conversion convertWin5Bets(const QStringList &records, int weekday);

/** The records of a wide bet string: length / 72 pieces of 72 characters. */
QStringList splitCardBetString(const QString &bets);

/** True when a card record marks a 流し bet (offset 9 is "3" or "6"). */
bool isNagashiRecord(const QString &record);
/** True when the fifth leg of a WIN5 record selects more than one horse. */
bool isNagashiWin5Record(const QString &record);

/** Sort key of a card record for the log listing (mapped bet code + masks). */
QString nagashiSortKey(const QString &record);

/** Percent-encodes a value of a form post (UTF-8). */
QByteArray formValue(const QString &value);

} // namespace mirvek::cardvote
