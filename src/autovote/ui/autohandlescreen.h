#pragma once

#include <QDate>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

#include "autovote/autohandleconfig.h"
#include "autovote/autohandlejoken.h"
#include "autovote/courseselection.h"
#include "app/ui/screenhost.h"
#include "platform/datalinkcontrol.h"
#include "race/race.h"
#include "simulation/conditionset.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTableWidget;
class QTimer;

namespace mirvek {

class AutoDriveRun;
class Clock;
class DataLinkControl;
class Messenger;
class RaceDayRig;
class VotingChannels;
class TSisu;
class SecretStore;
class TConfig;
class TErrorLog;
class TdmdQX;
class TfraChushutsuJoken;
class TfrmFukusuJoSentaku;

/**
 * "自動運転": the race day's screen. This version holds the date choice, the
 * condition editor and list, the stop amounts and the log; the run itself
 * (開始, シミュレーション) is added on top of it.
 */
class TfrmAutoHandle : public QWidget, public SettingsListener
{
    Q_OBJECT
public:
    struct Environment
    {
        QString programFolder;
        TConfig *config = nullptr;
        TdmdQX *database = nullptr;
        TErrorLog *errorLog = nullptr;
        Messenger *messenger = nullptr;
        SecretStore *secrets = nullptr;
        Clock *clock = nullptr; ///< null: the system clock
        /** (title, folder, filter, save?) → chosen path or empty. */
        std::function<QString(const QString &, const QString &, const QString &, bool)> chooseFile;
        /** Runs a modal dialog (tests answer it without showing it); null: exec(). */
        std::function<int(QDialog *)> runDialog;
        bool hitReportControls = false; ///< the hidden start mode shows "的中情報出力"
        TSisu *catalogue = nullptr; ///< the index catalogue (null: no index values)
        /** The data-link control of a family; null: the feed emulator of the configured feed folder. */
        std::function<std::unique_ptr<DataLinkControl>(DataLinkFamily)> dataLink;
        /** The index data server's address the main window read at start-up (empty: read at the first refresh). */
        QString indexServerBase;
    };

    explicit TfrmAutoHandle(const Environment &env, QWidget *parent = nullptr);
    ~TfrmAutoHandle() override;

    // ---- Editor commands (the buttons) ----
    bool appendCondition(); ///< 新規追加
    bool overwriteCondition(); ///< 上書き更新
    void clearEditor(); ///< 項目クリア
    bool moveUp(); ///< 上に移動
    bool moveDown(); ///< 下に移動
    bool deleteCondition(); ///< 削除
    bool saveConditionFile(const QString &fileName); ///< 条件ファイル保存
    bool loadConditionFile(const QString &fileName); ///< 条件ファイル読込
    bool importSimulationFile(const QString &fileName); ///< 馬券シミュ読込
    /** 複数選択: prepares and shows the course dialog; true when it closed with OK. */
    bool chooseCourses();
    /** "流し・BOX・ﾌｫｰﾒｰｼｮﾝ　対象馬の設定". */
    bool openSubjectSettings();
    /** 設定: the options dialog. */
    bool openOptions();

    // ---- The run (開始, キャンセル, シミュレーション); the run object holds the logic ----
    /** 開始: the checks, the confirmation and the start of the 10-second timer; true when the run started. */
    bool startRun();
    /** キャンセル: the run stops at its next tick. */
    void cancelRun();
    /** シミュレーション: asks for the date and replays it at once; true when it ran to its end. */
    bool replayRun();
    /** One timer tick (what the timer does every 10 seconds). */
    void tick();
    /** The run of the screen (null before the first start). */
    AutoDriveRun *run() const;
    bool running() const;
    QTimer *timer() const { return timAuto; }

    /** Loads a row into the editor (what selecting it does). */
    void selectRow(int row);
    /** Editor controls → condition record (no checks). */
    void formToRecord(TAutoHandleJoken &j) const;
    void recordToForm(const TAutoHandleJoken &j);

    /** After the settings broadcast: account names in the list and the account combo. */
    void reloadSettings() override;

    /** Appends a line to the log memo: blank lines, an optional "hh:nn:ss " stamp and nine-space indent. */
    void writeLog(const QString &text, int blankLines = 0, bool stamp = false, bool indent = false);

    // ---- State for the run and the tests ----
    int rowCount() const;
    QString rowLine(int row) const;
    /** Grid text of condition column col (1..30). */
    QString cellText(int row, int col) const;
    int enabledCount() const;
    QList<QDate> offeredDates() const { return m_dates; }
    QTableWidget *grid() const { return grdList; }
    TfraChushutsuJoken *frame() const { return fraChushutsuJoken; }
    CourseSelection &courseTicks() { return m_courses; }
    TfrmFukusuJoSentaku *courseDialog() const { return m_courseDialog; }
    TAutoHandleConfig &options() { return *m_options; }
    TAutoHandleJoken &editing() { return m_editing; }
    QLabel *footer() const { return lblCount; }

    QComboBox *cboKaisaibi = nullptr, *cboTohyoArea = nullptr, *cboTrack = nullptr, *cboShubetsu = nullptr,
              *cboJoken = nullptr, *cboJuryo = nullptr, *cboPatNo = nullptr;
    QCheckBox *chkTestMode = nullptr, *chkOutputTekichu = nullptr;
    QLineEdit *edtJoCodes = nullptr;
    QLineEdit *edtKyori1 = nullptr, *edtKyori2 = nullptr, *edtTosu1 = nullptr, *edtTosu2 = nullptr,
              *edtRaceNo1 = nullptr, *edtRaceNo2 = nullptr, *edtJusokuRitsu1 = nullptr, *edtJusokuRitsu2 = nullptr,
              *edtKeikenRitsu1 = nullptr, *edtKeikenRitsu2 = nullptr, *edtTanshoRitsuKeisu = nullptr,
              *edtTekichuRitsuGensanKeisu = nullptr, *edtTekichuRitsuChoseiKeisu = nullptr, *edtHaibunKingaku = nullptr,
              *edtJogenKingaku = nullptr;
    QCheckBox *chkKyoriRange = nullptr, *chkTosuRange = nullptr, *chkJusokuRitsuRange = nullptr,
              *chkKeikenRitsuRange = nullptr;
    QCheckBox *chkBabaJotai[4] = {};
    QButtonGroup *rgrHoshiki = nullptr, *rgrOddsKubun = nullptr, *rgrTekichuRitsuChoseiOption = nullptr,
                 *rgrHaibun = nullptr, *rgrJogenKingakuKubun = nullptr;
    QLineEdit *edtKonyuKingakuJogen = nullptr, *edtShushiPlus = nullptr, *edtShushiMinus = nullptr;
    QPlainTextEdit *memLog = nullptr;
    QLabel *lblIndicator = nullptr;
    QStatusBar *stbStatus = nullptr;
    QWidget *pnlJoken = nullptr;
    QGroupBox *grbShuryoJoken = nullptr;
    QPushButton *btnHideJokenArea = nullptr, *btnStart = nullptr, *btnSetting = nullptr, *btnSimulation = nullptr,
                *btnCancel = nullptr, *btnClose = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildEditor();
    QWidget *buildList();
    QWidget *buildBottom();
    void fillAccounts();
    void saveOptions();
    void offerDates();
    void loadStartupConditions();
    void setRows(const QStringList &lines);
    void insertRow(int row, const QString &line);
    void paintRow(int row);
    void updateCount();
    void swapRows(int a, int b);
    int selectedRow() const;
    void areaChanged();
    void showCourses();
    bool editorChecks(TAutoHandleJoken &j);
    QWidget *controlOfField(int field) const;
    void logButton(const QString &caption);
    QDateTime now() const;
    int runDialog(QDialog *dialog);

    Environment m_env;
    std::unique_ptr<TAutoHandleConfig> m_options;
    TAutoHandleJoken m_editing; ///< the condition in the editor (the shared scratch object)
    TSimulationJoken m_subjectRules; ///< horse selection worked on by the subject-horse dialog
    CourseSelection m_courses;
    TfrmFukusuJoSentaku *m_courseDialog = nullptr;
    SelectionList m_raceTypes, m_weightTypes;
    QList<QDate> m_dates;
    bool m_painting = false;
    bool m_closed = false;
    bool m_maximizeOnShow = false;

    TfraChushutsuJoken *fraChushutsuJoken = nullptr;
    QTableWidget *grdList = nullptr;
    QLabel *lblCount = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_editButtons = nullptr; ///< 新規追加, 上書き更新, 項目クリア, 馬券シミュ読込

    QTimer *timAuto = nullptr;
    std::unique_ptr<RaceDayRig> m_rig;
    std::unique_ptr<VotingChannels> m_voting; ///< what a live run votes through
    std::unique_ptr<Clock> m_systemClock; ///< when the environment gives no clock
    RaceDayRig &rig();
    QStringList gridLines() const;
    void setRunning(bool running);
    void finishRun();
};

} // namespace mirvek
