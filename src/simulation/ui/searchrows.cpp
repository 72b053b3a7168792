/*
 * Appends captioned rows of search controls to a grid that the caller owns. The row counter is a
 * reference to the caller's variable, so it must outlive this object, and rows the caller adds
 * itself fit in between as long as they advance the same counter. The order of the calls is
 * therefore the order on screen.
 */
#include "simulation/ui/searchrows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/ui/formutil.h"

namespace mirvek {

SearchRows::SearchRows(QWidget *box, QGridLayout *grid, int &row)
    : m_box(box)
    , m_grid(grid)
    , m_row(row)
{ }

QComboBox *SearchRows::combo(const QString &caption, const QString &name, const QStringList &items)
{
    m_grid->addWidget(new QLabel(caption, m_box), m_row, 0);
    auto *c = new QComboBox(m_box);
    c->setObjectName(name);
    c->addItems(items);
    m_grid->addWidget(c, m_row++, 1);
    return c;
}

// The two fields come back through the pointer references. With a null rangeBox no box is made and
// both fields stay enabled.
void SearchRows::range(const QString &caption, const QString &n, int chars, QLineEdit *&from, QLineEdit *&to,
    QCheckBox **rangeBox, const QString &unit, const QString &extraKeys)
{
    m_grid->addWidget(new QLabel(caption, m_box), m_row, 0);
    auto *h = new QHBoxLayout;
    from = numberEdit(m_box, QStringLiteral("edt") + n + QStringLiteral("1"), chars, extraKeys);
    to = numberEdit(m_box, QStringLiteral("edt") + n + QStringLiteral("2"), chars, extraKeys);
    h->addWidget(from);
    h->addWidget(new QLabel(unit + QStringLiteral("～"), m_box));
    h->addWidget(to);
    h->addWidget(new QLabel(unit, m_box));
    if (rangeBox) {
        *rangeBox = new QCheckBox(QStringLiteral("範囲指定"), m_box);
        (*rangeBox)->setObjectName(QStringLiteral("chk") + n + QStringLiteral("Range"));
        h->addWidget(*rangeBox);
        QLineEdit *upper = to;
        QObject::connect(*rangeBox, &QCheckBox::toggled, upper, &QWidget::setEnabled);
        // A new box is unticked and has sent no signal yet, so the upper field is disabled by hand
        // to match it.
        upper->setEnabled(false);
    }
    h->addStretch();
    m_grid->addLayout(h, m_row++, 1);
}

void SearchRows::going(QCheckBox *(&boxes)[4])
{
    m_grid->addWidget(new QLabel(QStringLiteral("馬場状態"), m_box), m_row, 0);
    auto *h = new QHBoxLayout;
    const QStringList names { QStringLiteral("良"), QStringLiteral("稍重"), QStringLiteral("重"),
        QStringLiteral("不良") };
    for (int i = 0; i < 4; ++i) {
        boxes[i] = new QCheckBox(names[i], m_box);
        // The names count from 1 and the array from 0: boxes[0] is chkBabaJotai1.
        boxes[i]->setObjectName(QStringLiteral("chkBabaJotai%1").arg(i + 1));
        h->addWidget(boxes[i]);
    }
    h->addStretch();
    m_grid->addLayout(h, m_row++, 1);
}

} // namespace mirvek
