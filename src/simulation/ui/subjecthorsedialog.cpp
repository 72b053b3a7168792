/*
 * Builds the modal "対象馬設定" dialog and carries its edits through a working copy of the condition
 * set. The constructor asks subjectGroups() which rules belong to the bet type and composition,
 * builds one box of fields per rule and fills it from m_work. Pressing OK runs store(), which puts
 * the widget contents back into m_work, then validateSubjectRules(), and copies the rules to
 * m_target if no message comes back. Cancel just rejects, so the target keeps its values. The
 * order of m_groups matters, because a failed check names its group by index.
 */
#include "simulation/ui/subjecthorsedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/messenger.h"
#include "simulation/subjecthorses.h"

namespace mirvek {
namespace {

// The visible width is measured from the given number of zeros in the field's own font plus 14
// pixels, while the text may be 5 characters longer. A rank field with chars = 2 shows about two
// digits but accepts 7 characters, so the length limit is no range check; validation on OK does
// that.
QLineEdit *ruleField(QWidget *parent, const QString &name, int chars)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(chars + 5);
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + 14);
    return e;
}

} // namespace

TfrmBakenSimulationSetting::TfrmBakenSimulationSetting(
    TSimulationJoken *target, int betType, Composition composition, Messenger *messenger, QWidget *parent)
    : QDialog(parent)
    , m_target(target)
    , m_work(target ? *target : TSimulationJoken {})
    , m_betType(betType)
    , m_composition(composition)
    , m_messenger(messenger)
{
    setObjectName(QStringLiteral("frmBakenSimulationSetting"));
    setWindowTitle(QStringLiteral("対象馬設定"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    // Indexed by the numeric value of Composition, so the order here must follow that enum. The
    // mask with 3 keeps the index within these four entries.
    const QString tabTitles[] = { QStringLiteral("通常"), QStringLiteral("流し （馬連・ワイド・馬単・３連単）"),
        QStringLiteral("ボックス"), QStringLiteral("フォーメーション") };
    auto *title = new QLabel(tabTitles[int(composition) & 3], this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    // Must be given m_work and not *m_target: workRule() finds each returned rule by its address
    // inside m_work.
    const std::vector<SubjectGroup> groups = subjectGroups(m_work, betType, composition);
    const std::array<QString, 3> frmCaptions = formationCaptions(betType);
    for (size_t i = 0; i < groups.size(); ++i) {
        GroupEdit g;
        g.rule = workRule(groups[i].rule);
        QString caption = QStringLiteral("構成馬");
        if (composition == Composition::Nagashi)
            caption = i == 0 ? QStringLiteral("軸馬") : QStringLiteral("相手馬");
        else if (composition == Composition::Formation && i < 3)
            caption = frmCaptions[i];
        g.box = new QGroupBox(caption, this);
        auto *grid = new QGridLayout(g.box);
        // Object names count from 1, so the first group holds edtRankFrom1 and the second
        // edtRankFrom2.
        const QString n = QString::number(i + 1);
        g.rankFrom = ruleField(g.box, QStringLiteral("edtRankFrom") + n, 2);
        g.rankTo = ruleField(g.box, QStringLiteral("edtRankTo") + n, 2);
        grid->addWidget(new QLabel(QStringLiteral("指数順位"), g.box), 0, 0);
        grid->addWidget(g.rankFrom, 0, 2);
        grid->addWidget(new QLabel(QStringLiteral("位～"), g.box), 0, 3);
        grid->addWidget(g.rankTo, 0, 4);
        grid->addWidget(new QLabel(QStringLiteral("位"), g.box), 0, 5);
        g.rateKind = new QComboBox(g.box);
        g.rateKind->setObjectName(QStringLiteral("cmbRitsuKubun") + n);
        g.rateKind->addItems({ QStringLiteral("単勝率"), QStringLiteral("連勝率"), QStringLiteral("複勝率") });
        g.rateFrom = ruleField(g.box, QStringLiteral("edtRitsuFrom") + n, 6);
        g.rateTo = ruleField(g.box, QStringLiteral("edtRitsuTo") + n, 6);
        grid->addWidget(g.rateKind, 1, 0, 1, 2);
        grid->addWidget(g.rateFrom, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("%～"), g.box), 1, 3);
        grid->addWidget(g.rateTo, 1, 4);
        grid->addWidget(new QLabel(QStringLiteral("%"), g.box), 1, 5);
        g.average = new QCheckBox(QStringLiteral("単勝平均的中率 × "), g.box);
        g.average->setObjectName(QStringLiteral("chkHeikinTekichuRitsu") + n);
        g.factor1 = ruleField(g.box, QStringLiteral("edtKeisu1_") + n, 6);
        g.factor2 = ruleField(g.box, QStringLiteral("edtKeisu2_") + n, 6);
        grid->addWidget(g.average, 2, 0, 1, 2);
        grid->addWidget(g.factor1, 2, 2);
        grid->addWidget(new QLabel(QStringLiteral("～"), g.box), 2, 3);
        grid->addWidget(g.factor2, 2, 4);
        // The expected-value row exists just for groups with hasEv. In the others evFrom and evTo
        // stay null, which the code filling and reading the fields tests through evFrom alone, so
        // both must be created together.
        if (groups[i].hasEv) {
            g.evFrom = ruleField(g.box, QStringLiteral("edtTanshoKitaichiFrom") + n, 6);
            g.evTo = ruleField(g.box, QStringLiteral("edtTanshoKitaichiTo") + n, 6);
            grid->addWidget(new QLabel(QStringLiteral("単勝期待値"), g.box), 3, 0, 1, 2);
            grid->addWidget(g.evFrom, 3, 2);
            grid->addWidget(new QLabel(QStringLiteral("%～"), g.box), 3, 3);
            grid->addWidget(g.evTo, 3, 4);
            grid->addWidget(new QLabel(QStringLiteral("%"), g.box), 3, 5);
        }
        // Column 6 holds no widget and takes the spare width, which keeps the fields together on
        // the left when the dialog is widened.
        grid->setColumnStretch(6, 1);

        const SubjectHorseRule &r = *g.rule;
        g.rankFrom->setText(r.rankFrom);
        g.rankTo->setText(r.rankTo);
        // A stored kind outside 0 to 2 is shown as the first entry. store() takes the index from
        // the combo box, so pressing OK then replaces the odd value with 0 unless another entry is
        // picked.
        g.rateKind->setCurrentIndex(r.rateKind >= 0 && r.rateKind < 3 ? r.rateKind : 0);
        g.rateFrom->setText(r.rateFrom);
        g.rateTo->setText(r.rateTo);
        g.average->setChecked(r.average);
        g.factor1->setText(r.factor1);
        g.factor2->setText(r.factor2);
        if (g.evFrom) {
            g.evFrom->setText(r.evFrom);
            g.evTo->setText(r.evTo);
        }
        layout->addWidget(g.box);
        // The copy shares the widget and rule pointers. Appending in the order of groups keeps the
        // index in m_groups equal to the one the rule check reports.
        m_groups.push_back(g);
    }
    if (composition == Composition::Nagashi) {
        chkMulti = new QCheckBox(QStringLiteral("マルチ（馬単・３連単のみ有効）"), this);
        chkMulti->setObjectName(QStringLiteral("chkNagashiMulti"));
        chkMulti->setChecked(m_work.nagashiMulti);
        // A disabled box still shows the stored mark and store() still reads it, so opening the
        // dialog for another bet type does not clear the setting.
        chkMulti->setEnabled(betType == 6 || betType == 8);
        layout->addWidget(chkMulti);
    }
    layout->addWidget(new QLabel(QStringLiteral("指数順位は各指数をミックスした後の順位"), this));
    auto *red = new QLabel(QStringLiteral("的中率調整オプション対象外"), this);
    red->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(red);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Goes to btnOKClick() and not straight to accept(), so a failed check can leave the dialog
    // open.
    connect(ok, &QPushButton::clicked, this, &TfrmBakenSimulationSetting::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addStretch();
    layout->addLayout(buttons);
}

// Turns the const pointer from subjectGroups() into a writable one by comparing addresses with the
// seven rules of m_work, without a cast. A pointer that matches none of them yields tsuJo, so the
// result is never null.
SubjectHorseRule *TfrmBakenSimulationSetting::workRule(const SubjectHorseRule *inWork)
{
    SubjectHorseRule *all[] = { &m_work.tsuJo, &m_work.nagashiJiku, &m_work.nagashiAite, &m_work.box, &m_work.frm[0],
        &m_work.frm[1], &m_work.frm[2] };
    for (SubjectHorseRule *r : all)
        if (r == inWork)
            return r;
    return &m_work.tsuJo;
}

// Takes the texts as typed, without checking them. After a refused OK m_work therefore holds the
// refused input, and the next press overwrites it with the current fields.
void TfrmBakenSimulationSetting::store()
{
    for (const GroupEdit &g : m_groups) {
        SubjectHorseRule &r = *g.rule;
        r.rankFrom = g.rankFrom->text();
        r.rankTo = g.rankTo->text();
        r.rateKind = g.rateKind->currentIndex();
        r.rateFrom = g.rateFrom->text();
        r.rateTo = g.rateTo->text();
        r.average = g.average->isChecked();
        r.factor1 = g.factor1->text();
        r.factor2 = g.factor2->text();
        if (g.evFrom) {
            r.evFrom = g.evFrom->text();
            r.evTo = g.evTo->text();
        }
    }
    // Null for every composition but Nagashi; the flag then keeps the value copied from the
    // target.
    if (chkMulti)
        m_work.nagashiMulti = chkMulti->isChecked();
}

void TfrmBakenSimulationSetting::btnOKClick()
{
    store();
    const RuleCheck check = validateSubjectRules(m_work, m_betType, m_composition);
    // An empty message means that the rules passed.
    if (!check.message.isEmpty()) {
        // A message that belongs to no shown group is still reported, just without moving the
        // focus.
        if (check.group >= 0 && size_t(check.group) < m_groups.size()) {
            const GroupEdit &g = m_groups[size_t(check.group)];
            QLineEdit *focus = nullptr;
            switch (check.field) {
            case RuleField::RankFrom:
                focus = g.rankFrom;
                break;
            case RuleField::RankTo:
                focus = g.rankTo;
                break;
            case RuleField::RateFrom:
                focus = g.rateFrom;
                break;
            case RuleField::RateTo:
                focus = g.rateTo;
                break;
            case RuleField::Factor1:
                focus = g.factor1;
                break;
            case RuleField::Factor2:
                focus = g.factor2;
                break;
            case RuleField::EvFrom:
                focus = g.evFrom;
                break;
            case RuleField::EvTo:
                focus = g.evTo;
                break;
            case RuleField::None:
                break;
            }
            // Null for RuleField::None, and also for the expected-value fields of a group built
            // without that row.
            if (focus)
                focus->setFocus();
        }
        if (m_messenger)
            m_messenger->warning(check.message);
        return;
    }
    // Copies the subject-horse members one by one rather than assigning m_work as a whole. The
    // rest of m_work dates from when the dialog was opened, and a full assignment would undo
    // changes made to the target since then.
    if (m_target) {
        m_target->tsuJo = m_work.tsuJo;
        m_target->nagashiJiku = m_work.nagashiJiku;
        m_target->nagashiAite = m_work.nagashiAite;
        m_target->nagashiMulti = m_work.nagashiMulti;
        m_target->box = m_work.box;
        m_target->frm = m_work.frm;
    }
    // Comes last, so a caller that sees the dialog accepted already finds the new rules in the
    // target.
    accept();
}

} // namespace mirvek
