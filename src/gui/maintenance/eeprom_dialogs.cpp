/*
 * Two modal dialogs that back up and restore a controller's EEPROM through a KelvixAPI client they
 * hold by reference. Each builds a folder box and a file box with folderColumn and walks folders
 * with listFolder, where every folder entry carries its full path in Qt::UserRole. frmSaveEEP
 * checks a file name and runs DumpAllEEPROM. frmWriteEEP lets the user pick a .eep file and a
 * first and last block, then runs WriteEEPROM. In both, m_busy is set around the client call so
 * that a second click or a close cannot act while the call runs, and frmWriteEEP uses m_ended to
 * send "quit" at most once.
 */
#include "gui/maintenance/eeprom_dialogs.h"

#include "core/app/core_context.h"
#include "core/maintenance/eeprom_backup.h"
#include "core/maintenance/kelvix_api.h"
#include "core/platform/app_paths.h"
#include "gui/widgets/named_widget.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace rigwell::gui::maintenance {

namespace mnt = rigwell::maintenance;

namespace {

// Both dialogs' Form_Load resolve this through paths.resolve; the save dialog creates it, and the
// restore dialog opens it only when it already exists.
const QString kBackupFolder = QStringLiteral("backup_setting");

// Auto-default is off so that Enter in a text box such as txtfName does not press whichever button
// last had focus.
QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *b = named<QPushButton>(parent, QLatin1String(name));
    b->setText(QLatin1String(caption));
    b->setAutoDefault(false);
    return b;
}

// The hourglass for the whole screen while the dialog waits on the controller.
class Hourglass
{
public:
    // Each constructor is paired with one restore in the destructor; copying is deleted so that a
    // copy cannot restore the cursor a second time.
    Hourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QGuiApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass &) = delete;
    Hourglass &operator=(const Hourglass &) = delete;
};

// The folder box (the open folder, its parent and its sub-folders; an entry is opened by
// activating it) and the file box of the open folder, as the maintenance window has them.
void listFolder(const QString &folder, QLabel *label, QListWidget *dirs, QListWidget *files,
                const QStringList &nameFilters)
{
    const QDir dir(folder);
    label->setText(QDir::toNativeSeparators(dir.absolutePath()));
    dirs->clear();
    QDir parent(dir.absolutePath());
    // cdUp fails at the root, so ".." is listed only when a parent exists.
    if (parent.cdUp()) {
        auto *up = new QListWidgetItem(QStringLiteral(".."), dirs);
        up->setData(Qt::UserRole, parent.absolutePath());
    }
    // Each sub-folder item stores dir.filePath(name) in Qt::UserRole, which the dialogs'
    // itemActivated handlers pass to Dir1_Change.
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto *item = new QListWidgetItem(name, dirs);
        item->setData(Qt::UserRole, dir.filePath(name));
    }
    files->clear();
    // An empty nameFilters list, as the save dialog passes, lists every file; the restore dialog
    // passes "*.eep".
    files->addItems(dir.entryList(nameFilters, QDir::Files, QDir::Name | QDir::IgnoreCase));
}

// The three widgets come back through the reference parameters so each dialog keeps them in its
// own members; the returned layout has no parent until the caller adds it.
QGridLayout *folderColumn(QWidget *parent, QLabel *&label, QListWidget *&dirs, QListWidget *&files)
{
    auto *layout = new QGridLayout;
    label = named<QLabel>(parent, QStringLiteral("lblFolder"));
    label->setWordWrap(true);
    dirs = named<QListWidget>(parent, QStringLiteral("Dir1"));
    files = named<QListWidget>(parent, QStringLiteral("File1"));
    layout->addWidget(label, 0, 0);
    layout->addWidget(dirs, 1, 0);
    layout->addWidget(files, 2, 0);
    return layout;
}

} // namespace

// --- frmSaveEEP -------------------------------------------------------------------------------

frmSaveEEP::frmSaveEEP(CoreContext &ctx, mnt::KelvixAPI &osClient, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_osClient(osClient)
{
    setObjectName(QStringLiteral("frmSaveEEP"));
    setWindowTitle(QStringLiteral("Back up EEPROM file "));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(folderColumn(this, m_lblFolder, m_dir1, m_file1));

    auto *name = new QGridLayout;
    m_txtfName = named<QLineEdit>(this, QStringLiteral("txtfName"));
    m_txtfName->setText(QStringLiteral("eeprom"));
    name->addWidget(new QLabel(QStringLiteral("File Name"), this), 0, 0);
    name->addWidget(m_txtfName, 0, 1);
    name->addWidget(new QLabel(QStringLiteral("File Type:"), this), 1, 0);
    name->addWidget(new QLabel(QStringLiteral(".eep"), this), 1, 1);
    layout->addLayout(name);

    m_label4 = named<QLabel>(this, QStringLiteral("Label4"));
    m_label4->setWordWrap(true);
    layout->addWidget(m_label4);

    auto *buttons = new QHBoxLayout;
    m_cmdSave = button(this, "cmdSave", "Save");
    m_cmdCancel = button(this, "cmdCancel", "Cancel");
    buttons->addStretch();
    buttons->addWidget(m_cmdSave);
    buttons->addWidget(m_cmdCancel);
    layout->addLayout(buttons);

    connect(m_cmdSave, &QPushButton::clicked, this, &frmSaveEEP::cmdSave_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmSaveEEP::cmdCancel_Click);
    connect(m_dir1, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { Dir1_Change(item->data(Qt::UserRole).toString()); });

    // Dir1_Change is called directly here, so the first listing needs no signal.
    Form_Load();
}

void frmSaveEEP::Form_Load()
{
    // mkpath also returns true when the folder already exists, so an existing backup_setting is
    // used as it is.
    const QString folder = m_ctx.paths.resolve(kBackupFolder);
    // Where the folder cannot be made, the program folder stands in for it.
    Dir1_Change(QDir().mkpath(folder) ? folder : m_ctx.paths.programFolder());
}

void frmSaveEEP::Dir1_Change(const QString &folder)
{
    // Stored absolute so that filePath in cmdSave_Click yields an absolute target.
    m_folder = QDir(folder).absolutePath();
    listFolder(m_folder, m_lblFolder, m_dir1, m_file1, {});
    m_label4->setText(QStringLiteral("Save to ") + QDir::toNativeSeparators(m_folder));
}

void frmSaveEEP::cmdSave_Click()
{
    // m_busy is true only while DumpAllEEPROM runs; a click that reaches here then does nothing.
    if (m_busy)
        return;
    const QString name = m_txtfName->text();
    // The name is used as typed (a typed ".eep" is doubled), but only as a name in this folder.
    if (!name.isEmpty() && !platform::AppPaths::isPlainName(name)) {
        m_ctx.platform.prompter.warning(
            QStringLiteral("\"%1\" cannot be used as a file name: it must not hold \"/\" or \"\\\" or be \"..\".")
                .arg(name));
        return;
    }
    // A name that ends in ".eep" keeps it; any other gets it.
    QString fileName = name.isEmpty() ? QStringLiteral("eeprom") : name;
    if (!fileName.endsWith(QStringLiteral(".eep"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".eep");
    const QString path = QDir(m_folder).filePath(fileName);
    // Another backup there (maybe of another controller) is replaced only when the user says so.
    if (QFileInfo::exists(path)
        && m_ctx.platform.prompter.question(
               QStringLiteral("The file %1 exists already. Replace it with the backup of this controller?")
                   .arg(QDir::toNativeSeparators(path)),
               QStringLiteral("Back up EEPROM file"), platform::MessageButtons::YesNo, platform::MessageIcon::Warning)
               != platform::MessageAnswer::Yes)
        return;
    m_label4->setText(QStringLiteral("Downloading.Please wait..."));
    m_busy = true;
    // Disabling the whole dialog blocks input to its controls while the client works; the dialog
    // is not re-enabled because it closes right after.
    setEnabled(false);
    QString result;
    {
        // The inner scope ends the hourglass before the result message appears, so the message is
        // shown with the normal cursor.
        Hourglass hourglass;
        result = m_osClient.DumpAllEEPROM(path);
    }
    // Whatever text DumpAllEEPROM returns, success or failure, is shown, and the dialog then
    // closes with accept in either case.
    m_ctx.platform.prompter.plain(result);
    m_busy = false;
    accept();
}

void frmSaveEEP::cmdCancel_Click()
{
    reject();
}

// Cancel, Escape and the window's close button all end here; while m_busy is true they are
// ignored.
void frmSaveEEP::reject()
{
    if (!m_busy)
        QDialog::reject();
}

// --- frmWriteEEP ------------------------------------------------------------------------------

frmWriteEEP::frmWriteEEP(CoreContext &ctx, mnt::KelvixAPI &osClient, qint16 blockCount, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_osClient(osClient), m_blockCount(blockCount)
{
    setObjectName(QStringLiteral("frmWriteEEP"));
    setWindowTitle(QStringLiteral("Select an EEPROM file to Restore"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(folderColumn(this, m_lblFolder, m_dir1, m_file1));

    auto *name = new QHBoxLayout;
    m_txtName = named<QLineEdit>(this, QStringLiteral("txtName"));
    m_txtName->setReadOnly(true);
    name->addWidget(new QLabel(QStringLiteral("Open File Name"), this));
    name->addWidget(m_txtName, 1);
    layout->addLayout(name);

    auto *blocks = new QHBoxLayout;
    m_combo1 = named<QComboBox>(this, QStringLiteral("Combo1"));
    m_combo2 = named<QComboBox>(this, QStringLiteral("Combo2"));
    blocks->addWidget(new QLabel(QStringLiteral("Write Block "), this));
    blocks->addWidget(m_combo1);
    blocks->addWidget(new QLabel(QStringLiteral("to"), this));
    blocks->addWidget(m_combo2);
    blocks->addStretch();
    layout->addLayout(blocks);

    m_label3 = named<QLabel>(this, QStringLiteral("Label3"));
    m_label3->setWordWrap(true);
    layout->addWidget(m_label3);

    auto *buttons = new QHBoxLayout;
    m_cmdWriteOne = button(this, "cmdWriteOne", "Write 1/multi-block");
    m_cmdCancel = button(this, "cmdCancel", "Cancel");
    buttons->addStretch();
    buttons->addWidget(m_cmdWriteOne);
    buttons->addWidget(m_cmdCancel);
    layout->addLayout(buttons);

    // Form_Load fills the block lists and clears their selection before the currentIndexChanged
    // connections below exist, so filling them calls neither Combo handler.
    Form_Load();

    connect(m_cmdWriteOne, &QPushButton::clicked, this, &frmWriteEEP::cmdWriteOne_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmWriteEEP::cmdCancel_Click);
    connect(m_dir1, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { Dir1_Change(item->data(Qt::UserRole).toString()); });
    connect(m_file1, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { File1_Click(item->text()); });
    // A list that loses its selection reports index -1; both handlers return at once for it.
    connect(m_combo1, &QComboBox::currentIndexChanged, this, &frmWriteEEP::Combo1_Click);
    connect(m_combo2, &QComboBox::currentIndexChanged, this, &frmWriteEEP::Combo2_Click);
}

void frmWriteEEP::Form_Load()
{
    // Nothing is created here: without backup_setting the program folder is shown.
    const QString backup = m_ctx.paths.resolve(kBackupFolder);
    // Unlike the save dialog, this dialog does not create a missing backup_setting.
    Dir1_Change(QFileInfo(backup).isDir() ? backup : m_ctx.paths.programFolder());
    m_label3->setText(QStringLiteral("Load from "));
    // Both lists get the same entries in the same order, so an index in one names the same block
    // in the other; Combo1_Click and Combo2_Click rely on this.
    for (const int block : mnt::restoreBlockEntries(m_blockCount)) {
        m_combo1->addItem(QString::number(block), block);
        m_combo2->addItem(QString::number(block), block);
    }
    // With no index set, firstBlock and lastBlock stay 0 and Write stays disabled until both lists
    // have a pick.
    m_combo1->setCurrentIndex(-1);
    m_combo2->setCurrentIndex(-1);
    updateWriteButton();
}

void frmWriteEEP::Dir1_Change(const QString &folder)
{
    m_folder = QDir(folder).absolutePath();
    listFolder(m_folder, m_lblFolder, m_dir1, m_file1, {QStringLiteral("*.eep")});
}

void frmWriteEEP::File1_Click(const QString &name)
{
    // A name holding a separator or ".." is ignored, so the chosen path stays inside m_folder.
    if (!platform::AppPaths::isPlainName(name))
        return;
    m_path = QDir(m_folder).filePath(name);
    m_txtName->setText(name);
    m_label3->setText(QStringLiteral("Load from ") + QDir::toNativeSeparators(m_path));
}

// The pair is kept so that first never exceeds last, by moving the other list to the same entry.
// For example, with last still 0, picking 3 (if it is an entry) sets Combo2 to the same index.
// Combo2_Click then sets lastBlock to 3, finds that 3 > 3 is false, and stops.
void frmWriteEEP::Combo1_Click(int index)
{
    if (index < 0)
        return;
    m_firstBlock = qint16(m_combo1->itemData(index).toInt());
    if (m_firstBlock > m_lastBlock)   // the lists hold the same entries
        m_combo2->setCurrentIndex(index);
    updateWriteButton();
}

// Picking a last block below the first moves Combo1 down to it: a first of 5 and then a last of 2
// leaves both at 2.
void frmWriteEEP::Combo2_Click(int index)
{
    if (index < 0)
        return;
    m_lastBlock = qint16(m_combo2->itemData(index).toInt());
    if (m_firstBlock > m_lastBlock)
        m_combo1->setCurrentIndex(index);
    updateWriteButton();
}

// Only blocks the lists offer are written: Write waits until both are picked.
void frmWriteEEP::updateWriteButton()
{
    m_cmdWriteOne->setEnabled(m_combo1->currentIndex() >= 0 && m_combo2->currentIndex() >= 0);
}

void frmWriteEEP::cmdWriteOne_Click()
{
    // m_path stays empty until a file is clicked, so Write without a file does nothing; the block
    // checks repeat the button's enabling rule.
    if (m_busy || m_path.isEmpty() || m_combo1->currentIndex() < 0 || m_combo2->currentIndex() < 0)
        return;
    m_label3->setText(QDir::toNativeSeparators(m_path) + QStringLiteral(". Writing.Please wait..."));
    m_busy = true;
    setEnabled(false);
    QString result;
    {
        Hourglass hourglass;
        result = m_osClient.WriteEEPROM(m_path, m_firstBlock, m_lastBlock);
    }
    m_ended = true;   // WriteEEPROM has sent "quit"
    m_ctx.platform.prompter.plain(result);
    m_busy = false;
    // accept does not pass through reject, so no second "quit" is sent here.
    accept();
}

void frmWriteEEP::cmdCancel_Click()
{
    reject();
}

// A close during a write is refused; otherwise the service program started by RunEEP is ended,
// unless WriteEEPROM has already ended it.
void frmWriteEEP::reject()
{
    if (m_busy)
        return;
    if (!m_ended) {
        m_busy = true;
        // m_ended is set before the send so that a reject reached again while SendCommand runs
        // cannot send "quit" a second time.
        m_ended = true;
        m_osClient.SendCommand(QStringLiteral("quit"));
        m_busy = false;
    }
    QDialog::reject();
}

} // namespace rigwell::gui::maintenance
