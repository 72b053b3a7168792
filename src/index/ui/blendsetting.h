#pragma once

#include <QDialog>
#include <QHash>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace mirvek {

class Messenger;
class TConfig;
class TErrorLog;

/**
 * "指数ブレンド設定": the percentage of every index family in the blend. OK
 * stores the ratios and saves the settings only when they make up exactly
 * 100 %; cancel changes nothing.
 */
class TfrmBlendSetting : public QDialog
{
    Q_OBJECT
public:
    TfrmBlendSetting(TConfig *config, Messenger *messenger, TErrorLog *log, QWidget *parent = nullptr);

    /** Sum of all ratio fields, hidden ones included (empty or invalid text counts 0). */
    double GetRatioGokei() const;
    /** Runs the OK processing (what the OK button does). */
    void btnOKClick();

    QLineEdit *ratioEdit(const QString &code) const { return m_edits.value(code); }
    QLabel *totalLabel() const { return lblRatioGokei; }
    QCheckBox *ratioCheck() const { return chkBlendRatio; }
    QCheckBox *jokenCheck() const { return chkBlendJoken; }

private:
    void FormCreate();
    void SetRatioGokei();

    TConfig *m_config;
    Messenger *m_messenger;
    TErrorLog *m_log;
    QHash<QString, QLineEdit *> m_edits;
    QLabel *lblRatioGokei = nullptr;
    QCheckBox *chkBlendRatio = nullptr;
    QCheckBox *chkBlendJoken = nullptr;
};

} // namespace mirvek
