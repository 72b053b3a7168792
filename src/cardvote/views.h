#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace mirvek::cardvote {

class VoteWindow;

/** One row of the site's vote list (件数, レース, 式別, 馬組, 金額). */
struct KaimeInfo
{
    QString position;
    QString race;
    QString style;
    QString combination;
    QString amount;
};

/** What the waiting window shows while the session walks to the menu. */
class WaitView
{
public:
    virtual ~WaitView() = default;
    /** Adds a finished memo line ("hh:nn:ss　text", or empty). */
    virtual void addMessage(const QString &line) = 0;
    /** Shows the page the session reached (title and document). */
    virtual void showPage(const QString &title, const QString &document) = 0;
    /** True once the user pressed "キャンセル". */
    virtual bool cancelRequested() const = 0;
    virtual void close() = 0;
};

/** What a voting window shows; the controller (VoteWindow) decides everything. */
class VoteView
{
public:
    virtual ~VoteView() = default;
    virtual void setCaption(const QString &caption) = 0;
    /** Status bar panel 1 or 2. */
    virtual void setStatusPanel(int panel, const QString &text) = 0;
    virtual void addMessage(const QString &line) = 0;
    virtual void setAmount(qint64 yen) = 0;
    virtual void setVoteGroupVisible(bool visible) = 0;
    virtual void setSendEnabled(bool enabled, bool focus) = 0;
    virtual void setCloseEnabled(bool enabled) = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void setRows(const QList<KaimeInfo> &rows) = 0;
    virtual void showPage(const QString &title, const QString &document) = 0;
    /** Places the window over its owner; false when it could not be shown. */
    virtual bool place() = 0;
    virtual void close() = 0;
};

/**
 * The windows and message boxes of the library. The widget implementation
 * lives in ui/; without a widget application the library runs headless (only
 * unattended votes are possible then).
 */
class CardvoteUi
{
public:
    virtual ~CardvoteUi() = default;
    /** True when windows can be shown and a user can answer. */
    virtual bool interactive() const = 0;
    virtual std::unique_ptr<WaitView> createWaitView() = 0;
    virtual std::unique_ptr<VoteView> createVoteView(VoteWindow &controller, bool win5) = 0;
    virtual void information(const QString &text) = 0;
    virtual void warning(const QString &text) = 0;
    /** A yes/no question; true for yes. */
    virtual bool question(const QString &text, bool warningIcon) = 0;
};

/** Runs without windows: views keep nothing, questions answer no. */
class HeadlessUi : public CardvoteUi
{
public:
    bool interactive() const override { return false; }
    std::unique_ptr<WaitView> createWaitView() override;
    std::unique_ptr<VoteView> createVoteView(VoteWindow &controller, bool win5) override;
    void information(const QString &) override { }
    void warning(const QString &) override { }
    bool question(const QString &, bool) override { return false; }
};

} // namespace mirvek::cardvote
