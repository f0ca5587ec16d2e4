// rigwell-screenshots: the program's windows against a running fake controller, saved as PNG
// files. scripts/screenshots.sh starts the fake and runs this under Xvfb.
//
//   rigwell-screenshots --out DIR --console-port N --settings-port N --alias-port N [--program-folder DIR]
//
// The settings port serves Modbus TCP as well (the fake's --settings-port equal to --modbus-port).

#include "core/app/core_context.h"
#include "core/maintenance/maintenance_window_model.h"
#include "core/platform/clock.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/app/main_window.h"
#include "gui/config/cjc_dialog.h"
#include "gui/config/controller_dialogs_view.h"
#include "gui/link_ethernet/ethernet_link_view.h"
#include "gui/maintenance/update_firmware_window.h"

#include <QTabWidget>
#include "gui/monitor/scope_dialogs.h"
#include "gui/monitor/scope_window.h"
#include "gui/pages/slot_panel.h"
#include "gui/resources/resources.h"
#include "gui/subsystems/subsystems.h"
#include "gui/widgets/app_font.h"
#include "gui/widgets/screen_fit.h"
#include "support/platform_doubles.h"
#include "support/scripted_prompter.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScreen>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>

using namespace rigwell;

namespace {

QString g_out;
int g_failures = 0;

// Lets the window run for `ms`, or until `done` holds.
void runFor(int ms, const std::function<bool()> &done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done()))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void save(QWidget &widget, const QString &name)
{
    runFor(150);
    const QString file = QDir(g_out).filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "rigwell-screenshots: cannot write %s\n", qPrintable(file));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(file));
}

// What the screen shows of `window`, frame included: unlike grab(), which paints the widget
// anew, this is what the window system was given, so a window that never painted shows black.
void saveScreen(QWidget &window, const QString &name)
{
    runFor(300);
    const QRect frame = window.frameGeometry();
    const QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString file = QDir(g_out).filePath(name + QStringLiteral(".png"));
    if (!shot.save(file)) {
        std::fprintf(stderr, "rigwell-screenshots: cannot write %s\n", qPrintable(file));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(file));
}

quint16 portOption(const QCommandLineParser &parser, const QString &name)
{
    return quint16(parser.value(name).toUInt());
}

} // namespace

int main(int argc, char **argv)
{
    gui::drawInWholeDevicePixels();
    QApplication app(argc, argv);
    gui::initResources();
    gui::installWindowFitter(app);
    if (!gui::installApplicationFont())
        std::fprintf(stderr, "rigwell-screenshots: the font %s is missing\n", gui::kAppFontFamily);

    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("out"), QStringLiteral("Folder."), QStringLiteral("dir")},
                       {QStringLiteral("console-port"), QStringLiteral("Port."), QStringLiteral("n")},
                       {QStringLiteral("settings-port"), QStringLiteral("Port."), QStringLiteral("n")},
                       {QStringLiteral("alias-port"), QStringLiteral("Port."), QStringLiteral("n")},
                       {QStringLiteral("program-folder"), QStringLiteral("Folder."), QStringLiteral("dir")}});
    parser.process(app);
    g_out = parser.value(QStringLiteral("out"));
    QDir().mkpath(g_out);

    // The program's folder (--program-folder, else a temporary one); boxes are answered as
    // dismissed, never shown.
    QTemporaryDir temporary;
    const QString programFolder =
        parser.isSet(QStringLiteral("program-folder")) ? parser.value(QStringLiteral("program-folder")) : temporary.path();
    QDir().mkpath(programFolder);
    platform::ScriptedPrompter prompter;
    platform::SystemClock clock;
    platform::RecordingDocumentOpener documents{true};
    platform::RecordingProgramLauncher programs{true};
    platform::FixedSerialPorts serialPorts{QStringList{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}};
    platform::FixedWritabilityProbe writability{true};
    CoreContext ctx(programFolder, Platform{prompter, clock, documents, programs, serialPorts, writability});

    link_ethernet::LinkPorts ports;
    ports.console = portOption(parser, QStringLiteral("console-port"));
    ports.settings = portOption(parser, QStringLiteral("settings-port"));
    ports.aliasLocal = 0;
    ports.aliasRemote = portOption(parser, QStringLiteral("alias-port"));

    app::applyKind(ctx.session, app::ControllerKind::EthernetSlot);
    gui::MainWindow window(ctx);
    gui::Subsystems subsystems(ctx, window, ports);
    if (!window.Form_Load())
        return 2;
    window.move(20, 20);
    window.show();
    window.showKindControls();
    save(window, QStringLiteral("main_off_line"));

    window.controllerFrame().txtIP()->setText(QStringLiteral("127.0.0.1"));
    subsystems.modbusTcpLink().setModbusPort(ports.settings);
    window.controllerFrame().cmdConnect()->click();
    runFor(15000, [&] { return !ctx.state.ControllerName.isEmpty() && ctx.state.TotalSlot == 8; });
    runFor(3000);
    save(window, QStringLiteral("main_connected"));

    window.menus().mnuTimerEnable()->trigger();
    runFor(2500);
    save(window, QStringLiteral("main_monitoring"));
    // A timed status line with a path at its end: Load > Default without a default file.
    if (QAction *entry = window.toolbar().buttonMenuEntry(gui::MainToolbar::kLoad, QStringLiteral("LoadDefault")))
        entry->trigger();
    save(window, QStringLiteral("main_status_line"));

    // Each kind of module page: the fake's slots hold one module of each.
    gui::SlotPanel &panel = window.slotPanel();
    for (int slot = 0; slot < 8; ++slot) {
        const QString model = ctx.state.ModuleName[std::size_t(slot)];
        if (model.isEmpty())
            continue;
        panel.optSlot_Click(slot);
        save(window, QStringLiteral("page_%1_%2").arg(slot).arg(model));
    }

    // The COM-port page of the slot controller.
    subsystems.ethernetLinkView().cmdComportSetting()->click();
    runFor(2000);
    save(window, QStringLiteral("com_ports"));
    panel.optSlot_Click(0);

    // The trend with two channels of the first table.
    window.hooks().mnuScope_Click();
    if (gui::monitor::ScopeWindow *scope = subsystems.scopeWindow()) {
        scope->cmdAdd()->click();
        scope->cmdAdd()->click();
        runFor(4000);
        save(*scope, QStringLiteral("trend"));
        // The dialogs as the user opens them: the range settings, and a channel with its value.
        scope->cmdAxis()->click();
        if (gui::monitor::EditScopeRangeDialog *range = scope->rangeDialog()) {
            save(*range, QStringLiteral("trend_range"));
            saveScreen(*range, QStringLiteral("trend_range_screen"));
            range->close();
        }
        // As a click on the first channel's name does: the release places the dialog beside the
        // row, the click fills and shows it.
        QTableWidget *grid = scope->gridChannelList();
        scope->gridChannelList_MouseUp(grid->visualItemRect(grid->item(1, 0)).center());
        scope->gridChannelList_Click(1, 0);
        if (gui::monitor::ScopeChannelInfoDialog *channel = scope->channelDialog()) {
            runFor(2000, [&] { return !channel->txtValue()->text().isEmpty(); });
            save(*channel, QStringLiteral("trend_channel"));
            saveScreen(*channel, QStringLiteral("trend_channel_screen"));
            channel->close();
        }
        scope->close();
    }

    // Configuration dialogs.
    subsystems.controllerDialogsView().cmdIPFilter()->click();
    runFor(1500);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->objectName() == QLatin1String("frmIPFilter")) {
            save(*top, QStringLiteral("ip_filter"));
            top->close();
        }
    }
    subsystems.controllerDialogsView().cmdWDT()->click();
    runFor(2500);
    if (QWidget *wdt = subsystems.controllerDialogsView().wdtDialog()) {
        save(*wdt, QStringLiteral("watchdog"));
        wdt->close();
    }
    gui::frmCJC cjc(&window);
    cjc.show();
    save(cjc, QStringLiteral("cjc"));
    cjc.close();

    // The maintenance window, not connected.
    maintenance::LinkSettings settings;
    settings.localAddress = QHostAddress(QHostAddress::LocalHost);
    settings.localPort = 0;
    settings.searchLocalPort = 0;
    gui::maintenance::UpdateFirmwareWindow maintenanceWindow(ctx, settings, &window);
    maintenanceWindow.show();
    save(maintenanceWindow, QStringLiteral("maintenance"));
    // Each model tab with its controller's picture.
    for (int tab = 1; tab < maintenanceWindow.SSTab1()->count(); ++tab) {
        maintenanceWindow.SSTab1()->setCurrentIndex(tab);
        save(maintenanceWindow, QStringLiteral("maintenance_") + maintenanceWindow.SSTab1()->tabText(tab).toLower());
    }
    maintenanceWindow.close();

    window.menus().mnuTimerEnable()->trigger();
    window.controllerFrame().cmdDisconnect()->click();
    runFor(500);
    return g_failures == 0 ? 0 : 1;
}
