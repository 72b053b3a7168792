/*
 * Prints the conditions of an automatic betting condition file as tab-separated rows, or with
 * --check validates them and prints the faulty ones. The file is read before the program folder is
 * opened, so an unreadable file ends the command early. The folder's settings are then loaded
 * because both the column texts and the validation take them. One loop over the lines serves both
 * modes.
 */
#include <QDir>
#include <QFileInfo>

#include "app/config.h"
#include "app/programfolder.h"
#include "autovote/autohandlejoken.h"
#include "autovote/conditionfile.h"
#include "base/messenger.h"
#include "cli/commands.h"
#include "platform/secretstore.h"

namespace mirvek::cli {

static QString conditionsUsage()
{
    return QStringLiteral("使い方: mirvek-cli conditions --home フォルダ [--file 条件ファイル.dat] [--check]\n"
                          "  自動運転の条件ファイルを画面の一覧と同じ形（タブ区切り、見出し付き）で表示する。\n"
                          "  --file   条件ファイル（既定: プログラムフォルダの AutoHandleJoken.dat）\n"
                          "  --check  各行を条件入力欄と同じ順序で検査し、不正な行の最初のメッセージを表示する\n"
                          "           （不正な行があれば終了コード 1）");
}

int cmdConditions(QStringList args)
{
    if (takeFlag(args, QStringLiteral("--help")) || takeFlag(args, QStringLiteral("-h"))) {
        printLine(conditionsUsage());
        return 0;
    }
    ProgramFolder folder(takeOption(args, QStringLiteral("--home")));
    const QString home = folder.root();
    QString file = takeOption(args, QStringLiteral("--file"));
    const bool check = takeFlag(args, QStringLiteral("--check"));
    if (!args.isEmpty()) {
        printError(conditionsUsage());
        return 2;
    }
    // An absolute path is used as given. A relative one is tried against the current directory
    // first and falls back to the program folder, so --file a.dat means the local a.dat if there
    // is one and otherwise the one in home.
    if (file.isEmpty())
        file = conditionListPath(home);
    else if (QFileInfo(file).isRelative() && !QFileInfo::exists(file))
        file = QDir(home).filePath(file);

    const ConditionFileContent content = readConditionFile(file);
    if (!content.ok) {
        printError(content.error);
        return 1;
    }
    // Skipped lines are only reported. They do not add to the invalid count and do not change the
    // exit status.
    for (const QString &s : content.skipped)
        printError(QStringLiteral("読み飛ばしました ： ") + s);

    // The account column and check need the voting accounts of the settings;
    // the race databases are not needed.
    ConsoleMessenger messenger;
    QString storeNotice, storeWarning;
    const std::unique_ptr<SecretStore> secrets
        = openSecretStore(readSecretStoreChoice(folder.iniFile()), &storeNotice, &storeWarning);
    ProgramFolder::Options options;
    options.messenger = &messenger;
    options.secrets = secrets.get();
    options.requireDatabases = false;
    options.settingsMustLoad = false;
    if (!folder.open(options)) {
        printError(folder.error());
        return 1;
    }
    // The settings are dereferenced only after open() has succeeded, and folder stays in scope for
    // as long as config is used.
    const TConfig &config = *folder.config();

    QStringList header;
    // Column 0 is left out here and in the row loop below. Both loops need the same bounds, or the
    // headings no longer stand over their cells.
    for (int c = 1; c < TAutoHandleJoken::GridColumns; ++c)
        header << TAutoHandleJoken::columnHeader(c);
    if (!check)
        printLine(header.join(QLatin1Char('\t')));

    int invalid = 0;
    TAutoHandleJoken j;
    for (qsizetype row = 0; row < content.lines.size(); ++row) {
        // Starting from a fresh object keeps a value that LoadFromLine leaves unset from carrying
        // over from the previous row.
        j = TAutoHandleJoken {};
        j.LoadFromLine(content.lines[row]);
        if (check) {
            const JokenCheck result = j.Validate(&config);
            if (!result.ok()) {
                // One message is printed for each faulty row, numbered from 1 by its place in
                // content.lines.
                ++invalid;
                printLine(QString::number(row + 1) + QStringLiteral("行目: ") + result.message);
            }
            continue;
        }
        QStringList cells;
        for (int c = 1; c < TAutoHandleJoken::GridColumns; ++c)
            cells << j.columnText(c, &config);
        printLine(cells.join(QLatin1Char('\t')));
    }
    if (check) {
        printLine(QStringLiteral("条件数：%1　不正：%2").arg(content.lines.size()).arg(invalid));
        // With 12 conditions of which 2 are invalid the status is 1. An empty list reports 0 and 0
        // and returns 0.
        return invalid > 0 ? 1 : 0;
    }
    return 0;
}

} // namespace mirvek::cli
