#include "cli/commands.h"

#include <cstdio>

namespace mirvek::cli {

QString takeOption(QStringList &args, const QString &name, const QString &def)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return def;
    const QString value = args.at(i + 1);
    args.remove(i, 2);
    return value;
}

bool takeFlag(QStringList &args, const QString &name)
{
    return args.removeAll(name) > 0;
}

void printLine(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Line by line also through a pipe, so progress shows as it happens.
    std::fflush(stdout);
}

void printError(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

bool openProgram(OpenedProgram &program, Messenger *messenger, OpenedProgram::Catalogue catalogue)
{
    OpenedProgram::Options options;
    options.messenger = messenger;
    options.catalogue = catalogue;
    if (program.open(options))
        return true;
    printError(program.error());
    return false;
}

static void usage()
{
    printError(QStringLiteral("使い方: mirvek-cli <コマンド> [--home フォルダ] ...\n"
                              "  init      プログラムフォルダを作成する\n"
                              "  import    設定されたフィードから中央・地方の蓄積系データを取り込む\n"
                              "  race      1レースの単勝率・的中率・期待値を表示する\n"
                              "  simulate  条件ファイルで馬券シミュレーションを行う\n"
                              "  conditions 自動運転の条件ファイルを一覧・検査する\n"
                              "  autodrive 自動運転を画面なしで行う"));
}

int run(const QStringList &argsIn)
{
    QStringList args = argsIn;
    if (args.isEmpty()) {
        usage();
        return 2;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("init"))
        return cmdInit(args);
    if (command == QLatin1String("import"))
        return cmdImport(args);
    if (command == QLatin1String("race"))
        return cmdRace(args);
    if (command == QLatin1String("simulate"))
        return cmdSimulate(args);
    if (command == QLatin1String("conditions"))
        return cmdConditions(args);
    if (command == QLatin1String("autodrive"))
        return cmdAutodrive(args);
    usage();
    return 2;
}

} // namespace mirvek::cli
