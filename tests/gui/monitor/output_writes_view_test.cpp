// Output writes in the real window against the fake controller: double clicks on the DO and AO
// tables write the clicked row's output, and the hidden Help items run the output test.
#include "gui/app/main_menus.h"
#include "gui/subsystems/subsystems.h"

#include "link_test_support.h"
#include "fake_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include "core/io_tables/io_table_model.h"
#include "gui/app/controller_frame.h"
#include "gui/pages/slot_panel.h"

#include <memory>

using namespace rigwell;
using io_tables::IoTable;
using rigwell::link_ethernet::HandshakeEnd;
using rigwell::link_ethernet::testing::FakeEthernetController;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

constexpr int kWaitMs = 15000;

// Sets the coils and AO range codes before connecting, so double clicks have known coils to invert
// and known channels to prompt for.
class OutputWritesViewTest : public rigwell::testing::FakeWindowFixture
{
protected:
    void SetUp() override
    {
        // DO 16 and the reset coil at 16; AO 8 of the 34028U with codes 30 to 33.
        ASSERT_TRUE(fake.controller.setSlotModels({"3546", "3556", "34017", "34028U"}));
        for (int ch = 0; ch < 8; ++ch)
            fake.console.consoleSlots[3].rangeCodes[std::size_t(ch)] = 0x30 + ch % 4;
        // Odd coils on: coils 1, 3 and 5 start on, and the reset coil at 16 starts off.
        for (int i = 0; i < 17; ++i)
            fake.controller.setCoil(i, i % 2 == 1);

        openWindow(app::ControllerKind::EthernetSlot);
        ASSERT_TRUE(connectToFake(kWaitMs));
        ASSERT_EQ(ctx().state.DOTotal, 17);
    }

    // A double click with the mouse on the middle of a row's first cell.
    void doubleClickRow(IoTable t, int row)
    {
        QTreeView *view = table(t);
        window().findChild<QTabWidget *>(QStringLiteral("sstExport"))->setCurrentWidget(view);
        const QModelIndex index = view->model()->index(row, 0);
        // Scrolls the row into view and lets the view lay out, so visualRect gives a point inside
        // the viewport even for row 16.
        view->scrollTo(index);
        QApplication::processEvents();
        const QPoint at = view->visualRect(index).center();
        QWidget *viewport = view->viewport();
        const QPointF global = viewport->mapToGlobal(QPointF(at));
        // Sends the press, release, double click, release sequence a real double click produces;
        // no button is held on a release and the left one otherwise.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        }
    }

    // Enables monitoring and waits until the reset coil's row shows 0, the sign that a DO read has
    // reached the table.
    void monitor()
    {
        rigwell::testing::triggerMenu(window(), QStringLiteral("mnuTimerEnable"));
        ASSERT_TRUE(waitUntil([&] {
            return table(IoTable::DO)->model()->index(16, io_tables::MappingColumns::Value).data().toString()
                   == QLatin1String("0");
        }, kWaitMs));
    }

};

} // namespace

TEST_F(OutputWritesViewTest, DoubleClickedDoRowInvertsItsCoil)
{
    monitor();
    // Coil 3 starts on, so the double click must turn it off while its odd neighbours 1 and 5 stay
    // on.
    ASSERT_TRUE(fake.controller.coil(3));
    doubleClickRow(IoTable::DO, 3);
    EXPECT_TRUE(waitUntil([&] { return !fake.controller.coil(3); }, kWaitMs));
    EXPECT_TRUE(fake.controller.coil(1));
    EXPECT_TRUE(fake.controller.coil(5));

    // The last row is the reset coil: asked first.
    const int maxTime = fake.controller.layout().updateTimeRegister() + 1;
    // Puts 40 in the register after the update-time one; answering Yes to the reset prompt must
    // bring it to 0.
    fake.controller.setInputRegister(maxTime, 40);
    prompter().queueAnswer(platform::MessageAnswer::Yes);
    doubleClickRow(IoTable::DO, 16);
    EXPECT_TRUE(waitUntil([&] { return fake.controller.inputRegister(maxTime) == 0; }, kWaitMs));
    EXPECT_EQ(prompter().prompts().last().text, QStringLiteral("Reset I/O update time?"));
}

TEST_F(OutputWritesViewTest, DoubleClickedAoRowWritesTheValueTyped)
{
    // Row 1: the 34028U's channel 1, 4~20 mA.
    prompter().queueInput(QStringLiteral("20"));
    // The queued 20 answers the value prompt the double click opens; full scale 0xFFFF must reach
    // holding register 1 while register 0 stays 0.
    doubleClickRow(IoTable::AO, 1);
    ASSERT_FALSE(prompter().prompts().isEmpty());
    EXPECT_EQ(prompter().prompts().last().title, QStringLiteral("Channel 1"));
    EXPECT_TRUE(waitUntil([&] { return fake.controller.holdingRegister(1) == 0xFFFF; }, kWaitMs));
    EXPECT_EQ(fake.controller.holdingRegister(0), 0);

    // The trend's single write follows the Scale menu's mark: Dec takes raw values.
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuScaleDecimal"));
    // In Dec the value is written as given, so 40000 must reach holding register 2 unscaled.
    float raw = 40000;
    subsystems->outputWrites().ModbusSetDOAOValue(3, 2, raw);
    EXPECT_TRUE(waitUntil([&] { return fake.controller.holdingRegister(2) == 40000; }, kWaitMs));
}

TEST_F(OutputWritesViewTest, HiddenTestItemsRunAndStopTheOutputTest)
{
    gui::MainMenus &menus = window().menus();
    // The three test items exist in the menus but are hidden.
    for (const char *name : {"mnuTest", "mnuTestAll", "mnuTestStop"}) {
        QAction *item = menus.item(QLatin1String(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_FALSE(item->isVisible()) << name;
    }
    EXPECT_EQ(menus.item(QStringLiteral("mnuTest"))->text(), QStringLiteral("TestOutput"));
    EXPECT_EQ(menus.item(QStringLiteral("mnuTestAll"))->text(), QStringLiteral("TestTimer"));
    EXPECT_EQ(menus.item(QStringLiteral("mnuTestStop"))->text(), QStringLiteral("TestStop"));

    // Even coils on this time, so running the output test must switch coil 0 off and coil 1 on,
    // and write 4000 to holding register 3.
    for (int i = 0; i < 17; ++i)
        fake.controller.setCoil(i, i % 2 == 0);
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuTest"));
    EXPECT_TRUE(waitUntil([&] { return fake.controller.coil(1) && !fake.controller.coil(0); }, kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return fake.controller.holdingRegister(3) == 4000; }, kWaitMs));
    EXPECT_TRUE(subsystems->outputWrites().isTestCycleRunning());
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuTestStop"));
    // Stopping takes effect at once: the running flag clears without waiting.
    EXPECT_FALSE(subsystems->outputWrites().isTestCycleRunning());
}
