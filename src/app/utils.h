#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace mirvek {

// ---- Comma texts (multi-field records, account values, voting log lines) ----

/**
 * Joins fields as a comma text: a field holding a character at or below the
 * space, a comma or a double quote is enclosed in double quotes with inner
 * quotes doubled; other fields are written bare, an empty field as nothing.
 */
QString joinCommaText(const QStringList &fields);
/**
 * Splits a comma text: a quoted field ends at its closing quote, a bare field
 * at a comma or any character at or below the space; blanks between fields
 * are skipped; a text ending in a comma yields a final empty field. An empty
 * or blank text gives no fields.
 */
QStringList splitCommaText(const QString &text);

// ---- Dates ----

/** The racing day of a moment: its date before 18:00, else the next date. */
QDate racingDay(const QDateTime &moment);

} // namespace mirvek
