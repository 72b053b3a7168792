#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace mirvek {

class Messenger;
class TConfig;
class TErrorLog;
class TdmdQX;

/**
 * "レコード削除": deletes the races, runners and payouts of a date range.
 * Opens with the last choices; "閉じる" stores them back.
 */
class TfrmDelete : public QDialog
{
    Q_OBJECT
public:
    TfrmDelete(TConfig *config, TdmdQX *data, Messenger *messenger, TErrorLog *log, QWidget *parent = nullptr);
    ~TfrmDelete() override;

    /** What "実行" does; the result of the deletion, or rc::Failed when the fields were refused. */
    [[nodiscard]] int execute();
    /** What "閉じる" does. */
    void closeClicked();

    QCheckBox *raceCheck() const { return chkRace; }
    QLineEdit *dateField(int i) const { return m_fields[i]; }
    QPushButton *cancelButton() const { return btnCancel; }
    QProgressBar *bar() const { return m_bar; }

protected:
    void reject() override;

private:
    TConfig *m_config;
    TdmdQX *m_data;
    Messenger *m_messenger;
    TErrorLog *m_log;
    QCheckBox *chkRace;
    QLineEdit *m_fields[6];
    QProgressBar *m_bar;
    QPushButton *btnExecute;
    QPushButton *btnCancel;
    QPushButton *btnClose;
    bool m_cancelled = false;
    bool m_running = false;
};

} // namespace mirvek
