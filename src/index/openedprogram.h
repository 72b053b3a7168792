#pragma once

#include <QString>

#include <memory>

#include "app/programfolder.h"
#include "index/indexloader.h"
#include "race/race.h"

namespace mirvek {

class DataLinkControl;
class Messenger;
class TSisu;
class TdmdQX;

/**
 * Everything a program opens in a program folder: the folder with its
 * settings and error log, the race databases and the index catalogue, and
 * what is made from them (the index side of a race, the race model's
 * environment, the data-link controls). Every console command, benchmark
 * and test fixture opens its folder through one of these.
 */
class OpenedProgram
{
public:
    /** Whether the index catalogue (Data/item.dat) is read. */
    enum class Catalogue {
        None, ///< not at all
        IfPresent, ///< only when item.dat exists (else no catalogue)
        Always, ///< always (without item.dat it holds the two data-mining items)
    };

    struct Options : ProgramFolder::Options
    {
        Catalogue catalogue = Catalogue::Always;
    };

    explicit OpenedProgram(const QString &homeArgument = {});
    ~OpenedProgram();
    OpenedProgram(const OpenedProgram &) = delete;
    OpenedProgram &operator=(const OpenedProgram &) = delete;

    /** Opens the folder, then the databases and the catalogue; false with the one message in error(). */
    [[nodiscard]] bool open(const Options &options);

    ProgramFolder &folder() { return m_folder; }
    const ProgramFolder &folder() const { return m_folder; }
    QString root() const { return m_folder.root(); }
    TConfig &config() const { return *m_folder.config(); }
    TErrorLog *errorLog() const { return m_folder.errorLog(); }
    Messenger *messenger() const { return m_messenger; }
    TdmdQX &database() const { return *m_database; }
    /** Null when the catalogue was not read. */
    TSisu *catalogue() const { return m_catalogue.get(); }

    /** The index side of a race over the configured blend and this catalogue. */
    IndexStoreLoader indexLoader() const;
    /** The race model's environment: folder, error log, catalogue size, databases, messenger. */
    RaceEnvironment raceEnvironment() const;
    /** A data-link control serving the family's feed folder. */
    std::unique_ptr<DataLinkControl> dataLink(DataLinkFamily family) const;

    QString error() const { return m_error; }

private:
    ProgramFolder m_folder;
    Messenger *m_messenger = nullptr;
    std::unique_ptr<TdmdQX> m_database;
    std::unique_ptr<TSisu> m_catalogue;
    QString m_error;
};

} // namespace mirvek
