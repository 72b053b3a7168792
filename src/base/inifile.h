#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace mirvek {

/**
 * A settings file in the classic Windows profile format, read and written the
 * way that platform does: sections and keys compare case-insensitively, a value
 * is the text after the first "=" with surrounding blanks removed, files are
 * Shift-JIS with CR LF line ends. Everything is held as the bytes that were
 * read, so sections, keys and lines this program does not know survive a save
 * unchanged. Lines without "=" are ignored when reading values.
 */
class IniFile
{
public:
    IniFile() = default;
    explicit IniFile(const QString &path)
        : m_path(path)
    { }

    /**
     * Loads the file named at construction. A missing file gives an empty
     * settings set and false with exists() false. Bytes that do not decode as
     * Shift-JIS are kept and reported through hasDecodeErrors().
     */
    bool load();
    /** Parses bytes as the content of a settings file. */
    void parse(const QByteArray &bytes);
    /** Writes the whole file atomically; false (with errorString) on failure. */
    bool save() const;
    bool saveAs(const QString &path) const;
    QByteArray toBytes() const;

    QString path() const { return m_path; }
    bool exists() const { return m_exists; }
    bool hasDecodeErrors() const { return m_decodeErrors; }
    QString errorString() const { return m_error; }

    /** 1-based line of a key in the file as read (0 when missing or added since). */
    int lineNumber(const QString &section, const QString &key) const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    /** The value as written, or def when the key is missing. */
    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    /** Raw bytes of a value (no decoding), or an empty array when missing. */
    QByteArray readRaw(const QString &section, const QString &key, bool *found = nullptr) const;
    /** An integer value; def when missing or not an integer (decimal or "0x" hex). */
    qint64 readInteger(const QString &section, const QString &key, qint64 def) const;
    /** A boolean value: a non-zero integer is true; def when missing or not an integer. */
    bool readBool(const QString &section, const QString &key, bool def) const;
    /** A decimal value with "." as separator; def when missing or not a number. */
    double readFloat(const QString &section, const QString &key, double def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, qint64 value);
    /** Writes "1" or "0". */
    void writeBool(const QString &section, const QString &key, bool value);
    /** Writes the shortest text that reads back as the same double. */
    void writeFloat(const QString &section, const QString &key, double value);

    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);
    void clear();

private:
    struct Line
    {
        QByteArray key; // empty for a line that holds no key (comment, junk)
        QByteArray value;
        QByteArray raw; // the line as read, written back when the entry is untouched
        bool touched = false;
        int lineNo = 0; // 1-based line in the file as read, 0 for a line added since
    };
    struct Section
    {
        QByteArray name; // as written; empty for lines before the first section
        QByteArray raw;
        QList<Line> lines;
        // Folded key → index of its first line, made on the first lookup in the
        // section. Lookups stay constant-time, so loading all keys of a huge file
        // is linear in its size, and sections nobody asks about cost nothing.
        mutable QHash<QString, qsizetype> index;
        mutable bool indexed = false;
        void reindex() const;
    };

    Section *findSection(const QString &section);
    const Section *findSection(const QString &section) const;
    const Line *findLine(const QString &section, const QString &key) const;
    Section &ensureSection(const QString &section);
    void reindexSections();
    static QString fold(const QByteArray &name);
    static QString fold(const QString &name);

    QString m_path;
    QList<Section> m_sections;
    QHash<QString, qsizetype> m_sectionIndex; // folded name → index of its first section
    bool m_exists = false;
    bool m_decodeErrors = false;
    mutable QString m_error;
};

} // namespace mirvek
