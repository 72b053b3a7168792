#pragma once

#include <QString>
#include <QStringList>

class QBoxLayout;
class QButtonGroup;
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

/**
 * A right-aligned number field of `chars` characters, as wide as that many
 * digits; keys other than digits and `extra` are dropped unless filtered is false.
 */
QLineEdit *numberEdit(
    QWidget *parent, const QString &name, int chars, const QString &extra = QString(), bool filtered = true);

/** Radio buttons <name>0, <name>1, ... in one group, added to layout; the first is checked. */
QButtonGroup *radioGroup(QWidget *box, const QString &name, const QStringList &items, QBoxLayout *layout);

/** Moves a window so that it is centred on another (or on the screen when other is null). */
void centreOn(QWidget *window, const QWidget *other);

} // namespace mirvek
