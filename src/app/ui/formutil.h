#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace mirvek {

/**
 * True when a window of the application with this object name is open
 * ("frmAutoHandle", "frmBakenSimulation", "frmShushiKanri"). A window that was
 * shown and then closed no longer counts, even before it is deleted.
 */
bool isFormOpen(const QString &name);

/**
 * Lets a field take only digits, the characters in extra and editing keys
 * (backspace, arrows, shortcuts). Input methods are turned off for it, since
 * they would bypass the filter.
 */
void acceptOnlyDigits(QLineEdit *field, const QString &extra = QString());

/** Moves a window so that it is centred on another (or on the screen when other is null). */
void centreOn(QWidget *window, const QWidget *other);

} // namespace mirvek
