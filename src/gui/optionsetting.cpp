/*
 * Shows a modal options dialog that edits a TConfig through a tree on the left and a stack of
 * pages on the right. The constructor builds every page first, then copies the configuration into
 * the widgets, so nothing reaches TConfig while the user types. OK runs validate over the number
 * fields and, only if it passes, writes the fields back, saves the general settings and then the
 * account settings. Cancel just rejects. One check box decides which of two account groups is
 * enabled and which provider codes are stored, and that rule is applied at start, on each click
 * and again on OK.
 */
#include "gui/optionsetting.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

#include "app/config.h"
#include "app/errorlog.h"
#include "base/fixedpoint.h"
#include "base/messenger.h"
#include "app/ui/formutil.h"
#include "app/ui/getdirectory.h"
#include "index/catalogue.h"
#include "platform/shellservices.h"

namespace mirvek {
namespace {

// Empty text, non-digits and values beyond the int range all give 0, because toInt reports them
// through ok. okClicked calls this only after validate has refused such texts, so there a 0 means
// the user entered 0.
int intOrZero(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

double numberOrZero(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Number fields take digits only (ratio fields also "." and "-"), so a word such as "一週間"
// can never be typed where a count of days belongs.
QLineEdit *numberEdit(QWidget *parent, const char *name, int chars, int maxLength = 0, const QString &extra = {})
{
    // The object name equals the member name of the field, so a widget can be found by name with
    // findChild.
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    acceptOnlyDigits(e, extra);
    // A maxLength of 0 means no limit of our own; passing 0 on to setMaxLength would make the
    // field refuse all text.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    e->setAlignment(Qt::AlignRight);
    // The width follows the font: with a digit 7 pixels wide and chars = 5 the field is 7 * 5 + 14
    // = 49 pixels. The 14 is room beyond the digits. chars sets only the width; the length limit
    // is maxLength.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 14);
    return e;
}

// Builds an ID or password field. As in numberEdit, a maxLength of 0 leaves the length alone.
QLineEdit *accountEdit(QWidget *parent, const char *name, int maxLength, bool masked)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    if (masked)
        e->setEchoMode(QLineEdit::Password);
    // Account texts are plain ASCII: no input method.
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    // setInputMethodHints replaces the whole set of hints, including the hidden-text hint that
    // password mode turns on, so that hint is given again for masked fields. This is also why it
    // comes after setEchoMode.
    e->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhPreferLatin | (masked ? Qt::ImhHiddenText : Qt::ImhNone));
    return e;
}

// Makes one radio button per item and gives it its list position as id. These ids are what
// fillFields reads from and okClicked writes to the configuration, so reordering or inserting
// items changes the meaning of values already stored. Buttons are named name + id, for example
// "rdgDenmaWideTekiyo2" for the third.
QButtonGroup *radioGroup(QWidget *box, const char *name, const QStringList &items, QBoxLayout *layout)
{
    auto *group = new QButtonGroup(box);
    group->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items[i], box);
        r->setObjectName(QString::fromLatin1(name) + QString::number(i));
        group->addButton(r, i);
        layout->addWidget(r);
    }
    return group;
}

// An id that no button has, such as 7 in a group of three, leaves the group with nothing checked.
// okClicked relies on this: with no checked button it keeps the stored value instead of replacing
// it.
void setRadio(QButtonGroup *group, int id)
{
    if (QAbstractButton *b = group->button(id))
        b->setChecked(true);
}

// Grey, word-wrapped text for explanations. Only the WindowText colour of the label's own palette
// is changed, so the rest still follows the style.
QLabel *note(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0x44, 0x44, 0x44));
    l->setPalette(p);
    return l;
}

} // namespace

// Builds the whole dialog in one go. The five service pointers may be null: each use in this class
// tests them first, and without a configuration the fields stay blank and OK does nothing.
TfrmOptionSetting::TfrmOptionSetting(
    TConfig *config, TSisu *sisu, Messenger *messenger, TErrorLog *log, ShellServices *shell, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_config(config)
    , m_sisu(sisu)
    , m_messenger(messenger)
    , m_log(log)
    , m_shell(shell)
{
    setObjectName(QStringLiteral("frmOptionSetting"));
    setWindowTitle(QStringLiteral("オプション"));
    setModal(true);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvwOption"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    // The branches cannot be folded by the user; expandAll below opens them once and they stay
    // open.
    m_tree->setItemsExpandable(false);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setFixedWidth(190);
    auto *root = new QTreeWidgetItem(m_tree, { QStringLiteral("環境オプション") });
    // Each item carries its page index in UserRole, and the tree handler reads only that, never
    // the item's text or position.
    root->setData(0, Qt::UserRole, int(Default));
    const QStringList children
        = { QStringLiteral("システム"), QStringLiteral("オッズ設定"), QStringLiteral("馬券シミュレーション"),
              QStringLiteral("単勝率調整"), QStringLiteral("指数の読込先設定"), QStringLiteral("各指数の取得先設定") };
    // Child i stands for page i + 1, since the root takes the first page. showPage uses the
    // inverse, child(page - 1), so the order of this list, of the addWidget calls below and of the
    // Page values must stay the same.
    for (int i = 0; i < children.size(); ++i) {
        auto *item = new QTreeWidgetItem(root, { children[i] });
        item->setData(0, Qt::UserRole, i + 1);
    }
    m_tree->expandAll();

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pgcOption"));
    // The stack index of a page is its Page value, so the order of these calls matters. Every
    // build function also creates the field widgets that fillFields and applyPartnerRule use
    // without a null test, so all of them must run before those two.
    m_pages->addWidget(buildDefaultPage());
    m_pages->addWidget(buildSystemPage());
    m_pages->addWidget(buildOddsPage());
    m_pages->addWidget(buildSimulationPage());
    m_pages->addWidget(buildTanshoPage());
    m_pages->addWidget(buildImportDirPage());
    m_pages->addWidget(buildAccountPage());

    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // A null item (no current entry) or an index outside Default..Accounts falls back to the
        // opening page, so setCurrentIndex always gets a valid index.
        const int page = item ? item->data(0, Qt::UserRole).toInt() : int(Default);
        m_pages->setCurrentIndex(page >= Default && page <= Accounts ? page : int(Default));
    });

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // OK is not tied to accept directly: okClicked calls accept itself, and only once everything
    // has been validated and stored.
    connect(ok, &QPushButton::clicked, this, &TfrmOptionSetting::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *top = new QHBoxLayout;
    top->addWidget(m_tree);
    top->addWidget(m_pages, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // The folder dialog sits behind a callable member, so the browse buttons depend only on its
    // result. A cancelled dialog returns a null QString, which browseFolder tells apart from a
    // chosen but empty path.
    m_chooseFolder = [this](const QString &title, const QString &initial) {
        TfrmGetDirectory chooser(m_config ? m_config->programFolder() : QDir::currentPath(), m_messenger,
            parentWidget() ? parentWidget() : this);
        chooser.prepare(title, initial);
        return chooser.exec() == QDialog::Accepted ? chooser.result() : QString();
    };
    // On cancel getOpenFileName returns a null string; the caller treats any empty result as "keep
    // the present file".
    m_chooseFile = [this](const QString &start) {
        return QFileDialog::getOpenFileName(this, QString(), start, QStringLiteral("サウンド (*.wav)"));
    };

    // The order matters: applyPartnerRule reads the check box and the account fields that
    // fillFields has just set. It must be called by hand because setChecked does not emit clicked,
    // the signal it is connected to.
    fillFields();
    applyPartnerRule();
    showPage(Default);
    adjustSize();
    // The larger of the two is taken for width and height separately: a size hint of 700 x 600
    // gives a window of 760 x 600. Centring comes afterwards because it needs the final size.
    setFixedSize(sizeHint().expandedTo(QSize(760, 540)));
    if (parent)
        centreOn(this, parent);
}

QWidget *TfrmOptionSetting::buildDefaultPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabDefault"));
    auto *title = new QLabel(QStringLiteral("ＭＩＲＶＥＫオプション"), page);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 5);
    f.setBold(true);
    title->setFont(f);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(new QLabel(QStringLiteral("左側のオプションを選択して下さい。"), page));
    layout->addStretch();
    return page;
}

// Fields for logging, retention periods, the tool bar and the commit unit. Only the widgets are
// made here; the limits on their values are enforced in validate.
QWidget *TfrmOptionSetting::buildSystemPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabSystem"));
    auto *layout = new QVBoxLayout(page);

    auto *basic = new QGroupBox(QStringLiteral("基本設定"), page);
    chkLogOutput = new QCheckBox(QStringLiteral("ログを出力する"), basic);
    chkLogOutput->setObjectName(QStringLiteral("chkLogOutput"));
    (new QVBoxLayout(basic))->addWidget(chkLogOutput);
    layout->addWidget(basic);

    auto *autoDelete = new QGroupBox(QStringLiteral("自動削除"), page);
    chkAutoDelete
        = new QCheckBox(QStringLiteral("アプリケーション終了時にログ・速報データの自動削除を行う"), autoDelete);
    chkAutoDelete->setObjectName(QStringLiteral("chkAutoDelete"));
    // No length limit is set on the two retention fields, so a number too large for int can be
    // typed; validate catches it because toInt then fails.
    edtLogHozonKikan = numberEdit(autoDelete, "edtLogHozonKikan", 5);
    edtSokuhoDataHozonKikan = numberEdit(autoDelete, "edtSokuhoDataHozonKikan", 5);
    auto *grid = new QGridLayout(autoDelete);
    grid->addWidget(chkAutoDelete, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("ログ保存期間："), autoDelete), 1, 0);
    grid->addWidget(edtLogHozonKikan, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("日間"), autoDelete), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("速報データ保存期間："), autoDelete), 2, 0);
    grid->addWidget(edtSokuhoDataHozonKikan, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("日間"), autoDelete), 2, 2);
    grid->setColumnStretch(3, 1);
    layout->addWidget(autoDelete);

    auto *ui = new QGroupBox(QStringLiteral("インターフェース"), page);
    chkMainToolBarVisible = new QCheckBox(QStringLiteral("メイン画面のツールバーを表示する"), ui);
    chkMainToolBarVisible->setObjectName(QStringLiteral("chkMainToolBarVisible"));
    (new QVBoxLayout(ui))->addWidget(chkMainToolBarVisible);
    layout->addWidget(ui);

    auto *update = new QGroupBox(QStringLiteral("データ更新オプション"), page);
    // Five digits allow up to 99999, more than the 65535 that can be stored, so the length limit
    // does not replace the range check in validate.
    edtCommitKensuJV = numberEdit(update, "edtCommitKensuJV", 6, 5);
    auto *row = new QHBoxLayout(update);
    row->addWidget(new QLabel(QStringLiteral("コミット（更新確定）単位："), update));
    row->addWidget(edtCommitKensuJV);
    row->addWidget(new QLabel(QStringLiteral("件"), update));
    row->addSpacing(12);
    row->addWidget(note(QStringLiteral("中央・地方競馬データ"), update));
    row->addStretch();
    layout->addWidget(update);
    layout->addStretch();
    return page;
}

// Applied odds values, vote totals and the no-vote option. Both radio groups share one list, so
// ids 0, 1 and 2 mean minimum, middle and maximum in each.
QWidget *TfrmOptionSetting::buildOddsPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabOdds"));
    auto *layout = new QVBoxLayout(page);
    const QStringList range = { QStringLiteral("最小値"), QStringLiteral("中間値"), QStringLiteral("最大値") };

    auto *radios = new QHBoxLayout;
    auto *fuku = new QGroupBox(QStringLiteral("複勝オッズの適用値"), page);
    rdgDenmaFukushoTekiyo = radioGroup(fuku, "rdgDenmaFukushoTekiyo", range, new QHBoxLayout(fuku));
    auto *wide = new QGroupBox(QStringLiteral("ワイド オッズの適用値"), page);
    rdgDenmaWideTekiyo = radioGroup(wide, "rdgDenmaWideTekiyo", range, new QHBoxLayout(wide));
    radios->addWidget(fuku);
    radios->addWidget(wide);
    layout->addLayout(radios);

    auto *totals = new QGroupBox(QStringLiteral("票数合計設定（票数がない予測オッズのみ使用）"), page);
    auto *grid = new QGridLayout(totals);
    const QStringList labels = { QStringLiteral("単勝票数合計"), QStringLiteral("馬連票数合計"),
        QStringLiteral("馬単票数合計"), QStringLiteral("三連複票数合計"), QStringLiteral("三連単票数合計") };
    const char *names[] = { "edtTotalHyosuTansyo", "edtTotalHyosuUmaren", "edtTotalHyosuUmatan",
        "edtTotalHyosuSanrenpuku", "edtTotalHyosuSanrentan" };
    // The index fixes which total a field holds: 0 Tansyo, 1 Umaren, 2 Umatan, 3 Sanrenpuku, 4
    // Sanrentan. The array in fillFields and the indexes in okClicked follow the same order, so a
    // change here must be made in all three places.
    for (int i = 0; i < 5; ++i) {
        // Eleven digits can exceed the int maximum of 2147483647, so validate parses each total
        // again before okClicked converts it.
        edtTotalHyosu[i] = numberEdit(totals, names[i], 12, 11);
        grid->addWidget(new QLabel(labels[i], totals), i, 0);
        grid->addWidget(new QLabel(QStringLiteral("＝"), totals), i, 1);
        grid->addWidget(edtTotalHyosu[i], i, 2);
    }
    grid->setColumnStretch(3, 1);
    layout->addWidget(totals);

    auto *noVotes = new QGroupBox(QStringLiteral("オッズの無投票設定"), page);
    chkSetMaxOddsSanrentan = new QCheckBox(QStringLiteral("３連単オッズが無投票のときは最大値を設定"), noVotes);
    chkSetMaxOddsSanrentan->setObjectName(QStringLiteral("chkSetMaxOddsSanrentan"));
    (new QVBoxLayout(noVotes))->addWidget(chkSetMaxOddsSanrentan);
    layout->addWidget(noVotes);
    layout->addStretch();
    return page;
}

// Options for the end sound, for rounding and for counting hits, together with the two buttons
// that pick and play the sound file.
QWidget *TfrmOptionSetting::buildSimulationPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabSimulation"));
    auto *layout = new QVBoxLayout(page);

    auto *sound = new QGroupBox(QStringLiteral("馬券シミュレーション オプション"), page);
    chkSimulationEndSound = new QCheckBox(QStringLiteral("シミュレーション終了時に音を鳴らす"), sound);
    chkSimulationEndSound->setObjectName(QStringLiteral("chkSimulationEndSound"));
    edtSimulationEndSoundFileName = new QLineEdit(sound);
    edtSimulationEndSoundFileName->setObjectName(QStringLiteral("edtSimulationEndSoundFileName"));
    auto *change = new QPushButton(QStringLiteral("変更..."), sound);
    change->setObjectName(QStringLiteral("btnSoundChange"));
    auto *play = new QPushButton(sound);
    play->setObjectName(QStringLiteral("btnSoundPlay"));
    play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    play->setToolTip(QStringLiteral("再生"));
    connect(change, &QPushButton::clicked, this, [this] {
        const QString current = edtSimulationEndSoundFileName->text();
        // The chooser opens in the folder of the present file. Empty text is handled apart because
        // QFileInfo would turn it into the current working directory.
        const QString start = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
        const QString picked = m_chooseFile ? m_chooseFile(start) : QString();
        // A cancelled choice leaves the field as it was. A chosen path is stored in absolute form,
        // so it does not depend on the working directory at a later start.
        if (!picked.isEmpty())
            edtSimulationEndSoundFileName->setText(QFileInfo(picked).absoluteFilePath());
    });
    // Plays what the field holds now, not what is stored, so a sound can be tried before pressing
    // OK.
    connect(play, &QPushButton::clicked, this, [this] {
        if (m_shell)
            m_shell->playSound(edtSimulationEndSoundFileName->text());
    });
    auto *grid = new QGridLayout(sound);
    grid->addWidget(chkSimulationEndSound, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("WAVファイル："), sound), 1, 0);
    grid->addWidget(edtSimulationEndSoundFileName, 1, 1);
    grid->addWidget(change, 1, 2);
    grid->addWidget(play, 1, 3);
    grid->setColumnStretch(1, 1);
    layout->addWidget(sound);

    auto *haibun = new QGroupBox(QStringLiteral("的中率買いオプション"), page);
    // The ids written to the configuration follow the list: 0 rounds amounts below 100 yen up, 1
    // rounds them down, 2 rounds to the nearest.
    rdgHaibunTekichuRitsuKubun = radioGroup(haibun, "rdgHaibunTekichuRitsuKubun",
        { QStringLiteral("100円未満を切り上げ"), QStringLiteral("100円未満を切り捨て"),
            QStringLiteral("100円未満を四捨五入") },
        new QVBoxLayout(haibun));
    layout->addWidget(haibun);

    auto *race = new QGroupBox(QStringLiteral("レース的中率オプション"), page);
    chkRaceTekichuRitsu100
        = new QCheckBox(QStringLiteral("１レースあたり、複数的中していてもレース的中数は１とする"), race);
    chkRaceTekichuRitsu100->setObjectName(QStringLiteral("chkRaceTekichuRitsu100"));
    (new QVBoxLayout(race))->addWidget(chkRaceTekichuRitsu100);
    layout->addWidget(race);
    layout->addStretch();
    return page;
}

// The group is put together by hand instead of through radioGroup, because buttons 1 and 2 share a
// grid row with their number field and the text after it. The ids 0 to 2 are again the stored
// values.
QWidget *TfrmOptionSetting::buildTanshoPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabTanshoRitsu"));
    auto *layout = new QVBoxLayout(page);
    auto *box = new QGroupBox(QStringLiteral("単勝率調整オプション"), page);
    rdgTanshoRitsuChoseiOption = new QButtonGroup(box);
    rdgTanshoRitsuChoseiOption->setObjectName(QStringLiteral("rdgTanshoRitsuChoseiOption"));
    auto *r0 = new QRadioButton(QStringLiteral("使用しない"), box);
    auto *r1 = new QRadioButton(QStringLiteral("平均的中率 ×"), box);
    auto *r2 = new QRadioButton(QStringLiteral("単勝率 ×"), box);
    r0->setObjectName(QStringLiteral("rdoTanshoRitsuChosei0"));
    r1->setObjectName(QStringLiteral("rdoTanshoRitsuChosei1"));
    r2->setObjectName(QStringLiteral("rdoTanshoRitsuChosei2"));
    rdgTanshoRitsuChoseiOption->addButton(r0, 0);
    rdgTanshoRitsuChoseiOption->addButton(r1, 1);
    rdgTanshoRitsuChoseiOption->addButton(r2, 2);
    // Both coefficients may be negative, so "-" is accepted beside the point; the minimum rate
    // further down accepts only the point.
    edtTanshoRitsuGensanKeisu = numberEdit(box, "edtTanshoRitsuGensanKeisu", 7, 0, QStringLiteral(".-"));
    edtTanshoRitsuGosaHosei = numberEdit(box, "edtTanshoRitsuGosaHosei", 7, 0, QStringLiteral(".-"));
    auto *grid = new QGridLayout(box);
    grid->addWidget(r0, 0, 0);
    grid->addWidget(r1, 1, 0);
    grid->addWidget(edtTanshoRitsuGensanKeisu, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("を誤差として単勝率から減算する"), box), 1, 2);
    grid->addWidget(r2, 2, 0);
    grid->addWidget(edtTanshoRitsuGosaHosei, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("を誤差補正した単勝率として扱う"), box), 2, 2);
    grid->setColumnStretch(3, 1);
    layout->addWidget(box);

    edtMinTanshoRitsu = numberEdit(page, "edtMinTanshoRitsu", 7, 0, QStringLiteral("."));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("最低単勝率"), page));
    row->addWidget(edtMinTanshoRitsu);
    row->addWidget(new QLabel(QStringLiteral("％"), page));
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

// Adds one path field with its browse button to a group. The group must already have a
// QGridLayout, since the cast is unchecked, and the caller picks a row that is still free.
QLineEdit *TfrmOptionSetting::folderRow(QWidget *group, const char *name, const QString &title, int row)
{
    auto *grid = static_cast<QGridLayout *>(group->layout());
    auto *edit = new QLineEdit(group);
    edit->setObjectName(QString::fromLatin1(name));
    auto *browse = new QPushButton(QStringLiteral("参照"), group);
    // mid(3) drops the "edt" prefix: "edtImportDirYMB" gives a button called
    // "btnBrowseImportDirYMB". Names passed in therefore need a three-letter prefix.
    browse->setObjectName(QStringLiteral("btnBrowse") + QString::fromLatin1(name).mid(3));
    // The lambda keeps its own copies of the field pointer and the title, so one handler serves
    // every row and each button acts on its own field.
    connect(browse, &QPushButton::clicked, this, [this, edit, title] { browseFolder(edit, title); });
    grid->addWidget(edit, row, 0);
    grid->addWidget(browse, row, 1);
    return edit;
}

QWidget *TfrmOptionSetting::buildImportDirPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabImportDir"));
    auto *layout = new QVBoxLayout(page);
    // Makes a box whose grid has the explanation in row 0 across both columns. This is the
    // QGridLayout that folderRow expects, and the reason why field rows start at 1.
    auto group = [page, layout](const QString &title, const QString &explanation) {
        auto *box = new QGroupBox(title, page);
        auto *grid = new QGridLayout(box);
        grid->addWidget(note(explanation, box), 0, 0, 1, 2);
        grid->setColumnStretch(0, 1);
        layout->addWidget(box);
        return box;
    };

    QGroupBox *rinpo = group(QStringLiteral("輪宝Ｚのデータベースフォルダの選択"),
        QStringLiteral("輪宝Ｚの「データベースの情報」→「メインデータベース情報」に表示されるフォルダ"
                       "（RinpoZ.mdb のあるフォルダ）です。\n例：~/Documents/RinpoZ/DB"));
    edtImportDirRINPO = folderRow(rinpo, "edtImportDirRINPO", QStringLiteral("輪宝Ｚのデータベースフォルダの選択"), 1);
    // The first group holds two folders, so a caption goes into row 2 and the second field into
    // row 3.
    static_cast<QGridLayout *>(rinpo->layout())->addWidget(new QLabel(QStringLiteral("ばんえい用など"), rinpo), 2, 0);
    edtImportDirRINPOBAN
        = folderRow(rinpo, "edtImportDirRINPOBAN", QStringLiteral("輪宝Ｚのばんえい用データベースフォルダの選択"), 3);

    QGroupBox *ymb = group(QStringLiteral("ヤマブキの一括予想出力先フォルダの選択"),
        QStringLiteral("ヤマブキの「一括予想」で出力先に指定したフォルダです。\n例：~/Documents/Yamabuki/Yoso"));
    edtImportDirYMB = folderRow(ymb, "edtImportDirYMB", QStringLiteral("ヤマブキの一括予想出力先フォルダの選択"), 1);

    QGroupBox *vcr = group(QStringLiteral("VECTOR RUNNERの今回指数出力先フォルダの選択"),
        QStringLiteral(
            "VECTOR RUNNERの「今回指数」の出力先に指定したフォルダです。\n例：~/Documents/VectorRunner/Output"));
    edtImportDirVCR
        = folderRow(vcr, "edtImportDirVCR", QStringLiteral("VECTOR RUNNERの一括予想出力先フォルダの選択"), 1);
    layout->addStretch();
    return page;
}

// Builds the two account groups and collects their widgets in m_makerWidgets and m_partnerWidgets.
// applyPartnerRule enables one list and disables the other, so a widget added here without going
// into a list would stay enabled in both states.
QWidget *TfrmOptionSetting::buildAccountPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabAccounts"));
    auto *layout = new QVBoxLayout(page);
    chkNinshoTankyu = new QCheckBox(QStringLiteral("以下の指数を競馬探究録ＷＥＢから取得する"), page);
    chkNinshoTankyu->setObjectName(QStringLiteral("chkNinshoTankyu"));
    // clicked fires only for user action, so setting the box from code does not run the rule; the
    // constructor and okClicked call it themselves.
    connect(chkNinshoTankyu, &QCheckBox::clicked, this, &TfrmOptionSetting::applyPartnerRule);
    layout->addWidget(new QLabel(QStringLiteral("QX☆ARROW!、QX☆AMBER!CLASSIC、探究HIT指数、新ＰＱ値、外部指数"), page));
    layout->addWidget(chkNinshoTankyu);
    layout->addWidget(note(QStringLiteral("※MORIWA2指数、巴指数、ＰＬＸ指数、ＶＴＸ指数は競馬探究録ＷＥＢのみ"), page));

    auto *maker = new QGroupBox(QStringLiteral("各指数取得先設定"), page);
    auto *grid = new QGridLayout(maker);
    edtTalvorinID = accountEdit(maker, "edtTalvorinID", 0, false);
    edtTalvorinPass = accountEdit(maker, "edtTalvorinPass", 12, true);
    edtMultiCrossID = accountEdit(maker, "edtMultiCrossID", 0, false);
    edtMultiCrossPass = accountEdit(maker, "edtMultiCrossPass", 12, true);
    // Places a widget and records it in one step, which keeps the grid and the list used for
    // enabling in agreement.
    auto add = [this, maker, grid](QWidget *w, int row, int col, int span = 1) {
        grid->addWidget(w, row, col, 1, span);
        m_makerWidgets << w;
        Q_UNUSED(maker);
    };
    add(new QLabel(QStringLiteral("●QX☆ARROW!、QX☆AMBER!CLASSIC、新ＰＱ値、探究HIT指数"), maker), 0, 0, 3);
    add(new QLabel(QStringLiteral("・翠嶺馬券塾サイト"), maker), 1, 0);
    add(new QLabel(QStringLiteral("メールアドレス："), maker), 1, 1);
    add(edtTalvorinID, 1, 2);
    add(new QLabel(QStringLiteral("パスワード："), maker), 2, 1);
    add(edtTalvorinPass, 2, 2);
    add(new QLabel(QStringLiteral("●探究HIT指数"), maker), 3, 0, 3);
    add(new QLabel(QStringLiteral("・マルチクロスサイト"), maker), 4, 0);
    add(new QLabel(QStringLiteral("メールアドレス："), maker), 4, 1);
    add(edtMultiCrossID, 4, 2);
    add(new QLabel(QStringLiteral("パスワード："), maker), 5, 1);
    add(edtMultiCrossPass, 5, 2);
    grid->setColumnStretch(2, 1);
    layout->addWidget(maker);

    auto *partner = new QGroupBox(QStringLiteral("各指数取得先設定"), page);
    auto *pgrid = new QGridLayout(partner);
    edtTankyuID = accountEdit(partner, "edtTankyuID", 8, false);
    edtTankyuPass = accountEdit(partner, "edtTankyuPass", 8, true);
    const QList<QWidget *> partnerWidgets
        = { new QLabel(QStringLiteral("・競馬探究録WEB"), partner), new QLabel(QStringLiteral("ID："), partner),
              edtTankyuID, new QLabel(QStringLiteral("パスワード："), partner), edtTankyuPass };
    pgrid->addWidget(partnerWidgets[0], 0, 0);
    pgrid->addWidget(partnerWidgets[1], 0, 1);
    pgrid->addWidget(partnerWidgets[2], 0, 2);
    pgrid->addWidget(partnerWidgets[3], 1, 1);
    pgrid->addWidget(partnerWidgets[4], 1, 2);
    pgrid->setColumnStretch(3, 1);
    m_partnerWidgets = partnerWidgets;
    layout->addWidget(partner);
    layout->addStretch();
    return page;
}

// Copies the configuration into the widgets; okClicked is the way back, so a new setting needs a
// line in both. Without a configuration it returns at once and leaves the fields blank.
void TfrmOptionSetting::fillFields()
{
    if (!m_config)
        return;
    const TConfig &c = *m_config;
    chkLogOutput->setChecked(c.LogOutput);
    chkAutoDelete->setChecked(c.AutoDelete);
    edtLogHozonKikan->setText(QString::number(c.LogHozonKikan));
    edtSokuhoDataHozonKikan->setText(QString::number(c.SokuhoDataHozonKikan));
    chkMainToolBarVisible->setChecked(c.MainToolBarVisible);
    edtCommitKensuJV->setText(QString::number(c.CommitKensuJV));
    chkSimulationEndSound->setChecked(c.SimulationEndSound);
    edtSimulationEndSoundFileName->setText(c.SimulationEndSoundFileName);
    setRadio(rdgHaibunTekichuRitsuKubun, c.HaibunTekichuRitsuKubun);
    chkRaceTekichuRitsu100->setChecked(c.RaceTekichuRitsu100);
    setRadio(rdgDenmaFukushoTekiyo, c.DenmaFukushoTekiyo);
    setRadio(rdgDenmaWideTekiyo, c.DenmaWideTekiyo);
    // Same order as the fields made in buildOddsPage.
    const int totals[5]
        = { c.TotalHyosuTansyo, c.TotalHyosuUmaren, c.TotalHyosuUmatan, c.TotalHyosuSanrenpuku, c.TotalHyosuSanrentan };
    for (int i = 0; i < 5; ++i)
        edtTotalHyosu[i]->setText(QString::number(totals[i]));
    chkSetMaxOddsSanrentan->setChecked(c.SetMaxOddsSanrentan);
    setRadio(rdgTanshoRitsuChoseiOption, c.TanshoRitsuChoseiOption);
    edtTanshoRitsuGensanKeisu->setText(fixedToText(c.TanshoRitsuGensanKeisu));
    edtTanshoRitsuGosaHosei->setText(fixedToText(c.TanshoRitsuGosaHosei));
    edtMinTanshoRitsu->setText(fixedToText(c.MinTanshoRitsu));
    edtImportDirRINPO->setText(c.ImportDirRINPO);
    edtImportDirRINPOBAN->setText(c.ImportDirRINPOBAN);
    edtImportDirYMB->setText(c.ImportDirYMB);
    edtImportDirVCR->setText(c.ImportDirVCR);
    chkNinshoTankyu->setChecked(c.NinshoTankyu);
    edtTalvorinID->setText(c.TalvorinID);
    edtTalvorinPass->setText(c.TalvorinPass);
    edtMultiCrossID->setText(c.MultiCrossID);
    edtMultiCrossPass->setText(c.MultiCrossPass);
    edtTankyuID->setText(c.TankyuID);
    edtTankyuPass->setText(c.TankyuPass);
    m_arrowProvider = c.ArrowDataProvider;
    m_gaibuProvider = c.GaibuSisuDataProvider;
}

// Derives the two provider codes from the check box and enables the matching account group.
// Checked gives "1" for both. Unchecked gives "2" for m_arrowProvider, while m_gaibuProvider
// depends on the MultiCross account. Only members and widgets change here; okClicked copies the
// codes to the configuration.
void TfrmOptionSetting::applyPartnerRule()
{
    const bool partner = chkNinshoTankyu->isChecked();
    if (partner) {
        m_arrowProvider = QStringLiteral("1");
        m_gaibuProvider = QStringLiteral("1");
    } else {
        m_arrowProvider = QStringLiteral("2");
        // Both parts of the account are needed: an ID with an empty password still gives "2", and
        // only when both are filled does it become "3". Typing in these fields does not run this
        // method, which is why okClicked calls it once more.
        const bool multiCross = !edtMultiCrossID->text().isEmpty() && !edtMultiCrossPass->text().isEmpty();
        m_gaibuProvider = multiCross ? QStringLiteral("3") : QStringLiteral("2");
    }
    // as_const keeps the range loop from detaching the Qt list, which would copy it if it were
    // shared.
    for (QWidget *w : std::as_const(m_partnerWidgets))
        w->setEnabled(partner);
    for (QWidget *w : std::as_const(m_makerWidgets))
        w->setEnabled(!partner);
}

// The cast holds because the pages were added to the stack in the order of the Page values.
TfrmOptionSetting::Page TfrmOptionSetting::currentPage() const
{
    return Page(m_pages->currentIndex());
}

// Switches the page from code and brings the tree selection into line with it. Used at start and
// by validate to reveal a refused field.
void TfrmOptionSetting::showPage(Page page)
{
    m_pages->setCurrentIndex(int(page));
    QTreeWidgetItem *root = m_tree->topLevelItem(0);
    QTreeWidgetItem *item = page == Default ? root : root->child(int(page) - 1);
    // The page is already set, so the tree's signals are blocked while its selection follows;
    // otherwise currentItemChanged would set the page a second time.
    const QSignalBlocker block(m_tree);
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
}

// Checks the number fields whose bad values must not be stored and stops at the first one refused.
// It changes no setting, so okClicked can drop out afterwards with the configuration untouched.
// The ratio fields are not checked here: numberOrZero reads them, with 0 for unreadable text.
bool TfrmOptionSetting::validate()
{
    // The page is shown before the focus is set, because a field on a hidden page cannot take the
    // focus. Selecting the text lets the user type over it once the warning is closed. It returns
    // false so that callers can write "return refuse(...)".
    auto refuse = [this](Page page, QLineEdit *field, const QString &message) {
        showPage(page);
        field->setFocus();
        field->selectAll();
        if (m_messenger)
            m_messenger->warning(message);
        return false;
    };
    bool ok = false;
    // A retention period that is not a number would be stored as 0 days and, with automatic deletion
    // on, delete every log at the next exit: refuse it instead.
    const std::pair<QLineEdit *, QString> periods[] = {
        { edtLogHozonKikan, QStringLiteral("ログ保存期間") },
        { edtSokuhoDataHozonKikan, QStringLiteral("速報データ保存期間") },
    };
    for (const auto &[field, name] : periods) {
        // ok is false for empty text and for numbers beyond int, so both are refused; 0 days is
        // allowed.
        const int days = field->text().trimmed().toInt(&ok);
        if (!ok || days < 0)
            return refuse(System, field, name + QStringLiteral("には0以上の整数（日数）を入力する必要があります"));
    }
    // Parsed wider than the stored type, so that a value such as 70000 is read in full and gets
    // the "65535 or less" message. Converted straight to 16 bits it would wrap to 70000 - 65536 =
    // 4464.
    const qlonglong commit = edtCommitKensuJV->text().trimmed().toLongLong(&ok);
    if (!ok || commit <= 0)
        return refuse(System, edtCommitKensuJV, QStringLiteral("1以上の整数を入力する必要があります"));
    // The commit unit is stored in 16 bits and the vote totals as integers:
    // refuse what does not fit before anything is copied.
    if (commit > 65535)
        return refuse(System, edtCommitKensuJV, QStringLiteral("65535以下の整数を入力する必要があります"));
    for (QLineEdit *e : edtTotalHyosu) {
        // Only the ok flag matters; the number is discarded and parsed again in okClicked. For
        // instance 2147483647 passes, while 2147483648 and empty text are refused.
        e->text().trimmed().toInt(&ok);
        if (!ok)
            return refuse(Odds, e, QStringLiteral("票数合計には整数を入力する必要があります"));
    }
    return true;
}

// Writes the dialog back in a fixed order: validate, general settings, provider codes, save, then
// accounts. If validation fails the dialog stays open and nothing has been written.
void TfrmOptionSetting::okClicked()
{
    if (!m_config)
        return;
    if (!validate())
        return;
    TConfig &c = *m_config;
    bool changed = false;
    // Assigns only on a real difference and notes it in changed. The value is first cast to the
    // setting's own type, so an int from a field can be compared with a narrower setting; the
    // range checks in validate ensure that this cast loses nothing.
    auto store = [&changed](auto &setting, auto value) {
        using T = std::decay_t<decltype(setting)>;
        const T v = static_cast<T>(value);
        if (setting != v) {
            setting = v;
            changed = true;
        }
    };
    // Compares as double and converts to fixed point only when storing, so the fixed value is not
    // rewritten while the number is the same. Digits finer than the fixed type can hold count as a
    // change.
    auto storeRatio = [&changed](FixedPoint4 &setting, const QString &text) {
        const double v = numberOrZero(text);
        if (v != fromFixed(setting)) {
            setting = toFixed(v);
            changed = true;
        }
    };
    // checkedId is -1 when no button is checked, which happens if the stored value matched none of
    // them. The present value is then kept, so pressing OK does not overwrite it.
    auto radio = [](QButtonGroup *g, int current) { return g->checkedId() >= 0 ? g->checkedId() : current; };

    store(c.LogOutput, chkLogOutput->isChecked());
    store(c.AutoDelete, chkAutoDelete->isChecked());
    store(c.LogHozonKikan, intOrZero(edtLogHozonKikan->text()));
    store(c.SokuhoDataHozonKikan, intOrZero(edtSokuhoDataHozonKikan->text()));
    store(c.MainToolBarVisible, chkMainToolBarVisible->isChecked());
    store(c.CommitKensuJV, edtCommitKensuJV->text().trimmed().toInt());
    store(c.SimulationEndSound, chkSimulationEndSound->isChecked());
    store(c.SimulationEndSoundFileName, edtSimulationEndSoundFileName->text());
    store(c.HaibunTekichuRitsuKubun, radio(rdgHaibunTekichuRitsuKubun, c.HaibunTekichuRitsuKubun));
    store(c.RaceTekichuRitsu100, chkRaceTekichuRitsu100->isChecked());
    store(c.DenmaFukushoTekiyo, radio(rdgDenmaFukushoTekiyo, c.DenmaFukushoTekiyo));
    store(c.DenmaWideTekiyo, radio(rdgDenmaWideTekiyo, c.DenmaWideTekiyo));
    store(c.TotalHyosuTansyo, edtTotalHyosu[0]->text().trimmed().toInt());
    store(c.TotalHyosuUmaren, edtTotalHyosu[1]->text().trimmed().toInt());
    store(c.TotalHyosuUmatan, edtTotalHyosu[2]->text().trimmed().toInt());
    store(c.TotalHyosuSanrenpuku, edtTotalHyosu[3]->text().trimmed().toInt());
    store(c.TotalHyosuSanrentan, edtTotalHyosu[4]->text().trimmed().toInt());
    store(c.SetMaxOddsSanrentan, chkSetMaxOddsSanrentan->isChecked());
    store(c.TanshoRitsuChoseiOption, radio(rdgTanshoRitsuChoseiOption, c.TanshoRitsuChoseiOption));
    storeRatio(c.TanshoRitsuGensanKeisu, edtTanshoRitsuGensanKeisu->text());
    storeRatio(c.TanshoRitsuGosaHosei, edtTanshoRitsuGosaHosei->text());
    storeRatio(c.MinTanshoRitsu, edtMinTanshoRitsu->text());
    store(c.ImportDirRINPO, edtImportDirRINPO->text());
    store(c.ImportDirRINPOBAN, edtImportDirRINPOBAN->text());
    store(c.ImportDirYMB, edtImportDirYMB->text());
    store(c.ImportDirVCR, edtImportDirVCR->text());
    // Handled outside store because a change here has a side effect beyond the assignment.
    if (chkNinshoTankyu->isChecked() != c.NinshoTankyu) {
        // Another service answers for the indexes now: its account must be checked again.
        if (m_sisu)
            m_sisu->resetAcceptanceMarks();
        c.NinshoTankyu = chkNinshoTankyu->isChecked();
        changed = true;
    }

    // Run again because the account fields may have been edited since the last click on the check
    // box, and the MultiCross fields decide between "2" and "3". It must come before the
    // comparison below, which reads the two codes it sets.
    applyPartnerRule();
    if (changed || m_arrowProvider != c.ArrowDataProvider || m_gaibuProvider != c.GaibuSisuDataProvider) {
        c.ArrowDataProvider = m_arrowProvider;
        c.GaibuSisuDataProvider = m_gaibuProvider;
    }
    // Runs on every accepted OK, and before the account texts are copied into c; those are written
    // by saveIndexAccounts below.
    c.save();

    bool accounts = false;
    // Has its own flag so that the account write is skipped when no ID or password differs. Texts
    // are compared and stored exactly as typed, without trimming.
    auto storeAccount = [&accounts](QString &setting, const QLineEdit *field) {
        if (setting != field->text()) {
            setting = field->text();
            accounts = true;
        }
    };
    storeAccount(c.TalvorinID, edtTalvorinID);
    storeAccount(c.TalvorinPass, edtTalvorinPass);
    storeAccount(c.TankyuID, edtTankyuID);
    storeAccount(c.TankyuPass, edtTankyuPass);
    storeAccount(c.MultiCrossID, edtMultiCrossID);
    storeAccount(c.MultiCrossPass, edtMultiCrossPass);
    // New account data makes earlier acceptance marks stale, so they are reset before the write.
    // The busy cursor is switched off straight after the call, whatever its result, so it cannot
    // remain on.
    if (accounts) {
        if (m_sisu)
            m_sisu->resetAcceptanceMarks();
        if (m_messenger)
            m_messenger->setBusyCursor(true);
        QString error;
        const bool saved = c.saveIndexAccounts(&error);
        if (m_messenger)
            m_messenger->setBusyCursor(false);
        // A failed write goes to the log with the error text and does not hold the dialog open; c
        // keeps the new account values in memory.
        if (!saved && m_log)
            m_log->error(-999, QStringLiteral("オプション設定 - 認証IDレジストリ登録"), QString(), error);
    }
    accept();
}

// Lets the user pick a folder for one field and then checks what the field holds. The check also
// runs after a cancel, so a path typed earlier is tested too.
void TfrmOptionSetting::browseFolder(QLineEdit *field, const QString &title)
{
    if (m_chooseFolder) {
        const QString chosen = m_chooseFolder(title, field->text());
        // isNull rather than isEmpty: null means cancelled and leaves the field alone, while an
        // empty but non-null result clears it.
        if (!chosen.isNull())
            field->setText(chosen);
    }
    // Only a warning: the text stays in the field and OK will store it. An empty field is accepted
    // without a message, as no folder has been given.
    if (!field->text().isEmpty() && !QFileInfo(field->text()).isDir() && m_messenger)
        m_messenger->warning(QStringLiteral("指定されたフォルダは存在しません"));
}

} // namespace mirvek
