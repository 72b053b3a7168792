#include "app/utils.h"

namespace mirvek {

namespace {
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
    while (true) {
        QString field;
        if (text[pos] == QLatin1Char('"')) {
            ++pos;
            while (pos < n) {
                if (text[pos] == QLatin1Char('"')) {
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

QDate racingDay(const QDateTime &moment)
{
    const QDate d = moment.date();
    return moment.time().hour() < 18 ? d : d.addDays(1);
}

} // namespace mirvek
