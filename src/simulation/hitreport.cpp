/*
 * Produces a report from a fixed list of stored condition files, all run over one shared period,
 * and saves it as a Shift-JIS text file with HTML markup. run() drives it: start() empties the
 * lines, period() is worked out once, each file that loads goes through the runOne callback,
 * addEntry() turns its totals into text, and finish() writes the result. The line list and the
 * running flag are the state shared between these steps. A caller that takes the steps itself
 * needs start() first and finish() last.
 */
#include "simulation/hitreport.h"

#include <QDir>

#include "base/atomicfile.h"
#include "app/codes.h"
#include "base/sjis.h"
#include "app/utils.h"
#include "simulation/conditionset.h"

namespace mirvek {
namespace {

// Text already at or over the width comes back whole, so a long amount widens its column instead
// of losing digits. "1,234" at width 10 gets five blanks in front.
QString padLeft(const QString &t, int width)
{
    return t.size() >= width ? t : QString(width - t.size(), QLatin1Char(' ')) + t;
}

QString padRight(const QString &t, int width)
{
    return t.size() >= width ? t : t + QString(width - t.size(), QLatin1Char(' '));
}

} // namespace

QStringList HitReport::conditionFiles(const QString &programFolder)
{
    const QDir dir(QDir(programFolder).filePath(QStringLiteral("SimulationJoken/的中ブログ条件")));
    QStringList out;
    // The area loop is the outer one, so the five 中央 files run before the five 地方 files and the
    // entries follow in that order. The first name built is ブログ中央単勝.sim.
    for (const char16_t *area : { u"中央", u"地方" })
        for (const char16_t *type : { u"単勝", u"馬連", u"馬単", u"３連複", u"３連単" })
            out << dir.filePath(QStringLiteral("ブログ") + QString::fromUtf16(area) + QString::fromUtf16(type)
                + QStringLiteral(".sim"));
    return out;
}

HitReport::Period HitReport::period(const QDate &today, const QString &monthsText)
{
    bool ok = false;
    int months = monthsText.trimmed().toInt(&ok);
    if (!ok)
        months = 3;
    // Going back one day first matters on the first of a month. With 3 months, 2024-03-15 gives
    // 2023-12-14 and so a start of 2023-12-01, while 2024-03-01 goes through 2024-02-29 to
    // 2023-11-29 and starts on 2023-11-01. Both end on 2024-02-29.
    const QDate start = today.addDays(-1).addMonths(-months);
    const QDate end = QDate(today.year(), today.month(), 1).addDays(-1);
    Period p;
    p.fromYear = start.toString(QStringLiteral("yyyy"));
    p.fromMonth = start.toString(QStringLiteral("MM"));
    p.fromDay = QStringLiteral("01");
    p.toYear = end.toString(QStringLiteral("yyyy"));
    p.toMonth = end.toString(QStringLiteral("MM"));
    p.toDay = end.toString(QStringLiteral("dd"));
    return p;
}

QString HitReport::heading(const Period &p)
{
    return QStringLiteral("的中ブログ通算成績") + p.fromYear + QStringLiteral("年") + p.fromMonth + QStringLiteral("月")
        + p.fromDay + QStringLiteral("日から") + p.toYear + QStringLiteral("年") + p.toMonth + QStringLiteral("月")
        + p.toDay + QStringLiteral("日まで");
}

QString HitReport::entry(const Totals &t)
{
    // A run that bought nothing shows 0.0 for both rates rather than dividing by zero.
    const double r = t.stake > 0 ? static_cast<double>(t.payout) / static_cast<double>(t.stake) * 100.0 : 0.0;
    const double h = t.boughtRaces > 0 ? static_cast<double>(t.hitRaces) / t.boughtRaces * 100.0 : 0.0;
    // The red colour is decided on the text that is shown, not on the raw rate, so a rate
    // displayed as 100.0 stays uncoloured even when r is slightly above 100.
    const QString rText = decimalCut(r, 1);
    QString line = t.central ? QStringLiteral("中央　") : QStringLiteral("地方　");
    line += padRight(t.betTypeText, 6) + QStringLiteral("</br>");
    line += QStringLiteral("　購入金額：") + padLeft(thousands(t.stake), 10) + QStringLiteral("円</br>");
    line += QStringLiteral("　払戻金額：") + padLeft(thousands(t.payout), 10) + QStringLiteral("円</br>");
    line += QStringLiteral("　回収率：");
    if (rText.toDouble() > 100.0)
        line += QStringLiteral("<span style=\"color: #ff0000;\">") + padLeft(rText, 6) + QStringLiteral("％")
            + QStringLiteral("</span></br>");
    else
        line += padLeft(rText, 6) + QStringLiteral("％</br>");
    line += QStringLiteral("　的中率：") + padLeft(decimalCut(h, 1), 5) + QStringLiteral("％</br></br>");
    return line;
}

QString HitReport::outputFile(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("的中情報（通算）.txt"));
}

void HitReport::addEntry(const Period &p, const Totals &t)
{
    if (m_lines.isEmpty())
        m_lines << heading(p);
    // The empty string becomes a blank line between entries in the saved file.
    m_lines << entry(t) << QString();
}

bool HitReport::run(const QString &programFolder, const QDate &today, const QString &monthsText,
    TSimulationJoken &conditions, const RunOne &runOne, Messenger *messenger, QString *error)
{
    start();
    const Period p = period(today, monthsText);
    for (const QString &file : conditionFiles(programFolder)) {
        // Running the previous file's conditions again would add a second,
        // wrongly labelled entry, so a file that cannot be read is passed over.
        if (!conditions.load(file, messenger))
            continue;
        // Set after load(), so the report period replaces whatever dates the file brought.
        conditions.yy1 = p.fromYear;
        conditions.mm1 = p.fromMonth;
        conditions.dd1 = p.fromDay;
        conditions.yy2 = p.toYear;
        conditions.mm2 = p.toMonth;
        conditions.dd2 = p.toDay;
        // Fresh for each file, so no figure of an earlier run can carry over.
        Totals t;
        if (!runOne(conditions, &t))
            continue;
        // Area and bet type are taken from the loaded conditions and overwrite anything the
        // callback put there.
        t.central = conditions.tohyoAreaIndex == 0;
        t.betTypeText = betTypeName(static_cast<BetType>(conditions.betType()));
        addEntry(p, t);
    }
    return finish(programFolder, error);
}

bool HitReport::finish(const QString &programFolder, QString *error)
{
    m_running = false;
    // With no entry the result is success and nothing is written, so a report saved earlier stays
    // as it was.
    if (m_lines.isEmpty())
        return true;
    QByteArray bytes;
    for (const QString &l : std::as_const(m_lines))
        bytes += sjis::fromUnicode(l) + "\r\n";
    return writeFileAtomic(outputFile(programFolder), bytes, error);
}

} // namespace mirvek
