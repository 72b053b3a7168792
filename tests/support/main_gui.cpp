#include <QApplication>
#include <QLocale>

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/ui/desktopintegration.h"

int main(int argc, char **argv)
{
    // Widget tests never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    // Qt's own texts in Japanese, as the program shows them.
    mirvek::installJapaneseQtTranslations(&app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
