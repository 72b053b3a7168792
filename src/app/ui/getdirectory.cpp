/*
 * Lets the user type a folder or browse to one. The path field holds the answer, while
 * m_listFolder is the folder whose sub-folders are listed. The list and the drive box both end in
 * setListFolder(), which refills the list and rewrites the field; typing changes the field alone.
 * okClicked() accepts only a folder that exists or could be created. Call prepare() before showing
 * the dialog and result() after it was accepted.
 */
#include "app/ui/getdirectory.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>

#include "base/messenger.h"
#include "app/ui/formutil.h"

namespace mirvek {
namespace {

QString withoutTrailingSeparator(QString path)
{
    // The length test keeps the root "/" whole, while "/data/" becomes "/data".
    if (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

} // namespace

TfrmGetDirectory::TfrmGetDirectory(const QString &programFolder, Messenger *messenger, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_programFolder(withoutTrailingSeparator(programFolder))
    , m_messenger(messenger)
    , m_path(new QLineEdit(this))
    , m_drive(new QComboBox(this))
    , m_list(new QListWidget(this))
    , m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setObjectName(QStringLiteral("frmGetDirectory"));
    setWindowTitle(QStringLiteral("ディレクトリの設定"));
    m_path->setObjectName(QStringLiteral("edtDirectory"));
    m_drive->setObjectName(QStringLiteral("cboDrive"));
    m_list->setObjectName(QStringLiteral("lstDirectory"));
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));

    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // Leaves out read-only volumes and a mount point already in the box.
        if (volume.isValid() && !volume.isReadOnly() && m_drive->findText(volume.rootPath()) < 0)
            m_drive->addItem(volume.rootPath());
    }
    // The root is offered even when the loop above left it out, for instance because it is mounted
    // read-only.
    if (m_drive->findText(QDir::rootPath()) < 0)
        m_drive->insertItem(0, QDir::rootPath());

    auto *pathLabel = new QLabel(QStringLiteral("ディレクトリ："), this);
    pathLabel->setBuddy(m_path);
    auto *driveLabel = new QLabel(QStringLiteral("ドライブ："), this);
    driveLabel->setBuddy(m_drive);
    auto *grid = new QGridLayout;
    grid->addWidget(pathLabel, 0, 0);
    grid->addWidget(m_path, 0, 1);
    grid->addWidget(m_list, 1, 1);
    grid->addWidget(driveLabel, 2, 0);
    grid->addWidget(m_drive, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    m_list->setMinimumSize(380, 220);

    connect(m_ok, &QPushButton::clicked, this, &TfrmGetDirectory::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemActivated, this, &TfrmGetDirectory::itemActivated);
    // activated comes only from a choice by the user, so filling the box does not move the list.
    // It also comes when the current drive is picked again, which leads back to its root.
    connect(m_drive, &QComboBox::activated, this, [this](int i) { setDrive(m_drive->itemText(i)); });
}

void TfrmGetDirectory::prepare(const QString &title, const QString &initialPath, const QString &subFolder)
{
    if (!title.isEmpty())
        setWindowTitle(title);
    // Must be set before setListFolder() runs below, since that appends it to the path.
    m_subFolder = subFolder.trimmed();
    QString start = initialPath;
    if (start.isEmpty())
        start = m_subFolder.isEmpty() ? m_programFolder : m_programFolder + QLatin1Char('/') + m_subFolder;
    // Show the nearest existing folder in the list without touching the field.
    QString existing = start;
    // Climbs one level at a time: with only "/a" present, "/a/b/c" goes to "/a/b" and then "/a". A
    // path that is its own parent ends the loop, which would otherwise never stop.
    while (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
        const QString up = QFileInfo(existing).path();
        if (up == existing)
            break;
        existing = up;
    }
    if (QFileInfo(existing).isDir())
        setListFolder(existing);
    // setListFolder() has just put its own path into the field, so the start text has to be
    // written after it, even if that folder does not exist yet.
    m_path->setText(start);
    centreOn(this, nullptr);
}

QString TfrmGetDirectory::result() const
{
    return withoutTrailingSeparator(m_path->text());
}

void TfrmGetDirectory::setListFolder(const QString &folder)
{
    // Kept absolute and free of "..", so that stepping up and the root test in fillList() work.
    m_listFolder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    fillList();
    QString text = withoutTrailingSeparator(m_listFolder.trimmed());
    // With sub-folder "Data", "/home" becomes "/home/Data" and the root becomes "/Data" without a
    // double slash. The result need not exist; okClicked() then offers to create it.
    if (!m_subFolder.isEmpty())
        text += (text.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + m_subFolder;
    m_path->setText(text);
}

void TfrmGetDirectory::fillList()
{
    m_list->clear();
    const QDir dir(m_listFolder);
    // The root has no parent, so it gets no entry for going up.
    if (!dir.isRoot())
        m_list->addItem(QStringLiteral(".."));
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &s : subs)
        m_list->addItem(s);
}

void TfrmGetDirectory::itemActivated(QListWidgetItem *item)
{
    if (!item)
        return;
    // If the folder has vanished meanwhile, cd() fails and leaves dir unchanged, so the current
    // folder is simply listed again.
    QDir dir(m_listFolder);
    if (item->text() == QLatin1String(".."))
        dir.cdUp();
    else
        dir.cd(item->text());
    setListFolder(dir.absolutePath());
}

void TfrmGetDirectory::setDrive(const QString &root)
{
    const QStorageInfo info(root);
    if (info.isValid() && info.isReady()) {
        setListFolder(root);
        return;
    }
    // Only the list is emptied; m_listFolder and the path field keep their former values.
    m_list->clear();
    if (m_messenger)
        m_messenger->warning(root + QStringLiteral("ドライブは準備ができていません"));
}

void TfrmGetDirectory::okClicked()
{
    const QString path = m_path->text();
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        accept();
        return;
    }
    // Without a messenger nobody can agree, so nothing is created and the dialog stays open. This
    // also means m_messenger is not null once the next check is passed.
    const bool create = m_messenger
        && m_messenger->confirm(QStringLiteral("ディレクトリ ") + path + QStringLiteral(" は存在しません")
            + QStringLiteral("\r\n") + QStringLiteral("新しく作成しますか？"));
    if (!create) {
        m_path->setFocus();
        return;
    }
    // mkpath() also creates missing parents. It fails, for example, when a file already has that
    // name or the rights are lacking.
    if (path.isEmpty() || !QDir().mkpath(path)) {
        // Never report a folder as chosen that is not there.
        m_messenger->warning(QStringLiteral("ディレクトリ ") + path + QStringLiteral(" を作成できませんでした"));
        m_path->setFocus();
        return;
    }
    accept();
}

} // namespace mirvek
