#include "import/ui/nvlink.h"

#include "app/ui/alarmdialog.h"

namespace mirvek {

TfrmNVLink::TfrmNVLink(DataLinkFormEnvironment env, QWidget *parent)
    : DataLinkImportForm(DataLinkFamily::NV, std::move(env), parent)
    , m_alarm(new TfrmAlarmDialog(this))
{
    setObjectName(QStringLiteral("frmNVLink"));
    if (control().version() < QLatin1String("0203"))
        removeSetupChoice();
    initialise();
}

int TfrmNVLink::loginStored()
{
    return engine().betLogin();
}

int TfrmNVLink::login(const QString &account, const QString &password)
{
    return engine().betLogin(account, password);
}

int TfrmNVLink::logout()
{
    return engine().betLogout();
}

int TfrmNVLink::vote(
    const QString &accountCode, const QString &betText, QString *resultText, int *out1, int *out2, int *out3)
{
    return engine().bet(accountCode, betText, resultText, out1, out2, out3);
}

int TfrmNVLink::depositToAccount()
{
    return engine().deposit();
}

void TfrmNVLink::deposit()
{
    // 楽天入金 shows no result of its own: the control's screens are the answer.
    (void)depositToAccount();
}

void TfrmNVLink::showAccountDialog()
{
    // These arguments open the control's own account dialog, which is the answer.
    (void)login(QStringLiteral("show"), QStringLiteral("form"));
}

void TfrmNVLink::logoutBetting()
{
    // Logging out has nobody to tell: the login is forgotten either way.
    (void)logout();
}

} // namespace mirvek
