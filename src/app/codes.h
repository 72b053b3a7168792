#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

namespace mirvek {

/**
 * The code tables of Japanese racing and the small shared types built on
 * them. Course codes are two-digit texts: "01".."10" central racing, anything
 * above "10" local racing; they are compared as text.
 */

/** 競馬場コード: two digits, "01".."10" central. */
using CourseCode = QString;
/**
 * Bet type in data order (records, databases, the race model). A distinct type
 * from VoteBetType, so the two numberings cannot be mixed up unnoticed; other
 * values (0 for none) pass through unchanged.
 */
enum class BetType : int {
    Tansho = 1, ///< 単勝
    Fukusho = 2, ///< 複勝
    Wakuren = 3, ///< 枠連
    Umaren = 4, ///< 馬連
    Wide = 5, ///< ワイド
    Umatan = 6, ///< 馬単
    Sanrenpuku = 7, ///< ３連複
    Sanrentan = 8, ///< ３連単
};
/** Bet type in voting order (vote lines, betting libraries). */
enum class VoteBetType : int {
    Tansho = 1, ///< 単勝
    Fukusho = 2, ///< 複勝
    Wakuren = 3, ///< 枠連
    Wakutan = 4, ///< 枠単
    Umaren = 5, ///< 馬連
    Umatan = 6, ///< 馬単
    Wide = 7, ///< ワイド
    Sanrenpuku = 8, ///< ３連複
    Sanrentan = 9, ///< ３連単
};
/** 18 characters '0'/'1'; position i (1-based) stands for horse number i. */
using HorseMask = QString;

/** One race: meeting date, course code and race number (1..12). */
struct RaceKey
{
    QDate date; ///< 開催年月日
    CourseCode course; ///< 競馬場コード
    int raceNo = 0; ///< レース番号
    bool operator==(const RaceKey &) const = default;
};

/** True for a central-racing course code ("01".."10", compared as text). */
bool isCentralCourse(const CourseCode &code);
/** The same for a course number read from a record: 10 and below. */
bool isCentralCourse(int course);
/** The highest central course code, for queries that select central or local courses. */
inline const QString lastCentralCourse = QStringLiteral("10");

// ---- Courses ----

/** Name of a course code ("07" → "中京"); a text is read as a number first; unknown codes give "？？". */
QString courseName(int code);
QString courseName(const QString &code);
/**
 * Code of a course name, the first match in the order 01..10, 30..57 (so
 * "中京" gives "07", "北見" gives "31"); an unknown name gives "00".
 */
CourseCode courseCodeFromName(const QString &name);
/** Name for "01".."10" and "42".."45" only; any other code is returned unchanged. */
QString courseNameCentralKanto(const QString &code);
/** True for the course-group codes 81..84. */
bool isCourseGroup(int code);
bool isCourseGroup(const QString &code);

// ---- Tracks and going ----

/** "芝" (10..22), "ダ" (23..26, 29), "サ" (27, 28), "障" (51..59), else empty. */
QString trackLetter(int trackCode);
/** Three-way kind: 1 turf, 2 dirt, 3 jump, 0 other. */
int trackKind(int trackCode);
/** Two-way kind: 1 turf side (turf and jump), 2 dirt side, 0 other. */
int trackSide(int trackCode);
/** The going of a race: the turf going on a turf-side track, the dirt going on a dirt-side track, else 0. */
int raceGoing(int trackCode, int turfGoing, int dirtGoing);
/** 1 "良", 2 "稍重", 3 "重", 4 "不良", anything else "　" (one full-width space). */
QString goingName(int going);

// ---- Bet types ----
// Name functions return `unchanged` for a code outside their table, so a
// caller's text stays as it was.

QString betTypeName(BetType type, const QString &unchanged = {});
/** Padded to three full-width characters ("単勝　"). */
QString betTypeNamePadded(BetType type, const QString &unchanged = {});
QString voteBetTypeName(VoteBetType type, const QString &unchanged = {});
QString voteBetTypeNamePadded(VoteBetType type, const QString &unchanged = {});

/** Data order → voting order on one-character texts ("4" → "5"); unlisted input gives `unchanged`. */
QString dataToVoteBetType(const QString &code, const QString &unchanged = {});
/** Voting order → data order ("4" → "5", "9" → "8"); unlisted input gives `unchanged`. */
QString voteToDataBetType(const QString &code, const QString &unchanged = {});
/** Local-racing betting method → the program's method ("9" → "1"); unlisted input gives `unchanged`. */
QString localToProgramMethod(const QString &code, const QString &unchanged = {});
VoteBetType dataToVoteBetType(BetType type);
BetType voteToDataBetType(VoteBetType type);

/** Separator between numbers: "-" (data order 3, 4, 5, 7), ">" (6, 8), else empty. */
QString betTypeSeparator(BetType type);
/** Separator in voting order: "-" (3, 5, 7, 8), ">" (4, 6, 9), else empty. */
QString voteBetTypeSeparator(VoteBetType type);

/** Combination text of a data-order bet type with numbers printed "%.2d": "03", "03-07", "03>07>12". */
QString combinationText(BetType type, int a, int b = 0, int c = 0);
/** Room writeCombinationText may use: three numbers of any size, their separators and a closing NUL. */
inline constexpr int CombinationTextRoom = 3 * 11 + 2 + 1;
/**
 * Writes combinationText's Latin-1 bytes at out, which has CombinationTextRoom
 * bytes, and returns the end of the text (no QString per combination; for long
 * purchase lists).
 */
char *writeCombinationText(char *out, BetType type, int a, int b = 0, int c = 0);

/** Race-condition combo index → 競走条件 value: 1 → 5, 2 → 10, 3 → 16, 4 → 26, 5 → 28, 6 → 29, else 0. */
int raceConditionFromIndex(int index);
/** 競走条件 value → combo index; an unlisted value gives 0. */
int raceConditionIndex(int condition);

} // namespace mirvek
