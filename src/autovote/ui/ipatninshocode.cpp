/*
 * Edits the voting accounts of the configuration in a modal dialog: five IPAT rows and one UMACA
 * card, with one radio group across all six. The constructor builds the fields and then calls
 * FormShow(), which fills them from the configuration. Nothing typed reaches the configuration
 * until OK has collected the fields, passed the account check and had a missing selection
 * confirmed. OK then assigns the new accounts, saves them, and puts the old ones back if the save
 * fails; only after a successful save are the selected codes reloaded and the callback told.
 */
#include "autovote/ui/ipatninshocode.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/accountcheck.h"
#include "app/config.h"
#include "app/errorlog.h"
#include "app/ui/formutil.h"
#include "base/messenger.h"
#include "base/resultcodes.h"

namespace mirvek {
namespace {

const QString kCaption = QStringLiteral("IPAT認証コード");

// Makes an input field for one code, limited to chars characters; secret hides the typed text.
QLineEdit *codeEdit(QWidget *parent, const QString &name, int chars, bool secret)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(chars);
    // Codes are typed in half-width characters; an input method would only get in the way.
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    if (secret)
        e->setEchoMode(QLineEdit::Password);
    // The width is measured with the wide letter W, at least four of them, plus 12 pixels for the
    // frame, so a full code stays visible in a proportional font.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(qMax(chars, 4), QLatin1Char('W'))) + 12);
    return e;
}

} // namespace

// config is used without a null check and must outlive the dialog; messenger and log may be null.
TfrmIpatNinshoCode::TfrmIpatNinshoCode(TConfig *config, Messenger *messenger, TErrorLog *log, QWidget *parent)
    : QDialog(parent)
    , m_config(config)
    , m_messenger(messenger)
    , m_log(log)
{
    setObjectName(QStringLiteral("frmIpatNinshoCode"));
    setWindowTitle(kCaption);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("使用するPAT認証コードを選択／入力して下さい"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    layout->addWidget(heading);

    // One group for all six buttons: ticking an IPAT row unticks the card and the reverse.
    m_use = new QButtonGroup(this);
    m_use->setExclusive(true);

    auto *grid = new QGridLayout;
    const char *const headers[] = { "使用", "識別名（任意）", "INET-ID", "加入者番号", "暗証番号", "P-ARS番号" };
    for (int c = 0; c < 6; ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(headers[c]), this), 0, c, Qt::AlignCenter);
    // Accounts count from 1 and the arrays from 0. Grid row 0 holds the headers, so account n sits
    // in grid row n, has button id n and uses array index n - 1.
    for (int n = 1; n <= 5; ++n) {
        const size_t i = size_t(n - 1);
        const QString no = QString::number(n);
        m_radUse[i] = new QRadioButton(QStringLiteral("口座%1").arg(n), this);
        m_radUse[i]->setObjectName(QStringLiteral("radUse") + no);
        m_use->addButton(m_radUse[i], n);
        m_edtName[i] = new QLineEdit(this);
        m_edtName[i]->setObjectName(QStringLiteral("edtName") + no);
        m_edtName[i]->setMinimumWidth(m_edtName[i]->fontMetrics().horizontalAdvance(QStringLiteral("識別名識別名")));
        m_edtInetID[i] = codeEdit(this, QStringLiteral("edtInetID") + no, 8, false);
        m_edtKanyushaNo[i] = codeEdit(this, QStringLiteral("edtKanyushaNo") + no, 8, false);
        m_edtAnshoNo[i] = codeEdit(this, QStringLiteral("edtAnshoNo") + no, 4, true);
        m_edtParsNo[i] = codeEdit(this, QStringLiteral("edtParsNo") + no, 4, false);
        grid->addWidget(m_radUse[i], n, 0);
        grid->addWidget(m_edtName[i], n, 1);
        grid->addWidget(m_edtInetID[i], n, 2);
        grid->addWidget(m_edtKanyushaNo[i], n, 3);
        grid->addWidget(m_edtAnshoNo[i], n, 4);
        grid->addWidget(m_edtParsNo[i], n, 5);
    }
    layout->addLayout(grid);

    auto *umaca = new QGroupBox(QStringLiteral("UMACAスマート"), this);
    umaca->setObjectName(QStringLiteral("pnlUmaca"));
    auto *ug = new QGridLayout(umaca);
    m_radUse[5] = new QRadioButton(QStringLiteral("使用"), umaca);
    m_radUse[5]->setObjectName(QStringLiteral("radUse6"));
    // This button's parent is the group box, and Qt's automatic exclusivity works only among
    // buttons of one parent. Membership in the shared group is what makes the card and the rows
    // exclude each other.
    m_use->addButton(m_radUse[5], 6);
    m_edtUmacaName = new QLineEdit(umaca);
    m_edtUmacaName->setObjectName(QStringLiteral("edtUmacaName"));
    m_edtUmacaCardNo = codeEdit(umaca, QStringLiteral("edtUmacaCardNo"), 12, false);
    m_edtUmacaBirthday = codeEdit(umaca, QStringLiteral("edtUmacaBirthday"), 8, false);
    m_edtUmacaAnshoNo = codeEdit(umaca, QStringLiteral("edtUmacaAnshoNo"), 4, true);
    const std::pair<const char *, QLineEdit *> cardFields[] = {
        { "識別名（任意）", m_edtUmacaName },
        { "カード番号", m_edtUmacaCardNo },
        { "生年月日", m_edtUmacaBirthday },
        { "暗証番号", m_edtUmacaAnshoNo },
    };
    ug->addWidget(m_radUse[5], 1, 0);
    // Column 0 belongs to the radio button, so field c goes to column c + 1, with its label in row
    // 0 and its input in row 1.
    for (int c = 0; c < 4; ++c) {
        ug->addWidget(new QLabel(QString::fromUtf8(cardFields[c].first), umaca), 0, c + 1, Qt::AlignCenter);
        ug->addWidget(cardFields[c].second, 1, c + 1);
    }
    layout->addWidget(umaca);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &TfrmIpatNinshoCode::btnCancelClick);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Loading comes last because FormShow() writes into every field created above.
    FormShow();
}

// Copies the configuration's accounts into the fields. It runs from the constructor, so the dialog
// shows the values as they were when it was created.
void TfrmIpatNinshoCode::FormShow()
{
    if (m_log)
        m_log->writeOperation(kCaption, QStringLiteral("起動"));
    // The stored values, as the configuration read them from the secret store.
    for (int n = 1; n <= 5; ++n) {
        const IpatAccount &a = m_config->ipatAccounts[size_t(n - 1)];
        const size_t i = size_t(n - 1);
        // In an exclusive group a later tick replaces an earlier one, and setChecked(false) cannot
        // clear the ticked button. If accounts 1 and 3 were both stored as selected, 3 would end
        // up ticked; if none is selected, no button is.
        m_radUse[i]->setChecked(a.selected);
        m_edtName[i]->setText(a.name);
        m_edtInetID[i]->setText(a.inetId);
        m_edtKanyushaNo[i]->setText(a.kanyushaNo);
        m_edtAnshoNo[i]->setText(a.anshoNo);
        m_edtParsNo[i]->setText(a.parsNo);
    }
    const UmacaAccount &card = m_config->umacaAccount;
    // A ticked card wins over a ticked row, as it does for the selected account.
    if (card.selected)
        m_radUse[5]->setChecked(true);
    m_edtUmacaName->setText(card.name);
    m_edtUmacaCardNo->setText(card.cardNo);
    m_edtUmacaBirthday->setText(card.birthday);
    m_edtUmacaAnshoNo->setText(card.anshoNo);
}

// Finds the input that belongs to a failed check so that OK can put the focus there. For the four
// IPAT fields account must be 1 to 5; the card fields ignore it. Any other field gives null, and
// the focus then stays where it is.
QLineEdit *TfrmIpatNinshoCode::fieldOf(int account, int field) const
{
    switch (AccountField(field)) {
    case AccountField::InetId:
        return edtInetID(account);
    case AccountField::KanyushaNo:
        return edtKanyushaNo(account);
    case AccountField::AnshoNo:
        return edtAnshoNo(account);
    case AccountField::ParsNo:
        return edtParsNo(account);
    case AccountField::CardNo:
        return m_edtUmacaCardNo;
    case AccountField::Birthday:
        return m_edtUmacaBirthday;
    case AccountField::CardAnshoNo:
        return m_edtUmacaAnshoNo;
    default:
        return nullptr;
    }
}

// Returns false with the dialog still open when a check fails, the user declines the question or
// the save fails; in each case the configuration keeps its former accounts.
bool TfrmIpatNinshoCode::btnOKClick()
{
    if (m_log)
        m_log->writeOperation(kCaption, QStringLiteral("「OK」ボタン"));

    // The input is gathered in local copies so that the checks can reject it before the
    // configuration is touched.
    std::array<IpatAccount, 5> ipat;
    for (int n = 1; n <= 5; ++n) {
        const size_t i = size_t(n - 1);
        // The values are matched to the members of IpatAccount by position. All but the first are
        // strings, so a changed order would still compile and store codes under the wrong member.
        ipat[i] = IpatAccount { m_radUse[i]->isChecked(), m_edtName[i]->text(), m_edtInetID[i]->text(),
            m_edtKanyushaNo[i]->text(), m_edtAnshoNo[i]->text(), m_edtParsNo[i]->text() };
    }
    const UmacaAccount card { m_radUse[5]->isChecked(), m_edtUmacaName->text(), m_edtUmacaCardNo->text(),
        m_edtUmacaBirthday->text(), m_edtUmacaAnshoNo->text() };

    const AccountCheck check = checkVotingAccounts(ipat, card);
    if (!check.ok()) {
        if (m_messenger)
            m_messenger->warning(check.message);
        if (QLineEdit *e = fieldOf(check.account, int(check.field)))
            e->setFocus();
        return false;
    }
    // Having no account ticked is allowed once the user confirms it. Without a messenger there is
    // nobody to ask, and the save goes ahead.
    if (!anyAccountSelected(ipat, card) && m_messenger && !m_messenger->confirm(noAccountSelectedQuestion()))
        return false;

    // Keep what was there, so a store that refuses the new values leaves the
    // configuration as it was and the dialog open with what the user typed.
    const std::array<IpatAccount, 5> oldIpat = m_config->ipatAccounts;
    const UmacaAccount oldCard = m_config->umacaAccount;
    m_config->ipatAccounts = ipat;
    m_config->umacaAccount = card;
    QString error;
    // saveVotingAccounts() gets no accounts as arguments, so the new ones must already be in the
    // configuration when it is called.
    if (!m_config->saveVotingAccounts(&error)) {
        m_config->ipatAccounts = oldIpat;
        m_config->umacaAccount = oldCard;
        // The selection is applied again after the old rows are back, so that it matches them and
        // not the refused input.
        m_config->applyAccountSelection();
        // The failure is reported once: through the log if there is one, otherwise through the
        // messenger.
        if (m_log)
            m_log->error(rc::Failed, QStringLiteral("IPAT認証コード レジストリ保存"), error,
                QStringLiteral("レジストリキーを開けない"));
        else if (m_messenger)
            m_messenger->error(QStringLiteral("認証コードを保存できませんでした\r\n") + error);
        return false;
    }
    // The selected codes follow from the stored rows: the card's three codes,
    // an IPAT row's four, or none (selection 0).
    m_config->loadAccountValues();
    // The callback runs after the codes are reloaded, so a listener that reads the configuration
    // finds the new accounts.
    if (m_accountsChanged)
        m_accountsChanged();
    accept();
    return true;
}

// Fields are copied to the configuration only by OK, so cancelling has nothing to undo.
void TfrmIpatNinshoCode::btnCancelClick()
{
    if (m_log)
        m_log->writeOperation(kCaption, QStringLiteral("「キャンセル」ボタン"));
    reject();
}

} // namespace mirvek
