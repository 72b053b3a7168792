#include "app/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace mirvek {

QString resolveProgramFolder(const QString &homeArgument)
{
    if (!homeArgument.isEmpty())
        return QDir(homeArgument).absolutePath();
    const QString env = qEnvironmentVariable("MIRVEK_HOME");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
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
        if (QFileInfo(beside + QStringLiteral("/schema")).isDir())
            return beside;
    }
    return QStringLiteral(MIRVEK_SOURCE_DATA_DIR);
}

} // namespace mirvek

namespace mirvek {

QString folderInProgramFolder(const QString &programFolder, const QString &value)
{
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
    const QString full = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    if (full == root)
        return QStringLiteral(".");
    if (full.startsWith(root + QLatin1Char('/')))
        return full.mid(root.size() + 1);
    return full;
}

} // namespace mirvek
