#include "simulation/simtext.h"

#include <cmath>

namespace mirvek::simtext {

QString courseName(const QString &courseCode)
{
    bool ok = false;
    const int code = courseCode.trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("？？");
    static const struct
    {
        int code;
        const char16_t *name;
    } table[] = {
        { 1, u"札幌" },
        { 2, u"函館" },
        { 3, u"福島" },
        { 4, u"新潟" },
        { 5, u"東京" },
        { 6, u"中山" },
        { 7, u"中京" },
        { 8, u"京都" },
        { 9, u"阪神" },
        { 10, u"小倉" },
        { 30, u"門別" },
        { 31, u"北見" },
        { 32, u"岩見沢" },
        { 33, u"帯広" },
        { 34, u"旭川" },
        { 35, u"盛岡" },
        { 36, u"水沢" },
        { 37, u"上山" },
        { 38, u"三条" },
        { 39, u"足利" },
        { 40, u"宇都宮" },
        { 41, u"高崎" },
        { 42, u"浦和" },
        { 43, u"船橋" },
        { 44, u"大井" },
        { 45, u"川崎" },
        { 46, u"金沢" },
        { 47, u"笠松" },
        { 48, u"名古屋" },
        { 49, u"紀三井寺" },
        { 50, u"園田" },
        { 51, u"姫路" },
        { 52, u"益田" },
        { 53, u"福山" },
        { 54, u"高知" },
        { 55, u"佐賀" },
        { 56, u"荒尾" },
        { 57, u"中津" },
        { 58, u"札幌" },
        { 59, u"函館" },
        { 60, u"新潟" },
        { 61, u"中京" },
        { 81, u"北見" },
        { 82, u"岩見沢" },
        { 83, u"帯広" },
        { 84, u"旭川" },
    };
    for (const auto &e : table)
        if (e.code == code)
            return QString::fromUtf16(e.name);
    return QStringLiteral("？？");
}

QString betTypeName(int betType)
{
    static const char16_t *names[] = { u"単勝", u"複勝", u"枠連", u"馬連", u"ワイド", u"馬単", u"３連複", u"３連単" };
    return (betType >= 1 && betType <= 8) ? QString::fromUtf16(names[betType - 1]) : QString();
}

QString goingName(int goingCode)
{
    switch (goingCode) {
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

QString combinationText(int betType, int first, int second, int third)
{
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    switch (betType) {
    case 1:
    case 2:
        return two(first);
    case 3:
    case 4:
    case 5:
        return two(first) + QLatin1Char('-') + two(second);
    case 6:
        return two(first) + QLatin1Char('>') + two(second);
    case 7:
        return two(first) + QLatin1Char('-') + two(second) + QLatin1Char('-') + two(third);
    case 8:
        return two(first) + QLatin1Char('>') + two(second) + QLatin1Char('>') + two(third);
    default:
        return {};
    }
}

QString cutDecimal(double value, int decimals)
{
    QString t = QString::number(value, 'f', decimals + 1);
    t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

QString rateText(double percent)
{
    return cutDecimal(percent, 1) + QLatin1Char('%');
}

QString moneyText(qint64 yen)
{
    const bool negative = yen < 0;
    QString digits = QString::number(negative ? -yen : yen);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

qint64 roundedStake(int mode, qint64 amount, int rounding, double ratio)
{
    double raw = 0;
    if (mode == 0)
        raw = static_cast<double>(amount);
    else if (mode == 1)
        raw = std::max(static_cast<double>(amount) * ratio, 100.0);
    const double units = raw / 100.0;
    double r = 0;
    if (rounding == 0)
        r = std::ceil(units - 1e-9);
    else if (rounding == 1)
        r = std::floor(units + 1e-9);
    else
        r = std::floor(units + 0.5);
    return static_cast<qint64>(r) * 100;
}

} // namespace mirvek::simtext
