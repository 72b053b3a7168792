/*
 * Translates between the numeric codes of racing data and the text or codes used elsewhere: course
 * names, track letters and going, bet type names and numbers, combination text and race condition
 * indexes. The functions are lookups over the constant tables at the top or over fixed ranges, and
 * they keep no state between calls. An unlisted code raises no error: depending on the function it
 * gives 0, "00", an empty string, a placeholder, or the text the caller passed in as the fallback.
 * The track functions build on one another, from kind to side to the going that applies.
 */
#include "app/codes.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

namespace mirvek {
namespace {

struct CourseRow
{
    int code;
    const char *name;
};

// In this order the reverse look-up finds the central code of a shared name first.
constexpr CourseRow kCourses[] = {
    { 1, "札幌" },
    { 2, "函館" },
    { 3, "福島" },
    { 4, "新潟" },
    { 5, "東京" },
    { 6, "中山" },
    { 7, "中京" },
    { 8, "京都" },
    { 9, "阪神" },
    { 10, "小倉" },
    { 30, "門別" },
    { 31, "北見" },
    { 32, "岩見沢" },
    { 33, "帯広" },
    { 34, "旭川" },
    { 35, "盛岡" },
    { 36, "水沢" },
    { 37, "上山" },
    { 38, "三条" },
    { 39, "足利" },
    { 40, "宇都宮" },
    { 41, "高崎" },
    { 42, "浦和" },
    { 43, "船橋" },
    { 44, "大井" },
    { 45, "川崎" },
    { 46, "金沢" },
    { 47, "笠松" },
    { 48, "名古屋" },
    { 49, "紀三井寺" },
    { 50, "園田" },
    { 51, "姫路" },
    { 52, "益田" },
    { 53, "福山" },
    { 54, "高知" },
    { 55, "佐賀" },
    { 56, "荒尾" },
    { 57, "中津" },
    // Not reached by the reverse look-up.
    { 58, "札幌" },
    { 59, "函館" },
    { 60, "新潟" },
    { 61, "中京" },
    { 81, "北見" },
    { 82, "岩見沢" },
    { 83, "帯広" },
    { 84, "旭川" },
};

// Surrounding spaces are dropped and leading zeros accepted, so "05" and " 5" both give 5. Text
// that is not a number gives 0, which kCourses does not list, so it ends up as the unknown course
// name.
int codeNumber(const QString &code)
{
    bool ok = false;
    const int n = code.trimmed().toInt(&ok);
    return ok ? n : 0;
}

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Indexed by bet type minus 1, so the order of the names is the numbering. The padded variants
// fill two-character names with a full-width space, making them all three characters wide.
const char *const kBetNames[] = { "単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単" };
const char *const kBetNamesPadded[]
    = { "単勝　", "複勝　", "枠連　", "馬連　", "ワイド", "馬単　", "３連複", "３連単" };
// The vote numbering has 枠単 as type 4, so the types after it do not line up with kBetNames: 馬連 is
// 5 here but 4 there.
const char *const kVoteNames[] = { "単勝", "複勝", "枠連", "枠単", "馬連", "馬単", "ワイド", "３連複", "３連単" };
const char *const kVoteNamesPadded[]
    = { "単勝　", "複勝　", "枠連　", "枠単　", "馬連　", "馬単　", "ワイド", "３連複", "３連単" };

// One-character conversions, indexed by the input digit; null = not listed.
const char *const kDataToVote[10] = { nullptr, "1", "2", "3", "5", "7", "6", "8", "9", "9" };
// Undoes kDataToVote for data codes 1 to 8: 馬連 goes from 4 to 5 and back to 4, ワイド from 5 to 7 and
// back to 5.
const char *const kVoteToData[10] = { nullptr, "1", "2", "3", "9", "4", "6", "5", "7", "8" };
const char *const kLocalToProgram[10] = { "0", "3", "4", "2", "2", "5", "6", "7", "8", "1" };

QString convertDigit(const char *const (&table)[10], const QString &code, const QString &unchanged)
{
    // isDigit() also accepts digits of other scripts, such as full-width ones. The comparison with
    // '9' keeps them out, as they would index far past the ten entries.
    if (code.size() != 1 || !code[0].isDigit() || code[0].unicode() > '9')
        return unchanged;
    const char *out = table[code[0].unicode() - '0'];
    return out ? QString::fromLatin1(out) : unchanged;
}

constexpr std::pair<int, int> kRaceConditions[] = { { 1, 5 }, { 2, 10 }, { 3, 16 }, { 4, 26 }, { 5, 28 }, { 6, 29 } };

} // namespace

bool isCentralCourse(const CourseCode &code)
{
    return code <= lastCentralCourse;
}

// There is no lower bound, so 0 also counts as central.
bool isCentralCourse(int course)
{
    return course <= 10;
}

QString courseName(int code)
{
    for (const CourseRow &row : kCourses) {
        if (row.code == code)
            return u(row.name);
    }
    return QStringLiteral("？？");
}

QString courseName(const QString &code)
{
    return courseName(codeNumber(code));
}

CourseCode courseCodeFromName(const QString &name)
{
    for (const CourseRow &row : kCourses) {
        // Relies on kCourses being sorted by code: the first row above 57 ends the search. 北見
        // therefore gives "31" and never "81".
        if (row.code > 57)
            break;
        if (name == u(row.name))
            return QStringLiteral("%1").arg(row.code, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("00");
}

QString courseNameCentralKanto(const QString &code)
{
    const int n = codeNumber(code);
    // The length is tested on the untrimmed text, so "05" becomes 東京 while "5" comes back as it
    // is. Codes outside 1 to 10 and 42 to 45 are also returned unchanged, for example "30".
    if (code.size() == 2 && ((n >= 1 && n <= 10) || (n >= 42 && n <= 45)))
        return courseName(n);
    return code;
}

bool isCourseGroup(int code)
{
    return code >= 81 && code <= 84;
}

bool isCourseGroup(const QString &code)
{
    return isCourseGroup(codeNumber(code));
}

QString trackLetter(int trackCode)
{
    if (trackCode >= 10 && trackCode <= 22)
        return QStringLiteral("芝");
    if ((trackCode >= 23 && trackCode <= 26) || trackCode == 29)
        return QStringLiteral("ダ");
    if (trackCode == 27 || trackCode == 28)
        return QStringLiteral("サ");
    if (trackCode >= 51 && trackCode <= 59)
        return QStringLiteral("障");
    return {};
}

// Uses the same ranges as trackLetter, except that 27 and 28 (サ) have no kind of their own and
// give 0. That 0 carries on through trackSide and raceGoing, and goingName shows it as a
// full-width blank.
int trackKind(int trackCode)
{
    if (trackCode >= 10 && trackCode <= 22)
        return 1;
    if ((trackCode >= 23 && trackCode <= 26) || trackCode == 29)
        return 2;
    if (trackCode >= 51 && trackCode <= 59)
        return 3;
    return 0;
}

int trackSide(int trackCode)
{
    switch (trackKind(trackCode)) {
    case 1:
    // Kind 3 (障) shares side 1 with turf, so raceGoing reports the turf going for it.
    case 3:
        return 1;
    case 2:
        return 2;
    default:
        return 0;
    }
}

int raceGoing(int trackCode, int turfGoing, int dirtGoing)
{
    switch (trackSide(trackCode)) {
    case 1:
        return turfGoing;
    case 2:
        return dirtGoing;
    default:
        return 0;
    }
}

QString goingName(int going)
{
    switch (going) {
    case 1:
        return QStringLiteral("良");
    case 2:
        return QStringLiteral("稍重");
    case 3:
        return QStringLiteral("重");
    case 4:
        return QStringLiteral("不良");
    default:
        return QStringLiteral("　");
    }
}

QString betTypeName(BetType betType, const QString &unchanged)
{
    const int type = static_cast<int>(betType);
    return (type >= 1 && type <= 8) ? u(kBetNames[type - 1]) : unchanged;
}

QString betTypeNamePadded(BetType betType, const QString &unchanged)
{
    const int type = static_cast<int>(betType);
    return (type >= 1 && type <= 8) ? u(kBetNamesPadded[type - 1]) : unchanged;
}

QString voteBetTypeName(VoteBetType betType, const QString &unchanged)
{
    const int type = static_cast<int>(betType);
    return (type >= 1 && type <= 9) ? u(kVoteNames[type - 1]) : unchanged;
}

QString voteBetTypeNamePadded(VoteBetType betType, const QString &unchanged)
{
    const int type = static_cast<int>(betType);
    return (type >= 1 && type <= 9) ? u(kVoteNamesPadded[type - 1]) : unchanged;
}

QString dataToVoteBetType(const QString &code, const QString &unchanged)
{
    return convertDigit(kDataToVote, code, unchanged);
}

QString voteToDataBetType(const QString &code, const QString &unchanged)
{
    return convertDigit(kVoteToData, code, unchanged);
}

QString localToProgramMethod(const QString &code, const QString &unchanged)
{
    return convertDigit(kLocalToProgram, code, unchanged);
}

VoteBetType dataToVoteBetType(BetType betType)
{
    const int type = static_cast<int>(betType);
    // The range check must come before the lookup: entry 0 is null and nothing exists past entry
    // 9. Values outside 1 to 9 become 0, as there is no fallback text here.
    return static_cast<VoteBetType>((type >= 1 && type <= 9) ? QString::fromLatin1(kDataToVote[type]).toInt() : 0);
}

BetType voteToDataBetType(VoteBetType betType)
{
    const int type = static_cast<int>(betType);
    return static_cast<BetType>((type >= 1 && type <= 9) ? QString::fromLatin1(kVoteToData[type]).toInt() : 0);
}

// Types 3, 4, 5 and 7 take "-", while 6 and 8, where the order of finish counts, take ">". Types 1
// and 2 name a single runner and need no separator. writeCombinationText repeats this choice for
// speed, so change both together.
QString betTypeSeparator(BetType type)
{
    switch (static_cast<int>(type)) {
    case 3:
    case 4:
    case 5:
    case 7:
        return QStringLiteral("-");
    case 6:
    case 8:
        return QStringLiteral(">");
    default:
        return {};
    }
}

QString voteBetTypeSeparator(VoteBetType type)
{
    switch (static_cast<int>(type)) {
    case 3:
    case 5:
    case 7:
    case 8:
        return QStringLiteral("-");
    case 4:
    case 6:
    case 9:
        return QStringLiteral(">");
    default:
        return {};
    }
}

// Writes at out and returns the position after the last character. The text is not reliably
// null-terminated, so the caller must take its length from the returned pointer. Type 8 with 3, 11
// and 7 gives "03>11>07", 8 characters; a type outside 1 to 8 writes nothing and returns out
// itself.
char *writeCombinationText(char *out, BetType type, int a, int b, int c)
{
    // "%.2d": at least two digits. Horse and bracket numbers are always two;
    // anything else is printed as printf would.
    // A backtest writes one for each purchase of every race: the two digits
    // come from a table.
    static constexpr auto digitPairs = [] {
        std::array<char, 200> pairs {};
        for (int n = 0; n < 100; ++n) {
            // The digits of n sit at 2n and 2n + 1: 47 has '4' at 94 and '7' at 95.
            pairs[static_cast<std::size_t>(2 * n)] = static_cast<char>('0' + n / 10);
            pairs[static_cast<std::size_t>(2 * n + 1)] = static_cast<char>('0' + n % 10);
        }
        return pairs;
    }();
    const auto put = [&out](int n) {
        if (n >= 0 && n <= 99) {
            std::memcpy(out, digitPairs.data() + 2 * n, 2);
            out += 2;
        } else {
            // Room for 12 covers the longest int, "-2147483648", with its terminator. The result
            // is thus never cut, and the count snprintf returns is what was really written. The
            // next separator overwrites the terminator.
            out += std::snprintf(out, 12, "%.2d", n);
        }
    };
    const int t = static_cast<int>(type);
    const int count = t == 1 || t == 2 ? 1 : t >= 3 && t <= 6 ? 2 : t == 7 || t == 8 ? 3 : 0;
    const char separator = t == 6 || t == 8 ? '>' : '-';
    if (count >= 1)
        put(a);
    if (count >= 2) {
        *out++ = separator;
        put(b);
    }
    if (count >= 3) {
        *out++ = separator;
        put(c);
    }
    return out;
}

QString combinationText(BetType type, int a, int b, int c)
{
    char text[CombinationTextRoom];
    return QString::fromLatin1(text, writeCombinationText(text, type, a, b, c) - text);
}

// Index 3 gives condition 16, and raceConditionIndex turns 16 back into 3. Since 0 occurs in
// neither column of the table, it can only mean "not listed" in both directions.
int raceConditionFromIndex(int index)
{
    for (const auto &[i, condition] : kRaceConditions) {
        if (i == index)
            return condition;
    }
    return 0;
}

int raceConditionIndex(int condition)
{
    for (const auto &[i, c] : kRaceConditions) {
        if (c == condition)
            return i;
    }
    return 0;
}

} // namespace mirvek
