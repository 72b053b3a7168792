/*
 * Shows a modal dialog for editing the automatic-run settings on three tabs, with the widgets as
 * the working copy of one shared TAutoHandleConfig. The constructor builds and connects the
 * widgets, then load() copies the configuration into them. Edits stay on screen until the OK
 * handler has passed its checks and calls store(), so cancelling leaves the configuration as it
 * was. The test-mail handler takes the mail values from the screen without storing them. Enabled
 * states follow from a few check boxes through updateDependents(), which runs after loading and
 * again when one of those boxes changes.
 */
#include "autovote/ui/autohandleoption.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/errorlog.h"
#include "app/ui/formutil.h"
#include "autovote/autohandleconfig.h"
#include "base/messenger.h"
#include "autovote/autoreport.h"
#include "autovote/iso2022jp.h"
#include "autovote/mailtext.h"
#include "autovote/smtpsend.h"
#include "base/clock.h"

namespace mirvek {
namespace {

// Serves as both the window title and the caption of the operation-log entries, so changing it
// changes the log too.
const QString kCaption = QStringLiteral("自動運転 設定");

// The length limit also bounds the value: two characters reach 99 at most, which is why store()
// can narrow the retry fields to quint8 without losing anything.
QLineEdit *digits(QWidget *parent, const char *name, int chars)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(chars);
    e->setAlignment(Qt::AlignRight);
    acceptOnlyDigits(e);
    // Room for the widest content in zeros of the current font plus 14 pixels for frame and
    // margins. The qMax keeps a one-digit field as wide as a two-digit one.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(qMax(chars, 2), QLatin1Char('0'))) + 14);
    return e;
}

QLineEdit *text(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QCheckBox *check(QWidget *parent, const char *name, const QString &caption)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// N comes from the array passed in, so the loop fills the array exactly. The captions are indexed
// without a check and must number at least N. Button i has id i and a name ending in i, the same
// number that checkedIndex() returns and setChecked() takes.
template <int N>
void radios(QWidget *parent, const char *name, const QStringList &captions, QRadioButton *(&out)[N], QBoxLayout *l)
{
    // Radio buttons under one parent exclude each other by default. The separate group limits that
    // to one set, so 詳細/簡易 and 20文字/16文字, which both have the mail page as parent, can each keep a
    // choice.
    auto *group = new QButtonGroup(parent);
    for (int i = 0; i < N; ++i) {
        out[i] = new QRadioButton(captions[i], parent);
        out[i]->setObjectName(QString::fromLatin1(name) + QString::number(i));
        group->addButton(out[i], i);
        l->addWidget(out[i]);
    }
}

// An empty or non-numeric field gives def, and the caller picks def to suit its purpose: -1 in the
// range checks, so that an empty field is refused, and 0 or 25 where a usable value is needed.
int number(const QLineEdit *e, int def)
{
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    return ok ? v : def;
}

// With no button checked the result is 0, the same as for the first button, so store() always has
// a valid index to write.
template <int N> int checkedIndex(QRadioButton *const (&r)[N])
{
    for (int i = 0; i < N; ++i)
        if (r[i]->isChecked())
            return i;
    return 0;
}

// An index outside the set changes nothing. A stored 5 for the three rounding buttons therefore
// leaves all of them unchecked, and if the user picks none, checkedIndex() makes it 0 on OK.
template <int N> void setChecked(QRadioButton *const (&r)[N], int index)
{
    if (index >= 0 && index < N)
        r[index]->setChecked(true);
}

} // namespace

// config must not be null and must outlive the dialog, because load(), store() and the test mail
// dereference it unchecked. messenger and errorLog may be null: the methods here test them before
// calling them, and then simply show or log nothing.
TfrmAutoHandleOption::TfrmAutoHandleOption(
    TAutoHandleConfig *config, Messenger *messenger, TErrorLog *errorLog, QWidget *parent)
    : QDialog(parent)
    , m_config(config)
    , m_messenger(messenger)
    , m_log(errorLog)
{
    setObjectName(QStringLiteral("frmAutoHandleOption"));
    setWindowTitle(kCaption);
    setModal(true);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pgcOption"));

    // ---- 基本設定
    auto *basic = new QWidget(m_tabs);
    auto *bv = new QVBoxLayout(basic);
    auto *timing = new QGroupBox(QStringLiteral("処理タイミング"), basic);
    auto *tg = new QGridLayout(timing);
    edtShoriTimeNN = digits(timing, "edtShoriTimeNN", 2);
    edtShoriTimeSS = digits(timing, "edtShoriTimeSS", 2);
    auto *t1 = new QHBoxLayout;
    t1->addWidget(new QLabel(QStringLiteral("自動運転の処理開始時刻："), timing));
    t1->addWidget(new QLabel(QStringLiteral("発走"), timing));
    t1->addWidget(edtShoriTimeNN);
    // The label adds a fixed two minutes to the minutes typed: 1 and 30 read as 3 minutes 30
    // seconds before the start of the race.
    t1->addWidget(new QLabel(QStringLiteral("分＋　２分"), timing));
    t1->addWidget(edtShoriTimeSS);
    t1->addWidget(new QLabel(QStringLiteral("秒前に買い目抽出・投票処理を開始する"), timing));
    t1->addStretch();
    tg->addLayout(t1, 0, 0);
    edtTekichuHanteiStart = digits(timing, "edtTekichuHanteiStart", 2);
    edtTekichuHanteiSpan = digits(timing, "edtTekichuHanteiSpan", 2);
    auto *t2 = new QHBoxLayout;
    t2->addWidget(new QLabel(QStringLiteral("的中判定タイミング："), timing));
    t2->addWidget(new QLabel(QStringLiteral("発走"), timing));
    t2->addWidget(edtTekichuHanteiStart);
    t2->addWidget(new QLabel(QStringLiteral("分後から"), timing));
    t2->addWidget(edtTekichuHanteiSpan);
    t2->addWidget(new QLabel(QStringLiteral("分毎に的中判定を行う"), timing));
    t2->addStretch();
    tg->addLayout(t2, 1, 0);
    bv->addWidget(timing);

    auto *retry = new QGroupBox(QStringLiteral("リトライ"), basic);
    auto *rh = new QHBoxLayout(retry);
    edtTsushinRetryCount = digits(retry, "edtTsushinRetryCount", 2);
    edtTohyoRetryCount = digits(retry, "edtTohyoRetryCount", 2);
    edtRetryWaitTime = digits(retry, "edtRetryWaitTime", 2);
    rh->addWidget(new QLabel(QStringLiteral("通信失敗時："), retry));
    rh->addWidget(edtTsushinRetryCount);
    rh->addWidget(new QLabel(QStringLiteral("回　投票失敗時："), retry));
    rh->addWidget(edtTohyoRetryCount);
    rh->addWidget(new QLabel(QStringLiteral("回　待ち時間："), retry));
    rh->addWidget(edtRetryWaitTime);
    rh->addWidget(new QLabel(QStringLiteral("秒"), retry));
    rh->addStretch();
    bv->addWidget(retry);

    chkDownloadSisu = check(basic, "chkDownloadSisu", QStringLiteral("投票前に最新の指数データを取得する"));
    chkCourseHenkoCancel = check(
        basic, "chkCourseHenkoCancel", QStringLiteral("トラック・距離・コースが変更されたレースは購入を見送る"));
    chkKishuHenkoJogai = check(basic, "chkKishuHenkoJogai", QStringLiteral("騎手が変更された馬は買い目から除外する"));
    chkNagashiMatome = check(basic, "chkNagashiMatome", QStringLiteral("買い目を流し形式にまとめて投票する"));
    chkLogDetailOutput
        = check(basic, "chkLogDetailOutput", QStringLiteral("ログに全買い目の的中率・期待値・オッズを出力する"));
    chkShutdown = check(basic, "chkShutdown", QStringLiteral("自動運転終了後にパソコンをシャットダウンする"));
    for (QCheckBox *c : { chkDownloadSisu, chkCourseHenkoCancel, chkKishuHenkoJogai, chkNagashiMatome,
             chkLogDetailOutput, chkShutdown })
        bv->addWidget(c);
    auto *rounding = new QGroupBox(QStringLiteral("的中率買いの端数処理"), basic);
    auto *rdh = new QHBoxLayout(rounding);
    radios(rounding, "radHaibunTekichuRitsu",
        { QStringLiteral("100円未満を切り上げ"), QStringLiteral("100円未満を切り捨て"),
            QStringLiteral("100円未満を四捨五入") },
        radHaibunTekichuRitsu, rdh);
    bv->addWidget(rounding);
    // The clock-setting method is kept in the file; nothing acts on it.
    auto *timeAdjust = new QGroupBox(QStringLiteral("時刻合わせ"), basic);
    auto *tah = new QHBoxLayout(timeAdjust);
    radios(timeAdjust, "radTimeAdjust", { QStringLiteral("SNTP"), QStringLiteral("HTTP") }, radTimeAdjust, tah);
    // Although hidden, the buttons still carry the value: load() checks one and store() reads it
    // back, so a stored 1 is still 1 after OK.
    timeAdjust->hide();
    bv->addStretch();
    m_tabs->addTab(basic, QStringLiteral("基本設定"));

    // ---- 代用馬券
    auto *daiyo = new QWidget(m_tabs);
    auto *dv = new QVBoxLayout(daiyo);
    auto *dg = new QGroupBox(QStringLiteral("代用馬券設定 （※均等払戻し指定時、予測オッズ使用時は無効）"), daiyo);
    auto *dgv = new QVBoxLayout(dg);
    // The empty entry at index 0 lets the captions, chkDaiyo and DaiyoEnabled share the numbers 1
    // to 7.
    const QString daiyoCaptions[] = { {}, QStringLiteral("単勝の代用馬券（馬単総流し／３連単総流し）を適用する　（"),
        QStringLiteral("複勝の代用馬券（ワイド総流し）を適用する"),
        QStringLiteral("枠連の代用馬券（馬連全通り／馬単全通り）を適用する"),
        QStringLiteral("馬連の代用馬券（枠連／馬単表裏）を適用する　（"),
        QStringLiteral("ワイドの代用馬券（３連複総流し）を適用する"),
        QStringLiteral("馬単の代用馬券（３連単総流し）を適用する"),
        QStringLiteral("３連複の代用馬券（３連単全通り）を適用する") };
    for (int i = 1; i <= 7; ++i) {
        chkDaiyo[i] = new QCheckBox(daiyoCaptions[i], dg);
        chkDaiyo[i]->setObjectName(QStringLiteral("chkDaiyo") + QString::number(i));
        // The captions of 1 and 4 end in an opening bracket. Their row continues with the 馬単のみ box
        // and a label that closes the bracket, so caption and row must be changed together.
        if (i == 1 || i == 4) {
            auto *h = new QHBoxLayout;
            h->addWidget(chkDaiyo[i]);
            QCheckBox *only
                = check(dg, i == 1 ? "chkDaiyo1_UmaTanOnly" : "chkDaiyo4_UmaTanOnly", QStringLiteral("馬単のみ"));
            (i == 1 ? chkDaiyo1_UmaTanOnly : chkDaiyo4_UmaTanOnly) = only;
            h->addWidget(only);
            h->addWidget(new QLabel(QStringLiteral("）"), dg));
            h->addStretch();
            dgv->addLayout(h);
            // Switching the main box off also clears its 馬単のみ box. Switching it on again does not
            // bring the tick back.
            connect(chkDaiyo[i], &QCheckBox::toggled, only, [only](bool on) {
                if (!on)
                    only->setChecked(false);
            });
        } else {
            dgv->addWidget(chkDaiyo[i]);
        }
    }
    dv->addWidget(dg);
    dv->addStretch();
    m_tabs->addTab(daiyo, QStringLiteral("代用馬券"));

    // ---- メール
    auto *mail = new QWidget(m_tabs);
    auto *mv = new QVBoxLayout(mail);
    chkMailEnabled = check(mail, "chkMailEnabled", QStringLiteral("メール送信を行う"));
    mv->addWidget(chkMailEnabled);
    auto *server = new QGroupBox(QStringLiteral("メールサーバー"), mail);
    auto *sg = new QGridLayout(server);
    edtMailServer = text(server, "edtMailServer");
    edtMailFrom = text(server, "edtMailFrom");
    edtMailTo = text(server, "edtMailTo");
    edtMailAccount = text(server, "edtMailAccount");
    edtMailPass = text(server, "edtMailPass");
    edtMailPass->setEchoMode(QLineEdit::Password);
    // The captions are plain char literals and are decoded with fromUtf8 below, so they have to be
    // compiled as UTF-8 to show correctly.
    const std::pair<const char *, QLineEdit *> rows[] = { { "メールサーバー（SMTP）：", edtMailServer },
        { "送信元メールアドレス：", edtMailFrom }, { "送信先メールアドレス：", edtMailTo },
        { "アカウント：", edtMailAccount }, { "パスワード：", edtMailPass } };
    // Counts the grid rows across the loop and beyond it: the five rows use 0 to 4, and the port
    // controls then land in row 5. A row added to the table moves them down by itself.
    int r = 0;
    for (const auto &[caption, edit] : rows) {
        sg->addWidget(new QLabel(QString::fromUtf8(caption), server), r, 0);
        // The edit spans columns 1 to 3 because the port label and port field further down take
        // columns 1 and 2 separately.
        sg->addWidget(edit, r++, 1, 1, 3);
    }
    chkMailSmtp = check(server, "chkMailSmtp", QStringLiteral("高度な設定を行う"));
    lblMailSmtpPort = new QLabel(QStringLiteral("ポート番号："), server);
    // Five characters, since port numbers go up to 65535.
    edtMailSmtpPort = digits(server, "edtMailSmtpPort", 5);
    sg->addWidget(chkMailSmtp, r, 0);
    sg->addWidget(lblMailSmtpPort, r, 1);
    sg->addWidget(edtMailSmtpPort, r++, 2);
    mv->addWidget(server);
    auto *hoshiki = new QHBoxLayout;
    radios(mail, "radMailHoshiki", { QStringLiteral("方式1"), QStringLiteral("方式2") }, radMailHoshiki, hoshiki);
    for (QRadioButton *b : radMailHoshiki)
        b->hide(); // kept in the file; nothing depends on it
    mv->addLayout(hoshiki);
    auto *content = new QHBoxLayout;
    content->addWidget(new QLabel(QStringLiteral("内容："), mail));
    radios(mail, "radMailNaiyoKubun", { QStringLiteral("詳細"), QStringLiteral("簡易") }, radMailNaiyoKubun, content);
    content->addWidget(new QLabel(QStringLiteral("　１行の文字数："), mail));
    radios(mail, "radMailKetaKubun", { QStringLiteral("20文字"), QStringLiteral("16文字") }, radMailKetaKubun, content);
    content->addStretch();
    mv->addLayout(content);
    chkMailTohyoCancel = check(mail, "chkMailTohyoCancel", QStringLiteral("投票が見送られた場合にメールで通知する"));
    chkMailTekichuHantei = check(mail, "chkMailTekichuHantei", QStringLiteral("的中判定結果をメールで通知する"));
    chkMailPutSeisekiInfo
        = check(mail, "chkMailPutSeisekiInfo", QStringLiteral("的中判定結果メールに成績情報を付記する"));
    chkMailAllSeisekiInfo = check(mail, "chkMailAllSeisekiInfo",
        QStringLiteral("投票の有無に関係なく、処理開始後のすべてのレースの成績情報をメールで通知する"));
    chkMailRetry = check(mail, "chkMailRetry", QStringLiteral("送信に失敗した場合は再送信する"));
    for (QCheckBox *c :
        { chkMailTohyoCancel, chkMailTekichuHantei, chkMailPutSeisekiInfo, chkMailAllSeisekiInfo, chkMailRetry })
        mv->addWidget(c);
    auto *seiseki = new QGroupBox(QStringLiteral("成績情報の内容"), mail);
    auto *seh = new QHBoxLayout(seiseki);
    chkMailSeisekiInfoPay = check(seiseki, "chkMailSeisekiInfoPay", QStringLiteral("払戻金"));
    chkMailSeisekiInfoPayTogaiOnly = check(
        seiseki, "chkMailSeisekiInfoPayTogaiOnly", QStringLiteral("的中判定結果メールでは投票した馬券種類のみ"));
    chkMailSeisekiInfoChakujun = check(seiseki, "chkMailSeisekiInfoChakujun", QStringLiteral("着順（1～5着）"));
    seh->addWidget(chkMailSeisekiInfoPay);
    seh->addWidget(chkMailSeisekiInfoPayTogaiOnly);
    seh->addWidget(chkMailSeisekiInfoChakujun);
    seh->addStretch();
    mv->addWidget(seiseki);
    btnTestMail = new QPushButton(QStringLiteral("テスト送信"), mail);
    btnTestMail->setObjectName(QStringLiteral("btnTestMail"));
    connect(btnTestMail, &QPushButton::clicked, this, [this] { btnTestMailClick(); });
    mv->addWidget(btnTestMail, 0, Qt::AlignLeft);
    mv->addStretch();
    m_tabs->addTab(mail, QStringLiteral("メール"));

    connect(chkMailEnabled, &QCheckBox::toggled, this, &TfrmAutoHandleOption::updateDependents);
    connect(chkMailTekichuHantei, &QCheckBox::toggled, this, &TfrmAutoHandleOption::updateDependents);
    connect(chkMailSmtp, &QCheckBox::toggled, this, &TfrmAutoHandleOption::updateDependents);
    // This handler and the next keep the two result options exclusive while still allowing both to
    // be off. Ticking one clears the other, whose own handler then runs with on == false and does
    // nothing, so the two cannot trigger each other endlessly.
    connect(chkMailPutSeisekiInfo, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkMailAllSeisekiInfo->setChecked(false);
    });
    connect(chkMailAllSeisekiInfo, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkMailPutSeisekiInfo->setChecked(false);
    });

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    // Has to come last: it writes to the widgets created above and relies on the connections
    // already being in place.
    load();
}

// The toggled handlers run while the boxes are being set, so the order of the calls matters where
// one box clears another. A new setting needs a line here and its counterpart in store().
void TfrmAutoHandleOption::load()
{
    const TAutoHandleConfig &c = *m_config;
    edtShoriTimeNN->setText(QString::number(c.ShoriTimeNN));
    edtShoriTimeSS->setText(QString::number(c.ShoriTimeSS));
    edtTekichuHanteiStart->setText(QString::number(c.TekichuHanteiStart));
    edtTekichuHanteiSpan->setText(QString::number(c.TekichuHanteiSpan));
    edtTsushinRetryCount->setText(QString::number(c.TsushinRetryCount));
    edtTohyoRetryCount->setText(QString::number(c.TohyoRetryCount));
    edtRetryWaitTime->setText(QString::number(c.RetryWaitTime));
    chkDownloadSisu->setChecked(c.DownloadSisu);
    chkCourseHenkoCancel->setChecked(c.CourseHenkoCancel);
    chkKishuHenkoJogai->setChecked(c.KishuHenkoJogai);
    chkNagashiMatome->setChecked(c.NagashiMatome);
    chkLogDetailOutput->setChecked(c.LogDetailOutput);
    chkShutdown->setChecked(c.Shutdown);
    setChecked(radHaibunTekichuRitsu, c.HaibunTekichuRitsuKubun);
    setChecked(radTimeAdjust, c.TimeAdjust);
    for (int i = 1; i <= 7; ++i)
        chkDaiyo[i]->setChecked(c.DaiyoEnabled[size_t(i)]);
    chkDaiyo1_UmaTanOnly->setChecked(c.Daiyo1_UmaTanOnly);
    chkDaiyo4_UmaTanOnly->setChecked(c.Daiyo4_UmaTanOnly);
    chkMailEnabled->setChecked(c.MailEnabled);
    edtMailServer->setText(c.MailServer);
    edtMailFrom->setText(c.MailFrom);
    edtMailTo->setText(c.MailTo);
    edtMailAccount->setText(c.MailAccount);
    edtMailPass->setText(c.MailPass);
    setChecked(radMailHoshiki, c.MailHoshiki);
    setChecked(radMailNaiyoKubun, c.MailNaiyoKubun);
    setChecked(radMailKetaKubun, c.MailKetaKubun);
    chkMailTohyoCancel->setChecked(c.MailTohyoCancel);
    chkMailTekichuHantei->setChecked(c.MailTekichuHantei);
    chkMailPutSeisekiInfo->setChecked(c.MailPutSeisekiInfo);
    // If the configuration has both result options set, this call clears the one set just before
    // it, so the all-races option wins.
    chkMailAllSeisekiInfo->setChecked(c.MailAllSeisekiInfo);
    chkMailRetry->setChecked(c.MailRetry);
    chkMailSeisekiInfoPay->setChecked(c.MailSeisekiInfoPay);
    chkMailSeisekiInfoPayTogaiOnly->setChecked(c.MailSeisekiInfoPayTogaiOnly);
    chkMailSeisekiInfoChakujun->setChecked(c.MailSeisekiInfoChakujun);
    chkMailSmtp->setChecked(c.MailSmtp);
    edtMailSmtpPort->setText(QString::number(c.MailSmtpPort));
    // Needed even though the boxes are connected, because toggled fires only on a change. With
    // mail off in the configuration, chkMailEnabled keeps its initial unchecked state, emits
    // nothing, and the mail options would stay enabled.
    updateDependents();
}

// Changes only what can be operated, not what is ticked. A greyed box keeps its tick, and store()
// saves it, so switching mail off and on again loses no choices.
void TfrmAutoHandleOption::updateDependents()
{
    const bool mail = chkMailEnabled->isChecked();
    for (QCheckBox *c :
        { chkMailTohyoCancel, chkMailTekichuHantei, chkMailPutSeisekiInfo, chkMailAllSeisekiInfo, chkMailRetry })
        c->setEnabled(mail);
    // Narrows what the loop has just enabled, so it must follow it: adding results to the
    // hit-check mail needs both mail and that mail to be on. With mail off, the loop has already
    // disabled the box.
    if (mail)
        chkMailPutSeisekiInfo->setEnabled(chkMailTekichuHantei->isChecked());
    // The port depends on the advanced box alone, not on whether mail is enabled. The port check
    // in btnOKClick() follows the same rule.
    edtMailSmtpPort->setEnabled(chkMailSmtp->isChecked());
    lblMailSmtpPort->setEnabled(chkMailSmtp->isChecked());
}

// Returns false in every case, so a check can report and leave in one statement with "return
// fail(...)".
bool TfrmAutoHandleOption::fail(QWidget *control, const QString &message)
{
    // Brings the control's page to the front before giving it the focus, since a field on a hidden
    // page could not be seen or typed in. isAncestorOf looks through all levels, which is needed
    // because most fields sit inside a group box.
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->widget(i)->isAncestorOf(control))
            m_tabs->setCurrentIndex(i);
    control->setFocus();
    if (m_messenger)
        m_messenger->warning(message);
    return false;
}

// Stops at the first failed check, with the dialog still open and the configuration untouched.
// True means that the values were stored and the dialog was accepted.
bool TfrmAutoHandleOption::btnOKClick()
{
    // Writes the trimmed text back into the fields, so the user sees what is being checked. The
    // port check further down relies on this, as it tests isEmpty() without trimming.
    for (QLineEdit *e : { edtShoriTimeNN, edtShoriTimeSS, edtTekichuHanteiStart, edtTekichuHanteiSpan,
             edtTsushinRetryCount, edtTohyoRetryCount, edtRetryWaitTime, edtMailSmtpPort })
        e->setText(e->text().trimmed());
    for (QLineEdit *e : { edtShoriTimeNN, edtShoriTimeSS }) {
        // With -1 as the default, an empty field falls below the range: "" gives -1 and is
        // refused, "0" and "59" pass, "60" is refused.
        const int v = number(e, -1);
        if (v < 0 || v > 59)
            return fail(e, QStringLiteral("処理時刻は0～59の範囲で設定してください。"));
    }
    // The lower limit is 1 here, so a 0 that is fine for the start time is refused for the first
    // hit check and for its interval.
    for (QLineEdit *e : { edtTekichuHanteiStart, edtTekichuHanteiSpan }) {
        const int v = number(e, -1);
        if (v < 1 || v > 59)
            return fail(e, QStringLiteral("的中判定は1～59の範囲で設定してください。"));
    }
    // Checked only while mail is on, so half-filled mail settings can still be saved with mail
    // switched off.
    if (chkMailEnabled->isChecked()) {
        if (edtMailServer->text().trimmed().isEmpty())
            return fail(edtMailServer, QStringLiteral("メール送信指定時は、メールサーバーを指定する必要があります"));
        if (edtMailFrom->text().trimmed().isEmpty())
            return fail(
                edtMailFrom, QStringLiteral("メール送信指定時は、送信元メールアドレスを指定する必要があります"));
        if (edtMailTo->text().trimmed().isEmpty())
            return fail(edtMailTo, QStringLiteral("メール送信指定時は、送信先メールアドレスを指定する必要があります"));
        // Result information needs something to send: payouts, finishing order or both. The
        // voted-types-only box does not count, because it merely narrows the payouts.
        if ((chkMailPutSeisekiInfo->isChecked() || chkMailAllSeisekiInfo->isChecked())
            && !chkMailSeisekiInfoPay->isChecked() && !chkMailSeisekiInfoChakujun->isChecked())
            return fail(
                chkMailSeisekiInfoPay, QStringLiteral("成績情報を送信する場合は、その内容を指定する必要があります"));
    }
    if (chkMailSmtp->isChecked() && edtMailSmtpPort->text().isEmpty())
        return fail(edtMailSmtpPort, QStringLiteral("高度な設定を行う場合は、ポート番号を指定する必要があります"));
    // Store before accept(), so that whoever reacts to the dialog closing already finds the new
    // values in the configuration.
    store();
    if (m_log)
        m_log->writeOperation(kCaption, QStringLiteral("「OK」ボタン"));
    accept();
    return true;
}

// Works whether or not mail is enabled, and writes nothing to the configuration. Returns true only
// when the mail was sent; a missing value, a declined question and a failed send all give false.
bool TfrmAutoHandleOption::btnTestMailClick()
{
    if (m_log)
        m_log->writeOperation(kCaption, QStringLiteral("「テスト送信」ボタン"));
    // Unlike fail(), this does not change the tab: the button and the fields it checks are on the
    // same page.
    const auto refuse = [this](QLineEdit *control, const QString &message) {
        control->setFocus();
        if (m_messenger)
            m_messenger->warning(message);
        return false;
    };
    if (edtMailServer->text().trimmed().isEmpty())
        return refuse(edtMailServer, QStringLiteral("メール送信指定時は、メールサーバーを指定する必要があります"));
    if (edtMailFrom->text().trimmed().isEmpty())
        return refuse(edtMailFrom, QStringLiteral("メール送信指定時は、送信元メールアドレスを指定する必要があります"));
    if (edtMailTo->text().trimmed().isEmpty())
        return refuse(edtMailTo, QStringLiteral("メール送信指定時は、送信先メールアドレスを指定する必要があります"));
    if (chkMailSmtp->isChecked() && edtMailSmtpPort->text().trimmed().isEmpty())
        return refuse(edtMailSmtpPort, QStringLiteral("高度な設定を行う場合は、ポート番号を指定する必要があります"));
    // Without a messenger there is nobody to ask, and the send goes ahead.
    if (m_messenger
        && !m_messenger->confirm(
            QStringLiteral("メール送信テストを行います\r\n\r\n（上記のアドレスにテストメールが送信されます）")))
        return false;

    // The saved connection settings (certificates, time-outs) with the values on screen.
    SmtpSettings s = SmtpSettingsFrom(*m_config);
    s.server = edtMailServer->text().trimmed();
    s.from = edtMailFrom->text().trimmed();
    s.to = edtMailTo->text().trimmed();
    // The port field counts only while the advanced box is ticked. With 587 in the field and the
    // box off, the test uses 25.
    s.port = chkMailSmtp->isChecked() ? number(edtMailSmtpPort, 25) : 25;
    // Account and password are taken exactly as typed, here and in store(), because a blank may
    // belong to them. Server and addresses are trimmed in both places.
    s.user = edtMailAccount->text();
    s.password = edtMailPass->text();
    s.retry = chkMailRetry->isChecked();
    // SmtpSend lets window events run while it works, so without this the user could press the
    // test button again or OK in the middle of a send. With the default limits and retry on, that
    // can last 3 x 120 s plus two waits of 3 s, 366 s in all.
    setEnabled(false);
    SystemClock clock;
    SmtpOutcome outcome;
    // The empty function means that no step reports are wanted. The call returns once the send is
    // over, so the local clock and outcome live long enough, and the result is read from outcome
    // instead of the return value.
    SmtpSend(s, ToIso2022Jp(TestMailBody()), TestMailSubject(), &clock, {}, m_log, &outcome);
    // Enabled again before the result is shown, so the dialog is usable as soon as the message is
    // closed.
    setEnabled(true);
    if (m_messenger) {
        if (outcome.result == 0)
            m_messenger->information(QStringLiteral("テストメールを送信しました"));
        else
            m_messenger->warning(QStringLiteral("テストメールを送信できませんでした\r\n") + outcome.error);
    }
    return outcome.result == 0;
}

// The counterpart of load(), covering the same fields. It changes only the configuration object
// and does no checking of its own, so btnOKClick() must have passed its checks first.
void TfrmAutoHandleOption::store()
{
    TAutoHandleConfig &c = *m_config;
    // The default 0 is not reached for the four timing fields, since the checks have already
    // refused empty ones.
    c.ShoriTimeNN = static_cast<quint16>(number(edtShoriTimeNN, 0));
    c.ShoriTimeSS = static_cast<quint16>(number(edtShoriTimeSS, 0));
    c.TekichuHanteiStart = static_cast<quint16>(number(edtTekichuHanteiStart, 0));
    c.TekichuHanteiSpan = static_cast<quint16>(number(edtTekichuHanteiSpan, 0));
    // The retry fields have no range check: an empty one is stored as 0, and the largest entry,
    // 99, fits a quint8.
    c.TsushinRetryCount = static_cast<quint8>(number(edtTsushinRetryCount, 0));
    c.TohyoRetryCount = static_cast<quint8>(number(edtTohyoRetryCount, 0));
    c.RetryWaitTime = static_cast<quint8>(number(edtRetryWaitTime, 0));
    c.DownloadSisu = chkDownloadSisu->isChecked();
    c.CourseHenkoCancel = chkCourseHenkoCancel->isChecked();
    c.KishuHenkoJogai = chkKishuHenkoJogai->isChecked();
    c.NagashiMatome = chkNagashiMatome->isChecked();
    c.LogDetailOutput = chkLogDetailOutput->isChecked();
    c.Shutdown = chkShutdown->isChecked();
    c.HaibunTekichuRitsuKubun = static_cast<quint8>(checkedIndex(radHaibunTekichuRitsu));
    c.TimeAdjust = static_cast<quint8>(checkedIndex(radTimeAdjust));
    for (int i = 1; i <= 7; ++i)
        c.DaiyoEnabled[size_t(i)] = chkDaiyo[i]->isChecked();
    c.Daiyo1_UmaTanOnly = chkDaiyo1_UmaTanOnly->isChecked();
    c.Daiyo4_UmaTanOnly = chkDaiyo4_UmaTanOnly->isChecked();
    c.MailEnabled = chkMailEnabled->isChecked();
    c.MailServer = edtMailServer->text().trimmed();
    c.MailFrom = edtMailFrom->text().trimmed();
    c.MailTo = edtMailTo->text().trimmed();
    c.MailAccount = edtMailAccount->text();
    c.MailPass = edtMailPass->text();
    c.MailHoshiki = static_cast<quint8>(checkedIndex(radMailHoshiki));
    c.MailNaiyoKubun = static_cast<quint8>(checkedIndex(radMailNaiyoKubun));
    c.MailKetaKubun = static_cast<quint8>(checkedIndex(radMailKetaKubun));
    c.MailTohyoCancel = chkMailTohyoCancel->isChecked();
    c.MailTekichuHantei = chkMailTekichuHantei->isChecked();
    // At most one of this and the next value is true, because the handlers in the constructor
    // clear one box when the other is ticked.
    c.MailPutSeisekiInfo = chkMailPutSeisekiInfo->isChecked();
    c.MailAllSeisekiInfo = chkMailAllSeisekiInfo->isChecked();
    c.MailRetry = chkMailRetry->isChecked();
    c.MailSeisekiInfoPay = chkMailSeisekiInfoPay->isChecked();
    c.MailSeisekiInfoPayTogaiOnly = chkMailSeisekiInfoPayTogaiOnly->isChecked();
    c.MailSeisekiInfoChakujun = chkMailSeisekiInfoChakujun->isChecked();
    c.MailSmtp = chkMailSmtp->isChecked();
    // An empty port gets this far only with the advanced box off. It is stored as 25, and the
    // field shows 25 the next time the dialog opens.
    c.MailSmtpPort = number(edtMailSmtpPort, 25);
}

} // namespace mirvek
