/*
 * Runs pending Qt events when an application object exists.
 */
#include "base/eventpump.h"

#include <QCoreApplication>

namespace mirvek {

void pumpEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace mirvek
