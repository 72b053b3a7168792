/*
 * Declares the dialog that imports a year's predicted odds and shows the progress. It is itself
 * the client's view, inherited privately, so log text and the busy state come back through the
 * overrides while outside code uses the button handlers and accessors.
 */
#pragma once

#include <QDate>
#include <QDialog>

#include <memory>

#include "index/download.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace mirvek {

class ScreenHost;
class TJVTables;
class TNVTables;
class YosoOddsImport;

/** "専門紙確率データのインポート": a year's predicted win odds into the odds day files. */
class TfrmYosoOdds : public QDialog, private DownloadView
{
    Q_OBJECT
public:
    TfrmYosoOdds(ScreenHost *host, const IndexProviderHosts &hosts, QWidget *parent = nullptr);
    ~TfrmYosoOdds() override;

    void btnStartClick();
    void btnCancelClick();
    void btnCloseClick();

    /** Year of a grid row: 0 for "最新". */
    int yearOfRow(int row) const;
    QListWidget *yearGrid() const { return m_years; }
    QPlainTextEdit *memLog() const { return m_memo; }
    QLineEdit *countField() const { return m_count; }
    QStatusBar *statusBar() const { return m_status; }
    TDownload &client() { return *m_download; }

private:
    void logLine(const QString &text) override;
    void setBusy(bool on) override;
    void closeEvent(QCloseEvent *event) override;

    ScreenHost *m_host;
    // Members are destroyed in reverse order, so m_import goes before the client and the tables it
    // refers to; keep it declared after them.
    std::unique_ptr<TDownload> m_download;
    std::unique_ptr<TJVTables> m_central;
    std::unique_ptr<TNVTables> m_local;
    std::unique_ptr<YosoOddsImport> m_import;
    QListWidget *m_years;
    QPlainTextEdit *m_memo;
    QProgressBar *m_progress;
    QLineEdit *m_count;
    QStatusBar *m_status;
    QPushButton *m_start;
    QPushButton *m_cancel;
    bool m_running = false;
    // Set by the cancel button or a refused close, and cleared when the next run starts.
    bool m_cancelRequested = false;
};

} // namespace mirvek
