// The COM-port panel of the serial controller in the main window, against the fake controller's
// mailbox over a socat pty pair.
#include "support/writable_state.h"
#include "gui/config/gateway_panel.h"
#include "gui/subsystems/subsystems.h"
#include "main_window_fixture.h"
#include "support/serial_rig.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

using namespace rigwell;

namespace {

// The fake line's only unit, and the NetID the window is given.
constexpr int kStation = 3;

class SerialComViewTest : public rigwell::testing::MainWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.start(lineOptions())) << line.errorString().toStdString();
        // Ports 1 to 4 hold modes 3, 2, 5 and 4, which the read labels RTU Slave, Programming,
        // other and Debug. Port 4 also gets the baud rate and timeout that the read test expects
        // to see once COM4 is selected.
        console.comPorts[1].mode = 3;
        console.comPorts[2].mode = 2;
        console.comPorts[3].mode = 5;
        console.comPorts[4].mode = 4;
        console.comPorts[4].baudRate = 38400;
        console.comPorts[4].timeout = 300;

        create(app::ControllerKind::SerialSlot);
        subsystems = std::make_unique<gui::Subsystems>(ctx(), window());
        ASSERT_TRUE(load());
        window().show();
        ctx().language.ReCoverEnglishINI();
        // Opens the main RTU link directly with the same options as the line, so these tests skip
        // the station search.
        ASSERT_TRUE(rigwell::testing::setUpSerialMaster(ctx().mbRTU, line.masterEnd(), lineOptions()));
        // Marks the session on line; the Set button is offered only then, as the last test shows.
        ctx().session.Online = 1;
        rigwell::testing::writable(ctx()).NetID = kStation;
    }

    void TearDown() override
    {
        // Closes the pty link before the subsystems go, so no open port outlives the test.
        ctx().mbRTU.CloseLink();
        subsystems.reset();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    gui::GatewayPanel &panel() { return window().fme4988E(); }
    QStringList portItems()
    {
        QStringList items;
        for (int i = 0; i < panel().cboCOMPort()->count(); ++i)
            items << panel().cboCOMPort()->itemText(i);
        return items;
    }

    // Shared by the fake line and the master so both agree on the single unit 3 and an 8000 ms
    // timeout.
    static rigwell::testing::SerialRigOptions lineOptions() { return {.units = {kStation}, .timeoutMs = 8000}; }

    rigwell::testing::FakeSerialLine line;
    fake::FakeConsoleState &console = line.console;
    fake::FakeMailbox &fakeMailbox = line.mailbox;
    std::unique_ptr<gui::Subsystems> subsystems;
};

} // namespace

TEST_F(SerialComViewTest, ReadLaysThePanelOutForTheSerialController)
{
    // Shows all eight labels and fills the station count first, so the read is seen hiding labels
    // 5 to 8 and replacing the text with "-".
    for (int port = 1; port <= 8; ++port)
        panel().lbEnableMode(port)->show();
    panel().txtStationPerCOMPort()->setText(QStringLiteral("10"));

    subsystems->serialComPorts().ReadCOMPortMBRTU(kStation);

    // The serial controller has four ports, and the read leaves the last one, COM4, selected.
    EXPECT_EQ(portItems(), (QStringList{"COM1", "COM2", "COM3", "COM4"}));
    EXPECT_EQ(panel().cboCOMPort()->currentText(), QStringLiteral("COM4"));
    const char *lines[] = {"COM1 = Modbus/RTU Slave", "COM2 = Programming Mode", "COM3 = ---(other)",
                           "COM4 = Debug Mode"};
    for (int port = 1; port <= 4; ++port) {
        EXPECT_TRUE(panel().lbEnableMode(port)->isVisible()) << port;
        EXPECT_EQ(panel().lbEnableMode(port)->text(), QLatin1String(lines[port - 1]));
    }
    for (int port = 5; port <= 8; ++port)
        EXPECT_FALSE(panel().lbEnableMode(port)->isVisible()) << port;
    EXPECT_EQ(panel().txtStationPerCOMPort()->text(), QStringLiteral("-"));
    EXPECT_EQ(panel().txtInternalID()->text(), QStringLiteral("3"));
    EXPECT_TRUE(panel().cmdSetCOMPortSetting()->isEnabled());
    EXPECT_FALSE(panel().cmdSetSystemSetting()->isEnabled());
    EXPECT_FALSE(panel().UpDownInternalID()->isEnabled());
    EXPECT_FALSE(panel().UpDownStationPerCOMPort()->isEnabled());
    // Port 4's settings, in the serial controller's mode list.
    EXPECT_EQ(panel().cboBaudrate()->currentText(), QStringLiteral("38400"));
    EXPECT_EQ(panel().txtTimeOut()->text(), QStringLiteral("300"));
    EXPECT_EQ(panel().cboEnableMode()->count(), 4);
    EXPECT_EQ(panel().cboEnableMode()->currentText(), QStringLiteral("Debug"));
    EXPECT_FALSE(window().busyLock().isLocked());
}

TEST_F(SerialComViewTest, SetButtonSendsThePanelAndShowsThePortsAgain)
{
    subsystems->serialComPorts().ReadCOMPortMBRTU(kStation);
    // Clears the log so it holds only the commands sent by Set.
    fakeMailbox.clearLog();
    panel().cboCOMPort()->setCurrentIndex(1); // COM2
    panel().cboBaudrate()->setEditText(QStringLiteral("115200"));
    panel().cboDataBit()->setEditText(QStringLiteral("8"));
    panel().cboParity()->setCurrentIndex(0);
    panel().cboStopBit()->setEditText(QStringLiteral("1"));
    panel().txtTimeOut()->setText(QStringLiteral("200"));
    panel().cboEnableMode()->setCurrentText(QStringLiteral("Modbus/ASCII Slave"));

    panel().cmdSetCOMPortSetting()->click();

    // One command 34 followed by four 35s, one per port. The re-read shows COM2's new mode and
    // selects COM4 again.
    EXPECT_EQ(fakeMailbox.executedCommands(), (QList<quint16>{34, 35, 35, 35, 35}));
    ASSERT_FALSE(fakeMailbox.log().isEmpty());
    // COM2's number leads the first command, and the entered 8, 0, 1 and 200 appear among its
    // words.
    EXPECT_EQ(fakeMailbox.log().first().data, (QList<quint16>{2, 49664, 1, 8, 0, 1, 200, 6}));
    EXPECT_EQ(panel().lbEnableMode(2)->text(), QStringLiteral("COM2 = Modbus/ASCII Slave"));
    EXPECT_EQ(panel().cboCOMPort()->currentText(), QStringLiteral("COM4"));
    EXPECT_FALSE(window().busyLock().isLocked());
    EXPECT_FALSE(ctx().status.text().contains(QStringLiteral("not available")));
}

TEST_F(SerialComViewTest, ModeListOffersNoEthernetModeAndRtuSlaveTheTimeOut)
{
    subsystems->serialComPorts().ReadCOMPortMBRTU(kStation);
    QComboBox *modes = panel().cboEnableMode();
    QStringList items;
    for (int i = 0; i < modes->count(); ++i)
        items << modes->itemText(i);
    // Only these four serial modes are listed.
    EXPECT_EQ(items, (QStringList{"Programming", "Modbus/RTU Slave", "Modbus/ASCII Slave", "Debug"}));
    modes->setCurrentText(QStringLiteral("Modbus/RTU Slave"));
    // RTU Slave enables the timeout edit and its spinner, while Debug disables the edit.
    EXPECT_TRUE(panel().txtTimeOut()->isEnabled());
    EXPECT_TRUE(panel().UpDownTimeOut()->isEnabled());
    modes->setCurrentText(QStringLiteral("Debug"));
    EXPECT_FALSE(panel().txtTimeOut()->isEnabled());
    // COM3 holds mode 5, which the serial list cannot show.
    panel().cboCOMPort()->setCurrentIndex(2);
    // Port 3's mode 5 is not in the list, so no item is selected and the timeout stays disabled.
    EXPECT_EQ(modes->currentIndex(), -1);
    EXPECT_FALSE(panel().txtTimeOut()->isEnabled());
}

TEST_F(SerialComViewTest, BadBaudRateSendsNothingAndKeepsThePanel)
{
    subsystems->serialComPorts().ReadCOMPortMBRTU(kStation);
    fakeMailbox.clearLog();
    panel().cboCOMPort()->setCurrentIndex(1);
    panel().cboBaudrate()->setEditText(QStringLiteral("fast"));

    panel().cmdSetCOMPortSetting()->click();

    // A baud rate that is not a number sends nothing. The panel keeps COM2 and the typed text, and
    // the status line says the settings were not sent.
    EXPECT_TRUE(fakeMailbox.log().isEmpty());
    EXPECT_EQ(panel().cboCOMPort()->currentText(), QStringLiteral("COM2"));
    EXPECT_EQ(panel().cboBaudrate()->currentText(), QStringLiteral("fast"));
    EXPECT_FALSE(window().busyLock().isLocked());
    EXPECT_TRUE(ctx().status.text().contains(QStringLiteral("COM port settings not sent")));
}

TEST_F(SerialComViewTest, OffLineTheSetIsNotOffered)
{
    subsystems->serialComPorts().ReadCOMPortMBRTU(kStation);
    ASSERT_TRUE(panel().cmdSetCOMPortSetting()->isEnabled());
    // Closing the link takes the Set button away.
    window().CloseMBRTUConnection();
    EXPECT_FALSE(panel().cmdSetCOMPortSetting()->isEnabled());

    fakeMailbox.clearLog();
    // Even when the handler and the read are called directly, they send nothing while off line.
    subsystems->serialComView().cmdSetCOMPortSetting_Click();
    subsystems->serialComPorts().ReadCOMPortMBRTU(kStation);
    EXPECT_TRUE(fakeMailbox.log().isEmpty());
    EXPECT_FALSE(panel().cmdSetCOMPortSetting()->isEnabled());
    EXPECT_FALSE(window().busyLock().isLocked());
}
