/*
 * Opens the voting channels for a meeting date and joins them in a new dispatcher. open() prepares
 * the netvote library, the card library if wanted and the journal, then builds the dispatcher on
 * raw pointers to them. A library that fails to load is reported and the opening goes on, whereas
 * an unreadable journal ends it with false. close() logs out of local betting.
 */
#include "autovote/votingchannels.h"

#include <QFile>

#include "app/config.h"
#include "autovote/autodrivesession.h"
#include "autovote/autohandleconfig.h"
#include "autovote/votinglog.h"
#include "platform/cardvotelibrary.h"
#include "platform/datalinkcontrol.h"

namespace mirvek {

VotingChannels::VotingChannels(const QString &programFolder, TConfig &config, TErrorLog *errorLog, Clock *clock,
    const TAutoHandleConfig &options, std::unique_ptr<DataLinkControl> betting)
    : m_home(programFolder)
    , m_config(config)
    , m_errorLog(errorLog)
    , m_clock(clock)
    , m_betting(std::move(betting))
{
    m_settings.retryCount = options.TohyoRetryCount;
    m_settings.retryWaitSeconds = options.RetryWaitTime;
}

VotingChannels::~VotingChannels()
{
    close();
}

bool VotingChannels::open(
    const QDate &date, const std::function<void(const QString &)> &say, RaceJudge *judge, bool card)
{
    const QString path = netvoteLibraryPath(m_config);
    QString problem;
    if (!m_library->isLoaded() || m_library->path() != path) {
        // The dispatcher points at the library, so it is dropped before the library is replaced.
        m_dispatch.reset();
        m_library = std::make_unique<NetvoteLibrary>();
        if (m_library->load(path, &problem))
            m_library->setHost(m_home, m_clock);
        else if (say)
            say(problem + QStringLiteral("（中央競馬のレースは投票されません）"));
    }
    if (say)
        say((m_library->isPaper() ? QStringLiteral("ペーパー投票 ： ") : QStringLiteral("実投票 ： ")) + path);
    // Created at most once: later calls keep the object and its problem text, and pass it on even
    // when card is false.
    if (card && !m_card) {
        // The card library finds its settings and logs through MIRVEK_HOME, so it must see this program folder.
        qputenv("MIRVEK_HOME", QFile::encodeName(m_home));
        m_card = std::make_unique<CardvoteLibrary>();
        if (!m_card->load(cardvoteLibraryPath(m_config)))
            m_cardProblem = m_card->error();
    }
    if (m_card && say)
        say((cardSiteIsLocal(m_home) ? QStringLiteral("ペーパー投票（UMACA） ： ")
                                     : QStringLiteral("実投票（UMACA） ： "))
            + m_card->fileName() + (m_cardProblem.isEmpty() ? QString() : QStringLiteral("\r\n") + m_cardProblem));
    m_journal = std::make_unique<VoteJournal>(votingLogFolder(m_home), date);
    QString why;
    // A missing journal counts as empty and passes. An unreadable one must stop the run, because
    // races with an earlier intent could not be recognised and might be voted twice.
    if (!m_journal->load(&why)) {
        if (say)
            say(QStringLiteral("投票記録（ジャーナル）を読めないため開始できません ： ") + why);
        return false;
    }
    m_dispatch = std::make_unique<TVoteDispatch>(
        m_config, m_settings, m_library.get(), m_betting.get(), m_journal.get(), m_errorLog, judge);
    m_dispatch->setLibraryProblem(problem);
    if (m_card)
        m_dispatch->setCardLibrary(m_card.get(), m_cardProblem);
    return true;
}

void VotingChannels::reportJournal(AutoDriveRun &run)
{
    if (m_journal)
        TVoteDispatch::ReportJournal(run, *m_journal, m_errorLog);
}

void VotingChannels::close()
{
    // Clearing the flag keeps the destructor from logging out again after an explicit close().
    if (m_betting && m_config.umaConnLoginOpen) {
        (void)m_betting->betLogout(); // the run is over: a failed logout changes nothing for it
        m_config.umaConnLoginOpen = false;
    }
}

} // namespace mirvek
