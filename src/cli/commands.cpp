/*
 * Reads the first argument as a command name, checks it against a help table and hands the
 * remaining arguments to that command's function, whose result becomes the exit status. Around
 * this dispatch are the helpers the commands share: taking options out of the argument list,
 * printing, reading input with or without terminal echo, and opening the program folder. Help and
 * version requests are answered before a command function runs, except for "accounts", which
 * prints its own help.
 */
#include "cli/commands.h"

#include <QFile>
#include <QUrl>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "app/config.h"
#include "app/programfolderlock.h"
#include "simulation/conditionset.h"

namespace mirvek::cli {

// Finds the first occurrence of name and removes it together with the word after it, so a command
// can treat whatever remains as unknown. From {"--home", "data", "x"} it returns "data" and leaves
// {"x"}. The value is taken as it stands, even when it starts with "--". A name in last place has
// no value: def is returned and the name stays in the list.
QString takeOption(QStringList &args, const QString &name, const QString &def)
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return def;
    const QString value = args.at(i + 1);
    args.remove(i, 2);
    return value;
}

// Removes all occurrences, so a switch given twice leaves nothing behind for the caller's check of
// leftover arguments.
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

namespace {

/** The terminal's echo off for its lifetime (nothing when input is not a terminal). */
class EchoOff
{
public:
    // Both calls must succeed before anything is changed; with a pipe or a file as input,
    // m_terminal is false and the destructor does nothing either.
    EchoOff()
        : m_terminal(::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &m_saved) == 0)
    {
        if (!m_terminal)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // The line end is still echoed, so the cursor moves to a new line after the hidden text.
        quiet.c_lflag |= ECHONL;
        (void)::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // Puts back the settings read by the constructor. TCSAFLUSH also discards typed input that has
    // not been read yet.
    ~EchoOff()
    {
        if (m_terminal)
            (void)::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    // A copy would restore the terminal a second time, possibly while the first object still needs
    // the echo off.
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    // Must stay declared before m_terminal: members are initialised in this order, and the
    // tcgetattr() call in m_terminal's initialiser fills m_saved. The other way round, the braces
    // would clear the saved settings again.
    termios m_saved {};
    bool m_terminal;
};

} // namespace

// echoOff lives until the function returns, so the echo stays off during the whole read, whichever
// return is taken.
QByteArray readHiddenInput()
{
    const EchoOff echoOff;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

QString readInputLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return {};
    return QString::fromStdString(line);
}

QString readHiddenLine()
{
    const EchoOff echoOff;
    return readInputLine();
}

// The settings object is touched only after open() has succeeded. The registered function makes
// the simulation code responsible for its own missing settings.
bool openProgram(OpenedProgram &program, Messenger *messenger, OpenedProgram::Catalogue catalogue, SecretStore *secrets)
{
    OpenedProgram::Options options;
    options.messenger = messenger;
    options.secrets = secrets;
    options.catalogue = catalogue;
    if (program.open(options)) {
        program.config().setKeysOwnedElsewhere(&TSimulationJoken::writeMissingSettings);
        return true;
    }
    printError(program.error());
    return false;
}

bool databaseBeingUpdated(const QString &home)
{
    if (!ProgramFolderLock::writerRunning(home))
        return false;
    printError(ProgramFolderLock::busyMessage() + QStringLiteral("。終わってから実行して下さい"));
    return true;
}

namespace {

// The name is compared and printed as Latin-1, while summary and usage hold Japanese text and have
// to be converted from UTF-8.
struct CommandHelp
{
    const char *name;
    const char *summary;
    const char *usage;
};

// One entry per command: the summary goes into the program's usage, the usage
// line into the command's own --help and its argument errors.
const CommandHelp kCommands[] = {
    { "init", "プログラムフォルダを作成する", "mirvek-cli init [--home フォルダ]" },
    { "import", "設定されたフィードから中央・地方の蓄積系データを取り込む",
        "mirvek-cli import [--home フォルダ] [--family all|jv|nv] [--today YYYYMMDD] [--realtime YYYYMMDD] "
        "[--clock YYYYMMDDhhmm] [--verbose]" },
    { "race", "1レースの単勝率・的中率・期待値を表示する",
        "mirvek-cli race YYYYMMDD 競馬場コード レース番号 [--home フォルダ] [--exponent X] [--bet-type 1..8] "
        "[--json]" },
    { "simulate", "条件ファイルで馬券シミュレーションを行う",
        "mirvek-cli simulate --home フォルダ --conditions 条件ファイル.sim [--from YYYYMMDD] [--to YYYYMMDD] "
        "[--csv ファイル] [--html ファイル]" },
    { "conditions", "自動運転の条件ファイルを一覧・検査する",
        "mirvek-cli conditions --home フォルダ [--file AutoHandleJoken.dat] [--check]" },
    { "index", "指数データを提供元から取得して指数フォルダに振り分ける",
        "mirvek-cli index --home フォルダ --item コード|--all [--past YYYYMM | --from YYYYMMDD --to YYYYMMDD] "
        "[--server URL] [--today YYYYMMDD]" },
    { "autodrive", "自動運転を画面なしで行う",
        "mirvek-cli autodrive --home フォルダ [--date YYYYMMDD] [--test-mode] [--replay] [--clock YYYYMMDDhhmm] "
        "[--speed N] [--live]" },
    { "votes", "開催日の投票記録（投票前の記録と結果、未確認の投票）を表示する",
        "mirvek-cli votes --home フォルダ --date YYYYMMDD  （未確認があれば終了状態 3）" },
    { "judge", "開催日の投票ログを保存済みの払戻で的中判定する",
        "mirvek-cli judge --home フォルダ --date YYYYMMDD [--start hhnnss]" },
    { "mail-test", "保存済みの設定でテストメールを送る", "mirvek-cli mail-test --home フォルダ" },
    { "history", "投票履歴の収支をレース毎と合計で表示する",
        "mirvek-cli history --home フォルダ --from YYYYMMDD [--to YYYYMMDD] [--csv ファイル]" },
    { "accounts", "投票口座・メール・指数提供元の認証情報を一覧・設定する",
        "mirvek-cli accounts --home フォルダ list | set ipat N|umaca|local|mail|provider A|B|C < key=value の行" },
};

// Returns a pointer into the static table, valid for the whole run, or null for an unknown or
// empty name.
const CommandHelp *findCommand(const QString &name)
{
    for (const CommandHelp &c : kCommands) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

QString programUsage()
{
    QString text = QStringLiteral("使い方: mirvek-cli <コマンド> [--home フォルダ] ...\n"
                                  "        mirvek-cli <コマンド> --help | mirvek-cli --version\n");
    for (const CommandHelp &c : kCommands)
        text += QStringLiteral("  %1%2\n").arg(QString::fromLatin1(c.name), -10).arg(QString::fromUtf8(c.summary));
    text += QStringLiteral(
        "プログラムフォルダは --home、なければ環境変数 MIRVEK_HOME、なければ実行ファイルのフォルダです。");
    return text;
}

QString commandUsage(const CommandHelp &c)
{
    return QStringLiteral("使い方: %1\n  %2").arg(QString::fromUtf8(c.usage), QString::fromUtf8(c.summary));
}

bool asksHelp(const QStringList &args)
{
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

} // namespace

QString versionText(const QString &program)
{
    return QStringLiteral("%1 %2").arg(program, QStringLiteral(MIRVEK_VERSION));
}

// An empty text passes, because it means that the option was not given. Otherwise scheme, host and
// absence of user information must all be right: a host name without a scheme fails, and so does
// an address with "user@" before the host.
bool serverOptionValid(const QString &server)
{
    const QUrl url(server);
    if (server.isEmpty()
        || (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            && !url.host().isEmpty() && url.userInfo().isEmpty()))
        return true;
    printError(QStringLiteral("--server は http:// か https:// で始まるアドレスを指定して下さい"));
    return false;
}

int usageError(const QString &command)
{
    const CommandHelp *c = findCommand(command);
    printError(c ? commandUsage(*c) : programUsage());
    return 2;
}

// The order of the tests matters: program-wide requests come first, then the table lookup, then
// help and version among the command's own arguments, and the command itself last. A help switch
// therefore wins over whatever else was given, and the command does not start.
int run(const QStringList &argsIn)
{
    QStringList args = argsIn;
    if (args.isEmpty())
        return usageError({});
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        printLine(programUsage());
        return 0;
    }
    if (command == QLatin1String("--version")) {
        printLine(versionText(QStringLiteral("mirvek-cli")));
        return 0;
    }
    const CommandHelp *c = findCommand(command);
    // From here on the name is known to be in the table, which the last line of this function
    // relies on.
    if (!c)
        return usageError({});
    // Its own help lists the keys each kind of account takes.
    if (command == QLatin1String("accounts") && asksHelp(args))
        return cmdAccounts(args);
    if (asksHelp(args)) {
        printLine(commandUsage(*c));
        return 0;
    }
    if (args.contains(QLatin1String("--version"))) {
        printLine(versionText(QStringLiteral("mirvek-cli")));
        return 0;
    }
    if (command == QLatin1String("init"))
        return cmdInit(args);
    if (command == QLatin1String("import"))
        return cmdImport(args);
    if (command == QLatin1String("race"))
        return cmdRace(args);
    if (command == QLatin1String("conditions"))
        return cmdConditions(args);
    if (command == QLatin1String("index"))
        return cmdIndex(args);
    if (command == QLatin1String("autodrive"))
        return cmdAutodrive(args);
    if (command == QLatin1String("judge"))
        return cmdJudge(args);
    if (command == QLatin1String("mail-test"))
        return cmdMailTest(args);
    if (command == QLatin1String("accounts"))
        return cmdAccounts(args);
    if (command == QLatin1String("votes"))
        return cmdVotes(args);
    if (command == QLatin1String("history"))
        return cmdHistory(args);
    // "simulate" is the one table entry without a test of its own. A new command needs its test
    // above, or its name would end up here and start a simulation.
    return cmdSimulate(args);
}

} // namespace mirvek::cli
