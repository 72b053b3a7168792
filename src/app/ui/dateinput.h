#pragma once

#include <QDate>
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace mirvek {

class Messenger;

/**
 * "日付入力": asks for a meeting date as year, month and day fields. OK closes
 * with Accepted only for a real date; otherwise it warns
 * "入力された日付が不正です" and closes with Rejected.
 */
class TfrmDateInput : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDateInput(Messenger *messenger, QWidget *parent = nullptr);

    /** An 8-character "yyyymmdd" text fills the fields; anything else empties them. */
    void prefill(const QString &yyyymmdd);
    /** The three fields read as integers (0 for text that is not one) made into a date; invalid when impossible. */
    QDate result() const;

    QLineEdit *yearEdit() const { return m_year; }
    QLineEdit *monthEdit() const { return m_month; }
    QLineEdit *dayEdit() const { return m_day; }
    QPushButton *okButton() const { return m_ok; }

private:
    void okClicked();

    Messenger *m_messenger;
    QLineEdit *m_year;
    QLineEdit *m_month;
    QLineEdit *m_day;
    QPushButton *m_ok;
};

} // namespace mirvek
