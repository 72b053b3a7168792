#pragma once

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QWidget;

namespace mirvek {

/**
 * Adds the labelled rows of a race-search group (caption in column 0, the
 * controls in column 1), one grid row each, counting on the caller's row.
 * The simulation screen and the auto-drive screen build the same rows.
 */
class SearchRows
{
public:
    SearchRows(QWidget *box, QGridLayout *grid, int &row);

    QComboBox *combo(const QString &caption, const QString &name, const QStringList &items);

    /**
     * "from ～ to" number fields named edt<n>1 and edt<n>2; with a range box
     * (chk<n>Range) the upper field is enabled only while it is ticked.
     */
    void range(const QString &caption, const QString &n, int chars, QLineEdit *&from, QLineEdit *&to,
        QCheckBox **rangeBox, const QString &unit, const QString &extraKeys = QString());

    /** The four going boxes 良, 稍重, 重, 不良 (chkBabaJotai1–4). */
    void going(QCheckBox *(&boxes)[4]);

private:
    QWidget *m_box;
    QGridLayout *m_grid;
    int &m_row;
};

} // namespace mirvek
