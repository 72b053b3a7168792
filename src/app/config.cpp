#include "app/config.h"

#include <QDir>

#include "app/inifile.h"

namespace mirvek {

TConfig::TConfig(const QString &programFolder, Messenger *messenger)
    : m_programFolder(programFolder)
    , m_messenger(messenger)
{ }

QString TConfig::iniFileName() const
{
    return QDir(m_programFolder).filePath(QStringLiteral("mirvek.ini"));
}

bool TConfig::load()
{
    IniFile ini(iniFileName());
    ini.load();
    logOutput = ini.readBool(QStringLiteral("SYSTEM"), QStringLiteral("LogOutput"), logOutput);
    return true;
}

bool TConfig::save()
{
    IniFile ini(iniFileName());
    ini.load();
    ini.writeBool(QStringLiteral("SYSTEM"), QStringLiteral("LogOutput"), logOutput);
    return ini.save();
}

} // namespace mirvek
