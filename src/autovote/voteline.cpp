#include "autovote/voteline.h"

#include <algorithm>

#include "app/codes.h"
#include "base/sjis.h"

namespace mirvek {

namespace {

QString mask(int number, int width, int highest)
{
    QString m(width, QLatin1Char('0'));
    if (number >= 1 && number <= highest)
        m[number - 1] = QLatin1Char('1');
    return m;
}

} // namespace

QString buildVoteLine(
    const QDate &date, const QString &courseCode, int raceNo, int betType, int first, int second, int third, int units)
{
    const bool local = !isCentralCourse(courseCode.toInt());
    const int width = local ? 24 : 18;
    const int highest = local ? 16 : 18;
    QString line
        = QStringLiteral("0") + date.toString(QStringLiteral("MMdd")) + courseCode + QString::asprintf("%.2d", raceNo);
    if (local)
        line += QString::number(static_cast<int>(dataToVoteBetType(static_cast<BetType>(betType))))
            + QStringLiteral("0");
    else
        line += QStringLiteral("0") + QString::number(betType);
    line += mask(first, width, highest) + mask(second, width, highest) + mask(third, width, highest);
    line += QString::asprintf("%.5d", units) + QStringLiteral("00");
    return line;
}

namespace {

/** Pads a text to a width in Shift-JIS bytes, on the left or the right; cut when asked. */
QString padBytes(const QString &text, int width, bool left, bool cut = true)
{
    QString t = text;
    while (cut && sjis::byteLength(t) > width)
        t.chop(1);
    const QString pad(std::max<qsizetype>(0, width - sjis::byteLength(t)), QLatin1Char(' '));
    return left ? t + pad : pad + t;
}

QString betLine(const PrintedBet &b, const QString &substituteMark)
{
    QString line = padBytes(b.typeName, 6, true) + QLatin1Char(' ') + padBytes(b.combination, 8, true, false)
        + QStringLiteral("  ") + padBytes(QString::number(b.yen) + QStringLiteral("円"), 9, false);
    if (b.substitute)
        line += substituteMark;
    if (b.merged)
        line += QStringLiteral(" 流し");
    return line;
}

} // namespace

bool readVoteLine(const QString &line, int *betType, QString *combination, int *units, bool *merged)
{
    const bool local = line.size() == 90;
    if (!local && line.size() != 72)
        return false;
    const int width = local ? 24 : 18;
    const QChar method = local ? line.at(10) : line.at(9);
    const int type = local ? static_cast<int>(voteToDataBetType(static_cast<VoteBetType>(line.mid(9, 1).toInt())))
                           : line.mid(10, 1).toInt();
    if (type < 1 || type > 8)
        return false;
    *betType = type;
    *merged = method != QLatin1Char('0');
    *units = line.mid(11 + 3 * width, 5).toInt();
    const int places = type <= 2 ? 1 : (type == 7 || type == 8 ? 3 : 2);
    QStringList parts;
    for (int m = 0; m < 3; ++m) {
        QStringList numbers;
        for (int p = 0; p < width; ++p)
            if (line.at(11 + m * width + p) == QLatin1Char('1'))
                numbers << QString::asprintf("%.2d", p + 1);
        if (!numbers.isEmpty())
            parts << numbers.join(QLatin1Char(','));
    }
    while (parts.size() > places)
        parts.removeLast();
    *combination = parts.join(betTypeSeparator(static_cast<BetType>(type)));
    return true;
}

QStringList printedBetsFile(const QString &title, const QStringList &head, const QList<PrintedBet> &bets)
{
    const QString rule(32, QLatin1Char('='));
    QStringList out { rule, title, rule, QString() };
    out += head;
    out << QString();
    qint64 total = 0;
    for (const PrintedBet &b : bets) {
        out << betLine(b, QStringLiteral("[*]"));
        total += b.yen;
    }
    out << QString();
    out << QStringLiteral("合計件数：") + QString::number(bets.size()) + QStringLiteral("    ")
            + QStringLiteral("購入金額：") + QString::number(total) + QStringLiteral("円");
    return out;
}

QStringList printedBetsLog(const QString &title, const QList<PrintedBet> &bets)
{
    const QString rule(40, QLatin1Char('='));
    QStringList out { rule, title, rule, QStringLiteral(" 賭式   買い目         金額"), QString(28, QLatin1Char('-')) };
    for (const PrintedBet &b : bets)
        out << betLine(b, QStringLiteral("[代]"));
    return out;
}

} // namespace mirvek
