/*
 * Builds a modal dialog of course check boxes in three groups and keeps it in step with a
 * CourseSelection that the caller owns. A toggled box writes its tick straight into that
 * selection, while refresh() goes the other way and sets the boxes from it. refresh() also decides
 * which groups are visible and where they stand, so it has to run again when the area changes. OK
 * demands at least one tick in the area, hands the course list to the store callback and closes.
 */
#include "autovote/ui/coursedialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

#include "app/errorlog.h"
#include "autovote/courseselection.h"
#include "base/messenger.h"

namespace mirvek {
namespace {

const QString kCaption = QStringLiteral("競馬場　複数選択");
constexpr int kWidth = 420;

} // namespace

// ticks is used without a null check and is not owned, so it must outlive the dialog; the store,
// messenger and log may be empty or null.
TfrmFukusuJoSentaku::TfrmFukusuJoSentaku(
    CourseSelection *ticks, Store store, Messenger *messenger, TErrorLog *errorLog, QWidget *parent)
    : QDialog(parent)
    , m_ticks(ticks)
    , m_store(std::move(store))
    , m_messenger(messenger)
    , m_log(errorLog)
{
    setObjectName(QStringLiteral("frmFukusuJoSentaku"));
    setWindowTitle(kCaption);
    setModal(true);
    const char *names[] = { "grbJRA", "grbNankan", "grbNotNankan" };
    for (int g = 0; g < 3; ++g) {
        auto *box = new QGroupBox(CourseSelection::groupCaption(g), this);
        box->setObjectName(QString::fromLatin1(names[g]));
        auto *grid = new QGridLayout(box);
        int i = 0;
        for (const CourseSelection::Box &b : CourseSelection::groupBoxes(g)) {
            const QString code = QString::fromLatin1(b.code);
            auto *c = new QCheckBox(QString::fromUtf8(b.caption), box);
            c->setObjectName(QStringLiteral("chkFukusuJo") + code);
            connect(c, &QCheckBox::toggled, this, [this, code](bool on) { m_ticks->setTicked(code, on); });
            // Six boxes fill a row: the eighth box has i = 7 and lands in row 1, column 1.
            grid->addWidget(c, i / 6, i % 6);
            m_boxes.insert(code, c);
            ++i;
        }
        // The three groups start at the same place; refresh() at the end of the constructor
        // positions the ones in use.
        box->setGeometry(6, 6, kWidth - 12, 44);
        m_groups[g] = box;
    }
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_ok->setGeometry(kWidth - 176, 184, 80, 26);
    cancel->setGeometry(kWidth - 90, 184, 80, 26);
    setFixedSize(kWidth, 224);
    refresh();
}

void TfrmFukusuJoSentaku::refresh()
{
    for (QGroupBox *g : m_groups)
        g->hide();
    for (const auto &[group, top] : CourseSelection::areaGroups(m_ticks->area())) {
        QGroupBox *g = m_groups[group];
        // Adding 5 before the division rounds up: 10 boxes give 15 / 6 = 2 rows and a height of 24
        // + 48 = 72.
        const int rows = (int(CourseSelection::groupBoxes(group).size()) + 5) / 6;
        g->setGeometry(6, top, kWidth - 12, 24 + rows * 24);
        g->show();
    }
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        // Without the blocker, setChecked() would fire toggled and write back into the selection
        // that is being read here.
        const QSignalBlocker block(it.value());
        it.value()->setChecked(m_ticks->ticked(it.key()));
    }
}

bool TfrmFukusuJoSentaku::btnOKClick()
{
    if (m_log)
        m_log->writeOperation(kCaption, QStringLiteral("「OK」ボタン"));
    // OK stays disabled while the click is handled, so a second click cannot start the work again.
    m_ok->setEnabled(false);
    if (m_messenger)
        m_messenger->setBusyCursor(true);
    bool closed = false;
    if (!m_ticks->anyTickedInArea()) {
        if (m_messenger) {
            m_messenger->restoreCursor();
            m_messenger->warning(QStringLiteral("どれか１つはチェックをしてください。"));
        }
    } else {
        if (m_store)
            m_store(m_ticks->StoreCourses());
        closed = true;
    }
    if (m_messenger)
        m_messenger->setBusyCursor(false);
    m_ok->setEnabled(true);
    // Closing comes last, after cursor and button are restored, so a dialog that is shown again
    // starts with OK enabled.
    if (closed)
        accept();
    return closed;
}

} // namespace mirvek
