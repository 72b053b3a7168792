/*
 * Fetches one race's row from the 払戻 table, decodes its combinations into numbered slots per bet
 * type and answers payout and refund questions from memory afterwards. The chosen bet types shape
 * both the SELECT and the reading loop, which walks the result by a running column index, so
 * selectSql and LoadPayouts must list and read the columns in exactly the same order. The prepared
 * statement is kept from race to race and rebuilt when the types or the connection change. A
 * payout of 0 marks an empty slot throughout, and m_found is set once the whole row has been read.
 */
#include "race/payouts.h"

#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"

#include <QStringList>

#include <stdexcept>

namespace mirvek {

namespace {

// Indexed directly by bet type, which is why row 0 of the table is an empty placeholder. slotTotal
// bounds the loops over m_slots, so it must not exceed MaxSlots (7, reached by ワイド).
struct TypeColumns
{
    const char *combination; // column name without the slot number
    const char *payout;
    int slotTotal;
};

// Data order 1..8.
constexpr TypeColumns columns[] = {
    { nullptr, nullptr, 0 },
    { "単勝払戻馬番", "単勝払戻払戻金", 3 },
    { "複勝払戻馬番", "複勝払戻払戻金", 5 },
    { "枠連払戻組番", "枠連払戻払戻金", 3 },
    { "馬連払戻組番", "馬連払戻払戻金", 3 },
    { "ワイド払戻組番", "ワイド払戻払戻金", 7 },
    { "馬単払戻組番", "馬単払戻払戻金", 6 },
    { "3連複払戻組番", "3連複払戻払戻金", 3 },
    { "3連単払戻組番", "3連単払戻払戻金", 6 },
};

// Reads a fixed-width number at a byte offset: "0512" with pos 2 and len 2 gives 12. Text that
// ends too early gives -1.
int numberAt(QByteArrayView text, qsizetype pos, qsizetype len)
{
    if (pos + len > text.size())
        return -1;
    int v = 0;
    for (qsizetype i = pos; i < pos + len; ++i) {
        // The difference becomes unsigned, so a character below '0' wraps to a huge value and the
        // one comparison with 9 rejects both sides.
        const unsigned d = static_cast<unsigned char>(text[i]) - '0';
        if (d > 9) {
            // Anything but plain digits (blanks, signs) is read the general way.
            bool ok = false;
            v = QString::fromUtf8(text.sliced(pos, len)).toInt(&ok);
            return ok && v >= 0 ? v : -1;
        }
        v = v * 10 + static_cast<int>(d);
    }
    return v;
}

// Same contract for text beyond ASCII, counted in characters. mid() shortens silently at the end
// of the text, so the length check is what turns a truncated field into -1.
int numberAt(const QString &text, qsizetype pos, qsizetype len)
{
    const QString part = text.mid(pos, len);
    if (part.size() != len)
        return -1;
    bool ok = false;
    const int v = part.toInt(&ok);
    return ok && v >= 0 ? v : -1;
}

int wholeNumber(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : -1;
}

// One or two digits are read without building a QString; anything else, an empty column included,
// takes the general path, which also trims blanks.
int wholeNumber(QByteArrayView text)
{
    if (!text.isEmpty() && text.size() <= 2 && numberAt(text, 0, text.size()) >= 0)
        return numberAt(text, 0, text.size());
    return wholeNumber(QString::fromUtf8(text));
}

// Splits the stored combination by the digit width of its type. Type 3 holds brackets of one
// digit, so "18" becomes {1, 8, 0}; types 4 to 6 hold two numbers of two digits, "0512" becoming
// {5, 12, 0}; types 7 and 8 hold three, "010203" becoming {1, 2, 3}. Places a type does not use
// stay 0.
template <typename Text> std::array<int, 3> decodeNumbers(int betType, const Text &text)
{
    switch (betType) {
    case 1:
    case 2:
        return { wholeNumber(text), 0, 0 };
    case 3:
        return { numberAt(text, 0, 1), numberAt(text, 1, 1), 0 };
    case 4:
    case 5:
    case 6:
        return { numberAt(text, 0, 2), numberAt(text, 2, 2), 0 };
    case 7:
    case 8:
        return { numberAt(text, 0, 2), numberAt(text, 2, 2), numberAt(text, 4, 2) };
    default:
        return { -1, -1, -1 };
    }
}

// The combination column as stored; positions are characters, so text beyond ASCII goes through QString.
std::array<int, 3> decode(int betType, QByteArrayView utf8)
{
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return decodeNumbers(betType, QString::fromUtf8(utf8));
    }
    return decodeNumbers(betType, utf8);
}

// Column suffixes of the refund flags, data order 1..8.
constexpr const char *refundFlagBets[] = { "単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "3連複", "3連単" };

constexpr quint32 AllTypes = 0x1FE; // bits 1..8

// The row's columns: the starters, the payout slots of the bet types in
// `types` (bits 1..8), and with every type the refund information and the data
// kind after them.
QString selectSql(quint32 types)
{
    // Column 0 of the result; the payout slots begin at column 1.
    QStringList cols { QStringLiteral("\"出走頭数\"") };
    for (int t = 1; t <= 8; ++t) {
        if (!(types >> t & 1U))
            continue;
        // The table numbers its slot columns from 1, and a combination comes before its payout
        // because LoadPayouts consumes them in that order.
        for (int n = 1; n <= columns[t].slotTotal; ++n) {
            cols << QStringLiteral("\"%1%2\"").arg(QString::fromUtf8(columns[t].combination)).arg(n);
            cols << QStringLiteral("\"%1%2\"").arg(QString::fromUtf8(columns[t].payout)).arg(n);
        }
    }
    if (types == AllTypes) {
        cols << QStringLiteral("\"データ区分\"");
        for (const char *bet : refundFlagBets)
            cols << QStringLiteral("\"返還フラグ　%1\"").arg(QString::fromUtf8(bet));
        for (int i = 1; i <= 28; ++i)
            cols << QStringLiteral("\"返還馬番情報%1\"").arg(i);
        for (int i = 1; i <= 8; ++i)
            cols << QStringLiteral("\"返還枠番情報%1\"").arg(i);
        for (int i = 1; i <= 8; ++i)
            cols << QStringLiteral("\"返還同枠情報%1\"").arg(i);
    }
    return QStringLiteral("SELECT ") + cols.join(QStringLiteral(", "))
        + QStringLiteral(" FROM \"払戻\" WHERE \"開催年月日\" = ?1 AND \"競馬場コード\" = ?2 AND \"レース番号\" = ?3");
}

// "%.0n": thousands separators, no decimals, independent of the user's locale.
QString withSeparators(qint64 v)
{
    QString digits = QString::number(v < 0 ? -v : v);
    // Works from the right so that a comma already inserted does not shift the positions still to
    // come: 1234567 becomes 1234,567 and then 1,234,567. Three digits or fewer get none.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return v < 0 ? QLatin1Char('-') + digits : digits;
}

// Names for display, with full-width digits in ３連複 and ３連単. The column names above use ASCII
// digits, so the two sets cannot replace each other.
const char *const typeNames[] = { "", "単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単" };

} // namespace

THaito::THaito(TdmdQX *database, TErrorLog *errorLog)
    : m_db(database)
    , m_log(errorLog)
{ }

// Defined here because the header only forward declares SqliteStatement, and unique_ptr needs the
// complete type to delete it.
THaito::~THaito() = default;

void THaito::setPayoutTypes(quint32 types)
{
    types &= AllTypes;
    if (types == 0)
        types = AllTypes;
    if (types == m_types)
        return;
    m_types = types;
    m_select.reset(); // prepared again with the columns of these types
}

bool THaito::readsPayoutsOf(int betType) const
{
    return betType >= 1 && betType <= 8 && (m_types >> betType & 1U);
}

int THaito::slotCount(int betType)
{
    return betType >= 1 && betType <= 8 ? columns[betType].slotTotal : 0;
}

// Leaves date, course and race number alone, so after a failed load the object still names the
// race that was asked for.
void THaito::clear()
{
    m_found = false;
    m_starters = 0;
    m_slots = {};
    m_cancelled = false;
    m_refundFlags = {};
    m_refundedHorses = {};
    m_refundedBrackets = {};
    m_refundedSameBrackets = {};
}

// A missing row and a failure both return rc::NothingFound, but only the failure is logged. The
// exceptions thrown inside are jumps to the one handler at the end.
int THaito::LoadPayouts(const QString &courseCode, int raceNumber, const QDate &date)
{
    clear();
    m_date = date;
    m_course = courseCode;
    m_race = raceNumber;
    try {
        if (!m_db || !m_db->race().isOpen())
            throw std::runtime_error("race database not open");
        SqliteDatabase &db = m_db->race();
        // A statement belongs to the connection it was prepared on, so a different serial forces a
        // new one.
        if (!m_select || m_selectSerial != db.openSerial()) {
            m_select = std::make_unique<SqliteStatement>(db.prepare(selectSql(m_types)));
            m_selectSerial = db.openSerial();
        }
        SqliteStatement &st = *m_select;
        // Dropped so that the next call prepares it again instead of finding an invalid one.
        if (!st.isValid()) {
            m_select.reset();
            throw std::runtime_error(db.lastError().toStdString());
        }
        // Leaves the statement ready for the next race whichever way this one ends.
        struct ResetOnExit
        {
            SqliteStatement &st;
            ~ResetOnExit() { st.reset(); }
        } resetOnExit { st };
        st.bind(1, date);
        st.bind(2, courseCode);
        st.bind(3, raceNumber);
        const SqliteStatement::Step step = st.step();
        if (step == SqliteStatement::Step::Error)
            throw std::runtime_error(db.lastError().toStdString());
        if (step != SqliteStatement::Step::Row)
            return rc::NothingFound;
        m_starters = st.columnInt(0);
        int col = 1;
        for (int t = 1; t <= 8; ++t) {
            if (!readsPayoutsOf(t))
                continue;
            for (int n = 0; n < columns[t].slotTotal; ++n) {
                Slot &s = m_slots[t][n];
                // Two separate statements, so the two increments of col happen in a fixed order.
                s.numbers = decode(t, st.columnUtf8(col++));
                s.payout = st.columnInt64(col++);
                if (s.payout < 0)
                    s.payout = 0;
            }
        }
        // Must stay the same condition as in selectSql; otherwise col would run past the selected
        // columns.
        if (m_types == AllTypes) {
            m_cancelled = st.columnUtf8(col++).trimmed() == "9";
            for (int t = 1; t <= 8; ++t)
                m_refundFlags[t] = st.columnInt(col++) == 1;
            for (int i = 1; i <= 28; ++i)
                m_refundedHorses[i] = st.columnInt(col++) == 1;
            for (int i = 1; i <= 8; ++i)
                m_refundedBrackets[i] = st.columnInt(col++) == 1;
            for (int i = 1; i <= 8; ++i)
                m_refundedSameBrackets[i] = st.columnInt(col++) == 1;
        }
        m_found = true;
        return rc::Ok;
    } catch (const std::exception &e) {
        clear();
        if (m_log)
            m_log->quietError(rc::Unexpected, QStringLiteral("HaitoClass - 払戻情報読込"),
                QStringLiteral("開催日 = ") + date.toString(QStringLiteral("yyyy/MM/dd"))
                    + QStringLiteral("\r\n競馬場 = ") + courseCode + QStringLiteral("\r\nレース番号 = ")
                    + QString::number(raceNumber),
                QString::fromUtf8(e.what()));
        return rc::NothingFound;
    }
}

// Mind the order of the arguments: third comes before second, so the ３連複 1-2-3 is asked as
// PayoutOf(7, 1, 3, 2). Numbers are compared place by place without sorting, types 1 and 2 ignore
// second and third, and the first matching slot wins.
qint64 THaito::PayoutOf(int betType, int first, int third, int second) const
{
    if (!m_found || betType < 1 || betType > 8)
        return 0;
    const int count = columns[betType].slotTotal;
    for (int n = 0; n < count; ++n) {
        const Slot &s = m_slots[betType][n];
        if (s.payout == 0)
            continue;
        if (s.numbers[0] != first)
            continue;
        if (betType >= 3 && s.numbers[1] != second)
            continue;
        if (betType >= 7 && s.numbers[2] != third)
            continue;
        return s.payout;
    }
    return 0;
}

bool THaito::RefundOf(int betType, int first, int third, int second) const
{
    if (!m_found || betType < 1 || betType > 8)
        return false;
    if (m_cancelled)
        return true;
    // The range checks let a 0 or -1 in an argument answer false instead of indexing outside the
    // arrays.
    auto horse = [this](int n) { return n >= 1 && n <= 28 && m_refundedHorses[n]; };
    auto bracket = [this](int n) { return n >= 1 && n <= 8 && m_refundedBrackets[n]; };
    switch (betType) {
    case 1:
    case 2:
        return horse(first);
    case 3:
        // A pair of one bracket needs two runners in it; an emptied bracket refunds every pair with it.
        return bracket(first) || bracket(second)
            || (first == second && first >= 1 && first <= 8 && m_refundedSameBrackets[first]);
    case 4:
    case 5:
    case 6:
        return horse(first) || horse(second);
    default:
        return horse(first) || horse(second) || horse(third);
    }
}

bool THaito::refundFlag(int betType) const
{
    return m_found && betType >= 1 && betType <= 8 && m_refundFlags[betType];
}

// Needs no look at m_found, since clear() empties the slots before a load and again after a failed
// one.
THaito::Slot THaito::slot(int betType, int n) const
{
    if (betType < 1 || betType > 8 || n < 1 || n > columns[betType].slotTotal)
        return {};
    return m_slots[betType][n - 1];
}

// A payout line starts with its line break, so the text of a single type begins with one; 99 keeps
// the heading even when no slot paid. A 馬単 line reads like "馬単 5>12 1,230円".
QString THaito::PayoutText(int betType) const
{
    if (!m_found || !((betType >= 1 && betType <= 8) || betType == 99))
        return {};
    QString text = betType == 99 ? QStringLiteral("[払戻金]") : QString();
    for (int t = 1; t <= 8; ++t) {
        if (betType != 99 && betType != t)
            continue;
        // Further lines of a type are indented by two blanks per full-width character of its name:
        // 6 for the three-character names, 4 for the others.
        const QString blanks = QString(t == 5 || t == 7 || t == 8 ? 6 : 4, QLatin1Char(' '));
        const QString joiner = t == 6 || t == 8 ? QStringLiteral(">") : QStringLiteral("-");
        bool firstLine = true;
        for (int n = 0; n < columns[t].slotTotal; ++n) {
            const Slot &s = m_slots[t][n];
            if (s.payout == 0)
                continue;
            QString combination = QString::number(s.numbers[0]);
            if (t >= 3)
                combination += joiner + QString::number(s.numbers[1]);
            if (t >= 7)
                combination += joiner + QString::number(s.numbers[2]);
            text += QStringLiteral("\r\n") + (firstLine ? QString::fromUtf8(typeNames[t]) : blanks) + QLatin1Char(' ')
                + combination + QLatin1Char(' ') + withSeparators(s.payout) + QStringLiteral("円");
            firstLine = false;
        }
    }
    return text;
}

} // namespace mirvek
