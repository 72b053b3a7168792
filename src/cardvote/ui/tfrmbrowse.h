#pragma once

#include <QPointer>
#include <QWidget>

#include "cardvote/views.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTextBrowser;

namespace mirvek::cardvote {

class VoteWindow;

/**
 * The voting window: the site's page, the message memo, the grid of the vote
 * list, and the bottom panel with "閉じる" and the group "投票" (amount and
 * "投票送信"). Buttons go to the VoteWindow controller.
 */
class TfrmBrowse : public QWidget, public VoteView
{
    Q_OBJECT

public:
    TfrmBrowse(VoteWindow &controller, QWidget *owner);

    void setCaption(const QString &caption) override;
    void setStatusPanel(int panel, const QString &text) override;
    void addMessage(const QString &line) override;
    void setAmount(qint64 yen) override;
    void setVoteGroupVisible(bool visible) override;
    void setSendEnabled(bool enabled, bool focus) override;
    void setCloseEnabled(bool enabled) override;
    void setBusy(bool busy) override;
    void setRows(const QList<KaimeInfo> &rows) override;
    void showPage(const QString &title, const QString &document) override;
    bool place() override;
    void close() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    VoteWindow &m_controller;
    QPointer<QWidget> m_owner;
    QLabel *m_panel1;
    QLabel *m_panel2;
    QTextBrowser *m_page;
    QPlainTextEdit *m_memo;
    QTableWidget *m_grid;
    QPushButton *m_closeButton;
    QGroupBox *m_voteGroup;
    QLineEdit *m_amount;
    QPushButton *m_sendButton;
    bool m_closing = false;
};

/** The WIN5 twin of the voting window. */
class TfrmWin5Browse : public TfrmBrowse
{
    Q_OBJECT

public:
    TfrmWin5Browse(VoteWindow &controller, QWidget *owner);
};

} // namespace mirvek::cardvote
