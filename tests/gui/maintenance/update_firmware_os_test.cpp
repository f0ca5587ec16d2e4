// The maintenance window against the fake controller OS: over UDP on 127.0.0.1 (ephemeral ports)
// and over a pty pair. Message boxes are answered by the scripted prompter.
#include "gui/maintenance/update_firmware_window.h"

#include "fake_controller/fake_os_server.h"
#include "fake_controller/fake_os_state.h"
#include "fake_controller/fake_os_upload.h"
#include "support/core_fixture.h"
#include "support/pty_pair.h"

#include "core/platform/ip_address.h"

#include <QComboBox>
#include <algorithm>
#include <string>
#include <utility>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace rigwell;
using fake::FakeOsFile;
using gui::maintenance::UpdateFirmwareWindow;
using platform::MessageAnswer;
using platform::MessageIcon;

namespace {

const QDateTime kFileDate(QDate(2026, 7, 1), QTime(8, 30, 0));

class UpdateFirmwareOs : public ::testing::Test
{
protected:
    UpdateFirmwareOs()
    {
        f.core->language.ReCoverEnglishINI();
        f.core->language.bindRememberedLanguage();
        f.core->abort.setDefaultLimitMs(3000);
        // The PC is 127.0.0.99 on loopback; the fake controller holds 127.0.0.1 there.
        f.core->pcNetworks = [] { return platform::IpNetworks{{0x7F000063u, 0xFF000000u}}; };
        os.files = {{QStringLiteral("AUTOEXEC.BAT"), 120, kFileDate, 0},
                    {QStringLiteral("FIRMWARE.EXE"), 54321, kFileDate, 0},
                    {QStringLiteral("LAST.DAT"), 7, kFileDate, 0}};
    }
    ~UpdateFirmwareOs() override { server.close(); }

    // The window aimed at the fake's UDP port, its address typed in.
    void openUdp()
    {
        ASSERT_TRUE(server.listenUdp(QHostAddress(QStringLiteral("127.0.0.1")))) << qPrintable(server.errorString());
        open(server.udpPort());
        w->txtConnIP()->setText(QStringLiteral("127.0.0.1"));
    }
    // Every command lasts its whole reply time; these leave a loaded machine room to answer
    // (the pty pair relays through socat).
    void open(quint16 remotePort)
    {
        maintenance::LinkSettings settings;
        settings.localAddress = QHostAddress(QHostAddress::LocalHost);
        settings.localPort = 0;
        settings.remotePort = remotePort;
        settings.udpReplyMs = 300;
        settings.serialReplyMs = 800;
        settings.reconnectDelayMs = 50;
        settings.upload.afterLoadMs = 20;
        settings.upload.promptPollMs = 400;
        settings.upload.promptPollPauseMs = 20;
        w = std::make_unique<UpdateFirmwareWindow>(*f.core, settings);
        w->show();
    }
    void connectUdp()
    {
        openUdp();
        w->cmdConnect()->click();
        ASSERT_TRUE(w->isConnected()) << qPrintable(f.prompter.messageTexts().join(u'|'));
    }

    QString cell(int row, int column) const
    {
        const QTableWidgetItem *item = w->MSFlexGrid1()->item(row, column);
        return item ? item->text() : QString();
    }
    // The grid's rows with any text, header included.
    int filledRows() const
    {
        int rows = 0;
        for (int r = 0; r < w->MSFlexGrid1()->rowCount(); ++r) {
            for (int c = 0; c < 4; ++c) {
                if (!cell(r, c).isEmpty()) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
    }
    QList<QByteArray> commandsSince(qsizetype from) const { return os.commands.mid(from); }
    QString localFile(const QString &name, qint64 size)
    {
        const QString path = QDir(f.programFolder()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }
    void expectConnectedUdp()
    {
        EXPECT_TRUE(w->isConnected());
        EXPECT_FALSE(w->cmbCom()->isEnabled());
        EXPECT_FALSE(w->cmdConnect()->isEnabled());
        EXPECT_TRUE(w->cmdDisconnect()->isEnabled());
        EXPECT_TRUE(w->SSTab2()->isEnabled());
        EXPECT_TRUE(w->txtConnIP()->isVisible());
        EXPECT_FALSE(w->cmdReadEEPROM()->isVisible());
    }
    void expectDisconnected()
    {
        EXPECT_FALSE(w->isConnected());
        EXPECT_TRUE(w->cmbCom()->isEnabled());
        EXPECT_TRUE(w->cmdConnect()->isEnabled());
        EXPECT_FALSE(w->cmdDisconnect()->isEnabled());
        EXPECT_FALSE(w->SSTab2()->isEnabled());
        EXPECT_FALSE(w->cmdReadEEPROM()->isVisible());
    }

    rigwell::testing::CoreFixture f;
    fake::FakeOsState os;
    fake::FakeOsServer server{os};
    std::unique_ptr<UpdateFirmwareWindow> w;
};

} // namespace

TEST_F(UpdateFirmwareOs, ConnectListsEveryFileAndDisconnectClearsTheGrid)
{
    connectUdp();
    expectConnectedUdp();
    EXPECT_EQ(os.commands.first(), QByteArray());   // the prompt test
    EXPECT_EQ(os.commands.last(), QByteArray("dir"));
    // Header and all three files, the last one too.
    EXPECT_EQ(filledRows(), 4);
    EXPECT_EQ(cell(1, 0), QStringLiteral("0"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("AUTOEXEC.BAT"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("120"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("2026/07/01 08:30:00"));
    EXPECT_EQ(cell(3, 0), QStringLiteral("2"));
    EXPECT_EQ(cell(3, 1), QStringLiteral("LAST.DAT"));
    EXPECT_EQ(cell(3, 2), QStringLiteral("7"));
    EXPECT_TRUE(f.prompter.prompts().isEmpty());

    w->cmdDisconnect()->click();
    expectDisconnected();
    EXPECT_TRUE(w->txtConnIP()->isVisible());
    EXPECT_EQ(filledRows(), 1);   // the header alone
    // Nothing reaches the controller any more.
    const qsizetype sent = os.commands.size();
    w->cmdGetIP_Click();
    EXPECT_EQ(os.commands.size(), sent);
}

TEST_F(UpdateFirmwareOs, ConnectWithoutAnswerStaysDisconnected)
{
    // A bound socket that never answers stands for a controller not in initial mode.
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    open(silent.localPort());
    w->txtConnIP()->setText(QStringLiteral("127.0.0.1"));
    w->cmdConnect()->click();
    expectDisconnected();
    EXPECT_EQ(f.prompter.messageTexts(),
              QStringList{QStringLiteral("Connect error! Please ensure the controller is under initial mode.")});
}

TEST_F(UpdateFirmwareOs, TwoDisksAndNoFile)
{
    os.diskB = 2;
    os.files = {{QStringLiteral("A.TXT"), 10, kFileDate, 0}, {QStringLiteral("B.TXT"), 20, kFileDate, 1}};
    connectUdp();
    EXPECT_EQ(filledRows(), 3);
    EXPECT_EQ(cell(1, 1), QStringLiteral("A.TXT (Disk A)"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("B.TXT (Disk B)"));

    os.files.clear();
    w->cmdRefresh()->click();
    EXPECT_EQ(filledRows(), 2);
    EXPECT_EQ(cell(1, 0), QStringLiteral("0"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("No file in list"));
    EXPECT_TRUE(cell(1, 2).isEmpty());
    EXPECT_TRUE(cell(1, 3).isEmpty());
}

TEST_F(UpdateFirmwareOs, EraseDiskAsksFirst)
{
    connectUdp();
    qsizetype from = os.commands.size();
    f.prompter.queueAnswer(MessageAnswer::No);
    w->cmdEraseDisk()->click();
    EXPECT_TRUE(commandsSince(from).isEmpty());
    ASSERT_EQ(f.prompter.prompts().size(), 1);
    EXPECT_EQ(f.prompter.prompts()[0].text, QStringLiteral("Continue to delete all files?"));
    EXPECT_EQ(f.prompter.prompts()[0].title, QStringLiteral("Erase Disk Confirm"));
    EXPECT_EQ(f.prompter.prompts()[0].icon, MessageIcon::Warning);
    EXPECT_EQ(filledRows(), 4);

    f.prompter.queueAnswer(MessageAnswer::Yes);
    w->cmdEraseDisk()->click();
    EXPECT_EQ(commandsSince(from), (QList<QByteArray>{"del /y", "dir"}));
    EXPECT_EQ(cell(1, 1), QStringLiteral("No file in list"));
}

TEST_F(UpdateFirmwareOs, LoadSettingsFillsTheSixBoxes)
{
    connectUdp();
    w->cmdGetIP()->click();
    EXPECT_EQ(w->txtIP()->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(w->txtMask()->text(), QStringLiteral("255.0.0.0"));
    EXPECT_EQ(w->txtGate()->text(), QStringLiteral("127.0.0.254"));
    EXPECT_EQ(w->txtIP2()->text(), QStringLiteral("192.168.255.1"));
    EXPECT_EQ(w->txtMask2()->text(), QStringLiteral("255.255.0.0"));
    EXPECT_EQ(w->txtGate2()->text(), QStringLiteral("0.0.0.0"));
}

// The case: the "gateway" reply comes late once, or carries another command's echo. The
// box stays empty and a line names it; Save then refuses and sends nothing (it wrote
// "gateway 0.0.0.0" before and the controller lost its gateway).
TEST_F(UpdateFirmwareOs, AGatewayNotReadLeavesItsBoxEmptyAndSaveRefuses)
{
    const struct
    {
        const char *name;
        std::function<void(fake::FakeOsState &)> disturb;
    } cases[] = {
        {"late once",
         [](fake::FakeOsState &os) {
             os.replyTiming = [n = 0](const QByteArray &line) mutable {
                 return fake::FakeOsState::ReplyTiming{line == "gateway" && ++n == 1, false};
             };
         }},
        {"another command's echo",
         [](fake::FakeOsState &os) { os.scripted.insert("gateway", {"mask\r\nMask=255.0.0.0\r\nA:\\>"}); }},
    };
    connectUdp();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.disturb(os);
        w->txtGate()->setText(QStringLiteral("127.0.0.254"));   // a value shown before stays no value
        const qsizetype shown = f.prompter.prompts().size();
        w->cmdGetIP()->click();
        os.replyTiming = {};
        os.scripted.clear();
        EXPECT_EQ(w->txtIP()->text(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(w->txtMask()->text(), QStringLiteral("255.0.0.0"));
        EXPECT_TRUE(w->txtGate()->text().isEmpty());
        EXPECT_EQ(w->txtGate2()->text(), QStringLiteral("0.0.0.0"));

        // Refused before the confirmation is asked.
        const qsizetype from = os.commands.size();
        w->cmdSetIP()->click();
        EXPECT_TRUE(commandsSince(from).isEmpty());
        const QStringList texts = f.prompter.messageTexts().mid(shown);
        ASSERT_EQ(texts.size(), 2) << qPrintable(texts.join(u'|'));
        EXPECT_EQ(texts[0], QStringLiteral("Not read from the controller, left empty: LAN 1 Gateway."));
        EXPECT_TRUE(texts[1].contains(QStringLiteral("LAN 1 Gateway: \r\n"))) << qPrintable(texts[1]);
        EXPECT_EQ(os.gateway, QStringLiteral("127.0.0.254"));
    }
}

// A listing or a clock that was not read shows nothing of its own and says so; an old list does
// not stay to pass for the controller's.
TEST_F(UpdateFirmwareOs, AFileListOrClockNotReadIsShownEmptyWithALine)
{
    connectUdp();
    ASSERT_EQ(filledRows(), 4);
    os.scripted.insert("dir", {});
    w->cmdRefresh()->click();
    EXPECT_EQ(filledRows(), 1);
    EXPECT_EQ(f.prompter.messageTexts().value(0), QStringLiteral("Not read from the controller, left empty: file list."));

    os.scripted.insert("time", {"date\r\nCurrent date is 2026/08/28 (Fri)\r\nA:\\>"});
    w->cmdGetDate()->click();
    EXPECT_EQ(w->lbDate()->text(), QStringLiteral("Date/Time 2026/08/28"));
    EXPECT_EQ(f.prompter.messageTexts().value(1), QStringLiteral("Not read from the controller, left empty: time."));
}

TEST_F(UpdateFirmwareOs, SaveSettingsSetsTheAddressesResetsAndReconnectsToTheNewAddress)
{
    connectUdp();
    w->txtIP()->setText(QStringLiteral("127.0.0.2"));
    w->txtMask()->setText(QStringLiteral("255.255.255.0"));
    w->txtGate()->setText(QStringLiteral("127.0.0.1"));
    w->txtIP2()->setText(QStringLiteral("192.168.7.7"));
    w->txtMask2()->setText(QStringLiteral("255.255.0.0"));
    w->txtGate2()->setText(QStringLiteral("0.0.0.0"));
    const qsizetype from = os.commands.size();
    f.prompter.queueAnswer(MessageAnswer::Yes);
    w->cmdSetIP()->click();

    ASSERT_EQ(f.prompter.prompts().size(), 1) << qPrintable(f.prompter.messageTexts().join(u'|'));
    EXPECT_EQ(f.prompter.prompts()[0].title, QStringLiteral("Set IP Confirm"));
    // Each value read back before the next; the reset only after all six matched.
    EXPECT_EQ(commandsSince(from),
              (QList<QByteArray>{"ip 127.0.0.2", "ip", "mask 255.255.255.0", "mask", "gateway 127.0.0.1", "gateway",
                                 "ip2 192.168.7.7", "ip2", "mask2 255.255.0.0", "mask2", "gateway2 0.0.0.0",
                                 "gateway2", "reset", ""}));
    expectConnectedUdp();
    EXPECT_EQ(w->txtConnIP()->text(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(server.udpAddress(), QHostAddress(QStringLiteral("127.0.0.2")));
    // The next command reaches the controller on its new address; the list is not refreshed.
    EXPECT_NE(os.commands.last(), QByteArray("dir"));
    w->cmdGetIP()->click();
    EXPECT_EQ(w->txtIP()->text(), QStringLiteral("127.0.0.2"));
}

TEST_F(UpdateFirmwareOs, SaveSettingsSendsNothingOnNoOrOnAWrongBox)
{
    connectUdp();
    w->cmdGetIP()->click();
    const qsizetype from = os.commands.size();
    f.prompter.queueAnswer(MessageAnswer::No);
    w->cmdSetIP()->click();
    EXPECT_TRUE(commandsSince(from).isEmpty());

    // One wrong box stops all six, before the question.
    w->txtMask2()->setText(QStringLiteral("255.255.0.0\rreset"));
    w->cmdSetIP()->click();
    EXPECT_TRUE(commandsSince(from).isEmpty());
    ASSERT_EQ(f.prompter.prompts().size(), 2);
    EXPECT_EQ(f.prompter.prompts()[1].text,
              QStringLiteral("Some IP settings are incorrect.\r\nLAN 2 Mask: 255.255.0.0\rreset\r\n")
                  + platform::ipAddressRule(platform::AddressUse::Mask));
    EXPECT_EQ(os.ip, QStringLiteral("127.0.0.1"));
}

// A value the controller did not take is named, and the controller is not reset.
TEST_F(UpdateFirmwareOs, SaveSettingsNamesAValueTheControllerDidNotTakeAndDoesNotReset)
{
    connectUdp();
    w->cmdGetIP()->click();
    w->txtMask()->setText(QStringLiteral("255.255.0.0"));
    os.scripted.insert("mask 255.255.0.0", {"mask 255.255.0.0\r\nMask=255.255.0.0\r\nA:\\>"});
    const qsizetype from = os.commands.size();
    f.prompter.queueAnswer(MessageAnswer::Yes);
    w->cmdSetIP()->click();
    const QStringList texts = f.prompter.messageTexts();
    ASSERT_EQ(texts.size(), 2) << qPrintable(texts.join(u'|'));
    // LAN 1 IP was read back equal before: the controller takes it at its next restart.
    EXPECT_EQ(texts[1], QStringLiteral("The network settings were not all saved: LAN 1 IP 127.0.0.1 was taken and "
                                       "applies at the next restart; LAN 1 Mask was not taken: the controller holds "
                                       "255.0.0.0, not 255.255.0.0. The controller was not reset."));
    EXPECT_EQ(f.prompter.prompts()[1].icon, MessageIcon::Critical);
    EXPECT_FALSE(commandsSince(from).contains("reset"));
    expectConnectedUdp();
}

// The case: an IP that is the broadcast address of the PC's network under the PC's mask
// is refused whatever the LAN's own mask, and an empty mask is no way around the check.
TEST_F(UpdateFirmwareOs, SaveSettingsRefusesAnEdgeOfThePcNetworkAndAnEmptyMask)
{
    f.core->pcNetworks = [] { return platform::IpNetworks{{0x7F000001u, 0xFF000000u}, {0x7F010205u, 0xFFFFFF00u}}; };
    connectUdp();
    w->cmdGetIP()->click();
    const qsizetype from = os.commands.size();
    w->txtIP()->setText(QStringLiteral("127.1.2.255"));
    w->txtMask()->setText(QStringLiteral("255.255.0.0"));
    w->txtGate()->setText(QStringLiteral("127.1.0.1"));
    w->cmdSetIP()->click();
    w->txtIP()->setText(QStringLiteral("127.1.3.9"));
    w->txtMask()->setText(QString());
    w->cmdSetIP()->click();
    const QStringList texts = f.prompter.messageTexts();
    ASSERT_EQ(texts.size(), 2) << qPrintable(texts.join(u'|'));
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Some IP settings are incorrect.\r\nLAN 1 IP: 127.1.2.255\r\n")));
    EXPECT_TRUE(texts[0].contains(QStringLiteral("127.1.2.0/24")));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Some IP settings are incorrect.\r\nLAN 1 Mask: \r\n")));
    EXPECT_TRUE(commandsSince(from).isEmpty());
    EXPECT_EQ(os.ip, QStringLiteral("127.0.0.1"));
}

TEST_F(UpdateFirmwareOs, FailedReconnectLeavesTheWindowDisconnectedWithTheNewAddress)
{
    connectUdp();
    // The fake cannot come up on 127.0.0.3 (its port is taken there), so nothing answers.
    QUdpSocket blocker;
    ASSERT_TRUE(blocker.bind(QHostAddress(QStringLiteral("127.0.0.3")), server.udpPort()));
    w->cmdGetIP()->click();
    w->txtIP()->setText(QStringLiteral("127.0.0.3"));
    f.prompter.queueAnswer(MessageAnswer::Yes);
    w->cmdSetIP()->click();

    const QStringList texts = f.prompter.messageTexts();
    ASSERT_EQ(texts.size(), 3) << qPrintable(texts.join(u'|'));
    EXPECT_EQ(texts[1], QStringLiteral("Connect error! Please ensure the controller is under initial mode."));
    EXPECT_EQ(texts[2], QStringLiteral("Reconnect error! Please connect to new IP again."));
    EXPECT_EQ(f.prompter.prompts()[2].title, QStringLiteral("Error!"));
    EXPECT_EQ(f.prompter.prompts()[2].icon, MessageIcon::Critical);
    expectDisconnected();
    EXPECT_EQ(w->txtConnIP()->text(), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(filledRows(), 1);
}

TEST_F(UpdateFirmwareOs, DateAndTimeRoundTrip)
{
    connectUdp();
    w->cmdGetDate()->click();
    EXPECT_EQ(w->lbDate()->text(), QStringLiteral("Date/Time 2026/08/2813:05:09"));

    f.clock.setNow(QDateTime(QDate(2027, 2, 3), QTime(21, 4, 5)));
    const qsizetype from = os.commands.size();
    w->cmdSetDate()->click();
    EXPECT_EQ(commandsSince(from), (QList<QByteArray>{"date 02/03/2027", "time 21:04:05", "date", "time"}));
    EXPECT_EQ(f.prompter.prompts().size(), 0) << qPrintable(f.prompter.messageTexts().join(u'|'));
    // The label waits for the next load.
    EXPECT_EQ(w->lbDate()->text(), QStringLiteral("Date/Time 2026/08/2813:05:09"));
    w->cmdGetDate()->click();
    EXPECT_EQ(w->lbDate()->text(), QStringLiteral("Date/Time 2027/02/0321:04:05"));
}

TEST_F(UpdateFirmwareOs, UploadChecksTheFreeSpaceOfDiskA)
{
    connectUdp();
    const qint32 free = os.freeSpace(0);

    const qsizetype from = os.commands.size();
    w->cmdUpload()->click();
    EXPECT_EQ(f.prompter.messageTexts().last(), QStringLiteral("Please select a file."));
    EXPECT_TRUE(commandsSince(from).isEmpty());

    w->File1_Click(QFileInfo(localFile(QStringLiteral("big.img"), free + 1)).fileName());
    w->cmdUpload()->click();
    EXPECT_EQ(f.prompter.messageTexts().last(),
              QStringLiteral("Free space =%1, need space =%2 bytes").arg(free).arg(free + 1));
    EXPECT_EQ(f.prompter.prompts().last().icon, MessageIcon::Critical);
    EXPECT_TRUE(f.prompter.prompts().last().title.isEmpty());

    // The check asked the controller's free space; nothing was loaded.
    EXPECT_EQ(commandsSince(from), (QList<QByteArray>{"dir"}));

    // A file exactly as long as the free space goes up.
    const qsizetype shown = f.prompter.prompts().size();
    w->File1_Click(QFileInfo(localFile(QStringLiteral("fits.img"), free)).fileName());
    w->cmdUpload()->click();
    EXPECT_EQ(f.prompter.prompts().size(), shown);
    EXPECT_EQ(commandsSince(from).mid(1, 2), (QList<QByteArray>{"dir", "load"}));
    EXPECT_EQ(os.freeSpace(0), 0);

    // A "dir" whose answer was lost tells no free space: said as such, and the upload is not
    // refused on it (it was refused with "Free space =0" before).
    os.files.clear();
    os.scripted.insert("dir", {});
    const qsizetype lost = os.commands.size();
    w->File1_Click(QFileInfo(localFile(QStringLiteral("small.img"), 1000)).fileName());
    w->cmdUpload()->click();
    os.scripted.remove("dir");
    ASSERT_GT(f.prompter.prompts().size(), shown);
    EXPECT_EQ(f.prompter.prompts()[shown].text, rigwell::maintenance::freeSpaceNotReadText());
    EXPECT_FALSE(f.prompter.messageTexts().join(u'|').contains(QStringLiteral("Free space =0")));
    EXPECT_EQ(commandsSince(lost).mid(0, 2), (QList<QByteArray>{"dir", "load"}));
}

// A file the controller would store under another name is refused before anything is sent, with
// the reason; the listing shows what was uploaded under its own name.
TEST_F(UpdateFirmwareOs, UploadRefusesANameTheControllerWouldChange)
{
    connectUdp();
    const qsizetype from = os.commands.size();
    for (const QString &name : {QStringLiteral("firmware_v2.bin"), QString::fromUtf8("\xD1\x84.bin")}) {
        SCOPED_TRACE(name.toStdString());
        w->File1_Click(QFileInfo(localFile(name, 100)).fileName());
        w->cmdUpload()->click();
        ASSERT_FALSE(f.prompter.messageTexts().isEmpty());
        EXPECT_TRUE(f.prompter.messageTexts().last().startsWith(QStringLiteral("File did not upload"))
                    && f.prompter.messageTexts().last().contains(name))
            << qPrintable(f.prompter.messageTexts().last());
        EXPECT_EQ(f.prompter.prompts().last().icon, MessageIcon::Critical);
    }
    EXPECT_TRUE(commandsSince(from).isEmpty());
}

TEST_F(UpdateFirmwareOs, ControlsAreDisabledWhileACommandWaits)
{
    openUdp();
    QList<bool> controlsEnabled;
    QObject::connect(&os, &fake::FakeOsState::commandReceived, w.get(), [&](const QByteArray &) {
        controlsEnabled << w->findChild<QWidget *>(QStringLiteral("controls"))->isEnabled();
        // A click that comes in meanwhile starts nothing.
        w->cmdGetDate()->click();
        w->cmdDisconnect_Click();
    });
    w->cmdConnect()->click();
    EXPECT_EQ(os.commands, (QList<QByteArray>{"", "dir"}));
    EXPECT_EQ(controlsEnabled, (QList<bool>{false, false}));
    EXPECT_TRUE(w->isConnected());
    EXPECT_TRUE(w->findChild<QWidget *>(QStringLiteral("controls"))->isEnabled());
    // The window itself stays enabled so its message boxes work.
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(UpdateFirmwareOs, SerialConnectionShowsTheEepromButtons)
{
    rigwell::testing::PtyPair pty;
    if (!pty.start())
        GTEST_SKIP() << "socat is not available";
    ASSERT_TRUE(server.openSerial(pty.endB())) << qPrintable(server.errorString());
    f.serialPorts.setNames({pty.endA()});
    open(0);
    ASSERT_EQ(w->cmbCom()->count(), 2);
    w->cmbCom()->setCurrentIndex(1);
    w->cmdConnect()->click();
    ASSERT_TRUE(w->isConnected()) << qPrintable(f.prompter.messageTexts().join(u'|'));
    EXPECT_FALSE(w->cmbCom()->isEnabled());
    EXPECT_FALSE(w->txtConnIP()->isVisible());
    EXPECT_TRUE(w->cmdReadEEPROM()->isVisible());
    EXPECT_TRUE(w->cmdWriteEEPROM()->isVisible());
    EXPECT_EQ(cell(3, 1), QStringLiteral("LAST.DAT"));

    // Over a serial port the reset leaves the window connected.
    w->cmdGetIP()->click();
    f.prompter.queueAnswer(MessageAnswer::Yes);
    w->cmdSetIP()->click();
    EXPECT_EQ(os.commands.last(), QByteArray("reset"));
    EXPECT_TRUE(w->isConnected());

    w->cmdDisconnect()->click();
    expectDisconnected();
    EXPECT_FALSE(w->txtConnIP()->isVisible());
    EXPECT_FALSE(w->cmdWriteEEPROM()->isVisible());
}

TEST_F(UpdateFirmwareOs, TheUploadedFileIsTheOneHighlightedByKeyboard)
{
    const QDir firmware(QDir(f.programFolder()).filePath(QStringLiteral("Firmware")));
    ASSERT_TRUE(firmware.mkpath(QStringLiteral(".")));
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("A.BIN"), QByteArray(300, 'a')},
        {QStringLiteral("B.BIN"), QByteArray(200, 'b')},
        {QStringLiteral("C.BIN"), QByteArray(100, 'c')}};
    for (const auto &[name, data] : files) {
        QFile file(firmware.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    connectUdp();
    QListWidget *box = w->File1();
    ASSERT_EQ(box->count(), 3);
    // Nothing highlighted: nothing to upload.
    w->cmdUpload()->click();
    EXPECT_EQ(f.prompter.messageTexts().last(), QStringLiteral("Please select a file."));

    // A click on the first file, then the arrow key down to the second.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(box->item(0)).center());
    ASSERT_EQ(box->currentRow(), 0);
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentRow(), 1);
    w->cmdUpload()->click();

    ASSERT_EQ(server.upload().stored.size(), 1) << qPrintable(f.prompter.messageTexts().join(u'|'));
    EXPECT_EQ(server.upload().stored[0].name, QStringLiteral("B.BIN"));
    EXPECT_EQ(server.upload().stored[0].data, files[1].second);
    EXPECT_EQ(cell(4, 1), QStringLiteral("B.BIN"));   // the list after the upload, behind the three files

    // Another folder takes the highlight away, and the choice with it.
    w->Dir1_Change(QDir(f.programFolder()).absolutePath());
    EXPECT_TRUE(w->SelectedFile().isEmpty());
}

namespace {

// One text through an address box: whether the box takes it.
struct AddressCase
{
    const char *text;
    bool host;      // connect box, LAN IPs
    bool gateway;
    bool mask;
};
// Every refused text here is one some reader takes for 127.0.0.1 or for an address that is no
// controller's; the others are on loopback, as the connect box sends to them.
const AddressCase kAddressCases[] = {
    {"127.0.0.1", true, true, false},
    {"127.0.0.2", true, true, false},
    {"127.0.0.01", false, false, false},
    {"127.000.000.001", false, false, false},
    {"0177.0.0.1", false, false, false},
    {"127.1", false, false, false},
    {"2130706433", false, false, false},
    {"0x7f.0.0.1", false, false, false},
    {"255.255.255.255", false, false, true},
    {"0.0.0.0", false, true, true},
    {"224.0.0.1", false, false, false},
    {"239.1.2.3", false, false, false},
    // The broadcast address of the test PC's loopback network (and of the LAN boxes' masks).
    {"127.255.255.255", false, true, false},
};

bool takes(const AddressCase &c, platform::AddressUse use)
{
    switch (use) {
    case platform::AddressUse::Gateway:
        return c.gateway;
    case platform::AddressUse::Mask:
        return c.mask;
    case platform::AddressUse::Host:
    case platform::AddressUse::Bound: // the whitelist's; no maintenance box takes it
        break;
    }
    return c.host;
}

} // namespace

TEST_F(UpdateFirmwareOs, ConnectBoxTakesOnlyAControllerAddress)
{
    ASSERT_TRUE(server.listenUdp(QHostAddress(QStringLiteral("127.0.0.1")))) << qPrintable(server.errorString());
    open(server.udpPort());
    for (const AddressCase &c : kAddressCases) {
        const QString text = QLatin1String(c.text);
        SCOPED_TRACE(c.text);
        const qsizetype shown = f.prompter.prompts().size();
        os.commands.clear();
        w->txtConnIP()->setText(text);
        w->cmdConnect()->click();
        if (text == QStringLiteral("127.0.0.1")) {
            EXPECT_TRUE(w->isConnected());
            w->cmdDisconnect()->click();
            continue;
        }
        EXPECT_FALSE(w->isConnected());
        EXPECT_TRUE(os.commands.isEmpty());
        ASSERT_EQ(f.prompter.prompts().size(), shown + 1);
        const QString message = f.prompter.prompts().last().text;
        if (c.host) {
            // Taken, and nobody answers there.
            EXPECT_EQ(message, QStringLiteral("Connect error! Please ensure the controller is under initial mode."));
        } else {
            EXPECT_EQ(message, platform::refusedAddressText(QStringLiteral("IP address to connect"), text,
                                                            platform::AddressUse::Host, f.core->pcNetworks()));
        }
    }
}

TEST_F(UpdateFirmwareOs, EachLanBoxTakesOnlyItsKindOfAddress)
{
    connectUdp();
    const maintenance::IpBoxes good = {QStringLiteral("127.0.0.1"), QStringLiteral("255.0.0.0"),
                                       QStringLiteral("127.0.0.254"), QStringLiteral("192.168.255.1"),
                                       QStringLiteral("255.255.0.0"), QStringLiteral("0.0.0.0")};
    QLineEdit *const boxes[6] = {w->txtIP(), w->txtMask(), w->txtGate(), w->txtIP2(), w->txtMask2(), w->txtGate2()};
    const qsizetype from = os.commands.size();
    for (int i = 0; i < 6; ++i) {
        for (const AddressCase &c : kAddressCases) {
            SCOPED_TRACE(std::to_string(i) + " " + c.text);
            for (int j = 0; j < 6; ++j)
                boxes[j]->setText(good[std::size_t(j)]);
            boxes[i]->setText(QLatin1String(c.text));
            // A box that is taken leads to the confirmation, dismissed here; unless its LAN as a
            // whole breaks the rule (a mask without a network or that leaves the gateway outside,
            // a gateway outside the subnet or equal to the IP, a LAN 2 IP equal to LAN 1's).
            const qsizetype shown = f.prompter.prompts().size();
            w->cmdSetIP()->click();
            ASSERT_EQ(f.prompter.prompts().size(), shown + 1);
            const auto &prompt = f.prompter.prompts().last();
            const std::pair<int, std::string> wholeLan[] = {
                {1, "0.0.0.0"}, {1, "255.255.255.255"}, {2, "127.0.0.1"}, {2, "127.255.255.255"}, {3, "127.0.0.1"},
                {4, "0.0.0.0"}, {5, "127.0.0.1"},       {5, "127.0.0.2"}, {5, "127.255.255.255"}};
            if (std::find(std::begin(wholeLan), std::end(wholeLan), std::pair<int, std::string>{i, c.text})
                != std::end(wholeLan)) {
                EXPECT_TRUE(prompt.text.startsWith(QStringLiteral("Some IP settings are incorrect.\r\n"))) << qPrintable(prompt.text);
            } else if (takes(c, maintenance::ipBoxUse(i))) {
                EXPECT_EQ(prompt.title, QStringLiteral("Set IP Confirm"));
            } else {
                EXPECT_TRUE(prompt.text.startsWith(QStringLiteral("Some IP settings are incorrect.\r\n")
                                                   + maintenance::ipBoxName(i) + u' ' + QLatin1String(c.text) + QStringLiteral("\r\n")))
                    << qPrintable(prompt.text);
            }
        }
    }
    EXPECT_TRUE(commandsSince(from).isEmpty());
}

TEST_F(UpdateFirmwareOs, ClosingTheWindowMidCommandSendsNothingMore)
{
    connectUdp();
    const qsizetype from = os.commands.size();
    QObject::connect(&os, &fake::FakeOsState::commandReceived, w.get(), [&](const QByteArray &line) {
        if (line == "mask")
            w->close();
    });
    w->cmdGetIP()->click();
    QTest::qWait(600);
    EXPECT_EQ(commandsSince(from), (QList<QByteArray>{"ip", "mask"}));
    EXPECT_EQ(w->OSClient().UdpSocket()->state(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(f.prompter.prompts().isEmpty()) << qPrintable(f.prompter.messageTexts().join(u'|'));
}

TEST_F(UpdateFirmwareOs, ClosingTheWindowDuringSaveSettingsNeitherResetsNorReconnects)
{
    connectUdp();
    w->cmdGetIP()->click();
    w->txtIP()->setText(QStringLiteral("127.0.0.2"));
    const qsizetype from = os.commands.size();
    QObject::connect(&os, &fake::FakeOsState::commandReceived, w.get(), [&](const QByteArray &line) {
        if (line.startsWith("gateway "))
            w->close();
    });
    f.prompter.queueAnswer(MessageAnswer::Yes);
    w->cmdSetIP()->click();
    QTest::qWait(600);
    EXPECT_EQ(commandsSince(from),
              (QList<QByteArray>{"ip 127.0.0.2", "ip", "mask 255.0.0.0", "mask", "gateway 127.0.0.254"}));
    EXPECT_EQ(server.udpAddress(), QHostAddress(QStringLiteral("127.0.0.1")));   // never reset
    EXPECT_EQ(f.prompter.prompts().size(), 1);   // the confirmation alone
}

TEST_F(UpdateFirmwareOs, ClosingTheWindowMidUploadSendsNoFurtherBlock)
{
    connectUdp();
    w->File1_Click(QFileInfo(localFile(QStringLiteral("app.img"), 2000)).fileName());
    const qsizetype from = os.commands.size();
    QObject::connect(&server.upload(), &fake::FakeOsUpload::blockReceived, w.get(), [&](int index, int) {
        if (index == 2)
            w->close();
    });
    w->cmdUpload()->click();
    QTest::qWait(600);
    EXPECT_EQ(server.upload().blocksReceived, 3);
    EXPECT_TRUE(server.upload().stored.isEmpty());
    // Neither the prompt poll nor a new list after the blocks.
    EXPECT_EQ(commandsSince(from), (QList<QByteArray>{"dir", "load"}));
    EXPECT_EQ(w->OSClient().UdpSocket()->state(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(f.prompter.prompts().isEmpty()) << qPrintable(f.prompter.messageTexts().join(u'|'));
}
