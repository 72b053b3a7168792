/*
 * Turns fixed-width bet records into numbered form fields, page by page. A convert function takes
 * the leading records of the right length, encodes each with its position on the page, stores the
 * code with its position and record index, and then writes the page body. When no record qualifies
 * it returns reason 1; when one record fails to encode it drops the pages built so far and returns
 * reason 900. The remaining functions split a bet string, classify records, build a sort key and
 * escape form values.
 */
#include "cardvote/betrecords.h"

#include <QUrl>

namespace mirvek::cardvote {

namespace {

// Accepts ASCII digits only, unlike QChar::isDigit, which also takes full-width digits.
bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Returns -1 for an empty or non-numeric field, so callers can tell it from a real 0. The fields
// passed here have at most five digits, so toInt cannot overflow.
int digitsValue(QStringView text)
{
    return allDigits(text) ? text.toInt() : -1;
}

// Runs of four flags become one upper-case hex digit, the first flag the highest bit.
QString flagsToHex(const QString &flags)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(flags.size() / 4 + 1);
    // A rest of fewer than four flags is dropped, so callers pad to a multiple of four first.
    // "0110" gives 6.
    for (qsizetype i = 0; i + 3 < flags.size(); i += 4) {
        int value = 0;
        for (int b = 0; b < 4; ++b)
            value = value * 2 + (flags.at(i + b) == QLatin1Char('1') ? 1 : 0);
        out += QLatin1Char(digits[value]);
    }
    return out;
}

// An empty string passes too; callers check the record length before they cut the mask out.
bool isMask(QStringView mask)
{
    for (QChar c : mask) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return false;
    }
    return true;
}

// Gives lower-case digits, unlike flagsToHex: 300 becomes "012c". Callers limit units to 0xFFFF,
// which keeps the width at four.
QString stakeHex(int units)
{
    return QStringLiteral("%1").arg(units, 4, 16, QLatin1Char('0'));
}

QByteArray fieldName(int index, bool threeDigits)
{
    return QByteArray::number(index).rightJustified(threeDigits ? 3 : 2, '0');
}

// The records up to the first one of the wrong length: what follows it is not read.
QList<int> leadingRecords(const QStringList &records, qsizetype length)
{
    QList<int> valid;
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).size() != length)
            break;
        valid << i;
    }
    return valid;
}

// The three lists grow together, so one index refers to the same bet in all of them.
void addBet(BetPage &page, const QString &bet, int position, int recordIndex)
{
    page.encoded << bet;
    page.positions << QStringLiteral("%1").arg(position, 2, 10, QLatin1Char('0'));
    page.recordIndexes << recordIndex;
}

// Every field of the form is posted; those without a bet carry "0".
void appendPageFields(BetPage &page, int names, bool threeDigits)
{
    for (int n = 1; n <= names; ++n) {
        page.body += fieldName(n, threeDigits) + '=';
        page.body += n <= page.encoded.size() ? page.encoded.at(n - 1).toLatin1() : QByteArray("0");
        page.body += '&';
    }
}

} // namespace

int weekdayDigit(const QDate &date)
{
    // Qt counts Monday as 1 to Sunday as 7; this turns it into Sunday 1, Monday 2, up to Saturday
    // 7.
    return date.dayOfWeek() % 7 + 1;
}

// The record holds month and day but no year, so the caller supplies it. A non-numeric part
// becomes -1 and gives an invalid date, as does 0229 outside a leap year.
QDate recordDate(const QString &record, int year)
{
    if (record.size() < 5)
        return {};
    const int month = digitsValue(QStringView(record).mid(1, 2));
    const int day = digitsValue(QStringView(record).mid(3, 2));
    return QDate(year, month, day);
}

QString ipatVenueCode(int course)
{
    switch (course) {
    case 30:
        return QStringLiteral("38");
    case 35:
        return QStringLiteral("49");
    case 36:
        return QStringLiteral("50");
    case 42:
        return QStringLiteral("56");
    case 43:
        return QStringLiteral("57");
    case 44:
        return QStringLiteral("61");
    case 45:
        return QStringLiteral("62");
    case 46:
        return QStringLiteral("67");
    case 47:
        return QStringLiteral("66");
    case 48:
        return QStringLiteral("26");
    case 50:
        return QStringLiteral("13");
    case 51:
        return QStringLiteral("14");
    case 54:
        return QStringLiteral("78");
    case 55:
        return QStringLiteral("80");
    // An unlisted course adds nothing to the bet, which then has 27 characters instead of 29 and
    // is refused by convertCardBets.
    default:
        return {};
    }
}

QString selectionCode(const QString &masks, bool lastFlag)
{
    // Two extra flags bring the 54 masks to 56, which makes 14 hex digits. lastFlag is the lowest
    // bit of the last digit: masks ending in "01" with the flag set end in "0101", so 5.
    return flagsToHex(masks + QLatin1Char('0') + (lastFlag ? QLatin1Char('1') : QLatin1Char('0')));
}

QString encodeCardBet(const QString &record, int position, bool umaca, int year)
{
    if (record.size() != kCardRecordLength || position < 1 || position > 255)
        return {};
    // Zero-based layout: month 1-2, day 3-4, course 5-6, race 7-8, single characters at 9 and 10,
    // masks 11-64, stake 65-69, single characters at 70 and 71.
    const QStringView r(record);
    const int course = digitsValue(r.mid(5, 2));
    const int race = digitsValue(r.mid(7, 2));
    const int stake = digitsValue(r.mid(65, 5));
    const QDate date = recordDate(record, year);
    const QString masks = record.mid(11, 54);
    if (course < 1 || race < 1 || race > 12 || stake < 0 || stake > 0xFFFF || !date.isValid() || !isMask(masks))
        return {};
    // The course is written as one hex digit here, so 10 becomes "A".
    if (umaca && course > 10)
        return {};
    QString out;
    out += QLatin1Char('1');
    out += record.at(70);
    // Two digits only up to 99; a higher position makes the bet longer and fails the length check
    // in convertCardBets.
    out += QStringLiteral("%1").arg(position, 2, 10, QLatin1Char('0'));
    out += umaca ? QString::number(course, 16).toUpper() : QStringLiteral("0");
    out += QString::number(race, 16).toUpper();
    out += QString::number(weekdayDigit(date));
    out += record.at(9);
    out += record.at(10);
    out += selectionCode(masks, record.at(71) == QLatin1Char('1'));
    out += stakeHex(stake);
    if (!umaca)
        out += ipatVenueCode(course);
    return out;
}

QString win5CodeCharacter()
{
    return QStringLiteral("5");
}

// The 35 characters are 6 for the head, 23 hex digits from 90 masks plus two padding flags, "00",
// and 4 for the stake. weekday must be a single digit or the length no longer fits.
QString encodeWin5Bet(const QString &record, int position, int weekday)
{
    if (record.size() != kWin5RecordLength || position < 1 || position > 255)
        return {};
    const QString masks = record.mid(11, 90);
    const int stake = digitsValue(QStringView(record).mid(101, 4));
    if (!isMask(masks) || stake < 0 || stake > 0xFFFF)
        return {};
    QString out;
    out += QLatin1Char('1');
    out += win5CodeCharacter();
    out += QStringLiteral("%1").arg(position, 2, 10, QLatin1Char('0'));
    // The site's two further head characters: the weekday of the first leg and "0".
    out += QString::number(weekday);
    out += QLatin1Char('0');
    out += flagsToHex(masks + QStringLiteral("00")) + QStringLiteral("00");
    out += stakeHex(stake);
    return out;
}

QStringList splitCardBetString(const QString &bets)
{
    QStringList records;
    // The division rounds down, so a tail shorter than one record is left out.
    const qsizetype count = bets.size() / kCardRecordLength;
    for (qsizetype i = 0; i < count; ++i)
        records << bets.mid(i * kCardRecordLength, kCardRecordLength);
    return records;
}

Conversion convertCardBets(const QStringList &records, bool umaca, int year)
{
    Conversion result;
    const QList<int> valid = leadingRecords(records, kCardRecordLength);
    if (valid.isEmpty()) {
        result.reason = 1;
        result.logLine = QStringLiteral("有効な投票が存在しない");
        return result;
    }
    const int perPage = umaca ? kUmacaFieldCount : kIpatBetsPerPage;
    const int names = umaca ? kUmacaFieldCount : kIpatBetsPerPage;
    for (int start = 0; start < valid.size(); start += perPage) {
        BetPage page;
        const int end = std::min<int>(start + perPage, static_cast<int>(valid.size()));
        for (int k = start; k < end; ++k) {
            // Positions restart at 1 on each page. One record more than perPage gives a second
            // page with that bet at position 1 and "0" in its other fields.
            const int position = k - start + 1;
            const QString &record = records.at(valid.at(k));
            const QString bet = encodeCardBet(record, position, umaca, year);
            const int expected = umaca ? 27 : 29;
            if (bet.isEmpty()) {
                result.reason = 900;
                result.logLine = QStringLiteral("パラメタの長さが不正");
                result.pages.clear();
                return result;
            }
            // Catches what encodeCardBet lets through, such as a course without a venue code; the
            // log line then names the record.
            if (bet.size() != expected) {
                result.reason = 900;
                result.logLine = QStringLiteral("パラメタの変換後、不正な長さとなった:") + record;
                result.pages.clear();
                return result;
            }
            addBet(page, bet, position, valid.at(k));
        }
        appendPageFields(page, names, umaca);
        result.pages << page;
    }
    // Set only once all pages are built, so the error returns leave it untouched.
    result.count = static_cast<int>(valid.size());
    return result;
}

Conversion convertWin5Bets(const QStringList &records, int weekday)
{
    Conversion result;
    const QList<int> valid = leadingRecords(records, kWin5RecordLength);
    if (valid.isEmpty()) {
        result.reason = 1;
        result.logLine = QStringLiteral("有効な投票が存在しない");
        return result;
    }
    for (int start = 0; start < valid.size(); start += kWin5BetsPerPage) {
        BetPage page;
        const int end = std::min<int>(start + kWin5BetsPerPage, static_cast<int>(valid.size()));
        for (int k = start; k < end; ++k) {
            const int position = k - start + 1;
            const QString &record = records.at(valid.at(k));
            const QString bet = encodeWin5Bet(record, position, weekday);
            // An empty bet has size 0, so this one test covers both refused records and wrong
            // lengths; the log line tells them apart.
            if (bet.size() != 35) {
                result.reason = 900;
                result.logLine = bet.isEmpty() ? QStringLiteral("パラメタの長さが不正")
                                               : QStringLiteral("パラメタの変換後、不正な長さとなった:") + record;
                result.pages.clear();
                return result;
            }
            addBet(page, bet, position, valid.at(k));
        }
        // The number of fields is independent of kWin5BetsPerPage: fields beyond the bets are
        // posted as "0".
        appendPageFields(page, kUmacaFieldCount, true);
        result.pages << page;
    }
    result.count = static_cast<int>(valid.size());
    return result;
}

bool isNagashiRecord(const QString &record)
{
    return record.size() > 9 && (record.at(9) == QLatin1Char('3') || record.at(9) == QLatin1Char('6'));
}

// The 90 masks from index 11 form five groups of 18, and index 83 starts the last one. The record
// qualifies when that group has more than one flag set.
bool isNagashiWin5Record(const QString &record)
{
    return record.size() >= 101 && record.mid(83, 18).count(QLatin1Char('1')) > 1;
}

QString nagashiSortKey(const QString &record)
{
    if (record.size() < 65)
        return record;
    const QChar code = record.at(10);
    QChar mapped = code;
    // Reverses the order of codes 1 to 8: '1' becomes '9', '3' becomes '7' and '8' becomes '2', so
    // higher codes sort first. Other codes stay as they are, and the masks decide between equal
    // codes.
    if (code >= QLatin1Char('1') && code <= QLatin1Char('8'))
        mapped = QChar(u'0' + (10 - (code.unicode() - u'0')));
    return QString(mapped) + record.mid(11, 54);
}

QByteArray formValue(const QString &value)
{
    // Encodes the UTF-8 bytes of the value, so a space becomes %20, not '+'.
    return QUrl::toPercentEncoding(value);
}

} // namespace mirvek::cardvote
