#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/sjis.h"

namespace mirvek::test {

TempProgramFolder::TempProgramFolder()
{
    m_dir.setAutoRemove(true);
}

QString TempProgramFolder::filePath(const QString &relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

void TempProgramFolder::writeFile(const QString &relative, const QByteArray &bytes) const
{
    const QString full = filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TempProgramFolder::readFile(const QString &relative) const
{
    QFile f(filePath(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString testDataPath(const QString &relative)
{
    return QDir(QStringLiteral(MIRVEK_TEST_DATA_DIR)).filePath(relative);
}

QString builtProgramPath(const QString &name)
{
    for (const char *sub : { "src", "tools/feedgen", "" }) {
        const QString p
            = QDir(QStringLiteral(MIRVEK_BINARY_DIR)).filePath(QString::fromLatin1(sub) + QLatin1Char('/') + name);
        if (QFileInfo(p).isExecutable())
            return p;
    }
    return {};
}

QByteArray sjis(const QString &text)
{
    return mirvek::sjis::fromUnicode(text);
}

} // namespace mirvek::test
