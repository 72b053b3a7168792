#pragma once

#include <QPixmap>
#include <QSize>

namespace mirvek {

/** The product picture of the splash window and the version dialog, drawn at the given size. */
QPixmap productPicture(const QSize &size);

/** The version text shown by the splash and the version dialog. */
inline const char *const ProductVersionText = "Ver.1.1.4";

} // namespace mirvek
