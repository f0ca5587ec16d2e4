// The serial link in the main window: its close, the port list, the kind switch with the link
// open and the answers that the window shows.
#include "support/writable_state.h"
#include "core/link_serial/serial_link.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/config/gateway_panel.h"
#include "gui/pages/slot_panel.h"
#include "gui/subsystems/subsystems.h"
#include "main_window_fixture.h"
#include "support/pty_pair.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

using namespace rigwell;
using rigwell::testing::MainWindowFixture;

namespace {

// Each test calls open() itself, so it can first set the fake port names or write config.ini that
// the window reads while loading.
class SerialWindowTest : public MainWindowFixture
{
protected:
    // The window is shown only after a good load, and isVisible() on any child control stays false
    // until the window itself is shown. The visibility checks in the tests depend on this.
    void open()
    {
        create(app::ControllerKind::SerialSlot);
        subsystems = std::make_unique<gui::Subsystems>(ctx(), window());
        ASSERT_TRUE(load());
        window().show();
        window().showKindControls();
    }
    void TearDown() override
    {
        // The subsystems are built from the window, so they are dropped here, before the fixture
        // tears the window down. Each restoreOverrideCursor() removes only one entry from Qt's
        // cursor stack, so the loop clears every busy cursor a test left behind. Otherwise a later
        // test's "no override cursor" check would see it.
        subsystems.reset();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    // An answer of handle 2 awaited under `pending`.
    void answer(int pending, const QList<int> &words)
    {
        // Word i goes into register i of handle 2. For example, {80, 35} puts 80 in register 0 and
        // 35 in register 1.
        for (int i = 0; i < words.size(); ++i)
            ctx().mbRTU.setRegisterValue(2, i, words[i]);
        // The pending number goes in as text, so the results handler reads these registers as the
        // answer to that request.
        ctx().mbRTU.Tag = QString::number(pending);
        subsystems->serialResults().mbRTU_ResultOk(2);
    }
    gui::ControllerFrame &frame() { return window().controllerFrame(); }

    // Created in open() and reset in TearDown, so it is null until open() runs.
    std::unique_ptr<gui::Subsystems> subsystems;
};

} // namespace

TEST_F(SerialWindowTest, CloseLeavesTheOffLineWindow)
{
    open();
    // Only the gateway panel's COM-port and restore buttons are enabled beforehand. The
    // system-setting button is checked afterwards too, so all three must end disabled.
    gui::GatewayPanel &panel = window().fme4988E();
    // The window as the serial link on line leaves it.
    frame().cmdConnect()->setEnabled(false);
    frame().cmdDisconnect()->setEnabled(true);
    for (QAction *item : window().menus().windowItems())
        item->setEnabled(false);
    panel.cmdSetCOMPortSetting()->setEnabled(true);
    panel.cmdRestoreSetting()->setEnabled(true);
    window().EnableMonitorUI(true);
    // A non-empty version text, so the check below can see that the close empties it.
    frame().txtModbusLibVersion()->setText(QStringLiteral("v1.6.6"));
    subsystems->ethernetLinkView().cmdAlias()->show();
    // Opens the scope window, so the close can be seen to drop it: scopeWindow() is null
    // afterwards.
    window().hooks().mnuScope_Click();
    ASSERT_NE(subsystems->scopeWindow(), nullptr);
    // A pending request number left on the master. The close must reset it to "-1".
    ctx().mbRTU.Tag = QStringLiteral("536");

    window().CloseMBRTUConnection();

    EXPECT_TRUE(frame().cmdConnect()->isEnabled());
    EXPECT_FALSE(frame().cmdDisconnect()->isEnabled());
    EXPECT_FALSE(subsystems->ethernetLinkView().cmdAlias()->isVisible());
    EXPECT_FALSE(panel.cmdSetCOMPortSetting()->isEnabled());
    EXPECT_FALSE(panel.cmdSetSystemSetting()->isEnabled());
    EXPECT_FALSE(panel.cmdRestoreSetting()->isEnabled());
    for (QAction *item : window().menus().windowItems())
        EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
    EXPECT_EQ(subsystems->scopeWindow(), nullptr);
    EXPECT_FALSE(window().menus().mnuTimerEnable()->isEnabled());
    EXPECT_FALSE(window().menus().mnuDatalogStart()->isEnabled());
    EXPECT_EQ(frame().txtCommunicationMode()->text(), QStringLiteral("Offline Mode"));
    EXPECT_EQ(frame().txtCommunicationMode()->toolTip(), QString());
    EXPECT_EQ(frame().txtModbusLibVersion()->text(), QString());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(ctx().session.Online, 0);
    EXPECT_EQ(ctx().mbRTU.Tag, QStringLiteral("-1"));
}

// The names are given out of order. ttyS2 must come before ttyS10 because the sort compares
// numbers, not characters. COM=2 then selects index 2 of the sorted list, which is ttyUSB0.
TEST_F(SerialWindowTest, PortListIsSortedNaturallyAndTakesTheRememberedIndex)
{
    f.serialPorts.setNames({QStringLiteral("ttyS10"), QStringLiteral("ttyS2"), QStringLiteral("ttyUSB0")});
    writeFile(QStringLiteral("config.ini"), "[Main]\r\nScale=Val\r\nCOM=2\r\n");
    open();
    QComboBox *list = frame().cmbCOMPort();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), QStringLiteral("ttyS2"));
    EXPECT_EQ(list->itemText(1), QStringLiteral("ttyS10"));
    EXPECT_EQ(list->itemText(2), QStringLiteral("ttyUSB0"));
    EXPECT_EQ(list->currentText(), QStringLiteral("ttyUSB0"));

    // No remembered index: the first port.
    writeFile(QStringLiteral("config.ini"), "[Main]\r\nScale=Val\r\n");
    // With the COM key gone, refilling the list selects index 0 and shows no message.
    window().GetCOMPortList();
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
}

// "2" is one past the last index of a two-port list, "-1" is negative, and "two" is not a number.
// For each of them the list stays full, nothing is selected, and exactly one error message is
// added.
TEST_F(SerialWindowTest, RememberedIndexOutsideThePortListSelectsNothingAndSaysSo)
{
    f.serialPorts.setNames({QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")});
    open();
    QComboBox *list = frame().cmbCOMPort();
    for (const char *remembered : {"2", "-1", "two"}) {
        SCOPED_TRACE(remembered);
        writeFile(QStringLiteral("config.ini"), QByteArray("[Main]\r\nScale=Val\r\nCOM=") + remembered + "\r\n");
        // Counts the messages already shown, so only the one added by this refill is examined.
        const qsizetype before = f.prompter.messageTexts().size();
        window().GetCOMPortList();
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(list->currentIndex(), -1);
        const QStringList shown = f.prompter.messageTexts().mid(before);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Get COM port list error. "))) << shown[0].toStdString();
    }
}

// An adapter plugged in again may come back under another name: Connect lists the ports as they
// stand before the search takes one, keeping the port the user chose while it is still there.
TEST_F(SerialWindowTest, ConnectListsThePortsAsTheyStandNow)
{
    // Case two shows that the choice is kept by name, not by index. ttyUSB1 was index 1 and
    // becomes index 2 once ttyS0 sorts in front of it.
    const QString a = QStringLiteral("ttyUSB0"), b = QStringLiteral("ttyUSB1"), s = QStringLiteral("ttyS0");
    const struct
    {
        const char *name;
        QStringList before;
        int chosen;
        QStringList now;
        QString expected;
    } cases[] = {
        {"the chosen port came back under another name", {a}, 0, {b}, b},
        {"a port added before the chosen one", {a, b}, 1, {s, a, b}, b},
        {"the list as it was: the user's choice stays", {a, b}, 1, {a, b}, b},
    };
    // A remembered index of 0, so the first listing has a defined selection before each case sets
    // its own.
    writeFile(QStringLiteral("config.ini"), "[Main]\r\nScale=Val\r\nCOM=0\r\n");
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        f.serialPorts.setNames(c.before);
        window().GetCOMPortList();
        frame().cmbCOMPort()->setCurrentIndex(c.chosen);
        // The ports change after the choice and before Connect, the way a re-plugged adapter
        // would.
        f.serialPorts.setNames(c.now);

        frame().cmdConnect()->click();

        ASSERT_NE(subsystems->stationSearch(), nullptr);
        EXPECT_EQ(frame().cmbCOMPort()->count(), c.now.size());
        EXPECT_EQ(frame().cmbCOMPort()->currentText(), c.expected);
        EXPECT_TRUE(f.prompter.messageTexts().isEmpty()) << f.prompter.messageTexts().join('|').toStdString();
        subsystems->stationSearch()->close();
        // Runs pending deleteLater() deletions now. No event loop turns between cases, so the next
        // case would otherwise not start clean.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SerialWindowTest, KindSwitchClosesAnOpenSerialLinkFirst)
{
    // A pseudo-terminal pair gives the master a real serial device to open without hardware.
    rigwell::testing::PtyPair pty;
    ASSERT_TRUE(pty.start());
    open();
    EXPECT_FALSE(window().hooks().isLinkOpen());
    modbus::ModbusMaster &m = ctx().mbRTU;
    m.ComPort = 1;
    m.SerialDevice = pty.endA();
    // The link is opened on the master directly, not through Connect, so only the kind switch can
    // close it.
    ASSERT_TRUE(m.OpenLink());
    EXPECT_TRUE(window().hooks().isLinkOpen());

    // Switching to the 3500E kind must close the link and clear the serial mode before the switch.
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuWindows_3500E"));
    EXPECT_FALSE(m.IsLinkOpen());
    EXPECT_FALSE(ctx().session.MBRTUMode);
    EXPECT_FALSE(window().hooks().isLinkOpen());
}

TEST_F(SerialWindowTest, AnswersReachTheSlotPanelAndTheFrame)
{
    open();
    gui::SlotPanel &panel = window().slotPanel();
    // Answer 136 with 8 shows slots 4 to 7 and the 3831 picture. With 4, slot 4 is hidden and the
    // 3431 picture shows.
    answer(136, {8});
    for (int slot = 4; slot < 8; ++slot)
        EXPECT_TRUE(panel.optSlot(slot)->isVisible()) << slot;
    EXPECT_TRUE(panel.img3831()->isVisible());
    EXPECT_FALSE(panel.img3431()->isVisible());
    answer(136, {4});
    EXPECT_FALSE(panel.optSlot(4)->isVisible());
    EXPECT_TRUE(panel.img3431()->isVisible());

    answer(130, {80, 35});
    // The expected "3580" is the second word, 35, followed by the first word, 80.
    EXPECT_EQ(panel.Tag(2), QStringLiteral("3580"));

    // Answer 536 with {0, 1} hides the refresh controls and enables the timer menu. With {0, 0}
    // the refresh button shows again and the timer menu is disabled and unchecked.
    answer(536, {0, 1});
    EXPECT_FALSE(frame().cmdRefresh_3500E()->isVisible());
    EXPECT_FALSE(frame().lbRefresh_3500E()->isVisible());
    EXPECT_TRUE(window().menus().mnuTimerEnable()->isEnabled());
    answer(536, {0, 0});
    EXPECT_TRUE(frame().cmdRefresh_3500E()->isVisible());
    EXPECT_FALSE(window().menus().mnuTimerEnable()->isEnabled());
    EXPECT_FALSE(window().menus().mnuTimerEnable()->isChecked());

    // The controller name is set through the writable view of the state. Answer 1000 must then put
    // that name in the frame's title.
    rigwell::testing::writable(ctx()).ControllerName = QStringLiteral("qN-3411-MRTU");
    answer(1000, {3500});
    EXPECT_EQ(frame().title(), QStringLiteral("qN-3411-MRTU"));
}
