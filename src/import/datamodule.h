#pragma once

#include <QDate>
#include <QString>

#include <functional>

#include "import/sqlitedb.h"

namespace mirvek {

class Messenger;
class TErrorLog;

/**
 * The data module: owns the five connections to the race databases below the
 * database folder. race and realtimeRace are two connections on race.db,
 * runners and realtimeRunners two on racese.db, so that a real-time import
 * runs its own transaction beside an accumulated one. All connections start
 * closed; openAtStart() opens them.
 */
class TdmdQX
{
public:
    /** dbFolder: the program folder's "db" folder. */
    explicit TdmdQX(const QString &dbFolder = {});
    ~TdmdQX();
    TdmdQX(const TdmdQX &) = delete;
    TdmdQX &operator=(const TdmdQX &) = delete;

    void setDatabaseFolder(const QString &dbFolder) { m_folder = dbFolder; }
    QString databaseFolder() const { return m_folder; }
    /** The program folder the database folder lies in (its writer lock lives there). */
    QString programFolder() const;
    QString raceFile() const;
    QString raceseFile() const;
    QString codeFile() const;

    SqliteDatabase &race() { return m_race; }
    SqliteDatabase &runners() { return m_runners; }
    SqliteDatabase &code() { return m_code; }
    SqliteDatabase &realtimeRace() { return m_rtRace; }
    SqliteDatabase &realtimeRunners() { return m_rtRunners; }

    /**
     * Opens race.db, code.db and racese.db in this order. A missing file shows
     * "指定されたデータベースファイルが存在しません ： Race" (Code, Racese) as an
     * error and the others still open. Returns 0, or -999 when opening threw or
     * failed (logged as "メインフォーム - データベース設定").
     */
    [[nodiscard]] int openAtStart(Messenger *messenger, TErrorLog *log);

    /** Closes all five connections (open transactions are rolled back). */
    void closeAll();
    /** Opens every connection whose file exists again; false when one fails. */
    bool reopenAll();
    /** Closes and reopens only the race and runners connections (not the real-time ones). */
    void closeRaceAndRunners();
    bool reopenRaceAndRunners();

    /**
     * Compacts one database file: into the first free name formed by appending
     * 0, 1, 2 … to the path, then replaces the source with the compacted copy
     * and removes the copy. The connections on that file must be closed.
     * Returns 0, or -900 with the source file untouched.
     */
    [[nodiscard]] static int compactFile(const QString &path, QString *error = nullptr);

    /** What the record-deletion fields say, after validation. */
    struct DeleteRange
    {
        QDate from;
        QDate to;
        QString message; ///< empty when valid
        int field = -1; ///< 0..5 = start year, month, day, end year, month, day; 6 = the check box
    };
    /**
     * Validates the record-deletion fields in their order. Each of year, month
     * and day may be empty, "*" or a number; missing parts of the start are the
     * first month and day (no year: 0001-01-01), of the end the last month and
     * day (no year: 2099-12-31).
     */
    static DeleteRange validateDeleteRange(bool raceChecked, const QString &y1, const QString &m1, const QString &d1,
        const QString &y2, const QString &m2, const QString &d2);

    /**
     * Deletes the rows of レース詳細, 馬毎レース情報 and 払戻 whose 開催年月日 lies in
     * [from, to], one table after the other. cancelled() is asked before each
     * table (on true: "キャンセルされました", -901); progress(n) is told after each.
     * Ends with "レコード削除を完了しました" and 0; a failing statement is logged
     * (-999, "レコード削除") and ends the run; statements already run stay.
     */
    [[nodiscard]] int deleteRecords(const QDate &from, const QDate &to, Messenger *messenger, TErrorLog *log,
        const std::function<bool()> &cancelled = {}, const std::function<void(int)> &progress = {});

    /**
     * The whole "実行" of the record-deletion dialog: validates the fields (a
     * failure is shown as a warning, *focusField names the field, -900), asks
     * "削除すると元に戻す事はできません。…" (No: -901, nothing deleted), then
     * deletes as deleteRecords().
     */
    [[nodiscard]] int runRecordDeletion(bool raceChecked, const QString &y1, const QString &m1, const QString &d1,
        const QString &y2, const QString &m2, const QString &d2, Messenger *messenger, TErrorLog *log,
        int *focusField = nullptr, const std::function<bool()> &cancelled = {},
        const std::function<void(int)> &progress = {});

private:
    bool openRaceFile();
    bool openRaceseFile();
    bool openCodeFile();

    QString m_folder;
    SqliteDatabase m_race;
    SqliteDatabase m_runners;
    SqliteDatabase m_code;
    SqliteDatabase m_rtRace;
    SqliteDatabase m_rtRunners;
    QString m_lastError;
};

} // namespace mirvek
