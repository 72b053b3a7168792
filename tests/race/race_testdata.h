/*
 * Builds odds records byte by byte and fills race databases row by row. A record starts as blanks
 * plus its key, and the put functions then overwrite fixed positions in it. TestDatabase creates
 * the schema on disk, opens it and inserts through exec(), which turns SQL errors into test
 * failures.
 */
#pragma once

// Builders of odds records and race databases for the race model tests.

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include "import/dbschema.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"
#include "race/raceodds.h"

namespace mirvek::test {

/** A blank odds record of kind 1..6 (without CR LF) with its race key filled in. */
inline QByteArray oddsRecord(int kind, const QDate &date, const QString &course, int race, char dataKind = '1')
{
    QByteArray r(oddsRecordLength(kind), ' ');
    // With a two-character course the key fills positions 1 to 35; race 7 is written as 07. The
    // rest stays blank until a put function writes there.
    const QByteArray head = "O" + QByteArray::number(kind) + dataKind
        + date.toString(QStringLiteral("yyyyMMdd")).toLatin1() + date.toString(QStringLiteral("yyyyMMdd")).toLatin1()
        + course.toLatin1() + "0101" + QByteArray::number(race).rightJustified(2, '0')
        + date.toString(QStringLiteral("MMdd")).toLatin1() + "1030";
    r.replace(0, head.size(), head);
    return r;
}

/** Writes text at a 1-based position. */
inline void put(QByteArray &record, int pos, const QByteArray &text)
{
    record.replace(pos - 1, text.size(), text);
}

inline QByteArray num(qint64 v, int width)
{
    // Pads but never cuts: 7 in width 2 gives 07, while 123 stays three bytes and would shift the
    // rest of its entry.
    return QByteArray::number(v).rightJustified(width, '0');
}

/** O1 entries. */
inline void putTansho(QByteArray &r, int k, int horse, const QByteArray &odds)
{
    // An entry is 8 bytes, so odds must have 4 characters. Entry 1 starts at 52, and 28 entries
    // end at 267, just before the next block.
    put(r, 44 + 8 * k, num(horse, 2) + odds + "01");
}
inline void putFukusho(QByteArray &r, int k, int horse, const QByteArray &low, const QByteArray &high)
{
    put(r, 268 + 12 * k, num(horse, 2) + low + high + "01");
}
inline void putWakuren(QByteArray &r, int k, int a, int b, const QByteArray &odds)
{
    put(r, 604 + 9 * k, QByteArray::number(a) + QByteArray::number(b) + odds + "01");
}

/** An entry of O2..O6 (k = 0-based entry index). */
inline void putExotic(QByteArray &r, int kind, int k, QByteArray combination, const QByteArray &odds)
{
    // Entry sizes by kind, which must be 2 to 6 here. Entry 1 of kind 2 starts at 41 + 13 = 54.
    static const int sizes[] = { 0, 0, 13, 17, 13, 15, 17 };
    put(r, 41 + sizes[kind] * k, combination + odds);
}

/** A program folder's database folder with the schema, opened. */
struct TestDatabase
{
    // folder is declared before db, so it is ready when db is built from it. The files must exist
    // before openAtStart(). Failures use EXPECT because ASSERT cannot return from a constructor.
    explicit TestDatabase(const QString &programFolder)
        : folder(programFolder + QStringLiteral("/db"))
        , db(folder)
    {
        QDir().mkpath(folder);
        QString error;
        EXPECT_TRUE(createRaceDatabases(folder, &error)) << error.toStdString();
        EXPECT_EQ(db.openAtStart(nullptr, nullptr), 0);
    }

    // A failed ASSERT leaves only this function, not the calling test. Values fill the question
    // marks in order, counted from 1.
    void exec(SqliteDatabase &d, const QString &sql, const QVariantList &values = {})
    {
        SqliteStatement st = d.prepare(sql);
        ASSERT_TRUE(st.isValid()) << d.lastError().toStdString();
        for (int i = 0; i < values.size(); ++i)
            st.bind(i + 1, values.at(i));
        ASSERT_TRUE(st.exec()) << d.lastError().toStdString();
    }

    void addRace(const QDate &date, const QString &course, int race, int registered, int distance = 1600,
        int track = 11, const QString &turf = QStringLiteral("1"), const QString &dirt = QStringLiteral("0"),
        const QString &dataKind = QStringLiteral("2"))
    {
        exec(db.race(),
            QStringLiteral(
                "INSERT INTO \"レース詳細\" (\"データ区分\", \"開催年月日\", \"競馬場コード\", \"レース番号\", "
                "\"登録頭数\", \"出走頭数\", \"発走時刻\", \"距離\", \"コース区分\", \"トラックコード\", "
                "\"芝馬場状態コード\", \"ダート馬場状態コード\", \"競走条件コード最若年条件\", \"重量種別コード\") "
                "VALUES (?, ?, ?, ?, ?, ?, '1530', ?, 'A ', ?, ?, ?, 703, 3)"),
            { dataKind, date, course, race, registered, registered, distance, track, turf, dirt });
    }

    void addRunner(const QDate &date, const QString &course, int race, int horse, int bracket, int abnormal = 0,
        const QString &name = QStringLiteral("テストホース"))
    {
        // Horse 7 gets registration number 2019100007 and jockey 1007, so equal horse numbers in
        // different races share both.
        exec(db.runners(),
            QStringLiteral(
                "INSERT INTO \"馬毎レース情報\" (\"データ区分\", \"開催年月日\", \"競馬場コード\", \"レース番号\", "
                "\"枠番\", \"馬番\", \"血統登録番号\", \"馬名\", \"騎手コード\", \"異常区分コード\", \"確定着順\") "
                "VALUES ('2', ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
            { date, course, race, bracket, horse, 2019100000 + horse, name, 1000 + horse, abnormal });
    }

    QString folder;
    TdmdQX db;
};

} // namespace mirvek::test
