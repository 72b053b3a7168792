/*
 * Keeps the list of index items in parallel string lists, where one position means the same item
 * in each of them, and answers questions about an item from the first three characters of its code
 * and the region code behind them. load() fills the lists from Data/item.dat and has to run before
 * positions mean anything; it also resets the acceptance marks, which record per item the day its
 * account was last accepted. Region lookups are static and need no loaded list.
 */
#include "index/catalogue.h"

#include "app/codes.h"
#include "app/config.h"
#include "base/sjis.h"

#include <QFile>
#include <QFileInfo>

namespace mirvek {

namespace {

const QString &neverAccepted()
{
    // An earlier day, so comparing it with today() leaves a fresh item unaccepted.
    static const QString v = QStringLiteral("20200101");
    return v;
}

struct Region
{
    const char *code;
    const char *file;
};

// Region code and region file by course number.
Region regionOfCourseNumber(int course)
{
    // Text that is no number arrives as 0 and falls through to the empty region.
    if (course >= 1 && isCentralCourse(course))
        return { "JRA", "101.TXT" };
    switch (course) {
    case 42:
    case 43:
    case 44:
    case 45:
        return { "NAN", "102.TXT" };
    case 30:
    case 58:
        return { "HOK", "103.TXT" };
    case 35:
    case 36:
        return { "IWA", "104.TXT" };
    case 46:
        return { "KAN", "105.TXT" };
    case 47:
    case 48:
        return { "TOK", "106.TXT" };
    case 50:
    case 51:
        return { "HYO", "107.TXT" };
    case 53:
        return { "FUK", "108.TXT" };
    case 54:
        return { "KOC", "109.TXT" };
    case 55:
        return { "SAG", "110.TXT" };
    case 81:
    case 82:
    case 83:
    case 84:
        return { "BAN", "111.TXT" };
    default:
        return { "", "" };
    }
}

// Same pairs as in regionOfCourseNumber(), but without the extension; a change to one belongs in
// the other too.
constexpr Region regionFiles[] = {
    { "JRA", "101" },
    { "NAN", "102" },
    { "HOK", "103" },
    { "IWA", "104" },
    { "KAN", "105" },
    { "TOK", "106" },
    { "HYO", "107" },
    { "FUK", "108" },
    { "KOC", "109" },
    { "SAG", "110" },
    { "BAN", "111" },
};

// Splits one comma-separated line; double quotes enclose fields and "" is a quote.
QStringList splitCsv(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    // The line "a,b","c""d" gives two fields: a,b and c"d. A doubled quote is consumed as a pair,
    // hence the extra step of i.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // Adds the last field, which no comma closes; even an empty line gives one field.
    fields << field;
    return fields;
}

QString family(const QString &code)
{
    return code.left(3);
}

} // namespace

TSisu::TSisu(const QString &programFolder, TConfig *config, Today today)
    : m_programFolder(programFolder)
    , m_today(std::move(today))
    , m_config(config)
{ }

bool TSisu::catalogueExists(const QString &programFolder)
{
    return QFileInfo(programFolder + QStringLiteral("/Data/item.dat")).isFile();
}

bool TSisu::load()
{
    // Cleared first so that loading again does not double the items.
    m_names.clear();
    m_codes.clear();
    m_startMonths.clear();
    m_lastAccepted.clear();
    QFile f(m_programFolder + QStringLiteral("/Data/item.dat"));
    const bool opened = f.open(QIODevice::ReadOnly);
    if (opened) {
        const QString text = sjis::toUnicode(f.readAll());
        for (QString line : text.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line.trimmed().isEmpty())
                continue;
            const QStringList cols = splitCsv(line);
            // value() gives an empty text for a missing column, so the three lists stay equally
            // long even with a short line. The third column is not used.
            m_names << cols.value(0);
            m_codes << cols.value(1);
            m_startMonths << cols.value(3);
        }
    }
    // Appended even if the file could not be read, so the catalogue then holds just these two at
    // positions 0 and 1.
    m_names << QStringLiteral("ﾃﾞｰﾀﾏｲﾆﾝｸﾞ(ﾀｲﾑ型)") << QStringLiteral("ﾃﾞｰﾀﾏｲﾆﾝｸﾞ(対戦型)");
    m_codes << QStringLiteral("MINTIM") << QStringLiteral("MINOPP");
    m_startMonths << QStringLiteral("200109") << QStringLiteral("200109");
    resetAcceptanceMarks();
    return opened;
}

QString TSisu::codeAt(int position) const
{
    Q_ASSERT(position >= 0 && position < count());
    return m_codes.value(position);
}

QString TSisu::nameAt(int position) const
{
    Q_ASSERT(position >= 0 && position < count());
    return m_names.value(position);
}

QString TSisu::startMonthAt(int position) const
{
    Q_ASSERT(position >= 0 && position < count());
    return m_startMonths.value(position);
}

QString TSisu::lastAcceptedAt(int position) const
{
    return m_lastAccepted.value(position);
}

int TSisu::positionOf(const QString &code) const
{
    // A result of 0 can also mean the first item, so a caller that must know compares the code
    // found there.
    const qsizetype i = m_codes.indexOf(code);
    return i < 0 ? 0 : static_cast<int>(i);
}

QString TSisu::sourceOf(const QString &code) const
{
    if (!m_config)
        return {};
    static const QStringList arrow { QStringLiteral("ARW"), QStringLiteral("AR2"), QStringLiteral("AR3"),
        QStringLiteral("QAC"), QStringLiteral("NPQ") };
    const QString f = family(code);
    // The arrow families share one setting and HIT has another; other families have none.
    if (arrow.contains(f))
        return m_config->ArrowDataProvider;
    if (f == QLatin1String("HIT"))
        return m_config->GaibuSisuDataProvider;
    return {};
}

bool TSisu::setSourceOf(const QString &code, const QString &value)
{
    static const QStringList arrow { QStringLiteral("ARW"), QStringLiteral("AR2"), QStringLiteral("AR3"),
        QStringLiteral("QAC"), QStringLiteral("NPQ") };
    const QString f = family(code);
    const bool isArrow = arrow.contains(f);
    if (!isArrow && f != QLatin1String("HIT"))
        return false;
    // One assignment changes the source of the whole group: setting it for ARWJRA also changes
    // QACNAN. Without a config nothing is stored, yet the result is true.
    if (m_config)
        (isArrow ? m_config->ArrowDataProvider : m_config->GaibuSisuDataProvider) = value;
    return true;
}

QString TSisu::storePath(int position, const QString &yyyy, const QString &mmdd) const
{
    if (position < 0 || position >= count())
        return {};
    // The code comes from a file; it only ever names a folder directly below Data.
    const QString code = m_codes.at(position);
    if (code.isEmpty() || code == QLatin1String(".") || code == QLatin1String("..") || code.contains(QLatin1Char('/'))
        || code.contains(QLatin1Char('\\')) || code.contains(QLatin1Char(':')))
        return {};
    // The position of ARWJRA with 2024 and 0105 gives Data/ARWJRA/2024/0105.DAT below the program
    // folder.
    return m_programFolder + QStringLiteral("/Data/") + code + QLatin1Char('/') + yyyy + QLatin1Char('/') + mmdd
        + QStringLiteral(".DAT");
}

QString TSisu::regionOfCourse(const QString &courseCode)
{
    bool ok = false;
    const int course = courseCode.trimmed().toInt(&ok);
    return QString::fromLatin1(regionOfCourseNumber(ok ? course : 0).code);
}

QString TSisu::regionFileOfCourse(const QString &courseCode)
{
    bool ok = false;
    const int course = courseCode.trimmed().toInt(&ok);
    return QString::fromLatin1(regionOfCourseNumber(ok ? course : 0).file);
}

QString TSisu::regionFileOfItem(const QString &code)
{
    const QString region = code.mid(3, 3);
    // MINTIM and MINOPP carry no region in their code; they belong with the central file.
    if (region == QLatin1String("JRA") || family(code) == QLatin1String("MIN"))
        return QStringLiteral("101.TXT");
    for (const Region &r : regionFiles)
        if (region == QLatin1String(r.code))
            return QString::fromLatin1(r.file) + QStringLiteral(".TXT");
    return {};
}

QString TSisu::regionOfRegionFile(const QString &regionFile)
{
    QString name = regionFile.trimmed();
    if (name.endsWith(QLatin1String(".TXT"), Qt::CaseInsensitive))
        name.chop(4);
    for (const Region &r : regionFiles)
        if (name == QLatin1String(r.file))
            return QString::fromLatin1(r.code);
    return {};
}

QString TSisu::today() const
{
    // The callback replaces the system date when one was given.
    const QDate d = m_today ? m_today() : QDate::currentDate();
    return d.toString(QStringLiteral("yyyyMMdd"));
}

bool TSisu::acceptedToday(const QString &code) const
{
    const qsizetype i = m_codes.indexOf(code);
    // A code outside the catalogue is never accepted. Marks hold plain dates, so they expire at
    // midnight by themselves.
    return i >= 0 && m_lastAccepted.value(i) == today();
}

void TSisu::markAccepted(const QString &code)
{
    // Read once so that all marks of this call carry the same day.
    const QString t = today();
    auto mark = [&](const QString &c) {
        for (qsizetype i = 0; i < m_codes.size(); ++i)
            if (m_codes.at(i) == c)
                m_lastAccepted[i] = t;
    };
    mark(code);
    // One account check of the ARROW service covers its three sister items of the region.
    if (family(code) == QLatin1String("ARW")) {
        // ARWNAN also marks QACNAN, AR2NAN and AR3NAN; codes the catalogue lacks are passed over.
        // It does not work the other way round.
        const QString region = code.mid(3);
        for (const char *f : { "QAC", "AR2", "AR3" })
            mark(QLatin1String(f) + region);
    }
}

void TSisu::resetAcceptanceMarks()
{
    // One mark per code is needed, because markAccepted() assigns by index.
    m_lastAccepted.clear();
    for (qsizetype i = 0; i < m_codes.size(); ++i)
        m_lastAccepted << neverAccepted();
}

} // namespace mirvek
