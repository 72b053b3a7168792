/*
 * Builds the voting window from Qt widgets and shows what the VoteWindow controller tells it to.
 * Control runs in a circle: a button or the title bar calls pressSend or pressClose, the
 * controller acts on it and answers through the setters and, at the end, close(). The setters keep
 * no record of their own, so the order of calls is up to the controller. setBusy(true) and
 * setBusy(false) must come in pairs.
 */
#include "cardvote/ui/tfrmbrowse.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>

#include "cardvote/votewindow.h"

namespace mirvek::cardvote {

// The window has no Qt parent, so the host window does not delete it and its creator must. m_owner
// is a guarded pointer that turns null if the host goes first. The controller is held by reference
// and must outlive the window.
TfrmBrowse::TfrmBrowse(VoteWindow &controller, QWidget *owner)
    : QWidget(nullptr, Qt::Window)
    , m_controller(controller)
    , m_owner(owner)
    , m_panel1(new QLabel(this))
    , m_panel2(new QLabel(this))
    , m_page(new QTextBrowser(this))
    , m_memo(new QPlainTextEdit(this))
    , m_grid(new QTableWidget(0, 5, this))
    , m_closeButton(new QPushButton(QStringLiteral("閉じる"), this))
    , m_voteGroup(new QGroupBox(QStringLiteral("投票"), this))
    , m_amount(new QLineEdit(QStringLiteral("0"), m_voteGroup))
    , m_sendButton(new QPushButton(QStringLiteral("投票送信"), m_voteGroup))
{
    setObjectName(QStringLiteral("frmBrowse"));
    setWindowModality(Qt::ApplicationModal);
    m_page->setObjectName(QStringLiteral("webMain"));
    // A click on a link leaves the page in place; the content changes only through showPage.
    m_page->setOpenLinks(false);
    m_memo->setObjectName(QStringLiteral("memoMessage"));
    m_memo->setReadOnly(true);
    m_grid->setObjectName(QStringLiteral("grdKaime"));
    m_grid->setHorizontalHeaderLabels({ QStringLiteral("件数"), QStringLiteral("レース"), QStringLiteral("式別"),
        QStringLiteral("馬組"), QStringLiteral("金額") });
    const int widths[] = { 48, 96, 104, 96, 88 };
    for (int c = 0; c < 5; ++c)
        m_grid->setColumnWidth(c, widths[c]);
    // Column 3 takes the spare width, so its 96 in widths does not last.
    m_grid->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_closeButton->setObjectName(QStringLiteral("btnClose"));
    m_voteGroup->setObjectName(QStringLiteral("grpTohyo"));
    m_amount->setObjectName(QStringLiteral("edtAmount"));
    m_amount->setReadOnly(true);
    m_amount->setAlignment(Qt::AlignRight);
    m_sendButton->setObjectName(QStringLiteral("btnSend"));
    m_panel1->setObjectName(QStringLiteral("lblPanel1"));
    m_panel2->setObjectName(QStringLiteral("lblPanel2"));

    auto *groupLayout = new QHBoxLayout(m_voteGroup);
    groupLayout->addWidget(m_amount);
    groupLayout->addWidget(new QLabel(QStringLiteral("円"), m_voteGroup));
    groupLayout->addWidget(m_sendButton);
    m_voteGroup->hide();

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_voteGroup);
    bottom->addStretch();
    bottom->addWidget(m_closeButton);

    auto *status = new QStatusBar(this);
    status->addWidget(m_panel1, 1);
    status->addWidget(m_panel2, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_page, 3);
    layout->addWidget(m_memo, 2);
    layout->addWidget(m_grid, 2);
    layout->addLayout(bottom);
    layout->addWidget(status);
    resize(640, 720);

    connect(m_sendButton, &QPushButton::clicked, this, [this] { m_controller.pressSend(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { m_controller.pressClose(); });
}

void TfrmBrowse::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

// Any panel number other than 1 goes to panel 2.
void TfrmBrowse::setStatusPanel(int panel, const QString &text)
{
    (panel == 1 ? m_panel1 : m_panel2)->setText(text);
}

void TfrmBrowse::addMessage(const QString &line)
{
    m_memo->appendPlainText(line);
}

void TfrmBrowse::setAmount(qint64 yen)
{
    m_amount->setText(QString::number(yen));
}

void TfrmBrowse::setVoteGroupVisible(bool visible)
{
    m_voteGroup->setVisible(visible);
}

void TfrmBrowse::setSendEnabled(bool enabled, bool focus)
{
    m_sendButton->setEnabled(enabled);
    if (enabled && focus)
        m_sendButton->setFocus();
}

void TfrmBrowse::setCloseEnabled(bool enabled)
{
    m_closeButton->setEnabled(enabled);
}

// Qt stacks override cursors, so two setBusy(true) calls need two setBusy(false) calls before the
// normal cursor returns. A button enabled while the window is busy becomes usable only when the
// window is enabled again.
void TfrmBrowse::setBusy(bool busy)
{
    setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfrmBrowse::setRows(const QList<KaimeInfo> &rows)
{
    // Lowering the count deletes the surplus rows, so three rows after five leave nothing stale.
    // setItem takes ownership of a new cell and deletes the one it replaces.
    m_grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const KaimeInfo &info = rows.at(r);
        // The order must match the header labels set in the constructor.
        const QString cells[] = { info.position, info.race, info.style, info.combination, info.amount };
        for (int c = 0; c < 5; ++c)
            m_grid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

void TfrmBrowse::showPage(const QString &title, const QString &document)
{
    Q_UNUSED(title);
    m_page->setHtml(document);
}

bool TfrmBrowse::place()
{
    if (m_owner && m_owner->isVisible()) {
        const QRect owner = m_owner->frameGeometry();
        // Centre over centre: an 800 by 900 owner at (100, 100) has its centre at (499, 549), a
        // 640 by 720 window has its own at (319, 359), so the window moves to (180, 190).
        move(owner.center() - rect().center());
    }
    show();
    // A native window handle may not exist before show(), so the link to the owner is made
    // afterwards.
    if (m_owner && windowHandle() && m_owner->windowHandle())
        windowHandle()->setTransientParent(m_owner->windowHandle());
    return true;
}

void TfrmBrowse::close()
{
    // Lets later close events through closeEvent; hide() itself sends none.
    m_closing = true;
    hide();
}

void TfrmBrowse::closeEvent(QCloseEvent *event)
{
    // The title bar's close works like "閉じる"; the controller closes the window.
    if (!m_closing) {
        event->ignore();
        m_controller.pressClose();
        return;
    }
    event->accept();
}

TfrmWin5Browse::TfrmWin5Browse(VoteWindow &controller, QWidget *owner)
    : TfrmBrowse(controller, owner)
{
    setObjectName(QStringLiteral("frmWin5Browse"));
}

} // namespace mirvek::cardvote
