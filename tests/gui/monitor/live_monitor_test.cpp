// Monitor > Enable in the real window, connected to the fake controller on loopback: the cyclic
// reads fill the four tables, the slot buttons follow the on-line bits and a silent read is
// reported while the other tables go on refreshing; tags typed in a table come back after
// reconnecting.
#include "core/io_tables/io_table_model.h"
#include "core/ini/ini_file.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_toolbar.h"
#include "gui/pages/slot_panel.h"
#include "gui/subsystems/subsystems.h"

#include "link_test_support.h"
#include "fake_window_fixture.h"

#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace rigwell;
using io_tables::IoTable;
using io_tables::MappingColumns;
using rigwell::link_ethernet::HandshakeEnd;
using rigwell::link_ethernet::testing::FakeEthernetController;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

// Generous: the reads repeat every second and the machine may be loaded.
constexpr int kWaitMs = 15000;
constexpr int kAoReadFunction = 3;

// Fills the fake controller with known inputs, coils and registers before opening the window, so
// each test can check the exact texts the tables show once monitoring runs.
class LiveMonitorTest : public rigwell::testing::FakeWindowFixture
{
protected:
    void SetUp() override
    {
        // DI 16, DO 16 (and the update-time reset coil), AI 8 (and the update times), AO 8.
        ASSERT_TRUE(fake.controller.setSlotModels({"3546", "3556", "34017", "34028U"}));
        // Range codes for the AI slot's eight channels; AI rows 1 and 2 hold the same raw 0xFFFF
        // yet are expected as 20.000 and -0.001, so the shown value depends on these codes.
        const int aiCodes[8] = {0x08, 0x07, 0x0D, 0x08, 0x08, 0x08, 0x08, 0x08};
        for (int ch = 0; ch < 8; ++ch) {
            fake.console.consoleSlots[2].rangeCodes[std::size_t(ch)] = aiCodes[ch];
            // The AO channels cycle through codes 0x30 to 0x33 by ch % 4, so AO rows 2 and 3 read
            // the same raw 0xC000 as 7.500 and -5.000.
            fake.console.consoleSlots[3].rangeCodes[std::size_t(ch)] = 0x30 + ch % 4;
        }
        // Every third input is on: rows 0, 3, 6, 9, 12 and 15 read 1 and the others 0.
        for (int i = 0; i < 16; ++i)
            fake.controller.setDiscreteInput(i, i % 3 == 0);
        // Odd coils are on, so the reset coil at 16 starts off; 17 coils cover the 16 outputs and
        // that reset coil.
        for (int i = 0; i < 17; ++i)
            fake.controller.setCoil(i, i % 2 == 1);
        // Eight AI channel registers followed by three update-time registers, which appear as AI
        // rows 8 to 10; row 8 is expected as 12.
        const quint16 ai[11] = {0x4000, 0xFFFF, 0xFFFF, 0x2000, 0x2000, 0x2000, 0x2000, 0x2000, 12, 30, 2};
        for (int i = 0; i < 11; ++i)
            fake.controller.setInputRegister(i, ai[i]);
        const quint16 ao[8] = {0xFFFF, 0, 0xC000, 0xC000, 0x8000, 0xFFFF, 0, 0x4000};
        for (int i = 0; i < 8; ++i)
            fake.controller.setHoldingRegister(i, ao[i]);

        openWindow(app::ControllerKind::EthernetSlot);
        ASSERT_TRUE(connectToFake(kWaitMs));
        // The DO rows indexed below, up to the reset coil in row 16, depend on this count.
        ASSERT_EQ(ctx().state.DOTotal, 17);
        // Monitoring must start off so the Enable menu item switches it on rather than off.
        ASSERT_FALSE(subsystems->modbusTcpLink().isMonitoringEnabled());
    }
    // The Value cells of a table as its view shows them.
    QStringList values(IoTable t)
    {
        QStringList out;
        const QAbstractItemModel *model = table(t)->model();
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, MappingColumns::Value).data().toString();
        return out;
    }
    // True only once every table has rows and none of its Value cells is empty, which is how the
    // tests know a cyclic read has reached all four tables.
    bool allValuesFilled()
    {
        for (IoTable t : io_tables::kIoTables)
            if (values(t).isEmpty() || values(t).contains(QString()))
                return false;
        return true;
    }
    QString status() { return window().toolbar().txtStatus()->text(); }
    // Status lines start with the clock's time of day, so expected reports get the same prefix and
    // are compared whole.
    QString at(const QString &line) { return f.clock.timeOfDayText() + line; }
};

} // namespace

TEST_F(LiveMonitorTest, EnableFillsEveryValueCellOfTheFourTables)
{
    for (IoTable t : io_tables::kIoTables)
        ASSERT_GT(table(t)->model()->rowCount(), 0) << int(t);
    // Before Enable no read has run, so some Value cells are still empty.
    EXPECT_FALSE(allValuesFilled());

    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuTimerEnable"));
    ASSERT_TRUE(subsystems->modbusTcpLink().isMonitoringEnabled());
    ASSERT_TRUE(waitUntil([&] { return allValuesFilled(); }, kWaitMs));

    // Expected texts traced from SetUp: DI row 15 is 1 since 15 % 3 == 0, DO row 1 is 1 since coil
    // 1 is odd, and DO row 16 is 0 since 16 is even.
    const struct {
        IoTable table;
        int row;
        const char *text;
    } cells[] = {
        {IoTable::DI, 0, "1"},       {IoTable::DI, 1, "0"},      {IoTable::DI, 15, "1"},
        {IoTable::DI, 16, "1"},      // slot 0 on line
        {IoTable::DO, 0, "0"},       {IoTable::DO, 1, "1"},      {IoTable::DO, 16, "0"}, // reset coil
        {IoTable::AI, 0, "5.000"},   {IoTable::AI, 1, "20.000"}, {IoTable::AI, 2, "-0.001"},
        {IoTable::AI, 8, "12"},      // update time
        {IoTable::AO, 0, "20.000"},  {IoTable::AO, 1, "4.000"},  {IoTable::AO, 2, "7.500"},
        {IoTable::AO, 3, "-5.000"},
    };
    // QStringList::value gives an empty string for a missing row, so a short table fails the
    // comparison instead of reading out of range.
    for (const auto &c : cells)
        EXPECT_EQ(values(c.table).value(c.row), QLatin1String(c.text)) << int(c.table) << " row " << c.row;
    // No result was reported as an error or a failed step.
    EXPECT_FALSE(status().contains(QStringLiteral("Result"))) << status().toStdString();
}

TEST_F(LiveMonitorTest, OnLineBitSwitchesTheSlotPictureAndReportsTheSlot)
{
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuTimerEnable"));
    ASSERT_TRUE(waitUntil([&] { return allValuesFilled(); }, kWaitMs));
    gui::SlotPanel &panel = window().slotPanel();
    ASSERT_EQ(panel.picture(2), app::SlotPicture::Front);

    // Clearing slot 2's on-line bit must switch only that slot's picture to the alarm, post a
    // report naming the slot and show 0 in DI row 18, slot 2's on-line row after the 16 channel
    // rows.
    fake.controller.setOnline(2, false);
    ASSERT_TRUE(waitUntil([&] { return panel.picture(2) == app::SlotPicture::Alarm; }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return status() == at(QStringLiteral(" Module in slot 2 offline!!")); }, kWaitMs))
        << status().toStdString();
    EXPECT_EQ(values(IoTable::DI).value(16 + 2), QStringLiteral("0"));
    for (int other : {0, 1, 3})
        EXPECT_EQ(panel.picture(other), app::SlotPicture::Front) << other;

    // Restoring the bit must bring the front picture back on a later read.
    fake.controller.setOnline(2, true);
    EXPECT_TRUE(waitUntil([&] { return panel.picture(2) == app::SlotPicture::Front; }, kWaitMs));
}

TEST_F(LiveMonitorTest, SilentAoReadIsReportedAfterTheTimeOutWhileTheOtherTablesRefresh)
{
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuTimerEnable"));
    ASSERT_TRUE(waitUntil([&] { return allValuesFilled(); }, kWaitMs));

    // Only the cyclic AO read (holding registers from 0) goes unanswered.
    fake.controller.addSilence(kAoReadFunction, 0);
    // Modbus function code 3 reads holding registers, so silencing it at start address 0 leaves
    // only the cyclic AO read unanswered, and this exact report must appear.
    const QString timedOut = at(QStringLiteral(" ModBus ResultError Read AO  time out."));
    EXPECT_TRUE(waitUntil([&] { return status() == timedOut; }, kWaitMs)) << status().toStdString();

    // Values changed in the fake afterwards still reach the DI, DO and AI tables.
    fake.controller.setDiscreteInput(1, true);
    fake.controller.setCoil(0, true);
    fake.controller.setInputRegister(0, 0x2000);
    // Each change differs from what SetUp set (DI 1 was off, coil 0 off, AI 0 was 0x4000), so the
    // new texts show the DI, DO and AI reads still run while AO times out.
    EXPECT_TRUE(waitUntil(
        [&] {
            return values(IoTable::DI).value(1) == QLatin1String("1") && values(IoTable::DO).value(0) == QLatin1String("1")
                   && values(IoTable::AI).value(0) == QLatin1String("2.500");
        },
        kWaitMs))
        << values(IoTable::DI).value(1).toStdString() << values(IoTable::DO).value(0).toStdString()
        << values(IoTable::AI).value(0).toStdString();
    // Successful reads of the other tables leave the time-out report in place.
    EXPECT_EQ(status(), timedOut);
}

TEST_F(LiveMonitorTest, TagsTypedInATableComeBackAfterReconnecting)
{
    QTreeView *di = table(IoTable::DI);
    // The window must be active for the click to open an editor that takes focus, since the editor
    // is found through the focus widget below.
    window().activateWindow();
    QApplication::setActiveWindow(&window());
    window().findChild<QTabWidget *>(QStringLiteral("sstExport"))->setCurrentWidget(di);
    const QModelIndex cell = di->model()->index(3, MappingColumns::Tag);
    QTest::mouseClick(di->viewport(), Qt::LeftButton, {}, di->visualRect(cell).center());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("Pump"));
    // Return commits the typed text to the model.
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(cell.data().toString(), QStringLiteral("Pump"));
    // Another program changes the file meanwhile.
    const QString file = ctx().iniTemp.FileName();
    ASSERT_FALSE(file.isEmpty());
    // Writes a description straight into the temporary INI file while connected; the test expects
    // key ROW5_COL8 of section DITable to come back as the Description of row index 4.
    ASSERT_TRUE(ini::IniFile(file).WriteKey(QStringLiteral("DITable"), QStringLiteral("ROW5_COL8"), QStringLiteral("Valve")));

    window().controllerFrame().cmdDisconnect()->click();
    ASSERT_TRUE(waitUntil([&] { return !ctx().Modbus.IsLinkOpen(); }, kWaitMs));
    window().controllerFrame().cmdConnect()->click();
    // Waits for ends to hold two entries, the second from this reconnect, before checking that the
    // link is open.
    ASSERT_TRUE(waitUntil([&] { return ends.size() == 2; }, kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return ctx().Modbus.IsLinkOpen(); }, kWaitMs));

    // The same temporary file is kept across the reconnect, and both the typed tag and the one
    // written to the file must show.
    EXPECT_EQ(ctx().iniTemp.FileName(), file);
    EXPECT_EQ(di->model()->index(3, MappingColumns::Tag).data().toString(), QStringLiteral("Pump"));
    EXPECT_EQ(di->model()->index(4, MappingColumns::Description).data().toString(), QStringLiteral("Valve"));
}
