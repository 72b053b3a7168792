#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace mirvek {

/**
 * Replaces many whole files with one flush to disk for all of them instead of
 * one per file. Each staged file is written to a temporary file beside it
 * ("<name>.XXXXXX"); flush() syncs the file system once, renames every
 * temporary file over its target and then syncs each folder once. A crash
 * leaves every target old or new, never half of one, as a single replace
 * would; a target is new only once flush() has renamed it.
 *
 * Until then, source() names the file that holds a target's newest bytes.
 * The destructor flushes what is left (a failure there is silent: flush()
 * before it where it matters).
 *
 * The temporary files are made and filled on a thread of their own, so the
 * caller goes on with its next file while the system copies the last one. A
 * batch that fills up is put in place on that thread too, while the next one
 * is staged. A temporary file that could not be made or written, or a replace
 * that failed there, fails the next stage() or flush(), and nothing after it
 * is put in place.
 */
class BatchedReplace
{
public:
    /** Puts the batch in place by itself once this many files or bytes are staged. */
    explicit BatchedReplace(int maxFiles = 256, qint64 maxBytes = qint64(256) << 20);
    ~BatchedReplace();
    BatchedReplace(const BatchedReplace &) = delete;
    BatchedReplace &operator=(const BatchedReplace &) = delete;

    /**
     * Writes `data` as the next content of `path` (its folder created when
     * missing). A second stage of the same path replaces the first. False with
     * *error when the folder could not be made, an earlier temporary file
     * could not be made or written, or a flush it set off failed.
     */
    [[nodiscard]] bool stage(const QString &path, const QByteArray &data, QString *error = nullptr);
    /**
     * The same with the content given as lines, each to be followed by CR LF:
     * they are joined on the writer thread, not by the caller.
     */
    [[nodiscard]] bool stageLines(const QString &path, const QList<QByteArray> &lines, QString *error = nullptr);

    /**
     * Puts every staged file in place, durably. False with *error at the first
     * failure; the files not yet renamed keep their old content and their
     * temporary files are removed.
     */
    [[nodiscard]] bool flush(QString *error = nullptr);

    /**
     * The file holding the newest bytes of `path`: its temporary file while
     * staged (once its bytes are written), else `path` (once a full batch
     * holding it has been put in place).
     */
    QString source(const QString &path);

    bool isEmpty() const { return m_staged.empty(); }

    /**
     * Removes what a killed run left in `folder`: the temporary files of
     * targets named "*<targetSuffix>", other than this batch's own. Once per
     * folder; only for a writer that holds the folder alone.
     */
    void removeLeftOvers(const QString &folder, const QString &targetSuffix);

private:
    struct Staged
    {
        QString target;
        QString temporary;
    };
    struct Write
    {
        enum class Job { Fill, PutInPlace, Remove };
        Job job = Job::PutInPlace;
        QString target; ///< Fill: the file the temporary one stands for
        QString temporary; ///< Fill: created here; Remove: a superseded one
        QByteArray data;
        QList<QByteArray> lines; ///< written after data, each followed by CR LF
        qint64 size = 0;
    };
    /** A name "<path>.XXXXXX" this batch has not given out before. */
    QString temporaryName(const QString &path);
    bool stageWrite(const QString &path, QByteArray data, QList<QByteArray> lines, qint64 size, QString *error);
    /** Hands the full batch to the writer thread, after the one it may still be putting in place. */
    void queueFlush();
    /** Syncs, renames and syncs the folders of a batch; the failure, if any. */
    static QString putInPlace(const std::vector<Staged> &batch);
    void discard();
    void writeLoop();
    /** Waits until every queued write is done; the first failure, if any. */
    QString settle();

    std::vector<Staged> m_staged;
    // The writer thread's queue; the thread starts with the first file.
    std::thread m_writer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // A job with fd -1 puts m_inFlight in place. The batch is set before that
    // job is queued and cleared after it is done, both under the mutex; in
    // between only the writer thread reads it without the mutex.
    std::deque<Write> m_queue;
    std::vector<Staged> m_inFlight; ///< the full batch handed over, until it is in place
    qint64 m_queuedBytes = 0;
    bool m_writing = false;
    bool m_stopping = false;
    QString m_writeError;
    QSet<QString> m_swept;
    QSet<QString> m_folders; ///< made or found, so a stage does not ask again
    quint64 m_nameBase;
    quint64 m_names = 0;
    qint64 m_bytes = 0;
    int m_maxFiles;
    qint64 m_maxBytes;
};

} // namespace mirvek
