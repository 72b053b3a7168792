/*
 * Supplies views that discard what they are given, so the controller and the session run the same
 * code with or without windows. No press ever comes from them, so a vote shown here has to finish
 * by itself.
 */
#include "cardvote/views.h"

namespace mirvek::cardvote {

namespace {

class HeadlessWaitView final : public WaitView
{
public:
    void addMessage(const QString &) override { }
    void showPage(const QString &, const QString &) override { }
    // Nobody can cancel, so a session that polls this keeps going.
    bool cancelRequested() const override { return false; }
    void close() override { }
};

class HeadlessVoteView final : public VoteView
{
public:
    void setCaption(const QString &) override { }
    void setStatusPanel(int, const QString &) override { }
    void addMessage(const QString &) override { }
    void setAmount(qint64) override { }
    void setVoteGroupVisible(bool) override { }
    void setSendEnabled(bool, bool) override { }
    void setCloseEnabled(bool) override { }
    void setBusy(bool) override { }
    void setRows(const QList<KaimeInfo> &) override { }
    void showPage(const QString &, const QString &) override { }
    // Reports success although nothing is shown; false would make VoteWindow::place() fail.
    bool place() override { return true; }
    void close() override { }
};

} // namespace

std::unique_ptr<WaitView> HeadlessUi::createWaitView()
{
    return std::make_unique<HeadlessWaitView>();
}

std::unique_ptr<VoteView> HeadlessUi::createVoteView(VoteWindow &, bool)
{
    return std::make_unique<HeadlessVoteView>();
}

} // namespace mirvek::cardvote
