#include <QDir>

#include "app/config.h"
#include "base/messenger.h"
#include "app/programfolder.h"
#include "cli/commands.h"
#include "import/dbschema.h"

namespace mirvek::cli {

int cmdInit(QStringList args)
{
    const QString home = resolveProgramFolder(takeOption(args, QStringLiteral("--home")));
    if (!args.isEmpty())
        return usageError(QStringLiteral("init"));
    QString error;
    if (!createProgramTree(home, &error)) {
        printError(error);
        return 1;
    }
    ConsoleMessenger messenger;
    TConfig config(home, &messenger);
    // A settings file with errors is left as it is for the user to mend; writing
    // it now would put zeros where the unreadable values were.
    if (!config.load()) {
        printError(QStringLiteral("設定ファイルに誤りがあるため書き換えません ： %1").arg(config.iniFileName()));
        return 1;
    }
    if (!config.save()) {
        printError(QStringLiteral("設定ファイルを保存できません ： %1").arg(config.iniFileName()));
        return 1;
    }
    if (!createRaceDatabases(QDir(home).filePath(QStringLiteral("db")), &error)) {
        printError(error);
        return 1;
    }
    printLine(QStringLiteral("プログラムフォルダ ： %1").arg(home));
    for (const QString &sub : programSubfolders())
        printLine(QStringLiteral("  %1/").arg(sub));
    printLine(QStringLiteral("  mirvek.ini"));
    return 0;
}

} // namespace mirvek::cli
