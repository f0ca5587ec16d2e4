/*
 * Tests that build the main window with gui::Subsystems for an Ethernet slot controller and check
 * what the subsystems connect to it. Each test creates the window, constructs the subsystems and
 * loads; one test instead types the address between load and construction. The tests cover the I/O
 * tables after a real address-mapping rebuild, where the Modbus link takes its address from, and
 * how the monitor menu mark and the link's monitoring flag stay in step. They also check the
 * address text in the session, the value-column header per display scale, and the controls named
 * by the language table.
 */
#include "support/writable_state.h"
#include "gui/widgets/control_text.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_window_texts.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/subsystems/subsystems.h"
#include "gui/monitor/io_tables_view.h"
#include "main_window_fixture.h"
#include "support/test_address.h"

#include <QAction>
#include <QLineEdit>
#include <QTreeView>

using namespace rigwell;
using rigwell::testing::MainWindowFixture;

namespace {

class SubsystemsTest : public MainWindowFixture
{
protected:
    // Looks up a tree view by object name anywhere under the main window; the result is null when
    // no child has that name.
    QTreeView *list(const char *name) { return window().findChild<QTreeView *>(QString::fromLatin1(name)); }
    static QString text(const QTreeView *view, int row, int column)
    {
        // Reads the display data of one cell as text.
        return view->model()->index(row, column).data().toString();
    }
};

} // namespace

TEST_F(SubsystemsTest, RebuildFromTheFrameFillsTheInstalledTablesUnderTheLanguageHeaders)
{
    // The language file translates only the Address and Value headers, so column 7 of the AI table
    // is expected to keep its English "Description".
    writeFile(QStringLiteral("Language/Test.ini"), "[SystemSettings]\r\nAddress=Adresse\r\nValue=Wert\r\n");
    writeFile(QStringLiteral("config.ini"), "[language]\r\nlanguage=Test\r\n");
    create(app::ControllerKind::EthernetSlot);
    gui::Subsystems subsystems(ctx(), window());
    ASSERT_TRUE(load());

    auto &s = rigwell::testing::writable(ctx());
    // Two slots marked present with module names; the rebuild below builds the tables from these
    // fields.
    s.ModbusLibVersionNum = 166;
    s.ModuleName[0] = QStringLiteral("3552");
    s.SlotPresent[0] = true;
    s.ModuleName[1] = QStringLiteral("34017");
    s.SlotPresent[1] = true;
    ctx().operations.RebuildAddressMapping(); // the real rebuild: the subsystems registered it

    QTreeView *di = list("lvwDIMapping");
    QTreeView *ai = list("lvwAIMapping");
    ASSERT_NE(di, nullptr);
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(window().sstExport()->objectName(), QStringLiteral("sstExport"));
    // 8 DI points and 4 on-line rows.
    EXPECT_EQ(di->model()->rowCount(), 8 + 4);
    // First DI row, first column.
    EXPECT_EQ(text(di, 0, 0), QStringLiteral("00 [00]"));
    EXPECT_EQ(text(di, 8, 5), QStringLiteral("On Line =1 / Off Line =0"));
    // 8 AI channels and the three update-time registers.
    EXPECT_EQ(ai->model()->rowCount(), 8 + 3);
    EXPECT_EQ(gui::columnHeader(ai, 0), QStringLiteral("Adresse"));
    EXPECT_EQ(gui::columnHeader(di, 4), QStringLiteral("Wert"));
    EXPECT_EQ(gui::columnHeader(ai, 7), QStringLiteral("Description"));
    // The totals count every table row except the on-line rows: AI is 8 channels plus 3
    // update-time registers, giving 11.
    EXPECT_EQ(s.DITotal, 8);
    EXPECT_EQ(s.AITotal, 11);
}

// The Modbus link goes where Connect went, not to what the box shows since.
TEST_F(SubsystemsTest, ModbusLinkTakesTheConnectedAddressAndTheMonitorCheck)
{
    create(app::ControllerKind::EthernetSlot);
    gui::Subsystems subsystems(ctx(), window());
    ASSERT_TRUE(load());
    // The connected address is loopback, while the box below shows another address; the octets
    // checked after opening come from loopback (127 and 1), not from the box.
    rigwell::testing::writable(ctx()).ConnectedAddress = rigwell::testing::loopbackAddress();
    window().controllerFrame().txtIP()->setText(QStringLiteral("10.1.2.3"));
    // Typing in the address box still updates the session text.
    EXPECT_EQ(ctx().session.IPText, QStringLiteral("10.1.2.3"));
    subsystems.modbusTcpLink().setModbusPort(1); // nothing listens there; the link only needs defining
    EXPECT_TRUE(subsystems.modbusTcpLink().OpenMBTCPConnection());
    EXPECT_EQ(ctx().Modbus.IPOctet1, 127);
    EXPECT_EQ(ctx().Modbus.IPOctet4, 1);
    EXPECT_EQ(ctx().session.PollInterval, 1000);
    ctx().Modbus.CloseLink();
}

TEST_F(SubsystemsTest, MonitorCheckIsKeptInCoreWhateverSetsIt)
{
    create(app::ControllerKind::EthernetSlot);
    gui::Subsystems subsystems(ctx(), window());
    ASSERT_TRUE(load());
    link_ethernet::ModbusTcpLink &link = subsystems.modbusTcpLink();
    QAction *enable = window().menus().mnuTimerEnable();
    window().EnableMonitorUI(true);

    // A click alone changes nothing: Enable, which sets the mark, does nothing without a link.
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuTimerEnable"));
    // No link is open, so the click leaves both the menu mark and the link flag cleared.
    EXPECT_FALSE(enable->isChecked());
    EXPECT_FALSE(link.isMonitoringEnabled());

    // Setting the mark directly, without a click, reaches the link's monitoring flag.
    enable->setChecked(true);
    EXPECT_TRUE(link.isMonitoringEnabled());
    // A controller whose I/O configuration is not frozen takes monitoring away.
    emit ctx().events.freezeStateShown(false);
    EXPECT_FALSE(enable->isChecked());
    EXPECT_FALSE(link.isMonitoringEnabled());
}

TEST_F(SubsystemsTest, AddressTypedBeforeTheLinkExistsIsKept)
{
    create(app::ControllerKind::EthernetSlot);
    ASSERT_TRUE(load());
    window().controllerFrame().txtIP()->setText(QStringLiteral("10.1.2.3"));
    // The subsystems are built after the address was typed, yet the session gets that text, and
    // later edits still reach it.
    gui::Subsystems subsystems(ctx(), window());
    EXPECT_EQ(ctx().session.IPText, QStringLiteral("10.1.2.3"));
    window().controllerFrame().txtIP()->setText(QStringLiteral("10.1.2.4"));
    EXPECT_EQ(ctx().session.IPText, QStringLiteral("10.1.2.4"));
}

TEST_F(SubsystemsTest, DisplayScaleNamesTheValueColumnOfTheInstalledAnalogTables)
{
    create(app::ControllerKind::EthernetSlot);
    gui::Subsystems subsystems(ctx(), window());
    ASSERT_TRUE(load());

    // Each scale menu handler is called through a member pointer. Both analog tables take that
    // scale's header, while the DI table keeps "Value".
    for (const auto &[choose, header] :
         {std::pair{&gui::MainWindow::mnuScaleHexadecimal_Click, "Hex"},
          std::pair{&gui::MainWindow::mnuScaleDecimal_Click, "Dec"},
          std::pair{&gui::MainWindow::mnuScaleValue_Click, "Value"}}) {
        (window().*choose)();
        EXPECT_EQ(gui::columnHeader(list("lvwAIMapping"), 4), QLatin1String(header));
        EXPECT_EQ(gui::columnHeader(list("lvwAOMapping"), 4), QLatin1String(header));
        EXPECT_EQ(gui::columnHeader(list("lvwDIMapping"), 4), QStringLiteral("Value"));
    }
}

TEST_F(SubsystemsTest, EveryControlTheLanguageTableNamesExistsWithTheSubsystemsBuilt)
{
    create(app::ControllerKind::EthernetSlot);
    gui::Subsystems subsystems(ctx(), window());
    ASSERT_TRUE(load());

    gui::LanguageTargets targets;
    targets.mainWindow = &window();
    // The IP filter dialog is handed over as a callable that returns it.
    targets.ipFilter = [this]() -> QWidget * { return window().ipFilterDialog(); };
    // An empty list means every control named in the language table was found.
    EXPECT_EQ(gui::languageControlsNotFound(targets), QStringList());
}
