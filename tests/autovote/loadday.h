#pragma once

// A full race day for the load test and its benchmark: three central courses
// of twelve races on the generator's real-time day, five conditions on every
// course, and every option of the day on (detailed log, 流し merging, the
// day's changes, substitute tickets, every mail to a local SMTP server).

#include <QDate>
#include <QDir>
#include <QString>

#include "app/config.h"
#include "autovote/autohandleconfig.h"
#include "autovote/autohandlejoken.h"
#include "autovote/conditionfile.h"
#include "testsupport.h"

namespace mirvek::test::loadday {

inline const QDate Day(2024, 1, 7);
inline const QString Courses = QStringLiteral("06,07,08"); // the generator's three courses of that Sunday
inline constexpr int Races = 36;
inline constexpr int Conditions = 5;

/** The IPAT account the day votes with (paper voting). */
inline QString ipatAccount()
{
    return QStringLiteral("1,負荷試験,LD123456,12345678,1234,5678");
}

/** Makes the program folder as it stands on the morning of the day; false with *problem when a step failed. */
inline bool make(const QString &home, quint16 smtpPort, QString *problem)
{
    const auto step = [&](const QString &program, const QStringList &args) {
        QByteArray out, err;
        if (runBuiltProgram(program, args, &out, &err) == 0)
            return true;
        *problem = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QLatin1Char('\n')
            + QString::fromUtf8(out + err);
        return false;
    };
    if (!step(QStringLiteral("mirvek-cli"), { QStringLiteral("init"), QStringLiteral("--home"), home })
        || !step(QStringLiteral("mirvek-feedgen"),
            { QStringLiteral("--home"), home, QStringLiteral("--from"), QStringLiteral("20240106"),
                QStringLiteral("--to"), QStringLiteral("20240107"), QStringLiteral("--courses"), Courses,
                QStringLiteral("--realtime-day"), QStringLiteral("20240107") })
        || !step(QStringLiteral("mirvek-cli"),
            { QStringLiteral("import"), QStringLiteral("--home"), home, QStringLiteral("--clock"),
                QStringLiteral("202401070700") }))
        return false;
    TConfig config(home);
    if (!config.load()) {
        *problem = QStringLiteral("mirvek.ini");
        return false;
    }
    config.BlendRatioUSE = true;
    config.BlendRatioARW = QStringLiteral("60");
    config.BlendRatioNPQ = QStringLiteral("40");
    config.NetvoteLibrary = QStringLiteral(MIRVEK_BINARY_DIR "/src/libnetvote-paper.so");
    if (!config.save()) {
        *problem = QStringLiteral("mirvek.ini");
        return false;
    }
    TAutoHandleConfig options(home);
    if (!options.Load()) {
        *problem = QStringLiteral("mirvekauto.ini");
        return false;
    }
    options.LogDetailOutput = true;
    options.NagashiMatome = true;
    options.KishuHenkoJogai = true;
    options.CourseHenkoCancel = true;
    for (int t = 1; t <= 8; ++t)
        options.DaiyoEnabled[t] = true;
    options.MailEnabled = true;
    options.MailServer = QStringLiteral("127.0.0.1");
    options.MailSmtp = true;
    options.MailSmtpPort = smtpPort;
    options.MailFrom = QStringLiteral("mirvek@example.test");
    options.MailTo = QStringLiteral("owner@example.test");
    options.MailTohyoCancel = true;
    options.MailTekichuHantei = true;
    options.MailPutSeisekiInfo = true;
    options.MailAllSeisekiInfo = true;
    options.MailNaiyoKubun = 0;
    options.MailKetaKubun = 0;
    if (!options.Save()) {
        *problem = QStringLiteral("mirvekauto.ini");
        return false;
    }
    // 単勝, 複勝, 馬連, ワイド and 馬単 on every course of the day.
    QStringList lines;
    for (int kind : { 1, 2, 4, 5, 6 }) {
        TAutoHandleJoken j;
        j.Clear(1);
        j.rec.enabled = true;
        j.rec.joCodes = QString(Courses).remove(QLatin1Char(','));
        j.rec.kakeshiki = kind;
        j.rec.babaJotai = { true, true, true, true };
        j.rec.haibunKingaku = QStringLiteral("100");
        lines << j.SaveToLine();
    }
    QString error;
    if (!writeConditionFile(conditionListPath(home), lines, &error)) {
        *problem = error;
        return false;
    }
    return true;
}

} // namespace mirvek::test::loadday
