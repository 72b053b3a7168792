/*
 * Sorts fixed-width racing records by their two-letter kind into SQLite rows, odds day files, the
 * TU file or per-race real-time files. A record enters through one of the reflect methods, goes
 * through dispatch, and is checked before anything is stored; one with an unreadable field is
 * logged and marked as rejected, which callers can tell apart from a database or disk failure. Row
 * kinds need openTables or openRealtimeTables first, because those prepare the statements and
 * begin the transaction that the matching close method commits or rolls back. Odds lines are kept
 * sorted in memory for one day file at a time, so they reach the disk only when another file is
 * needed, on a close or save, or in the destructor. WF lines are collected the same way and
 * written by closeTables.
 */
#include "import/recordtables.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <utility>
#include <vector>

#include "base/atomicfile.h"
#include "app/errorlog.h"
#include "base/eventpump.h"
#include "base/resultcodes.h"
#include "base/sjis.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"

namespace mirvek {

namespace {

// --- fields -----------------------------------------------------------------

enum class FieldType {
    Stage, // データ区分, one character as delivered
    Created, // データ作成年月日
    RaceDate, // 開催年月日 (part of the key: must be a real date)
    Course, // 競馬場コード (part of the key and of file names)
    Text, // characters as delivered
    TextTrim, // trimmed text
    Num0, // a number; anything else reads as 0
    Digits, // must be digits, else the record is rejected
    DigitText, // a one-character code kept as text; a non-digit reads as "0"
    Payout, // a payout: as Num0, but an entry left empty may hold anything and reads as 0
};

// One column of a table and where its bytes lie in the record. The order of these entries in a
// table definition matters, see TableDef.
struct FieldDef
{
    QString column;
    // Counted from 1, as at() subtracts one: position 12 with length 8 covers the bytes at offsets
    // 11 to 18.
    int pos;
    int len;
    FieldType type;
};

struct TableDef
{
    QString name;
    int keyCount; // leading fields of the primary key besides データ区分 and データ作成年月日
    // The order gives the parameter numbers of both insert statements. The key fields must stay in
    // the order date, course, race number, horse number, because reflectRow binds them to the
    // select and delete statements by fixed index. A payout must directly follow its number field,
    // which reflectRow looks back at.
    std::vector<FieldDef> fields;
};

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Columns read from an RA record. The last one ends at position 890, well inside the 1272 bytes
// that reflectRow demands; a position beyond the record length would break the precondition of
// at().
const TableDef &raDef()
{
    static const TableDef def { u("レース詳細"), 3,
        { { u("データ区分"), 3, 1, FieldType::Stage }, { u("データ作成年月日"), 4, 8, FieldType::Created },
            { u("開催年月日"), 12, 8, FieldType::RaceDate }, { u("競馬場コード"), 20, 2, FieldType::Course },
            { u("レース番号"), 26, 2, FieldType::Digits }, { u("グレードコード"), 615, 1, FieldType::Text },
            { u("競走種別コード"), 617, 2, FieldType::Num0 }, { u("競走記号コード"), 619, 3, FieldType::Text },
            { u("重量種別コード"), 622, 1, FieldType::Num0 },
            { u("競走条件コード最若年条件"), 635, 3, FieldType::Num0 }, { u("距離"), 698, 4, FieldType::Num0 },
            { u("トラックコード"), 706, 2, FieldType::Num0 }, { u("コース区分"), 710, 2, FieldType::Text },
            { u("発走時刻"), 874, 4, FieldType::Text }, { u("登録頭数"), 882, 2, FieldType::Num0 },
            { u("出走頭数"), 884, 2, FieldType::Num0 }, { u("天候コード"), 888, 1, FieldType::Num0 },
            { u("芝馬場状態コード"), 889, 1, FieldType::DigitText },
            { u("ダート馬場状態コード"), 890, 1, FieldType::DigitText } } };
    return def;
}

// Columns read from an SE record. It is the only definition with a horse number, which makes its
// key four fields long instead of three. The horse number stands before the frame number although
// its bytes come later, which is fine, as only the relative order of the key fields counts.
const TableDef &seDef()
{
    static const TableDef def { u("馬毎レース情報"), 3,
        { { u("データ区分"), 3, 1, FieldType::Stage }, { u("データ作成年月日"), 4, 8, FieldType::Created },
            { u("開催年月日"), 12, 8, FieldType::RaceDate }, { u("競馬場コード"), 20, 2, FieldType::Course },
            { u("レース番号"), 26, 2, FieldType::Digits }, { u("馬番"), 29, 2, FieldType::Digits },
            { u("枠番"), 28, 1, FieldType::Digits }, { u("血統登録番号"), 31, 10, FieldType::Digits },
            { u("馬名"), 41, 36, FieldType::TextTrim }, { u("騎手コード"), 297, 5, FieldType::Num0 },
            { u("異常区分コード"), 332, 1, FieldType::Num0 }, { u("確定着順"), 335, 2, FieldType::Num0 } } };
    return def;
}

// Builds the HR columns in loops because they repeat: 9 fixed ones, 8 flags, 28 + 8 + 8 refund
// marks and two for each of 36 payout entries, 133 in all. The generated names must match the
// column names of the table exactly.
TableDef makeHrDef()
{
    TableDef def { u("払戻"), 3,
        { { u("データ区分"), 3, 1, FieldType::Stage }, { u("データ作成年月日"), 4, 8, FieldType::Created },
            { u("開催年月日"), 12, 8, FieldType::RaceDate }, { u("競馬場コード"), 20, 2, FieldType::Course },
            { u("レース番号"), 26, 2, FieldType::Digits }, { u("開催回"), 22, 2, FieldType::Num0 },
            { u("開催日目"), 24, 2, FieldType::Num0 }, { u("登録頭数"), 28, 2, FieldType::Num0 },
            { u("出走頭数"), 30, 2, FieldType::Num0 } } };
    // One flag byte per bet type. The positions are written out rather than counted up because
    // byte 55 is not read.
    const struct
    {
        const char *bet;
        int flagPos;
    } flags[] = { { "単勝", 50 }, { "複勝", 51 }, { "枠連", 52 }, { "馬連", 53 }, { "ワイド", 54 }, { "馬単", 56 },
        { "3連複", 57 }, { "3連単", 58 } };
    for (const auto &f : flags)
        def.fields.push_back({ u("返還フラグ　") + u(f.bet), f.flagPos, 1, FieldType::Digits });
    // The three refund lists lie back to back: 28 bytes from 59, 8 from 87 and 8 from 95, so they
    // end at 102, just before the first payout block at 103.
    for (int i = 1; i <= 28; ++i)
        def.fields.push_back({ u("返還馬番情報") + QString::number(i), 59 + i - 1, 1, FieldType::Digits });
    for (int i = 1; i <= 8; ++i)
        def.fields.push_back({ u("返還枠番情報") + QString::number(i), 87 + i - 1, 1, FieldType::Digits });
    for (int i = 1; i <= 8; ++i)
        def.fields.push_back({ u("返還同枠情報") + QString::number(i), 95 + i - 1, 1, FieldType::Digits });
    // Each block is a run of equal entries: its first position, how many entries, bytes per entry
    // and bytes of the number. An entry may be longer than what is read from it: a 単勝 entry has 13
    // bytes, of which 2 + 9 are used.
    const struct
    {
        const char *bet;
        const char *number;
        int start, count, size, numberLen;
    } blocks[] = { { "単勝", "馬番", 103, 3, 13, 2 }, { "複勝", "馬番", 142, 5, 13, 2 },
        { "枠連", "組番", 207, 3, 13, 2 }, { "馬連", "組番", 246, 3, 16, 4 }, { "ワイド", "組番", 294, 7, 16, 4 },
        { "馬単", "組番", 454, 6, 16, 4 }, { "3連複", "組番", 550, 3, 18, 6 }, { "3連単", "組番", 604, 6, 19, 6 } };
    for (const auto &b : blocks) {
        for (int i = 1; i <= b.count; ++i) {
            // The third ワイド entry, for example, starts at 294 + 2 * 16 = 326: its number takes 326
            // to 329 and its payout 330 to 338.
            const int at = b.start + (i - 1) * b.size;
            // The number goes in right before its payout, since reflectRow decides by the
            // preceding field whether the payout is read at all.
            def.fields.push_back(
                { u(b.bet) + u("払戻") + u(b.number) + QString::number(i), at, b.numberLen, FieldType::Text });
            def.fields.push_back(
                { u(b.bet) + u("払戻払戻金") + QString::number(i), at + b.numberLen, 9, FieldType::Payout });
        }
    }
    return def;
}

const TableDef &hrDef()
{
    // Built once on first use and then shared, since it is asked for with each HR record.
    static const TableDef def = makeHrDef();
    return def;
}

// --- byte helpers -----------------------------------------------------------

QByteArrayView at(QByteArrayView rec, int pos, int len)
{
    // Takes a position counted from 1 and returns a view into the record, without a copy. The
    // range must lie inside the record, so callers check the size before they call it.
    return rec.sliced(pos - 1, len);
}

bool allDigits(QByteArrayView b)
{
    // An empty field is not a number; without this test it would pass and be read as 0.
    if (b.isEmpty())
        return false;
    for (char c : b) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool allAscii(QByteArrayView b)
{
    for (char c : b) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

qint64 digitsValue(QByteArrayView b)
{
    // Does no checking: a byte other than a digit would give a wrong number, so callers test with
    // allDigits first. The longest field read this way has ten digits, far below the limit of
    // qint64.
    qint64 v = 0;
    for (char c : b)
        v = v * 10 + (c - '0');
    return v;
}

qint64 num0(QByteArrayView b)
{
    // Plain digits, the usual case, are added up directly. Other content goes through the
    // Shift-JIS number reader, and whatever that cannot read becomes 0.
    if (allDigits(b))
        return digitsValue(b);
    bool ok = false;
    const qint64 v = sjis::toInt(b, 0, &ok);
    return ok ? v : 0;
}

/** A date as "yyyy-MM-dd", kept in place: every row has two and needs no heap for them. */
class IsoDate
{
public:
    IsoDate() = default;
    bool isEmpty() const { return m_size == 0; }
    // The view points into this object, so a date bound in place must stay alive until the
    // statement has run.
    operator QByteArrayView() const { return { m_text, m_size }; }

private:
    // isoOf is the one function that fills a date, so a date that is not empty has passed its
    // calendar check.
    friend IsoDate isoOf(QByteArrayView ymd);
    // Exactly ten characters without a terminating NUL; it must be read together with m_size.
    char m_text[10] = {};
    qsizetype m_size = 0;
};

/** Eight digits that make a date, as "yyyy-MM-dd"; empty for anything else. */
IsoDate isoOf(QByteArrayView ymd)
{
    IsoDate out;
    if (ymd.size() != 8 || !allDigits(ymd))
        return out;
    const int y = static_cast<int>(digitsValue(ymd.sliced(0, 4)));
    const int m = static_cast<int>(digitsValue(ymd.sliced(4, 2)));
    const int d = static_cast<int>(digitsValue(ymd.sliced(6, 2)));
    // Eight digits are not yet a date: "20240230" gets this far and comes back empty, because
    // February has no 30th day.
    if (y < 1 || !QDate::isValid(y, m, d))
        return out;
    char *t = out.m_text;
    std::memcpy(t, ymd.data(), 4);
    t[4] = '-';
    std::memcpy(t + 5, ymd.data() + 4, 2);
    t[7] = '-';
    std::memcpy(t + 8, ymd.data() + 6, 2);
    out.m_size = sizeof out.m_text;
    return out;
}

bool blankOrZero(QByteArrayView b)
{
    // Also true for an empty view. It recognises a creation date that was left out, delivered
    // either as spaces or as "00000000".
    return std::all_of(b.begin(), b.end(), [](char c) { return c == '0' || c == ' '; });
}

/** A code that may become part of a file name: letters and digits only. */
bool safeCode(QByteArrayView b)
{
    // Refusing everything but letters and digits keeps dots and path separators out of the file
    // names built from these bytes. An empty code is refused too.
    return !b.isEmpty() && std::all_of(b.begin(), b.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// The bytes are the record's, which outlives the statement's step.
void bindTextField(SqliteStatement &st, int index, QByteArrayView bytes)
{
    // Plain ASCII needs no decoding, so it is bound without a copy, and the record must then live
    // until the statement has run. Other text is decoded from Shift-JIS first.
    if (allAscii(bytes))
        st.bindTextInPlace(index, bytes);
    else
        st.bind(index, sjis::toUnicode(bytes));
}

QByteArray withoutLineEnd(QByteArrayView rec)
{
    // Takes off one CR LF at most. The result is a copy of its own, so it may be kept after the
    // buffer of the record is gone.
    if (rec.endsWith("\r\n"))
        return rec.chopped(2).toByteArray();
    return rec.toByteArray();
}

/** Odds and real-time line key: race date, course, race number. */
int compareRaceKey(QByteArrayView a, QByteArrayView b)
{
    // These are offsets from 0: 11, 19 and 25 are the positions 12, 20 and 26 used elsewhere. Both
    // lines need at least 27 bytes, which callers check. Comparing bytes sorts dates and race
    // numbers correctly because the fields have a fixed width.
    const int parts[3][2] = { { 11, 8 }, { 19, 2 }, { 25, 2 } };
    for (const auto &p : parts) {
        const int c = std::memcmp(a.data() + p[0], b.data() + p[0], static_cast<size_t>(p[1]));
        if (c != 0)
            return c;
    }
    return 0;
}

QByteArray joinLines(const QList<QByteArray> &lines)
{
    // The size is added up first so that the buffer is allocated once; a day of odds can be large.
    // The last line gets its CR LF too, and an empty list gives an empty file.
    qsizetype total = 0;
    for (const QByteArray &l : lines)
        total += l.size() + 2;
    QByteArray out;
    out.reserve(total);
    for (const QByteArray &l : lines)
        out.append(l).append("\r\n");
    return out;
}

QList<QByteArray> splitLines(const QByteArray &data)
{
    // Accepts CR LF and bare LF, and drops empty lines. A last line without a line end is kept:
    // its end is then the end of the data, and pos moves past it so that the loop stops.
    QList<QByteArray> lines;
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype nl = data.indexOf('\n', pos);
        if (nl < 0)
            nl = data.size();
        qsizetype end = nl;
        if (end > pos && data[end - 1] == '\r')
            --end;
        if (end > pos)
            lines.append(data.mid(pos, end - pos));
        pos = nl + 1;
    }
    return lines;
}

bool isOddsKind(DataLinkFamily family, QByteArrayView kind)
{
    // O1 to O6 belong to both families, OA to local racing alone.
    if (kind.size() == 2 && kind[0] == 'O' && kind[1] >= '1' && kind[1] <= '6')
        return true;
    return family == DataLinkFamily::NV && kind == "OA";
}

bool isLineKind(QByteArrayView kind)
{
    // Kinds that are neither rows nor odds: dispatch keeps them as whole lines, and
    // writeRealtimeDay writes them out.
    return kind == "WH" || kind == "WE" || kind == "AV" || kind == "JC";
}

/**
 * Why a field cannot be stored as its column, or empty when it can. Numbers
 * may be blank (unknown values are delivered as spaces) but never letters;
 * texts must be Shift-JIS without control bytes.
 */
QString fieldProblem(FieldType type, QByteArrayView b, QString *trimmedText = nullptr)
{
    // Spaces only, and true for an empty view as well.
    const auto blank
        = [](QByteArrayView v) { return std::all_of(v.begin(), v.end(), [](char c) { return c == ' '; }); };
    switch (type) {
    case FieldType::Stage:
        // The texts returned here are only the ends of sentences; reflectRow puts the column name
        // in front of them.
        return safeCode(b) ? QString() : QStringLiteral("が不正です");
    case FieldType::Digits:
        return allDigits(b) ? QString() : QStringLiteral("が数字ではありません");
    case FieldType::Num0:
    case FieldType::Payout:
    case FieldType::DigitText:
        // Most fields are all digits, which no trimming changes.
        return (allDigits(b) || blank(b) || allDigits(sjis::trimBytes(b))) ? QString()
                                                                           : QStringLiteral("が数字ではありません");
    case FieldType::Text:
    case FieldType::TextTrim: {
        bool ascii = true;
        for (char c : b) {
            // Plain char may be signed. Without the cast, the bytes of Japanese characters could
            // be negative and would be refused as control bytes. Testing byte by byte is sound,
            // since the second byte of a Shift-JIS character is never below 0x40 nor 0x7F.
            const auto u8 = static_cast<unsigned char>(c);
            if (u8 < 0x20 || u8 == 0x7F)
                return QStringLiteral("に制御文字があります");
            ascii = ascii && u8 < 0x80;
        }
        if (type == FieldType::TextTrim && trimmedText) {
            // The stored text is read here once. Blanks are whole characters, so
            // the field reads as Shift-JIS exactly when its trimmed part does.
            bool ok = true;
            *trimmedText = sjis::toUnicode(sjis::trimBytes(b), &ok);
            return ok ? QString() : QStringLiteral("がShift-JISとして読めません");
        }
        // ASCII is valid Shift-JIS by itself, so the trial decoding below is left to fields that
        // hold other bytes.
        if (ascii)
            return {};
        bool ok = true;
        sjis::toUnicode(b, &ok);
        return ok ? QString() : QStringLiteral("がShift-JISとして読めません");
    }
    // Not judged here: reflectRow tests these three itself, before and after its loop over the
    // fields.
    case FieldType::Created:
    case FieldType::RaceDate:
    case FieldType::Course:
        return {};
    }
    return {};
}

// --- row rules --------------------------------------------------------------

enum class Act { Skip, Older, Delete, Write, Nothing, RecordError };

} // namespace

// The prepared statements of one table in one mode, tied to one opening of one connection. The
// connection is not owned.
struct TRecordTables::Statements
{
    SqliteDatabase *db = nullptr;
    // If the connection was closed and opened again, its serial differs and these statements may
    // no longer be used; prepareTable and reflectRow both compare it.
    quint64 serial = 0; // the connection's open serial when prepared
    // Reads just the stage and the creation date of the stored row, which is all that reflectRow
    // needs to decide what happens to it.
    SqliteStatement select;
    SqliteStatement write;
    SqliteStatement remove;
    SqliteStatement insertNew; ///< writes a row whose key is not stored yet, and nothing else
    bool expectNew = true; ///< the last key looked up or written was not stored yet
};

namespace {

const TableDef &defOf(int table)
{
    // The numbers are those of the Table enum and of tableOf: 0 for RA, 1 for SE, anything else
    // HR.
    return table == 0 ? raDef() : table == 1 ? seDef() : hrDef();
}

QString quoted(const QString &name)
{
    // Names must be quoted because some begin with a digit, such as 3連複払戻組番1, or contain a wide
    // space. Quotes inside a name are not escaped; the names come only from the definitions above.
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

TRecordTables::TRecordTables(DataLinkFamily family, TdmdQX &dm, TErrorLog *log, const QString &programFolder)
    : m_family(family)
    , m_dm(dm)
    , m_log(log)
    , m_programFolder(programFolder)
    , m_dbFolder(QDir(programFolder).filePath(QStringLiteral("db")))
{ }

TRecordTables::~TRecordTables()
{
    // Lines accepted into memory must reach their file (a failure is logged there; nobody is left to tell).
    if (m_oddsDirty)
        (void)writeOddsFile(process(QStringLiteral("CloseTables")), {});
    (void)flushDayFiles();
}

QString TRecordTables::process(const QString &name) const
{
    return (m_family == DataLinkFamily::JV ? QStringLiteral("ClassTablesJV - ") : QStringLiteral("ClassTablesNV - "))
        + name;
}

int TRecordTables::fail(const QString &processName, QByteArrayView record, const QString &why)
{
    // Writes two log entries: the first 19 bytes of the record with the reason, then the whole
    // record without its line end. Works without a log too. It leaves m_rejected alone, so on its
    // own it reports a failure that is not blamed on the content of the record.
    if (m_log) {
        m_log->error(rc::Failed, processName, sjis::toUnicode(sjis::leftBytes(record, 19)), why);
        m_log->write(sjis::toUnicode(withoutLineEnd(record)));
    }
    return rc::Failed;
}

int TRecordTables::reject(const QString &processName, QByteArrayView record, const QString &why)
{
    // Logs like fail and then marks the record itself as the cause. dispatch clears the mark at
    // the start of the next record, so it has to be read before that.
    const int r = fail(processName, record, why);
    m_rejected = true;
    m_rejection = why;
    return r;
}

bool TRecordTables::handlesKind(QByteArrayView kind) const
{
    // Answers for the family as a whole, not for a mode: WF counts as handled for local racing,
    // yet dispatch takes it only during an accumulated import.
    if (kind == "RA" || kind == "SE" || kind == "HR" || kind == "TC" || kind == "CC" || isLineKind(kind))
        return true;
    return isOddsKind(m_family, kind) || (m_family == DataLinkFamily::NV && kind == "WF");
}

int TRecordTables::recordLength(DataLinkFamily family, QByteArrayView kind)
{
    // Asked for every record: two bytes compared, no text made.
    struct Length
    {
        char kind[3];
        int length;
    };
    // Compared with the size of the record before any line end is removed. A kind without a
    // length, such as WH, gives 0, which the check in dispatch takes as no fixed length.
    static constexpr Length common[]
        = { { "RA", 1272 }, { "SE", 555 }, { "HR", 719 }, { "O1", 962 }, { "O2", 2042 }, { "O3", 2654 }, { "O4", 4031 },
              { "O5", 12293 }, { "O6", 83285 }, { "WE", 42 }, { "AV", 78 }, { "JC", 161 }, { "TC", 45 }, { "CC", 50 } };
    if (kind.size() == 2) {
        for (const Length &l : common) {
            if (l.kind[0] == kind[0] && l.kind[1] == kind[1])
                return l.length;
        }
    }
    if (family == DataLinkFamily::NV && kind == "OA")
        return 693;
    if (family == DataLinkFamily::NV && kind == "WF")
        return 7215;
    return 0;
}

QString TRecordTables::oddsFilePath(QByteArrayView kind, QByteArrayView record) const
{
    // An O1 record of 20240107 in central racing goes to db/JRA/O1/2024/0107.DAT. All five parts
    // are filled in by a single arg call, so a percent sign in the folder name is not taken for a
    // placeholder. The date must have been checked before, as its bytes become folder and file
    // names.
    return QStringLiteral("%1/%2/%3/%4/%5.DAT")
        .arg(m_dbFolder, m_family == DataLinkFamily::JV ? QStringLiteral("JRA") : QStringLiteral("NAR"),
            QString::fromLatin1(kind), QString::fromLatin1(at(record, 12, 4)), QString::fromLatin1(at(record, 16, 4)));
}

QString TRecordTables::tuFilePath() const
{
    return m_dbFolder + QStringLiteral("/NAR/TU.DAT");
}

// --- tables -----------------------------------------------------------------

int TRecordTables::prepareTable(Table table, Mode mode)
{
    // Both enums serve as indexes into m_st, where mode 0 is the accumulated import and 1 the
    // real-time one. SE rows live in the runners database, while RA and HR share the race
    // database.
    const int t = static_cast<int>(table);
    const int m = static_cast<int>(mode);
    SqliteDatabase *db = nullptr;
    if (mode == Mode::Accumulated)
        db = table == Table::SE ? &m_dm.runners() : &m_dm.race();
    else
        db = table == Table::SE ? &m_dm.realtimeRunners() : &m_dm.realtimeRace();
    // Statements are reused as long as they belong to the current opening of the same connection,
    // so repeated opens cost nothing.
    if (m_st[m][t] && m_st[m][t]->db == db && m_st[m][t]->serial == db->openSerial() && db->isOpen())
        return rc::Ok;
    m_st[m][t].reset();
    const TableDef &def = defOf(t);
    QStringList keyTerms;
    // Collects the key terms in the order of the definition, which is the order in which
    // reflectRow binds the values. The horse number adds a fourth term for SE only.
    for (const FieldDef &f : def.fields) {
        if (f.type == FieldType::RaceDate || f.type == FieldType::Course || f.column == u("レース番号")
            || f.column == u("馬番"))
            keyTerms << quoted(f.column) + QStringLiteral(" = ?");
    }
    QStringList columns;
    QStringList params;
    for (const FieldDef &f : def.fields) {
        columns << quoted(f.column);
        params << QStringLiteral("?");
    }
    auto st = std::make_unique<Statements>();
    st->db = db;
    st->serial = db->openSerial();
    const QString where = keyTerms.join(QStringLiteral(" AND "));
    st->select = db->prepare(
        QStringLiteral("SELECT \"データ区分\", \"データ作成年月日\" FROM %1 WHERE %2").arg(quoted(def.name), where));
    const QString columnList = columns.join(QLatin1Char(','));
    const QString paramList = params.join(QLatin1Char(','));
    // Replaces a stored row with the same key as a whole, so each column has to be supplied. This
    // relies on the key being unique in the table.
    st->write = db->prepare(
        QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)").arg(quoted(def.name), columnList, paramList));
    st->remove = db->prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(def.name), where));
    // When the key is already stored this does nothing and reports no error; reflectRow sees the
    // difference in the number of changed rows.
    st->insertNew = db->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING")
                                    .arg(quoted(def.name), columnList, paramList));
    // Nothing is kept unless all four were prepared. The slot stays empty, so reflectRow refuses
    // rows instead of working with half a set. Logging is left to the caller.
    if (!st->select.isValid() || !st->write.isValid() || !st->remove.isValid() || !st->insertNew.isValid())
        return rc::Failed;
    m_st[m][t] = std::move(st);
    return rc::Ok;
}

namespace {

bool tableOf(QByteArrayView kind, int *table)
{
    // The numbers are the values of the Table enum. For another kind the output is left as it was.
    if (kind == "RA")
        *table = 0;
    else if (kind == "SE")
        *table = 1;
    else if (kind == "HR")
        *table = 2;
    else
        return false;
    return true;
}

} // namespace

int TRecordTables::openTables(const QString &kindText)
{
    // Makes one kind ready for an accumulated import. Failures are logged and returned as
    // rc::Failed; a kind that is not imported gives KindNotHandled without a log entry.
    const QByteArray kind = kindText.toLatin1();
    const QString proc = process(QStringLiteral("OpenTables"));
    const QString detail = QStringLiteral("レコード種別 = ") + kindText;
    try {
        int t = 0;
        if (tableOf(kind, &t)) {
            const Table table = static_cast<Table>(t);
            SqliteDatabase &db = table == Table::SE ? m_dm.runners() : m_dm.race();
            // A transaction that is already running is joined, not begun again: RA and HR share a
            // database, so opening HR after RA finds one open.
            if (prepareTable(table, Mode::Accumulated) != rc::Ok || (!db.inTransaction() && !db.begin())) {
                if (m_log)
                    m_log->error(rc::Failed, proc, detail, db.lastError());
                return rc::Failed;
            }
            return rc::Ok;
        }
        // No odds file is opened yet, since its path depends on the date in the first record.
        // Lines still unsaved from before are written by clearOddsLines.
        if (isOddsKind(m_family, kind)) {
            clearOddsLines();
            return rc::Ok;
        }
        if (m_family == DataLinkFamily::NV && kind == "WF") {
            // The TU file is held in memory as a whole, so that reflectWF can insert or replace
            // lines in date order.
            QByteArray data;
            m_tuLines.clear();
            if (QFileInfo::exists(tuFilePath())) {
                QString error;
                if (!readWholeFile(tuFilePath(), &data, &error)) {
                    if (m_log)
                        m_log->error(rc::Failed, proc, detail, error);
                    return rc::Failed;
                }
                m_tuLines = splitLines(data);
            } else {
                // A missing file is created empty, so a folder that cannot be written shows up
                // here, before any WF record has been accepted.
                QString error;
                if (!writeFileAtomic(tuFilePath(), QByteArray(), &error)) {
                    if (m_log)
                        m_log->error(rc::Failed, proc, detail, error);
                    return rc::Failed;
                }
            }
            // Set only once the lines are loaded; otherwise a later close would overwrite the file
            // with an incomplete list.
            m_tuOpen = true;
            return rc::Ok;
        }
        return KindNotHandled;
    } catch (const std::exception &e) {
        if (m_log)
            m_log->error(rc::Failed, proc, detail, QString::fromUtf8(e.what()));
        return rc::Failed;
    }
}

int TRecordTables::closeTables(const QString &kindText, bool commit)
{
    // Ends what openTables began. The commit flag matters for the row kinds only; odds and WF
    // lines are written whichever value it has.
    const QByteArray kind = kindText.toLatin1();
    const QString proc = process(QStringLiteral("CloseTables"));
    int t = 0;
    if (tableOf(kind, &t)) {
        const Table table = static_cast<Table>(t);
        SqliteDatabase &db = table == Table::SE ? m_dm.runners() : m_dm.race();
        // Closing twice does no harm. As RA and HR share a database, closing one of them ends the
        // transaction for both, and the other close then finds nothing to do.
        if (!db.inTransaction())
            return rc::Ok;
        if (commit) {
            if (!db.commit()) {
                // The error text is fetched before the rollback, which may replace it with its
                // own.
                const QString error = db.lastError();
                db.rollback();
                if (m_log)
                    m_log->error(rc::Failed, proc, QStringLiteral("レコード種別 = ") + kindText, error);
                return rc::Failed;
            }
            return rc::Ok;
        }
        db.rollback();
        return rc::Ok;
    }
    // Lines that are unchanged since the last write need no new file.
    if (isOddsKind(m_family, kind))
        return m_oddsDirty ? writeOddsFile(proc, {}) : rc::Ok;
    if (m_family == DataLinkFamily::NV && kind == "WF") {
        if (!m_tuOpen)
            return rc::Ok;
        // After this, the next WF record reads the file afresh through openTables.
        m_tuOpen = false;
        QString error;
        if (!writeFileAtomic(tuFilePath(), joinLines(m_tuLines), &error)) {
            if (m_log)
                m_log->error(rc::Failed, proc, QStringLiteral("レコード種別 = WF"), error);
            return rc::Failed;
        }
        return rc::Ok;
    }
    return KindNotHandled;
}

void TRecordTables::releaseStatements()
{
    // Drops the statements of both modes. Rows are refused from then on until the tables are
    // opened again.
    for (auto &mode : m_st) {
        for (auto &st : mode)
            st.reset();
    }
}

int TRecordTables::openRealtimeTables()
{
    const QString proc = process(QStringLiteral("OpenSokuhoTables"));
    // All statements are prepared before the first transaction begins, so a table that cannot be
    // prepared leaves no new transaction behind.
    for (Table t : { Table::RA, Table::SE, Table::HR }) {
        if (prepareTable(t, Mode::Realtime) != rc::Ok) {
            if (m_log)
                m_log->error(rc::Failed, proc, QString(),
                    (t == Table::SE ? m_dm.realtimeRunners() : m_dm.realtimeRace()).lastError());
            return rc::Failed;
        }
    }
    // One transaction for each of the two databases. If the second cannot begin, the first stays
    // open until closeRealtimeTables ends it.
    for (SqliteDatabase *db : { &m_dm.realtimeRace(), &m_dm.realtimeRunners() }) {
        if (!db->inTransaction() && !db->begin()) {
            if (m_log)
                m_log->error(rc::Failed, proc, QString(), db->lastError());
            return rc::Failed;
        }
    }
    return rc::Ok;
}

int TRecordTables::closeRealtimeTables(bool commit)
{
    const QString proc = process(QStringLiteral("CloseSokuhoTables"));
    // The real-time statements are let go before the transactions end, so real-time rows need
    // openRealtimeTables again afterwards.
    for (auto &st : m_st[1])
        st.reset();
    int result = rc::Ok;
    for (SqliteDatabase *db : { &m_dm.realtimeRace(), &m_dm.realtimeRunners() }) {
        if (!db->inTransaction())
            continue;
        // The race database goes first. If its commit fails, the runners are rolled back rather
        // than committed without their races.
        if (commit && result == rc::Ok) {
            if (!db->commit()) {
                if (m_log)
                    m_log->error(rc::Failed, proc, QString(), db->lastError());
                db->rollback();
                result = rc::Failed;
            }
        } else {
            db->rollback();
        }
    }
    return result;
}

// --- dispatch ---------------------------------------------------------------

int TRecordTables::reflectRecord(QByteArrayView record)
{
    return dispatch(record, Mode::Accumulated);
}

int TRecordTables::reflectRecordTaking(QByteArray &record)
{
    // Lends the array of the caller to reflectOdds, which may move it into the odds lines instead
    // of copying it. The caller must expect its array to be empty afterwards.
    m_takeFrom = &record;
    // Cleared on every way out, exceptions included; otherwise a later call could compare with, or
    // take from, an array that no longer exists.
    const auto done = qScopeGuard([this] { m_takeFrom = nullptr; });
    return dispatch(record, Mode::Accumulated);
}

int TRecordTables::reflectRealtimeRecord(QByteArrayView record)
{
    return dispatch(record, Mode::Realtime);
}

int TRecordTables::dispatch(QByteArrayView record, Mode mode)
{
    // Named only for a failure: a record that goes in needs no text.
    const auto proc = [&] {
        return process(
            mode == Mode::Accumulated ? QStringLiteral("ReflectRecord") : QStringLiteral("ReflectSokuhoRecord"));
    };
    // The mark and reason of the previous record must not stick to this one.
    m_rejected = false;
    m_rejection.clear();
    try {
        // Too short even for its kind; taking the first two bytes would break the precondition of
        // first().
        if (record.size() < 2)
            return KindNotHandled;
        const QByteArrayView kind = record.first(2);
        int t = 0;
        if (tableOf(kind, &t))
            return reflectRow(static_cast<Table>(t), record, mode);
        // The mode is not passed on: odds of both modes go into the same day files.
        if (isOddsKind(m_family, kind))
            return reflectOdds(kind, record);
        // Changes of start time or course act on the real-time race table in either mode.
        if (kind == "TC" || kind == "CC")
            return reflectTimeChange(kind, record);
        if (isLineKind(kind)) {
            // WH has no fixed length, so for it the minimum of 27 bytes counts, enough to reach
            // the race number at position 26. The race number of WE records is not checked, as
            // their file name leaves it out.
            const int expected = recordLength(m_family, kind);
            const bool weather = kind == "WE";
            if ((expected > 0 && record.size() != expected) || record.size() < 27 || isoOf(at(record, 12, 8)).isEmpty()
                || !safeCode(at(record, 20, 2)) || (!weather && !allDigits(at(record, 26, 2))))
                return reject(proc(), record, QStringLiteral("レコード長または項目が不正です"));
            // Only collected here. startRealtimeDay empties the list and writeRealtimeDay turns it
            // into files.
            m_realtimeLines.append(withoutLineEnd(record));
            return rc::Ok;
        }
        if (mode == Mode::Accumulated && m_family == DataLinkFamily::NV && kind == "WF")
            return reflectWF(record);
        return KindNotHandled;
    } catch (const std::exception &e) {
        return fail(proc(), record, QString::fromUtf8(e.what()));
    }
}

int TRecordTables::reflectRow(Table table, QByteArrayView rec, Mode mode)
{
    // Works in four steps: check each field, drop records that are ignored on principle, try a
    // plain insert where a new key is likely, and otherwise read the stored row and choose between
    // writing, deleting and leaving it. All three row kinds and both modes share this path.
    const int t = static_cast<int>(table);
    const TableDef &def = defOf(t);
    static const char *names[3] = { "ReflectRA", "ReflectSE", "ReflectHR" };
    const auto proc = [&] {
        return process(mode == Mode::Realtime ? QStringLiteral("ReflectSokuhoRecord") : QString::fromLatin1(names[t]));
    };
    const QByteArrayView kind = rec.first(2);
    // Comes before any field is read, since an exact length is what keeps the positions of the
    // definition inside the record.
    if (rec.size() != recordLength(m_family, kind))
        return reject(proc(), rec, QStringLiteral("レコード長が不正です (%1)").arg(rec.size()));

    // Everything the row needs is checked before anything is touched; a field
    // that cannot be read sets the record aside rather than storing it wrong.
    const IsoDate raceDate = isoOf(at(rec, 12, 8));
    if (raceDate.isEmpty())
        return reject(proc(), rec, QStringLiteral("開催年月日が不正です"));
    if (!safeCode(at(rec, 20, 2)))
        return reject(proc(), rec, QStringLiteral("競馬場コードが不正です"));
    QByteArrayView previous;
    QString trimmedText; // of the last trimmed-text field (a table has one at most)
    const FieldDef *trimmedField = nullptr;
    for (const FieldDef &f : def.fields) {
        const QByteArrayView bytes = at(rec, f.pos, f.len);
        if (f.type == FieldType::TextTrim)
            trimmedField = &f;
        // The payout of an entry without a number is not read (it stores 0).
        const bool emptyEntry = f.type == FieldType::Payout
            && std::all_of(previous.begin(), previous.end(), [](char c) { return c == ' '; });
        if (const QString why = emptyEntry ? QString() : fieldProblem(f.type, bytes, &trimmedText); !why.isEmpty())
            return reject(proc(), rec, f.column + why);
        // Set for each field, so that a payout finds the number listed just before it.
        previous = bytes;
    }
    IsoDate created;
    const QByteArrayView createdBytes = at(rec, 4, 8);
    // A missing date becomes 1980-01-01 in an accumulated import, so any row with a later stored
    // date normally wins over it. In real time it stays empty, is stored as NULL, and the date
    // comparison is skipped.
    if (blankOrZero(createdBytes))
        created = mode == Mode::Accumulated ? isoOf("19800101") : IsoDate();
    else if (created = isoOf(createdBytes); created.isEmpty())
        return reject(proc(), rec, QStringLiteral("データ作成年月日が不正です"));

    const char stage = rec[2];
    const bool local = m_family == DataLinkFamily::NV;
    const bool realtime = mode == Mode::Realtime;
    const bool digitStage = stage >= '0' && stage <= '9';

    // Records that are not even looked up.
    if (!local) {
        // Records ignored on principle still return rc::Ok, so they count as imported. In central
        // racing these are RA and SE rows of stage 1 and runners whose registration number is
        // zero; the real-time import ignores only SE rows of stage 1.
        if (!realtime && table != Table::HR && stage == '1')
            return rc::Ok;
        if (!realtime && table == Table::SE && digitsValue(at(rec, 31, 10)) == 0)
            return rc::Ok;
        if (realtime && table == Table::SE && stage == '1')
            return rc::Ok;
    } else if (!realtime && table == Table::RA && stage == '1') {
        return rc::Ok;
    }

    // Fetched for each record, as opening or closing the tables replaces the statements.
    Statements *st = m_st[realtime ? 1 : 0][t].get();
    // A connection closed or reopened since the tables were opened has lost their transaction.
    if (!st || !st->db->isOpen() || st->serial != st->db->openSerial())
        return fail(proc(), rec, QStringLiteral("テーブルが開かれていません"));
    // Bound in place: the record and the dates outlive every step below.
    const auto bindKey = [&](SqliteStatement &s) {
        // Must follow the order of the key terms made in prepareTable. The fourth parameter exists
        // for SE only.
        s.bindTextInPlace(1, raceDate);
        s.bindTextInPlace(2, at(rec, 20, 2));
        s.bind(3, digitsValue(at(rec, 26, 2)));
        if (table == Table::SE)
            s.bind(4, digitsValue(at(rec, 29, 2)));
    };
    // Every column of the row, bound in place like the key.
    const auto bindFields = [&](SqliteStatement &w) {
        // Advances by one for each field, whatever its type, to stay in step with the column list
        // of prepareTable. Each case must therefore bind exactly one value.
        int index = 1;
        for (const FieldDef &f : def.fields) {
            const QByteArrayView bytes = at(rec, f.pos, f.len);
            switch (f.type) {
            case FieldType::Stage:
            case FieldType::Course:
            case FieldType::Text:
                bindTextField(w, index, bytes);
                break;
            case FieldType::Created:
                // Empty only for a real-time record without a creation date.
                if (created.isEmpty())
                    w.bindNull(index);
                else
                    w.bindTextInPlace(index, created);
                break;
            case FieldType::RaceDate:
                w.bindTextInPlace(index, raceDate);
                break;
            case FieldType::TextTrim:
                // The check loop has already decoded the last trimmed field, so its text is
                // reused. Any other field of this type would be decoded again here.
                w.bind(index, &f == trimmedField ? trimmedText : sjis::fieldTrimmed(rec, f.pos, f.len));
                break;
            case FieldType::Num0:
            case FieldType::Payout:
                w.bind(index, num0(bytes));
                break;
            case FieldType::Digits:
                w.bind(index, digitsValue(bytes));
                break;
            case FieldType::DigitText:
                // The literal "0" lives as long as the program, so it may be bound in place like
                // the bytes of the record.
                w.bindTextInPlace(index, allDigits(bytes) ? bytes : QByteArrayView("0"));
                break;
            }
            ++index;
        }
    };
    // A key not stored yet is written by any record but a deletion or
    // cancellation (stage 0 or 9). Such a key (nearly every row of a first
    // import) is written by one statement that leaves a stored row alone: only
    // a stored row needs its stage and date read. After a stored key the rows
    // are looked up first again, until one is new.
    const bool writesNewKey = stage != '0' && stage != '9';
    if (st->expectNew && writesNewKey) {
        // The whole row is bound again, as this is a different statement from the one that
        // replaces rows.
        bindFields(st->insertNew);
        if (!st->insertNew.exec())
            return fail(proc(), rec, st->db->lastError());
        // One changed row means the key was new and the record is stored. Zero means a row is in
        // the way, and the normal path below decides between the two.
        if (st->db->changes() > 0)
            return rc::Ok;
        st->expectNew = false;
    }
    bindKey(st->select);
    const SqliteStatement::Step found = st->select.step();
    if (found == SqliteStatement::Step::Error) {
        st->select.reset();
        return fail(proc(), rec, st->db->lastError());
    }
    const bool exists = found == SqliteStatement::Step::Row;
    // Remembers the outcome for the next record: a key that was not found sends the next row to
    // the plain insert again.
    st->expectNew = !exists;
    QString storedStage;
    QString storedCreated;
    if (exists) {
        // The texts are copied out before the reset, after which the columns of the row can no
        // longer be read.
        storedStage = st->select.columnText(0);
        storedCreated = st->select.isNull(1) ? QString() : st->select.columnText(1);
    }
    // Ends the read, so that it is finished before the same table is changed below.
    st->select.reset();

    Act act = Act::Nothing;
    if (!exists) {
        // A deletion or cancellation of a row that is not there has nothing to do.
        act = writesNewKey ? Act::Write : Act::Nothing;
    } else {
        // In the local accumulated import, a stored RA or SE row of stage A gives way to any new
        // record, even one with an earlier date.
        const bool skipDates = local && !realtime && table != Table::HR && storedStage == QStringLiteral("A");
        // Texts of the form yyyy-MM-dd sort like the dates themselves. Equal dates are not later,
        // so a record delivered again on the same day replaces the stored row.
        const bool storedLater = !skipDates && !storedCreated.isEmpty() && !created.isEmpty()
            && storedCreated > QString::fromLatin1(QByteArrayView(created));
        if (storedLater) {
            act = Act::Older;
        } else if (local && !realtime) {
            // Local accumulated rows: payouts are removed by stage 0 and by stage 9, while RA and
            // SE are removed by stage 0 only and keep a stage 9 record as a row.
            if (table == Table::HR)
                act = (stage == '0' || stage == '9') ? Act::Delete : Act::Write;
            else
                act = stage == '0' ? Act::Delete : Act::Write;
        } else if (stage == '0') {
            // From here on for central racing in both modes and for local real-time data.
            act = Act::Delete;
        } else if (stage == '9') {
            // A cancelled race or runner stays visible as a row of stage 9, but its payouts are
            // removed.
            act = table == Table::HR ? Act::Delete : Act::Write;
        } else if (digitStage) {
            act = Act::Write;
        } else if (table == Table::HR) {
            act = Act::RecordError;
        } else if (!realtime && stage == 'A') {
            // In an accumulated import a stage A record may replace only another stage A row.
            // Against a stored "7" it is reported as older, even if its creation date is newer.
            act = storedStage == QStringLiteral("A") ? Act::Write : Act::Older;
        } else {
            act = Act::Write;
        }
    }

    switch (act) {
    case Act::Skip:
    case Act::Nothing:
        return rc::Ok;
    case Act::Older:
        // Not a failure: the stored row is kept, and the caller can count the record separately.
        return rc::OlderRecord;
    case Act::RecordError:
        return reject(proc(), rec, QStringLiteral("データ区分が不正です"));
    case Act::Delete:
        // The delete is a statement of its own, so the key bound for the lookup does not carry
        // over.
        bindKey(st->remove);
        if (!st->remove.exec())
            return fail(proc(), rec, st->db->lastError());
        return rc::Ok;
    case Act::Write:
        break;
    }

    // Reached for a key that was looked up first, whether or not a row was found.
    bindFields(st->write);
    if (!st->write.exec())
        return fail(proc(), rec, st->db->lastError());
    return rc::Ok;
}

int TRecordTables::reflectTimeChange(QByteArrayView kind, QByteArrayView rec)
{
    // Applies a change to a race already in the real-time table: TC carries a new start time, CC a
    // new distance and track code. No row is ever added here.
    const bool tc = kind == "TC";
    const QString proc = process(tc ? QStringLiteral("ReflectSokuhoTC") : QStringLiteral("ReflectSokuhoCC"));
    // The length is tested first; for a wrong length the date stays empty and the condition below
    // ends before it reads a field past the end.
    const IsoDate raceDate = rec.size() == recordLength(m_family, kind) ? isoOf(at(rec, 12, 8)) : IsoDate();
    if (raceDate.isEmpty() || !safeCode(at(rec, 20, 2)) || !allDigits(at(rec, 26, 2))
        || !fieldProblem(tc ? FieldType::Text : FieldType::Num0, at(rec, 36, 4)).isEmpty()
        || (!tc && !fieldProblem(FieldType::Num0, at(rec, 40, 2)).isEmpty()))
        return reject(proc, rec, QStringLiteral("レコード長または項目が不正です"));
    SqliteDatabase &db = m_dm.realtimeRace();
    SqliteStatement select = db.prepare(QStringLiteral("SELECT \"データ区分\" FROM \"レース詳細\" WHERE \"開催年月日\" "
                                                       "= ? AND \"競馬場コード\" = ? AND \"レース番号\" = ?"));
    if (!select.isValid())
        return fail(proc, rec, db.lastError());
    select.bindText(1, raceDate);
    select.bindText(2, at(rec, 20, 2));
    select.bind(3, digitsValue(at(rec, 26, 2)));
    const SqliteStatement::Step step = select.step();
    if (step == SqliteStatement::Step::Error)
        return fail(proc, rec, db.lastError());
    // Only a stored race of stage 2 is changed. A race that is missing or at another stage leaves
    // the table as it is, and the record still counts as done.
    if (step != SqliteStatement::Step::Row || select.columnText(0) != QStringLiteral("2"))
        return rc::Ok;
    // The lookup is given up before the same table is updated.
    select = {};
    SqliteStatement update
        = db.prepare(tc ? QStringLiteral("UPDATE \"レース詳細\" SET \"発走時刻\" = ? WHERE "
                                         "\"開催年月日\" = ? AND \"競馬場コード\" = ? AND \"レース番号\" = ?")
                        : QStringLiteral("UPDATE \"レース詳細\" SET \"距離\" = ?, \"トラックコード\" = ? WHERE "
                                         "\"開催年月日\" = ? AND \"競馬場コード\" = ? AND \"レース番号\" = ?"));
    if (!update.isValid())
        return fail(proc, rec, db.lastError());
    // Counts along because the two statements differ: the key starts at parameter 2 for TC and at
    // 3 for CC, which sets two columns.
    int i = 1;
    if (tc) {
        bindTextField(update, i++, at(rec, 36, 4));
    } else {
        update.bind(i++, num0(at(rec, 36, 4)));
        update.bind(i++, num0(at(rec, 40, 2)));
    }
    update.bindText(i++, raceDate);
    update.bindText(i++, at(rec, 20, 2));
    update.bind(i++, digitsValue(at(rec, 26, 2)));
    if (!update.exec())
        return fail(proc, rec, db.lastError());
    return rc::Ok;
}

// --- odds files -------------------------------------------------------------

int TRecordTables::writeOddsFile(const QString &proc, QByteArrayView record)
{
    // No file is open, so there is nothing to write.
    if (m_oddsPath.isEmpty())
        return rc::Ok;
    QString error;
    // With deferral the lines are only staged and reach their place in flushDayFiles; otherwise
    // the whole file is replaced at once.
    if (!(m_deferDayFiles ? m_dayFiles.stageLines(m_oddsPath, m_oddsLines, &error)
                          : writeFileAtomic(m_oddsPath, joinLines(m_oddsLines), &error))) {
        // An empty record means the call came from a close, a save or the destructor, so the file
        // path is logged instead of a record.
        if (record.isEmpty()) {
            if (m_log)
                m_log->error(rc::Failed, proc, m_oddsPath, error);
            return rc::Failed;
        }
        return fail(proc, record, error);
    }
    // Cleared on success only. After a failure the lines still count as unsaved, and a later
    // switch or close tries again.
    m_oddsDirty = false;
    return rc::Ok;
}

int TRecordTables::switchOddsFile(const QString &path, const QString &proc, QByteArrayView record)
{
    // Already open; its lines in memory may be newer than the file, so it must not be read again.
    if (path == m_oddsPath)
        return rc::Ok;
    // The old file is saved first. If that fails, it stays open with its lines and the new record
    // is not taken.
    if (m_oddsDirty && !m_oddsLines.isEmpty()) {
        const int r = writeOddsFile(proc, record);
        if (r != rc::Ok)
            return r;
    }
    // From here until the new file has been read, no file counts as open, so an error in between
    // cannot mix the lines of two days.
    m_oddsPath.clear();
    m_oddsKey.clear();
    m_oddsLines.clear();
    m_oddsDirty = false;
    // A run killed before putting its day files in place left them beside it;
    // this run writes them again. The importer holds the folder lock.
    if (m_deferDayFiles)
        m_dayFiles.removeLeftOvers(QFileInfo(path).absolutePath(), QStringLiteral(".DAT"));
    QString error;
    // A day file written in this run but not yet in place is read from where it waits.
    if (const QString source = m_dayFiles.source(path); QFileInfo::exists(source)) {
        QByteArray data;
        if (!readWholeFile(source, &data, &error))
            return fail(proc, record, error);
        m_oddsLines = splitLines(data);
    } else if (!m_deferDayFiles) {
        // An empty file needs no atomic replace; its lines are written on the switch or close.
        // (Deferred, the file comes into being when its batch is put in place.)
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile empty(path);
        if (!empty.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(proc, record, empty.errorString());
    }
    // Set last, once the lines belong to this path. After a failure above, the next record starts
    // the switch anew.
    m_oddsPath = path;
    return rc::Ok;
}

int TRecordTables::reflectOdds(QByteArrayView kind, QByteArrayView rec)
{
    // The process name and the file path are texts; a record of the open day file needs neither.
    const auto proc
        = [&] { return process(QStringLiteral("Reflect") + QString::fromLatin1(kind) + QStringLiteral("Text")); };
    // Keeps one line per race in the open day file, sorted by date, course and race number. The
    // file itself is written later, by a switch, close or save.
    if (rec.size() != recordLength(m_family, kind))
        return reject(proc(), rec, QStringLiteral("レコード長が不正です (%1)").arg(rec.size()));
    if (isoOf(at(rec, 12, 8)).isEmpty() || !safeCode(at(rec, 20, 2)) || !allDigits(at(rec, 26, 2)))
        return reject(proc(), rec, QStringLiteral("開催年月日・競馬場コード・レース番号が不正です"));
    // The key is the kind and the date, "O120240107" for example, which is cheaper to compare than
    // a path. It is empty after insertPredictedOddsLine has switched files; the slow way below
    // then finds the path unchanged and sets the key again.
    const bool sameFile = !m_oddsPath.isEmpty() && m_oddsKey.size() == 10 && QByteArrayView(m_oddsKey).first(2) == kind
        && QByteArrayView(m_oddsKey).sliced(2) == at(rec, 12, 8);
    if (!sameFile) {
        const int r = switchOddsFile(oddsFilePath(kind, rec), proc(), rec);
        if (r != rc::Ok)
            return r;
        m_oddsKey = kind.toByteArray() + at(rec, 12, 8).toByteArray();
    }
    const QByteArrayView line = rec.endsWith("\r\n") ? rec.chopped(2) : rec;
    // The binary search relies on the lines being sorted. Lines read from disk may be shorter than
    // 27 bytes, and the size test stops compareRaceKey from reading past their end.
    const auto pos = std::lower_bound(m_oddsLines.begin(), m_oddsLines.end(), line,
        [](const QByteArray &a, QByteArrayView b) { return a.size() >= 27 && compareRaceKey(a, b) < 0; });
    // The stored line needs 35 bytes because the announcement time at offsets 27 to 34 may be read
    // next. If the new record has no creation date and its time reads 01071030 against a stored
    // 01071045, it is reported as older; an equal time is older as well. With a readable creation
    // date it replaces the line without any comparison.
    const bool replaces = pos != m_oddsLines.end() && pos->size() >= 35 && compareRaceKey(*pos, line) == 0;
    // A record without a readable creation date is only newer by its announcement time.
    if (replaces && isoOf(at(rec, 4, 8)).isEmpty() && !(at(rec, 28, 8) > QByteArrayView(*pos).sliced(27, 8)))
        return rc::OlderRecord;
    // The line is the record's own array where the caller hands it over: a
    // ３連単 line is 83 kB, and copying each again costs as much as reading it.
    QByteArray kept;
    // Taken over only if the view really covers the whole array that was lent. After the move,
    // kept owns the same buffer, so cutting off the line end copies nothing as long as the array
    // is not shared.
    if (m_takeFrom && m_takeFrom->constData() == rec.constData() && m_takeFrom->size() == rec.size()) {
        kept = std::exchange(*m_takeFrom, QByteArray());
        kept.truncate(line.size());
    } else {
        kept = line.toByteArray();
    }
    if (replaces)
        *pos = std::move(kept);
    else
        m_oddsLines.insert(pos, std::move(kept));
    m_oddsDirty = true;
    return rc::Ok;
}

void TRecordTables::clearOddsLines()
{
    // Unsaved lines were accepted records: they go to their file before being forgotten
    // (a failure is logged there).
    if (m_oddsDirty && !m_oddsLines.isEmpty())
        (void)writeOddsFile(process(QStringLiteral("CloseTables")), {});
    // Forgets the file whether or not the write above succeeded, so the next record starts with a
    // clean list.
    m_oddsPath.clear();
    m_oddsKey.clear();
    m_oddsLines.clear();
    m_oddsDirty = false;
}

int TRecordTables::saveOddsLines()
{
    // Writes the open file and puts the staged ones in place, but keeps the lines in memory so
    // that records of the same day can follow. The flush runs even after a failed write, and the
    // first failure is the one returned.
    const int written = m_oddsDirty ? writeOddsFile(process(QStringLiteral("CloseTables")), {}) : rc::Ok;
    const int flushed = flushDayFiles();
    return written != rc::Ok ? written : flushed;
}

int TRecordTables::flushDayFiles()
{
    QString error;
    // Puts the day files staged by writeOddsFile in place. Called on a save and from the
    // destructor.
    if (!m_dayFiles.flush(&error)) {
        if (m_log)
            m_log->error(rc::Failed, process(QStringLiteral("CloseTables")), QString(), error);
        return rc::Failed;
    }
    return rc::Ok;
}

int TRecordTables::insertPredictedOddsLine(QByteArrayView line, const QString &kindText)
{
    // Adds a line made from predicted odds to the day file of its date. Unlike reflectOdds it asks
    // for no fixed length, only for 35 bytes, and a stored line of the same race is replaced
    // without comparing times.
    const QString proc = process(QStringLiteral("ReflectYosoOddsRecord"));
    const QByteArray kind = kindText.toLatin1();
    const QByteArray text = withoutLineEnd(line);
    if (!isOddsKind(m_family, kind) || text.size() < 35 || isoOf(at(text, 12, 8)).isEmpty()
        || !safeCode(at(text, 20, 2)) || !allDigits(at(text, 26, 2)))
        return fail(proc, line, QStringLiteral("予想オッズの行が不正です"));
    try {
        // Called for each line; it returns at once while the path stays the same.
        const int r = switchOddsFile(oddsFilePath(kind, text), proc, line);
        if (r != rc::Ok)
            return r;
        const auto pos = std::lower_bound(m_oddsLines.begin(), m_oddsLines.end(), text,
            [](const QByteArray &a, const QByteArray &b) { return a.size() >= 27 && compareRaceKey(a, b) < 0; });
        if (pos != m_oddsLines.end() && pos->size() >= 27 && compareRaceKey(*pos, text) == 0)
            *pos = text;
        else
            m_oddsLines.insert(pos, text);
        m_oddsDirty = true;
        return rc::Ok;
    } catch (const std::exception &e) {
        return fail(proc, line, QString::fromUtf8(e.what()));
    }
}

// --- WF / TU file -------------------------------------------------------------

int TRecordTables::reflectWF(QByteArrayView rec)
{
    const QString proc = process(QStringLiteral("ReflectWFText"));
    // The size is tested first, so that the date is read only from a record long enough to have
    // one.
    if (rec.size() != recordLength(m_family, "WF") || isoOf(at(rec, 12, 8)).isEmpty())
        return reject(proc, rec, QStringLiteral("レコード長または開催年月日が不正です"));
    // Opens the TU file with the first WF record if nobody did so before; closeTables writes it
    // back.
    if (!m_tuOpen) {
        const int r = openTables(QStringLiteral("WF"));
        if (r != rc::Ok)
            return r;
    }
    const QByteArray line = withoutLineEnd(rec);
    const auto dateOf = [](const QByteArray &l) { return QByteArrayView(l).sliced(11, 8); };
    // Sorted by date alone, so there is one line per day, and a second record of that day replaces
    // the first. The size test covers the 11 + 8 bytes that dateOf reads.
    const auto pos = std::lower_bound(m_tuLines.begin(), m_tuLines.end(), line,
        [&](const QByteArray &a, const QByteArray &b) { return a.size() >= 19 && dateOf(a) < dateOf(b); });
    if (pos != m_tuLines.end() && pos->size() >= 19 && dateOf(*pos) == dateOf(line))
        *pos = line;
    else
        m_tuLines.insert(pos, line);
    return rc::Ok;
}

// --- real-time day files ------------------------------------------------------

int TRecordTables::startRealtimeDay(const QDate &date)
{
    // Emptied before anything can fail, so lines of an earlier day never end up in this one.
    m_realtimeLines.clear();
    const QString folder
        = QDir(m_programFolder).filePath(QStringLiteral("Sokuho/") + date.toString(QStringLiteral("yyyyMMdd")));
    // The date is tested before the folder is made: an invalid date gives an empty text, and the
    // path would then be the Sokuho folder itself.
    if (!date.isValid() || !QDir().mkpath(folder))
        return rc::Failed;
    return rc::Ok;
}

int TRecordTables::writeRealtimeDay(const QDate &date)
{
    // Files already there are left alone when no lines were collected.
    if (m_realtimeLines.isEmpty())
        return rc::NothingFound;
    const QString proc = process(QStringLiteral("WriteSokuhoDay"));
    // Checked before the day's files are removed, so a refused list leaves them as they were.
    if (m_realtimeLines.size() > 256 || !date.isValid()) {
        if (m_log)
            m_log->error(rc::Failed, proc, date.toString(QStringLiteral("yyyyMMdd")),
                QStringLiteral("速報データが多すぎます (%1)").arg(m_realtimeLines.size()));
        return rc::Failed;
    }
    // Sorts a copy, so the collected list keeps its order of arrival and stays available after the
    // write.
    QList<QByteArray> lines = m_realtimeLines;
    std::sort(lines.begin(), lines.end());
    std::map<QString, QByteArray> files;
    for (const QByteArray &l : lines) {
        const QByteArrayView v(l);
        // A WH line of course 05 and race 11 goes to WH0511.dat, a WE line of course 05 to
        // WE05.dat. dispatch has checked these bytes, so they exist and hold only letters and
        // digits.
        QString name = QString::fromLatin1(v.first(2)) + QString::fromLatin1(v.sliced(19, 2));
        if (v.first(2) != "WE")
            name += QString::fromLatin1(v.sliced(25, 2));
        // Lines that share a name are gathered in one file, in sorted order.
        files[name + QStringLiteral(".dat")].append(l).append("\r\n");
    }
    const QDir folder(
        QDir(m_programFolder).filePath(QStringLiteral("Sokuho/") + date.toString(QStringLiteral("yyyyMMdd"))));
    if (!folder.exists() && !QDir().mkpath(folder.path()))
        return rc::Failed;
    // The old files go first because a race missing from the new list would otherwise keep its
    // outdated file.
    for (const QString &old : folder.entryList(QDir::Files)) {
        if (!QFile::remove(folder.filePath(old))) {
            if (m_log)
                m_log->error(rc::Failed, proc, folder.filePath(old), QStringLiteral("ファイルを削除できません"));
            return rc::Failed;
        }
    }
    for (const auto &[name, bytes] : files) {
        QString error;
        if (!writeFileAtomic(folder.filePath(name), bytes, &error)) {
            if (m_log)
                m_log->error(rc::Failed, proc, folder.filePath(name), error);
            return rc::Failed;
        }
    }
    // Waits in steps of 10 ms and lets events run in between, so the windows stay responsive. A
    // pause of 0 skips the wait.
    if (m_realtimePauseMs > 0) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < m_realtimePauseMs) {
            pumpEvents();
            QThread::msleep(10);
        }
    }
    return rc::Ok;
}

} // namespace mirvek
