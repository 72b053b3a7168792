/*
 * Gives tests a temporary program folder, fixture paths and a way to run the programs of this
 * build. The world builders chain these programs: an empty home is initialised, filled with
 * generated feed files and imported, and then its configuration receives a blend. Each step works
 * on what the one before left on disk, so the first failure ends the chain.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "app/config.h"
#include "base/sjis.h"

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
    // A file cannot be opened for writing in a folder that does not exist, so the parents come
    // first.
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
    // The first folder holding an executable of that name wins. An empty result means none was
    // found, and runBuiltProgram then returns -1 because nothing starts.
    for (const char *sub : { "src", "tools/feedgen", "tools/smtpsink", "tools/votesite", "tests", "" }) {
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

int runBuiltProgram(const QString &name, const QStringList &args, QByteArray *out, QByteArray *err)
{
    QProcess p;
    p.start(builtProgramPath(name), args);
    // Also false when the program could not be started, so -1 covers that case too.
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    // After a crash the exit code has no meaning, so the exit status is checked first.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool makeGeneratedWorld(
    const QString &home, const QString &from, const QString &to, const QString &courses, QString *problem)
{
    // The day "none" and an empty clock turn the real-time variant into a plain import.
    return makeRealTimeWorld(home, from, to, courses, QStringLiteral("none"), QString(), problem);
}

bool makeRealTimeWorld(const QString &home, const QString &from, const QString &to, const QString &courses,
    const QString &realTimeDay, const QString &importClock, QString *problem)
{
    QStringList importArgs { QStringLiteral("import"), QStringLiteral("--home"), home };
    // Without a clock the option is left out altogether instead of being passed empty.
    if (!importClock.isEmpty())
        importArgs << QStringLiteral("--clock") << importClock;
    const struct
    {
        const char *program;
        QStringList args;
    } steps[] = {
        { "mirvek-cli", { QStringLiteral("init"), QStringLiteral("--home"), home } },
        { "mirvek-feedgen",
            { QStringLiteral("--home"), home, QStringLiteral("--from"), from, QStringLiteral("--to"), to,
                QStringLiteral("--courses"), courses, QStringLiteral("--realtime-day"), realTimeDay } },
        { "mirvek-cli", importArgs },
    };
    for (const auto &step : steps) {
        QByteArray err;
        // The error output is kept so that the message can show the full command line with what
        // the program printed.
        if (runBuiltProgram(QString::fromLatin1(step.program), step.args, nullptr, &err) != 0) {
            if (problem)
                *problem = QString::fromLatin1(step.program) + QLatin1Char(' ') + step.args.join(QLatin1Char(' '))
                    + QStringLiteral(": ") + QString::fromUtf8(err);
            return false;
        }
    }
    // Loaded only now, because the init step has to create the folder's contents first.
    TConfig config(home);
    if (!config.load())
        return false;
    config.BlendRatioUSE = true;
    config.BlendRatioARW = QStringLiteral("60");
    config.BlendRatioNPQ = QStringLiteral("40");
    return config.save();
}

} // namespace mirvek::test
