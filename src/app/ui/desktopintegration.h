#pragma once

#include <QIcon>
#include <QString>

class QCoreApplication;

namespace mirvek {

/** The product name as the title of the main window and of message boxes. */
inline const char16_t *const ProductTitle = u"ＭＩＲＶＥＫ";

/**
 * Loads Qt's own Japanese texts (file dialogs, standard buttons, context
 * menus of text fields) so that no English shows in the program. Looks in
 * Qt's translation folder and in "translations" beside the executable (a
 * packaged program carries its own copy). Returns false when none was found.
 */
bool installJapaneseQtTranslations(QCoreApplication *app);

/** The program's window icon, drawn at the common icon sizes. */
QIcon productIcon();

} // namespace mirvek
