/*
 * Runs a search over the day files of the voting log and holds its result for the grids, the chart
 * and the CSV. search() clears the old result, has waiting bets sorted into the day files, picks
 * the files and passes each to readDayFile, which settles the bets and collects them in m_all.
 * build() filters m_all into m_records, and total() adds these up into m_races and m_totals. Race
 * rows point into m_records by index, so both lists must come from the same search. The free
 * functions at the end only read records and rows and turn them into cells, CSV text or a sorted
 * order.
 */
#include "history/votinghistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "app/errorlog.h"
#include "app/utils.h"
#include "autovote/votinglog.h"
#include "autovote/votingloglock.h"
#include "base/atomicfile.h"
#include "base/resultcodes.h"
#include "base/sjis.h"
#include "race/payouts.h"

namespace mirvek {

namespace {

const QString ReadProcess = QStringLiteral("投票履歴 - 投票履歴データ読込");

// A zero on either side gives "0.0%", which also keeps the division from a zero denominator. 1250
// of 1000 gives "125.0%".
QString percentText(qint64 numerator, qint64 denominator)
{
    if (numerator == 0 || denominator == 0)
        return QStringLiteral("0.0%");
    return QString::number(double(numerator) * 100.0 / double(denominator), 'f', 1) + QLatin1Char('%');
}

// Orders by date, then course code, then race number as a number.
bool raceLess(const RaceKey &a, const RaceKey &b)
{
    if (a.date != b.date)
        return a.date < b.date;
    if (a.course != b.course)
        return a.course < b.course;
    return a.raceNo < b.raceNo;
}

// Text form of a race for use as a set or map key. The race number is not padded, so as text race
// 10 comes before race 2; where race order matters, raceLess has to supply it.
QString keyText(const RaceKey &k)
{
    return k.date.toString(Qt::ISODate) + QLatin1Char('/') + k.course + QLatin1Char('/') + QString::number(k.raceNo);
}

// Quotes a field only when it holds a comma, a quote or a line feed, and doubles the quotes
// inside: 1,200 becomes "1,200" in quotes. The text is copied first because replace() works in
// place.
QString csvField(const QString &text)
{
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')))
        return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

} // namespace

// The rate is per race, not per bet: 3 hit races out of 8 settled ones give "37.5%", however many
// bets each race had.
QString HistoryTotals::hitRateText() const
{
    if (races == 0)
        return QStringLiteral("0.0%");
    return QString::number(double(hitRaces) * 100.0 / double(races), 'f', 1) + QLatin1Char('%');
}

// Refunds count as money returned: a purchase of 1000 with a payout of 800 and a refund of 200
// gives "100.0%".
QString HistoryTotals::returnRateText() const
{
    return percentText(payout + refund, purchase);
}

QList<QPair<QString, QString>> HistoryTotals::lines() const
{
    return {
        { QStringLiteral("レース数"), thousands(races) },
        { QStringLiteral("購入金額"), thousands(purchase) },
        { QStringLiteral("返還金額"), thousands(refund) },
        { QStringLiteral("正味購入金額"), thousands(netPurchase()) },
        { QStringLiteral("払戻金額"), thousands(payout) },
        { QStringLiteral("収支"), thousands(balance()) },
        { QStringLiteral("レース的中率"), hitRateText() },
        { QStringLiteral("回収率"), returnRateText() },
    };
}

// Stores the two pointers without taking ownership, so both objects must outlive this one.
VotingHistory::VotingHistory(const QString &programFolder, TdmdQX *database, TErrorLog *errorLog)
    : m_root(programFolder)
    , m_db(database)
    , m_log(errorLog)
{ }

QString VotingHistory::logFolder() const
{
    return votingLogFolder(m_root);
}

// Looks in the folder of one month, such as 2024/05, with year and month padded by zeros. A folder
// that does not exist simply gives an empty list.
QStringList VotingHistory::dayFiles(const QString &logFolder, int year, int month, const QDate &from, const QDate &to)
{
    const QDir dir(QDir(logFolder).filePath(QString::number(year).rightJustified(4, QLatin1Char('0')) + QLatin1Char('/')
        + QString::asprintf("%.2d", month)));
    QStringList out;
    for (const char *prefix : { "skjra", "sknar" }) {
        // Sorting by name is sorting by date here, because the date follows the fixed prefix as
        // yyyyMMdd.
        QStringList names
            = dir.entryList({ QString::fromLatin1(prefix) + QStringLiteral("*.txt") }, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            // Characters 6-13 of the name are the date.
            const QDate d = QDate::fromString(name.mid(5, 8), QStringLiteral("yyyyMMdd"));
            // A file that matches the pattern but has no readable date at that place is passed
            // over.
            if (d.isValid() && d >= from && d <= to)
                out << dir.filePath(name);
        }
    }
    return out;
}

// Sorting must come before the files are chosen, and build() after the last file is read. A search
// that matches no bet can still return Ok; message() then tells the user why the list is empty.
int VotingHistory::search(const HistoryRequest &request, const Progress &progress)
{
    // Cleared before anything can fail, so that an early return below leaves empty lists and not
    // the rows of the previous search.
    m_message.clear();
    m_all.clear();
    m_records.clear();
    m_races.clear();
    m_totals = {};
    m_rewritten.clear();

    // Bets voted since the last sort are still in drop files.
    const QString folder = logFolder();
    // A failed sort is in the error log already; what the day files hold is shown all the same.
    (void)SortVotingLog(folder, m_log);
    QStringList files;
    QList<RaceKey> races;
    if (request.byDetail) {
        RaceQuery query;
        const QString bad = buildHistoryRaceQuery(request.detail, request.from, request.to, &query);
        // A non-empty text means the detail conditions were refused; it is shown as it stands and
        // no file is read.
        if (!bad.isEmpty()) {
            m_message = bad;
            return rc::Failed;
        }
        QString error;
        const int found = findHistoryRaces(m_db, request.detail, query, &races, &error);
        if (found == rc::Unexpected) {
            if (m_log)
                m_log->quietError(rc::Unexpected, ReadProcess, QString(), error);
            return found;
        }
        // Every other result than Ok is treated as no race found; a failed query has already
        // returned above.
        if (found != rc::Ok) {
            m_message = QStringLiteral("条件に一致するレースがありません");
            return rc::NothingFound;
        }
        // All central races of a day share one day file, and so do all local ones. Each path is
        // taken once, since reading a file twice would count its bets twice. Races without a day
        // file are dropped.
        QSet<QString> seen;
        for (const RaceKey &k : races) {
            const QString path
                = dayFilePath(folder, isCentralCourse(k.course) ? DayFileKind::Central : DayFileKind::Local, k.date);
            if (!seen.contains(path) && QFileInfo::exists(path)) {
                seen.insert(path);
                files << path;
            }
        }
    } else {
        // Stepping from the first of the month keeps the last month in the range. From 31 January
        // to 1 March this visits January, February and March; steps from the 31st would land late
        // in March, past the end, and miss it.
        for (QDate month(request.from.year(), request.from.month(), 1); month <= request.to; month = month.addMonths(1))
            files << dayFiles(folder, month.year(), month.month(), request.from, request.to);
    }

    int result = rc::Ok;
    for (int i = 0; i < files.size(); ++i) {
        // Asked before the file is read, so i is the number of files already finished.
        if (progress && !progress(i, int(files.size()))) {
            result = rc::Cancelled;
            break;
        }
        readDayFile(files[i]);
    }
    // Runs after a stop as well, so the files read up to then are filtered and totalled.
    build(request, races, request.byDetail);
    // Not set after a stop: an empty list then does not prove that there are no bets.
    if (m_records.isEmpty() && result == rc::Ok)
        m_message = QStringLiteral("該当する投票履歴データがありません");
    return result;
}

// Reads one day file, settles its bets into m_all and rewrites the file if a line changed. A
// failure is logged and ends this file only. Records are collected before the write, so when the
// write fails they are still shown as settled.
void VotingHistory::readDayFile(const QString &path)
{
    try {
        // Held while the file is read and rewritten, so the sorting step cannot append in between.
        VotingLogLock lock(logFolder());
        // A sort cut short undoes its appends by the day files' old sizes: no rewrite until it is redone.
        const bool locked = lock.tryLock() && !votingLogSortPending(logFolder());
        QByteArray bytes;
        QString error;
        if (!readWholeFile(path, &bytes, &error))
            throw std::runtime_error((path + QStringLiteral(" : ") + error).toStdString());
        // A file that ends in a newline splits into one empty piece too many, which is removed
        // below. The flag remembers the ending so that the rewrite can reproduce it.
        QList<QByteArray> raw = bytes.split('\n');
        const bool endsWithNewline = bytes.endsWith('\n');
        if (endsWithNewline)
            raw.removeLast();
        QStringList lines;
        // The carriage return is cut from raw itself, because unchanged lines are written from
        // there and the rewrite adds CR LF to them again.
        for (QByteArray &l : raw) {
            if (l.endsWith('\r'))
                l.chop(1);
            lines << sjis::toUnicode(l);
        }
        QList<bool> settledNow(lines.size(), false);

        THaito haito(m_db, m_log);
        // The race whose payouts haito holds at the moment. Consecutive bets on one race share a
        // single load; the order A, A, B, A takes three.
        RaceKey loaded;
        bool changed = false;
        for (int i = 0; i < lines.size(); ++i) {
            HistoryRecord r;
            if (!parseHistoryLine(lines[i], &r))
                continue; // blank lines and foreign tags stay as they are
            r.dayFile = path;
            r.lineIndex = i;
            const RaceKey key { r.raceDate, r.course, r.raceNo };
            if (!(key == loaded)) {
                loaded = key;
                // After a failed load the key is blanked, so the next bet on this race tries
                // again.
                if (!r.raceDate.isValid() || haito.LoadPayouts(r.course, r.raceNo, r.raceDate) != rc::Ok)
                    loaded = RaceKey {};
            }
            // Null is passed when the payouts of this race could not be loaded, so that figures
            // left from another race are not applied to it.
            settleRecord(r, loaded == key ? &haito : nullptr);
            const QString text = settledLine(r, lines[i]);
            // The text itself decides whether the file needs a rewrite: a line that settles to the
            // same text leaves no mark.
            if (text != lines[i]) {
                lines[i] = text;
                settledNow[i] = true;
                // The fields are parsed again so that the record agrees with its new line.
                r.fields = VotingLogLine::parse(text).fields();
                changed = true;
            }
            // In the working list a record carries its race date in field 0; the day file keeps its tag.
            if (!r.fields.isEmpty())
                r.fields[HistoryRecord::Tag] = r.raceDate.isValid() ? r.raceDate.toString(QStringLiteral("yyyyMMdd"))
                                                                    : r.fields.value(HistoryRecord::RaceDate);
            m_all << r;
        }
        // When the lock was not held, the results live in memory only, and a later search settles
        // the same lines again.
        if (changed && locked) {
            QByteArray out;
            for (int i = 0; i < lines.size(); ++i) {
                // Lines that did not change keep their bytes, even ones that do not decode.
                out += settledNow[i] ? sjis::fromUnicode(lines[i]) : raw[i];
                // The last line gets a line end only if the file had one before.
                if (i + 1 < lines.size() || endsWithNewline)
                    out += "\r\n";
            }
            if (!writeFileAtomic(path, out, &error))
                throw std::runtime_error((path + QStringLiteral(" : ") + error).toStdString());
            // Reached only after a successful write.
            m_rewritten << path;
        }
    } catch (const std::exception &e) {
        if (m_log)
            m_log->quietError(rc::Unexpected, ReadProcess, path, QString::fromUtf8(e.what()));
    }
}

// Filters, fills in the bet texts and totals, in that order, because total() must see only the
// records that are kept.
void VotingHistory::build(const HistoryRequest &request, const QList<RaceKey> &races, bool byDetail)
{
    // Each step keeps what it finished when it fails: the screen shows what was collected.
    try {
        QSet<QString> wanted;
        for (const RaceKey &k : races)
            wanted.insert(keyText(k));
        for (const HistoryRecord &r : std::as_const(m_all)) {
            // Bet type 0 and an empty area let every record pass.
            if (request.betType != 0 && r.betType != request.betType)
                continue;
            if (!request.area.isEmpty() && r.course != request.area)
                continue;
            // A day file holds all bets of its day, while the detail search may have found only
            // some of the races.
            if (byDetail && !wanted.contains(keyText({ r.raceDate, r.course, r.raceNo })))
                continue;
            m_records << r;
        }
    } catch (const std::exception &e) {
        if (m_log)
            m_log->quietError(
                rc::Unexpected, QStringLiteral("投票履歴 - ワーク取り込み"), QString(), QString::fromUtf8(e.what()));
    }
    m_all.clear();

    try {
        // Worked out once here; historyDetailCells reuses the stored text when it is not empty.
        for (HistoryRecord &r : m_records)
            r.kaime = r.kaimeText();
    } catch (const std::exception &e) {
        if (m_log)
            m_log->quietError(
                rc::Unexpected, QStringLiteral("投票履歴 - 明細展開"), QString(), QString::fromUtf8(e.what()));
    }

    try {
        total();
    } catch (const std::exception &e) {
        if (m_log)
            m_log->quietError(
                rc::Unexpected, QStringLiteral("投票履歴 - 集計"), QString(), QString::fromUtf8(e.what()));
    }
}

// Makes one row per race in race order first, then adds every record to its row and to the overall
// totals.
void VotingHistory::total()
{
    std::map<QString, int> index; // key text in race order → row
    QList<RaceKey> keys;
    for (const HistoryRecord &r : std::as_const(m_records))
        keys << RaceKey { r.raceDate, r.course, r.raceNo };
    std::stable_sort(keys.begin(), keys.end(), raceLess);
    for (const RaceKey &k : keys) {
        const QString t = keyText(k);
        // Several bets on one race give equal keys; only the first makes a row.
        if (index.find(t) != index.end())
            continue;
        index[t] = int(m_races.size());
        HistoryRaceRow row;
        row.key = k;
        m_races << row;
    }
    for (int i = 0; i < m_records.size(); ++i) {
        const HistoryRecord &r = m_records[i];
        // Every key was entered above, so the lookup finds its row. m_races does not grow in this
        // loop, which keeps the reference valid.
        HistoryRaceRow &row = m_races[index[keyText({ r.raceDate, r.course, r.raceNo })]];
        row.records << i;
        ++row.bets;
        row.combinations += r.combinations;
        row.purchase += r.purchase;
        // A race can hold both kinds of bets. With 500 settled, a payout of 1200 and 300 still
        // open, the row has purchase 800, settledPurchase 500 and balance 700, while the totals
        // get 500 as purchase and 300 as unsettledPurchase.
        if (r.status == HistoryRecord::Status::Settled) {
            row.settled = true;
            row.settledPurchase += r.purchase;
            row.payout += r.payout;
            row.refund += r.refund;
            row.hit = row.hit || r.hit;
            m_totals.purchase += r.purchase;
            m_totals.payout += r.payout;
            m_totals.refund += r.refund;
        } else {
            row.unsettled = true;
            ++m_totals.unsettledBets;
            m_totals.unsettledPurchase += r.purchase;
        }
    }
    for (const HistoryRaceRow &row : std::as_const(m_races)) {
        // A race counts once, however many bets it has, and one hit among them makes it a hit
        // race. A race with settled and open bets counts here, not among the unsettled.
        if (row.settled) {
            ++m_totals.races;
            if (row.hit)
                ++m_totals.hitRaces;
        } else {
            ++m_totals.unsettledRaces;
        }
    }
}

// Follows m_races, which total() left in race order. Balances of 700 and -300 give points at 700
// and 400; a race with no settled bet gives no point.
QList<BalancePoint> VotingHistory::balanceByRace() const
{
    QList<BalancePoint> out;
    qint64 running = 0;
    for (const HistoryRaceRow &row : m_races) {
        if (!row.settled)
            continue;
        running += row.balance();
        out << BalancePoint { row.key.date,
            formatDate(row.key.date) + QLatin1Char(' ') + courseName(row.key.course) + QLatin1Char(' ')
                + QString::number(row.key.raceNo) + QLatin1Char('R'),
            running };
    }
    return out;
}

QList<BalancePoint> VotingHistory::balanceByDay() const
{
    QList<BalancePoint> out;
    for (const BalancePoint &p : balanceByRace()) {
        // The balance is already a running one, so the last race of a day replaces the earlier
        // ones instead of being added. This needs the points of a day side by side, as race order
        // gives them.
        if (!out.isEmpty() && out.last().date == p.date)
            out.last().balance = p.balance;
        else
            out << BalancePoint { p.date, formatDate(p.date), p.balance };
    }
    return out;
}

// sortedHistoryRows and the CSV heading rely on the order of these cells, so the three must change
// together. An open bet shows empty money cells instead of zeros.
QStringList historyDetailCells(const HistoryRecord &r)
{
    const bool settled = r.status == HistoryRecord::Status::Settled;
    return { r.sequence(), r.fields.value(HistoryRecord::VoteTime), courseName(r.course), QString::number(r.raceNo),
        r.kaime.isEmpty() ? r.kaimeText() : r.kaime, QString::number(r.combinations), thousands(qint64(r.units) * 100),
        thousands(r.purchase), settled ? (r.hit ? QStringLiteral("○") : QStringLiteral("×")) : QStringLiteral("未確定"),
        settled ? thousands(r.payout) : QString(), settled ? thousands(r.refund) : QString(),
        settled ? thousands(r.balance()) : QString() };
}

// The purchase shown covers open bets too, while the balance does not. The race with 500 settled,
// 300 open and a payout of 1200 shows a purchase of 800 and a balance of 700.
QStringList historyRaceCells(const HistoryRaceRow &row)
{
    const bool open = !row.settled;
    return { formatDate(row.key.date), courseName(row.key.course), QString::number(row.key.raceNo),
        QString::number(row.bets), QString::number(row.combinations), thousands(row.purchase),
        open ? QStringLiteral("未確定") : (row.hit ? QStringLiteral("有") : QString()),
        open ? QString() : thousands(row.payout), open ? QString() : thousands(row.refund),
        open ? QString() : thousands(row.balance()) };
}

QByteArray historyCsv(const VotingHistory &history)
{
    QStringList out;
    out << QStringLiteral("日付,番号,時刻,場名,R,買い目,点数,単価,購入金額,的中,払戻金額,返還金額,投票収支");
    for (const HistoryRecord &r : history.records()) {
        // The date is not among the detail cells, so it is put in front to match the heading.
        QStringList cells { formatDate(r.raceDate) };
        for (const QString &c : historyDetailCells(r))
            cells << csvField(c);
        out << cells.join(QLatin1Char(','));
    }
    // An empty line separates the bets from the totals.
    out << QString();
    for (const auto &[label, value] : history.totals().lines())
        out << label + QLatin1Char(',') + csvField(value);
    return QByteArray("\xEF\xBB\xBF") + (out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace mirvek

namespace mirvek {

QList<int> sortedHistoryRows(const QList<HistoryRecord> &records, QList<int> rows, int column, bool ascending)
{
    // Compares the stored values, since as text "1,200" would sort before "500". A column without
    // a case gives 0 for every row, which leaves the order as it was.
    auto number = [&records, column](int i) -> qint64 {
        const HistoryRecord &r = records[i];
        switch (column) {
        case 0:
            return r.sequence().toLongLong();
        case 3:
            return r.raceNo;
        case 5:
            return r.combinations;
        case 6:
            return qint64(r.units) * 100;
        case 7:
            return r.purchase;
        case 9:
            return r.payout;
        case 10:
            return r.refund;
        case 11:
            return r.balance();
        default:
            return 0;
        }
    };
    auto text = [&records, column](int i) -> QString {
        const HistoryRecord &r = records[i];
        if (column == 2)
            return r.course;
        return historyDetailCells(r).value(column);
    };
    // Must name the same columns as the cases above; a numeric column left out here would be
    // sorted as text.
    const bool numeric = column == 0 || column == 3 || (column >= 5 && column <= 7) || column >= 9;
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        if (numeric) {
            const qint64 x = number(a), y = number(b);
            // Descending order swaps the operands instead of negating the result. Equal values
            // then stay equal, which std::stable_sort requires and which keeps their old order.
            return ascending ? x < y : y < x;
        }
        const QString x = text(a), y = text(b);
        return ascending ? x < y : y < x;
    });
    return rows;
}

} // namespace mirvek
