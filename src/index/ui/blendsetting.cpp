/*
 * Builds the dialog that edits the blend percentage of the index families and keeps a running
 * total. Static tables supply a code and caption per ratio; the code is the key that ties an edit
 * in m_edits to its field in the configuration. The constructor creates the widgets and then loads
 * the stored values, every text change recomputes the total, and OK checks the mode and the sum
 * before it writes anything back. The configuration fields stay untouched until both checks have
 * passed, so leaving the dialog earlier loses just the typed text.
 */
#include "index/ui/blendsetting.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/errorlog.h"
#include "base/fixedpoint.h"
#include "base/messenger.h"
#include "app/ui/formutil.h"

namespace mirvek {
namespace {

// One visible ratio line; its place in the array is its row in the grid.
struct RatioRow
{
    // Serves as the key in m_edits and as the suffix of the edit's object name, so it must match a
    // code from TConfig::blendCodes() to be loaded, summed and saved.
    const char *code;
    const char *caption;
};

// The two visible columns, top to bottom.
constexpr RatioRow kLeft[] = {
    { "ARW", "QX☆ARROW!" },
    { "AR2", "QX☆ARROW!2" },
    { "AR3", "QX☆ARROW!3" },
    { "QAC", "QX☆AMBER!CLASSIC" },
    { "TIM", "マイニング　タイム型" },
    { "OPP", "マイニング　対戦型" },
};
constexpr RatioRow kRight[] = {
    { "NPQ", "新ＰＱ値" },
    { "HIT", "探究ＨＩＴ指数" },
    { "RINPOTOK", "輪宝Ｚ（得点）" },
    { "RINPOYTS", "輪宝Ｚ（予想タイム指数）" },
    { "YMB", "ヤマブキ" },
    { "VCR", "VECTOR RUNNER" },
    { "MRW", "MORIWA2指数" },
    { "TMO", "巴指数" },
    { "PLX", "ＰＬＸ指数" },
    { "VTX", "ＶＴＸ指数" },
};
// Bloodline and paper ratios: kept and counted, never shown.
constexpr const char *kHidden[] = { "XBR", "XIN", "XUM", "XKS", "SEN" };

} // namespace

TfrmBlendSetting::TfrmBlendSetting(TConfig *config, Messenger *messenger, TErrorLog *log, QWidget *parent)
    : QDialog(parent)
    , m_config(config)
    , m_messenger(messenger)
    , m_log(log)
{
    setObjectName(QStringLiteral("frmBlendSetting"));
    setWindowTitle(QStringLiteral("指数ブレンド設定"));
    setModal(true);
    resize(634, 301);

    // Registers the edit under its code, which makes it part of the total and of the OK processing
    // whether or not it is visible. The text signal reaches SetRatioGokei, so the total label has
    // to exist before any text is set.
    auto makeEdit = [this](const QString &code) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("edtBlendRatio") + code);
        e->setMaxLength(4);
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 14);
        acceptOnlyDigits(e, QStringLiteral("."));
        connect(e, &QLineEdit::textChanged, this, &TfrmBlendSetting::SetRatioGokei);
        m_edits.insert(code, e);
        return e;
    };

    chkBlendRatio = new QCheckBox(QStringLiteral("各指数をミックスする（比率を設定）"), this);
    chkBlendRatio->setObjectName(QStringLiteral("chkBlendRatio"));
    chkBlendJoken = new QCheckBox(QStringLiteral("条件で指数を採用する"), this);
    chkBlendJoken->setObjectName(QStringLiteral("chkBlendJoken"));
    chkBlendRatio->hide();
    chkBlendJoken->hide();
    // Connected to clicked, which setChecked does not emit, so the two handlers cannot trigger
    // each other. Both boxes can still end up off, a state btnOKClick deals with.
    connect(chkBlendRatio, &QCheckBox::clicked, this, [this] {
        if (chkBlendRatio->isChecked())
            chkBlendJoken->setChecked(false);
    });
    connect(chkBlendJoken, &QCheckBox::clicked, this, [this] {
        if (chkBlendJoken->isChecked())
            chkBlendRatio->setChecked(false);
    });

    auto *totalCaption = new QLabel(QStringLiteral("現在の合計："), this);
    lblRatioGokei = new QLabel(this);
    lblRatioGokei->setObjectName(QStringLiteral("lblRatioGokei"));
    QFont bold = lblRatioGokei->font();
    bold.setBold(true);
    lblRatioGokei->setFont(bold);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(totalCaption);
    totalRow->addWidget(lblRatioGokei);
    totalRow->addStretch();

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // Each call fills three grid columns: caption, edit and percent sign. The left table takes
    // columns 0 to 2 and the right one 4 to 6; column 3 is the gap and column 7 absorbs spare
    // width.
    auto addColumn = [&](const RatioRow *rows, int count, int column) {
        for (int i = 0; i < count; ++i) {
            grid->addWidget(new QLabel(QString::fromUtf8(rows[i].caption), this), i, column);
            grid->addWidget(makeEdit(QString::fromLatin1(rows[i].code)), i, column + 1);
            grid->addWidget(new QLabel(QStringLiteral("%"), this), i, column + 2);
        }
    };
    addColumn(kLeft, int(std::size(kLeft)), 0);
    grid->setColumnMinimumWidth(3, 40);
    addColumn(kRight, int(std::size(kRight)), 4);
    grid->setColumnStretch(7, 1);
    // These edits are not in the grid, but their stored ratios still count towards the 100 that OK
    // demands.
    for (const char *code : kHidden)
        makeEdit(QString::fromLatin1(code))->hide();

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &TfrmBlendSetting::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *buttons = new QHBoxLayout(panel);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chkBlendRatio);
    layout->addWidget(chkBlendJoken);
    layout->addLayout(totalRow);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addWidget(panel);

    // Must come last, since it fills the check boxes, edits and total label created above.
    FormCreate();
}

void TfrmBlendSetting::FormCreate()
{
    if (!m_config)
        return;
    chkBlendRatio->setChecked(m_config->BlendRatioUSE);
    // The second mode is loaded only when the first is off, so at most one box starts checked even
    // if both flags are stored as true.
    if (!m_config->BlendRatioUSE)
        chkBlendJoken->setChecked(m_config->BlendJokenUSE);
    for (const QString &code : TConfig::blendCodes()) {
        if (QLineEdit *e = m_edits.value(code)) {
            if (const QString *value = m_config->blendRatioField(code))
                e->setText(*value);
        }
    }
    // Setting a text equal to the current one emits no signal, so with all ratios empty the label
    // would stay blank without this call.
    SetRatioGokei();
}

double TfrmBlendSetting::GetRatioGokei() const
{
    // Adds in fixed point and converts once at the end, so decimal parts do not pick up rounding
    // errors on the way.
    FixedPoint4 total = 0;
    for (const QString &code : TConfig::blendCodes()) {
        if (const QLineEdit *e = m_edits.value(code))
            total += TConfig::blendRatioValue(e->text());
    }
    return fromFixed(total);
}

void TfrmBlendSetting::SetRatioGokei()
{
    lblRatioGokei->setText(QString::asprintf("%4.1f", GetRatioGokei()) + QStringLiteral("％"));
}

void TfrmBlendSetting::btnOKClick()
{
    if (m_log)
        m_log->writeOperation(windowTitle(), QStringLiteral("「OK」ボタン"));
    // With no mode chosen, the ratio mode is preselected and the dialog stays open; the next OK
    // then goes on to the sum check.
    if (!chkBlendRatio->isChecked() && !chkBlendJoken->isChecked()) {
        chkBlendRatio->setChecked(true);
        chkBlendRatio->setFocus();
        if (m_messenger)
            m_messenger->warning(QStringLiteral("指数の掛け合わせ方を設定してください"));
        return;
    }
    FixedPoint4 total = 0;
    for (const QString &code : TConfig::blendCodes()) {
        if (const QLineEdit *e = m_edits.value(code))
            total += TConfig::blendRatioValue(e->text());
    }
    // The sum matters only in ratio mode. It is compared in fixed point for an exact match: 33.3 +
    // 33.3 + 33.4 passes, while 33.3 three times gives 99.9 and is refused.
    if (chkBlendRatio->isChecked() && total != 100 * kFixedOne) {
        if (m_messenger)
            m_messenger->warning(QStringLiteral("比率の合計は100になるように設定してください"));
        m_edits.value(QStringLiteral("ARW"))->setFocus();
        return;
    }
    if (m_config) {
        m_config->BlendRatioUSE = chkBlendRatio->isChecked();
        m_config->BlendJokenUSE = chkBlendJoken->isChecked();
        for (const QString &code : TConfig::blendCodes()) {
            // The edit is used without a null test, so each code that has a configuration field
            // needs an entry in kLeft, kRight or kHidden.
            if (QString *field = m_config->blendRatioField(code))
                *field = m_edits.value(code)->text();
        }
        m_config->save();
    }
    accept();
}

} // namespace mirvek
