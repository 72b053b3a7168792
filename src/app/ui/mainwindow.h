#pragma once

#include <QMainWindow>

namespace mirvek {

/** The main window of the program (menus and child windows come later). */
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
};

} // namespace mirvek
