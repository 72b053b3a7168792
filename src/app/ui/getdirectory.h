#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace mirvek {

class Messenger;

/**
 * "ディレクトリの設定": chooses a folder with a path field, a drive box and a
 * folder list. OK on a missing folder offers to create it with its parents.
 */
class TfrmGetDirectory : public QDialog
{
    Q_OBJECT
public:
    TfrmGetDirectory(const QString &programFolder, Messenger *messenger, QWidget *parent = nullptr);

    /**
     * Prepares the chooser: a non-empty title replaces the caption; the path
     * field starts with initialPath, or when that is empty with the program
     * folder (followed by the sub-folder name when one is given).
     */
    void prepare(const QString &title, const QString &initialPath, const QString &subFolder = {});
    /** The path field's text with one trailing separator removed. */
    QString result() const;

    /** Shows the folders of a folder in the list (what choosing a folder there does). */
    void setListFolder(const QString &folder);
    QString listFolder() const { return m_listFolder; }
    /** Moves the list to a drive (mount point); warns when it is not ready. */
    void setDrive(const QString &root);

    QLineEdit *pathEdit() const { return m_path; }
    QComboBox *driveBox() const { return m_drive; }
    QListWidget *folderList() const { return m_list; }
    QPushButton *okButton() const { return m_ok; }

private:
    void okClicked();
    void itemActivated(QListWidgetItem *item);
    void fillList();

    QString m_programFolder;
    Messenger *m_messenger;
    QString m_subFolder;
    QString m_listFolder;
    QLineEdit *m_path;
    QComboBox *m_drive;
    QListWidget *m_list;
    QPushButton *m_ok;
};

} // namespace mirvek
