/*
 * Checks that every way of choosing a scale (the Scale toolbar button, its drop-down entries, the
 * menu items and the direct handlers) ends in the same state. That state is the session's
 * ScaleMode, the Scale key in config.ini, the one checked menu item, the toolbar picture and the
 * Value column headings. scaleView takes a snapshot of all of these at once, so each step compares
 * them together. The later tests cover the AO captions: they depend on the IO library version and
 * must survive a language redraw. The last test checks that only the slot controller rebuilds its
 * current page when the scale changes.
 */
#include "support/writable_state.h"
#include "main_window_fixture.h"

#include "gui/widgets/control_text.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>

using namespace rigwell;
using namespace rigwell::testing;
using app::ControllerKind;

namespace {

struct ScaleView
{
    int scaleMode;
    QString config;
    // Holds the names of the checked scale items joined in menu order. One checked item gives just
    // its name; two checked items would form a longer string that matches no expected item.
    QString checked;
    int picture;
    QString aiHeader, aoHeader, diHeader;
};

// Reads the session, the Main/Scale config key, the three menu items, the toolbar picture and the
// heading of column 4 in each mapping table.
ScaleView scaleView(gui::MainWindow &w, CoreContext &ctx)
{
    ScaleView v;
    v.scaleMode = ctx.session.ScaleMode;
    v.config = ctx.iniConfig.GetKey(QStringLiteral("Main"), QStringLiteral("Scale"));
    for (const char *name : {"mnuScaleValue", "mnuScaleDecimal", "mnuScaleHexadecimal"}) {
        if (w.menus().item(QLatin1String(name))->isChecked())
            v.checked += QLatin1String(name);
    }
    v.picture = w.toolbar().picture(gui::MainToolbar::kScale);
    auto header = [&w](const char *table) {
        return gui::columnHeader(w.findChild<QTreeView *>(QLatin1String(table)), 4);
    };
    v.aiHeader = header("lvwAIMapping");
    v.aoHeader = header("lvwAOMapping");
    v.diHeader = header("lvwDIMapping");
    return v;
}

QString labelText(gui::MainWindow &w, const char *name)
{
    return gui::controlText(w.findChild<QLabel *>(QLatin1String(name)));
}


} // namespace

using Scale = MainWindowFixture;

// Starting from Value, each click moves on one scale: Dec, Hex, Val, then Dec again. The fourth
// step shows that the button wraps around instead of stopping on Val.
TEST_F(Scale, FourClicksOnTheScaleButtonFromValue)
{
    start(ControllerKind::EthernetSlot);
    const struct
    {
        int mode;
        const char *text;
        const char *item;
        int picture;
    } steps[] = {{10, "Dec", "mnuScaleDecimal", 7},
                 {16, "Hex", "mnuScaleHexadecimal", 8},
                 {0, "Val", "mnuScaleValue", 9},
                 {10, "Dec", "mnuScaleDecimal", 7}};
    for (const auto &step : steps) {
        window().toolbar().button(gui::MainToolbar::kScale)->click();
        const ScaleView v = scaleView(window(), ctx());
        EXPECT_EQ(v.scaleMode, step.mode) << step.text;
        EXPECT_EQ(v.config, QLatin1String(step.text));
        EXPECT_EQ(v.checked, QLatin1String(step.item));
        EXPECT_EQ(v.picture, step.picture);
        // The AI and AO headings take the scale's short name, or "Value" in mode 0. The DI heading
        // stays "Value" in every mode.
        const QString header = step.mode == 0 ? QStringLiteral("Value") : QLatin1String(step.text);
        EXPECT_EQ(v.aiHeader, header);
        EXPECT_EQ(v.aoHeader, header);
        EXPECT_EQ(v.diHeader, QStringLiteral("Value"));
    }
}

TEST_F(Scale, MenuItemsAndToolbarEntriesRunTheSameHandlers)
{
    start(ControllerKind::EthernetSlot);
    triggerMenu(window(), QStringLiteral("mnuScaleHexadecimal"));
    EXPECT_EQ(scaleView(window(), ctx()).checked, QStringLiteral("mnuScaleHexadecimal"));
    // Choosing the scale that is set keeps it checked.
    triggerMenu(window(), QStringLiteral("mnuScaleHexadecimal"));
    EXPECT_EQ(scaleView(window(), ctx()).checked, QStringLiteral("mnuScaleHexadecimal"));
    // Each drop-down entry is found by its key and triggered directly, so the menu never has to
    // open.
    buttonMenuEntry(window(), gui::MainToolbar::kScale, "SubScaleDec")->trigger();
    EXPECT_EQ(ctx().session.ScaleMode, 10);
    buttonMenuEntry(window(), gui::MainToolbar::kScale, "SubScaleVal")->trigger();
    EXPECT_EQ(ctx().session.ScaleMode, 0);
    buttonMenuEntry(window(), gui::MainToolbar::kScale, "SubScaleHex")->trigger();
    EXPECT_EQ(scaleView(window(), ctx()).config, QStringLiteral("Hex"));
}

// With IO library 154, choosing Hex leaves the AO captions on "(Dec)". From 155 on they follow the
// chosen scale, and the Value scale shows "(Value)".
TEST_F(Scale, AoCaptionsFollowTheScaleFromIoLibrary155)
{
    start(ControllerKind::EthernetSlot);
    // The version is set before the click because the handler reads it when it runs.
    rigwell::testing::writable(ctx()).IOLibVersionNum = 154;
    window().mnuScaleHexadecimal_Click();
    EXPECT_EQ(ctx().session.ScaleMode, 16);
    EXPECT_EQ(labelText(window(), "labAOPowerOn1"), QStringLiteral("Power-on(Dec)"));
    EXPECT_EQ(labelText(window(), "labAOSafe2"), QStringLiteral("Safe(Dec)"));

    rigwell::testing::writable(ctx()).IOLibVersionNum = 155;
    window().mnuScaleHexadecimal_Click();
    for (const char *label : {"labAOPowerOn1", "labAOPowerOn2"})
        EXPECT_EQ(labelText(window(), label), QStringLiteral("Power-on(Hex)")) << label;
    for (const char *label : {"labAOSafe1", "labAOSafe2"})
        EXPECT_EQ(labelText(window(), label), QStringLiteral("Safe(Hex)")) << label;
    window().mnuScaleValue_Click();
    EXPECT_EQ(labelText(window(), "labAOPowerOn2"), QStringLiteral("Power-on(Value)"));
}

// The AO headings name the scale their boxes are shown and read in after every redraw: a
// language chosen again (the one in use too) leaves them on the scale, not on the decimal one.
TEST_F(Scale, AoHeadingsKeepTheScaleThroughALanguageSwitch)
{
    start(ControllerKind::EthernetSlot);
    // Version 155 is used so that the captions follow the scale. Below it they would stay on Dec,
    // and the decimal case would pass without testing anything.
    rigwell::testing::writable(ctx()).IOLibVersionNum = 155;
    // first() below needs at least one language item.
    ASSERT_FALSE(window().menus().languageItems().isEmpty());
    const struct
    {
        void (gui::MainWindow::*choose)();
        const char *powerOn;
        const char *safe;
    } cases[] = {{&gui::MainWindow::mnuScaleValue_Click, "Power-on(Value)", "Safe(Value)"},
                 {&gui::MainWindow::mnuScaleHexadecimal_Click, "Power-on(Hex)", "Safe(Hex)"},
                 {&gui::MainWindow::mnuScaleDecimal_Click, "Power-on(Dec)", "Safe(Dec)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.powerOn);
        (window().*c.choose)();
        // Choosing the first language, even the one already in use, redraws every text of the
        // window.
        window().menus().languageItems().first()->trigger();
        for (const char *label : {"labAOPowerOn1", "labAOPowerOn2"})
            EXPECT_EQ(labelText(window(), label), QLatin1String(c.powerOn)) << label;
        for (const char *label : {"labAOSafe1", "labAOSafe2"})
            EXPECT_EQ(labelText(window(), label), QLatin1String(c.safe)) << label;
    }
}

TEST_F(Scale, SlotControllerRebuildsTheCurrentPageTheGatewayDoesNot)
{
    start(ControllerKind::EthernetSlot);
    // The load's scale handler built slot 0's page already.
    EXPECT_TRUE(calls.contains(QStringLiteral("optSlot_Click 0")));
    calls.clear();
    // The current slot is set directly, so the rebuild must name slot 3 and not the slot 0 that
    // the load built.
    ctx().session.CurrentSlot = 3;
    window().mnuScaleDecimal_Click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("optSlot_Click 3")});

    calls.clear();
    // Switches to the kind behind this menu item, the gateway by this test's name.
    triggerMenu(window(), QStringLiteral("mnuWindows_4988E"));
    // Drops whatever the kind switch recorded, so only the scale handler's calls are left to
    // check.
    calls.clear();
    window().mnuScaleDecimal_Click();
    // On failure, prints the calls that were recorded.
    EXPECT_TRUE(calls.isEmpty()) << qPrintable(calls.join(u','));
}
