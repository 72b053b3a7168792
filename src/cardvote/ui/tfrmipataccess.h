#pragma once

#include <QWidget>

#include "cardvote/views.h"

class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

namespace mirvek::cardvote {

/** The waiting window: the page the session reached, its progress lines and "キャンセル". */
class TfrmIpatAccess : public QWidget, public WaitView
{
    Q_OBJECT

public:
    explicit TfrmIpatAccess(QWidget *owner = nullptr);

    void addMessage(const QString &line) override;
    void showPage(const QString &title, const QString &document) override;
    bool cancelRequested() const override { return m_cancel; }
    void close() override;

    QStringList messages() const;

private:
    QTextBrowser *m_page;
    QPlainTextEdit *m_memo;
    QPushButton *m_cancelButton;
    bool m_cancel = false;
};

} // namespace mirvek::cardvote
