#pragma once

#include <QDialog>
#include <QHash>

#include <functional>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace mirvek {

class CourseSelection;
class Messenger;
class TErrorLog;

/**
 * "競馬場　複数選択": one box per course of the voting area. The boxes show
 * and change the editor's working ticks directly, so キャンセル leaves them as
 * the user left them; OK stores the course list through the callback.
 */
class TfrmFukusuJoSentaku : public QDialog
{
    Q_OBJECT
public:
    using Store = std::function<void(const QString &courseList)>;

    TfrmFukusuJoSentaku(
        CourseSelection *ticks, Store store, Messenger *messenger, TErrorLog *errorLog, QWidget *parent = nullptr);

    /** Shows the groups of the remembered area and the ticks (call after CourseSelection::Prepare). */
    void refresh();
    /** What "OK" does; true when the dialog closed. */
    bool btnOKClick();

    QCheckBox *box(const QString &code) const { return m_boxes.value(code); }
    QGroupBox *group(int g) const { return m_groups[g]; }

private:
    CourseSelection *m_ticks;
    Store m_store;
    Messenger *m_messenger;
    TErrorLog *m_log;
    QHash<QString, QCheckBox *> m_boxes;
    QGroupBox *m_groups[3] = {};
    QPushButton *m_ok = nullptr;
};

} // namespace mirvek
