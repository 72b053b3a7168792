/*
 * Keeps the last text recorded for each kind of notice in an INI file, and composes the notice
 * about where credentials are stored. That text contains the place and any warning, so passing it
 * to isNew makes a change in either count as a new notice.
 */
#include "gui/startupnotice.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "base/inifile.h"

namespace mirvek {

StartupNotices::StartupNotices(const QString &file)
    : m_file(file)
{
    if (m_file.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        m_file = QDir(base).filePath(QStringLiteral("mirvek/notices.ini"));
    }
}

bool StartupNotices::isNew(const QString &kind, const QString &text)
{
    IniFile ini(m_file);
    ini.load();
    const QString section = QStringLiteral("Shown");
    // One line per kind: line ends would not survive the INI format.
    QString flat = text;
    // Stored and new text are compared in this flattened form; with the raw text, a notice of
    // several lines would look new every time.
    flat.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    if (ini.readString(section, kind) == flat)
        return false;
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    ini.writeString(section, kind, flat);
    ini.save();
    return true;
}

QString secretStoreNoticeText(const QString &where, const QString &warning)
{
    QString text
        = QStringLiteral("アカウントやパスワードなどの認証情報は、設定ファイルではなく次の場所に保存されます。\r\n\r\n")
        + where;
    if (!warning.isEmpty())
        text += QStringLiteral("\r\n\r\n") + warning;
    text += QStringLiteral("\r\n\r\nこのお知らせは保存先が変わったときにだけ表示されます。");
    return text;
}

} // namespace mirvek
