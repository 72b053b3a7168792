#include "app/ui/formutil.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace mirvek {

bool isFormOpen(const QString &name)
{
    const QWidgetList all = QApplication::allWidgets();
    for (QWidget *w : all) {
        if (w->objectName() != name)
            continue;
        // Shown and then closed: on its way out.
        if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && !w->isVisible())
            continue;
        return true;
    }
    return false;
}

void centreOn(QWidget *window, const QWidget *other)
{
    QRect area;
    if (other)
        area = other->frameGeometry();
    else if (QScreen *screen = window->screen())
        area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

} // namespace mirvek
