#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace mirvek {

/** One voting call as the journal knows it: the intent and, once written, its outcome. */
struct JournalEntry
{
    QString id;
    QString writtenAt; ///< "yyyy/MM/dd HH:mm:ss" of the intent
    QString runStart; ///< "yyyyMMddHHmmss" of the run's start
    QDate raceDate;
    QString courseCode;
    int raceNo = 0;
    int account = 0;
    int chunk = 0;
    int lineCount = 0;
    qint64 amount = 0; ///< yen of the chunk
    QString hash; ///< SHA-1 of the chunk's lines
    bool hasOutcome = false;
    QString outcomeAt;
    int result = 0;
    qint64 accepted = 0;
    QString status;
};

/**
 * The day's voting journal, "journal<yyyymmdd>.txt" in the voting-log
 * folder: before every call into a voting channel an intent record is
 * appended and synced, after the call its outcome. An intent without an
 * outcome is a call whose fate is unknown (未確認): the program crashed or
 * was killed between the two. Such a race is never voted again
 * automatically; the user checks it with the voting service.
 *
 * Lines are comma texts:
 *   INTENT,<id>,<written at>,<run start>,<race date>,<course>,<race>,<account>,<chunk>,<lines>,<amount>,<sha1>
 *   OUTCOME,<id>,<written at>,<result>,<accepted>,<status>
 */
class VoteJournal
{
public:
    /** The journal of a meeting date in a voting-log folder (nothing is read yet). */
    VoteJournal(const QString &folder, const QDate &meetingDate);

    static QString path(const QString &folder, const QDate &meetingDate);
    QString path() const { return path(m_folder, m_date); }
    /** The voting-log folder the journal lives in. */
    QString folder() const { return m_folder; }
    /** SHA-1 (hex) of bet lines, the fingerprint the intent records. */
    static QString linesHash(const QStringList &lines);

    /** Reads the file (missing: empty); false with *error when it cannot be read. */
    bool load(QString *error = nullptr);
    const QList<JournalEntry> &entries() const { return m_entries; }
    QList<JournalEntry> unconfirmed() const;
    /** Whether any intent of the race is recorded. */
    bool hasIntent(const QString &courseCode, int raceNo) const;
    /** Whether an intent of the race is recorded that this object did not write (an earlier run's). */
    bool hasEarlierIntent(const QString &courseCode, int raceNo) const;

    /**
     * Appends an intent and syncs it. Its id, or empty (with *error) when it
     * could not be made durable: the call must then not be made.
     */
    QString writeIntent(const QString &runStart, const QDateTime &at, const QString &courseCode, int raceNo,
        int account, int chunk, const QStringList &lines, qint64 amount, QString *error = nullptr);
    /** Appends the outcome of an intent and syncs it. */
    bool writeOutcome(const QString &id, const QDateTime &at, int result, qint64 accepted, const QString &status,
        QString *error = nullptr);

    /** "開催日 コース名 NNR 口座N 第M回 金額 … 円" for messages. */
    static QString describe(const JournalEntry &entry);

private:
    QString m_folder;
    QDate m_date;
    QList<JournalEntry> m_entries;
    QSet<QString> m_mine;
    int m_counter = 0;
    bool m_needsLineEnd = false; ///< the file ends inside a record cut short by a crash
};

} // namespace mirvek
