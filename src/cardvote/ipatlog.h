#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace mirvek {
class Clock;
}

namespace mirvek::cardvote {

/**
 * The library's two logs below "IpatLog" in the program folder: the day log
 * "Log<yyyymmdd>.txt" and the detailed log of one call
 * "<yyyy>/<mm>/<dd>/Ipat<yyyymmdd_hhnnss>.txt". Lines are Shift-JIS with CR LF;
 * a file that cannot be written loses the line and nothing else happens.
 *
 * Credentials registered with addSecret() are replaced by their masks in every
 * line before it is written, so no page dump or message can leak them.
 */
class IpatLog
{
public:
    IpatLog(const QString &programFolder, Clock &clock);

    /** Creates the folders, writes the day log's opening lines and names the detailed log. */
    void prepare();

    /** Appends to the detailed log: "yyyy/mm/dd hh:nn:ss text", or the text alone. */
    void log(const QString &text, bool withTime = true);
    /** Appends to the day log. */
    void day(const QString &text);

    /** Every later line shows `mask` in place of `secret` (longest secrets are replaced first). */
    void addSecret(const QString &secret, const QString &mask);
    /** The text with every registered secret masked. */
    QString masked(const QString &text) const;

    QString detailedPath() const { return m_detailedPath; }
    QString dayPath() const;

private:
    void append(const QString &path, const QString &line);

    QString m_folder;
    Clock &m_clock;
    QString m_detailedPath;
    QList<QPair<QString, QString>> m_secrets;
};

/** The mask the voting log uses for a card number: its first three characters and "*****". */
QString cardNumberMask(const QString &cardNumber);

} // namespace mirvek::cardvote
