#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/ui/screenhost.h"
#include "platform/shellservices.h"
#include "race/race.h"
#include "simulation/conditionset.h"
#include "simulation/simulationstats.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableWidget;

class QChartView;
class QLineSeries;

namespace mirvek {

class Messenger;
class ShellServices;
class TConfig;
class TErrorLog;
class TSisu;
class TdmdQX;
class TfrmProgress;
class TfraChushutsuJoken;

/**
 * "馬券シミュレーション": the condition set on screen, the run through the
 * simulation engine with progress and cancel, the result grid with its
 * totals and a chart of the running balance.
 */
class TfrmBakenSimulation : public QWidget, public SettingsListener
{
    Q_OBJECT
public:
    struct Environment
    {
        QString programFolder;
        TConfig *config = nullptr;
        TdmdQX *database = nullptr;
        TSisu *catalogue = nullptr;
        TErrorLog *errorLog = nullptr;
        Messenger *messenger = nullptr;
        ShellServices *shell = nullptr; ///< plays the end sound
        TfrmProgress *progress = nullptr;
        QWidget *mainWindow = nullptr; ///< disabled during a run
        /** (title, folder, save?) → chosen path or empty. */
        std::function<QString(const QString &, const QString &, bool)> chooseFile;
        /** The hidden start mode: show the hit-report (的中情報) controls. */
        bool hitReportControls = false;
    };

    explicit TfrmBakenSimulation(const Environment &env, QWidget *parent = nullptr);
    ~TfrmBakenSimulation() override;

    /** Screen → condition object, and back. */
    void screenToJoken(TSimulationJoken &j) const;
    void jokenToScreen(const TSimulationJoken &j);

    bool saveConditions(const QString &fileName);
    bool loadConditions(const QString &fileName);
    void clearConditions();
    /** The "シミュレーション" button; returns the engine's result. */
    [[nodiscard]] int startSimulation();
    bool exportCsv(const QString &fileName);
    /** "流し・BOX・ﾌｫｰﾒｰｼｮﾝ　対象馬の設定": the subject-horse dialog for the chosen bet type and composition. */
    bool openSubjectSettings();
    /**
     * "的中情報出力": the ten report condition files run one after the other over
     * the months before today; false when the report file could not be written.
     */
    bool runHitReport(const QDate &today);
    bool running() const { return m_running || m_reporting; }

    void reloadSettings() override;

    QTableWidget *grid() const { return grdSimulation; }
    QLineEdit *totalField(const QString &name) const;
    const SimulationTotals &lastTotals() const { return m_totals; }
    QLineSeries *balanceSeries() const { return m_balance; }
    /** The running balance of every row of the last run (the chart may draw fewer points). */
    const QList<QPointF> &balancePoints() const { return m_points; }
    /** The points the chart draws for a series: all of them, or each stretch's lowest and highest when too many. */
    static QList<QPointF> chartPoints(const QList<QPointF> &all, int maxPoints);
    /** The tick step of a chart axis: raw rounded up to 1, 2 or 5 × 10^k (at least 1). */
    static double niceStep(double raw);
    QChartView *chartView() const { return m_chart; }
    TfraChushutsuJoken *frame() const { return fraChushutsuJoken; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSearchGroup();
    QWidget *buildOptionsGroup();
    QWidget *buildResults();
    void fillCourses();
    void addRow(const QStringList &cells);
    void flushChart();
    QString rowAxisTitle() const;
    void showTotals(const SimulationTotals &t);
    void clearResults();
    void setRunning(bool on);
    void layoutTotals();
    void updateAmountLabel();
    /** The checks of a run's start; false after the warning, with the focus on the field to mend. */
    bool checkBeforeRun(const TSimulationJoken &j);
    void focusOffendingField(const QString &message);

    Environment m_env;
    bool m_running = false;
    bool m_reporting = false;
    bool m_stopRequested = false; ///< the main window asked to close during a run
    bool m_reportStopped = false; ///< ... during a hit report: the remaining files are passed over
    bool m_opened = false; ///< set once the last state is restored; the log notice waits for it
    bool m_maximizeOnShow = false;
    SimulationTotals m_totals;
    QList<QStringList> m_rows;
    SelectionList m_courses, m_raceTypes, m_weightTypes;

    QLineEdit *edtYY1 = nullptr, *edtMM1 = nullptr, *edtDD1 = nullptr;
    QLineEdit *edtYY2 = nullptr, *edtMM2 = nullptr, *edtDD2 = nullptr;
    QComboBox *cmbTohyoArea = nullptr, *cmbJomei = nullptr, *cmbTrack = nullptr, *cmbShubetsu = nullptr,
              *cmbJoken = nullptr, *cmbJuryo = nullptr;
    QLineEdit *edtKyori1 = nullptr, *edtKyori2 = nullptr;
    QCheckBox *chkKyoriRange = nullptr;
    QCheckBox *chkBaba[4] = {};
    QLineEdit *edtTosu1 = nullptr, *edtTosu2 = nullptr;
    QCheckBox *chkTosuRange = nullptr;
    QLineEdit *edtRaceNo1 = nullptr, *edtRaceNo2 = nullptr;
    QLineEdit *edtJusoku1 = nullptr, *edtJusoku2 = nullptr;
    QCheckBox *chkJusokuRange = nullptr;
    QLineEdit *edtKeiken1 = nullptr, *edtKeiken2 = nullptr;
    QCheckBox *chkKeikenRange = nullptr;
    TfraChushutsuJoken *fraChushutsuJoken = nullptr;
    QButtonGroup *rdgHoshiki = nullptr, *rdgOddsKubun = nullptr, *rdgChosei = nullptr, *rdgHaibun = nullptr,
                 *rdgShukei = nullptr;
    QLineEdit *edtGensanKeisu = nullptr, *edtChoseiKeisu = nullptr, *edtKingaku = nullptr, *edtKeisu = nullptr;
    QLabel *lblKingaku = nullptr;
    QLabel *lblTanshoRitsuChosei = nullptr;
    QLabel *lblBlendKind = nullptr, *lblBlendInfo = nullptr;
    QCheckBox *chkOutputLog = nullptr;
    QPushButton *btnTekichuJoho = nullptr;
    QLineEdit *edtTekichuJohoMonths = nullptr;
    QLabel *lblTekichuJohoMonths = nullptr;
    QPushButton *btnStart = nullptr, *btnSave = nullptr, *btnLoad = nullptr, *btnClear = nullptr, *btnCsv = nullptr,
                *btnClose = nullptr;
    QTableWidget *grdSimulation = nullptr;
    QWidget *m_totalsRow = nullptr;
    QList<QLineEdit *> m_columnTotals;
    QHash<QString, QLineEdit *> m_totalFields;
    QChartView *m_chart = nullptr;
    QLabel *lblChartAxes = nullptr; ///< what the chart's axes count
    QSplitter *splSimulation = nullptr; ///< conditions above, results below
    QLineSeries *m_balance = nullptr;
    QLineSeries *m_zero = nullptr;
    QList<QPointF> m_points; ///< running balance of every row of the last run
    QElapsedTimer m_chartClock;
    double m_low = 0, m_high = 0; ///< running balance extremes, with 0
    TSimulationJoken m_subjectRules; ///< subject-horse rules, kept across screen round trips
};

} // namespace mirvek
