/*
 * Turns a voting log line into a record, works out which combinations it bought, settles them
 * against the race's payout record and writes the result back as a line. Parsing comes first,
 * because the later steps rely on the extended field list and the cut masks. Settlement expands
 * the masks itself, and the line writer only uses a record marked settled. The text functions read
 * the same masks, so what is displayed matches what was counted.
 */
#include "history/historyrecord.h"

#include <algorithm>

#include "app/codes.h"
#include "app/utils.h"
#include "autovote/votinglog.h"
#include "race/payouts.h"

namespace mirvek {

namespace {

// Program method codes 1..13; 0 is a single bet and has no name.
const char *const methodNames[] = { "", "ﾌｫｰﾒｰｼｮﾝ", "BOX", "流し", "1着流し", "2着流し", "3着流し", "1-2着流し",
    "1-3着流し", "2-3着流し", "軸1頭流し", "軸2頭流し", "軸1頭流しマルチ", "軸2頭流しマルチ" };

// Blank or unreadable text counts as 0, so a damaged field does not stop the line from being read.
int number(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Position i stands for number i + 1, so "0101" gives 2 and 4. Marks at or beyond highest are
// ignored: of a local mask's 24 positions only the first 16 count.
QList<int> maskNumbers(const QString &mask, int highest)
{
    QList<int> out;
    for (int i = 0; i < mask.size() && i < highest; ++i) {
        if (mask[i] == QLatin1Char('1'))
            out << i + 1;
    }
    return out;
}

// For these two types 1-2 and 2-1 are different bets; for the others they are the same one.
bool ordered(int betType)
{
    return betType == 6 || betType == 8;
}

// Also the number of filled masks a line of this type needs before it buys anything.
int horsesOf(int betType)
{
    return betType <= 2 ? 1 : betType <= 6 ? 2 : 3;
}

} // namespace

bool parseHistoryLine(const QString &text, HistoryRecord *record)
{
    VotingLogLine line = VotingLogLine::parse(text);
    const VotingLogLine::Kind kind = line.kind();
    // WIN5 lines live in their own day files; other tags are no bets.
    if (kind != VotingLogLine::Kind::Central && kind != VotingLogLine::Kind::Local)
        return false;
    // Must happen before the fields are copied: settledLine later assigns positions up to 21 and
    // would run past the end of a shorter list.
    line.extend(VotingLogLine::HistoryFieldCount);
    HistoryRecord &r = *record;
    r = HistoryRecord {};
    r.fields = line.fields();
    r.tag = r.fields.value(HistoryRecord::Tag);
    r.local = kind == VotingLogLine::Kind::Local;
    r.raceDate = line.raceDate();
    r.course = line.courseCode();
    r.raceNo = number(line.field(HistoryRecord::RaceNo));
    const int betKind = number(line.field(HistoryRecord::BetKind));
    if (r.local) {
        // Local lines carry the voting order (with 枠単, which has no data-order type) and the
        // local betting method.
        const int data = int(voteToDataBetType(VoteBetType(betKind)));
        // The raw bet kind stays in fields, which is how the later functions still recognise 枠単
        // after its type has become 0.
        r.betType = data >= 1 && data <= 8 ? data : 0;
        r.method = number(localToProgramMethod(line.field(HistoryRecord::Method), line.field(HistoryRecord::Method)));
    } else {
        r.betType = betKind >= 1 && betKind <= 8 ? betKind : 0;
        r.method = number(line.field(HistoryRecord::Method));
    }
    r.multi = line.field(HistoryRecord::Multi).trimmed() == QLatin1String("1");
    const int width = r.local ? 24 : 18;
    const QString masks = line.masks();
    // The three masks stand back to back in one text. A text that is too short yields empty masks,
    // which select nothing.
    for (int m = 0; m < 3; ++m)
        r.masks[m] = masks.mid(m * width, width);
    r.units = std::max(0, number(line.field(HistoryRecord::Units)));
    return true;
}

QList<std::array<int, 3>> historyCombinations(const HistoryRecord &r)
{
    QList<std::array<int, 3>> out;
    int type = r.betType;
    // Local 枠単 has no data-order type (and no payout column), but what it bought still counts.
    const bool bracketExacta = type == 0 && r.local && number(r.fields.value(HistoryRecord::BetKind)) == 4;
    // Borrowing type 6 gives pairs of two numbers kept in the order bought. Only the local
    // variable changes; the record's betType stays 0, so settlement does not look up a payout.
    if (bracketExacta)
        type = 6;
    if (type < 1 || type > 8)
        return out;
    const int highest = r.local ? 16 : 18;
    // The masks that select something, in order: a single two-horse line fills masks 1 and 2, a
    // central 流し line masks 1 and 3, a local one masks 1 and 2.
    QList<QList<int>> picks;
    for (const QString &m : r.masks) {
        const QList<int> n = maskNumbers(m, highest);
        if (!n.isEmpty())
            picks << n;
    }
    const int need = horsesOf(type);
    if (picks.size() < need)
        return out;
    auto add = [&out, type](std::array<int, 3> c, int count) {
        // Only the first count entries are sorted, so the padding zero stays last: {5, 3, 0}
        // becomes {3, 5, 0}, not {0, 3, 5}.
        if (!ordered(type))
            std::sort(c.begin(), c.begin() + count);
        if (!out.contains(c))
            out << c;
    };
    if (need == 1) {
        // A 単勝 or 複勝 line names one horse; several marked positions are several bets.
        for (int a : picks[0])
            add({ a, 0, 0 }, 1);
    } else if (need == 2) {
        // With picks {1, 2} and {1, 2, 3}, type 5 gives 1-2, 1-3 and 2-3, since 2-1 sorts into a
        // duplicate. Type 6 gives four pairs, because 2-1 stays separate.
        for (int a : picks[0])
            for (int b : picks[1])
                if (a != b || type == 3 || bracketExacta) // bracket bets allow a pair within one bracket
                    add({ a, b, 0 }, 2);
    } else {
        for (int a : picks[0])
            for (int b : picks[1])
                for (int c : picks[2])
                    if (a != b && b != c && a != c)
                        add({ a, b, c }, 3);
    }
    return out;
}

void settleRecord(HistoryRecord &r, const THaito *haito)
{
    const QList<std::array<int, 3>> combos = historyCombinations(r);
    r.combinations = int(combos.size());
    // Widened before multiplying, so a large stake cannot overflow int. Three combinations at 2
    // units cost 3 * 2 * 100 = 600 yen.
    r.purchase = qint64(r.combinations) * r.units * 100;
    // Earlier results are cleared first, so settling the same record again does not add payouts
    // twice.
    r.status = HistoryRecord::Status::Unsettled;
    r.hit = false;
    r.payout = 0;
    r.refund = 0;
    r.refundedCombinations = 0;
    if (!haito || !haito->found() || r.betType == 0)
        return;
    for (const auto &c : combos) {
        // THaito takes (type, first, third, second).
        if (haito->RefundOf(r.betType, c[0], c[2], c[1])) {
            // A refunded combination returns its stake and is not checked for a payout. Its cost
            // stays in purchase, and balance() evens it out: with 600 bought, 200 refunded and 900
            // paid, the balance is 500.
            ++r.refundedCombinations;
            r.refund += qint64(r.units) * 100;
            continue;
        }
        const qint64 pay = haito->PayoutOf(r.betType, c[0], c[2], c[1]);
        if (pay > 0) {
            r.hit = true;
            // The payout is per unit: 450 at 2 units adds 900. Several combinations of one record
            // can win, so the amounts add up.
            r.payout += pay * r.units;
        }
    }
    r.status = HistoryRecord::Status::Settled;
}

QString settledLine(const HistoryRecord &r, const QString &original)
{
    // An unsettled record leaves its line alone, so no zeros are written that would read as a lost
    // bet.
    if (r.status != HistoryRecord::Status::Settled)
        return original;
    QStringList f = r.fields;
    f[HistoryRecord::Combinations] = QString::number(r.combinations);
    f[HistoryRecord::Purchase] = QString::number(r.purchase);
    f[HistoryRecord::Judged] = QStringLiteral("1");
    f[HistoryRecord::Hit] = r.hit ? QStringLiteral("1") : QStringLiteral("0");
    f[HistoryRecord::Payout] = QString::number(r.payout);
    f[HistoryRecord::RefundedCombinations] = QString::number(r.refundedCombinations);
    f[HistoryRecord::Refund] = QString::number(r.refund);
    // A line that already says this keeps its own spelling (quotes, spacing).
    return VotingLogLine::parse(original).fields() == f ? original : VotingLogLine(f).text();
}

QString HistoryRecord::sequence() const
{
    const qsizetype at = tag.lastIndexOf(QLatin1Char('_'));
    return at < 0 ? QString() : tag.mid(at + 1);
}

QString methodName(int method)
{
    return method >= 1 && method <= 13 ? QString::fromUtf8(methodNames[method]) : QString();
}

QString HistoryRecord::selectionText() const
{
    const int highest = local ? 16 : 18;
    QStringList parts;
    for (const QString &m : masks) {
        const QList<int> n = maskNumbers(m, highest);
        if (n.isEmpty())
            continue;
        QStringList t;
        for (int v : n)
            t << QString::asprintf("%.2d", v);
        parts << t.join(QLatin1Char(','));
    }
    // A local record looks its separator up by the raw bet kind, because betType is 0 for 枠単.
    QString sep
        = local ? voteBetTypeSeparator(VoteBetType(number(fields.value(BetKind)))) : betTypeSeparator(BetType(betType));
    if (sep.isEmpty())
        sep = QStringLiteral("-");
    return parts.join(sep);
}

QString HistoryRecord::kaimeText() const
{
    QString text = local && betType == 0
        ? voteBetTypeName(VoteBetType(number(fields.value(BetKind))), QStringLiteral("？"))
        : betTypeName(BetType(betType), QStringLiteral("？"));
    if (multi)
        text += QStringLiteral(" マルチ");
    const QString name = methodName(method);
    if (!name.isEmpty())
        text += QLatin1Char(' ') + name;
    return text + QLatin1Char(' ') + selectionText();
}

} // namespace mirvek
