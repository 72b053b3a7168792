#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

#include "index/indexstore.h"

namespace mirvek {

class DataLinkControl;
class TConfig;
class TDownload;
class TErrorLog;
class TSisu;

/**
 * What the index import screens do for one item, without the window: the
 * group of the ARROW family, HIT and NPQ (current day or a past period), the
 * partner indexes and the data-mining records of the data link. The screens,
 * the console and the race day drive it; it reports through the client's view.
 */
class IndexImport
{
public:
    struct PastChoice
    {
        int kind = 0; ///< 1 one month, 2 three months, 3 one year
        int year = 0;
        int month = 1;
    };

    IndexImport(TDownload &download, TSisu &catalogue, TConfig &config, TErrorLog *errorLog);

    /** The family's items in button order (JRA, NAN, HOK, IWA, KAN, TOK, HYO, KOC, SAG, BAN) present in the catalogue.
     */
    QStringList itemsOfFamily(const QString &family) const;

    /** Prepares the client for an item (code, name, start month, source); false when the catalogue lacks it. */
    bool setItem(const QString &code);

    /** One item of the ARROW family, HIT or NPQ: current day (past null) or a past period. */
    [[nodiscard]] int importItem(const QString &code, const PastChoice *past = nullptr);
    /** A partner item (MRW, TMO, PLX, VTX): the current day, then the range when both dates are valid. */
    [[nodiscard]] int importPartner(const QString &code, const QDate &from = {}, const QDate &to = {});

    /**
     * The data-mining records (DM, TM) of the data link into MINTIM and MINOPP:
     * accumulated "MING" data from fromTime ("yyyymmddhhnnss"), or with
     * realtimeDate valid the real-time kinds "0B13" and "0B17" of that day.
     */
    [[nodiscard]] int importMining(DataLinkControl &link, const QString &fromTime, const QDate &realtimeDate = {});

    /**
     * The external-index CSV files (*.csv) of a folder into the store item
     * (YMB, VCR): valid lines become five-column records grouped by race date.
     */
    [[nodiscard]] int importExternal(const QString &code, const QString &folder);

    void setCancelCheck(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

private:
    void log(const QString &text) const;
    bool cancelled() const;

    TDownload &m_download;
    TSisu &m_catalogue;
    TConfig &m_config;
    TErrorLog *m_errorLog;
    std::function<bool()> m_cancelled;
};

/**
 * Reads the data-mining records (DM, TM) of a data link into the store items
 * MINTIM and MINOPP (see IndexImport::importMining); log and cancelled must be set.
 */
[[nodiscard]] int importMiningRecords(DataLinkControl &link, const QString &programFolder, TErrorLog *errorLog,
    const QString &fromTime, const QDate &realtimeDate, const std::function<void(const QString &)> &log,
    const std::function<bool()> &cancelled);

/** The race day's refresh of the indexes a race is blended from, before its bets are built. */
class RaceIndexRefresh
{
public:
    virtual ~RaceIndexRefresh() = default;
    /** Fetches what the blend needs for a race at the course; returns the lines for the race log. */
    virtual QStringList RefreshBeforeVoting(const QString &courseCode) = 0;
};

/** The items to refresh for a race at the course (empty unless the ratio blend is on). */
QStringList indexRefreshList(
    const IndexBlendSettings &blend, const QString &courseCode, bool jvLinkInstalled, bool downloadSisu);
/** The race-log line of a refresh result. */
QString indexRefreshResultText(int result);

/** The refresh over the download client, unattended, failures to the log. */
class DownloadRaceIndexRefresh final : public RaceIndexRefresh
{
public:
    using MiningRefresh = std::function<int()>;
    DownloadRaceIndexRefresh(IndexImport &import, TDownload &download, IndexBlendSettings blend, bool jvLinkInstalled,
        bool downloadSisu, MiningRefresh mining = {});
    QStringList RefreshBeforeVoting(const QString &courseCode) override;
    /** The first refresh reads the index data server's address from the maker's site (URL.txt). */
    void setResolveServer(bool on) { m_resolveServer = on; }

private:
    IndexImport &m_import;
    TDownload &m_download;
    IndexBlendSettings m_blend;
    bool m_jvLink;
    bool m_downloadSisu;
    MiningRefresh m_mining;
    bool m_resolveServer = false;
    bool m_serverResolved = false;
};

} // namespace mirvek
