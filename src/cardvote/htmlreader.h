#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace mirvek::cardvote {

/**
 * Reads the few things the voting dialogue needs from a page: form fields,
 * the title, the body, and text between markers. It is not a general HTML
 * parser; it tolerates what browsers tolerate (any letter case, either quote,
 * unquoted values, attributes in any order).
 */
namespace html {

/** Decodes the character references &amp; &lt; &gt; &quot; &apos; &nbsp; and numeric ones. */
QString decodeEntities(const QString &text);

/**
 * The input fields (name -> value) of the form whose name or id is formName;
 * empty when there is no such form. Later fields of the same name win.
 */
QHash<QString, QString> formFields(const QString &document, const QString &formName);

/** The text of the <title> element, decoded and trimmed. */
QString title(const QString &document);

/** The inner HTML of <body> (the whole text when the document has no body tag). */
QString bodyInner(const QString &document);

/** ASCII letters upper-cased, everything else unchanged (positions stay aligned). */
QString asciiUpper(const QString &text);

/** The text between the first `from` at or after `start` and the next `to`; empty when either is missing. */
QString between(const QString &text, const QString &from, const QString &to, qsizetype start = 0);

/** Digits of an amount such as "1,200": commas removed; -1 when it is not a number. */
qint64 amountValue(const QString &text);

/**
 * The figure after a label on a line, up to unit: the text between the last
 * ">" before the unit and the unit ("<td>残高</td><td>1,200円"); 0 when the
 * line holds no unit after the label or the text is not a number.
 */
qint64 figureAfter(const QString &line, const QString &label, const QString &unit);

} // namespace html

} // namespace mirvek::cardvote
