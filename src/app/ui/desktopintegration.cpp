/*
 * Gives the application its Japanese Qt texts and a window icon painted in code, so no image file
 * is needed. The two functions are independent, but both need the application object first: the
 * translator is installed into it, and pixmaps cannot be made without it.
 */
#include "app/ui/desktopintegration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTranslator>

namespace mirvek {

bool installJapaneseQtTranslations(QCoreApplication *app)
{
    // Tried in this order; the first folder that yields a loadable file ends the search.
    const QStringList folders = { QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")) };
    // "qt_ja" pulls in qtbase_ja and the other modules' files it names.
    for (const QString &folder : folders) {
        auto *t = new QTranslator(app);
        if (t->load(QStringLiteral("qt_ja"), folder) && QCoreApplication::installTranslator(t))
            return true;
        // The application is the parent, so a failed translator would otherwise stay in memory
        // until exit. An installed one must live on, because Qt does not take it over.
        delete t;
    }
    return false;
}

namespace {

QPixmap drawIcon(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A navy tile with a green turf band and a white "M": the splash picture in small.
    QPainterPath tile;
    // Measures scale with the size: at 32 pixels the tile is 31 wide with a corner radius of 5.76.
    tile.addRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);
    p.fillPath(tile, QColor(0x0d, 0x3b, 0x66));
    // The band below runs into the square's bottom corners; the clip keeps it inside the rounded
    // ones.
    p.setClipPath(tile);
    QLinearGradient turf(0, s * 0.6, 0, s);
    turf.setColorAt(0, QColor(0x2e, 0x7d, 0x32));
    turf.setColorAt(1, QColor(0x1b, 0x5e, 0x20));
    QPainterPath band;
    band.moveTo(0, s * 0.78);
    band.cubicTo(s * 0.35, s * 0.66, s * 0.65, s * 0.90, s, s * 0.72);
    band.lineTo(s, s);
    band.lineTo(0, s);
    band.closeSubpath();
    p.fillPath(band, turf);
    p.setClipping(false);
    QFont f(QStringLiteral("Noto Sans CJK JP"));
    // Size 16 gives 9 pixels (9.92 cut off); the floor of 8 only matters for icons below 13
    // pixels.
    f.setPixelSize(qMax(8, int(s * 0.62)));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, -s * 0.08, s, s * 0.86), Qt::AlignCenter, QStringLiteral("M"));
    return pm;
}

} // namespace

QIcon productIcon()
{
    QIcon icon;
    for (int size : { 16, 24, 32, 48, 64, 128, 256 })
        icon.addPixmap(drawIcon(size));
    return icon;
}

} // namespace mirvek
