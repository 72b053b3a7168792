#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "app/codes.h"
#include "base/fixedpoint.h"

namespace mirvek {

class Messenger;

// ---- Comma texts (multi-field records, account values, voting log lines) ----

/**
 * Joins fields as a comma text: a field holding a character at or below the
 * space, a comma or a double quote is enclosed in double quotes with inner
 * quotes doubled; other fields are written bare, an empty field as nothing.
 */
QString joinCommaText(const QStringList &fields);
/**
 * Splits a comma text: a quoted field ends at its closing quote, a bare field
 * at a comma or any character at or below the space; blanks between fields
 * are skipped; a text ending in a comma yields a final empty field. An empty
 * or blank text gives no fields.
 */
QStringList splitCommaText(const QString &text);

// ---- Combinations and stakes ----

/** Number of combinations of a data-order bet type for n runners (枠連: 28 for 8, 29 for 9, 36 from 16). */
qint64 combinationCount(BetType type, int runners);

/**
 * Stake by ratio (yen): mode 0 gives the amount; mode 1 the amount × ratio
 * rounded down to a multiple of 100, and 100 when that is below 100; any other
 * mode 0. The ratio is a FixedPoint4 (0.05 is 500).
 */
int stakeByRatio(int mode, int amount, FixedPoint4 ratio);

/**
 * Stake rounding (yen): the raw value is the amount (mode 0), amount × ratio
 * but at least 100 (mode 1), or 0; the result is raw ÷ 100 rounded up
 * (rounding 0), down (1) or to the nearest with halves up (any other), × 100.
 * The ratio is a FixedPoint4; for 的中率買い it is the hit rate in percent
 * (12.34 % is 123400, so 100 yen × 12.34 = 1234 before rounding).
 */
int stakeRounding(int mode, int amount, int rounding, FixedPoint4 ratio);

// ---- Odds ----

/** Implied probability (%) of odds x: 100 ÷ x; 0 when x is 0. */
double impliedProbability(double odds);
/** Expected value (%) of odds x and probability p (%): p ÷ (100 ÷ x) × 100; 0 when x is 0. */
double expectedValue(double odds, double probabilityPercent);

// ---- HorseMask ----

/** The selected numbers of a mask, ascending, joined by "," ("1,5,12"); only the first 18 characters count. */
QString horseMaskNumbers(const HorseMask &mask);
/** How many numbers a mask selects (first 18 characters). */
int horseMaskCount(const HorseMask &mask);

/**
 * Reorders the selection of a local-racing bet log: characters 1..18, 25..42
 * and 49..66 are the groups A, B, C; method below 3 gives A+B+C, 3..5 A+C+B,
 * 6..8 A+B+C; any other method (a non-number reads as 99) an empty text.
 */
QString reorderLocalSelection(const QString &method, const QString &selection);

// ---- Dates ----

/** The racing day of a moment: its date before 18:00, else the next date. */
QDate racingDay(const QDateTime &moment);
/** True for a real date: non-zero parts, month ≤ 12, the day fits the month (29 February in leap years only). */
bool isValidDate(int year, int month, int day);
/** Parses "yyyymmdd"; a part that is not a number reads as 0. False (and a null date) when not a real date. */
bool parseYmd(const QString &text, QDate *date);
/**
 * Start of a period from year, month and day, 0 meaning not given: a year of
 * 0 or up to 1985 gives 1986-01-01, month 0 the 1st of January, day 0 the
 * first of the month. False for an impossible date.
 */
bool periodStart(int year, int month, int day, QDate *date);
/** End of a period: year 0 gives 2099-12-31, month 0 the 31st of December, day 0 the last of the month. */
bool periodEnd(int year, int month, int day, QDate *date);
/** Waits ms milliseconds while letting pending events run (timers, buttons). */
void waitWhilePumping(int ms);

/** "yyyy/MM/dd", independent of the locale. */
QString formatDate(const QDate &date);
/** "h:mm:ss", independent of the locale. */
QString formatTime(const QTime &time);

// ---- Text ----

/** Removes leading and trailing characters 0..32, 127 and "　" (full-width space). */
QString trimText(const QString &text);
/** True for an optional sign followed by digits that fit a 32-bit integer (blanks around allowed). */
bool isIntegerText(const QString &text);
/** n full-width spaces. */
QString fullWidthSpaces(int n);
/** A decimal text with d decimals, cut rather than rounded: formatted with d+1 decimals, last digit dropped. */
QString decimalCut(double value, int decimals);
/** Whole number with "," thousands separators ("1,234,567"), independent of the locale. */
QString thousands(qint64 value);

// ---- HTML for report mails ----

/** "<div>" + text + "</div>". */
QString htmlDiv(const QString &text);
/**
 * Amount with thousands separators + "円"; orange (#ff9900) from the upper
 * threshold of the bet type, red (#ff0000) from the lower one.
 */
QString htmlMoney(qint64 amount, BetType type);
/** One decimal (cut) + "％"; orange from 1000, red from 100. */
QString htmlPercent(double percent);

// ---- Files and folders ----

/** Deletes every file directly inside a folder (read-only ones too); subfolders are untouched. */
bool deleteFilesIn(const QString &folder);
/**
 * Empties a folder tree: files directly inside are deleted, subfolders go to
 * the desktop trash (deleted when no trash is available).
 */
bool emptyFolderTree(const QString &folder);
/** Creates the file's folder with parents and the file as an empty file when it does not exist. */
bool ensureFile(const QString &path);
/**
 * Checks a drive letter. Paths on this platform have no drive letters, so every
 * letter (either case) is valid; a character that is not a letter shows
 * letter + "は無効なドライブです" (error) and gives false.
 */
bool checkDrive(QChar letter, Messenger *messenger);
/** Checks the drive letter of a path ("D:\..."); a path without one is valid. */
bool checkPathDrive(const QString &path, Messenger *messenger);

/** Fixes number and date formats to the program's own (C locale, "." decimal point). */
void fixFormats();

} // namespace mirvek
