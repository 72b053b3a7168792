#pragma once

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <memory>

#include "app/ui/screenhost.h"
#include "import/importengine.h"
#include "platform/datalinkcontrol.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class QTabWidget;

namespace mirvek {

class Messenger;
class TConfig;
class TErrorLog;
class TRecordTables;
class TdmdQX;

/** What an import window works with. The process-wide objects are not owned and must outlive the window. */
struct DataLinkFormEnvironment
{
    TConfig *config = nullptr;
    TdmdQX *data = nullptr;
    TErrorLog *log = nullptr;
    Messenger *messenger = nullptr;
    QString programFolder;
    /** The data-service control the window hosts (owned by the window). */
    std::unique_ptr<DataLinkControl> control;
    /** Makes the open screens re-read the settings after an import saved them. */
    std::function<void()> settingsBroadcast;
    /** "Now" (tests); empty for the system clock. */
    std::function<QDateTime()> clock;
    /** Native handle of the application window, handed to the control as its parent. */
    quintptr applicationWindow = 0;
    /** Pause between download status calls. */
    int pollIntervalMs = 500;
};

/**
 * Fills the environment of an import window from the main window: its
 * process-wide objects, its settings broadcast and a control serving the
 * family's feed folder.
 */
DataLinkFormEnvironment dataLinkFormEnvironment(ScreenHost &host, DataLinkFamily family);

/**
 * The import window of one data family: the process choice with its fields,
 * the log page, the two bars, the counters, the status bar and the buttons
 * "ダウンロード実行", "閉じる" and "中止". The imports themselves run in the
 * ImportEngine; the window shows what the engine reports and lets events run,
 * so that "中止" stops an import between records.
 *
 * It is created once and kept: the race day borrows its control through
 * the real-time methods. Closing only hides it. While an import or a
 * real-time request runs, the window cannot be closed and further requests
 * are refused with -900.
 */
class DataLinkImportForm : public QDialog, public DataLinkWindow, protected ImportSink
{
    Q_OBJECT
public:
    ~DataLinkImportForm() override;

    DataLinkFamily family() const { return m_family; }
    ImportEngine &engine() { return *m_engine; }
    DataLinkControl &control() { return *m_env.control; }
    TRecordTables &tables() { return *m_tables; }
    /** True while an import or a real-time request runs. */
    bool isBusy() const { return m_busy; }

    /** Where the open auto-drive window wants the failure texts of the real-time day data. */
    void setAutoDriveReporter(std::function<void(const QString &)> reporter)
    {
        m_autoDriveReporter = std::move(reporter);
    }

    // ---- Operations ----

    /**
     * "ダウンロード実行": checks the fields (a failure is shown as a warning and
     * focuses the field, -900), then runs the accumulated import and, for
     * "通常", today's real-time entries. Returns the import's result code.
     */
    [[nodiscard]] int runDownload();
    /** "中止": the running loop stops at its next step. */
    void cancelImport();

    /** Real-time entries ("0B15"), results ("0B12") and meeting information ("0B14") of a day. */
    [[nodiscard]] int realtimeEntries(const QDate &date);
    [[nodiscard]] int realtimeResults(const QDate &date);
    [[nodiscard]] int realtimeMeeting(const QDate &date);
    /** The race day's real-time day data, including the day files. */
    [[nodiscard]] int realtimeDayData(const QDate &date);
    /** Real-time odds of one race into the day's odds files. */
    [[nodiscard]] int realtimeOdds(const QString &course, int raceNo, const QDate &date);

    // ---- DataLinkWindow ----

    QWidget *window() override { return this; }
    void showControlSettings() override;
    QString controlSaveFolder() override;

    // ---- Controls (tests find them by these and by their object names) ----

    QRadioButton *processButton(ImportProcess process) const;
    QGroupBox *processGroup() const { return m_grpProcess; }
    QCheckBox *individualRaceCheck() const { return m_chkIndividualRace; }
    QLineEdit *individualDateEdit() const { return m_edtDate; }
    QLineEdit *individualTimeEdit() const { return m_edtTime; }
    QCheckBox *setupModeCheck() const { return m_chkSetupMode; }
    QCheckBox *setupRaceCheck() const { return m_chkSetupRace; }
    QLineEdit *setupYearEdit() const { return m_edtSetupYear; }
    QComboBox *setupMonthCombo() const { return m_cboSetupMonth; }
    QPlainTextEdit *logMemo() const { return m_memLog; }
    QProgressBar *downloadBar() const { return m_prbDownload; }
    QProgressBar *readBar() const { return m_prbRead; }
    QLabel *readTotalLabel() const { return m_lblReadTotal; }
    QLabel *inFileLabel() const { return m_lblInFile; }
    QLabel *statusPanelLabel(int panel) const;
    QPushButton *executeButton() const { return m_btnExecute; }
    QPushButton *closeButton() const { return m_btnClose; }
    QPushButton *cancelButton() const { return m_btnCancel; }

    /** The import parameters the fields say. */
    ImportParameters parameters() const;
    ImportProcess selectedProcess() const;
    void selectProcess(ImportProcess process);

public slots:
    void reject() override;

protected:
    /** Builds the window; the subclass calls initialise() once its own parts exist. */
    DataLinkImportForm(DataLinkFamily family, DataLinkFormEnvironment env, QWidget *parent);
    /** Creation: "生成", the control, the fields from the last-import stamp and the version. */
    void initialise();
    /** Removes the setup choice (old UmaConn versions). */
    void removeSetupChoice();
    void writeOperation(const QString &text);
    Messenger *messenger() const { return m_env.messenger; }
    TConfig *config() const { return m_env.config; }
    quintptr applicationWindow() const { return m_env.applicationWindow; }

    void closeEvent(QCloseEvent *event) override;
    /** Keeps the main window open while an import runs on this window. */
    bool eventFilter(QObject *watched, QEvent *event) override;

    // ImportSink
    void logLine(const QString &text) override;
    void statusPanel(int panel, const QString &text) override;
    void downloadProgress(int value, int maximum) override;
    void readProgress(qint64 value, qint64 maximum) override;
    void counters(qint64 readTotal, qint64 inFile) override;
    void autoDriveReport(const QString &text) override;
    void settingsChanged() override;

private:
    class Busy;
    void buildUi();
    void fillIndividualFromStamp();
    void presetSetup();
    void updateProcessPage();
    void setRunning(bool running);
    [[nodiscard]] int guarded(const std::function<int()> &operation);
    void showCounters(bool force);
    void showEndState(int result);
    QString storedStamp() const;

    DataLinkFamily m_family;
    DataLinkFormEnvironment m_env;
    std::unique_ptr<TRecordTables> m_tables;
    std::unique_ptr<ImportEngine> m_engine;
    std::function<void(const QString &)> m_autoDriveReporter;
    bool m_busy = false;

    // counters shown at most a few times a second
    QElapsedTimer m_counterClock;
    qint64 m_readTotal = 0;
    qint64 m_inFile = 0;

    QGroupBox *m_grpProcess = nullptr;
    QButtonGroup *m_processGroup = nullptr;
    QRadioButton *m_radNormal = nullptr;
    QRadioButton *m_radIndividual = nullptr;
    QRadioButton *m_radSetup = nullptr;
    QStackedWidget *m_pages = nullptr;
    QCheckBox *m_chkIndividualRace = nullptr;
    QLineEdit *m_edtDate = nullptr;
    QLineEdit *m_edtTime = nullptr;
    QCheckBox *m_chkSetupMode = nullptr;
    QCheckBox *m_chkSetupRace = nullptr;
    QLineEdit *m_edtSetupYear = nullptr;
    QComboBox *m_cboSetupMonth = nullptr;
    QTabWidget *m_pgcLog = nullptr;
    QPlainTextEdit *m_memLog = nullptr;
    QProgressBar *m_prbDownload = nullptr;
    QProgressBar *m_prbRead = nullptr;
    QLabel *m_lblReadTotal = nullptr;
    QLabel *m_lblInFile = nullptr;
    QStatusBar *m_stbStatus = nullptr;
    QLabel *m_status[3] = {};
    QPushButton *m_btnExecute = nullptr;
    QPushButton *m_btnClose = nullptr;
    QPushButton *m_btnCancel = nullptr;
};

} // namespace mirvek
