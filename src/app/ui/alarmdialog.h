/*
 * Declares a reusable message box: the caller sets the texts, runs it and reads the answer from
 * the QDialog result.
 */
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace mirvek {

/** A modal two-line message with OK (accepted) and "キャンセル" (rejected). */
class TfrmAlarmDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAlarmDialog(QWidget *parent = nullptr);

    void setTexts(const QString &caption, const QString &line1, const QString &line2, const QString &okText);

    // These widgets are children of the dialog and are destroyed with it, so callers must not
    // delete or outlive them.
    QLabel *line1Label() const { return m_line1; }
    QLabel *line2Label() const { return m_line2; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLabel *m_line1;
    QLabel *m_line2;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

} // namespace mirvek
