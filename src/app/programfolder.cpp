/*
 * Finds the folder that holds the program's working data, creates its subfolders and opens it in a
 * fixed order: database files checked, settings loaded, error log created. The settings come
 * before the log because the log takes its save flag from them. The opening steps that can fail
 * share one error string, and open() returns at the first failure the options do not tolerate. The
 * free functions at the end convert folder values between the relative form stored in the settings
 * and the absolute form used at run time.
 */
#include "app/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/config.h"
#include "app/errorlog.h"

namespace mirvek {

QString resolveProgramFolder(const QString &homeArgument)
{
    if (!homeArgument.isEmpty())
        return QDir(homeArgument).absolutePath();
    const QString env = qEnvironmentVariable("MIRVEK_HOME");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    // applicationDirPath() needs an application object; before one exists the current directory is
    // used.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QStringList programSubfolders()
{
    return { QStringLiteral("db"), QStringLiteral("Data"), QStringLiteral("Log"), QStringLiteral("IpatLog"),
        QStringLiteral("TohyoLog"), QStringLiteral("Sokuho"), QStringLiteral("Temp"), QStringLiteral("SimulationJoken"),
        QStringLiteral("AutoHandle"), QStringLiteral("Auto"), QStringLiteral("backup") };
}

bool createProgramTree(const QString &root, QString *error)
{
    QDir dir(root);
    for (const QString &sub : programSubfolders()) {
        // mkpath() also creates a missing root and succeeds for a folder that already exists, so a
        // second run is harmless. After a failure the folders made so far stay.
        if (!dir.mkpath(sub)) {
            if (error)
                *error = QStringLiteral("フォルダを作成できません ： %1").arg(dir.filePath(sub));
            return false;
        }
    }
    return true;
}

QString shippedDataFolder()
{
    // An installed program keeps its data next to the executable; a build tree
    // uses the source folder's data/.
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
        // Where file names ignore case, "data" also matches the working folder "Data", so the
        // schema subfolder decides.
        if (QFileInfo(beside + QStringLiteral("/schema")).isDir())
            return beside;
    }
    return QStringLiteral(MIRVEK_SOURCE_DATA_DIR);
}

ProgramFolder::ProgramFolder(const QString &homeArgument)
    : m_root(resolveProgramFolder(homeArgument))
{ }

ProgramFolder::~ProgramFolder() = default;

bool ProgramFolder::open(const Options &o)
{
    if (o.requireDatabases && !checkDatabaseFiles())
        return false;
    // Even a failed load leaves m_config set, which the log line below relies on when
    // settingsMustLoad is off.
    if (!loadSettings(o.messenger, o.secrets, o.clock) && o.settingsMustLoad)
        return false;
    // Drops the message of a tolerated load failure, so that success leaves error() empty.
    m_error.clear();
    openErrorLog(m_config->LogOutput, o.messenger, o.dialogs, o.clock);
    return true;
}

bool ProgramFolder::checkDatabaseFiles()
{
    for (const QString &file : TConfig::databaseFileNames()) {
        const QString path = QDir(db()).filePath(file);
        if (!QFileInfo::exists(path)) {
            m_error = QStringLiteral(
                "データベースファイルがありません ： %1\n先に mirvek-cli init --home %2 を実行して下さい")
                          .arg(path, m_root);
            return false;
        }
    }
    m_error.clear();
    return true;
}

bool ProgramFolder::loadSettings(Messenger *messenger, SecretStore *secrets, Clock clock)
{
    // Replaces any earlier settings object, so pointers taken from config() before this call
    // become invalid.
    m_config = std::make_unique<TConfig>(m_root, messenger, secrets, std::move(clock));
    if (!m_config->load()) {
        m_error = QStringLiteral("設定ファイルを読み込めません ： %1").arg(iniFile());
        return false;
    }
    m_error.clear();
    return true;
}

void ProgramFolder::openErrorLog(bool logOutput, Messenger *messenger, bool dialogs, Clock clock)
{
    m_log = std::make_unique<TErrorLog>(m_root, logOutput, messenger, std::move(clock));
    if (!dialogs)
        m_log->setDialogFlag(false);
}

QString ProgramFolder::db() const
{
    return QDir(m_root).filePath(QStringLiteral("db"));
}

QString ProgramFolder::data() const
{
    return QDir(m_root).filePath(QStringLiteral("Data"));
}

QString ProgramFolder::log() const
{
    return QDir(m_root).filePath(QStringLiteral("Log"));
}

QString ProgramFolder::tohyoLog() const
{
    return QDir(m_root).filePath(QStringLiteral("TohyoLog"));
}

QString ProgramFolder::iniFile() const
{
    return QDir(m_root).filePath(QStringLiteral("mirvek.ini"));
}

QString ProgramFolder::feedFolder(const QString &root, const TConfig *config, DataLinkFamily family)
{
    const bool jv = family == DataLinkFamily::JV;
    QString folder;
    // Stored relative to the program folder when inside it, so a moved folder reads its own feeds.
    if (config)
        folder = folderInProgramFolder(root, jv ? config->FeedFolderJV : config->FeedFolderNV);
    // Reached with no config as well as with a blank setting: root "/srv/mir" and JV then give
    // "/srv/mir/feed/JV".
    if (folder.isEmpty())
        folder = QDir(root).filePath(jv ? QStringLiteral("feed/JV") : QStringLiteral("feed/NV"));
    return folder;
}

std::unique_ptr<TConfig> ProgramFolder::takeConfig()
{
    // Leaves m_config null, so feed() answers with the default folders from here on.
    return std::move(m_config);
}

std::unique_ptr<TErrorLog> ProgramFolder::takeErrorLog()
{
    return std::move(m_log);
}

} // namespace mirvek

namespace mirvek {

QString folderInProgramFolder(const QString &programFolder, const QString &value)
{
    // Without this check a blank value would resolve to the program folder itself, and
    // feedFolder() would never reach its default.
    if (value.trimmed().isEmpty())
        return {};
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir(programFolder).absoluteFilePath(value));
}

QString folderForSettings(const QString &programFolder, const QString &path)
{
    if (path.trimmed().isEmpty() || programFolder.isEmpty())
        return path;
    const QString root = QDir::cleanPath(QDir(programFolder).absolutePath());
    // A relative path is taken below the program folder, not the current directory; an absolute
    // one is kept.
    const QString full = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    // An empty string would read back as "not set"; "." resolves to the program folder again.
    if (full == root)
        return QStringLiteral(".");
    // The slash keeps siblings out: with root "/srv/mir", "/srv/mirror/feed" stays absolute, while
    // "/srv/mir/feed/JV" is cut after 9 characters to "feed/JV".
    if (full.startsWith(root + QLatin1Char('/')))
        return full.mid(root.size() + 1);
    return full;
}

} // namespace mirvek
