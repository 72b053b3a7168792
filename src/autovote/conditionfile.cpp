/*
 * Loads and saves condition lists as Shift-JIS text with one condition per line. Reading takes in
 * the whole file as bytes, splits it at LF and decodes line by line, so an unreadable line costs
 * only itself and the caller gets the good lines together with notes on the rest. Writing builds
 * the complete byte image first and hands it over in one call.
 */
#include "autovote/conditionfile.h"

#include <QDir>
#include <QFileInfo>

#include "base/atomicfile.h"
#include "base/sjis.h"
#include "app/utils.h"
#include "autovote/autohandlejoken.h"

namespace mirvek {

QString conditionListPath(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("AutoHandleJoken.dat"));
}

ConditionFileContent readConditionFile(const QString &path)
{
    ConditionFileContent c;
    const QFileInfo info(path);
    if (!info.exists()) {
        c.error = QStringLiteral("ファイルがありません: ") + path;
        return c;
    }
    if (info.isDir()) {
        c.error = QStringLiteral("フォルダはファイルとして読めません: ") + path;
        return c;
    }
    QByteArray bytes;
    QString why;
    if (!readWholeFile(path, &bytes, &why)) {
        c.error = QStringLiteral("ファイルを読めません: ") + path
            + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QStringLiteral(")"));
        return c;
    }
    c.ok = true;
    // Splitting before decoding works because no Shift-JIS trail byte has the value of LF. Blank
    // lines keep their index, so the numbers in skipped match the lines of the file.
    const QList<QByteArray> raw = bytes.split('\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray line = raw[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        bool ok = true;
        const QString text = sjis::toUnicode(line, &ok);
        if (!ok) {
            c.skipped << QString::number(i + 1) + QStringLiteral("行目: Shift-JISとして読めない文字があります");
            continue;
        }
        const qsizetype fields = splitCommaText(text).size();
        if (fields == 0)
            continue;
        // Such a line is noted in skipped but still goes whole into lines, uncut.
        if (fields > TAutoHandleJoken::FieldCount)
            c.skipped << QString::number(i + 1)
                    + QStringLiteral("行目: %1項目目以降を読み飛ばしました").arg(TAutoHandleJoken::FieldCount + 1);
        c.lines << text;
    }
    return c;
}

bool writeConditionFile(const QString &path, const QStringList &lines, QString *error)
{
    QByteArray bytes;
    for (const QString &l : lines) {
        bytes += sjis::fromUnicode(l);
        bytes += "\r\n";
    }
    return writeFileAtomic(path, bytes, error);
}

} // namespace mirvek
