/*
 * Builds the rows of bet extraction conditions, checks a number field when the user leaves it, and
 * copies the whole frame to and from a condition object. The constructor lays out seven rows
 * through addRow, which also ties each range box to updateRanges and each number field to
 * checkField. The Row members keep the widget pointers, and checkField finds out which limits
 * apply by comparing those pointers. toJoken and fromJoken move the texts unparsed, and texts set
 * by fromJoken do not pass through checkField, since Qt reports editingFinished for user input
 * alone.
 */
#include "simulation/ui/extractionframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "base/messenger.h"
#include "app/ui/formutil.h"
#include "race/raceselection.h"
#include "simulation/conditioncheck.h"
#include "simulation/conditionset.h"

namespace mirvek {
namespace {

// The width is measured for six digits plus 12 pixels, while ten characters are accepted, so a
// longer value scrolls inside the field. Digits and the decimal point are the keys let through,
// which leaves range errors for checkField.
QLineEdit *numberField(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAlignment(Qt::AlignRight);
    e->setMaxLength(10);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    acceptOnlyDigits(e, QStringLiteral("."));
    return e;
}

} // namespace

TfraChushutsuJoken::TfraChushutsuJoken(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fraChushutsuJoken"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(3);

    grid->addWidget(new QLabel(QStringLiteral("馬券種類："), this), 0, 0);
    cmbKakeshiki = new QComboBox(this);
    cmbKakeshiki->setObjectName(QStringLiteral("cmbKakeshiki"));
    cmbKakeshiki->addItems(betTypeSelectionList().items);
    grid->addWidget(cmbKakeshiki, 0, 1, 1, 2);
    chkDaiyo = new QCheckBox(QStringLiteral("代用馬券を適用する"), this);
    chkDaiyo->setObjectName(QStringLiteral("chkDaiyo"));
    grid->addWidget(chkDaiyo, 0, 3, 1, 4);

    // The Latin name is the middle part of the object names: "Odds" gives edtOdds1, edtOdds2 and
    // chkOddsRange. The simulation screen looks fields up by these names to set the focus, so a
    // renamed row would no longer be found there.
    addRow(grid, 1, tekichuRitsu, QStringLiteral("的中率"), QStringLiteral("%"), "TekichuRitsu", false);
    addRow(grid, 2, heikinTekichuRitsu, QStringLiteral("平均的中率×"), QString(), "HeikinTekichuRitsu", true);
    addRow(grid, 3, kitaichi, QStringLiteral("期待値"), QStringLiteral("%"), "Kitaichi", false);
    addRow(grid, 4, odds, QStringLiteral("オッズ"), QStringLiteral("倍以上"), "Odds", false);
    addRow(grid, 5, tekichuRitsuGokei, QStringLiteral("的中率合計"), QStringLiteral("%"), "TekichuRitsuGokei", false);
    addRow(grid, 6, tekichuRitsuGokeiTHTR, QStringLiteral("単平均的率×"), QString(), "TekichuRitsuGokeiTHTR", true);
    addRow(grid, 7, kitaichiGokei, QStringLiteral("期待値合計"), QStringLiteral("%"), "KitaichiGokei", false);
    grid->setColumnStretch(7, 1);
    // The range boxes start unticked without sending toggled, so the upper fields would stay
    // visible without this call.
    updateRanges();
}

// Fills the given Row with new widgets owned by the frame. A relative row carries its caption on a
// check box; the other rows use a plain label and leave r.enabled null, so code that walks over
// the rows must not use that pointer unchecked.
void TfraChushutsuJoken::addRow(
    QGridLayout *grid, int row, Row &r, const QString &caption, const QString &unit, const char *name, bool relative)
{
    const QString n = QString::fromLatin1(name);
    if (relative) {
        r.enabled = new QCheckBox(caption, this);
        r.enabled->setObjectName(QStringLiteral("chk") + n);
        grid->addWidget(r.enabled, row, 0);
    } else {
        grid->addWidget(new QLabel(caption, this), row, 0);
    }
    r.from = numberField(this, QStringLiteral("edt") + n + QStringLiteral("1"));
    r.to = numberField(this, QStringLiteral("edt") + n + QStringLiteral("2"));
    // "倍以上" means "times or more" and would read wrongly between two fields, so the middle label
    // becomes "倍～". Other units just gain the mark: "%" gives "%～", and an empty unit gives "～".
    r.between
        = new QLabel(unit == QStringLiteral("倍以上") ? QStringLiteral("倍～") : unit + QStringLiteral("～"), this);
    r.unit = new QLabel(unit, this);
    r.range = new QCheckBox(QStringLiteral("範囲指定"), this);
    r.range->setObjectName(QStringLiteral("chk") + n + QStringLiteral("Range"));
    grid->addWidget(r.from, row, 1);
    grid->addWidget(r.between, row, 2);
    grid->addWidget(r.to, row, 3);
    grid->addWidget(r.unit, row, 4);
    grid->addWidget(r.range, row, 5);
    connect(r.range, &QCheckBox::toggled, this, &TfraChushutsuJoken::updateRanges);
    for (QLineEdit *e : { r.from, r.to })
        connect(e, &QLineEdit::editingFinished, this, [this, e] { checkField(e); });
}

// An empty field means "not given" and passes. Text that does not parse makes within() false
// whatever the bounds, so it is refused by the same branch as a value out of range. True means
// that nothing was changed.
bool TfraChushutsuJoken::checkField(QLineEdit *e)
{
    const QString text = e->text().trimmed();
    if (text.isEmpty())
        return true;
    double v = 0;
    const bool parsed = parseDecimal(text, &v);
    auto within = [&](double lo, double hi) { return parsed && v >= lo && v <= hi; };
    QString message;
    if (e == tekichuRitsu.from || e == tekichuRitsu.to) {
        // The upper field accepts one more than the lower: 101 passes in "to" but is refused in
        // "from". The hit rate total below works the same way with 300 and 301.
        if (!within(0, e == tekichuRitsu.from ? 100 : 101))
            message = QStringLiteral("的中率の値が不正です");
    } else if (e == kitaichi.from || e == kitaichi.to) {
        if (!within(0, 1e18))
            message = QStringLiteral("期待値の値が不正です");
    } else if (e == odds.from || e == odds.to) {
        if (!within(1, 1e18))
            message = QStringLiteral("オッズの値が不正です");
    } else if (e == tekichuRitsuGokei.from || e == tekichuRitsuGokei.to) {
        if (!within(0, e == tekichuRitsuGokei.from ? 300 : 301))
            message = QStringLiteral("的中率合計の値が不正です");
    } else if (e == tekichuRitsuGokeiTHTR.from) {
        if (!within(0, 54))
            message = QStringLiteral("的中率合計（単平均的率×ｎ指定）の値が不正です");
    } else if (e == tekichuRitsuGokeiTHTR.to) {
        if (!within(0, 55))
            message = QStringLiteral("的中率合計（単勝平均的中率×ｎ指定）の値が不正です");
    } else if (e == kitaichiGokei.from || e == kitaichiGokei.to) {
        if (!within(0, 1e18))
            message = QStringLiteral("期待値合計の値が不正です");
    } else if (e == heikinTekichuRitsu.from || e == heikinTekichuRitsu.to) {
        // Both coefficients are read again because their order matters as well as their range. The
        // order is tested when both parse, and equal values are refused: 1.2 and 1.5 pass, 1.2 and
        // 1.2 do not.
        double c1 = 0, c2 = 0;
        const bool has1 = parseDecimal(heikinTekichuRitsu.from->text(), &c1);
        const bool has2 = parseDecimal(heikinTekichuRitsu.to->text(), &c2);
        if (!within(0, 999999.9999) || (has1 && has2 && !(c1 < c2)))
            message = QStringLiteral("平均的中率の指定が不正です");
    }
    if (message.isEmpty())
        return true;
    // The field is emptied before the warning opens. If the message takes the focus and the check
    // runs a second time, it finds an empty text and passes instead of warning again.
    e->clear();
    e->setFocus();
    if (m_messenger)
        m_messenger->warning(message);
    return false;
}

// Hiding an upper field keeps its text, so it returns when the range box is ticked again, and
// toJoken still hands it over beside the range flag.
void TfraChushutsuJoken::updateRanges()
{
    for (Row *r : { &tekichuRitsu, &heikinTekichuRitsu, &kitaichi, &odds, &tekichuRitsuGokei, &tekichuRitsuGokeiTHTR,
             &kitaichiGokei }) {
        const bool range = r->range->isChecked();
        r->to->setVisible(range);
        r->between->setVisible(range);
        // A single odds value is a minimum and reads "5 倍以上"; as a range it reads "2 倍～ 5 倍". In
        // the other rows a "%" label stays visible, while an empty unit label is shown only
        // together with the upper field.
        if (r == &odds)
            r->unit->setText(range ? QStringLiteral("倍") : QStringLiteral("倍以上"));
        else
            r->unit->setVisible(range || !r->unit->text().isEmpty());
    }
}

void TfraChushutsuJoken::toJoken(TSimulationJoken &j) const
{
    j.kakeshikiIndex = cmbKakeshiki->currentIndex();
    j.daiyoEnabled = chkDaiyo->isChecked();
    auto take = [](const Row &r, QString &a, QString &b, bool &range) {
        a = r.from->text();
        b = r.to->text();
        range = r.range->isChecked();
    };
    take(tekichuRitsu, j.tekichuRitsu1, j.tekichuRitsu2, j.tekichuRitsuRange);
    take(kitaichi, j.kitaichi1, j.kitaichi2, j.kitaichiRange);
    take(odds, j.odds1, j.odds2, j.oddsRange);
    take(tekichuRitsuGokei, j.tekichuRitsuGokei1, j.tekichuRitsuGokei2, j.tekichuRitsuGokeiRange);
    take(tekichuRitsuGokeiTHTR, j.tekichuRitsuGokeiTHTR1, j.tekichuRitsuGokeiTHTR2, j.tekichuRitsuGokeiTHTRRange);
    j.tekichuRitsuGokeiTHTREnabled = tekichuRitsuGokeiTHTR.enabled->isChecked();
    take(heikinTekichuRitsu, j.heikinTekichuRitsuKeisu1, j.heikinTekichuRitsuKeisu2, j.heikinTekichuRitsuRange);
    j.heikinTekichuRitsuEnabled = heikinTekichuRitsu.enabled->isChecked();
    take(kitaichiGokei, j.kitaichiGokei1, j.kitaichiGokei2, j.kitaichiGokeiRange);
}

void TfraChushutsuJoken::fromJoken(const TSimulationJoken &j)
{
    // An index past the end of the list selects nothing instead of some other bet type.
    cmbKakeshiki->setCurrentIndex(j.kakeshikiIndex < cmbKakeshiki->count() ? j.kakeshikiIndex : -1);
    chkDaiyo->setChecked(j.daiyoEnabled);
    auto put = [](const Row &r, const QString &a, const QString &b, bool range) {
        r.from->setText(a);
        r.to->setText(b);
        r.range->setChecked(range);
    };
    put(tekichuRitsu, j.tekichuRitsu1, j.tekichuRitsu2, j.tekichuRitsuRange);
    put(kitaichi, j.kitaichi1, j.kitaichi2, j.kitaichiRange);
    put(odds, j.odds1, j.odds2, j.oddsRange);
    put(tekichuRitsuGokei, j.tekichuRitsuGokei1, j.tekichuRitsuGokei2, j.tekichuRitsuGokeiRange);
    put(tekichuRitsuGokeiTHTR, j.tekichuRitsuGokeiTHTR1, j.tekichuRitsuGokeiTHTR2, j.tekichuRitsuGokeiTHTRRange);
    tekichuRitsuGokeiTHTR.enabled->setChecked(j.tekichuRitsuGokeiTHTREnabled);
    put(heikinTekichuRitsu, j.heikinTekichuRitsuKeisu1, j.heikinTekichuRitsuKeisu2, j.heikinTekichuRitsuRange);
    heikinTekichuRitsu.enabled->setChecked(j.heikinTekichuRitsuEnabled);
    put(kitaichiGokei, j.kitaichiGokei1, j.kitaichiGokei2, j.kitaichiGokeiRange);
    // setChecked sends toggled only when the state changes, so this call settles the labels and
    // fields even when the loaded flags equal the old ones.
    updateRanges();
}

} // namespace mirvek
