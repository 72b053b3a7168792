#pragma once

#include <QString>

namespace mirvek {

class Messenger;

/**
 * Settings of the program, held in mirvek.ini below the program folder.
 * (Skeleton: the full set of keys is filled in by the configuration work.)
 */
class TConfig
{
public:
    explicit TConfig(const QString &programFolder, Messenger *messenger = nullptr);

    QString programFolder() const { return m_programFolder; }
    QString iniFileName() const;

    /** Reads mirvek.ini; missing keys take their defaults. */
    bool load();
    /** Writes every key to mirvek.ini. */
    bool save();

    bool logOutput = false;

private:
    QString m_programFolder;
    Messenger *m_messenger;
};

} // namespace mirvek
