#include "app/config.h"
#include "app/programfolder.h"
#include "base/messenger.h"
#include "cli/commands.h"
#include "import/dbschema.h"
#include "simulation/conditionset.h"

namespace mirvek::cli {

int cmdInit(QStringList args)
{
    ConsoleMessenger messenger;
    ProgramFolder folder(takeOption(args, QStringLiteral("--home")));
    if (!args.isEmpty())
        return usageError(QStringLiteral("init"));
    const QString home = folder.root();
    if (!args.isEmpty())
        return usageError(QStringLiteral("init"));
    QString error;
    if (!createProgramTree(home, &error)) {
        printError(error);
        return 1;
    }
    // A settings file with errors is left as it is for the user to mend; writing
    // it now would put zeros where the unreadable values were.
    const bool loaded = folder.loadSettings(&messenger);
    TConfig &config = *folder.config();
    config.setKeysOwnedElsewhere(&TSimulationJoken::writeMissingSettings);
    if (!loaded) {
        printError(QStringLiteral("設定ファイルに誤りがあるため書き換えません ： %1").arg(config.iniFileName()));
        return 1;
    }
    if (!config.save()) {
        printError(QStringLiteral("設定ファイルを保存できません ： %1").arg(config.iniFileName()));
        return 1;
    }
    if (!createRaceDatabases(folder.db(), &error)) {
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
