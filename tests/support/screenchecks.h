#pragma once

// Checks of what a person can read on a screen at its real size: a column
// that is scrolled out of sight, a label cut to "…", a child window that
// does not fit its main window. For the widget tests of every screen.

#include <QAbstractScrollArea>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStringList>
#include <QTableView>
#include <QWidget>

namespace mirvek::test {

/** The part of a widget that its window shows: clipped by every ancestor (scroll areas included). */
inline QRect visibleRectInWindow(const QWidget *w)
{
    if (!w || !w->isVisible())
        return {};
    QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        r &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
        if (p->isWindow())
            break;
    }
    return r;
}

/** True when the whole widget can be seen without scrolling or resizing. */
inline bool whollyVisible(const QWidget *w)
{
    return w && w->isVisible() && visibleRectInWindow(w).size() == w->size();
}

/**
 * The headers of the columns that are not wholly inside the table's viewport
 * as it stands (scrolled to the left, as a user first sees it). Empty: every
 * column can be read without horizontal scrolling.
 */
inline QStringList columnsOutOfSight(const QTableView *table)
{
    QStringList out;
    const int width = table->viewport()->width();
    const QAbstractItemModel *model = table->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (table->isColumnHidden(c))
            continue;
        const int left = table->columnViewportPosition(c);
        if (left < 0 || left + table->columnWidth(c) > width)
            out << model->headerData(c, Qt::Horizontal).toString();
    }
    return out;
}

/** The texts a chart draws (axis labels, titles) that were cut to "…". */
inline QStringList elidedChartTexts(QChartView *view)
{
    QStringList out;
    const QList<QGraphicsItem *> items = view->scene()->items();
    for (QGraphicsItem *item : items) {
        QString text;
        if (auto *t = qgraphicsitem_cast<QGraphicsTextItem *>(item))
            text = t->toPlainText();
        else if (auto *s = qgraphicsitem_cast<QGraphicsSimpleTextItem *>(item))
            text = s->text();
        if (item->isVisible() && text.contains(QChar(0x2026)))
            out << text;
    }
    return out;
}

/** Every chart text that is drawn (labels and titles), in no particular order. */
inline QStringList chartTexts(QChartView *view)
{
    QStringList out;
    const QList<QGraphicsItem *> items = view->scene()->items();
    for (QGraphicsItem *item : items) {
        if (!item->isVisible())
            continue;
        if (auto *t = qgraphicsitem_cast<QGraphicsTextItem *>(item))
            out << t->toPlainText();
        else if (auto *s = qgraphicsitem_cast<QGraphicsSimpleTextItem *>(item))
            out << s->text();
    }
    return out;
}

/** The child windows of an MDI area whose frame does not lie wholly inside its client area. */
inline QStringList childWindowsOutside(const QMdiArea *area)
{
    QStringList out;
    const QRect client(QPoint(0, 0), area->viewport()->size());
    for (QMdiSubWindow *sub : area->subWindowList()) {
        if (sub->isVisible() && !client.contains(sub->geometry()))
            out << sub->windowTitle();
    }
    return out;
}

} // namespace mirvek::test
