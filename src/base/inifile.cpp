/*
 * Reads an INI file into sections of lines, answers lookups by name, and writes it back, reusing
 * the text of lines that were not edited. Each line keeps its raw bytes beside the parsed key and
 * value, and a touched mark tells toBytes() to build new text. Names are folded for case before
 * they enter or query an index of list positions. A section's key index is built on first use.
 * Edits stay in memory until save() or saveAs().
 */
#include "base/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "base/atomicfile.h"
#include "base/sjis.h"

namespace mirvek {
namespace {

// Returns a view into the caller's bytes, which must outlive it. A carriage return is dropped at
// the right end only; text of blanks alone gives an empty view.
QByteArrayView trimmedView(QByteArrayView v)
{
    qsizetype s = 0;
    qsizetype e = v.size();
    while (s < e && (v[s] == ' ' || v[s] == '\t'))
        ++s;
    while (e > s && (v[e - 1] == ' ' || v[e - 1] == '\t' || v[e - 1] == '\r'))
        --e;
    return v.sliced(s, e - s);
}

// The first of several equal names counts, as with the platform's reader.
void addFirst(QHash<QString, qsizetype> &index, const QString &name, qsizetype at)
{
    if (!index.contains(name))
        index.insert(name, at);
}

} // namespace

// Names compare case-insensitively on their decoded form, like the platform's
// profile functions do for ASCII letters.
QString IniFile::fold(const QByteArray &name)
{
    // Nearly every name is ASCII: no need to run it through the code-page converter.
    for (char c : name) {
        // The first byte of a two-byte Shift-JIS character is 0x80 or above, so one such byte is
        // enough to send the whole name through the decoder.
        if (static_cast<unsigned char>(c) >= 0x80)
            return sjis::toUnicode(name).toCaseFolded();
    }
    return QString::fromLatin1(name).toCaseFolded();
}

QString IniFile::fold(const QString &name)
{
    return name.toCaseFolded();
}

// Maps each folded key to its position in lines. Positions go stale when a line is removed, so
// deleteKey() calls this again; blank and comment lines have no key and are left out.
void IniFile::Section::reindex() const
{
    indexed = true;
    index.clear();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].key.isEmpty())
            addFirst(index, fold(lines[i].key), i);
    }
}

void IniFile::reindexSections()
{
    m_sectionIndex.clear();
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (!m_sections[i].name.isEmpty())
            addFirst(m_sectionIndex, fold(m_sections[i].name), i);
    }
}

bool IniFile::load()
{
    // Emptied first, so a failed read leaves no sections from an earlier load.
    clear();
    QByteArray bytes;
    if (!readWholeFile(m_path, &bytes, &m_error)) {
        m_exists = false;
        return false;
    }
    m_exists = true;
    parse(bytes);
    return true;
}

void IniFile::parse(const QByteArray &bytes)
{
    m_sections.clear();
    m_sectionIndex.clear();
    m_decodeErrors = !sjis::decode(bytes).ok;
    // This nameless section takes the lines before the first header, and gives m_sections.last()
    // below something to return.
    m_sections.append(Section {});
    qsizetype pos = 0;
    int lineNo = 0;
    while (pos < bytes.size()) {
        ++lineNo;
        qsizetype nl = bytes.indexOf('\n', pos);
        if (nl < 0)
            nl = bytes.size();
        qsizetype end = nl;
        if (end > pos && bytes[end - 1] == '\r')
            --end;
        // Views while parsing; only what is kept is copied.
        const QByteArrayView raw(bytes.constData() + pos, end - pos);
        pos = nl + 1;
        const QByteArrayView t = trimmedView(raw);
        // A [ without a later ] is treated as an ordinary line. Text after the bracket is left out
        // of the name but stays in raw: [Net] ; x gives Net.
        if (t.startsWith('[') && t.indexOf(']') > 0) {
            Section s;
            s.name = trimmedView(t.sliced(1, t.indexOf(']') - 1)).toByteArray();
            s.raw = raw.toByteArray();
            m_sections.append(s);
            addFirst(m_sectionIndex, fold(s.name), m_sections.size() - 1);
            continue;
        }
        Line line;
        line.raw = raw.toByteArray();
        line.lineNo = lineNo;
        const qsizetype eq = t.indexOf('=');
        // Lines such as =5 or ;a=1 get no key; they are still stored, for toBytes() to write back
        // as they are.
        if (eq > 0 && !t.startsWith(';')) {
            line.key = trimmedView(t.first(eq)).toByteArray();
            // Trimmed before the quotes come off, so blanks inside them survive: k = " a " gives a
            // value of three characters. The size test below keeps a lone quote from being cut
            // twice.
            QByteArrayView value = trimmedView(t.sliced(eq + 1));
            // The platform strips one pair of surrounding quotes.
            if (value.size() >= 2
                && ((value.startsWith('"') && value.endsWith('"')) || (value.startsWith('\'') && value.endsWith('\''))))
                value = value.sliced(1, value.size() - 2);
            line.value = value.toByteArray();
        }
        // Blank lines are kept as they were, so a file written back keeps its look.
        if (!(raw.isEmpty() && pos >= bytes.size()))
            m_sections.last().lines.append(line);
    }
}

QByteArray IniFile::toBytes() const
{
    QByteArray out;
    for (const Section &s : m_sections) {
        if (!s.raw.isEmpty()) {
            out += s.raw + "\r\n";
        } else if (!s.name.isEmpty()) {
            // A section added by this program: separate it from the one before.
            if (!out.isEmpty() && !out.endsWith("\r\n\r\n"))
                out += "\r\n";
            out += "[" + s.name + "]\r\n";
        }
        for (const Line &l : s.lines) {
            // A touched line loses its old spacing and quotes: x = "1" set to 2 comes out as x=2.
            // Lines without a key go out raw.
            out += (l.touched || l.key.isEmpty()) ? (l.key.isEmpty() ? l.raw : l.key + "=" + l.value) : l.raw;
            out += "\r\n";
        }
    }
    return out;
}

bool IniFile::save() const
{
    return saveAs(m_path);
}

bool IniFile::saveAs(const QString &path) const
{
    // A settings file marked read-only is left alone, as the platform's profile
    // writer does; replacing it through a rename would go round the mark.
    const QFileInfo info(path);
    if (info.exists() && !(info.permissions() & QFile::WriteOwner)) {
        m_error = QStringLiteral("読み取り専用のファイルです ： %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return writeFileAtomic(path, toBytes(), &m_error);
}

// The pointer is good only until m_sections gains or loses an entry.
const IniFile::Section *IniFile::findSection(const QString &section) const
{
    const auto it = m_sectionIndex.constFind(fold(section));
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[*it];
}

IniFile::Section *IniFile::findSection(const QString &section)
{
    return const_cast<Section *>(std::as_const(*this).findSection(section));
}

IniFile::Section &IniFile::ensureSection(const QString &section)
{
    if (Section *s = findSection(section))
        return *s;
    // After clear() there is no nameless leading section; it is added so the list has the same
    // layout as after parse().
    if (m_sections.isEmpty())
        m_sections.append(Section {});
    Section s;
    s.name = sjis::fromUnicode(section);
    m_sections.append(s);
    addFirst(m_sectionIndex, fold(section), m_sections.size() - 1);
    return m_sections.last();
}

const IniFile::Line *IniFile::findLine(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    if (!s->indexed)
        s->reindex();
    const auto it = s->index.constFind(fold(key));
    return it == s->index.cend() ? nullptr : &s->lines[*it];
}

int IniFile::lineNumber(const QString &section, const QString &key) const
{
    const Line *l = findLine(section, key);
    return l ? l->lineNo : 0;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findLine(section, key) != nullptr;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section &s : m_sections) {
        if (!s.name.isEmpty())
            out << sjis::toUnicode(s.name);
    }
    return out;
}

// Looks only at the first section of that name. A key that occurs twice in it is listed twice,
// though reads see just the first.
QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = findSection(section)) {
        for (const Line &l : s->lines) {
            if (!l.key.isEmpty())
                out << sjis::toUnicode(l.key);
        }
    }
    return out;
}

// found tells a key with an empty value from a missing one, as both return empty bytes.
QByteArray IniFile::readRaw(const QString &section, const QString &key, bool *found) const
{
    const Line *l = findLine(section, key);
    if (found)
        *found = l != nullptr;
    return l ? l->value : QByteArray();
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    bool found = false;
    const QByteArray raw = readRaw(section, key, &found);
    return found ? sjis::toUnicode(raw) : def;
}

// The whole text must be a number: 0x1F gives 31, while 12abc or a bare 0x gives def.
qint64 IniFile::readInteger(const QString &section, const QString &key, qint64 def) const
{
    bool found = false;
    const QByteArray raw = readRaw(section, key, &found);
    if (!found)
        return def;
    bool ok = false;
    qint64 v = 0;
    if (raw.startsWith("0x") || raw.startsWith("0X"))
        v = raw.mid(2).toLongLong(&ok, 16);
    else
        v = raw.toLongLong(&ok, 10);
    return ok ? v : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const
{
    bool found = false;
    const QByteArray raw = readRaw(section, key, &found);
    if (!found)
        return def;
    bool ok = false;
    const double v = raw.toDouble(&ok);
    return ok ? v : def;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Section &s = ensureSection(section);
    if (!s.indexed)
        s.reindex();
    const QByteArray bytes = sjis::fromUnicode(value);
    if (const auto it = s.index.constFind(fold(key)); it != s.index.cend()) {
        Line &l = s.lines[*it];
        // An equal value leaves the line untouched, so its original spacing and quotes are kept on
        // save.
        if (l.value != bytes) {
            l.value = bytes;
            l.touched = true;
        }
        return;
    }
    Line l;
    l.key = sjis::fromUnicode(key);
    l.value = bytes;
    // A new line has no raw text, so toBytes() would write it empty without this mark.
    l.touched = true;
    // New keys go after the last key of the section, before its trailing blank lines.
    qsizetype at = s.lines.size();
    // With a=1 and two blank lines, at goes from 3 to 1. A comment has raw text and stops the
    // walk.
    while (at > 0 && s.lines[at - 1].key.isEmpty() && s.lines[at - 1].raw.isEmpty())
        --at;
    // Only key-less blank lines move: the index of every key stays valid.
    s.lines.insert(at, l);
    s.index.insert(fold(key), at);
}

void IniFile::writeInteger(const QString &section, const QString &key, qint64 value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeFloat(const QString &section, const QString &key, double value)
{
    // Shortest digits that read back as the same double, so 0.1 is stored as 0.1.
    writeString(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    if (!s)
        return;
    const QString folded = fold(key);
    // Removes repeats too; otherwise the next line of the same name would take over as the value.
    s->lines.removeIf([&](const Line &l) { return !l.key.isEmpty() && fold(l.key) == folded; });
    s->reindex();
}

void IniFile::eraseSection(const QString &section)
{
    const QString folded = fold(section);
    // Every section of this name goes, repeats included; the test for a name keeps the leading
    // lines.
    m_sections.removeIf([&](const Section &s) { return !s.name.isEmpty() && fold(s.name) == folded; });
    reindexSections();
}

void IniFile::clear()
{
    m_sections.clear();
    m_sectionIndex.clear();
    m_decodeErrors = false;
}

} // namespace mirvek
