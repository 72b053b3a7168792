/*
 * Paints one picture from code alone: a white pixmap, a gradient band with a line across it, then
 * two centred lines of text. Positions are fractions of the requested width and height, so the
 * same drawing serves different sizes without image files.
 */
#include "app/ui/productpicture.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace mirvek {

QPixmap productPicture(const QSize &size)
{
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = size.width(), h = size.height();

    // A green turf band with a white rail, under the product name.
    QLinearGradient turf(0, h * 0.55, 0, h);
    turf.setColorAt(0, QColor(0x2e, 0x7d, 0x32));
    turf.setColorAt(1, QColor(0x1b, 0x5e, 0x20));
    QPainterPath band;
    band.moveTo(0, h * 0.70);
    band.cubicTo(w * 0.35, h * 0.58, w * 0.65, h * 0.82, w, h * 0.66);
    band.lineTo(w, h);
    band.lineTo(0, h);
    band.closeSubpath();
    p.fillPath(band, turf);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(0, h * 0.76), QPointF(w, h * 0.72));

    QFont title(QStringLiteral("Noto Sans CJK JP"));
    // Integer division: a height of 206 gives 41 pixels, and the minimum of 12 takes over below a
    // height of 60.
    title.setPixelSize(qMax(12, h / 5));
    title.setBold(true);
    title.setLetterSpacing(QFont::PercentageSpacing, 112);
    p.setFont(title);
    p.setPen(QColor(0x0d, 0x3b, 0x66));
    p.drawText(QRect(0, int(h * 0.12), w, int(h * 0.30)), Qt::AlignCenter, QStringLiteral("ＭＩＲＶＥＫ"));

    QFont sub(QStringLiteral("Noto Sans CJK JP"));
    // The same scheme: 206 gives 12 pixels, and heights below 144 stay at 9.
    sub.setPixelSize(qMax(9, h / 16));
    p.setFont(sub);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(QRect(0, int(h * 0.42), w, int(h * 0.12)), Qt::AlignCenter,
        QStringLiteral("競馬 指数ブレンド・馬券シミュレーション・自動投票"));
    return pm;
}

} // namespace mirvek
