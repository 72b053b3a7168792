#pragma once

#include <QApplication>

#include <functional>

namespace mirvek {

/**
 * The application object of the window program. An exception that escapes an
 * event handler does not end the program: it beeps and hands the message to
 * the sink (the main window writes it to the error log); no dialog is shown.
 */
class TApplication : public QApplication
{
    Q_OBJECT
public:
    using ExceptionSink = std::function<void(const QString &)>;

    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    static void setExceptionSink(ExceptionSink sink);
    /** What happens to an escaped exception's message (also used by tests). */
    static void handleException(const QString &message);
};

} // namespace mirvek
