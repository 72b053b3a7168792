#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QUrl>

#include <functional>

namespace mirvek {

class TDownload;
class TErrorLog;
class TRecordTables;

/**
 * The specialist papers' win probabilities ("専門紙確率データ") as predicted
 * win odds: a year file from the index data server, one line per race, each
 * stored as an "O1" record of data stage 8 in the central or the local odds
 * day files. A race that has official odds keeps them.
 */
class YosoOddsImport
{
public:
    struct Counts
    {
        int stored = 0;
        int official = 0; ///< races left alone because official odds exist
        int lines = 0;
    };

    YosoOddsImport(TDownload &download, TRecordTables &central, TRecordTables &local, TErrorLog *errorLog);

    /** ozz/<yyyy>.DAT (year 0: ozz/0000.DAT, the latest) on the default index data server. */
    QUrl yearAddress(int year) const;
    /** Temp/<yyyy>.dat */
    QString yearFile(int year) const;
    /** Downloads the year file; the client's result code. */
    [[nodiscard]] int download(int year);
    /** Stores the lines of the downloaded year file; 0, -902 (empty), -901 or -900. */
    [[nodiscard]] int registerFile(int year, Counts *counts);

    /** The 960-character O1 record of a 158-character line; empty when the line cannot be one. */
    static QByteArray buildRecord(const QByteArray &line, const QDate &created);

    void setCancelCheck(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }
    void setProgress(std::function<void(int done, int total)> progress) { m_progress = std::move(progress); }

private:
    bool hasOfficialOdds(TRecordTables &tables, const QByteArray &record) const;

    TDownload &m_download;
    TRecordTables &m_central;
    TRecordTables &m_local;
    TErrorLog *m_errorLog;
    std::function<bool()> m_cancelled;
    std::function<void(int, int)> m_progress;
};

} // namespace mirvek
