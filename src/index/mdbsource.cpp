/*
 * Reads the tables of a Jet file through libmdb and hands over each cell as text. open() has to
 * succeed first, since it sets the handle the other methods share; without it they return an empty
 * list, -1 or false. Counting and selecting each load the table definition by name and free it
 * again before returning.
 */
#include "index/rinpo.h"

#include <QFile>

#include <mdbtools.h>

namespace mirvek {
namespace {

/** A Jet file through libmdb: opened read-only, dates as "yyyy/MM/dd hh:mm:ss". */
class JetSource final : public TableSource
{
public:
    ~JetSource() override
    {
        if (m_mdb)
            mdb_close(m_mdb);
    }

    bool open(const QString &path, QString *error) override
    {
        // The signature needs its explicit length of 4, because it starts with a zero byte and
        // would otherwise be taken as an empty string.
        QFile probe(path);
        // libmdb reads the header without checking its length first.
        if (!probe.open(QIODevice::ReadOnly) || probe.size() < 4096 || probe.read(4) != QByteArray("\0\1\0\0", 4)) {
            *error = QStringLiteral("Jetデータベースではありません ： ") + path;
            return false;
        }
        probe.close();
        m_mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
        if (!m_mdb) {
            *error = QStringLiteral("データベースを開けません ： ") + path;
            return false;
        }
        // Year first and zero-padded, so dates sort and compare correctly as plain text.
        mdb_set_date_fmt(m_mdb, "%Y/%m/%d %H:%M:%S");
        return true;
    }

    QStringList tables() const override
    {
        QStringList names;
        if (!m_mdb)
            return names;
        GPtrArray *catalog = mdb_read_catalog(m_mdb, MDB_TABLE);
        if (!catalog)
            return names;
        for (guint i = 0; i < catalog->len; ++i) {
            const auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(catalog, i));
            const QString name = QString::fromUtf8(entry->object_name);
            if (!name.startsWith(QLatin1String("MSys")))
                names << name;
        }
        return names;
    }

    qint64 rowCount(const QString &table) const override
    {
        MdbTableDef *t = readTable(table);
        // -1 tells a table that could not be read from an empty one, which gives 0.
        if (!t)
            return -1;
        const qint64 n = t->num_rows;
        mdb_free_tabledef(t);
        return n;
    }

    bool select(
        const QString &table, const QStringList &columns, std::vector<QStringList> *rows, QString *error) const override
    {
        MdbTableDef *t = readTable(table);
        if (!t) {
            *error = QStringLiteral("テーブルがありません ： ") + table;
            return false;
        }
        // The column list has to be loaded before names can be matched against it.
        mdb_read_columns(t);
        const int n = static_cast<int>(columns.size());
        // The copies share one block until data() is called on them below, which gives each column
        // its own memory.
        std::vector<QByteArray> buffers(static_cast<size_t>(n), QByteArray(MDB_BIND_SIZE, '\0'));
        std::vector<int> lengths(static_cast<size_t>(n), 0);
        bool ok = true;
        for (int c = 0; c < n && ok; ++c) {
            // libmdb counts columns from 1, which leaves 0 free to mean not found; the second
            // column gets 2.
            int number = 0;
            for (guint i = 0; i < t->columns->len; ++i) {
                const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(t->columns, i));
                if (QString::fromUtf8(col->name) == columns.at(c))
                    number = static_cast<int>(i) + 1;
            }
            if (number == 0) {
                *error = QStringLiteral("列がありません ： ") + columns.at(c);
                ok = false;
                break;
            }
            // libmdb keeps these pointers and writes each fetched row through them, so neither
            // vector may be resized before the last fetch.
            mdb_bind_column(t, number, buffers[static_cast<size_t>(c)].data(), &lengths[static_cast<size_t>(c)]);
        }
        if (ok) {
            mdb_rewind_table(t);
            while (mdb_fetch_row(t)) {
                QStringList row;
                for (int c = 0; c < n; ++c) {
                    const auto &b = buffers[static_cast<size_t>(c)];
                    // The reported length is held between 0 and the buffer size less one, so the
                    // text is never read past its buffer.
                    const int len = std::max(0, std::min(lengths[static_cast<size_t>(c)], MDB_BIND_SIZE - 1));
                    row << QString::fromUtf8(b.constData(), len);
                }
                // Rows are added to what the caller already has, with cells in the order of the
                // requested columns.
                rows->push_back(row);
            }
        }
        mdb_free_tabledef(t);
        return ok;
    }

private:
    MdbTableDef *readTable(const QString &table) const
    {
        if (!m_mdb)
            return nullptr;
        QByteArray name = table.toUtf8();
        return mdb_read_table_by_name(m_mdb, name.data(), MDB_TABLE);
    }

    MdbHandle *m_mdb = nullptr;
};

} // namespace

std::unique_ptr<TableSource> openJetSource()
{
    return std::make_unique<JetSource>();
}

} // namespace mirvek
