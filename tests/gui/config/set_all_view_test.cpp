// Set All from the real window: the analog page's button runs it against the fake controller
// inside the busy lock, and the AO boxes show what the controller keeps afterwards.
#include "gui/widgets/busy_lock.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/module_pages.h"

#include "fake_window_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace rigwell;

namespace {

constexpr int kWaitMs = 15000;

class SetAllWindow : public rigwell::testing::FakeWindowFixture
{
};

} // namespace

TEST_F(SetAllWindow, SetAllButtonWritesThePageIntoTheController)
{
    ASSERT_TRUE(fake.controller.setSlotModels({"3524"}));
    for (int ch = 0; ch < 4; ++ch)
        fake.console.consoleSlots[0].rangeCodes[std::size_t(ch)] = 0x32;
    openWindow(app::ControllerKind::EthernetSlot);
    ASSERT_TRUE(connectToFake(kWaitMs));
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuScaleDecimal"));

    gui::AnalogPage &page = window().modulePages().analog();
    ASSERT_FALSE(page.txtAOPowerOn(0)->isHidden());
    for (int ch = 0; ch < 4; ++ch) {
        page.txtAOPowerOn(ch)->setText(QString::number(100 * (ch + 1)));
        page.txtAOSafe(ch)->setText(QString::number(-ch));
    }
    page.updownAIO_Offset(2)->setValue(-9);
    fake.console.commandLog.clear();

    bool lockedDuringRun = false;
    QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, &window(),
                     [&] { lockedDuringRun = window().busyLock().isLocked(); });
    page.cmdSetRangeCode_All()->click();

    EXPECT_TRUE(ctx().status.text().endsWith(QLatin1String("Set all ok!"))) << ctx().status.text().toStdString();
    EXPECT_TRUE(lockedDuringRun);
    EXPECT_FALSE(window().busyLock().isLocked());
    EXPECT_EQ(fake.console.commandLog.first(), QStringLiteral("19!SetRangeCode 0 0 32"));
    EXPECT_TRUE(fake.console.commandLog.contains(QStringLiteral("19!SetAIOffset 0 2 -9")));
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(fake.controller.holdingRegister(320 + ch), quint16(100 * (ch + 1)));
        EXPECT_EQ(fake.controller.holdingRegister(384 + ch), quint16(-ch));
    }
    EXPECT_TRUE(fake.controller.coil(318));
    EXPECT_TRUE(fake.controller.coil(319));
    // The refill shows what the rebuild read back.
    EXPECT_EQ(page.txtAOPowerOn(3)->text(), QStringLiteral("400"));
    EXPECT_EQ(page.txtAOSafe(3)->text(), QStringLiteral("-3"));

    // A box that holds no number: the error line, nothing sent, the window unlocked.
    fake.console.commandLog.clear();
    page.txtAOSafe(1)->setText(QStringLiteral("zz"));
    page.cmdSetRangeCode_All()->click();
    EXPECT_TRUE(ctx().status.text().endsWith(QLatin1String("Set all error!! the AO safe value \"zz\" of channel 1 is not valid")))
        << ctx().status.text().toStdString();
    EXPECT_TRUE(fake.console.commandLog.isEmpty());
    EXPECT_FALSE(window().busyLock().isLocked());
}
