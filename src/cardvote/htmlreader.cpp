/*
 * Picks form fields, titles, body markup and figures out of pages by pattern and text search,
 * without building a document tree. Form reading goes from the form tag to its input tags, then
 * through the attribute parser and entity decoding; figures are located by label and unit and then
 * parsed as numbers. Failed searches give empty results, 0 or -1, apart from a page without a body
 * tag, which comes back whole. The patterns are compiled once and are the only thing kept between
 * calls.
 */
#include "cardvote/htmlreader.h"

#include <QRegularExpression>

namespace mirvek::cardvote::html {

namespace {

// Attributes of one start tag: name="v", name='v', name=v or a bare name.
QHash<QString, QString> attributes(QStringView tag)
{
    // Group 1 is the name; 2, 3 and 4 are the double-quoted, single-quoted and unquoted value. A
    // bare name has none of them and gets an empty value.
    static const QRegularExpression attr(
        QStringLiteral(R"re(([A-Za-z_:][-A-Za-z0-9_:.]*)\s*(?:=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))?)re"));
    QHash<QString, QString> out;
    // Skip the tag name.
    qsizetype pos = 1;
    // Without this skip the tag name itself would match as a bare attribute.
    while (pos < tag.size() && !tag.at(pos).isSpace() && tag.at(pos) != QLatin1Char('>'))
        ++pos;
    auto it = attr.globalMatch(tag.mid(pos).toString());
    while (it.hasNext()) {
        const auto m = it.next();
        QString value = m.captured(2);
        if (m.capturedLength(3) > 0)
            value = m.captured(3);
        else if (m.capturedLength(4) > 0)
            value = m.captured(4);
        // Names are stored in lower case, so lookups work however the page writes them. A repeated
        // attribute keeps its last value.
        out.insert(m.captured(1).toLower(), decodeEntities(value));
    }
    return out;
}

} // namespace

// Works in a single pass and does not decode its own output: &amp;lt; becomes &lt; and goes no
// further.
QString decodeEntities(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    static const QRegularExpression ref(QStringLiteral(R"(&(#[0-9]+|#[xX][0-9A-Fa-f]+|amp|lt|gt|quot|apos|nbsp);)"));
    QString out;
    qsizetype last = 0;
    auto it = ref.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        if (name == QLatin1String("amp"))
            out += QLatin1Char('&');
        else if (name == QLatin1String("lt"))
            out += QLatin1Char('<');
        else if (name == QLatin1String("gt"))
            out += QLatin1Char('>');
        else if (name == QLatin1String("quot"))
            out += QLatin1Char('"');
        else if (name == QLatin1String("apos"))
            out += QLatin1Char('\'');
        else if (name == QLatin1String("nbsp"))
            out += QChar(0xA0);
        else {
            bool ok = false;
            // Index 0 is the number sign, so the digits start at 2 for hex and at 1 for decimal:
            // #x41 and #65 both give A.
            const uint code = name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X')
                ? name.mid(2).toUInt(&ok, 16)
                : name.mid(1).toUInt(&ok, 10);
            // Zero, overflow and values beyond the Unicode range add nothing, so such a reference
            // vanishes from the text.
            if (ok && code > 0 && code <= 0x10FFFF)
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        }
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// Reads the first form whose name or id equals the given name, case included. Only named input
// tags count, and of several with the same name the last wins. No matching form and a form without
// inputs both give an empty map.
QHash<QString, QString> formFields(const QString &document, const QString &formName)
{
    static const QRegularExpression formTag(
        QStringLiteral(R"(<form\b[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression formEnd(QStringLiteral(R"(</form\s*>)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression inputTag(
        QStringLiteral(R"(<input\b[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QString> fields;
    auto forms = formTag.globalMatch(document);
    while (forms.hasNext()) {
        const auto f = forms.next();
        const auto attrs = attributes(f.capturedView());
        if (attrs.value(QStringLiteral("name")) != formName && attrs.value(QStringLiteral("id")) != formName)
            continue;
        const auto end = formEnd.match(document, f.capturedEnd());
        // A form that is never closed extends to the end of the document.
        const qsizetype stop = end.hasMatch() ? end.capturedStart() : document.size();
        const QString inner = document.mid(f.capturedEnd(), stop - f.capturedEnd());
        auto inputs = inputTag.globalMatch(inner);
        while (inputs.hasNext()) {
            const auto in = attributes(inputs.next().capturedView());
            const QString name = in.value(QStringLiteral("name"));
            if (!name.isEmpty())
                fields.insert(name, in.value(QStringLiteral("value")));
        }
        return fields;
    }
    return fields;
}

QString title(const QString &document)
{
    // The dot also matches line breaks, so a title may span lines; the lazy group stops at the
    // first closing tag.
    static const QRegularExpression re(QStringLiteral(R"(<title[^>]*>(.*?)</title\s*>)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(document);
    return m.hasMatch() ? decodeEntities(m.captured(1)).trimmed() : QString();
}

QString bodyInner(const QString &document)
{
    static const QRegularExpression open(QStringLiteral(R"(<body\b[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression close(QStringLiteral(R"(</body\s*>)"), QRegularExpression::CaseInsensitiveOption);
    const auto o = open.match(document);
    if (!o.hasMatch())
        return document;
    const auto c = close.match(document, o.capturedEnd());
    const qsizetype stop = c.hasMatch() ? c.capturedStart() : document.size();
    return document.mid(o.capturedEnd(), stop - o.capturedEnd());
}

// Changes a to z only, where QString::toUpper would also convert other letters such as full-width
// ones.
QString asciiUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    }
    return out;
}

// The end mark is searched only after the start mark: x[12] with [ and ] gives 12. An empty result
// means a missing mark or nothing between them.
QString between(const QString &text, const QString &from, const QString &to, qsizetype start)
{
    const qsizetype a = text.indexOf(from, start);
    if (a < 0)
        return {};
    const qsizetype b = text.indexOf(to, a + from.size());
    if (b < 0)
        return {};
    return text.mid(a + from.size(), b - a - from.size());
}

// Drops thousands separators, so 1,234 gives 1234. Empty or non-numeric text gives -1.
qint64 amountValue(const QString &text)
{
    QString digits = text.trimmed();
    digits.remove(QLatin1Char(','));
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : -1;
}

// Finds the unit after the label, then goes back to the nearest > to isolate the number: label A
// and unit B in A>x>1,200B give 1200. A missing label, a missing unit and unreadable text all give
// 0, the same as a real zero.
qint64 figureAfter(const QString &line, const QString &label, const QString &unit)
{
    const qsizetype labelAt = line.indexOf(label);
    if (labelAt < 0)
        return 0;
    const qsizetype end = line.indexOf(unit, labelAt + label.size());
    if (end < 0)
        return 0;
    const qsizetype start = line.lastIndexOf(QLatin1Char('>'), end);
    const qint64 value = amountValue(line.mid(start + 1, end - start - 1));
    return value < 0 ? 0 : value;
}

} // namespace mirvek::cardvote::html
