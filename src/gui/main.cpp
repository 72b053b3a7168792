#include <QApplication>
#include <QLocale>

#include "app/ui/mainwindow.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("MIRVEK"));
    QLocale::setDefault(QLocale::c());
    mirvek::TfrmMain window;
    window.show();
    return app.exec();
}
