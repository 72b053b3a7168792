/*
 * Converts DM and TM prediction records into fixed 360-byte records and keeps them in one file per
 * kind and day. openFiles chooses the current kind, on which sortFiles and closeFiles then act,
 * while reflectRecord picks the file by the record's own kind. On the way to writeRecord a record
 * gets its computed values and a 21-byte block looked up in a text file that stays cached until
 * another folder is needed. The table of race offsets is built at the first write and dropped
 * whenever the file's layout changes or is in doubt. In deferred mode the sorted copies take
 * effect only with flushDayFiles.
 */
#include "import/filesjv.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#include "base/atomicfile.h"
#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "base/sjis.h"
#include "import/datamining.h"

namespace mirvek {
namespace {

// The character '0', not zero bytes: the block for a race that has no line of its own.
const QByteArray NoJusoku(21, '0');

// Twelve bytes, for example 20240105 + 06 + 11 = "202401050611". The lines read by loadJusoku
// start with the same key, and built records carry it at offsets 1 to 12.
QByteArray raceKey(QByteArrayView record)
{
    // date (12-19), course (20-21), race number (26-27)
    return sjis::mid(record, 12, 8).toByteArray() + sjis::mid(record, 20, 2).toByteArray()
        + sjis::mid(record, 26, 2).toByteArray();
}

/** The race date of a record; invalid unless it is eight digits of a real date. */
QDate raceDate(QByteArrayView record)
{
    const QByteArrayView text = sjis::mid(record, 12, 8);
    // The length test comes first because first() and sliced() require the bytes to be there;
    // QDate itself turns a date such as 0230 into an invalid one.
    if (text.size() != 8 || !sjis::isDigits(text))
        return {};
    return QDate(
        int(sjis::toInt(text.first(4))), int(sjis::toInt(text.sliced(4, 2))), int(sjis::toInt(text.sliced(6))));
}

} // namespace

TFilesJV::TFilesJV(const QString &programFolder, TErrorLog *log, Clock clock)
    : m_programFolder(programFolder)
    , m_log(log)
    , m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

TFilesJV::~TFilesJV() = default;

TFilesJV::Slot TFilesJV::slotOf(QByteArrayView record)
{
    // The result is used as an index into m_files and m_positions, so callers must rule out None
    // (-1) first.
    const QByteArrayView kind = sjis::mid(record, 1, 2);
    if (kind == "DM")
        return DM;
    if (kind == "TM")
        return TM;
    return None;
}

// A DM record of 2024-01-05 gives Data/MINTIM/2024/0105.DAT below the program folder. Only digits
// are tested here, not whether the date exists; reflectRecord does that.
QString TFilesJV::dayFilePath(QByteArrayView record) const
{
    const Slot slot = slotOf(record);
    const QByteArrayView year = sjis::mid(record, 12, 4);
    const QByteArrayView monthDay = sjis::mid(record, 16, 4);
    if (slot == None || year.size() != 4 || monthDay.size() != 4 || !sjis::isDigits(year) || !sjis::isDigits(monthDay))
        return {};
    const QString item = slot == DM ? QStringLiteral("MINTIM") : QStringLiteral("MINOPP");
    return QDir(m_programFolder)
        .filePath(QStringLiteral("Data/%1/%2/%3.DAT")
                      .arg(item, QString::fromLatin1(year.toByteArray()), QString::fromLatin1(monthDay.toByteArray())));
}

void TFilesJV::logFailure(const QString &process, QByteArrayView record, const QString &content)
{
    if (!m_log)
        return;
    m_log->error(rc::Failed, process, sjis::toUnicode(sjis::leftBytes(record, 19)), content);
    // Trailing line ends are cut so that the record takes up a single line in the log.
    QByteArray plain = record.toByteArray();
    while (plain.endsWith('\n') || plain.endsWith('\r'))
        plain.chop(1);
    m_log->write(sjis::toUnicode(plain));
}

int TFilesJV::openFiles(QByteArrayView firstRecord)
{
    const Slot slot = slotOf(firstRecord);
    if (slot == None)
        return KindNotHandled;
    const QString path = dayFilePath(firstRecord);
    if (path.isEmpty())
        return NoFileName;
    // A run killed before putting its sorted files in place left them beside it.
    // (Records are written in place, so the file holds them all while its sorted
    // copy waits; a later sort replaces that copy.)
    if (m_deferDayFiles)
        m_dayFiles.removeLeftOvers(QFileInfo(path).absolutePath(), QStringLiteral(".DAT"));
    // Set before the file is opened: after a failed open this kind is current without a file, and
    // sortFiles and closeFiles then do nothing. The earlier returns leave the previous kind
    // current.
    m_kind = slot;
    auto file = std::make_unique<QFile>(path);
    // Opening for ReadWrite creates a missing file but not its folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!file->open(QIODevice::ReadWrite)) {
        if (m_log)
            m_log->error(rc::Failed, QStringLiteral("ClassFilesJV - OpenFiles"), file->errorString(),
                QStringLiteral("レコード種別 = ") + QString::fromLatin1(sjis::mid(firstRecord, 1, 2).toByteArray()));
        // Drops the file of an earlier day, so that later records of this kind are refused instead
        // of landing in it.
        m_files[slot].reset();
        return rc::Failed;
    }
    m_files[slot] = std::move(file);
    // The offsets belong to the file that was open before.
    m_positions[slot].reset();
    m_today = m_clock().date(); // for the file's records: asking the clock each time costs a time-zone lookup
    return rc::Ok;
}

// A file of the other kind stays open, and the current kind is kept.
void TFilesJV::closeFiles()
{
    if (m_kind != None)
        m_files[m_kind].reset();
}

// The next reflectRecord reads the lines afresh; the jusokuMissing flag is not touched.
void TFilesJV::reset()
{
    m_jusoku.clear();
    m_jusokuYear.clear();
    m_jusokuLoaded = false;
}

void TFilesJV::loadJusoku(const QString &yearFolder)
{
    m_jusoku.clear();
    m_jusokuYear = yearFolder;
    // Set before reading, so a missing file is tried once per folder and not again for each race.
    m_jusokuLoaded = true;
    QByteArray data;
    const QString path = QDir(m_programFolder).filePath(QStringLiteral("Data/Jusoku/%1/101.TXT").arg(yearFolder));
    if (!readWholeFile(path, &data))
        return;
    for (QByteArray line : data.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        if (line.size() < 12)
            continue;
        const QByteArray key = line.left(12);
        // On duplicate keys the first line wins. A short line gives a block of fewer than 21
        // bytes, which buildRecord fills up.
        if (!m_jusoku.contains(key))
            m_jusoku.insert(key, line.mid(12, 21));
    }
}

QByteArray TFilesJV::jusokuBlock(const QByteArray &key)
{
    const auto it = m_jusoku.constFind(key);
    if (it == m_jusoku.constEnd()) {
        m_jusokuMissing = true;
        return NoJusoku;
    }
    return it.value();
}

// Offset 0 takes the third byte of the source, 1 to 12 the race key, 85 to 105 the looked-up block
// and 358 to 359 the last two source bytes. *out is assigned only on success; on failure *process
// names the step for the log.
bool TFilesJV::buildRecord(Slot slot, QByteArrayView record, QByteArray *out, QString *process)
{
    const TDataMining::Kind kind = slot == DM ? TDataMining::Kind::Time : TDataMining::Kind::Opponent;
    // Each field is padded to its full width, so that a short one cannot shift the offsets behind
    // it.
    QByteArray rec(RecordLength, ' ');
    rec.replace(1, 8, sjis::mid(record, 12, 8).toByteArray().leftJustified(8, ' '));
    rec.replace(9, 2, sjis::mid(record, 20, 2).toByteArray().leftJustified(2, ' '));
    rec.replace(11, 2, sjis::mid(record, 26, 2).toByteArray().leftJustified(2, ' '));

    std::vector<TDataMining::Entry> entries;
    if (!TDataMining::parseEntries(kind, record, &entries)) {
        *process = slot == DM ? QStringLiteral("ClassFilesJV - SetWrkDM") : QStringLiteral("ClassFilesJV - SetWrkTM");
        return false;
    }
    TDataMining::writeValues(entries, TDataMining::computeValues(kind, entries), &rec);

    QByteArray block = NoJusoku;
    const QByteArray found = jusokuBlock(raceKey(record));
    // Replaces just as many bytes as were found: a 15-byte block leaves six '0' at the end and the
    // record at its length.
    block.replace(0, std::min<qsizetype>(found.size(), 21), found.left(21));
    rec.replace(85, 21, block);

    if (record.size() < 3) {
        *process
            = slot == DM ? QStringLiteral("ClassFilesJV - SetWrkRecDM") : QStringLiteral("ClassFilesJV - SetWrkRecTM");
        return false;
    }
    rec[0] = record[2];
    const QByteArrayView tail = record.last(2);
    rec[358] = tail[0];
    rec[359] = tail[1];
    *out = rec;
    return true;
}

int TFilesJV::writeRecord(Slot slot, QByteArrayView record, const QByteArray &built)
{
    QFile *file = m_files[slot].get();
    if (!file || !file->isOpen()) {
        logFailure(QStringLiteral("ClassFilesJV - WriteRecord"), record, QStringLiteral("ファイルが開かれていません"));
        return rc::Failed;
    }
    if (!m_positions[slot]) {
        // The first record of a race in the file is the one replaced; an
        // incomplete tail holds none.
        QHash<QByteArray, qint64> &read = m_positions[slot].emplace();
        file->seek(0);
        const QByteArray all = file->readAll();
        // In a file of 800 bytes this reads the records at 0 and 360 and passes over the last 80
        // bytes.
        for (qint64 pos = 0; pos + RecordLength <= all.size(); pos += RecordLength) {
            const QByteArray race = all.mid(pos + 1, 12);
            if (!read.contains(race))
                read.insert(race, pos);
        }
    }
    QHash<QByteArray, qint64> &positions = *m_positions[slot];
    const QByteArray key = built.mid(1, 12);
    const auto found = positions.constFind(key);
    // A known race is overwritten where it stands and a new one goes to the end, at 720 after two
    // full records.
    const qint64 at = found != positions.constEnd() ? found.value() : file->size();
    // Flushing here brings a disk error out while the record that caused it can still be logged.
    if (!file->seek(at) || file->write(built) != RecordLength || !file->flush()) {
        // Where the file now stands is unknown: read it again at the next write.
        m_positions[slot].reset();
        logFailure(QStringLiteral("ClassFilesJV - WriteRecord"), record, file->errorString());
        return rc::Failed;
    }
    // Noted only after a successful write, so a second record of the same race replaces this one.
    if (found == positions.constEnd())
        positions.insert(key, at);
    return rc::Ok;
}

int TFilesJV::reflectRecord(QByteArrayView record)
{
    const Slot slot = slotOf(record);
    if (slot == None)
        return KindNotHandled;
    const QDate date = raceDate(record);
    if (!date.isValid()) {
        logFailure(QStringLiteral("ClassFilesJV - ReflectRecord"), record, QStringLiteral("開催年月日が不正です"));
        return rc::Failed;
    }
    // The clock is asked only when no file has been opened yet.
    const QDate today = m_today.isValid() ? m_today : m_clock().date();
    if (date > today.addDays(1))
        return rc::Ok;

    // With today at 2024-05-05, a race of May 4 reads folder "2024", while races of May 5 and 6
    // read "newdata". Records grouped by day therefore seldom cause a reload.
    const QString year = (m_currentDay || date >= today) ? QStringLiteral("newdata") : QString::number(date.year());
    if (!m_jusokuLoaded || year != m_jusokuYear)
        loadJusoku(year);

    QByteArray built;
    QString process;
    if (!buildRecord(slot, record, &built, &process)) {
        logFailure(process, record, QStringLiteral("レコードの内容が不正です"));
        return rc::Failed;
    }
    return writeRecord(slot, record, built);
}

int TFilesJV::sortFiles()
{
    if (m_kind == None || !m_files[m_kind] || !m_files[m_kind]->isOpen())
        return rc::Ok;
    QFile *file = m_files[m_kind].get();
    file->seek(0);
    const QByteArray all = file->readAll();
    std::vector<QByteArray> records;
    for (qsizetype pos = 0; pos + RecordLength <= all.size(); pos += RecordLength)
        records.push_back(all.mid(pos, RecordLength));
    // Compares whole records bytewise: the byte at offset 0 decides first, then date, course and
    // race number.
    std::sort(records.begin(), records.end());
    QByteArray sorted;
    sorted.reserve(all.size());
    for (const QByteArray &r : records)
        sorted += r;
    sorted += all.mid(qsizetype(records.size()) * RecordLength); // an incomplete tail stays at the end

    // Replace the file whole, so a crash never leaves half-sorted records.
    const QString path = file->fileName();
    QString error;
    // Closed before the replacement, since an open handle could block it or go on pointing to the
    // old contents.
    file->close();
    m_positions[m_kind].reset(); // the races move
    // The file stays closed on this path, so writeRecord refuses further records until openFiles
    // is called again.
    if (m_deferDayFiles) {
        // Nothing is written to the file again before closeFiles().
        if (m_dayFiles.stage(path, sorted, &error))
            return rc::Ok;
        if (m_log)
            m_log->error(rc::Failed, QStringLiteral("ClassFilesJV - SortFiles"), path, error);
        return rc::Failed;
    }
    const bool ok = writeFileAtomic(path, sorted, &error);
    // Opened again even when the replacement failed, so that later records can still be written;
    // the test of ok keeps the first error text from being overwritten.
    if (!file->open(QIODevice::ReadWrite) && ok)
        error = file->errorString();
    if (!ok || !file->isOpen()) {
        if (m_log)
            m_log->error(rc::Failed, QStringLiteral("ClassFilesJV - SortFiles"), path, error);
        return rc::Failed;
    }
    return rc::Ok;
}

// Until this has run, the day files keep their records in the order of writing. A failure concerns
// the batch as a whole, so the log entry names no path.
int TFilesJV::flushDayFiles()
{
    QString error;
    if (m_dayFiles.flush(&error))
        return rc::Ok;
    if (m_log)
        m_log->error(rc::Failed, QStringLiteral("ClassFilesJV - SortFiles"), QString(), error);
    return rc::Failed;
}

} // namespace mirvek
