/*
 * Turns the state of a program folder into a list of strings, so that two folders, or one folder
 * before and after a step, can be compared for equality. Table rows come first, then the DAT files
 * below db. Both parts are put in a fixed order, since neither SQL nor a directory walk promises
 * one.
 */
#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include "base/resultcodes.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"

namespace mirvek::test {

/** Every row of the three race tables and a digest of every odds and TU file of a program folder. */
inline QStringList databaseSnapshot(const QString &home)
{
    QStringList out;
    TdmdQX dm(QDir(home).filePath(QStringLiteral("db")));
    // EXPECT and not ASSERT: an ASSERT returns without a value, which a function returning a list
    // can't do.
    EXPECT_EQ(dm.openAtStart(nullptr, nullptr), rc::Ok);
    const struct
    {
        SqliteDatabase *db;
        const char *table;
    } tables[] = { { &dm.race(), "レース詳細" }, { &dm.runners(), "馬毎レース情報" }, { &dm.race(), "払戻" } };
    for (const auto &t : tables) {
        // Sorting by column position lets one statement serve tables whose column names differ.
        SqliteStatement st
            = t.db->prepare(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 3, 4, 5, 6").arg(QString::fromUtf8(t.table)));
        while (st.step() == SqliteStatement::Step::Row) {
            QStringList row;
            for (int c = 0; c < st.columnCount(); ++c)
                row << st.value(c).toString();
            out << row.join(QLatin1Char('|'));
        }
    }
    const QString db = QDir(home).filePath(QStringLiteral("db"));
    QStringList files;
    QDirIterator it(db, { QStringLiteral("*.DAT") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString &f : files) {
        QFile in(f);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        // The relative path keeps the folder's own location out of the line.
        out << QDir(db).relativeFilePath(f) + QLatin1Char(' ')
                + QString::fromLatin1(QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha1).toHex());
    }
    return out;
}

} // namespace mirvek::test
