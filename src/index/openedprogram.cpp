/*
 * Opens a program folder step by step and builds race and feed objects from it. open() stops at
 * the first failure: the folder comes first because it supplies the settings, log and database
 * path, then the databases, then the catalogue if asked for. The index loader and race environment
 * carry plain pointers to what is owned here, so this object must outlive them.
 */
#include "index/openedprogram.h"

#include "app/config.h"
#include "import/datamodule.h"
#include "index/catalogue.h"
#include "platform/feeddatalink.h"

namespace mirvek {

OpenedProgram::OpenedProgram(const QString &homeArgument)
    : m_folder(homeArgument)
{ }

// Defined here, where the types held by the unique_ptr members are complete and can be deleted.
OpenedProgram::~OpenedProgram() = default;

bool OpenedProgram::open(const Options &options)
{
    m_messenger = options.messenger;
    if (!m_folder.open(options)) {
        m_error = m_folder.error();
        return false;
    }
    m_database = std::make_unique<TdmdQX>(m_folder.db());
    if (m_database->openAtStart(options.messenger, errorLog()) != 0) {
        m_error = QStringLiteral("データベースを開けません ： %1").arg(m_folder.db());
        return false;
    }
    if (options.catalogue == Catalogue::Always
        || (options.catalogue == Catalogue::IfPresent && TSisu::catalogueExists(root()))) {
        m_catalogue = std::make_unique<TSisu>(root(), m_folder.config());
        m_catalogue->load();
    }
    m_error.clear();
    return true;
}

IndexStoreLoader OpenedProgram::indexLoader() const
{
    const TConfig &c = config();
    return IndexStoreLoader(IndexBlendSettings::fromConfig(c), c.blendValid(), m_catalogue.get());
}

RaceEnvironment OpenedProgram::raceEnvironment() const
{
    RaceEnvironment env;
    env.programFolder = root();
    env.errorLog = errorLog();
    env.indexItems = m_catalogue ? m_catalogue->count() : 0;
    env.database = m_database.get();
    env.messenger = m_messenger;
    return env;
}

std::unique_ptr<DataLinkControl> OpenedProgram::dataLink(DataLinkFamily family) const
{
    return std::make_unique<FeedDataLink>(family, m_folder.feed(family));
}

} // namespace mirvek
