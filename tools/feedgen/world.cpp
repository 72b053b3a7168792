/*
 * Builds one synthetic day of horse racing: which courses race, their weather and going, twelve
 * races for each of them with their runners, and the results. buildDay drives it: the calendar
 * rules pick the courses, drawRace fills each race, the changes of the real-time day are laid over
 * the first course, and drawResult runs last on the final state. Each stage seeds an Rng of its
 * own from the world seed, the date and, where it applies, the course and race number, so draws in
 * one stage never shift those of another. Within a stage the order of draws matters: adding or
 * moving one changes everything drawn after it. hasRacing asks the same calendar functions without
 * drawing anything.
 */
#include "world.h"

#include "rng.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace mirvek::feedgen {
namespace {

// Central racing rotates its three courses in 28-day blocks of the year.
constexpr std::array<std::array<const char *, 3>, 14> kCentralBlocks = { {
    { "06", "08", "07" },
    { "05", "08", "10" },
    { "06", "09", "07" },
    { "06", "09", "03" },
    { "05", "08", "04" },
    { "05", "09", "03" },
    { "02", "03", "07" },
    { "01", "04", "10" },
    { "01", "04", "10" },
    { "06", "09", "07" },
    { "05", "08", "04" },
    { "05", "08", "03" },
    { "06", "09", "07" },
    { "06", "09", "07" },
} };

// Each entry needs its own case in localRacesOn; without one, the default branch leaves the course
// without any race days.
const char *const kLocalCourses[]
    = { "30", "35", "36", "42", "43", "44", "45", "46", "47", "48", "50", "51", "54", "55" };

// The last entries are two characters long, so horseName checks lengths in characters, not in
// syllables.
const char *const kKana[] = { "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ",
    "タ", "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ", "ム", "メ",
    "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ン", "ガ", "ギ", "グ", "ゲ", "ゴ", "ザ", "ジ", "ズ",
    "ダ", "デ", "ド", "バ", "ビ", "ブ", "ベ", "ボ", "パ", "ピ", "プ", "ー", "ッ", "ヴ", "ティ", "シャ", "キョ" };

// Forty entries; drawRace takes its indexes modulo a literal 40, so the two must change together.
const char *const kSurnames[]
    = { "佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "山本", "中村", "小林", "加藤", "吉田", "山田", "佐々木",
          "山口", "松本", "井上", "木村", "林", "斎藤", "清水", "山崎", "森", "池田", "橋本", "阿部", "石川", "山下",
          "中島", "石井", "小川", "前田", "岡田", "長谷川", "藤田", "後藤", "近藤", "村上", "遠藤", "青木", "坂本" };

const char *const kSpecialNames[] = { "若潮賞", "初春ステークス", "白梅賞", "紅梅特別", "早春ステークス", "桜花賞",
    "青葉賞", "夏至特別", "天の川特別", "紅葉ステークス", "霜月特別", "師走ステークス" };

// Positions matter: drawRace draws from the first eight, takes index 8 for kind 12 and index 10
// for race 12.
const char *const kLocalClasses[]
    = { "Ａ１", "Ａ２", "Ｂ１", "Ｂ２", "Ｂ３", "Ｃ１", "Ｃ２", "Ｃ３", "３歳", "２歳", "オープン" };

QString latin(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// toInt reads base 10, so the leading zero is harmless: "08" gives 8.
std::uint64_t courseKey(const QByteArray &course)
{
    return static_cast<std::uint64_t>(course.toInt());
}

std::uint64_t dateKey(const QDate &date)
{
    return static_cast<std::uint64_t>(date.toJulianDay());
}

// Monday-based week number since a fixed epoch, for the local rotations.
int weekNumber(const QDate &date)
{
    return static_cast<int>((date.toJulianDay() - QDate(2000, 1, 3).toJulianDay()) / 7);
}

int blockOf(const QDate &date)
{
    // Days 1 to 28 give block 0 and day 29 gives block 1. Thirteen blocks fill 364 days, so the
    // last table row serves only the final day or two of the year: day 365 gives 364 / 28 = 13.
    return qMin(13, (date.dayOfYear() - 1) / 28);
}

// Writes kai and nichi only when it returns true; on false the caller's values stay as they were.
bool centralRacesOn(const QDate &date, const QByteArray &course, int *kai, int *nichi)
{
    const int dow = date.dayOfWeek();
    if (dow != 6 && dow != 7)
        return false;
    const int block = blockOf(date);
    bool found = false;
    for (const char *c : kCentralBlocks[static_cast<size_t>(block)]) {
        if (course == c)
            found = true;
    }
    if (!found)
        return false;
    // The meeting number is one plus the earlier blocks of the year that list the course. Course
    // 06 in block 2 gets 2, because block 0 lists it and block 1 does not.
    int k = 1;
    for (int b = 0; b < block; ++b) {
        for (const char *c : kCentralBlocks[static_cast<size_t>(b)]) {
            if (course == c)
                ++k;
        }
    }
    // weekend days of the block up to this date
    const QDate blockStart = QDate(date.year(), 1, 1).addDays(block * 28);
    // Counts Saturdays and Sundays from the first day of the block, which can fall on any weekday.
    // With 1 January 2024 a Monday, Saturday the 13th follows the 6th and 7th and gets 3. A full
    // block of 28 days reaches 8.
    int n = 0;
    for (QDate d = blockStart; d <= date; d = d.addDays(1)) {
        if (d.dayOfWeek() >= 6)
            ++n;
    }
    *kai = k;
    *nichi = n;
    return true;
}

// Local racing: each course keeps its own weekly pattern.
bool localRacesOn(const QDate &date, const QByteArray &course, int *kai, int *nichi)
{
    // Most patterns below hang on the week number modulo 2, 3 or 5, so moving the epoch would
    // shift the calendar of those courses.
    const int w = weekNumber(date);
    const int dow = date.dayOfWeek(); // 1 Monday .. 7 Sunday
    const int c = course.toInt();
    const int month = date.month();
    bool on = false;
    int firstDay = 1;
    switch (c) {
    case 42:
    case 43:
    case 44:
    case 45: {
        // One of the four courses runs Monday to Friday each week; 44 appears twice and so gets
        // two weeks in five.
        static const int rotation[] = { 44, 45, 43, 44, 42 };
        on = rotation[w % 5] == c && dow <= 5;
        break;
    }
    case 54:
        on = dow >= 6;
        firstDay = 6;
        break;
    case 55:
        // Odd weeks race on the weekend and even weeks on Tuesday and Wednesday, so firstDay has
        // to follow the same parity.
        on = (w % 2 == 1 && dow >= 6) || (w % 2 == 0 && (dow == 2 || dow == 3));
        firstDay = w % 2 == 1 ? 6 : 2;
        break;
    case 46:
        on = w % 2 == 0 && (dow == 2 || dow == 7);
        firstDay = 2;
        break;
    case 47:
        on = w % 2 == 0 && dow >= 2 && dow <= 4;
        firstDay = 2;
        break;
    case 48:
        on = w % 2 == 1 && dow >= 2 && dow <= 5;
        firstDay = 2;
        break;
    case 50:
        on = w % 3 != 2 && dow >= 3 && dow <= 5;
        firstDay = 3;
        break;
    case 51:
        on = w % 3 == 2 && dow >= 3 && dow <= 5;
        firstDay = 3;
        break;
    case 30:
        on = month >= 4 && month <= 11 && dow >= 2 && dow <= 4;
        firstDay = 2;
        break;
    case 35:
        on = month >= 4 && w % 2 == 0 && (dow == 7 || dow == 1);
        firstDay = 7;
        break;
    case 36:
        // Every week in February and March, none in January, and from April the odd weeks, which
        // course 35 leaves free.
        on = (month < 4 || w % 2 == 1) && (dow == 7 || dow == 1) && month != 1;
        firstDay = 7;
        break;
    default:
        break;
    }
    // From here kai is the running seven-day slice of the year (day 8 gives 14 / 7 = 2). nichi
    // counts calendar days from firstDay, not days raced: course 46 gets 1 on Tuesday and 6 on
    // Sunday. When firstDay is 7, Monday wraps round to 1 + 7 - 7 + 1 = 2.
    if (!on)
        return false;
    *kai = qMax(1, (date.dayOfYear() + 6) / 7);
    *nichi = dow >= firstDay ? dow - firstDay + 1 : dow + 7 - firstDay + 1;
    return true;
}

// An empty course list selects everything rather than nothing.
bool selected(const QByteArray &course, const WorldOptions &options)
{
    return options.courses.isEmpty() ? true : options.courses.contains(course);
}

bool leftHanded(const QByteArray &course)
{
    static const char *const left[] = { "04", "05", "07", "42", "45", "46", "48", "51" };
    for (const char *l : left) {
        if (course == l)
            return true;
    }
    return false;
}

QString horseName(Rng &rng)
{
    const int len = rng.range(3, 8);
    QString name;
    for (int i = 0; i < len; ++i) {
        QString syllable = latin(kKana[rng.below(static_cast<int>(std::size(kKana)))]);
        // A name must not open with a long-vowel mark, a small tsu or ン, so these become ア in
        // first place only.
        if (i == 0
            && (syllable == QStringLiteral("ー") || syllable == QStringLiteral("ッ")
                || syllable == QStringLiteral("ン")))
            syllable = QStringLiteral("ア");
        // Names hold at most nine characters. At eight, a two-character syllable would make ten,
        // so the name ends there instead of trying another.
        if (name.size() + syllable.size() > 9)
            break;
        name += syllable;
    }
    return name;
}

int weekdayCode(const QDate &date)
{
    // Index 0 is reached only by an invalid date, for which Qt returns weekday 0.
    static const int codes[] = { 0, 4, 5, 6, 7, 8, 1, 2 }; // Qt: 1 Monday .. 7 Sunday
    return codes[date.dayOfWeek()];
}

// Works in minutes since midnight and converts to hhmm only at the end, because hhmm values cannot
// be added. Race 1 at the first central course: 600 - 10 = 590 minutes, which is 950. Race 12 at
// course 44: 890 + 11 * 30 = 1220 minutes, which is 2020.
int postTimeOf(bool central, int courseIndex, int raceNo, const QByteArray &course)
{
    int minutes;
    if (central) {
        // Race numbers start at 1, so slot 0 is padding.
        static const int central[] = { 0, 600, 630, 660, 690, 745, 775, 805, 835, 870, 905, 940, 980 };
        minutes = central[raceNo] - 10 + courseIndex * 5;
    } else {
        // night racing at the southern Kanto courses
        const int c = course.toInt();
        const int first = (c == 44 || c == 45) ? 14 * 60 + 50 : 10 * 60 + 40 + courseIndex * 10;
        minutes = first + (raceNo - 1) * 30;
    }
    return (minutes / 60) * 100 + minutes % 60;
}

// Gives each local region a block of one hundred jockey codes, by its position in the list: NAN
// starts at 5000 and HOK at 5100. drawRace uses the first sixty of a block and buildDay takes
// offset 90 for the replacement rider, so the two cannot collide.
int jockeyBase(const QByteArray &course)
{
    if (isCentralCourse(course))
        return 1000;
    static const char *const regions[] = { "NAN", "HOK", "IWA", "KAN", "TOK", "HYO", "FUK", "KOC", "SAG", "BAN" };
    const QByteArray region = regionOfCourse(course);
    for (int i = 0; i < 10; ++i) {
        if (region == regions[i])
            return 5000 + i * 100;
    }
    return 9000;
}

// Needs the race in its final state, since it reads abnormal, distance, track and going. Runners
// with a non-zero abnormal code are left out and keep arrival, finish and time at 0.
void drawResult(Race &race, std::uint64_t seed)
{
    Rng rng(mixSeed(mixSeed(mixSeed(seed ^ 0x4E5017ULL, dateKey(race.date)), courseKey(race.course)),
        static_cast<std::uint64_t>(race.raceNo)));
    std::vector<int> pool;
    std::vector<double> strength;
    for (int i = 0; i < race.registered(); ++i) {
        if (race.runners[i].abnormal == 0) {
            pool.push_back(i);
            strength.push_back(std::exp(kAbilityWeight * race.runners[i].ability));
        }
    }
    std::vector<int> order;
    // Draws the places one at a time, each remaining horse winning in proportion to its strength.
    // With abilities 1 and 0 the strengths are about 3.16 and 1, so the better horse comes first
    // about 76% of the time. pool and strength are parallel and must be erased at the same index.
    while (!pool.empty()) {
        double total = 0;
        for (double s : strength)
            total += s;
        double u = rng.uniform() * total;
        size_t pick = 0;
        // The size check leaves the last horse as the fallback when rounding keeps u from dropping
        // below any strength.
        while (pick + 1 < pool.size() && u >= strength[pick]) {
            u -= strength[pick];
            ++pick;
        }
        order.push_back(pool[pick]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(pick));
        strength.erase(strength.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    for (size_t k = 0; k < order.size(); ++k) {
        Runner &r = race.runners[order[k]];
        r.arrival = static_cast<int>(k) + 1;
        r.finish = static_cast<int>(k) + 1;
    }
    int tiedAt = 0;
    // tiedAt is the better placing of the tied pair, 1 to 3, so order[tiedAt] needs at least four
    // finishers. With tiedAt 2 the second and third horses both get finish 2, the next keeps 4,
    // and arrival still tells the pair apart.
    if (order.size() >= 4 && rng.chance(0.015)) {
        tiedAt = rng.weighted(std::array<int, 3> { 30, 35, 35 }) + 1;
        Runner &a = race.runners[order[static_cast<size_t>(tiedAt - 1)]];
        Runner &b = race.runners[order[static_cast<size_t>(tiedAt)]];
        b.finish = a.finish;
        a.deadHeatWith = 1;
        b.deadHeatWith = 1;
    }
    // running times: a base from distance, surface and going, then gaps
    const bool turf = race.track >= 10 && race.track <= 22;
    // Metres per second for jump, turf and dirt races; track numbers from 51 are the jumps, which
    // also take the turf going below.
    const double speed = race.track >= 51 ? 14.6 : turf ? 16.7 : 16.1;
    const int going = turf || race.track >= 51 ? race.turfGoing : race.dirtGoing;
    // In tenths of a second. 1600 m on turf at going 1 gives 1600 / 16.7 * 10 = 958, or 95.8 s,
    // before the random offset; going 3 adds 1.6%.
    int t = static_cast<int>(race.distance / speed * 10.0 * (1.0 + 0.008 * (going - 1))) + rng.range(-8, 8);
    for (size_t k = 0; k < order.size(); ++k) {
        // The second horse of a dead heat gets no gap, so both show one time. A gap can also be 0
        // without a tie.
        if (k > 0 && !(tiedAt > 0 && static_cast<int>(k) == tiedAt))
            t += rng.range(0, 5);
        race.runners[order[k]].timeTenths = t;
    }
}

// Relies on runners being in horse number order. Up to eight runners get a bracket each. With 12,
// base is 1 and extra is 4, so brackets 1 to 4 hold one horse and 5 to 8 hold two; with 18,
// brackets 7 and 8 hold three.
void assignBrackets(QList<Runner> &runners)
{
    const int n = static_cast<int>(runners.size());
    if (n <= 8) {
        for (int i = 0; i < n; ++i)
            runners[i].bracket = i + 1;
        return;
    }
    // Extra runners go to the highest brackets first.
    const int base = n / 8;
    const int extra = n % 8;
    int h = 0;
    for (int b = 1; b <= 8; ++b) {
        const int count = base + (b > 8 - extra ? 1 : 0);
        for (int k = 0; k < count; ++k)
            runners[h++].bracket = b;
    }
}

// Expects date, course, raceNo and central to be set already, as they form the seed and steer the
// choices. The codes chosen early (kind, condition, grade, track) decide ages, weights, prize and,
// later, running times.
void drawRace(Race &race, int courseIndex, const CourseDay &day, const WorldOptions &options)
{
    Rng rng(mixSeed(mixSeed(mixSeed(options.seed, dateKey(race.date)), courseKey(race.course)),
        static_cast<std::uint64_t>(race.raceNo)));
    const bool central = race.central;
    race.weekdayCode = weekdayCode(race.date);

    // field size: central fields are mostly large, local ones smaller
    int n;
    if (central)
        n = std::clamp(18 - static_cast<int>(std::fabs(rng.normal()) * 4.0), 5, 18);
    else
        n = std::clamp(12 - static_cast<int>(std::fabs(rng.normal()) * 3.0) + (rng.chance(0.2) ? 3 : 0), 5, 16);

    // race kind, class and surface
    const bool jump = central && (race.raceNo == 4 || race.raceNo == 5) && rng.chance(0.25);
    if (central) {
        if (jump) {
            race.kind = 18;
            race.condition = rng.chance(0.6) ? 703 : 999;
        } else if (race.raceNo <= 2) {
            // Kind 11 makes the field two years old and kind 12 three, through birthYear below;
            // two-year-old races start in June.
            race.kind = race.date.month() >= 6 ? 11 : 12;
            race.condition = 703;
        } else if (race.raceNo == 5 && race.date.month() >= 6) {
            race.kind = 11;
            race.condition = 701;
        } else {
            race.kind = race.date.month() <= 5 ? (rng.chance(0.5) ? 12 : 14) : 13;
            static const int classes[] = { 703, 5, 5, 5, 10, 10, 16, 999 };
            race.condition = race.kind == 12 && race.raceNo < 9 ? (rng.chance(0.5) ? 703 : 5) : classes[rng.below(8)];
            // Overrides the class after it was drawn. 999 also leads prize1 to the amounts set by
            // grade.
            if (race.raceNo >= 11)
                race.condition = 999;
        }
        race.weightRule = race.kind == 11 || race.kind == 12 ? 3 : (race.raceNo >= 10 ? rng.range(1, 2) : 4);
        static const char *const symbols[] = { "000", "A01", "A03", "020", "N00", "001" };
        race.symbol = symbols[rng.below(6)];
    } else {
        race.kind = rng.chance(0.15) ? 12 : 13;
        race.condition = 0;
        race.weightRule = race.raceNo >= 11 ? 2 : 4;
        race.symbol = "000";
        race.conditionName = latin(kLocalClasses[race.kind == 12 ? 8 : rng.below(8)]);
        if (race.raceNo == 12)
            race.conditionName = latin(kLocalClasses[10]);
    }
    if (race.raceNo == 11 && central) {
        // Out of ten: A one, B two, C two, L one and E four.
        const int g = rng.below(10);
        race.grade = g == 0 ? 'A' : g <= 2 ? 'B' : g <= 4 ? 'C' : g == 5 ? 'L' : 'E';
    } else if (race.raceNo >= 9 && central) {
        race.grade = 'E';
    }
    // Named are the central races from 9 on, which all have a grade by now, and race 12
    // everywhere. In race 12 the index equals month - 1, so the list follows the year; race 11 in
    // January takes the last entry.
    if (race.grade != ' ' || race.raceNo == 12) {
        race.name = latin(kSpecialNames[(race.date.month() - 1 + race.raceNo) % 12]);
        race.shortName = race.name.left(5);
    }

    const bool left = leftHanded(race.course);
    if (jump) {
        static const int jumpDistances[] = { 2750, 2880, 3000, 3110, 3200, 3390 };
        race.distance = jumpDistances[rng.below(6)];
        race.track = rng.chance(0.5) ? 54 : 51;
    } else if (central && rng.chance(0.5)) {
        static const int turf[] = { 1200, 1400, 1600, 1800, 2000, 2200, 2400, 2500 };
        race.distance = turf[rng.below(8)];
        race.track = left ? (rng.chance(0.2) ? 12 : 11) : (rng.chance(0.2) ? 18 : 17);
        static const char *const variants[] = { "A ", "B ", "C " };
        // Uses no draw, so all turf races of a course on one day share the variant: block 2 with
        // kai 2 gives 4 % 3 = 1, "B ".
        race.courseVariant = variants[(blockOf(race.date) + day.kai) % 3];
    } else if (central) {
        static const int dirt[] = { 1000, 1150, 1200, 1400, 1600, 1700, 1800, 1900, 2100 };
        race.distance = dirt[rng.below(9)];
        race.track = left ? 23 : 24;
    } else {
        static const int dirt[] = { 800, 1000, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 2000, 2400 };
        race.distance = dirt[rng.below(11)];
        race.track = left ? 23 : 24;
    }
    race.postTime = postTimeOf(central, courseIndex, race.raceNo, race.course);
    race.weather = day.weather;
    race.turfGoing = day.turfGoing;
    race.dirtGoing = day.dirtGoing;
    // 999 has to be tested before the >= 700 branch, which would also catch it. Classes below 700
    // grow with their number: 5 gives 87000 and 16 gives 109000.
    race.prize1 = central ? (race.condition == 999 ? (race.grade == 'A' ? 1500000
                                     : race.grade == 'B'                ? 650000
                                     : race.grade == 'C'                ? 430000
                                                                        : 250000)
                          : race.condition >= 700  ? 55000
                                                   : 77000 + race.condition * 2000)
                          : 3000 + rng.below(20) * 500;

    race.fillRate = rng.range(45, 100);
    race.fillBlock = QByteArray::number(race.fillRate).rightJustified(3, '0');
    // Eighteen digits whatever the field size, which with the three of the rate keeps the block at
    // 21 characters.
    for (int i = 0; i < 18; ++i)
        race.fillBlock.append(static_cast<char>('0' + rng.below(10)));

    // runners
    const int birthYear = race.date.year() - (race.kind == 11 ? 2 : race.kind == 12 ? 3 : rng.range(3, 6));
    std::vector<int> jockeys(60);
    for (int i = 0; i < 60; ++i)
        jockeys[static_cast<size_t>(i)] = i;
    // Fisher-Yates shuffle, so no jockey rides twice in a race. Sixty entries cover the largest
    // field of 18.
    for (int i = 59; i > 0; --i)
        std::swap(jockeys[static_cast<size_t>(i)], jockeys[static_cast<size_t>(rng.below(i + 1))]);
    const int region = jockeyBase(race.course);
    for (int h = 1; h <= n; ++h) {
        Runner r;
        r.horseNo = h;
        const int serial = rng.range(1, 99999);
        // Four digits of year, one for central or local and five of serial: 2021, central, 42
        // gives 2021100042.
        r.pedigree
            = QByteArray::number(birthYear) + (central ? "1" : "4") + QByteArray::number(serial).rightJustified(5, '0');
        r.name = horseName(rng);
        r.age = race.date.year() - birthYear;
        r.sex = rng.chance(0.45) ? 2 : rng.chance(0.1) ? 3 : 1;
        r.coat = rng.range(1, 8);
        r.region = central ? rng.range(1, 2) : 3;
        const int jockeyIndex = jockeys[static_cast<size_t>(h - 1)];
        r.jockeyCode = region + jockeyIndex;
        // Derived from the code, not drawn, so a jockey keeps one name across races and days. 7
        // shares no factor with 40, so the first forty indexes give different surnames. The
        // trainer name below works likewise with 11.
        r.jockeyName = latin(kSurnames[(jockeyIndex * 7 + region / 100) % 40]);
        const int trainerIndex = rng.below(80);
        r.trainerCode = region + 500 + trainerIndex;
        r.trainerName = latin(kSurnames[(trainerIndex * 11 + 3) % 40]);
        r.ownerCode = rng.range(1, 999999);
        r.ownerName = latin(kSurnames[rng.below(40)]) + QStringLiteral("ホールディングス");
        r.weightCarried = race.kind == 18 ? 600 : (r.sex == 2 ? 540 : 560) - (race.kind == 11 ? 20 : 0);
        r.bodyWeight = rng.range(420, 540);
        // Integer division makes the change even and rounds towards zero: -11 becomes -10.
        r.bodyDiff = rng.range(-12, 12) / 2 * 2;
        r.ability = rng.normal();
        r.lateStyle = rng.range(1, 4);
        race.runners.append(r);
    }
    assignBrackets(race.runners);

    // scratches and exclusions
    for (Runner &r : race.runners) {
        const double u = rng.uniform();
        if (u < 0.012) {
            r.abnormal = 1;
            r.scratchedAfterSale = rng.chance(0.4);
        } else if (u < 0.015) {
            r.abnormal = rng.chance(0.5) ? 2 : 3;
            r.scratchedAfterSale = true;
        } else if (u < 0.020) {
            r.abnormal = 4;
        }
    }
}

} // namespace

// Counts code 4 as a starter, as live() excludes only 1 to 3. finishers() leaves it out, so the
// two can differ.
int Race::starters() const
{
    int n = 0;
    for (const Runner &r : runners) {
        if (r.live())
            ++n;
    }
    return n;
}

int Race::finishers() const
{
    int n = 0;
    for (const Runner &r : runners) {
        if (r.abnormal == 0)
            ++n;
    }
    return n;
}

// Eight digits of date, two of course and two of race: race 11 at course 06 on 6 January 2024 is
// 202401060611.
QByteArray Race::key12() const
{
    return date8() + course + QByteArray::number(raceNo).rightJustified(2, '0');
}

// Also knows courses outside the default calendar, such as 53 and 81 to 84. Text that is not a
// number reads as 0 and gives an empty region.
QByteArray regionOfCourse(const QByteArray &course)
{
    const int c = course.toInt();
    if (c >= 1 && c <= 10)
        return "JRA";
    switch (c) {
    case 42:
    case 43:
    case 44:
    case 45:
        return "NAN";
    case 30:
    case 58:
        return "HOK";
    case 35:
    case 36:
        return "IWA";
    case 46:
        return "KAN";
    case 47:
    case 48:
        return "TOK";
    case 50:
    case 51:
        return "HYO";
    case 53:
        return "FUK";
    case 54:
        return "KOC";
    case 55:
        return "SAG";
    case 81:
    case 82:
    case 83:
    case 84:
        return "BAN";
    default:
        return {};
    }
}

QByteArray regionFile(const QByteArray &region)
{
    // The position sets the file number: JRA is 101 and BAN is 111. Inserting a region would
    // rename those after it.
    static const char *const regions[]
        = { "JRA", "NAN", "HOK", "IWA", "KAN", "TOK", "HYO", "FUK", "KOC", "SAG", "BAN" };
    for (int i = 0; i < 11; ++i) {
        if (region == regions[i])
            return QByteArray::number(101 + i) + ".TXT";
    }
    return {};
}

bool isCentralCourse(const QByteArray &course)
{
    const int c = course.toInt();
    return c >= 1 && c <= 10;
}

// The order carries meaning: buildDay numbers the courses in it and puts the real-time events on
// the first one that races.
QList<QByteArray> defaultCourses()
{
    QList<QByteArray> list;
    for (int c = 1; c <= 10; ++c)
        list.append(QByteArray::number(c).rightJustified(2, '0'));
    for (const char *c : kLocalCourses)
        list.append(c);
    return list;
}

bool hasRacing(const QDate &date, const WorldOptions &options, bool centralOnly)
{
    int kai = 0, nichi = 0;
    for (const QByteArray &course : defaultCourses()) {
        if (!selected(course, options) || (centralOnly && !isCentralCourse(course)))
            continue;
        if (isCentralCourse(course) ? centralRacesOn(date, course, &kai, &nichi)
                                    : localRacesOn(date, course, &kai, &nichi))
            return true;
    }
    return false;
}

WorldDay buildDay(const QDate &date, const WorldOptions &options)
{
    WorldDay world;
    world.date = date;
    // Central and local courses are counted apart, and only those selected and racing that day.
    // The index staggers post times, so these depend on the course selection, while the random
    // draws do not.
    int centralIndex = 0, localIndex = 0;
    for (const QByteArray &course : defaultCourses()) {
        if (!selected(course, options))
            continue;
        CourseDay day;
        day.date = date;
        day.course = course;
        day.central = isCentralCourse(course);
        if (!(day.central ? centralRacesOn(date, course, &day.kai, &day.nichi)
                          : localRacesOn(date, course, &day.kai, &day.nichi)))
            continue;
        Rng rng(mixSeed(mixSeed(options.seed ^ 0x5EEDDA7EULL, dateKey(date)), courseKey(course)));
        const int month = date.month();
        const bool winter = month == 12 || month <= 2;
        // The last two kinds of weather have weight only from December to February. The + 1 turns
        // the index into codes 1 to 6.
        day.weather = rng.weighted(std::array<int, 6> { 45, 30, 12, 8, winter ? 3 : 0, winter ? 2 : 0 }) + 1;
        // Weather 3 worsens the going by two steps and 4 by one; with the extra random step the
        // worst is 1 + 2 + 1 = 4.
        const int wet = day.weather == 3 ? 2 : day.weather == 4 ? 1 : 0;
        day.turfGoing = std::clamp(1 + wet + (rng.chance(0.15) ? 1 : 0), 1, 4);
        day.dirtGoing = std::clamp(1 + wet + (rng.chance(0.2) ? 1 : 0), 1, 4);
        const int courseIndex = day.central ? centralIndex++ : localIndex++;
        for (int r = 1; r <= 12; ++r) {
            Race race;
            race.date = date;
            race.course = course;
            race.kai = day.kai;
            race.nichi = day.nichi;
            race.raceNo = r;
            race.central = day.central;
            drawRace(race, courseIndex, day, options);
            race.kai = day.kai;
            day.races.append(race);
        }
        world.courses.append(day);
    }

    // Applied after all races are drawn and from a separate Rng, so the real-time day differs from
    // an ordinary build of the same date only by these changes and the results that follow from
    // them.
    if (options.realtimeDay.isValid() && options.realtimeDay == date && !world.courses.isEmpty()) {
        // The day's changes happen on the first course (going) and its races.
        Rng rng(mixSeed(options.seed ^ 0xE7E27ULL, dateKey(date)));
        DayEvents &ev = world.events;
        ev.active = true;
        CourseDay &day = world.courses.first();
        ev.eventCourse = day.course;
        ev.goingCourse = day.course;
        ev.weather = 3;
        ev.oldTurf = day.turfGoing;
        ev.oldDirt = day.dirtGoing;
        // Going stops at 4, so a course already there announces the same value again.
        ev.newTurf = qMin(4, day.turfGoing + 1);
        ev.newDirt = qMin(4, day.dirtGoing + 1);
        ev.goingTime = day.races[5].postTime; // announced just as race 6 goes off
        // These race numbers may coincide, as the post time, jockey and course changes touch
        // different fields. The scratching stays within races 2 to 6.
        ev.postChangeRace = rng.range(7, 12);
        ev.scratchRace = rng.range(2, 6);
        ev.jockeyRace = rng.range(7, 12);
        ev.courseChangeRace = 8;
        for (Race &race : day.races) {
            // Race 6 itself already gets the new weather and going, since goingTime is its own
            // post time.
            if (race.postTime >= ev.goingTime) {
                race.weather = ev.weather;
                race.turfGoing = ev.newTurf;
                race.dirtGoing = ev.newDirt;
            }
        }
        Race &tc = day.races[ev.postChangeRace - 1];
        tc.prevPostTime = tc.postTime;
        // Goes through minutes so that the hour carries: 1555 plus 10 becomes 1605.
        int minutes = (tc.postTime / 100) * 60 + tc.postTime % 100 + 10;
        tc.postTime = (minutes / 60) * 100 + minutes % 60;
        Race &av = day.races[ev.scratchRace - 1];
        ev.scratchHorse = rng.range(1, av.registered());
        Runner &scratched = av.runners[ev.scratchHorse - 1];
        scratched.abnormal = 1;
        scratched.scratchedAfterSale = true;
        Race &jc = day.races[ev.jockeyRace - 1];
        ev.jockeyHorse = rng.range(1, jc.registered());
        Runner &changed = jc.runners[ev.jockeyHorse - 1];
        changed.prevJockeyCode = changed.jockeyCode;
        changed.prevJockeyName = changed.jockeyName;
        changed.jockeyCode = jockeyBase(day.course) + 90;
        changed.jockeyName = QStringLiteral("代騎手");
        Race &cc = day.races[ev.courseChangeRace - 1];
        cc.prevDistance = cc.distance;
        cc.prevTrack = cc.track;
        // A turf race moves to dirt over the same distance and loses its variant; any other race
        // keeps its track and runs 100 m longer.
        if (cc.track >= 10 && cc.track <= 22) {
            cc.track = leftHanded(cc.course) ? 23 : 24;
            cc.courseVariant = "  ";
        } else {
            cc.distance = cc.distance + 100;
        }
    }
    // Last, because the scratching, the new going and the changed course all feed into the result.
    for (CourseDay &day : world.courses) {
        for (Race &race : day.races)
            drawResult(race, options.seed);
    }
    return world;
}

} // namespace mirvek::feedgen
