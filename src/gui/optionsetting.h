#pragma once

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QWidget;

namespace mirvek {

class Messenger;
class ShellServices;
class TConfig;
class TErrorLog;
class TSisu;

/**
 * "オプション": the program-wide settings and the accounts of the three index
 * data services. Nothing reaches the settings, the settings file or the
 * secret store before OK; OK validates every field first, so a bad field
 * changes nothing at all.
 */
class TfrmOptionSetting : public QDialog
{
    Q_OBJECT
public:
    /** Pages in the order of the category tree; Default is the page of the root. */
    enum Page { Default, System, Odds, Simulation, TanshoRitsu, ImportDir, Accounts };

    /** Chooses a folder: (title, initial path) → chosen path, or a null string on cancel. */
    using FolderChooser = std::function<QString(const QString &title, const QString &initial)>;
    /** Chooses a WAV file: (start folder) → path, or empty on cancel. */
    using FileChooser = std::function<QString(const QString &startFolder)>;

    TfrmOptionSetting(TConfig *config, TSisu *sisu, Messenger *messenger, TErrorLog *log, ShellServices *shell,
        QWidget *parent = nullptr);

    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    Page currentPage() const;
    void showPage(Page page);
    /** The provider values the dialog would store ("1", "2", "3"). */
    QString arrowProvider() const { return m_arrowProvider; }
    QString gaibuProvider() const { return m_gaibuProvider; }

    /** Runs the OK processing (what the OK button does). */
    void okClicked();

    QTreeWidget *tree() const { return m_tree; }

private:
    QWidget *buildDefaultPage();
    QWidget *buildSystemPage();
    QWidget *buildOddsPage();
    QWidget *buildSimulationPage();
    QWidget *buildTanshoPage();
    QWidget *buildImportDirPage();
    QWidget *buildAccountPage();
    QLineEdit *folderRow(QWidget *group, const char *name, const QString &title, int row);

    void fillFields();
    void applyPartnerRule();
    bool validate();
    void browseFolder(QLineEdit *field, const QString &title);

    TConfig *m_config;
    TSisu *m_sisu;
    Messenger *m_messenger;
    TErrorLog *m_log;
    ShellServices *m_shell;
    FolderChooser m_chooseFolder;
    FileChooser m_chooseFile;
    QString m_arrowProvider;
    QString m_gaibuProvider;

    QTreeWidget *m_tree = nullptr;
    QStackedWidget *m_pages = nullptr;

    QCheckBox *chkLogOutput = nullptr;
    QCheckBox *chkAutoDelete = nullptr;
    QLineEdit *edtLogHozonKikan = nullptr;
    QLineEdit *edtSokuhoDataHozonKikan = nullptr;
    QCheckBox *chkMainToolBarVisible = nullptr;
    QLineEdit *edtCommitKensuJV = nullptr;
    QCheckBox *chkSimulationEndSound = nullptr;
    QLineEdit *edtSimulationEndSoundFileName = nullptr;
    QButtonGroup *rdgHaibunTekichuRitsuKubun = nullptr;
    QCheckBox *chkRaceTekichuRitsu100 = nullptr;
    QButtonGroup *rdgDenmaFukushoTekiyo = nullptr;
    QButtonGroup *rdgDenmaWideTekiyo = nullptr;
    QLineEdit *edtTotalHyosu[5] = {};
    QCheckBox *chkSetMaxOddsSanrentan = nullptr;
    QButtonGroup *rdgTanshoRitsuChoseiOption = nullptr;
    QLineEdit *edtTanshoRitsuGensanKeisu = nullptr;
    QLineEdit *edtTanshoRitsuGosaHosei = nullptr;
    QLineEdit *edtMinTanshoRitsu = nullptr;
    QLineEdit *edtImportDirRINPO = nullptr;
    QLineEdit *edtImportDirRINPOBAN = nullptr;
    QLineEdit *edtImportDirYMB = nullptr;
    QLineEdit *edtImportDirVCR = nullptr;
    QCheckBox *chkNinshoTankyu = nullptr;
    QLineEdit *edtTalvorinID = nullptr;
    QLineEdit *edtTalvorinPass = nullptr;
    QLineEdit *edtMultiCrossID = nullptr;
    QLineEdit *edtMultiCrossPass = nullptr;
    QLineEdit *edtTankyuID = nullptr;
    QLineEdit *edtTankyuPass = nullptr;
    QList<QWidget *> m_makerWidgets; ///< the maker's and マルチクロス widgets
    QList<QWidget *> m_partnerWidgets; ///< the partner service's widgets
};

} // namespace mirvek
