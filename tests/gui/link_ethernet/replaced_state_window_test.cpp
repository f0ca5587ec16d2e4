// A Connect whose controller answered replaces the picture shown at once: a read-out that ends
// before it has read the modules leaves nothing of the file or controller shown before.

#include "fake_window_fixture.h"
#include "link_test_support.h"

#include "core/ini/ini_file.h"
#include "core/io_tables/io_table_model.h"
#include "core/io_tables/io_tables.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/watchdog/watchdog_results.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/config/wdt_dialog.h"
#include "gui/app/controller_frame.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/slot_panel.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

using namespace rigwell;
using rigwell::fake::LinkFault;
using rigwell::link_ethernet::testing::waitUntil;

namespace {

constexpr int kWaitMs = 15000;

enum class Before { File, Controller };
enum class Ends { Disconnect, LinkCut };

struct Case
{
    Before before;
    Ends ends;
};

std::ostream &operator<<(std::ostream &out, const Case &c)
{
    return out << (c.before == Before::File ? "file" : "controller") << " shown, read-out ended by "
               << (c.ends == Ends::Disconnect ? "Disconnect" : "a cut link");
}

class SessionWindowTest : public rigwell::testing::FakeWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.controller.setSlotModels({"34017", "3556", "3580"}));
        fake.console.ipFilter[0] = {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.9"), 1};
        openWindow(app::ControllerKind::EthernetSlot);
    }

    // The rows of a table that belong to a module (the others, the update times, to "ALL").
    int moduleRows(io_tables::IoTable t)
    {
        const QAbstractItemModel *model = table(t)->model();
        int rows = 0;
        for (int row = 0; row < model->rowCount(); ++row)
            rows += model->index(row, io_tables::MappingColumns::Slot).data().toString() != QLatin1String("ALL");
        return rows;
    }
    void expectTablesEmpty()
    {
        for (io_tables::IoTable t : io_tables::kIoTables)
            EXPECT_EQ(moduleRows(t), 0) << "table " << int(t);
    }

    QString frontPage() { return window().modulePages().frontPage(); }

    void disconnect()
    {
        window().controllerFrame().cmdDisconnect()->click();
        ASSERT_TRUE(waitUntil([&] { return ctx().session.Online == 0; }, kWaitMs));
    }

    // The fake read whole, saved, disconnected and the file loaded: the window shows the file.
    QString showFile()
    {
        const QString file = path(QStringLiteral("MyProject/shown.ini"));
        if (!connectToFake(kWaitMs))
            return {};
        window().slotPanel().optSlot_Click(0);
        prompter().queueFile(file);
        window().hooks().mnuFileSaveAs_Click();
        disconnect();
        prompter().queueFile(file);
        window().hooks().mnuFileLoad_Click();
        return ctx().session.CommunicationMode == state::kModeOfflineFile ? file : QString();
    }
};

class ReplacedStateWindowTest : public SessionWindowTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P(ReplacedStateWindowTest, AReadOutEndedBeforeTheModulesShowsNothingOfThePictureBefore)
{
    const Case c = GetParam();
    if (c.before == Before::File) {
        ASSERT_FALSE(showFile().isEmpty());
    } else {
        ASSERT_TRUE(connectToFake(kWaitMs));
        window().slotPanel().optSlot_Click(0);
        disconnect();
    }
    // The picture before: a module's page, its label, full tables and the whitelist read.
    ASSERT_NE(frontPage(), QStringLiteral("fmeNoModule"));
    ASSERT_GT(moduleRows(io_tables::IoTable::AI), 0);
    ASSERT_EQ(window().ipFilterDialog()->txtIPStart(0)->text(), QStringLiteral("10.0.0.1"));

    // The controller answers its name; its read-out ends at the OS version.
    if (c.ends == Ends::Disconnect) {
        fake.console.addConsoleFault(QStringLiteral("22"), {LinkFault::Action::Silent, 0, 0, 1});
        QObject::connect(&fake.console, &fake::FakeConsoleState::commandReceived, &window(),
                         [this](const QString &command) {
                             if (command == QLatin1String("22"))
                                 QTimer::singleShot(0, &window(), [this] {
                                     window().controllerFrame().cmdDisconnect()->click();
                                 });
                         });
    } else {
        fake.console.addConsoleFault(QStringLiteral("22"), {LinkFault::Action::Close, 0, 0, 1});
    }
    const qsizetype before = ends.size();
    window().controllerFrame().cmdConnect()->click();
    ASSERT_TRUE(waitUntil([&] { return ends.size() > before && ctx().session.Online == 0; }, kWaitMs));

    const state::ControllerState &s = ctx().state;
    ASSERT_TRUE(s.ModuleName[0].isEmpty());
    EXPECT_EQ(frontPage(), QStringLiteral("fmeNoModule"));
    EXPECT_FALSE(window().slotPanel().lbCurrentModule()->isVisible());
    expectTablesEmpty();
    for (int row = 0; row < gui::frmIPFilter::kRows; ++row) {
        EXPECT_TRUE(window().ipFilterDialog()->txtIPStart(row)->text().isEmpty()) << "whitelist row " << row;
        // Not read yet: the unknown look (partly checked), never the enable of the picture before.
        EXPECT_NE(window().ipFilterDialog()->chkEnable(row)->checkState(), Qt::Checked) << "whitelist row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacedStateWindowTest,
                         ::testing::Values(Case{Before::File, Ends::Disconnect}, Case{Before::File, Ends::LinkCut},
                                           Case{Before::Controller, Ends::Disconnect},
                                           Case{Before::Controller, Ends::LinkCut}));

// Windows > the gateway kind and back with a file shown: the file ends whole, window and state
// together, and a save writes nothing of it beside the emptied slots.
TEST_F(SessionWindowTest, AKindSwitchEndsTheFileShownWhole)
{
    const QString file = showFile();
    ASSERT_FALSE(file.isEmpty());
    ASSERT_EQ(ctx().state.ControllerCaption, ini::IniFile(file).GetKey(QStringLiteral("Config"), QStringLiteral("Controller")));
    ASSERT_TRUE(subsystems->controllerDialogsView().cmdWDT()->isEnabled());

    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuWindows_4988E"));
    rigwell::testing::triggerMenu(window(), QStringLiteral("mnuWindows_3500E"));

    EXPECT_EQ(ctx().session.CommunicationMode, state::kModeOffline);
    EXPECT_EQ(ctx().state.ControllerCaption, state::kUnnamedControllerCaption);
    EXPECT_EQ(frontPage(), QStringLiteral("fmeNoModule"));
    expectTablesEmpty();
    EXPECT_TRUE(window().ipFilterDialog()->txtIPStart(0)->text().isEmpty());
    EXPECT_FALSE(subsystems->controllerDialogsView().cmdWDT()->isEnabled());

    const QString saved = path(QStringLiteral("MyProject/after_switch.ini"));
    prompter().queueFile(saved);
    window().hooks().mnuFileSaveAs_Click();
    ini::IniFile before(file);
    ini::IniFile after(saved);
    for (const char *key : {"Controller", "IP Address", "Modbus Version", "IPFilterStart0"}) {
        const QString held = before.GetKey(QStringLiteral("Config"), QLatin1String(key));
        ASSERT_FALSE(held.isEmpty()) << key;
        EXPECT_NE(after.GetKey(QStringLiteral("Config"), QLatin1String(key)), held) << key;
    }
}

// The WDT dialog left open across Disconnect and a Connect to another controller shows nothing
// of the first one; opened again it shows the second one's block.
TEST_F(SessionWindowTest, TheWatchdogDialogGoesWithItsController)
{
    constexpr int kBlock = 316;
    fake.controller.setHoldingRegister(kBlock + 1, 3);
    fake.controller.setHoldingRegister(kBlock + 2, 40);
    ASSERT_TRUE(connectToFake(kWaitMs));
    gui::ControllerDialogsView &view = subsystems->controllerDialogsView();
    view.cmdWDT()->click();
    QPointer<gui::frmWDT> dialog = view.wdtDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    ASSERT_EQ(dialog->txtCPUResetEvents()->text(), QStringLiteral("3"));
    ASSERT_EQ(dialog->txtWDTTimer()->text(), QStringLiteral("40"));

    disconnect();
    // Another controller on the same address.
    fake.controller.setHoldingRegister(kBlock + 1, 9);
    fake.controller.setHoldingRegister(kBlock + 2, 77);
    ASSERT_TRUE(connectToFake(kWaitMs));

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (gui::frmWDT *shown = view.wdtDialog(); shown && shown->isVisible()) {
        EXPECT_EQ(shown->txtCPUResetEvents()->text(), QStringLiteral("9"));
        EXPECT_EQ(shown->txtWDTTimer()->text(), QStringLiteral("77"));
    }
    EXPECT_NE(subsystems->modbusTcpLink().watchdog().resetCount(), QStringLiteral("3"));

    view.cmdWDT()->click();
    ASSERT_TRUE(view.wdtDialog() && view.wdtDialog()->isVisible());
    EXPECT_EQ(view.wdtDialog()->txtCPUResetEvents()->text(), QStringLiteral("9"));
    EXPECT_EQ(view.wdtDialog()->txtWDTTimer()->text(), QStringLiteral("77"));
    view.wdtDialog()->close();
}

} // namespace
