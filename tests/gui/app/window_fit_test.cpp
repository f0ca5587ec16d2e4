// Every window and dialog as a user sees it in the application font: each text fits its control
// and no control covers another (layout_check.h says what is checked).
#include "support/writable_state.h"
#include "layout_check.h"
#include "main_window_fixture.h"

#include "core/maintenance/broadcast_search.h"
#include "core/maintenance/kelvix_api.h"
#include "core/maintenance/maintenance_window_model.h"
#include "core/pages/page_choice.h"
#include "gui/app/about_window.h"
#include "gui/app/main_toolbar.h"
#include "gui/app/start_windows.h"
#include "gui/config/cjc_dialog.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/widgets/match_windows.h"
#include "gui/link_serial/search_dialog.h"
#include "gui/maintenance/broadcast_window.h"
#include "gui/maintenance/eeprom_dialogs.h"
#include "gui/maintenance/update_firmware_window.h"
#include "gui/maintenance/updating_firmware_window.h"
#include "gui/monitor/scope_dialogs.h"
#include "gui/monitor/scope_window.h"
#include "gui/pages/slot_panel.h"
#include "gui/subsystems/subsystems.h"
#include "gui/widgets/app_font.h"
#include "support/slot_layouts.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QTabWidget>

#include <memory>

using namespace rigwell;
using namespace rigwell::testing;
using app::ControllerKind;

namespace {

// Fixture whose helpers each take a root widget and return the problem lines found by
// layoutProblems, with an empty list meaning the root passed. The subsystems member is filled only
// by open, so any test that reaches subsystems must call open first.
class WindowFit : public MainWindowFixture
{
protected:
    // The window of a kind with every subsystem behind it, loaded and shown as the chooser does.
    void open(ControllerKind kind)
    {
        // create(kind) must come first, because the Subsystems built on the next line take ctx()
        // and window() from the fixture.
        create(kind);
        subsystems = std::make_unique<gui::Subsystems>(ctx(), window());
        ASSERT_TRUE(load());
        window().show();
        window().showKindControls();
        // Handles the pending show and layout events, so geometry is settled before any check
        // runs.
        QCoreApplication::processEvents();
    }
    // The problems of the main window and the dialogs it has open, with every tab page shown.
    QStringList problems(const QWidget &root)
    {
        QStringList out;
        // findChildren returns its whole list before the loop starts, and each tab widget's
        // visibility is tested only when its turn comes. A tab widget on a page of another that is
        // not current at that moment is therefore skipped.
        for (QTabWidget *tabs : root.findChildren<QTabWidget *>()) {
            if (!tabs->isVisibleTo(&root))
                continue;
            const int current = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i))
                    continue;
                // A tab page's widgets are visible only while that page is current, so each page
                // is made current before it is checked.
                tabs->setCurrentIndex(i);
                out << layoutProblems(*tabs->widget(i));
            }
            // Puts back the page that was current, so later checks and later tests see the window
            // as it was before.
            tabs->setCurrentIndex(current);
        }
        out << layoutProblemsWithDialogs(root);
        // The same line can come from a tab page and again from the whole-window check, so only
        // one copy is kept.
        out.removeDuplicates();
        return out;
    }
    // `dialog` shown (not modal), checked and closed.
    static QStringList shownProblems(QWidget &dialog)
    {
        dialog.show();
        QCoreApplication::processEvents();
        const QStringList out = layoutProblems(dialog);
        // Closing each dialog after its check means that dialogs checked one after another never
        // stand open together.
        dialog.close();
        return out;
    }
    // `dialog` laid out as showing it would, for a window that starts work when shown.
    static QStringList dialogProblems(QWidget &dialog)
    {
        // The dialog is never shown, so it gets its style and layout by hand here.
        dialog.ensurePolished();
        if (QLayout *layout = dialog.layout()) {
            layout->activate();
            // expandedTo keeps the larger of each dimension. A 100x30 dialog with a 240x120 size
            // hint becomes 240x120, and a 300x30 one becomes 300x120. The second activate places
            // the children for that new size. A dialog without a layout is checked at the size it
            // already has.
            dialog.resize(dialog.size().expandedTo(dialog.sizeHint()));
            layout->activate();
        }
        return layoutProblems(dialog);
    }

    // Built in open from ctx() and window(), and held for the whole test so the windows it creates
    // stay alive.
    std::unique_ptr<gui::Subsystems> subsystems;
};

// Modules whose pages differ: the model and the range code of its first channel.
struct PageModule
{
    const char *model;
    // Written as the range code of channel 0 of slot 7, so each module's first page opens on that
    // range.
    int firstCode;
};
// Nineteen entries, each placed in slot 7 in turn. The last entry has no model, so the slot is
// marked absent and given no picture.
constexpr PageModule kPageModules[] = {
    {"34017", 0x08},  {"3524", 0x30},   {"34024U", 0x30}, {"34026P", 0x08}, {"34005", 0x08},
    {"34018Z", 0x08}, {"3517-SE", 0x08}, {"3580", 0},     {"3584", 0},      {"34084", 0},
    {"3590", 0},      {"3593", 0},      {"34082", 0},     {"3550", 0x40},   {"3556", 0x40},
    {"34051", 0x40},  {"3560", 0x40},   {"3910", 0},      {"", 0},
};

// Menu items found by object name. Every module page is checked once under each of these three.
const char *const kScaleItems[] = {"mnuScaleValue", "mnuScaleDecimal", "mnuScaleHexadecimal"};

} // namespace

TEST_F(WindowFit, TheApplicationFontIsInstalled)
{
    // QFontInfo reports the family actually resolved, so a font that is asked for but not
    // installed shows up here as some other family.
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QLatin1String(gui::kAppFontFamily))
        << "the window geometry is drawn for this font; scripts/deps.sh installs it (fonts-dejavu-extra)";
}

// Runs each TEST_P once for each ControllerKind given to INSTANTIATE_TEST_SUITE_P below.
class WindowFitByKind : public WindowFit, public ::testing::WithParamInterface<ControllerKind>
{
};

TEST_P(WindowFitByKind, MainWindowOfEachKind)
{
    open(GetParam());
    const QStringList found = problems(window());
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// Three kinds, so MainWindowOfEachKind runs three times, once on each kind's main window.
INSTANTIATE_TEST_SUITE_P(Kinds, WindowFitByKind,
                         ::testing::Values(ControllerKind::Gateway, ControllerKind::EthernetSlot,
                                           ControllerKind::SerialSlot));

// Slots 0 to 6 keep the 34017 module, and slot 7 takes each of the 19 modules in turn under each
// of the 3 scales. That makes 57 page checks, each reported with its module and scale.
TEST_F(WindowFit, EightSlotsEveryModulePageEveryScale)
{
    open(ControllerKind::EthernetSlot);
    prepareOfflineContext(ctx());
    // Gives the test a writable reference to the controller state, so module names, ranges and
    // channel counts can be set without a controller.
    state::ControllerState &s = rigwell::testing::writable(ctx());
    fillEightSlots(s, "34017");
    gui::SlotPanel &panel = window().slotPanel();
    panel.showSlotButtons(8);
    for (int slot = 0; slot < 8; ++slot)
        panel.setSlotButton(slot, app::SlotPicture::Front, QStringLiteral("34017"));
    // The controller's configuration is not frozen: Refresh, its hint and More Info are shown.
    emit ctx().events.freezeStateShown(false);

    for (const PageModule &m : kPageModules) {
        const QString model = QLatin1String(m.model);
        s.ModuleName[7] = model;
        s.SlotPresent[7] = !model.isEmpty();
        // Resetting the slot record stops range codes left by the previous module from carrying
        // over to the next one.
        s.SlotRec[7] = {};
        s.SlotRec[7].RangeCode[0] = static_cast<state::Integer>(m.firstCode);
        // Eight channels of each kind, so every channel row of the page is filled in.
        s.AICount[7] = s.AOCount[7] = s.DICount[7] = s.DOCount[7] = 8;
        panel.setSlotButton(7, model.isEmpty() ? app::SlotPicture::None : app::SlotPicture::Front, model);
        for (const char *scale : kScaleItems) {
            triggerMenu(window(), QLatin1String(scale));
            // Slot 7 is clicked again on every pass, after the scale is chosen, so the page that
            // gets checked is built from the state just written.
            panel.optSlot_Click(7);
            QCoreApplication::processEvents();
            const QStringList found = problems(window());
            EXPECT_TRUE(found.isEmpty()) << "module \"" << m.model << "\", " << scale << ":\n"
                                         << found.join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_F(WindowFit, TrendWindowAndItsDialogs)
{
    open(ControllerKind::EthernetSlot);
    window().hooks().mnuScope_Click();
    // The trend window is looked up through the subsystems after the menu handler has run, and the
    // test stops if it was not created.
    QWidget *scope = subsystems->scopeWindow();
    ASSERT_NE(scope, nullptr);
    QCoreApplication::processEvents();
    QStringList found = problems(*scope);
    // Both dialogs are parented to the trend window and shown without being modal, one after
    // another.
    gui::monitor::ScopeChannelInfoDialog channel(scope);
    found << shownProblems(channel);
    gui::monitor::EditScopeRangeDialog range(scope);
    found << shownProblems(range);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WindowFit, ConfigurationStartAndFileDialogs)
{
    open(ControllerKind::EthernetSlot);
    // Set before the dialogs are built, so any dialog that reads the slot count sees eight slots.
    rigwell::testing::writable(ctx()).TotalSlot = 8;
    QStringList found;
    gui::frmCJC cjc(&window());
    found << shownProblems(cjc);
    // The lambda captures this, so the dialog's text lookups go to ctx() only while this test is
    // running.
    gui::frmIPFilter ipFilter([this](const QString &section, const QString &key) {
        return ctx().Lng_Getkey(section, key);
    }, &window());
    found << shownProblems(ipFilter);
    gui::frmAbout about(ctx().state, ctx().session, &window());
    found << shownProblems(about);
    // The splash and the chooser have no parent and are checked as top-level windows.
    gui::frmSplash splash;
    found << shownProblems(splash);
    gui::frmChooseController chooser;
    found << shownProblems(chooser);
    gui::frmMoreInfo_IO_Match_3500E match(ctx().state, &window());
    found << shownProblems(match);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WindowFit, StationSearchOfTheSerialController)
{
    open(ControllerKind::SerialSlot);
    gui::frmSearch search(ctx(), window());
    const QStringList found = shownProblems(search);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WindowFit, MaintenanceWindows)
{
    open(ControllerKind::EthernetSlot);
    maintenance::LinkSettings settings;
    // Both link settings and the client point at the loopback address.
    settings.localAddress = QHostAddress(QHostAddress::LocalHost);
    settings.localPort = 0;
    settings.searchLocalPort = 0;
    gui::maintenance::UpdateFirmwareWindow update(ctx(), settings, &window());
    QStringList found = shownProblems(update);

    maintenance::BroadcastSettings search;
    search.localAddress = QHostAddress(QHostAddress::LocalHost);
    search.localPort = 0;
    maintenance::BroadcastSearch broadcast(ctx(), search);
    maintenance::KelvixAPI client(ctx(), 0, 0, QHostAddress(QHostAddress::LocalHost));
    // Each later window is parented to the update window and checked in turn while that window is
    // still alive.
    gui::maintenance::BroadcastWindow broadcastWindow(ctx(), broadcast, client, {}, &update);
    found << shownProblems(broadcastWindow);
    gui::maintenance::frmSaveEEP save(ctx(), client, &update);
    found << shownProblems(save);
    gui::maintenance::frmWriteEEP write(ctx(), client, 4, &update);
    found << shownProblems(write);
    // The progress window is checked without being shown.
    gui::maintenance::UpdatingFirmwareWindow progress(client, path(QStringLiteral("APP.EXE")), {}, &update);
    found << dialogProblems(progress);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WindowFit, AStatusLineIsShownWholeWithItsTime)
{
    open(ControllerKind::EthernetSlot);
    QLabel *box = window().toolbar().txtStatus();
    // Long lines the program writes: a failed cyclic read and a refused address.
    for (const QString &line :
         {QStringLiteral("12:34:56 PM Modbus ResultError Read DI  read error."),
          QStringLiteral("12:34:56 PM 2 Set 3580/3584/34084 channel ok"),
          QStringLiteral("The four numbers must be whole numbers from 0 to 255.")}) {
        ctx().status.setText(line);
        EXPECT_EQ(box->text(), line);
        // heightForWidth gives the height that the wrapped text needs at the label's current
        // width. If that height is no more than the label's height, the whole line is visible.
        EXPECT_LE(box->heightForWidth(box->width()), box->height()) << line.toStdString();
    }
    // Control characters are shown as escaped text: byte 0x02 becomes the four characters \x02,
    // and the carriage return becomes \r.
    ctx().status.setText(QString::fromLatin1("reply \x02OK\r"));
    EXPECT_EQ(box->text(), QStringLiteral("reply \\x02OK\\r"));
}
