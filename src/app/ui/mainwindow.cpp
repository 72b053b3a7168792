/*
 * Sets up a titled main window of 1024 by 720 around an empty QMdiArea.
 */
#include "app/ui/mainwindow.h"

#include <QMdiArea>

namespace mirvek {

TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("ＭＩＲＶＥＫ"));
    setCentralWidget(new QMdiArea(this));
    resize(1024, 720);
}

} // namespace mirvek
