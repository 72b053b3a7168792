#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace mirvek {

/** A modal yes/no question: "はい" (accepted) and "いいえ" (rejected). */
class TfrmKakuninDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmKakuninDialog(QWidget *parent = nullptr);

    void setTexts(const QString &caption, const QString &message);

    QLabel *messageLabel() const { return m_message; }
    QPushButton *yesButton() const { return m_yes; }
    QPushButton *noButton() const { return m_no; }

private:
    QLabel *m_message;
    QPushButton *m_yes;
    QPushButton *m_no;
};

} // namespace mirvek
