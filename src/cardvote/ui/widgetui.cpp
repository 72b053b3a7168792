#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "cardvote/hostenvironment.h"
#include "cardvote/ui/tfrmbrowse.h"
#include "cardvote/ui/tfrmipataccess.h"
#include "cardvote/views.h"

namespace mirvek::cardvote {

namespace {

/** The library's windows in a widget application, owned by the host window. */
class WidgetUi final : public CardvoteUi
{
public:
    explicit WidgetUi(QWidget *owner)
        : m_owner(owner)
    { }

    bool interactive() const override { return true; }
    std::unique_ptr<WaitView> createWaitView() override { return std::make_unique<TfrmIpatAccess>(m_owner); }
    std::unique_ptr<VoteView> createVoteView(VoteWindow &controller, bool win5) override
    {
        if (win5)
            return std::make_unique<TfrmWin5Browse>(controller, m_owner);
        return std::make_unique<TfrmBrowse>(controller, m_owner);
    }
    void information(const QString &text) override { QMessageBox::information(m_owner, QStringLiteral("情報"), text); }
    void warning(const QString &text) override { QMessageBox::warning(m_owner, QStringLiteral("警告"), text); }
    bool question(const QString &text, bool warningIcon) override
    {
        QMessageBox box(warningIcon ? QMessageBox::Warning : QMessageBox::Question, QStringLiteral("確認"), text,
            QMessageBox::Yes | QMessageBox::No, m_owner);
        // Closing the box without choosing also counts as no.
        return box.exec() == QMessageBox::Yes;
    }

private:
    // Becomes null when the host window is destroyed; later windows and boxes then open without an
    // owner.
    QPointer<QWidget> m_owner;
};

} // namespace

std::unique_ptr<CardvoteUi> createHostUi(quintptr hostWindow)
{
    // The cast also fails when there is no application object at all, which leads to the headless
    // case too.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return std::make_unique<HeadlessUi>();
    // find() knows only widgets of this process; for another handle it gives null, and the windows
    // have no owner.
    QWidget *owner = hostWindow ? QWidget::find(static_cast<WId>(hostWindow)) : nullptr;
    return std::make_unique<WidgetUi>(owner);
}

} // namespace mirvek::cardvote
