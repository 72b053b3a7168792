#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace mirvek {

class TConfig;

/**
 * The index catalogue: the index items the installation knows (Data/item.dat
 * plus the two data-mining items), with the provider's acceptance marks of
 * this run. A position in the catalogue is the item's index number everywhere.
 */
class TSisu
{
public:
    using Today = std::function<QDate()>;

    /** config (may be null) holds the provider settings that "source of" reads and writes. */
    explicit TSisu(const QString &programFolder, TConfig *config = nullptr, Today today = {});

    /** True when programFolder/Data/item.dat exists. */
    static bool catalogueExists(const QString &programFolder);
    bool catalogueExists() const { return catalogueExists(m_programFolder); }

    /** Reads item.dat and appends MINTIM and MINOPP; false (and no file items) when it cannot be read. */
    bool load();

    int count() const { return static_cast<int>(m_codes.size()); }
    QString codeAt(int position) const;
    /** Every item code in catalogue order. */
    const QStringList &codes() const { return m_codes; }
    QString nameAt(int position) const;
    QString startMonthAt(int position) const;
    /** The first position whose code equals code exactly; 0 when none does. */
    int positionOf(const QString &code) const;

    void setConfig(TConfig *config) { m_config = config; }
    QString sourceOf(const QString &code) const;
    bool setSourceOf(const QString &code, const QString &value);

    /** programFolder/Data/<code>/<yyyy>/<mmdd>.DAT; empty for a position outside the catalogue. */
    QString storePath(int position, const QString &yyyy, const QString &mmdd) const;

    static QString regionOfCourse(const QString &courseCode);
    static QString regionFileOfCourse(const QString &courseCode);
    static QString regionFileOfItem(const QString &code);
    /** "101".."111" (a trailing ".TXT" is allowed) to the region code; empty otherwise. */
    static QString regionOfRegionFile(const QString &regionFile);

    bool acceptedToday(const QString &code) const;
    void markAccepted(const QString &code);
    void resetAcceptanceMarks();
    QString lastAcceptedAt(int position) const;

    QString programFolder() const { return m_programFolder; }

private:
    QString today() const;

    QString m_programFolder;
    Today m_today;
    QStringList m_names;
    QStringList m_codes;
    QStringList m_startMonths;
    QStringList m_lastAccepted;
    TConfig *m_config = nullptr;
};

} // namespace mirvek
