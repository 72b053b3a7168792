#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "import/dbschema.h"
#include "import/sqlitedb.h"
#include "testpaths.h"

using namespace mirvek;

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// A code-table seed names its table and columns in its first two lines; they go
// into the insert's text, so only the schema's own names are taken, and a seed
// naming anything else stops the creation with its file named.
TEST(DbSchema, SeedFilesNameOnlyTablesAndColumnsOfTheSchema)
{
    const QString shipped = QStringLiteral(MIRVEK_SOURCE_DIR "/data");
    const struct
    {
        const char *seed;
        const char *message; ///< empty: created
    } cases[] = {
        { "競馬場コード\n競馬場コード\t場略名(3文字)\t場名\n99\tテスト\tテスト場\n", "" },
        { "競馬場コード\" (a) VALUES (1); DROP TABLE \"競馬場コード\n競馬場コード\n01\n",
            "表名がスキーマにありません" },
        { "競馬場コード\n競馬場コード\t場名\" ) VALUES (1,2); --\n01\tx\n", "列名がスキーマにありません" },
        { "sqlite_master\nname\nx\n", "表名がスキーマにありません" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seed);
        QTemporaryDir data;
        ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("schema"))));
        for (const char *name : { "race.sql", "racese.sql", "code.sql" }) {
            const QString relative = QStringLiteral("/schema/") + QLatin1String(name);
            ASSERT_TRUE(QFile::copy(shipped + relative, data.path() + relative));
        }
        write(data.filePath(QStringLiteral("codes/zz.tsv")), QByteArray(c.seed));
        QTemporaryDir db;
        QString error;
        const bool ok = createRaceDatabases(db.path(), &error, data.path());
        EXPECT_EQ(ok, QByteArray(c.message).isEmpty()) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
        if (ok) {
            SqliteDatabase code;
            ASSERT_TRUE(code.open(QDir(db.path()).filePath(QStringLiteral("code.db"))));
            SqliteStatement st
                = code.prepare(QStringLiteral("SELECT 場名 FROM 競馬場コード WHERE 競馬場コード = '99'"));
            ASSERT_EQ(st.step(), SqliteStatement::Step::Row);
            EXPECT_EQ(st.columnText(0), QStringLiteral("テスト場"));
        }
    }
}
