#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <cstdio>

#include "base/heapreuse.h"
#include "cli/commands.h"

int main(int argc, char **argv)
{
    mirvek::keepFreedHeapForReuse();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirvek-cli"));
    QLocale::setDefault(QLocale::c());
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return mirvek::cli::run(args);
}
