// The console program with kill points (see tests/autovote/killpoints.c for
// MIRVEK_KILL_AT), for the crash tests of the program's durable writes:
//   mirvek-crash-helper cli ARGS...             a mirvek-cli command
//   mirvek-crash-helper settings HOME VARIANT   saves mirvek.ini and mirvekauto.ini with a variant's values
//   mirvek-crash-helper conditions FILE VARIANT saves a condition list file with a variant's lines
// At a normal end it prints "points=<n>" (the kill points passed) to standard error.

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

#include "app/config.h"
#include "autovote/autohandleconfig.h"
#include "autovote/autohandlejoken.h"
#include "autovote/conditionfile.h"
#include "cli/commands.h"

extern "C" long mirvek_kill_points(void);

using namespace mirvek;

namespace {

int saveSettings(const QString &home, int variant)
{
    TConfig config(home);
    if (!config.load())
        return 1;
    config.BlendRatioUSE = variant % 2 == 1;
    config.BlendRatioARW = QString::number(10 * variant);
    config.BlendRatioNPQ = QString::number(100 - 10 * variant);
    config.BlendRatioRINPOTOK = QString(variant * 40, QLatin1Char('7')); // a longer file each time
    if (!config.save())
        return 1;
    TAutoHandleConfig options(home);
    if (!options.Load())
        return 1;
    options.MailServer = QStringLiteral("mail%1.example.test").arg(variant);
    options.MailFrom = QString(variant * 30, QLatin1Char('f')) + QStringLiteral("@example.test");
    options.JokenGendogaku = 1000 * variant;
    options.NagashiMatome = variant % 2 == 0;
    return options.Save() ? 0 : 1;
}

int saveConditions(const QString &file, int variant)
{
    QStringList lines;
    for (int i = 0; i < 2 + 3 * variant; ++i) {
        TAutoHandleJoken j;
        j.Clear(1);
        j.rec.enabled = true;
        j.rec.joCodes = QString::asprintf("%.2d", 1 + (i + variant) % 10);
        j.rec.kakeshiki = 1 + (i + variant) % 8;
        lines << j.SaveToLine();
    }
    return writeConditionFile(file, lines) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirvek-cli"));
    QLocale::setDefault(QLocale::c());
    const QStringList args = QCoreApplication::arguments().mid(1);
    int code = 2;
    const QString command = args.value(0);
    if (command == QLatin1String("cli"))
        code = cli::run(args.mid(1));
    else if (command == QLatin1String("settings") && args.size() == 3)
        code = saveSettings(args[1], args[2].toInt());
    else if (command == QLatin1String("conditions") && args.size() == 3)
        code = saveConditions(args[1], args[2].toInt());
    std::fflush(stdout);
    std::fprintf(stderr, "points=%ld\n", mirvek_kill_points());
    return code;
}
