// The EEPROM dialogs, opened from the maintenance window against the fake controller OS over
// UDP on 127.0.0.1 (the window offers the two buttons over a serial port only, so the UDP tests
// call their handlers) and once over a pty pair. The service program's upload is a stand-in,
// except in the test that sends it through the block upload the window connects.
#include "gui/maintenance/eeprom_dialogs.h"
#include "gui/maintenance/update_firmware_window.h"

#include "core/maintenance/eeprom_backup.h"
#include "fake_controller/fake_os_server.h"
#include "fake_controller/fake_os_state.h"
#include "support/core_fixture.h"
#include "support/pty_pair.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace rigwell;
using fake::FakeOsEeprom;
using gui::maintenance::frmSaveEEP;
using gui::maintenance::frmWriteEEP;
using gui::maintenance::UpdateFirmwareWindow;
using platform::MessageIcon;

namespace {

// Collects the item texts in row order so a whole list can be checked with one QStringList
// comparison.
QStringList listTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Collects the combo entries in index order, so the block lists can be compared whole, including
// the empty lists for counts 0 and -1.
QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Each test gets a fresh core fixture, fake OS state and server. The window stays null until
// open() runs.
class EepromDialogs : public ::testing::Test
{
protected:
    // Restores the English texts and makes the service program path EEP/3500/romkit.exe exist
    // under the program folder. The upload test later overwrites that file with its own 600 bytes.
    EepromDialogs()
    {
        f.core->language.ReCoverEnglishINI();
        f.core->language.bindRememberedLanguage();
        f.core->abort.setDefaultLimitMs(3000);
        const QString program = QDir(f.programFolder()).filePath(QStringLiteral("EEP/3500/romkit.exe"));
        QDir().mkpath(QFileInfo(program).absolutePath());
        writeFile(program, "service program");
    }
    // Runs before any member is destroyed, so the server closes while the window and fake state
    // still exist.
    ~EepromDialogs() override { server.close(); }

    // StandIn swaps the window's service upload for a lambda that reports success. Real keeps the
    // upload the window connects.
    enum class Upload { StandIn, Real };

    // The window connected over UDP, its client given short times and (unless told otherwise)
    // the stand-in upload.
    void connectUdp(Upload upload = Upload::StandIn)
    {
        // The server binds loopback and picks its own port, which udpPort() then reads back.
        ASSERT_TRUE(server.listenUdp(QHostAddress(QStringLiteral("127.0.0.1")))) << qPrintable(server.errorString());
        // 200 ms reply times keep a test that waits for a missing answer short.
        open(server.udpPort(), 200, upload);
        w->txtConnIP()->setText(QStringLiteral("127.0.0.1"));
        w->cmdConnect()->click();
        // On failure, the prompter's message texts are printed to show why the connect failed.
        ASSERT_TRUE(w->isConnected()) << qPrintable(f.prompter.messageTexts().join(u'|'));
        // Drops the connect traffic, so command lists checked later start with the EEPROM flow's
        // own "ver".
        os.commands.clear();
    }
    void open(quint16 remotePort, int replyMs, Upload upload = Upload::StandIn)
    {
        maintenance::LinkSettings settings;
        settings.localAddress = QHostAddress(QHostAddress::LocalHost);
        // Port 0 lets the system choose a free local port.
        settings.localPort = 0;
        settings.remotePort = remotePort;
        settings.udpReplyMs = replyMs;
        settings.serialReplyMs = replyMs;
        settings.upload.udpAnswerMs = replyMs;
        settings.upload.serialAnswerMs = replyMs;
        w = std::make_unique<UpdateFirmwareWindow>(*f.core, settings);
        w->show();
        // Settle and start times of 1 ms keep the tests from sleeping before the service program
        // is driven.
        maintenance::EepromTimes times;
        times.settleMs = 1;
        times.startMs = 1;
        times.runReplyMs = replyMs;
        times.blockReplyMs = replyMs;
        w->OSClient().setEepromTimes(times);
        // Real returns before both replacements, so the fake is not scripted for "loadr" and waits
        // for the uploaded blocks.
        if (upload == Upload::Real)
            return;
        w->OSClient().setServiceUpload([](const QString &) { return true; });
        // The stand-in sends no blocks, so the OS must not wait for any after "loadr".
        os.scripted.insert("loadr", {"loadr\r\nA:\\>"});
    }

    // Acts on the next dialog the window shows; one left open afterwards is rejected.
    void whenModal(std::function<void(QWidget *)> act)
    {
        // Replaces the blocking modal run with one that shows the dialog, runs the test's actions
        // synchronously and rejects the dialog if it is still open. The handler under test
        // therefore always returns. The act function is captured by value because the hook
        // outlives this call.
        w->setRunModal([act](QDialog &dialog) {
            dialog.show();
            act(&dialog);
            if (dialog.isVisible())
                dialog.reject();
        });
    }

    // Resolves a path relative to the fixture's program folder; backup_setting lives there.
    QString path(const QString &relative) const { return QDir(f.programFolder()).filePath(relative); }
    // Creates missing parent folders and truncates any earlier content. A failed ASSERT here
    // returns only from this helper.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
        file.write(bytes);
    }
    // Yields an empty array when the file cannot be opened, so a missing file fails size and
    // content checks instead of crashing.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // backup_setting/<name> whose block b differs from the fake's.
    QList<QByteArray> writeBackup(const QString &name)
    {
        QList<QByteArray> lines;
        QByteArray bytes;
        for (int b = 0; b < 8; ++b) {
            lines << FakeOsEeprom::initialBlock(b + 100);
            bytes += lines.last() + "\r\n";
        }
        writeFile(path(QStringLiteral("backup_setting/") + name), bytes);
        return lines;
    }
    // Reports whether the window's child named "controls" is enabled. The tests use this to see
    // that the window locks its controls while a dialog is open and unlocks them afterwards.
    bool controlsEnabled() const { return w->findChild<QWidget *>(QStringLiteral("controls"))->isEnabled(); }

    rigwell::testing::CoreFixture f;
    fake::FakeOsState os;
    // The server keeps a reference to os, which therefore must be declared above it to be built
    // first.
    fake::FakeOsServer server{os};
    std::unique_ptr<UpdateFirmwareWindow> w;
};

} // namespace

TEST_F(EepromDialogs, BackUpWritesEepromEepIntoTheFolderItCreates)
{
    connectUdp();
    bool shown = false;
    bool controlsWhileOpen = true;
    whenModal([&](QWidget *modal) {
        auto *d = qobject_cast<frmSaveEEP *>(modal);
        ASSERT_NE(d, nullptr);
        shown = true;
        // Sampled inside the dialog, while the handler is still waiting for it to close.
        controlsWhileOpen = controlsEnabled();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Back up EEPROM file "));
        EXPECT_EQ(d->folder(), path(QStringLiteral("backup_setting")));
        EXPECT_TRUE(QFileInfo(d->folder()).isDir());
        EXPECT_EQ(d->Label4()->text(), QStringLiteral("Save to ") + d->folder());
        EXPECT_EQ(d->txtfName()->text(), QStringLiteral("eeprom"));
        EXPECT_TRUE(os.commands.isEmpty());   // nothing before Save
        // Saving with an empty name still writes eeprom.eep, as the file checked below shows.
        d->txtfName()->clear();
        d->cmdSave()->click();
    });
    // The hook runs the dialog synchronously, so the backup and its prompt are complete when this
    // returns.
    w->cmdReadEEPROM_Click();

    ASSERT_TRUE(shown);
    EXPECT_FALSE(controlsWhileOpen);
    EXPECT_TRUE(controlsEnabled());
    const QString file = path(QStringLiteral("backup_setting/eeprom.eep"));
    ASSERT_EQ(f.prompter.prompts().size(), 1);
    // 4112 bytes are eight blocks of 514 bytes: 512 bytes of block data plus CRLF, as the
    // left(514) and right(514) checks show.
    EXPECT_EQ(f.prompter.prompts()[0].text,
              QStringLiteral("EEPROM file successfully saved to: ") + file + QStringLiteral(" , Size=4112 bytes."));
    EXPECT_EQ(f.prompter.prompts()[0].icon, MessageIcon::None);
    EXPECT_TRUE(f.prompter.prompts()[0].title.isEmpty());
    const QByteArray bytes = readFile(file);
    ASSERT_EQ(bytes.size(), 4112);
    EXPECT_EQ(bytes.left(514), os.eeprom.blocks[0] + "\r\n");
    EXPECT_EQ(bytes.right(514), os.eeprom.blocks[7] + "\r\n");
    // The service program is ended with "quit" after the read.
    EXPECT_EQ(os.commands.last(), QByteArray("quit"));
}

// The service program goes up block by block after "loadr", through the upload the window
// connects, and the OS runs it once the last block has arrived.
TEST_F(EepromDialogs, BackUpSendsTheServiceProgramThroughTheBlockUpload)
{
    QByteArray program;
    // Each byte is (i*7+3)&0xFF, for example byte 0 is 3, byte 1 is 10 and byte 37 is 262&0xFF,
    // which is 6. A dropped or reordered block therefore changes the stored data.
    for (int i = 0; i < 600; ++i)   // three data blocks, the last one partly filled
        program += char((i * 7 + 3) & 0xFF);
    writeFile(path(QStringLiteral("EEP/3500/romkit.exe")), program);
    connectUdp(Upload::Real);
    whenModal([&](QWidget *modal) {
        auto *d = qobject_cast<frmSaveEEP *>(modal);
        ASSERT_NE(d, nullptr);
        d->cmdSave()->click();
    });
    w->cmdReadEEPROM_Click();

    const fake::FakeOsUpload &upload = server.upload();
    EXPECT_TRUE(upload.faults.isEmpty()) << qPrintable(upload.faults.join(u'|'));
    // Four blocks arrive for three data blocks of program bytes.
    EXPECT_EQ(upload.blocksReceived, 4);
    ASSERT_EQ(upload.stored.size(), 1);
    EXPECT_EQ(upload.stored[0].command, QByteArray("loadr"));
    EXPECT_EQ(upload.stored[0].name, QStringLiteral("romkit.exe"));
    EXPECT_EQ(upload.stored[0].data, program);
    EXPECT_FALSE(upload.isActive());

    // After "blocknum" the eight blocks are read by number, 0 to 7, and then the program is ended.
    const QList<QByteArray> expected{"ver", "loadr", "runr", "blocknum", "0", "1", "2", "3", "4", "5", "6", "7", "quit"};
    EXPECT_EQ(os.commands, expected);
    const QString file = path(QStringLiteral("backup_setting/eeprom.eep"));
    ASSERT_EQ(f.prompter.prompts().size(), 1) << qPrintable(f.prompter.messageTexts().join(u'|'));
    EXPECT_EQ(f.prompter.prompts()[0].text,
              QStringLiteral("EEPROM file successfully saved to: ") + file + QStringLiteral(" , Size=4112 bytes."));
    QByteArray backup;
    for (const QByteArray &block : os.eeprom.blocks)
        backup += block + "\r\n";
    // The file must equal every fake block joined with CRLF line ends, in order.
    EXPECT_EQ(readFile(file), backup);
    EXPECT_EQ(os.eeprom.quitCount, 1);
    EXPECT_FALSE(os.eeprom.running);
}

TEST_F(EepromDialogs, BackUpTakesATypedNameWithOneExtensionButOnlyAPlainOne)
{
    connectUdp();
    whenModal([&](QWidget *modal) {
        auto *d = qobject_cast<frmSaveEEP *>(modal);
        ASSERT_NE(d, nullptr);
        // A name with a folder part is refused with a warning, and the dialog stays open for
        // another try.
        d->txtfName()->setText(QStringLiteral("../elsewhere"));
        d->cmdSave()->click();
        EXPECT_TRUE(d->isVisible());   // refused: the dialog stays
        EXPECT_TRUE(os.commands.isEmpty());
        d->txtfName()->setText(QStringLiteral("line1.eep"));
        d->cmdSave()->click();
    });
    w->cmdReadEEPROM_Click();
    // Two prompts: the warning for "../elsewhere" and the success message for line1.eep.
    ASSERT_EQ(f.prompter.prompts().size(), 2);
    EXPECT_EQ(f.prompter.prompts()[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(f.prompter.prompts()[0].text.contains(QStringLiteral("../elsewhere")));
    EXPECT_EQ(readFile(path(QStringLiteral("backup_setting/line1.eep"))).size(), 4112);
    // A typed ".eep" is kept as the only extension, not doubled.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("backup_setting/line1.eep.eep"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("elsewhere.eep"))));
}

// Another controller's backup under the proposed name is replaced only on Yes; No keeps the file
// and the dialog, and nothing is sent.
TEST_F(EepromDialogs, BackUpAsksBeforeReplacingAnExistingBackup)
{
    connectUdp();
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("backup_setting"))));
    const QString existing = path(QStringLiteral("backup_setting/eeprom.eep"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("another controller");
    }
    using platform::MessageAnswer;
    // No runs first, so the file still holds "another controller" when Yes is tried.
    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        SCOPED_TRACE(answer == MessageAnswer::No ? "No" : "Yes");
        // Prompts accumulate across both rounds, so each round checks from its own start index.
        const qsizetype from = f.prompter.prompts().size();
        os.commands.clear();
        // The queued answer is returned for the YesNo question asked when Save finds the existing
        // file.
        f.prompter.queueAnswer(answer);
        whenModal([&](QWidget *modal) {
            auto *d = qobject_cast<frmSaveEEP *>(modal);
            ASSERT_NE(d, nullptr);
            d->cmdSave()->click();
            if (answer == MessageAnswer::No) {
                EXPECT_TRUE(d->isVisible());
                d->cmdCancel()->click();
            }
        });
        w->cmdReadEEPROM_Click();
        ASSERT_GT(f.prompter.prompts().size(), from);
        // The question shows the path with native separators.
        EXPECT_TRUE(f.prompter.prompts()[from].text.contains(QDir::toNativeSeparators(existing)))
            << qPrintable(f.prompter.prompts()[from].text);
        EXPECT_EQ(f.prompter.prompts()[from].buttons, platform::MessageButtons::YesNo);
        if (answer == MessageAnswer::No) {
            EXPECT_EQ(readFile(existing), QByteArray("another controller"));
            EXPECT_TRUE(os.commands.isEmpty());
        } else {
            EXPECT_EQ(readFile(existing).size(), 4112);
        }
    }
}

TEST_F(EepromDialogs, BackUpCancelSendsNothing)
{
    connectUdp();
    whenModal([&](QWidget *modal) {
        auto *d = qobject_cast<frmSaveEEP *>(modal);
        ASSERT_NE(d, nullptr);
        d->cmdCancel()->click();
    });
    w->cmdReadEEPROM_Click();
    EXPECT_TRUE(os.commands.isEmpty());
    EXPECT_TRUE(f.prompter.prompts().isEmpty());
    EXPECT_TRUE(controlsEnabled());
}

// Restore of blocks 3..7 on a Q-3500E: the fake refuses a block 7 that changes its own part.
TEST_F(EepromDialogs, RestoreWritesThePickedBlocks)
{
    os.model = QStringLiteral("Q-3500E");
    os.eeprom.protectBlockSeven = true;
    const QList<QByteArray> file = writeBackup(QStringLiteral("saved.eep"));
    // A non-.eep file in the folder must not appear in the list below.
    writeFile(path(QStringLiteral("backup_setting/notes.txt")), "x");
    // Kept so the protected middle part of block 7 can be compared after the write.
    const QByteArray before7 = os.eeprom.blocks[7];
    connectUdp();
    bool shown = false;
    whenModal([&](QWidget *modal) {
        auto *d = qobject_cast<frmWriteEEP *>(modal);
        ASSERT_NE(d, nullptr);
        shown = true;
        // The service program runs already.
        EXPECT_EQ(os.commands, (QList<QByteArray>{"ver", "loadr", "runr", "blocknum"}));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Select an EEPROM file to Restore"));
        EXPECT_EQ(d->BlockCount(), 8);
        EXPECT_EQ(d->folder(), path(QStringLiteral("backup_setting")));
        EXPECT_EQ(listTexts(d->File1()), QStringList{QStringLiteral("saved.eep")});
        EXPECT_EQ(d->Label3()->text(), QStringLiteral("Load from "));
        // With eight blocks the lists offer 1 to 7, not 0.
        EXPECT_EQ(comboTexts(d->Combo1()), (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
        EXPECT_EQ(comboTexts(d->Combo2()), comboTexts(d->Combo1()));
        // Neither list has a choice at first, so Write stays disabled.
        EXPECT_EQ(d->Combo1()->currentIndex(), -1);
        EXPECT_FALSE(d->cmdWriteOne()->isEnabled());

        d->File1_Click(QStringLiteral("saved.eep"));
        EXPECT_EQ(d->txtName()->text(), QStringLiteral("saved.eep"));
        EXPECT_EQ(d->Label3()->text(), QStringLiteral("Load from ") + path(QStringLiteral("backup_setting/saved.eep")));
        // The last block was unset, so picking 3 as the first block makes the last block 3 too.
        d->Combo1()->setCurrentIndex(2);   // 3; the last block follows
        EXPECT_EQ(d->Combo2()->currentText(), QStringLiteral("3"));
        d->Combo2()->setCurrentIndex(6);   // 7
        EXPECT_EQ(d->firstBlock(), 3);
        EXPECT_EQ(d->lastBlock(), 7);
        ASSERT_TRUE(d->cmdWriteOne()->isEnabled());
        d->cmdWriteOne()->click();
    });
    w->cmdWriteEEPROM_Click();

    ASSERT_TRUE(shown);
    ASSERT_EQ(f.prompter.prompts().size(), 1);
    EXPECT_EQ(f.prompter.prompts()[0].text, QStringLiteral("Blocks 3 to 7 successfully written to the EEPROM."));
    EXPECT_EQ(f.prompter.prompts()[0].icon, MessageIcon::None);
    EXPECT_EQ(os.eeprom.written, (QList<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(os.eeprom.blocks[3], file[3]);
    // Block 7 takes the file's bytes except bytes 416 to 459, 44 bytes that keep the controller's
    // values because protectBlockSeven is set.
    EXPECT_EQ(os.eeprom.blocks[7].left(416), file[7].left(416));
    EXPECT_EQ(os.eeprom.blocks[7].mid(416, 44), before7.mid(416, 44));
    EXPECT_EQ(os.eeprom.blocks[7].mid(460), file[7].mid(460));
    // Exactly one "quit", sent after the last write.
    EXPECT_EQ(os.commands.count("quit"), 1);
    EXPECT_EQ(os.commands.last(), QByteArray("quit"));
    EXPECT_TRUE(controlsEnabled());
}

TEST_F(EepromDialogs, RestoreFailureOnBlockFourReportsItAndQuits)
{
    writeBackup(QStringLiteral("saved.eep"));
    os.eeprom.failWriteBlock = 4;
    connectUdp();
    whenModal([&](QWidget *modal) {
        auto *d = qobject_cast<frmWriteEEP *>(modal);
        ASSERT_NE(d, nullptr);
        d->File1_Click(QStringLiteral("saved.eep"));
        // The last block is set first; choosing 3 as the first block then leaves 7 in place, since
        // 3 is not after 7.
        d->Combo2()->setCurrentIndex(6);   // 7
        d->Combo1()->setCurrentIndex(2);   // 3
        d->cmdWriteOne()->click();
    });
    w->cmdWriteEEPROM_Click();
    // The message names the failing block and the blocks written before it.
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{QStringLiteral("Write error on block4\r\nBlock 3 was written.")});
    EXPECT_EQ(os.eeprom.written, QList<int>{3});
    // Writing stops at the failure, so block 5 is never sent.
    EXPECT_FALSE(os.commands.contains(QByteArray("write 5.") + os.eeprom.blocks[5]));
    EXPECT_EQ(os.commands.last(), QByteArray("quit"));
    EXPECT_FALSE(os.eeprom.running);
}

// Closing the maintenance window while the service program starts (after "runr") ends the program
// on the controller; the restore dialog does not open.
TEST_F(EepromDialogs, ClosingTheWindowDuringTheServiceStartEndsTheProgram)
{
    connectUdp();
    // The window is the connection's context, so the slot is dropped once the window is destroyed.
    // Closing happens as the fake receives "runr".
    QObject::connect(&os, &fake::FakeOsState::commandReceived, w.get(), [&](const QByteArray &line) {
        if (line == "runr")
            w->close();
    });
    bool shown = false;
    whenModal([&](QWidget *) { shown = true; });
    w->cmdWriteEEPROM_Click();
    // Runs the event loop for 300 ms so pending replies and timers finish before the checks.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_FALSE(shown);
    // No "blocknum" is sent: closing the window ends the service program with "quit" before the
    // dialog step.
    EXPECT_EQ(os.commands, (QList<QByteArray>{"ver", "loadr", "runr", "quit"}));
    EXPECT_FALSE(os.eeprom.running);
}

// Write waits for both blocks; a pick moves the other list so the first block is never after the
// last; without a chosen file Write does nothing; Cancel and the frame both end the program.
TEST_F(EepromDialogs, RestorePicksAndTheWaysOut)
{
    writeBackup(QStringLiteral("saved.eep"));
    connectUdp();
    whenModal([&](QWidget *modal) {
        auto *d = qobject_cast<frmWriteEEP *>(modal);
        ASSERT_NE(d, nullptr);
        // Only the last block is picked, so Write stays disabled and the first list stays empty.
        d->Combo2()->setCurrentIndex(2);   // 3 as the last block
        EXPECT_FALSE(d->cmdWriteOne()->isEnabled());
        EXPECT_EQ(d->Combo1()->currentIndex(), -1);
        d->Combo1()->setCurrentIndex(4);   // 5 as the first moves the last to 5
        EXPECT_EQ(d->Combo2()->currentText(), QStringLiteral("5"));
        d->Combo2()->setCurrentIndex(1);   // 2 as the last moves the first to 2
        EXPECT_EQ(d->Combo1()->currentText(), QStringLiteral("2"));
        EXPECT_EQ(d->firstBlock(), 2);
        EXPECT_EQ(d->lastBlock(), 2);
        EXPECT_TRUE(d->cmdWriteOne()->isEnabled());
        const qsizetype sent = os.commands.size();
        // With both blocks set but no file chosen, nothing is sent and the dialog stays open.
        d->cmdWriteOne()->click();   // no file chosen
        EXPECT_EQ(os.commands.size(), sent);
        EXPECT_TRUE(d->isVisible());
        // Cancel still ends the running service program.
        d->cmdCancel()->click();
    });
    w->cmdWriteEEPROM_Click();
    EXPECT_EQ(os.commands.last(), QByteArray("quit"));
    EXPECT_FALSE(os.eeprom.running);
    EXPECT_TRUE(os.eeprom.written.isEmpty());

    // Closed by its frame.
    os.commands.clear();
    // close() stands for closing by the frame; it must also send exactly one "quit" and show no
    // prompt.
    whenModal([&](QWidget *modal) { modal->close(); });
    w->cmdWriteEEPROM_Click();
    EXPECT_EQ(os.commands.count("quit"), 1);
    EXPECT_EQ(os.commands.last(), QByteArray("quit"));
    EXPECT_TRUE(f.prompter.prompts().isEmpty());
}

TEST_F(EepromDialogs, RestoreListsFollowTheBlockCount)
{
    const struct
    {
        // The count type is signed, so 0 and -1 can be passed; both give empty lists.
        qint16 count;
        QStringList entries;
    } cases[] = {
        {64, {"8", "9", "10", "11", "12", "13", "14"}},
        {3, {"0", "1", "2"}},
        {0, {}},
        {-1, {}},
    };
    // Remote port 1 with no connect means the window's client is never linked to the fake.
    open(1, 50);   // never connected: the frame's "quit" goes nowhere
    for (const auto &c : cases) {
        frmWriteEEP d(*f.core, w->OSClient(), c.count);
        EXPECT_EQ(comboTexts(d.Combo1()), c.entries) << c.count;
        EXPECT_FALSE(d.cmdWriteOne()->isEnabled());
        // Without backup_setting it opens at the program folder and creates nothing.
        EXPECT_EQ(d.folder(), QDir(f.programFolder()).absolutePath());
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("backup_setting"))));
}

TEST_F(EepromDialogs, BackUpOverASerialPort)
{
    // Skips the test when the pty pair cannot be started.
    rigwell::testing::PtyPair pty;
    if (!pty.start())
        GTEST_SKIP() << "socat is not available";
    // The fake listens on one end of the pty pair, and the window lists the other end as its only
    // serial port.
    ASSERT_TRUE(server.openSerial(pty.endB())) << qPrintable(server.errorString());
    f.serialPorts.setNames({pty.endA()});
    // The remote port is unused over serial; 500 ms allows for the slower link.
    open(0, 500);
    w->cmbCom()->setCurrentIndex(1);
    w->cmdConnect()->click();
    ASSERT_TRUE(w->isConnected()) << qPrintable(f.prompter.messageTexts().join(u'|'));
    // Over a serial port the window shows the button, so the real click is used here instead of
    // the handler.
    ASSERT_TRUE(w->cmdReadEEPROM()->isVisible());
    // Two blocks keep the serial transfer short; the file must then hold just these two lines.
    os.eeprom.blocks.resize(2);
    whenModal([&](QWidget *modal) {
        auto *d = qobject_cast<frmSaveEEP *>(modal);
        ASSERT_NE(d, nullptr);
        d->cmdSave()->click();
    });
    w->cmdReadEEPROM()->click();
    const QByteArray bytes = readFile(path(QStringLiteral("backup_setting/eeprom.eep")));
    EXPECT_EQ(bytes, os.eeprom.blocks[0] + "\r\n" + os.eeprom.blocks[1] + "\r\n")
        << qPrintable(f.prompter.messageTexts().join(u'|'));
    EXPECT_EQ(os.commands.last(), QByteArray("quit"));
}
