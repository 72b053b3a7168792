/*
 * Collects the results of a replay and turns them into text lines with HTML markup. begin resets
 * the counters and writes the conditions, addCondition checks one printed condition against the
 * payouts, finish adds the sums and rates per bet type, and save writes the file. They share the
 * list of lines and one counter per bet type, so they have to be called in that order. Hit lines
 * are added as they come, while the counters become text only in finish.
 */
#include "autovote/replayhitreport.h"

#include <QDir>

#include <cmath>

#include "app/codes.h"
#include "app/utils.h"
#include "autovote/autohandlejoken.h"
#include "base/atomicfile.h"
#include "base/resultcodes.h"
#include "base/sjis.h"
#include "race/purchaselist.h"
#include "simulation/simulationengine.h"

namespace mirvek {

namespace {

/** The rounded-up half of n (never below 0). */
int halfUp(int n)
{
    // 5 gives 3 and 4 gives 2; 0 or a negative number gives 0, so text too long for its column
    // gets no padding.
    return n > 0 ? (n + 1) / 2 : 0;
}

/** "label：" with the "以上" and "未満" bounds that are set; empty when nothing is set. */
QString rangeLine(const QString &label, const QString &low, const QString &high, bool range, const QString &unit)
{
    // A bound of zero counts as not set. With low 10, high 20 and the range on, the text holds
    // both bounds; with the range off the upper one is ignored.
    const bool lowSet = TAutoHandleJoken::value(low, 0) > 0;
    const bool highSet = TAutoHandleJoken::value(high, 0) > 0;
    QString text;
    if (lowSet)
        text += low.trimmed() + unit + QStringLiteral("以上");
    if (range && highSet)
        text += high.trimmed() + unit + QStringLiteral("未満");
    return text.isEmpty() ? QString() : label + QStringLiteral("：") + text;
}

QString plainCombination(int betType, int a, int b, int c)
{
    // Types 6 and 8 are joined with > and the others with -. A second or third number of 0 is left
    // out: type 6 with 3, 7, 0 gives 3>7.
    const QString sep = (betType == 6 || betType == 8) ? QStringLiteral(">") : QStringLiteral("-");
    QStringList n { QString::number(a) };
    if (b > 0)
        n << QString::number(b);
    if (c > 0)
        n << QString::number(c);
    return n.join(sep);
}

} // namespace

void TReplayHitReport::begin(const QDate &date, const TAutoHandleJoken &j)
{
    m_counters = {};
    m_lines.clear();
    const AutoHandleJokenRec &r = j.rec;
    m_lines << date.toString(QStringLiteral("yyyy年MM月dd日")) + QStringLiteral(" 的中情報");
    QStringList wrapped { QStringLiteral("購入条件"), QString() };
    static const char16_t *const kinds[] = { u"均等買い　単価", u"的中率買い　単価", u"均等払い戻し　配分合計金額" };
    // The clamp keeps an out-of-range haibun inside the three texts: 5 would be shown as entry 2.
    wrapped << QString::fromUtf16(kinds[std::clamp(r.haibun, 0, 2)])
            + thousands(TAutoHandleJoken::number(r.haibunKingaku, 0)) + QStringLiteral("円");
    if (r.tekichuRitsuChoseiOption == 1)
        wrapped << QStringLiteral("平均的中率× ") + QString::number(fromFixed(r.tekichuRitsuGensanKeisu))
                + QStringLiteral("を誤差として的中率から減算");
    else if (r.tekichuRitsuChoseiOption == 2)
        wrapped << QStringLiteral("的中率× ") + QString::number(fromFixed(r.tekichuRitsuChoseiKeisu))
                + QStringLiteral("を誤差補正した的中率として扱う");
    // Either the average rate or the plain rate is shown, not both; the average is printed without
    // a percent sign.
    if (r.heikinTekichuRitsuEnabled)
        wrapped << rangeLine(QStringLiteral("平均的中率"), r.heikinTekichuRitsuKeisu1, r.heikinTekichuRitsuKeisu2,
            r.heikinTekichuRitsuRange, QString());
    else
        wrapped << rangeLine(
            QStringLiteral("的中率"), r.tekichuRitsu1, r.tekichuRitsu2, r.tekichuRitsuRange, QStringLiteral("％"));
    wrapped << rangeLine(QStringLiteral("期待値"), r.kitaichi1, r.kitaichi2, r.kitaichiRange, QStringLiteral("％"));
    wrapped << QStringLiteral("その他、オッズなどいくつかの条件を設定");
    wrapped << rangeLine(
        QStringLiteral("期待値合計"), r.kitaichiGokei1, r.kitaichiGokei2, r.kitaichiGokeiRange, QStringLiteral("％"));
    wrapped << QStringLiteral("指数ブレンド設定：●●●●●");
    for (qsizetype i = 0; i < wrapped.size(); ++i) {
        // The empty line after the heading stays; a range line with nothing to show is left out.
        if (i != 1 && wrapped[i].isEmpty())
            continue;
        m_lines << htmlDiv(wrapped[i]);
    }
    m_lines << QStringLiteral("<br />");
}

bool TReplayHitReport::addCondition(SimulationPayouts &payouts, const QDate &date, const QString &courseCode,
    int raceNo, int betType, const TTohyoKaime &bets)
{
    if (payouts.LoadPayouts(courseCode, raceNo, date) != rc::Ok)
        return false;
    qint64 paid = 0;
    QString combination;
    int paidType = betType;
    int count = 0;
    for (int i = 0; i < bets.count(); ++i) {
        const PurchaseBet &p = bets.at(i);
        if (p.stake <= 0)
            continue;
        ++count;
        // The bet is already counted as a ticket, but payouts after the first one are not looked
        // up. With three staked bets where the second pays 450 and the third 1200, bought grows by
        // 300 and refund by 450.
        if (paid > 0)
            continue;
        const int pay = payouts.PayoutOf(p.betType, p.first, p.third, p.second);
        if (pay > 0) {
            paid = pay;
            paidType = p.betType;
            combination = plainCombination(p.betType, p.first, p.second, p.third);
        }
    }
    // The sums go under the condition's type, while the hit line below names the type of the bet
    // that paid. The clamp keeps the index inside the array.
    Counter &c = m_counters[static_cast<size_t>(std::clamp(betType, 1, 8))];
    c.bought += qint64(100) * count;
    c.refund += paid;
    // Goes up once per printed condition, so two conditions on the same race count as two.
    c.races += 1;
    if (paid > 0) {
        c.hitRaces += 1;
        const QString label = courseName(courseCode) + QString::asprintf("%.2d", raceNo) + QStringLiteral("R");
        // The race heading is written at the first hit; further conditions that pay on that race
        // add just their own line.
        if (!m_lines.contains(label)) {
            m_lines << QStringLiteral("<br /><br />");
            m_lines << label;
        }
        const QString name = betTypeName(static_cast<BetType>(paidType));
        // Two missing characters make one full-width space: a text of 13 characters leaves 7 of
        // the 20 and gets 4 spaces.
        const int n = halfUp(20 - static_cast<int>((name + combination + thousands(paid)).size()));
        m_lines << QStringLiteral("<br />");
        m_lines << name + combination + fullWidthSpaces(n) + htmlMoney(paid, static_cast<BetType>(paidType));
    }
    return true;
}

void TReplayHitReport::finish()
{
    m_lines << QStringLiteral("<br />") << QStringLiteral("<br />");
    for (int t = 1; t <= 8; ++t) {
        if (t == 3)
            continue;
        const Counter &c = m_counters[static_cast<size_t>(t)];
        const QString bought = thousands(c.bought);
        const QString refund = thousands(c.refund);
        m_lines << htmlDiv(QStringLiteral("・") + betTypeName(static_cast<BetType>(t)));
        // An amount of 5 characters is padded with 2 full-width spaces, one of 8 or more with
        // none.
        m_lines << htmlDiv(QStringLiteral("　購入金額計") + fullWidthSpaces(halfUp(8 - int(bought.size()))) + bought
            + QStringLiteral("円　") + QStringLiteral("払戻金額計") + fullWidthSpaces(halfUp(8 - int(refund.size())))
            + refund + QStringLiteral("円  "));
        // Both rates guard against division by zero, as a type without any bets still gets its
        // block. 3 hits in 12 printed conditions give 25.0.
        const double hitRate = c.races > 0 ? c.hitRaces * 100.0 / c.races : 0.0;
        const QString returnRate = c.bought > 0 ? htmlPercent(static_cast<double>(c.refund) * 100.0 / c.bought)
                                                : QString::asprintf("%5.1f", 0.0) + QStringLiteral("％");
        m_lines << htmlDiv(QStringLiteral("　的中率") + QString::asprintf("%4.1f", hitRate) + QStringLiteral("％　")
            + QStringLiteral("回収率") + returnRate);
    }
}

QString TReplayHitReport::filePath(const QString &programFolder, const QString &areaText)
{
    return QDir(programFolder).filePath(QStringLiteral("的中情報") + areaText + QStringLiteral(".txt"));
}

bool TReplayHitReport::save(const QString &path, QString *error) const
{
    // A report that was not begun has no lines; this counts as success and leaves an existing file
    // untouched.
    if (m_lines.isEmpty())
        return true;
    QByteArray bytes;
    for (const QString &line : m_lines)
        bytes += sjis::fromUnicode(line) + "\r\n";
    return writeFileAtomic(path, bytes, error);
}

} // namespace mirvek
