#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace mirvek {

class Messenger;
class TAutoHandleConfig;
class TErrorLog;

/**
 * "自動運転 設定": the race day's options. OK checks the fields in their
 * order (switching to the tab of the first fault) and only then copies them
 * into the options object; キャンセル copies nothing. The options are written
 * to disk when the auto-drive screen closes.
 */
class TfrmAutoHandleOption : public QDialog
{
    Q_OBJECT
public:
    TfrmAutoHandleOption(
        TAutoHandleConfig *config, Messenger *messenger, TErrorLog *errorLog, QWidget *parent = nullptr);

    /** What the OK button does; true when the dialog closed with OK. */
    bool btnOKClick();
    /**
     * "テスト送信": the test mail with the dialog's current (unsaved) values,
     * after the user's confirmation. True when it was sent.
     */
    bool btnTestMailClick();

    QTabWidget *tabs() const { return m_tabs; }

    QLineEdit *edtShoriTimeNN = nullptr, *edtShoriTimeSS = nullptr, *edtTekichuHanteiStart = nullptr,
              *edtTekichuHanteiSpan = nullptr, *edtTsushinRetryCount = nullptr, *edtTohyoRetryCount = nullptr,
              *edtRetryWaitTime = nullptr;
    QCheckBox *chkDownloadSisu = nullptr, *chkCourseHenkoCancel = nullptr, *chkKishuHenkoJogai = nullptr,
              *chkNagashiMatome = nullptr, *chkLogDetailOutput = nullptr, *chkShutdown = nullptr;
    QRadioButton *radHaibunTekichuRitsu[3] = {};
    QRadioButton *radTimeAdjust[2] = {};
    QCheckBox *chkDaiyo[9] = {}; ///< [1..7]
    QCheckBox *chkDaiyo1_UmaTanOnly = nullptr, *chkDaiyo4_UmaTanOnly = nullptr;
    QCheckBox *chkMailEnabled = nullptr;
    QLineEdit *edtMailServer = nullptr, *edtMailFrom = nullptr, *edtMailTo = nullptr, *edtMailAccount = nullptr,
              *edtMailPass = nullptr, *edtMailSmtpPort = nullptr;
    QLabel *lblMailSmtpPort = nullptr;
    QRadioButton *radMailHoshiki[2] = {};
    QRadioButton *radMailNaiyoKubun[2] = {};
    QRadioButton *radMailKetaKubun[2] = {};
    QCheckBox *chkMailTohyoCancel = nullptr, *chkMailTekichuHantei = nullptr, *chkMailPutSeisekiInfo = nullptr,
              *chkMailAllSeisekiInfo = nullptr, *chkMailRetry = nullptr, *chkMailSeisekiInfoPay = nullptr,
              *chkMailSeisekiInfoPayTogaiOnly = nullptr, *chkMailSeisekiInfoChakujun = nullptr, *chkMailSmtp = nullptr;
    QPushButton *btnTestMail = nullptr;

private:
    void load();
    void store();
    void updateDependents();
    bool fail(QWidget *control, const QString &message);

    TAutoHandleConfig *m_config;
    Messenger *m_messenger;
    TErrorLog *m_log;
    QTabWidget *m_tabs = nullptr;
};

} // namespace mirvek
