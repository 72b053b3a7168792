#pragma once

#include <QDate>
#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>

#include "index/download.h"
#include "index/indeximport.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace mirvek {

class DataLinkControl;
class Messenger;
class ScreenHost;
class TRinpo;

/** "認証ID登録": the account of one index provider into the secret store and the settings. */
class TfrmEntryID : public QDialog
{
    Q_OBJECT
public:
    TfrmEntryID(TConfig *config, TErrorLog *log, Messenger *messenger, QWidget *parent = nullptr);
    /** Prepares the dialog for provider 1..3; false (after the error box) for any other. */
    bool prepare(int provider);
    void btnEntryClick();

    QLineEdit *idEdit() const { return m_id; }
    QLineEdit *passwordEdit() const { return m_password; }
    QLabel *idLabel() const { return m_idLabel; }
    QString groupCaption() const;

private:
    TConfig *m_config;
    TErrorLog *m_log;
    Messenger *m_messenger;
    int m_provider = 0;
    QGroupBox *m_group;
    QLabel *m_idLabel;
    QLineEdit *m_id;
    QLineEdit *m_password;
};

/** "過去データの選択": a month, a quarter or a year from the item's start month up to this month. */
class TfrmKakoDataSelect : public QDialog
{
    Q_OBJECT
public:
    TfrmKakoDataSelect(const QString &startMonth, const QDate &today, QWidget *parent = nullptr);
    /** The chosen period after "取得実行" (kind 0 when none). */
    IndexImport::PastChoice choice() const { return m_choice; }
    QTabWidget *pages() const { return m_pages; }
    QListWidget *page(int kind) const { return m_lists[kind - 1]; }
    void btnStartClick();

private:
    QTabWidget *m_pages;
    QListWidget *m_lists[3];
    IndexImport::PastChoice m_choice;
};

/** "過去データの取得開始年月入力": a start year (1986 or later) and month. */
class TfrmKakoDataInput : public QDialog
{
    Q_OBJECT
public:
    TfrmKakoDataInput(Messenger *messenger, QWidget *parent = nullptr);
    QLineEdit *yearEdit() const { return m_year; }
    QLineEdit *monthEdit() const { return m_month; }
    int year() const;
    int month() const;
    void btnStartClick();

private:
    Messenger *m_messenger;
    QLineEdit *m_year;
    QLineEdit *m_month;
};

/**
 * "指数データの取得": one button per index family, current day or past data,
 * the partner date range, the external-index CSV import and (with a data
 * link) the data-mining records. The race day drives it unattended for one
 * item; the result stays in lastResult().
 */
class TfrmDownload : public QDialog, private DownloadView
{
    Q_OBJECT
public:
    using LinkFactory = std::function<std::unique_ptr<DataLinkControl>()>;
    /** withLink: the TfrmDownloadJV variant, which reads the data-mining records through the data link. */
    TfrmDownload(ScreenHost *host, const IndexProviderHosts &hosts, LinkFactory link = {}, QWidget *parent = nullptr);
    ~TfrmDownload() override;

    void btnDownloadARWClick() { runFamily(QStringLiteral("ARW")); }
    void btnDownloadAR2Click() { runFamily(QStringLiteral("AR2")); }
    void btnDownloadAR3Click() { runFamily(QStringLiteral("AR3")); }
    void btnDownloadQACClick() { runFamily(QStringLiteral("QAC")); }
    void btnDownloadMINClick();
    void btnDownloadNPQClick() { runFamily(QStringLiteral("NPQ")); }
    void btnDownloadHITClick() { runFamily(QStringLiteral("HIT")); }
    void btnDownloadRINPOTOKClick();
    void btnDownloadRINPOYTSClick();
    void btnDownloadMRWClick() { runPartner(QStringLiteral("MRW")); }
    void btnDownloadTMOClick() { runPartner(QStringLiteral("TMO")); }
    void btnDownloadPLXClick() { runPartner(QStringLiteral("PLX")); }
    void btnDownloadVTXClick() { runPartner(QStringLiteral("VTX")); }
    void btnDownloadYMBClick() { runExternal(QStringLiteral("YMB")); }
    void btnDownloadVCRClick() { runExternal(QStringLiteral("VCR")); }
    void btnStartClick();
    void btnCancelClick();
    void btnCloseClick();

    /** Unattended mode for one item (the race day): failures go to the log, the result to lastResult(). */
    void setUnattendedItem(const QString &code);
    void setPastYear(int year) { m_pastYear = year; }
    int lastResult() const { return m_download->lastResult; }

    TDownload &client() { return *m_download; }
    IndexImport &importer() { return *m_import; }
    QPlainTextEdit *memLog() const { return m_memo; }
    QLineEdit *txtPostCount() const { return m_count; }
    QComboBox *cboShoriKubun() const { return m_mode; }
    QPushButton *button(const QString &name) const { return m_buttons.value(name); }
    QLineEdit *dateField(int index) const { return m_dates[index]; }
    /** Items of the last family run (for tests). */
    QStringList lastItems() const { return m_lastItems; }

    /** Asks for the past period; tests replace it. */
    std::function<bool(const QString &startMonth, IndexImport::PastChoice *)> choosePeriod;
    /** Chooses a folder for the external import; tests replace it. */
    std::function<QString(const QString &title)> chooseFolder;
    /** Opens the options dialog on its account page. */
    std::function<void()> optionsAccountPage;

private:
    // DownloadView
    void logLine(const QString &text) override;
    void showCount(int count) override;
    void showProgress(int value, int maximum) override;
    void setBusy(bool on) override;
    void message(const QString &text, bool warning) override;
    bool refusalAlarm() override;
    void openOptionsAccountPage() override;
    Answer askRegistered(const QString &text) override;
    bool enterAccount(int provider) override;
    void openBrowser(const QString &url) override;

    void runFamily(const QString &family);
    void runPartner(const QString &family);
    void runExternal(const QString &family);
    void runRinpo(const QString &code);
    bool readRange(QDate *from, QDate *to);
    void setRunning(bool on);
    void closeEvent(QCloseEvent *event) override;

    ScreenHost *m_host;
    LinkFactory m_link;
    std::unique_ptr<TDownload> m_download;
    std::unique_ptr<IndexImport> m_import;
    QPlainTextEdit *m_memo;
    QProgressBar *m_progress;
    QLineEdit *m_count;
    QComboBox *m_mode;
    QLineEdit *m_dates[6];
    QHash<QString, QPushButton *> m_buttons;
    QString m_singleItem;
    int m_pastYear = 0;
    bool m_running = false;
    bool m_stopList = false;
    QStringList m_lastItems;
    TRinpo *m_rinpo = nullptr;
};

} // namespace mirvek
