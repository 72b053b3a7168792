#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

#include "autovote/netvotelibrary.h"
#include "autovote/votedispatch.h"
#include "autovote/votejournal.h"

namespace mirvek {

class AutoDriveRun;
class Clock;
class DataLinkControl;
class RaceJudge;
class TAutoHandleConfig;
class CardvoteLibrary;
class TConfig;
class TErrorLog;

/**
 * What a live run votes through, put together once for the window and the
 * console runner: the IPAT voting library of the settings (the paper library
 * by default), the UmaConn control's betting operations, the day's journal
 * and the dispatch over them.
 */
class VotingChannels
{
public:
    /** config, errorLog and clock must outlive this object; betting may be null (no local racing). */
    VotingChannels(const QString &programFolder, TConfig &config, TErrorLog *errorLog, Clock *clock,
        const TAutoHandleConfig &options, std::unique_ptr<DataLinkControl> betting);
    ~VotingChannels();

    /**
     * Loads the library and reads the journal of the date; what the user should
     * know goes to say (the library in use, a library that could not be loaded).
     * False when the run may not start (the journal cannot be read). judge
     * (may be null) is told each account's outcome for the vote mail. card:
     * a condition votes through account 6, so the card voting library is loaded.
     */
    [[nodiscard]] bool open(const QDate &date, const std::function<void(const QString &)> &say,
        RaceJudge *judge = nullptr, bool card = false);
    /** Before the run starts: reports unconfirmed intents and marks their races processed. */
    void reportJournal(AutoDriveRun &run);
    /** Ends an open local betting login. */
    void close();

    TVoteDispatch &dispatch() { return *m_dispatch; }
    NetvoteLibrary &library() { return *m_library; }

private:
    QString m_home;
    TConfig &m_config;
    TErrorLog *m_errorLog;
    Clock *m_clock;
    DispatchSettings m_settings;
    std::unique_ptr<DataLinkControl> m_betting;
    std::unique_ptr<NetvoteLibrary> m_library = std::make_unique<NetvoteLibrary>();
    std::unique_ptr<CardvoteLibrary> m_card;
    QString m_cardProblem;
    std::unique_ptr<VoteJournal> m_journal;
    std::unique_ptr<TVoteDispatch> m_dispatch;
};

} // namespace mirvek
