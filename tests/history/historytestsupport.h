#pragma once

// Day files and payout rows for the voting history tests.

#include <QDate>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

#include "../race/race_testdata.h"
#include "testsupport.h"

namespace mirvek::test {

/** One bet as the race day logs it; masks are lists of horse numbers (brackets for 枠連). */
struct LoggedBet
{
    QString course = QStringLiteral("05");
    int race = 11;
    int kind = 1; ///< data order for central lines, voting order for local ones
    int method = 0;
    QList<int> m1, m2, m3;
    int units = 1;
    int sequence = 1;
};

inline QString maskText(const QList<int> &numbers, int width)
{
    QString m(width, QLatin1Char('0'));
    for (int n : numbers)
        m[n - 1] = QLatin1Char('1');
    return m;
}

/** The comma text of a logged bet on a race date (central unless the course is above "10"). */
inline QString logLine(const QDate &date, const LoggedBet &b)
{
    const bool local = b.course.toInt() > 10;
    const int width = local ? 24 : 18;
    return QStringList { (local ? QStringLiteral("LOCALVOTELOG001") : QStringLiteral("NETVOTELOG001"))
            + QStringLiteral("_093000_") + QString::asprintf("%.3d", b.sequence),
        date.toString(QStringLiteral("yyyyMMdd")), QStringLiteral("0000"), QStringLiteral("09:30"),
        QStringLiteral("00"), date.toString(QStringLiteral("yyyyMMdd")), b.course, QString::asprintf("%.2d", b.race),
        QString::number(b.kind), QString::number(b.method),
        maskText(b.m1, width) + maskText(b.m2, width) + maskText(b.m3, width), QStringLiteral("0"),
        QString::asprintf("%.5d", b.units), QStringLiteral("abc*****"), QStringLiteral("1") }
        .join(QLatin1Char(','));
}

/** Relative path of a day file below the program folder. */
inline QString dayFile(const QDate &date, bool local = false)
{
    return QStringLiteral("TohyoLog/") + date.toString(QStringLiteral("yyyy/MM/"))
        + (local ? QStringLiteral("sknar") : QStringLiteral("skjra")) + date.toString(QStringLiteral("yyyyMMdd"))
        + QStringLiteral(".txt");
}

inline QByteArray dayFileBytes(const QStringList &lines)
{
    return sjis(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

using Columns = QList<std::pair<QString, QVariant>>;

/** Adds a 払戻 row (データ区分 "1" unless given) with the given columns. */
inline void addPayoutRow(TestDatabase &data, const QDate &date, const QString &course, int race, const Columns &values)
{
    QStringList cols { QStringLiteral("\"開催年月日\""), QStringLiteral("\"競馬場コード\""),
        QStringLiteral("\"レース番号\""), QStringLiteral("\"出走頭数\"") };
    QVariantList binds { date, course, race, 12 };
    bool kind = false;
    for (const auto &[name, value] : values) {
        cols << QLatin1Char('"') + name + QLatin1Char('"');
        binds << value;
        kind = kind || name == QStringLiteral("データ区分");
    }
    if (!kind) {
        cols << QStringLiteral("\"データ区分\"");
        binds << QStringLiteral("1");
    }
    QStringList marks;
    for (int i = 0; i < binds.size(); ++i)
        marks << QStringLiteral("?");
    data.exec(data.db.race(),
        QStringLiteral("INSERT INTO \"払戻\" (%1) VALUES (%2)")
            .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
        binds);
}

/** A slot column pair: combination and payout. */
inline Columns slot(const QString &kind, int n, const QString &combination, int payout)
{
    const bool horse = kind == QStringLiteral("単勝") || kind == QStringLiteral("複勝");
    return { { kind + (horse ? QStringLiteral("払戻馬番") : QStringLiteral("払戻組番")) + QString::number(n),
                 combination },
        { kind + QStringLiteral("払戻払戻金") + QString::number(n), payout } };
}

} // namespace mirvek::test
