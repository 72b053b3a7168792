/*
 * Wraps Qt's event delivery so that an exception leaving a handler becomes a message for one
 * process-wide sink.
 */
#include "app/ui/application.h"

#include <exception>

namespace mirvek {
namespace {
TApplication::ExceptionSink &sink()
{
    // Built on first use, so a sink can be set before the application object exists.
    static TApplication::ExceptionSink s;
    return s;
}
} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{ }

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        handleException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        handleException(QStringLiteral("不明な例外が発生しました"));
    }
    // After an exception the event is reported as not handled.
    return false;
}

void TApplication::setExceptionSink(ExceptionSink s)
{
    sink() = std::move(s);
}

void TApplication::handleException(const QString &message)
{
    QApplication::beep();
    if (sink())
        sink()(message);
}

} // namespace mirvek
