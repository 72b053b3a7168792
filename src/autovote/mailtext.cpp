/*
 * Builds the Japanese subjects and body texts of test and report mails. The string builders lean
 * on one another: AccountMailPart takes its bet rows from AccountBetList, which decodes
 * fixed-width bet lines and turns their numbers and stakes into text through ComboText and
 * AmountText. FinishingOrderText alone reads a database. It and AccountBetList catch standard
 * exceptions themselves and return an empty text or a short notice, so the caller must look at the
 * text to learn of a failure. No state is kept between calls.
 */
#include "autovote/mailtext.h"

#include <array>
#include <stdexcept>

#include "app/codes.h"
#include "base/sjis.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"

namespace mirvek {

QString TestMailSubject()
{
    return QStringLiteral("メール送信テスト");
}

QString TestMailBody()
{
    return QStringLiteral("このメールはソフトからのテスト送信です。\r\n正しく送信されているかをご確認下さい。\r\n");
}

// The label enters the subject for Vote and Hit only. A Vote mail for 6 May with the label "東京11R"
// gives "05/06東京11R 投票". In Qt date formats MM is the month, while lower-case mm stands for
// minutes.
QString ReportSubject(MailKind kind, const QDate &meetingDate, const QString &raceLabel, bool testMode)
{
    QString subject = meetingDate.toString(QStringLiteral("MM/dd"));
    switch (kind) {
    case MailKind::RunEnd:
        subject += QStringLiteral("自動運転");
        break;
    case MailKind::Vote:
        subject += raceLabel + QStringLiteral(" 投票");
        break;
    case MailKind::Hit:
        subject += raceLabel + QStringLiteral(" 成績");
        break;
    case MailKind::Results:
        subject += QStringLiteral("成績情報");
        break;
    }
    if (testMode)
        subject += QStringLiteral("　テスト");
    return subject;
}

QString MailRaceLabel(const QString &courseCode, int raceNo)
{
    return courseName(courseCode) + QString::asprintf("%.2d", raceNo) + QStringLiteral("R");
}

QString RaceMailHeader(const QString &courseCode, int raceNo, int distance, int trackCode, const QDateTime &now)
{
    QString text = MailRaceLabel(courseCode, raceNo) + trackLetter(trackCode);
    // A distance of 0 or less is left out, so the track letter then ends the first line.
    if (distance > 0)
        text += QString::number(distance) + QStringLiteral("m");
    return text + QStringLiteral("\r\n(") + now.toString(QStringLiteral("HH:mm")) + QStringLiteral(")");
}

QString ComboText(int betType, int first, int second, int third, const QString &courseCode)
{
    auto two = [](int n) { return QString::asprintf("%.2d", n); };
    auto one = [](int n) { return QString::asprintf("%.1d", n); };
    const QString dash = QStringLiteral("-");
    const QString arrow = QStringLiteral(">");
    // Local bets come in voting order; in data order 枠単, which the data has no number for, maps to 9.
    int type = betType;
    // An empty or non-numeric course code converts to 0 and therefore means data order. There a
    // type above 8 must be turned away, because 9 would otherwise reach the case below that is
    // meant for converted local bets.
    if (courseCode.toInt() > 10)
        type = static_cast<int>(voteToDataBetType(static_cast<VoteBetType>(betType)));
    else if (betType > 8)
        return {};
    switch (type) {
    case 1:
    case 2:
        return two(first);
    // Types 3 and 9 print their numbers without padding, as in "3-5" and "3>5"; the other types
    // pad to two digits, as in "03-05".
    case 3:
        return one(first) + dash + one(second);
    case 9:
        return one(first) + arrow + one(second);
    case 4:
    case 5:
        return two(first) + dash + two(second);
    case 6:
        return two(first) + arrow + two(second);
    case 7:
        return two(first) + dash + two(second) + dash + two(third);
    case 8:
        return two(first) + arrow + two(second) + arrow + two(third);
    default:
        return {};
    }
}

QString AmountText(qint64 amount, int ketaKubun)
{
    return QStringLiteral("(") + QString::number(amount) + QStringLiteral(")")
        + (ketaKubun == 1 ? QString() : QStringLiteral("円"));
}

QString AmountLine(const QString &label, qint64 amount, int ketaKubun)
{
    // Padding works on Shift-JIS text, where a kanji takes two positions: "投票計" fills 6 of the 8
    // and gets two blanks before the separating one.
    return sjis::toUnicode(sjis::padRight(label, 8)) + QStringLiteral(" ") + AmountText(amount, ketaKubun);
}

QString AmountLine(int betType, int first, int second, int third, qint64 amount, int ketaKubun)
{
    return ComboText(betType, first, second, third) + QStringLiteral(" ") + AmountText(amount, ketaKubun);
}

QString AccountBetList(const QStringList &betLines, const QStringList &chunkStatuses, int ketaKubun)
{
    try {
        QString text;
        for (qsizetype i = 0; i < betLines.size(); ++i) {
            const QString &line = betLines[i];
            // The first empty line ends the list, even if filled lines follow it.
            if (line.isEmpty())
                break;
            // The length alone tells the two layouts apart. Both have 11 leading characters, three
            // masks, 5 stake digits and 2 more: 11 + 3 * 18 + 7 = 72 for a central line, 11 + 3 *
            // 24 + 7 = 90 for a local one.
            const bool local = line.size() >= 90;
            if (!local && line.size() < 72)
                throw std::runtime_error("short bet line");
            const QString course = line.mid(5, 2);
            const int width = local ? 24 : 18;
            // The two layouts hold bet type and method in opposite order at offsets 9 and 10.
            const int type = (local ? line.mid(9, 1) : line.mid(10, 1)).toInt();
            const QString method = local ? line.mid(10, 1) : line.mid(9, 1);
            QList<QString> masks;
            // Masks start at offsets 11, 29 and 47 in a central line and at 11, 35 and 59 in a
            // local one.
            for (int k = 0; k < 3; ++k)
                masks << line.mid(11 + k * width, local ? 16 : 18); // local masks hold horses 1-16
            // The stake counts units of 100 yen, so "00012" becomes 1200. It follows the third
            // mask, at offset 65 or 83.
            const qint64 amount = line.mid(11 + 3 * width, 5).toLongLong() * 100;
            // Gives the 1-based number of the first marked horse: "0100..." gives 2. An empty mask
            // gives 0, because indexOf then returns -1.
            auto first = [](const QString &m) { return static_cast<int>(m.indexOf(QLatin1Char('1'))) + 1; };
            QString row = local ? voteBetTypeNamePadded(static_cast<VoteBetType>(type))
                                : betTypeNamePadded(static_cast<BetType>(type));
            const bool merged = local ? (method == QLatin1String("1") || method == QLatin1String("6"))
                                      : (method == QLatin1String("3") || method == QLatin1String("6"));
            if (method == QLatin1String("0")) {
                // ComboText picks the bet type order from the course code, not from the line
                // length. A local line therefore needs a course code above 10 for its type to be
                // read in voting order.
                row += ComboText(type, first(masks[0]), first(masks[1]), first(masks[2]), course);
            } else if (merged) {
                const bool threeHorse = local ? type >= 8 : type >= 7;
                const QString sep = local ? voteBetTypeSeparator(static_cast<VoteBetType>(type))
                                          : betTypeSeparator(static_cast<BetType>(type));
                row += QStringLiteral("流し") + QString::asprintf("%.2d", first(masks[0])) + sep;
                if (threeHorse)
                    row += QString::asprintf("%.2d", first(masks[1])) + sep;
                // The partners stand in the second mask for a local two-horse bet and in the third
                // mask otherwise. Fixed horse 3 with partners 1 and 5 gives "流し03", the separator
                // and "01,05".
                const QString &partners = local && !threeHorse ? masks[1] : masks[2];
                QStringList numbers;
                for (qsizetype p = 0; p < partners.size(); ++p)
                    if (partners[p] == QLatin1Char('1'))
                        numbers << QString::asprintf("%.2d", static_cast<int>(p + 1));
                row += numbers.join(QLatin1Char(','));
            } else {
                // Any other method gives no row. The index i still advances, so the lines after it
                // keep their own places in the status texts.
                continue;
            }
            // Line index 120 looks at place 20 of the third status text. For a chunk without a
            // status, value() returns an empty string, and a place beyond the end of the text
            // counts as not accepted, so both cases show "×".
            const QString status = chunkStatuses.value(i / 50);
            const qsizetype at = i % 50;
            const bool accepted = at < status.size() && status[at] == QLatin1Char('0');
            text += row + QStringLiteral(" ") + AmountText(amount, ketaKubun)
                + (accepted ? QStringLiteral(" ○") : QStringLiteral(" ×")) + QStringLiteral("\r\n");
        }
        return text;
    } catch (const std::exception &) {
        // One bad line replaces the whole list, including the rows already built.
        return QStringLiteral("（買い目リストを作成できない）");
    }
}

QString AccountMailPart(qint64 acceptedAmount, const QStringList &betLines, const QStringList &chunkStatuses,
    const QString &resultMessage, const QList<SubstitutePair> &substitutes, int naiyoKubun, int ketaKubun,
    const QDateTime &now)
{
    QString text
        = QStringLiteral("\r\n(") + now.toString(QStringLiteral("HH:mm")) + QStringLiteral(")\r\n") + resultMessage;
    if (naiyoKubun == 0)
        text += QStringLiteral("\r\n") + AccountBetList(betLines, chunkStatuses, ketaKubun);
    for (const SubstitutePair &p : substitutes)
        text += betTypeName(static_cast<BetType>(p.betType)) + QStringLiteral("→")
            + betTypeName(static_cast<BetType>(p.boughtType)) + QStringLiteral(" 代用馬券適用買い目有り\r\n");
    // The total appears only when something was accepted.
    if (acceptedAmount > 0)
        text += AmountLine(QStringLiteral("投票計"), acceptedAmount, ketaKubun);
    return text + QStringLiteral("\r\n");
}

QString FinishingOrderText(TdmdQX *db, const QString &courseCode, int raceNo, int starters, const QDate &date,
    const std::function<void(const QString &)> &log)
{
    const auto say = [&log](const QString &text) {
        if (log)
            log(text);
    };
    try {
        // Places are filled in beforehand and then overwritten from the front by the rows found.
        // With 5 starters and only a dead heat for first in the table, the lines read 1, 1, 3, 4,
        // 5, the last three still "未確定".
        const int shown = std::min(starters, 5);
        std::array<std::pair<QString, QString>, 10> entries {};
        for (int i = 0; i < shown; ++i)
            entries[static_cast<size_t>(i)] = { QString::number(i + 1), QStringLiteral("未確定") };
        say(QStringLiteral("テーブル参照開始"));
        say(QStringLiteral("開催年月日：") + date.toString(QStringLiteral("yyyy/MM/dd")));
        say(QStringLiteral("競馬場コード：") + courseCode);
        say(QStringLiteral("レース番号：") + QString::number(raceNo));
        if (!db)
            throw std::runtime_error("race database not open");
        // Rows with place 0 are kept out, so they cannot overwrite a placeholder. The horse number
        // as second sort key fixes the order within a dead heat.
        SqliteStatement q = db->runners().prepare(
            QStringLiteral("select 確定着順, 馬名 from 馬毎レース情報 where 開催年月日 = ? and 競馬場コード = ? "
                           "and レース番号 = ? and 確定着順 <> 0 and 確定着順 <= 5 order by 確定着順, 馬番"));
        if (!q.isValid())
            throw std::runtime_error(db->runners().lastError().toStdString());
        q.bind(1, date);
        q.bind(2, courseCode);
        q.bind(3, raceNo);
        size_t n = 0;
        SqliteStatement::Step step;
        // The step is assigned before the bound is tested, so it holds the outcome of the latest
        // fetch when the loop ends. Ten slots leave room for ties beyond five rows.
        while ((step = q.step()) == SqliteStatement::Step::Row && n < entries.size()) {
            const QString place = QString::number(q.columnInt(0));
            const QString name = q.columnText(1).trimmed();
            entries[n] = { place, name };
            ++n;
            say(QString::number(n) + QStringLiteral("頭目 確定着順：") + place + QStringLiteral("着"));
            say(QString::number(n) + QStringLiteral("頭目 馬名：") + name);
        }
        // A read error also ends the loop above. Without this test a partly read result would pass
        // for a complete one.
        if (step == SqliteStatement::Step::Error)
            throw std::runtime_error(db->runners().lastError().toStdString());
        say(QStringLiteral("着順情報文字列生成"));
        QString text = QStringLiteral("[着順]");
        for (const auto &[place, name] : entries) {
            // Unused slots have an empty place, and the first of them ends the text.
            if (place.isEmpty())
                break;
            text += QStringLiteral("\r\n") + place + QStringLiteral("着 ") + name;
        }
        say(QStringLiteral("テーブル参照終了"));
        return text;
    } catch (const std::exception &e) {
        say(QStringLiteral("本文構成（着順情報）処理時エラー（") + QString::fromLocal8Bit(e.what())
            + QStringLiteral("）"));
        return {};
    }
}

} // namespace mirvek
