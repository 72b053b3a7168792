/*
 * Collects stateless helpers for comma texts, bet arithmetic, dates, display text and files.
 * Stakes are calculated in 64 bits with ratios scaled by kFixedOne and are narrowed to int only at
 * the end. Date parsers report failure through their result, and the folder cleaners carry on
 * after a failure and return false at the end. Two functions reach beyond their arguments:
 * waitWhilePumping runs pending events, and fixFormats changes the default locale of the whole
 * process.
 */
#include "app/utils.h"

#include <algorithm>
#include <climits>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QThread>

#include "base/eventpump.h"
#include "base/messenger.h"
#include "base/sjis.h"

namespace mirvek {

namespace {
// Control characters count as blank, but the full-width space (0x3000) does not, so it neither
// forces quotes nor separates fields.
bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}
} // namespace

QString joinCommaText(const QStringList &fields)
{
    QString out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        const QString &f = fields[i];
        bool quote = false;
        for (QChar c : f) {
            if (isBlank(c) || c == QLatin1Char(',') || c == QLatin1Char('"')) {
                quote = true;
                break;
            }
        }
        if (quote) {
            QString inner = f;
            // Doubling lets splitCommaText tell an inner quote from the closing one: the field 5"
            // is written as "5""".
            inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out += QLatin1Char('"') + inner + QLatin1Char('"');
        } else {
            out += f;
        }
    }
    return out;
}

QStringList splitCommaText(const QString &text)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    auto skipBlanks = [&] {
        while (pos < n && isBlank(text[pos]))
            ++pos;
    };
    skipBlanks();
    if (pos >= n)
        return out;
    // Each pass starts with pos below n on a non-blank character, which makes reading text[pos]
    // valid. In "a,,b" the second pass starts on a comma, so it yields an empty field and the
    // comma is consumed below.
    while (true) {
        QString field;
        if (text[pos] == QLatin1Char('"')) {
            ++pos;
            while (pos < n) {
                if (text[pos] == QLatin1Char('"')) {
                    // Two quotes in a row stand for one literal quote. If no closing quote
                    // follows, the field takes the rest of the text.
                    if (pos + 1 < n && text[pos + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += text[pos++];
            }
        } else {
            const qsizetype start = pos;
            while (pos < n && text[pos] != QLatin1Char(',') && !isBlank(text[pos]))
                ++pos;
            field = text.mid(start, pos - start);
        }
        out << field;
        skipBlanks();
        // The comma is optional: blanks alone also separate fields, so "a b" gives a and b, just
        // as "a , b" does.
        if (pos < n && text[pos] == QLatin1Char(',')) {
            ++pos;
            skipBlanks();
            if (pos >= n) {
                out << QString();
                break;
            }
        } else if (pos >= n) {
            break;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Combinations and stakes

qint64 combinationCount(BetType type, int runners)
{
    const qint64 n = runners;
    // Switching on the number sends a value outside 1 to 8 to the default, which gives 0.
    switch (static_cast<int>(type)) {
    case 1:
    case 2:
        return n;
    case 3:
        // Eight brackets: up to 8 runners each has its own, then brackets fill up.
        if (n < 2)
            return 0;
        if (n <= 8)
            return n * (n - 1) / 2;
        // Eight brackets give 28 mixed pairs, and each runner beyond the eighth adds one pair
        // within a bracket: 28 + (n - 8) = n + 20, so 35 for 15 runners. From 16 on every bracket
        // can form its own pair, giving 28 + 8 = 36.
        if (n <= 15)
            return n + 20;
        return 36;
    case 4:
    case 5:
        return n < 2 ? 0 : n * (n - 1) / 2;
    case 6:
        return n < 2 ? 0 : n * (n - 1);
    case 7:
        // Multiplying before dividing keeps the result exact, since three consecutive integers
        // always have a product divisible by 6; 18 runners give 816.
        return n <= 2 ? 0 : n * (n - 1) * (n - 2) / 6;
    case 8:
        return n <= 2 ? 0 : n * (n - 1) * (n - 2);
    default:
        return 0;
    }
}

namespace {
qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division truncates towards zero, so a negative inexact quotient needs one more step
    // down: -150 / 100 is -1, and the floor is -2. Callers pass a positive divisor.
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

qint64 ceilDiv(qint64 a, qint64 b)
{
    // Rounding the negated value down rounds the original up: 150 / 100 becomes -(-2) = 2.
    return -floorDiv(-a, b);
}

int clampYen(qint64 v)
{
    // Amounts beyond the int range stick at its limits instead of wrapping.
    return static_cast<int>(std::clamp<qint64>(v, INT_MIN, INT_MAX));
}

// 100 yen in the scale of amount × FixedPoint4 ratio.
constexpr qint64 kHundredScaled = 100 * kFixedOne;
} // namespace

int stakeByRatio(int mode, int amount, FixedPoint4 ratio)
{
    if (mode == 0)
        return amount;
    if (mode != 1)
        return 0;
    // The amount is widened before multiplying, so the product cannot overflow an int. For 12345
    // yen at 0.05: 12345 × 500 = 6172500, which holds 6 whole units of 1000000, giving 600 yen.
    const qint64 stake = floorDiv(static_cast<qint64>(amount) * ratio, kHundredScaled) * 100;
    // The minimum applies even to an amount of 0, which gives 100 in this mode.
    return stake < 100 ? 100 : clampYen(stake);
}

int stakeRounding(int mode, int amount, int rounding, FixedPoint4 ratio)
{
    // Rounding is held back until the raw value is complete. With 100 yen and a ratio of 123400,
    // raw is 12340000, or 12.34 units: 1300 yen rounded up, 1200 down and 1200 to the nearest. An
    // unknown mode leaves raw at 0, and so the result too.
    qint64 raw = 0; // yen × 10000
    if (mode == 0)
        raw = static_cast<qint64>(amount) * kFixedOne;
    else if (mode == 1)
        raw = qMax(static_cast<qint64>(amount) * ratio, kHundredScaled);
    qint64 units = 0;
    if (rounding == 0)
        units = ceilDiv(raw, kHundredScaled);
    else if (rounding == 1)
        units = floorDiv(raw, kHundredScaled);
    else
        units = floorDiv(2 * raw + kHundredScaled, 2 * kHundredScaled); // halves upward
    return clampYen(units * 100);
}

double impliedProbability(double odds)
{
    return odds == 0 ? 0.0 : 100.0 / odds;
}

double expectedValue(double odds, double probabilityPercent)
{
    // With odds of 2.5 and a probability of 50, the implied probability is 40 and the result 50 /
    // 40 × 100 = 125. The zero test avoids dividing by zero.
    return odds == 0 ? 0.0 : probabilityPercent / (100.0 / odds) * 100.0;
}

// ---------------------------------------------------------------------------
// HorseMask

QString horseMaskNumbers(const HorseMask &mask)
{
    QStringList numbers;
    // A mask shorter than 18 characters is read only to its end, and an empty one gives an empty
    // text.
    const qsizetype n = qMin<qsizetype>(mask.size(), 18);
    for (qsizetype i = 0; i < n; ++i) {
        if (mask[i] == QLatin1Char('1'))
            numbers << QString::number(i + 1);
    }
    return numbers.join(QLatin1Char(','));
}

int horseMaskCount(const HorseMask &mask)
{
    return static_cast<int>(mask.left(18).count(QLatin1Char('1')));
}

QString reorderLocalSelection(const QString &method, const QString &selection)
{
    bool ok = false;
    int m = method.trimmed().toInt(&ok);
    // 99 lies beyond every range tested below, so an unreadable method ends in the empty result.
    if (!ok)
        m = 99;
    // The groups start 24 characters apart but only 18 are taken, so the six between them are
    // dropped. A selection that is too short gives shorter or empty groups.
    const QString a = selection.mid(0, 18);
    const QString b = selection.mid(24, 18);
    const QString c = selection.mid(48, 18);
    if (m < 3)
        return a + b + c;
    if (m <= 5)
        return a + c + b;
    if (m <= 8)
        return a + b + c;
    return {};
}

// ---------------------------------------------------------------------------
// Dates

QDate racingDay(const QDateTime &moment)
{
    const QDate d = moment.date();
    return moment.time().hour() < 18 ? d : d.addDays(1);
}

bool isValidDate(int year, int month, int day)
{
    // The month must be checked before it indexes the table below.
    if (year <= 0 || month <= 0 || day <= 0 || month > 12)
        return false;
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 400 == 0) || (year % 4 == 0 && year % 100 != 0);
    const int last = (month == 2 && leap) ? 29 : days[month - 1];
    return day <= last;
}

bool parseYmd(const QString &text, QDate *date)
{
    // A part that cannot be read becomes 0, which isValidDate rejects. Characters after the eighth
    // are ignored, so a longer timestamp still yields its date.
    const auto part = [&](qsizetype pos, qsizetype len) {
        bool ok = false;
        const int v = text.mid(pos, len).toInt(&ok);
        return ok ? v : 0;
    };
    const int y = part(0, 4), m = part(4, 2), d = part(6, 2);
    const bool valid = isValidDate(y, m, d);
    // Passing a null pointer just validates the text.
    if (date)
        *date = valid ? QDate(y, m, d) : QDate();
    return valid;
}

bool periodStart(int year, int month, int day, QDate *date)
{
    QDate result;
    // The tests run from year to day, and the first match decides: with month 0 the day is not
    // looked at, even if it is impossible. Negative years also land on the 1986 start.
    if (year <= 1985)
        result = QDate(1986, 1, 1);
    else if (month == 0)
        result = QDate(year, 1, 1);
    else if (day == 0)
        result = isValidDate(year, month, 1) ? QDate(year, month, 1) : QDate();
    else
        result = isValidDate(year, month, day) ? QDate(year, month, day) : QDate();
    if (date)
        *date = result;
    return result.isValid();
}

bool periodEnd(int year, int month, int day, QDate *date)
{
    QDate result;
    // Unlike in periodStart, a negative year is invalid here. The last day of a month comes from
    // stepping to the next month and back one day: February 2024 goes to 1 March, then to 29
    // February.
    if (year == 0)
        result = QDate(2099, 12, 31);
    else if (year < 0)
        result = QDate();
    else if (month == 0)
        result = QDate(year, 12, 31);
    else if (day == 0)
        result = isValidDate(year, month, 1) ? QDate(year, month, 1).addMonths(1).addDays(-1) : QDate();
    else
        result = isValidDate(year, month, day) ? QDate(year, month, day) : QDate();
    if (date)
        *date = result;
    return result.isValid();
}

void waitWhilePumping(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // Slots may run during the wait, so callers must cope with their state changing meanwhile.
    // Pumping can overrun the deadline; the clamp then turns the negative remainder into a nap of
    // 0 rather than a huge unsigned one. A wait of 0 or less returns without pumping.
    while (clock.elapsed() < ms) {
        pumpEvents();
        // Short naps keep the wait from burning a whole core.
        QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(ms - clock.elapsed(), 0, 5)));
    }
}

QString formatDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

QString formatTime(const QTime &time)
{
    return time.toString(QStringLiteral("h:mm:ss"));
}

// ---------------------------------------------------------------------------
// Text

QString trimText(const QString &text)
{
    return sjis::trimText(text);
}

bool isIntegerText(const QString &text)
{
    bool ok = false;
    text.trimmed().toInt(&ok, 10);
    return ok;
}

QString fullWidthSpaces(int n)
{
    return n > 0 ? QString(n, QChar(0x3000)) : QString();
}

QString decimalCut(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    // The extra digit is itself rounded by the formatting: with one decimal, 1.29 gives 1.2, but
    // 1.999 becomes 2.00 and then 2.0.
    QString text = QString::asprintf("%.*f", decimals + 1, value);
    text.chop(1);
    // With no decimals the dropped digit leaves a bare point: 12.7 becomes "12." and then "12".
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString thousands(qint64 value)
{
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also covers the lowest qint64, whose magnitude does not fit
    // the signed type.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    QString digits = QString::number(magnitude);
    // Working from the right keeps the remaining positions valid: 1234567 becomes 1234,567 and
    // then 1,234,567. Stopping at 0 avoids a leading comma.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

// ---------------------------------------------------------------------------
// HTML

namespace {
const QString kOrangeOpen = QStringLiteral("<b><span style=\"color: #ff9900;\">");
const QString kRedOpen = QStringLiteral("<b><span style=\"color: #ff0000;\">");
const QString kClose = QStringLiteral("</span></b>");

QString highlight(const QString &text, bool upper, bool lower)
{
    // The upper test must come first, because a value that reaches the upper threshold also passes
    // the lower one.
    if (upper)
        return kOrangeOpen + text + kClose;
    if (lower)
        return kRedOpen + text + kClose;
    return text;
}
} // namespace

QString htmlDiv(const QString &text)
{
    return QStringLiteral("<div>") + text + QStringLiteral("</div>");
}

QString htmlMoney(qint64 amount, BetType betType)
{
    const int type = static_cast<int>(betType);
    // Row type - 1 holds the upper and the lower threshold. For type 1, 4500 yen is orange, 1500
    // to 4499 is red and less is plain; types outside 1 to 8 return before the table is indexed.
    static const qint64 thresholds[8][2] = { { 4500, 1500 }, { 1500, 500 }, { 6000, 2000 }, { 15000, 5000 },
        { 4500, 1500 }, { 30000, 10000 }, { 30000, 10000 }, { 300000, 100000 } };
    const QString text = thousands(amount) + QStringLiteral("円");
    if (type < 1 || type > 8)
        return text;
    return highlight(text, amount >= thresholds[type - 1][0], amount >= thresholds[type - 1][1]);
}

QString htmlPercent(double percent)
{
    // The colour depends on the uncut value, while the text shows the cut one.
    return highlight(decimalCut(percent, 1) + QStringLiteral("％"), percent >= 1000, percent >= 100);
}

// ---------------------------------------------------------------------------
// Files and folders

bool deleteFilesIn(const QString &folder)
{
    bool ok = true;
    // Hidden and system entries must be requested explicitly, or they would be left behind. A
    // missing folder lists nothing and counts as success.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &f : files) {
        QFile file(f.absoluteFilePath());
        // A read-only file is made writable first, as the classic delete did.
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
        // remove() stands before the &&, so an earlier failure does not keep later files from
        // being deleted.
        ok = file.remove() && ok;
    }
    return ok;
}

bool emptyFolderTree(const QString &folder)
{
    bool ok = deleteFilesIn(folder);
    const QFileInfoList dirs = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &d : dirs) {
        // Each direct subfolder moves as a whole with its contents. Only when that fails is it
        // deleted for good.
        if (QFile::moveToTrash(d.absoluteFilePath()))
            continue;
        ok = QDir(d.absoluteFilePath()).removeRecursively() && ok;
    }
    return ok;
}

bool ensureFile(const QString &path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // Returning here protects existing content, since opening with WriteOnly would truncate the
    // file.
    if (info.exists())
        return true;
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

bool checkDrive(QChar letter, Messenger *messenger)
{
    const char16_t c = letter.unicode();
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
#ifdef Q_OS_WIN
        // A letter without a ready volume gives false with no message; only a non-letter is
        // reported through the messenger.
        const QStorageInfo drive(QString(letter) + QStringLiteral(":/"));
        return drive.isValid() && drive.bytesTotal() > 0;
#else
        return true;
#endif
    }
    if (messenger)
        messenger->error(QString(letter) + QStringLiteral("は無効なドライブです"));
    return false;
}

bool checkPathDrive(const QString &path, Messenger *messenger)
{
    // Only a colon in second place marks a drive, so relative and network paths pass unchecked.
    if (path.size() >= 2 && path[1] == QLatin1Char(':'))
        return checkDrive(path[0], messenger);
    return true;
}

void fixFormats()
{
    // Affects default-constructed QLocale objects made from now on; existing ones keep their
    // locale, so this belongs before any formatting.
    QLocale::setDefault(QLocale::c());
}

} // namespace mirvek
