#pragma once

#include <QDialog>

#include <array>
#include <functional>

class QButtonGroup;
class QLineEdit;
class QRadioButton;

namespace mirvek {

class Messenger;
class TConfig;
class TErrorLog;

/**
 * "IPAT認証コード": the five IPAT accounts and the UMACA card, at most one of
 * them ticked for use. OK checks the codes (the checks the console command
 * shares), then stores every account in the secret store and makes the ticked
 * one the configuration's selected account; Cancel changes nothing.
 *
 * The codes are secrets: they are never written to mirvek.ini or to a log,
 * and the 暗証番号 fields show "*".
 */
class TfrmIpatNinshoCode : public QDialog
{
    Q_OBJECT
public:
    TfrmIpatNinshoCode(TConfig *config, Messenger *messenger, TErrorLog *log, QWidget *parent = nullptr);

    /** Called after OK stored the accounts (the auto-drive screen refreshes its account list). */
    void setAccountsChanged(std::function<void()> callback) { m_accountsChanged = std::move(callback); }

    /** Runs the OK processing (what the OK button does); true when the dialog closed with OK. */
    bool btnOKClick();
    void btnCancelClick();

    QRadioButton *radUse(int account) const { return m_radUse[size_t(account - 1)]; }
    QLineEdit *edtName(int account) const { return m_edtName[size_t(account - 1)]; }
    QLineEdit *edtInetID(int account) const { return m_edtInetID[size_t(account - 1)]; }
    QLineEdit *edtKanyushaNo(int account) const { return m_edtKanyushaNo[size_t(account - 1)]; }
    QLineEdit *edtAnshoNo(int account) const { return m_edtAnshoNo[size_t(account - 1)]; }
    QLineEdit *edtParsNo(int account) const { return m_edtParsNo[size_t(account - 1)]; }
    QLineEdit *edtUmacaName() const { return m_edtUmacaName; }
    QLineEdit *edtUmacaCardNo() const { return m_edtUmacaCardNo; }
    QLineEdit *edtUmacaBirthday() const { return m_edtUmacaBirthday; }
    QLineEdit *edtUmacaAnshoNo() const { return m_edtUmacaAnshoNo; }

private:
    void FormShow();
    QLineEdit *fieldOf(int account, int field) const;

    TConfig *m_config;
    Messenger *m_messenger;
    TErrorLog *m_log;
    std::function<void()> m_accountsChanged;
    QButtonGroup *m_use = nullptr;
    std::array<QRadioButton *, 6> m_radUse {};
    std::array<QLineEdit *, 5> m_edtName {}, m_edtInetID {}, m_edtKanyushaNo {}, m_edtAnshoNo {}, m_edtParsNo {};
    QLineEdit *m_edtUmacaName = nullptr;
    QLineEdit *m_edtUmacaCardNo = nullptr;
    QLineEdit *m_edtUmacaBirthday = nullptr;
    QLineEdit *m_edtUmacaAnshoNo = nullptr;
};

} // namespace mirvek
