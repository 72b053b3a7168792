/*
 * Helpers shared by the forms for building fields and radio groups, finding an open form and
 * placing a window. numberEdit() relies on acceptOnlyDigits(), which puts one common event filter
 * on every field and stores the extra characters on the field itself, so fields with different
 * rules can share it.
 */
#include "app/ui/formutil.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QRadioButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

namespace mirvek {
namespace {

const char kAcceptedKeys[] = "mirvekAcceptedKeys";

/** One filter for every digit field; each field names its extra characters in a property. */
class DigitKeyFilter : public QObject
{
public:
    using QObject::QObject;
    // Returning true swallows the key press before the field sees it; everything else goes on as
    // usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent *>(event)->text();
            // Backspace, arrows and Ctrl shortcuts carry no text or a control character, so they
            // skip the test and keep working.
            if (!text.isEmpty() && text.at(0).isPrint()) {
                const QChar c = text.at(0);
                const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
                if (!digit && !watched->property(kAcceptedKeys).toString().contains(c))
                    return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void acceptOnlyDigits(QLineEdit *field, const QString &extra)
{
    static DigitKeyFilter *filter = nullptr;
    // Made on first use and owned by the application, which must therefore exist before the first
    // field is set up.
    if (!filter)
        filter = new DigitKeyFilter(QCoreApplication::instance());
    field->setProperty(kAcceptedKeys, extra);
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->installEventFilter(filter);
}

bool isFormOpen(const QString &name)
{
    // Looks at child widgets too, not just top-level windows, so a form embedded in another window
    // is found.
    const QWidgetList all = QApplication::allWidgets();
    for (QWidget *w : all) {
        if (w->objectName() != name)
            continue;
        // Shown and then closed: on its way out.
        if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && !w->isVisible())
            continue;
        // A form that was built but not yet shown also gets here, as its show/hide attribute is
        // still unset.
        return true;
    }
    return false;
}

QLineEdit *numberEdit(QWidget *parent, const QString &name, int chars, const QString &extra, bool filtered)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(chars);
    if (filtered)
        acceptOnlyDigits(e, extra);
    e->setAlignment(Qt::AlignRight);
    // At least two digits wide, so a one-character field does not become too narrow.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(qMax(chars, 2), QLatin1Char('0'))) + 14);
    return e;
}

QButtonGroup *radioGroup(QWidget *box, const QString &name, const QStringList &items, QBoxLayout *layout)
{
    auto *group = new QButtonGroup(box);
    group->setObjectName(name);
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items[i], box);
        r->setObjectName(name + QString::number(i));
        group->addButton(r, i);
        layout->addWidget(r);
    }
    // The list must not be empty, or there is no button 0 to check. Ids equal list positions, so
    // checkedId() gives the index of the chosen item.
    group->button(0)->setChecked(true);
    return group;
}

void centreOn(QWidget *window, const QWidget *other)
{
    QRect area;
    if (other)
        area = other->frameGeometry();
    else if (QScreen *screen = window->screen())
        area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    // An area 1920 wide starting at 0 and a window 400 wide give x = 760.
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

} // namespace mirvek
