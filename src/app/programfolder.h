#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/datalinkcontrol.h"

namespace mirvek {

class Messenger;
class SecretStore;
class TConfig;
class TErrorLog;

/**
 * The program folder is the data root: the --home argument when given, else
 * the MIRVEK_HOME environment variable, else the folder of the executable.
 */
QString resolveProgramFolder(const QString &homeArgument);

/** The working folders below the program folder, in the order they are created. */
QStringList programSubfolders();

/** Creates the program folder and every working folder; false with *error on failure. */
bool createProgramTree(const QString &root, QString *error = nullptr);

/**
 * A folder setting as it is used: a relative value (as stored for folders
 * inside the program folder) is taken below the program folder, so a copied
 * or moved program folder uses its own folders; an absolute value stays.
 * Empty stays empty.
 */
QString folderInProgramFolder(const QString &programFolder, const QString &value);

/**
 * A folder as it is stored in the settings: relative ("feed/JV") when it lies
 * inside the program folder, else the absolute path the user chose.
 */
QString folderForSettings(const QString &programFolder, const QString &path);

/** Folder of the data files shipped with the program (schema, code seeds, demo files). */
QString shippedDataFolder();

/**
 * A program folder as a program opens it: the folder resolved once, the
 * database files checked, the settings loaded and the error log opened, with
 * the paths of its parts. Console commands, the window program, benchmarks
 * and test fixtures open it the same way; a failure leaves one message in
 * error() (the settings and the log have already said what they found).
 */
class ProgramFolder
{
public:
    using Clock = std::function<QDateTime()>;

    /** How a program opens the folder. */
    struct Options
    {
        Messenger *messenger = nullptr; ///< where the settings and the log talk to the user
        SecretStore *secrets = nullptr; ///< the account values (null: kept in memory)
        Clock clock; ///< "now" (tests)
        bool dialogs = false; ///< errors of the log also go to the messenger (the window program)
        bool requireDatabases = true; ///< the race databases must exist (everything but init)
        bool settingsMustLoad = true; ///< a settings file that cannot be read stops the opening
    };

    /** Resolves the folder (see resolveProgramFolder); nothing is opened yet. */
    explicit ProgramFolder(const QString &homeArgument = {});
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;

    /** Checks the databases, loads the settings and opens the error log; false with error() set. */
    [[nodiscard]] bool open(const Options &options);

    // The steps of open() for a program that goes its own way between them (the main window).
    /** True when every race database file exists; otherwise error() says how to make them. */
    [[nodiscard]] bool checkDatabaseFiles();
    /** Creates the settings and loads them; false (error() set) when the file exists but cannot be read. */
    [[nodiscard]] bool loadSettings(Messenger *messenger, SecretStore *secrets = nullptr, Clock clock = {});
    /** Opens the error log; logOutput is the LogOutput setting. */
    void openErrorLog(bool logOutput, Messenger *messenger, bool dialogs, Clock clock = {});

    // ---- paths ----
    QString root() const { return m_root; }
    /** The database folder "db" (race.db, racese.db, code.db and the odds day files). */
    QString db() const;
    /** The index store and catalogue folder "Data". */
    QString data() const;
    /** The error and simulation logs "Log". */
    QString log() const;
    /** The voting log "TohyoLog". */
    QString tohyoLog() const;
    /** The settings file "mirvek.ini". */
    QString iniFile() const;
    /** The feed folder of a data family: the setting, else "feed/JV" or "feed/NV". */
    QString feed(DataLinkFamily family) const { return feedFolder(m_root, m_config.get(), family); }
    /** The same for a program that keeps its settings itself (config may be null). */
    static QString feedFolder(const QString &root, const TConfig *config, DataLinkFamily family);

    // ---- what open() made (null before) ----
    TConfig *config() const { return m_config.get(); }
    TErrorLog *errorLog() const { return m_log.get(); }
    /** Gives the settings away (the main window keeps them apart from the folder); the folder then has none. */
    std::unique_ptr<TConfig> takeConfig();
    std::unique_ptr<TErrorLog> takeErrorLog();

    /** The one message of the last failure; empty after success. */
    QString error() const { return m_error; }

private:
    QString m_root;
    std::unique_ptr<TConfig> m_config;
    std::unique_ptr<TErrorLog> m_log;
    QString m_error;
};

} // namespace mirvek
