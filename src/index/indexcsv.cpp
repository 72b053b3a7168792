/*
 * Turns a comma-separated line of race values into a fixed-width record: a head, 18 slots of five
 * characters and a block of 21. Both converters trim the line end, have the race ID checked by
 * validRaceId and leave the layout to buildRecord, telling it where the values and slots start.
 * The external format must first pass externalCsvProblem as a whole, while an MRW line has its
 * kind and race ID checked. Nothing is kept between lines.
 */
#include "index/indexcsv.h"

#include <QDate>

#include <cstdio>

namespace mirvek {
namespace {

constexpr int kMaxRunners = 18;
const QByteArray kEmptyBlock("000000000000000000000");

QByteArray trimmedLine(const QByteArray &line)
{
    QByteArray l = line;
    while (l.endsWith('\r') || l.endsWith('\n'))
        l.chop(1);
    return l;
}

bool validRaceId(const QByteArray &id, QString *problem)
{
    if (id.size() != 16) {
        *problem = QStringLiteral("    レースID長さ不正 ") + QString::fromLatin1(id);
        return false;
    }
    const QDate date = QDate::fromString(QString::fromLatin1(id.left(8)), QStringLiteral("yyyyMMdd"));
    if (!date.isValid()) {
        *problem = QStringLiteral("    開催年月日不正 ") + QString::fromLatin1(id.left(8));
        return false;
    }
    bool ok = false;
    // toInt gives 0 for text that is not a number, so "00" and letters are both refused.
    if (id.mid(8, 2).toInt(&ok) == 0 || !ok) {
        *problem = QStringLiteral("    競馬場コード不正 ") + QString::fromLatin1(id.mid(8, 2));
        return false;
    }
    if (id.mid(14, 2).toInt(&ok) == 0 || !ok) {
        *problem = QStringLiteral("    レース番号不正 ") + QString::fromLatin1(id.mid(14, 2));
        return false;
    }
    return true;
}

IndexCsvRecord buildRecord(const QList<QByteArray> &fields, const QByteArray &id, int firstValueField,
    const QByteArray &head, int length, int firstSlot)
{
    IndexCsvRecord r;
    r.date = id.left(8);
    r.course = id.mid(8, 2);
    r.raceNo = id.mid(14, 2);
    r.record = QByteArray(length, ' ');
    r.record.replace(0, head.size(), head);
    // 18 slots of 5 take 90 characters: with the first slot at 12 the block starts at 102, and 102
    // + 21 gives the length 123.
    r.blockOffset = firstSlot + 5 * kMaxRunners;
    for (int field = firstValueField; field < fields.size(); field += 2) {
        // Values stand in every second field: with the first at 1, field 5 gives (5 - 1) / 2 + 1 =
        // horse 3.
        const int horse = (field - firstValueField) / 2 + 1;
        const QByteArray value = formatFiveColumnValue(fields.at(field).trimmed());
        // The slot stays blank. As this comes before the limit check, empty fields beyond horse 18
        // are passed over.
        if (value.isEmpty())
            continue;
        if (horse > kMaxRunners) {
            r.tooManyRunners = true;
            r.problem = QStringLiteral("    馬番不正 %1").arg(horse);
            return r;
        }
        r.record.replace(firstSlot + 5 * (horse - 1), 5, value);
    }
    r.record.replace(r.blockOffset, kEmptyBlock.size(), kEmptyBlock);
    r.valid = true;
    return r;
}

} // namespace

QByteArray formatFiveColumnValue(const QByteArray &text)
{
    if (text.isEmpty())
        return {};
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        return {};
    char buf[32];
    // 45.3 becomes " 45.3"; 1000 becomes "1000.0", six characters, and is dropped below.
    std::snprintf(buf, sizeof buf, "%5.1f", v);
    const QByteArray out(buf);
    // A value wider than its slot would shift every following horse.
    return out.size() == 5 ? out : QByteArray();
}

QString externalCsvProblem(const QByteArray &lineIn)
{
    const QByteArray line = trimmedLine(lineIn);
    const QList<QByteArray> fields = line.split(',');
    QString problem;
    if (!validRaceId(fields.value(0), &problem))
        return problem;
    if (fields.size() <= 5)
        return QStringLiteral("    項目数(カンマ区切り)不足");
    for (const char c : line) {
        if (!((c >= '0' && c <= '9') || c == '+' || c == ',' || c == '-' || c == '.'))
            return QStringLiteral("    使用文字不正 ") + QString::fromLatin1(QByteArray(1, c));
    }
    for (int field = 1; field < fields.size(); field += 2) {
        const QByteArray value = fields.at(field).trimmed();
        if (value.isEmpty())
            continue;
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || v > 999.99)
            return QStringLiteral("    指数の値不正 ") + QString::fromLatin1(value);
    }
    return {};
}

IndexCsvRecord fiveColumnFromCsv(const QByteArray &lineIn)
{
    const QByteArray line = trimmedLine(lineIn);
    IndexCsvRecord r;
    r.problem = externalCsvProblem(line);
    if (!r.problem.isEmpty())
        return r;
    const QList<QByteArray> fields = line.split(',');
    const QByteArray id = fields.at(0);
    // The head is date, course and race number, 8 + 2 + 2 = 12 characters, so the slots start at
    // 12.
    return buildRecord(fields, id, 1, id.left(10) + id.mid(14, 2), 123, 12);
}

IndexCsvRecord mrwFromCsv(const QByteArray &lineIn)
{
    const QByteArray line = trimmedLine(lineIn);
    const QList<QByteArray> fields = line.split(',');
    IndexCsvRecord r;
    const QByteArray kind = fields.value(0).trimmed().left(1);
    const QByteArray id = fields.value(1).trimmed();
    if (kind.isEmpty()) {
        r.problem = QStringLiteral("    レコード区分不正");
        return r;
    }
    if (!validRaceId(id, &r.problem))
        return r;
    // The kind character in front moves each position up by one, hence 13 and 124.
    return buildRecord(fields, id, 2, kind + id.left(10) + id.mid(14, 2), 124, 13);
}

} // namespace mirvek
