#pragma once

#include <QString>

namespace mirvek {

/**
 * Start-up notices that a user needs to read once, not at every launch (where
 * the credentials are kept): remembered per user, beside the user's other
 * MIRVEK files in the configuration folder (XDG_CONFIG_HOME, else ~/.config),
 * never in the program folder.
 */
class StartupNotices
{
public:
    /** Notices remembered in this file; empty: "mirvek/notices.txt" in the user's configuration folder. */
    explicit StartupNotices(const QString &file = QString());

    /**
     * True when the notice of this kind differs from the one last shown (so
     * also on the first launch); records it as shown. An unwritable file
     * gives true every time: better said twice than never.
     */
    bool isNew(const QString &kind, const QString &text);

    QString file() const { return m_file; }

private:
    QString m_file;
};

/** The text shown when the credentials store is first used or has changed. */
QString secretStoreNoticeText(const QString &where, const QString &warning);

} // namespace mirvek
