/*
 * Appends text lines to two kinds of log file, one per day and one named when the log is prepared.
 * prepare() fixes the detailed file's path; until then log() drops its text, while day() works at
 * once. Both end in append(), which masks secrets, converts line ends and writes, so a secret has
 * to be registered before the first line that could contain it.
 */
#include "cardvote/ipatlog.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <unistd.h>

#include "base/sjis.h"
#include "base/clock.h"

namespace mirvek::cardvote {

IpatLog::IpatLog(const QString &programFolder, Clock &clock)
    : m_folder(QDir(programFolder).filePath(QStringLiteral("IpatLog")))
    , m_clock(clock)
{ }

void IpatLog::prepare()
{
    const QDateTime now = m_clock.now();
    const QString dayFolder = QStringLiteral("%1/%2").arg(m_folder, now.toString(QStringLiteral("yyyy/MM/dd")));
    QDir().mkpath(dayFolder);
    day(QStringLiteral("iniファイル読込済み"));
    day(QStringLiteral("ログ出力準備済み"));
    // The name comes from the clock reading taken above, so a run that passes midnight stays in
    // its first folder, whereas dayPath() asks the clock anew.
    m_detailedPath = QStringLiteral("%1/Ipat%2.txt").arg(dayFolder, now.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

QString IpatLog::dayPath() const
{
    return QStringLiteral("%1/Log%2.txt").arg(m_folder, m_clock.now().toString(QStringLiteral("yyyyMMdd")));
}

void IpatLog::log(const QString &text, bool withTime)
{
    if (m_detailedPath.isEmpty())
        return;
    const QString line = withTime ? m_clock.now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss ")) + text : text;
    append(m_detailedPath, line);
}

void IpatLog::day(const QString &text)
{
    QDir().mkpath(m_folder);
    append(dayPath(), m_clock.now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss ")) + text);
}

void IpatLog::addSecret(const QString &secret, const QString &mask)
{
    // An empty search text would match between characters and scatter the mask through the line.
    if (secret.isEmpty())
        return;
    m_secrets.append({ secret, mask });
    // With "12345678" and "1234" registered, replacing the short one first would leave "5678"
    // readable.
    std::stable_sort(m_secrets.begin(), m_secrets.end(),
        [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
}

QString IpatLog::masked(const QString &text) const
{
    QString out = text;
    for (const auto &[secret, mask] : m_secrets)
        out.replace(secret, mask);
    return out;
}

void IpatLog::append(const QString &path, const QString &line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString text = masked(line);
    // Existing pairs shrink to LF first, or the next step would turn them into CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    file.write(sjis::fromUnicode(text + QStringLiteral("\r\n")));
    // What the site answered (reception numbers, totals) is how a vote cut short by a crash of the
    // calling program is reconciled: each line reaches the disk before the session goes on.
    if (file.flush())
        (void)::fdatasync(file.handle());
}

QString cardNumberMask(const QString &cardNumber)
{
    return cardNumber.left(3) + QStringLiteral("*****");
}

} // namespace mirvek::cardvote
