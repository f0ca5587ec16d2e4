#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace rigwell {
class CoreContext;
}

namespace rigwell::maintenance {
class KelvixAPI;
}

namespace rigwell::gui::maintenance {

// Back up EEPROM file: the user picks a folder (backup_setting beside the program, created when
// missing) and a name (".eep" added unless it ends so); Save asks before it replaces an existing
// file (No as default; No keeps the dialog open and sends nothing), runs the whole backup through
// the maintenance window's client (DumpAllEEPROM starts the service program itself), shows its
// result and closes. Cancel sends nothing. Linux has no drives, so there is no drive box.
class frmSaveEEP : public QDialog
{
    Q_OBJECT
public:
    frmSaveEEP(CoreContext &ctx, rigwell::maintenance::KelvixAPI &osClient, QWidget *parent = nullptr);

    void cmdSave_Click();
    void cmdCancel_Click();
    void Dir1_Change(const QString &folder);

    // The chosen folder.
    const QString &folder() const { return m_folder; }
    QListWidget *Dir1() const { return m_dir1; }
    QListWidget *File1() const { return m_file1; }
    QLineEdit *txtfName() const { return m_txtfName; }
    QLabel *Label4() const { return m_label4; }
    QPushButton *cmdSave() const { return m_cmdSave; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }

public slots:
    // Not while the backup runs.
    void reject() override;

private:
    void Form_Load();

    CoreContext &m_ctx;
    rigwell::maintenance::KelvixAPI &m_osClient;
    QString m_folder;
    bool m_busy = false;
    QLabel *m_lblFolder = nullptr;
    QListWidget *m_dir1 = nullptr;
    QListWidget *m_file1 = nullptr;
    QLineEdit *m_txtfName = nullptr;
    QLabel *m_label4 = nullptr;
    QPushButton *m_cmdSave = nullptr;
    QPushButton *m_cmdCancel = nullptr;
};

// Select an EEPROM file to Restore: shown after RunEEP has started the service program; the user
// picks a ".eep" file and the first and last block among the entries the block count gives. Write
// (enabled once both blocks are picked) writes them through WriteEEPROM, shows its result and
// closes. The service program is always ended with "quit": by WriteEEPROM, by Cancel and by
// closing the dialog.
class frmWriteEEP : public QDialog
{
    Q_OBJECT
public:
    frmWriteEEP(CoreContext &ctx, rigwell::maintenance::KelvixAPI &osClient, qint16 blockCount,
                QWidget *parent = nullptr);

    qint16 BlockCount() const { return m_blockCount; }
    // The chosen file ("" until chosen) and blocks (0 until picked).
    const QString &chosenPath() const { return m_path; }
    qint16 firstBlock() const { return m_firstBlock; }
    qint16 lastBlock() const { return m_lastBlock; }
    const QString &folder() const { return m_folder; }

    void cmdWriteOne_Click();
    void cmdCancel_Click();
    void Dir1_Change(const QString &folder);
    void File1_Click(const QString &name);
    void Combo1_Click(int index);
    void Combo2_Click(int index);

    QListWidget *Dir1() const { return m_dir1; }
    QListWidget *File1() const { return m_file1; }
    QLineEdit *txtName() const { return m_txtName; }
    QComboBox *Combo1() const { return m_combo1; }
    QComboBox *Combo2() const { return m_combo2; }
    QLabel *Label3() const { return m_label3; }
    QPushButton *cmdWriteOne() const { return m_cmdWriteOne; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }

public slots:
    // Ends the service program with "quit" (not while a write runs).
    void reject() override;

private:
    void Form_Load();
    void updateWriteButton();

    CoreContext &m_ctx;
    rigwell::maintenance::KelvixAPI &m_osClient;
    qint16 m_blockCount;
    QString m_folder;
    QString m_path;
    qint16 m_firstBlock = 0;
    qint16 m_lastBlock = 0;
    bool m_busy = false;
    bool m_ended = false;   // "quit" has been sent
    QLabel *m_lblFolder = nullptr;
    QListWidget *m_dir1 = nullptr;
    QListWidget *m_file1 = nullptr;
    QLineEdit *m_txtName = nullptr;
    QComboBox *m_combo1 = nullptr;
    QComboBox *m_combo2 = nullptr;
    QLabel *m_label3 = nullptr;
    QPushButton *m_cmdWriteOne = nullptr;
    QPushButton *m_cmdCancel = nullptr;
};

} // namespace rigwell::gui::maintenance
