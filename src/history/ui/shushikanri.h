#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

#include "history/votinghistory.h"
#include "race/race.h"

class QButtonGroup;
class QChartView;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QSplitter;
class QTableWidget;

namespace mirvek {

class Messenger;
class TConfig;
class TErrorLog;
class TdmdQX;
class TfrmProgress;

/**
 * "投票履歴": the bets of the voting log searched by date or by race
 * conditions, settled against the payouts, per race and per bet, with the
 * overall totals, a chart of the running balance and a CSV export.
 */
class TfrmShushiKanri : public QWidget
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
        TfrmProgress *progress = nullptr;
        /** (title, folder) → the CSV file to write, or empty. */
        std::function<QString(const QString &, const QString &)> chooseFile;
    };

    explicit TfrmShushiKanri(const Environment &env, QWidget *parent = nullptr);
    ~TfrmShushiKanri() override;

    /** "検索": checks the fields, reads and totals; false after a message. */
    bool btnKensakuClick();
    void grdRaceClickCell(int row);
    /** Sorts the detail grid by a column (1 = "番号"); a second click on it reverses the order. */
    void grdDetailClickSort(int column);
    bool exportCsv(const QString &fileName);

    const VotingHistory &history() const { return *m_history; }
    QTableWidget *raceGrid() const { return grdRace; }
    QTableWidget *detailGrid() const { return grdDetail; }
    QTableWidget *totalGrid() const { return grdTotal; }
    QChartView *chartView() const { return m_chart; }
    QLineSeries *balanceSeries() const { return m_series; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildSearch();
    QWidget *buildResults();
    void fillLists();
    void rgrKensakuHohoClick();
    void chkKaisaiYMDRangeClick();
    void cboTrackChange();
    void chkTrackDetailClick();
    void chkKyoriRangeClick();
    void chkTosuRangeClick();
    void cboTohyoAreaChange();
    void showResults();
    void showDetail(const QList<int> &rows);
    void showChart();
    void logButton(const QString &caption);
    QString comboCode(QComboBox *box, const SelectionList &list) const;

    Environment m_env;
    std::unique_ptr<VotingHistory> m_history;
    QList<int> m_detailRows;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    SelectionList m_grades, m_weights, m_kinds, m_conditions, m_symbols, m_goings, m_weathers, m_tracks;

    QLineEdit *edtYY1 = nullptr, *edtMM1 = nullptr, *edtDD1 = nullptr;
    QLineEdit *edtYY2 = nullptr, *edtMM2 = nullptr, *edtDD2 = nullptr;
    QCheckBox *chkKaisaiYMDRange = nullptr;
    QButtonGroup *rgrKensakuHoho = nullptr;
    QGroupBox *grpDetail = nullptr;
    QComboBox *cboGrade = nullptr, *cboJuryo = nullptr, *cboShubetsu = nullptr, *cboJoken = nullptr, *cboKigo = nullptr,
              *cboTrack = nullptr, *cboBaba = nullptr, *cboTenko = nullptr, *cboJomei = nullptr,
              *cboTohyoArea = nullptr, *cboArea = nullptr;
    QCheckBox *chkTrackDetail = nullptr, *chkKyoriRange = nullptr, *chkTosuRange = nullptr;
    QLineEdit *edtKyori1 = nullptr, *edtKyori2 = nullptr, *edtTosu1 = nullptr, *edtTosu2 = nullptr;
    QButtonGroup *rgrBetType = nullptr;
    QPushButton *btnKensaku = nullptr, *btnCsv = nullptr, *btnClose = nullptr;
    QSplitter *splResults = nullptr;
    QTableWidget *grdRace = nullptr, *grdDetail = nullptr, *grdTotal = nullptr;
    QLabel *lblUnsettled = nullptr;
    QLabel *lblChartAxes = nullptr;
    QButtonGroup *rgrChartUnit = nullptr;
    QChartView *m_chart = nullptr;
    QLineSeries *m_series = nullptr;
};

} // namespace mirvek
