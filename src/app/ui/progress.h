#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace mirvek {

/**
 * The shared progress window ("処理中"): a message, an optional bar and an
 * optional "キャンセル" button. Long work shows it, advances the bar, polls
 * cancelled() between steps and closes it. One instance belongs to the main
 * window; it is a tool window centred on its owner.
 */
class TfrmProgress : public QWidget
{
    Q_OBJECT
public:
    static constexpr int LabelTopWithControls = 28;
    static constexpr int LabelTopAlone = 52;

    explicit TfrmProgress(QWidget *owner = nullptr);
    ~TfrmProgress() override;

    /** Shows the window with a message (empty: "しばらくお待ち下さい") and clears the cancel flag. */
    void showMessage(const QString &message, bool showBar = false, bool showCancel = false);
    /** Sets the bar maximum, resets the position to 0 and shows the bar. */
    void setMax(int max);
    /** Advances the bar by n. */
    void stepBy(int n = 1);
    bool cancelled() const { return m_cancelled; }
    /** Hides the window and stops the cursor timer. */
    void closeProgress();

    QLabel *messageLabel() const { return m_label; }
    QProgressBar *bar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool cursorTimerActive() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void layoutControls();
    void updateCursor();
    void endCursorOverride();

    QLabel *m_label;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
    QTimer *m_cursorTimer;
    bool m_cancelled = false;
    bool m_cursorPushed = false;
};

} // namespace mirvek
