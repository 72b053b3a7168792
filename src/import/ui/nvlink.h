#pragma once

#include "import/ui/datalinkimportform.h"

namespace mirvek {

class TfrmAlarmDialog;

/**
 * "地方競馬データ インポート処理": local-racing data through UmaConn, and the
 * UmaConn betting operations used by the local-racing vote dispatch and the
 * main window's "楽天入金(&A)" and "楽天アカウント変更(&R)". Versions below
 * "0203" offer no setup import.
 */
class TfrmNVLink : public DataLinkImportForm
{
    Q_OBJECT
public:
    TfrmNVLink(DataLinkFormEnvironment env, QWidget *parent = nullptr);

    /** The alarm dialog the window owns (created with it). */
    TfrmAlarmDialog *alarmDialog() const { return m_alarm; }

    // Betting operations (see ImportEngine).
    [[nodiscard]] int loginStored();
    [[nodiscard]] int login(const QString &account, const QString &password);
    [[nodiscard]] int logout();
    [[nodiscard]] int vote(
        const QString &accountCode, const QString &betText, QString *resultText, int *out1, int *out2, int *out3);
    /** "楽天入金(&A)": login with the stored account, deposit, logout; the deposit's result. */
    [[nodiscard]] int depositToAccount();

    // DataLinkWindow
    void deposit() override;
    void showAccountDialog() override;
    void logoutBetting() override;

private:
    TfrmAlarmDialog *m_alarm;
};

} // namespace mirvek
