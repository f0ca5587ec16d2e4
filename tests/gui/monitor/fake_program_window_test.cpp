// The main window against the fake-controller program, started with the command line a user
// would type: a short slot list, the library versions, and a module dropping out while the
// window monitors.
#include "core/io_tables/io_table_model.h"
#include "gui/app/main_toolbar.h"
#include "gui/pages/slot_panel.h"
#include "gui/subsystems/subsystems.h"

#include "fake_window_fixture.h"
#include "link_test_support.h"
#include "support/fake_controller_process.h"

#include <QLabel>
#include <QLineEdit>

using namespace rigwell;
using io_tables::IoTable;
using io_tables::MappingColumns;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

constexpr int kWaitMs = 15000;

class FakeProgramWindowTest : public rigwell::testing::FakeWindowFixture
{
protected:
    // Starts the program on ephemeral ports with `arguments` and connects the window to it.
    bool connectToProgram(const QStringList &arguments)
    {
        const QStringList ports = {QStringLiteral("--console-port=0"), QStringLiteral("--settings-port=0"),
                                   QStringLiteral("--alias-port=0")};
        if (!program.start(ports + arguments)) {
            ADD_FAILURE() << program.errorString().toStdString();
            return false;
        }
        const link_ethernet::LinkPorts linkPorts{program.port(QStringLiteral("console-port")),
                                                 program.port(QStringLiteral("settings-port")), 0,
                                                 program.port(QStringLiteral("alias-port"))};
        openWindow(app::ControllerKind::EthernetSlot, linkPorts, program.port(QStringLiteral("settings-port")));
        return connectToFake(kWaitMs);
    }
    QStringList values(IoTable t)
    {
        QStringList out;
        const QAbstractItemModel *model = table(t)->model();
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, MappingColumns::Value).data().toString();
        return out;
    }
    bool filled(IoTable t) { return !values(t).isEmpty() && !values(t).contains(QString()); }
    QString status() { return window().toolbar().txtStatus()->text(); }
    void monitor()
    {
        rigwell::testing::triggerMenu(window(), QStringLiteral("mnuTimerEnable"));
        ASSERT_TRUE(subsystems->modbusTcpLink().isMonitoringEnabled());
    }

    rigwell::testing::FakeControllerProcess program{QStringLiteral(FAKE_CONTROLLER_PROGRAM)};
};

} // namespace

// Five modules on a controller that reports eight slots: the DI poll reads the on-line bits of
// all eight, the three empty ones included.
TEST_F(FakeProgramWindowTest, ShortSlotListFillsTheDiTable)
{
    ASSERT_TRUE(connectToProgram({QStringLiteral("--slots=34017,3580,34040,3590,3526"),
                                  QStringLiteral("--set=di:0=1,di:2=1")}));
    ASSERT_EQ(ctx().state.TotalSlot, 8);
    monitor();
    ASSERT_TRUE(waitUntil([&] { return filled(IoTable::DI); }, kWaitMs)) << status().toStdString();

    const QStringList di = values(IoTable::DI);
    const int points = int(ctx().state.DITotal);
    ASSERT_EQ(di.size(), points + 8);
    EXPECT_EQ(di.mid(0, 3), (QStringList{"1", "0", "1"}));
    EXPECT_EQ(di.mid(points), (QStringList{"1", "1", "1", "1", "1", "0", "0", "0"}));
    EXPECT_FALSE(status().contains(QStringLiteral("DI"))) << status().toStdString();
}

struct VersionCase
{
    const char *modbusLib;
    const char *ioLib;
    int ioNumber;          // the I/O library is asked from Modbus library 1.6.6 on
    bool counterRegisters; // whether the 3580 takes registers
};

class FakeProgramVersionsTest : public FakeProgramWindowTest, public ::testing::WithParamInterface<VersionCase>
{
};

// The library versions the program reports reach the window through Connect, and the version
// gates of both sides agree on the layout: below Modbus library 1.3.1 a 3580 takes no registers.
TEST_P(FakeProgramVersionsTest, LibraryVersionsFromTheCommandLineGateTheLayout)
{
    const VersionCase &c = GetParam();
    ASSERT_TRUE(connectToProgram({QStringLiteral("--slots=3580"), QStringLiteral("--modbus-lib=") + c.modbusLib,
                                  QStringLiteral("--io-lib=") + c.ioLib}));
    EXPECT_EQ(ctx().state.ModbusLibVersionNum, QString(c.modbusLib).toInt());
    EXPECT_EQ(ctx().state.IOLibVersionNum, c.ioNumber);
    // Three update-time registers follow the slots.
    EXPECT_EQ(ctx().state.AITotal > 3, c.counterRegisters) << ctx().state.AITotal;
    EXPECT_FALSE(status().contains(QStringLiteral("error"), Qt::CaseInsensitive)) << status().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Gates, FakeProgramVersionsTest,
                         ::testing::Values(VersionCase{"130", "176", 0, false}, VersionCase{"131", "176", 0, true},
                                           VersionCase{"166", "160", 160, true}));

// A module drops out and comes back while the window monitors: its slot button follows.
TEST_F(FakeProgramWindowTest, ModuleGoingOffLineShowsOnItsSlotButton)
{
    ASSERT_TRUE(connectToProgram({QStringLiteral("--slots=3546,3556,34017,34028U")}));
    monitor();
    ASSERT_TRUE(waitUntil([&] { return filled(IoTable::DI); }, kWaitMs));
    gui::SlotPanel &panel = window().slotPanel();
    ASSERT_EQ(panel.picture(2), app::SlotPicture::Front);

    ASSERT_TRUE(program.command(QStringLiteral("online 2 0"))) << program.errorString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return panel.picture(2) == app::SlotPicture::Alarm; }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return status().endsWith(QStringLiteral(" Module in slot 2 offline!!")); }, kWaitMs))
        << status().toStdString();
    for (int other : {0, 1, 3})
        EXPECT_EQ(panel.picture(other), app::SlotPicture::Front) << other;

    ASSERT_TRUE(program.command(QStringLiteral("online 2 1"))) << program.errorString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return panel.picture(2) == app::SlotPicture::Front; }, kWaitMs));
    // A slot the controller does not have is refused, and says so.
    EXPECT_FALSE(program.command(QStringLiteral("online 9 0")));
    EXPECT_TRUE(program.errorString().contains(QStringLiteral("no slot 9"))) << program.errorString().toStdString();
}
