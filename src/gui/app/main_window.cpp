/*
 * Builds the main window's widgets, wires the menus, toolbar and controller frame to their
 * handlers or hooks, and runs the start-up load, the controller kind switch and the layout step.
 * Services and shared state come from the CoreContext, while operations that live elsewhere are
 * reached through m_hooks. The hooks are read only when a control fires, so hooks set after
 * construction take effect. The constructor must finish before Form_Load, because the load fills
 * controls that buildFrame creates. Form_Resize is driven by the resize, move and window-state
 * events, and m_inLayout keeps it from running inside itself.
 */
#include "gui/app/main_window.h"

#include "core/app/app_settings.h"
#include "core/app/app_texts.h"
#include "core/app/busy_flows.h"
#include "core/app/core_context.h"
#include "core/app/main_layout.h"
#include "core/app/replaced_state.h"
#include "core/catalogue/address_layout.h"
#include "core/platform/writability_probe.h"
#include "gui/app/about_window.h"
#include "gui/app/controller_frame.h"
#include "core/app/display_scale.h"
#include "gui/app/display_scale_handler.h"
#include "gui/app/frame_commands.h"
#include "gui/app/io_tables_placeholder.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/app/main_window_texts.h"
#include "gui/widgets/screen_fit.h"
#include "gui/widgets/twips.h"
#include "gui/config/gateway_panel.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/slot_panel.h"
#include "gui/resources/resources.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

#include <exception>

namespace rigwell::gui {

namespace {
// Form_Load resolves this name through the context's paths and opens the trace on it.
const QString kTraceFileName = QStringLiteral("debug.txt");

// Hooks may hold no target, and calling an empty std::function throws std::bad_function_call, so
// hook calls pass through this check and an empty hook does nothing.
void invoke(const std::function<void()> &action)
{
    if (action)
        action();
}
} // namespace

// The members are initialised in declaration order: m_ctx, m_hooks, then m_setup, which is built
// on the same context.
MainWindow::MainWindow(CoreContext &ctx, QWidget *parent)
    : QMainWindow(parent),
      m_ctx(ctx),
      m_hooks(MainWindowHooks::defaults()),
      m_setup(ctx)
{
    initResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(app::kProductName);
    // The height is fixed by the layout step; maximizing is not offered.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);

    // This must run before the next lines, because the scale handler, the commands and the slot
    // hook dereference the menus, toolbar and slot panel it creates.
    buildFrame();
    // Building a page also switches its slot button on, so selecting a button is the same call.
    m_hooks.optSlot_Click = [this](int slot) { m_slotPanel->optSlot_Click(slot); };
    // The scale handler is created before FrameCommands because FrameCommands is given a reference
    // to it.
    m_scale = std::make_unique<DisplayScaleHandler>(ctx, *m_menus, *m_toolbar);
    m_commands = std::make_unique<FrameCommands>(ctx, m_hooks, *m_scale);
    connectCommands();

    connectEvents();

    // LockMe and UnlockMe forward to this lock, which is given the scroll area, the menu bar and
    // the toolbar.
    m_busy.setTargets({centralWidget(), menuBar(), m_toolbar});
    // Monitoring needs a controller: these wait for EnableMonitorUI(true).
    for (int position : {MainToolbar::kRecover, MainToolbar::kMonitor, MainToolbar::kLog,
                         MainToolbar::kTrend})
        m_toolbar->setButtonEnabled(position, false);

    // Every applied setup raises frames and refreshes the slot panel through applySetupView.
    connect(&m_setup, &catalogue::ControllerSetup::setupApplied, this,
            &MainWindow::applySetupView);
    // The size is in twips (1440 to the inch), converted for this window. The height only lasts
    // until the first Form_Resize fixes it.
    resize(twipsToPixels(this, 12840), twipsToPixels(this, 9520, Qt::Vertical));
}

// The destructor is defined here so that the types held by unique_ptr, which the header only
// forward-declares, are complete when they are destroyed.
MainWindow::~MainWindow() = default;

void MainWindow::buildFrame()
{
    m_menus = new MainMenus(menuBar(), this);

    // The areas scroll only when the screen is lower than the window (a large font scale on a
    // small screen); otherwise the window holds them whole.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("frmMainScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The client widget is stretched to the viewport, so scrolling starts only once Form_Resize
    // gives it a minimum height above the viewport's.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The Tab key goes to the controls (the area scrolls to the focused one), never to the area
    // itself, which would hold the focus with no mark.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *central = new QWidget;
    central->setObjectName(QStringLiteral("frmMainClient"));
    scroll->setWidget(central);
    setCentralWidget(scroll);
    scrollToFocus(scroll);
    // Form_Resize sets this widget's minimum height to switch scrolling on or off.
    m_central = central;

    // The gateway panel and fme3500E share the area below the toolbar. applyKindPanel shows only
    // one of them, and Form_Resize raises the one in front.
    m_fme4988E = new GatewayPanel(central);
    placeTwips(m_fme4988E, -75, 975, 12675, 7815);

    m_fme3500E = new QFrame(central);
    m_fme3500E->setObjectName(QStringLiteral("fme3500E"));
    m_fme3500E->setAutoFillBackground(true);
    placeTwips(m_fme3500E, 0, 975, 12690, 7815);
    // The pages are built inside fme3500E and share the window's busy lock. m_pages owns the
    // ModulePages object itself.
    m_pages = std::make_unique<ModulePages>(m_fme3500E, m_ctx, m_busy);
    auto *placeholder = new IoTablesPlaceholder(m_fme3500E);
    // The receiver of this connection is the IoTablesPlaceholder widget, so Qt drops the
    // connection when installIoTables deletes that widget.
    connect(&m_ctx.events, &app::ControllerEvents::valueHeaderShown, placeholder,
            &IoTablesPlaceholder::setValueHeader);
    m_sstExport = placeholder;
    // installIoTables reads this place back and gives it to the widget that replaces this one.
    placeTwips(m_sstExport, 225, 4275, 12090, 3255);

    m_controllerFrame = new ControllerFrame(central);
    placeTwips(m_controllerFrame, 195, 960, 4650, 4110);
    // The slot panel lives in the controller frame's fmeController_3500E. It is given the pages
    // and the three frames it works with.
    m_slotPanel = new SlotPanel(m_controllerFrame->fmeController_3500E(), m_ctx, *m_pages,
                                {m_fme3500E, m_fme4988E, m_controllerFrame});

    // The toolbar is created last among its siblings, so Qt stacks it above the panels it
    // overlaps.
    m_toolbar = new MainToolbar(central);
    placeTwips(m_toolbar, 0, 0, 12720, 855);
}

void MainWindow::connectCommands()
{
    connect(m_menus, &MainMenus::triggered, this, &MainWindow::menuItemClicked);
    connect(m_menus, &MainMenus::languageChosen, this, &MainWindow::LngFile_Click);
    connect(m_toolbar, &MainToolbar::buttonClicked, this, &MainWindow::Toolbar_ButtonClick);
    connect(m_toolbar, &MainToolbar::buttonMenuClicked, this, &MainWindow::Toolbar_ButtonMenuClick);
    // The lambda reads m_hooks at each click, so a hook assigned after construction is the one
    // that runs.
    connect(m_controllerFrame->cmdConnect(), &QPushButton::clicked, this,
            [this] { invoke(m_hooks.cmdConnect_Click); });
    connect(m_controllerFrame->cmdDisconnect(), &QPushButton::clicked, this,
            [this] { invoke(m_hooks.cmdDisconnect_Click); });
    // The address typed is kept in core only; a loaded file that changes it announces it back.
    QLineEdit *txtIP = m_controllerFrame->txtIP();
    // The text is seeded now because textChanged reports only later edits.
    m_ctx.session.IPText = txtIP->text();
    connect(txtIP, &QLineEdit::textChanged, this, [this](const QString &text) { m_ctx.session.IPText = text; });
    QLabel *status = m_toolbar->txtStatus();
    // The label and its tooltip both show the text after state::shownStatusText has transformed
    // it.
    const auto show = [status](const QString &text) {
        const QString shown = state::shownStatusText(text);
        status->setText(shown);
        status->setToolTip(shown);
    };
    // The current status is shown once here, since the connection below only carries later
    // changes.
    show(m_ctx.status.text());
    connect(&m_ctx.status, &state::StatusBox::textChanged, status, show);
}

void MainWindow::connectEvents()
{
    app::ControllerEvents &events = m_ctx.events;
    m_controllerFrame->connectEvents(events);
    connect(&events, &app::ControllerEvents::monitorUiEnabled, this, &MainWindow::EnableMonitorUI);
    connect(&events, &app::ControllerEvents::freezeStateShown, this, &MainWindow::showFreezeState);
    connect(&events, &app::ControllerEvents::slotChosen, this, &MainWindow::selectSlotButton);
}

// --- Start-up ---------------------------------------------------------------------------------

bool MainWindow::Form_Load()
{
    // The trace opens first, before any other load step runs. Form_Load runs again on each kind
    // switch, and the trace opens through openOnce.
    m_ctx.trace.openOnce(m_ctx.paths.resolve(kTraceFileName));

    const QString folder = m_ctx.paths.programFolder();
    // The program folder is checked before SetConfig and ensureConfigFile can try to write there.
    if (!m_ctx.platform.writability.canWrite(folder)) {
        m_ctx.platform.prompter.critical(platform::notWritableMessage(folder));
        invoke(m_hooks.endProgram);
        return false;
    }

    // SetConfig runs before the configuration file is read.
    SetConfig();

    QString error;
    const QString config = app::ensureConfigFile(m_ctx.paths, &error);
    // A failure to create the file is only reported in the status. The file name is still set, and
    // the load goes on.
    if (!error.isEmpty())
        m_ctx.reportStatus(QStringLiteral(" Cannot create ") + config + QStringLiteral(": ") + error);
    m_ctx.iniConfig.setFileName(config);

    // The address from the configuration replaces the typed one, and the textChanged connection
    // copies it into session.IPText.
    m_controllerFrame->txtIP()->setText(app::configuredIp(m_ctx.iniConfig));
    runScaleFromSettings();
    setWindowTitle(app::mainWindowCaption());
    // The serial port list is filled only in Modbus RTU mode.
    if (m_ctx.session.MBRTUMode)
        GetCOMPortList();
    InitBitMask();

    // A missing English file is recovered before the listing so that it appears among the language
    // items. It is recovered again below if its version differs from the one expected.
    if (!m_ctx.language.englishFileExists())
        ReCoverEnglishINI();
    List_Language_File();
    m_ctx.language.bindRememberedLanguage();
    if (m_ctx.language.englishVersionDiffers())
        ReCoverEnglishINI();
    // The texts are applied last, after the remembered language is bound.
    ApplyLanguage();
    return true;
}

void MainWindow::runScaleFromSettings() { app::chooseConfiguredScale(m_ctx); }

void MainWindow::showKindControls()
{
    // With no kind derived from the session, the controls keep their current visibility.
    const std::optional<app::ControllerKind> kind = app::kindOf(m_ctx.session);
    if (!kind)
        return;
    // The two gateway pictures are exclusive, as are the address box and the serial port list.
    m_fme4988E->Image1()->setVisible(app::showsGatewayPicture(*kind));
    m_fme4988E->Image2()->setVisible(!app::showsGatewayPicture(*kind));
    m_fme4988E->showSerialDiagram(app::showsSerialPortList(*kind));
    m_controllerFrame->txtIP()->setVisible(!app::showsSerialPortList(*kind));
    m_controllerFrame->cmbCOMPort()->setVisible(app::showsSerialPortList(*kind));
}

void MainWindow::applyKindPanel(app::ControllerKind kind)
{
    // Exactly one of the two kind panels is left visible.
    const bool gateway = app::showsGatewayPanel(kind);
    m_fme4988E->setVisible(gateway);
    m_fme3500E->setVisible(!gateway);
}

void MainWindow::switchControllerKind(app::ControllerKind kind)
{
    // The window stays live while a flow runs; the state that flow writes is not swapped under it.
    if (app::stateChangeRefused(m_ctx, QStringLiteral("Switch of the controller kind")))
        return;
    // SetConfig empties the slot tables: no link may stay open on the old kind.
    if (m_hooks.isLinkOpen && m_hooks.isLinkOpen())
        invoke(m_hooks.cmdDisconnect_Click);
    // The file or controller shown ends with its kind: window, tables and state together.
    const bool droppedEdits = m_setup.endShownState();
    // The session takes the new kind before the controls, the panel and the load read it.
    app::applyKind(m_ctx.session, kind);
    showKindControls();
    applyKindPanel(kind);
    // The load runs again under the new kind. Its false result is not checked, since endProgram
    // has already been called by then.
    Form_Load();
    // The user is told which shown state ended, and whether edits were dropped.
    app::showEndedState(m_ctx, droppedEdits);
}

void MainWindow::SetConfig() { m_setup.SetConfig(); }

void MainWindow::applySetupView(const catalogue::SetupView &view)
{
    using catalogue::Frame;
    // Frames are raised in list order, so the last one listed ends up on top. A frame whose widget
    // is null, such as a missing page, is skipped.
    for (Frame frame : view.framesToFront) {
        QWidget *widget = nullptr;
        switch (frame) {
        case Frame::fme3500E:
            widget = m_fme3500E;
            break;
        case Frame::fmeController:
            widget = m_controllerFrame;
            break;
        case Frame::fmeController_3500E:
            widget = m_controllerFrame->fmeController_3500E();
            break;
        case Frame::fmeNoModule:
            widget = m_pages->page(QStringLiteral("fmeNoModule"));
            break;
        case Frame::fme4988E:
            widget = m_fme4988E;
            break;
        case Frame::fmeController_4988E:
            widget = m_controllerFrame->fmeController_4988E();
            break;
        }
        if (widget)
            widget->raise();
    }
    if (view.fillCounterPageLists)
        m_pages->fillCounterPageLists();
    // The slot buttons are reset to TotalSlot only for the slot controller type.
    if (m_ctx.session.ControllerType == state::kTypeSlotController)
        m_slotPanel->resetSlots(m_ctx.state.TotalSlot);
    if (view.picture) {
        // The slot panel's controller pictures.
        const bool eightSlots = *view.picture == catalogue::ControllerPicture::img3831;
        m_slotPanel->img3431()->setVisible(!eightSlots);
        m_slotPanel->img3831()->setVisible(eightSlots);
    }
}

void MainWindow::InitBitMask() { catalogue::InitBitMask(m_ctx.session); }

void MainWindow::GetCOMPortList()
{
    QComboBox *list = m_controllerFrame->cmbCOMPort();
    // The list is cleared first, so a failed query leaves it empty.
    list->clear();
    try {
        const QStringList ports = platform::sortedNaturally(m_ctx.platform.serialPorts.portNames());
        list->addItems(ports);
        // With no ports found, nothing is chosen and no message is shown.
        if (ports.isEmpty())
            return;
        const std::optional<int> index = app::configuredComIndex(m_ctx.iniConfig);
        // The remembered index is used only if it is in range. For example, index 3 with two ports
        // listed gives no choice and a message naming the stored value.
        if (index && *index >= 0 && *index < ports.size()) {
            list->setCurrentIndex(*index);
        } else {
            // No port is offered as chosen when the remembered one is not in the list.
            list->setCurrentIndex(-1);
            m_ctx.platform.prompter.plain(
                Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Get_COM_Port_List"))
                + QStringLiteral(" The remembered port index %1 is not in the list.")
                      .arg(m_ctx.iniConfig.getKeyNoNul(app::kSectionMain, app::kKeyCom).trimmed()));
        }
    } catch (const std::exception &e) {
        // The list keeps whatever was added before the throw, and the message carries the
        // exception text.
        m_ctx.platform.prompter.plain(Lng_Getkey(QStringLiteral("Message"),
                                                 QStringLiteral("Get_COM_Port_List"))
                                      + QStringLiteral(" ") + QString::fromUtf8(e.what()));
    }
}

void MainWindow::refreshCOMPortList()
{
    QComboBox *list = m_controllerFrame->cmbCOMPort();
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->itemText(i);
    QStringList ports;
    try {
        ports = platform::sortedNaturally(m_ctx.platform.serialPorts.portNames());
    } catch (const std::exception &) {
        // GetCOMPortList says what failed.
        GetCOMPortList();
        return;
    }
    // When the names and their order are unchanged, nothing is touched and the current choice
    // stays.
    if (ports == shown)
        return;
    const int kept = ports.indexOf(list->currentText());
    // With no choice made, or the chosen port gone, the list is reloaded as at start-up with the
    // remembered index. For example, COM3 and COM4 shown with COM4 chosen, then COM1 and COM4
    // listed, gives kept = 1, so COM4 stays chosen.
    if (list->currentIndex() < 0 || kept < 0) {
        GetCOMPortList();
        return;
    }
    list->clear();
    list->addItems(ports);
    list->setCurrentIndex(kept);
}

void MainWindow::CloseMBRTUConnection() { m_ctx.operations.CloseMBRTUConnection(); }

// --- Layout -----------------------------------------------------------------------------------

void MainWindow::Form_Resize()
{
    // setFixedHeight and the toolbar moves below raise resize events that call back here. The flag
    // ends those nested calls at once.
    if (m_inLayout)
        return;
    m_inLayout = true;

    // All inputs are in twips, as app::Form_Resize expects.
    app::LayoutInput in;
    in.minimized = isMinimized();
    in.controllerType = m_ctx.session.ControllerType;
    in.toolbarHeight = twipsRect(m_toolbar).height();
    in.fmeControllerHeight = twipsRect(m_controllerFrame).height();
    in.fmeControllerWidth = twipsRect(m_controllerFrame).width();
    in.sstExportHeight = twipsRect(m_sstExport).height();
    in.fmeRangeCodeWidth = twipsRect(m_pages->page(QStringLiteral("fmeRangeCode"))).width();
    // The buttons' places are read from the toolbar's own layout, which may not have run yet.
    if (QLayout *bar = m_toolbar->layout())
        bar->activate();
    // The exit button's place is reported only when the toolbar has that button.
    if (QToolButton *exit = m_toolbar->button(MainToolbar::kExit)) {
        const QRect px = exit->geometry();
        in.exitButtonLeft = pixelsToTwips(this, px.x());
        in.exitButtonWidth = pixelsToTwips(this, px.width());
    }
    const QRect status = twipsRect(m_toolbar->fmeStatus());
    in.fmeStatusLeft = status.x();
    in.fmeStatusWidth = status.width();
    in.txtStatusWidth = twipsRect(m_toolbar->txtStatus()).width();

    const app::WindowLayout out = app::Form_Resize(in);
    // When the step reports that it did not run, no widget changes.
    if (out.ran) {
        if (out.panel == app::PanelInFront::Gateway) {
            m_fme4988E->show();
            m_fme4988E->raise();
        } else if (out.panel == app::PanelInFront::SlotController) {
            m_fme3500E->show();
            m_fme3500E->raise();
        }
        // The controller frame is raised after whichever panel comes forward, so it stays on top
        // of it.
        if (out.panel != app::PanelInFront::Unchanged)
            m_controllerFrame->raise();

        // The frame is known only once the window manager has put it around the window.
        const int decoration = frameGeometry().height() - geometry().height();
        // moveEvent compares later frame sizes with this one to tell when the frame has changed.
        m_laidOutDecoration = decoration;
        // The areas' height is the computed window height in pixels less the frame, never under 1.
        // For example, 9520 twips giving 635 pixels with a 30-pixel frame leaves 605.
        const int areas = qMax(1, twipsToPixels(this, out.windowHeight, Qt::Vertical) - decoration);
        int client = areas;
        int scrolled = 0;
        if (const QScreen *shownOn = screen()) {
            const int room = qMax(1, shownOn->availableGeometry().height() - decoration);
            // When the screen is lower than the areas, the window takes the screen's room and the
            // client keeps the areas' height less the menu bar, so it scrolls. For example, with
            // areas of 700, room of 600 and a 25-pixel menu bar, the window is 600 high and the
            // client at least 675. Otherwise scrolled stays 0 and nothing scrolls.
            if (room < areas) {
                client = room;
                scrolled = qMax(0, areas - menuBar()->sizeHint().height());
            }
        }
        // Sizes are set only when they differ, which keeps needless resize events from firing.
        if (m_central->minimumHeight() != scrolled)
            m_central->setMinimumHeight(scrolled);
        if (minimumHeight() != client || maximumHeight() != client)
            setFixedHeight(client);

        // The status frame is moved or resized only where the computed value differs from what it
        // is now.
        if (out.fmeStatusLeft != status.x())
            setTwipsLeft(m_toolbar->fmeStatus(), out.fmeStatusLeft);
        if (out.fmeStatusWidth != status.width()) {
            setTwipsWidth(m_toolbar->fmeStatus(), out.fmeStatusWidth);
            setTwipsWidth(m_toolbar->txtStatus(), out.txtStatusWidth);
        }
    }
    m_inLayout = false;
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The toolbar spans the window, as a toolbar aligned to the top does.
    QRect bar = twipsRect(m_toolbar);
    // The width is given in twips because placeTwips takes the whole rectangle in twips.
    bar.setWidth(int(pixelsToTwips(this, width())));
    placeTwips(m_toolbar, bar);
    Form_Resize();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // The window manager framed the window (or changed its frame): its height is fitted again.
    if (frameGeometry().height() - geometry().height() != m_laidOutDecoration)
        Form_Resize();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    if (windowState() & Qt::WindowMaximized) {
        // The height is fixed: a maximized window is put back at its size.
        QMetaObject::invokeMethod(
            this, [this] { setWindowState(windowState() & ~Qt::WindowMaximized); },
            Qt::QueuedConnection);
    } else if ((change->oldState() & Qt::WindowMinimized) && !isMinimized()) {
        // After a restore from minimized, the layout runs again now that isMinimized is false.
        Form_Resize();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Form_Unload: nothing is saved; waits end, the trace file closes, the process ends.
    event->accept();
    // Aborting before the trace closes lets pending waits end first.
    m_ctx.abort.abort();
    m_ctx.trace.close();
    invoke(m_hooks.endProgram);
}

// --- Shared operations ------------------------------------------------------------------------

void MainWindow::LockMe() { m_busy.LockMe(); }

void MainWindow::UnlockMe() { m_busy.UnlockMe(); }

void MainWindow::EnableMonitorUI(bool enable)
{
    m_menus->mnuTimerEnable()->setEnabled(enable);
    // Monitor > Enable is unchecked whether monitoring is offered or withdrawn.
    m_menus->mnuTimerEnable()->setChecked(false);
    // The button pictures are reset only when monitoring is offered. When it is withdrawn, they
    // keep their current picture with the button disabled.
    if (enable)
        m_toolbar->setPicture(MainToolbar::kMonitor, MainToolbar::kPictureMonitorStopped);
    m_toolbar->setButtonEnabled(MainToolbar::kMonitor, enable);
    m_toolbar->setButtonEnabled(MainToolbar::kRecover, enable);
    m_menus->mnuDatalogStart()->setEnabled(enable);
    m_menus->mnuDatalogStart()->setChecked(false);
    // Data logging is stopped in both cases, after its menu item is unchecked.
    invoke(m_hooks.stopDataLog);
    if (enable)
        m_toolbar->setPicture(MainToolbar::kLog, MainToolbar::kPictureLogOff);
    m_toolbar->setButtonEnabled(MainToolbar::kLog, enable);
    m_menus->mnuScope()->setEnabled(enable);
    m_toolbar->setButtonEnabled(MainToolbar::kTrend, enable);
}

QString MainWindow::Lng_Getkey(const QString &section, const QString &key) const
{
    return m_ctx.language.Lng_Getkey(section, key);
}

QString MainWindow::iniConfig_Getkey(const QString &section, const QString &key) const
{
    return m_ctx.language.iniConfig_Getkey(section, key);
}

QString MainWindow::iniFile_GetKey(const QString &section, const QString &key) const
{
    return m_ctx.iniFile.getKeyNoNul(section, key);
}

void MainWindow::ReCoverEnglishINI()
{
    if (!m_ctx.language.ReCoverEnglishINI())
        m_ctx.reportStatus(QStringLiteral(" Cannot write the English language file ")
                           + m_ctx.language.englishFilePath());
}

void MainWindow::List_Language_File()
{
    m_menus->setLanguageItems(m_ctx.language.List_Language_File());
}

void MainWindow::LngFile_Click(int index)
{
    const QList<QAction *> &items = m_menus->languageItems();
    // An index outside the menu's language items is ignored. The item's text names the language to
    // load.
    if (index < 0 || index >= items.size())
        return;
    m_ctx.language.LngFile_Click(items[index]->text());
    ApplyLanguage();
}

void MainWindow::ApplyLanguage()
{
    LanguageTargets targets;
    targets.mainWindow = this;
    targets.toolbar = m_toolbar;
    targets.modeBox = m_controllerFrame->txtCommunicationMode();
    targets.modeKey = m_ctx.session.CommunicationMode;
    // The dialog is passed as a function, so ipFilterDialog creates it only if that function is
    // called.
    targets.ipFilter = [this]() -> QWidget * { return ipFilterDialog(); };
    gui::ApplyLanguage([this](const QString &s, const QString &k) { return Lng_Getkey(s, k); },
                       targets);
    // The AO headings name the scale their boxes are in, not one of the language's own.
    app::showAoValueCaptions(m_ctx);
}

frmIPFilter *MainWindow::ipFilterDialog()
{
    // QPointer becomes null if the dialog is destroyed, and a new one is then created on the next
    // call.
    if (!m_ipFilter) {
        m_ipFilter = new frmIPFilter(
            [this](const QString &s, const QString &k) { return Lng_Getkey(s, k); }, this);
    }
    return m_ipFilter;
}

void MainWindow::optSlot_Click(int index)
{
    if (m_hooks.optSlot_Click)
        m_hooks.optSlot_Click(index);
}

void MainWindow::selectSlotButton(int slot)
{
    if (m_hooks.selectSlotButton)
        m_hooks.selectSlotButton(slot);
    else
        optSlot_Click(slot);
}

void MainWindow::showFreezeState(bool frozen)
{
    // The frame hides or shows its refresh controls itself.
    if (!frozen)
        m_menus->mnuTimerEnable()->setChecked(false);
    // Monitoring controls are offered only while the state is frozen.
    EnableMonitorUI(frozen);
}

void MainWindow::installIoTables(QWidget *sstExport)
{
    // A null widget, or the widget already installed, leaves the tables as they are.
    if (!sstExport || sstExport == m_sstExport)
        return;
    const QRect place = twipsRect(m_sstExport);
    // Deleting the old widget also removes its connections, including the valueHeaderShown one
    // made in buildFrame.
    delete m_sstExport;
    m_sstExport = sstExport;
    m_sstExport->setParent(m_fme3500E);
    placeTwips(m_sstExport, place);
    // A widget given a new parent is hidden by Qt, so it has to be shown again here.
    m_sstExport->show();
}

// --- Display scale ----------------------------------------------------------------------------

void MainWindow::mnuScaleValue_Click() { m_scale->choose(app::DisplayScale::Value); }

void MainWindow::mnuScaleDecimal_Click() { m_scale->choose(app::DisplayScale::Decimal); }

void MainWindow::mnuScaleHexadecimal_Click() { m_scale->choose(app::DisplayScale::Hexadecimal); }

// --- Commands ---------------------------------------------------------------------------------

void MainWindow::Toolbar_ButtonClick(const QString &key) { m_commands->Toolbar_ButtonClick(key); }

void MainWindow::Toolbar_ButtonMenuClick(const QString &key)
{
    m_commands->Toolbar_ButtonMenuClick(key);
}

void MainWindow::mnuHelpAbout_Click()
{
    // The dialog lives on the stack. With no runModal hook it is never shown and is destroyed when
    // this method returns.
    frmAbout about(m_ctx.state, m_ctx.session, this);
    if (m_hooks.runModal)
        m_hooks.runModal(about);
}

void MainWindow::mnuFileExit_Click() { invoke(m_hooks.endProgram); }

void MainWindow::menuItemClicked(const QString &name)
{
    using Handler = std::function<void()>;
    // The table is built on each click, so it holds the hook values current at that moment.
    const std::pair<const char *, Handler> table[] = {
        {"mnuFileLoad", m_hooks.mnuFileLoad_Click},
        {"mnuFileSave", m_hooks.mnuFileSave_Click},
        {"mnuFileSaveAs", m_hooks.mnuFileSaveAs_Click},
        {"mnuUpdateFirmware", m_hooks.mnuUpdateFirmware_Click},
        {"mnuFileExit", [this] { mnuFileExit_Click(); }},
        {"mnuClientTools_UDPSearch", [this] { m_commands->mnuClientTools_UDPSearch_Click(); }},
        {"mnuTimerEnable", m_hooks.mnuTimerEnable_Click},
        {"mnuTimerInterval", m_hooks.mnuTimerInterval_Click},
        {"mnuDatalogFile", m_hooks.mnuDatalogFile_Click},
        {"mnuDatalogStart", m_hooks.mnuDatalogStart_Click},
        {"mnuDatalogOpen", m_hooks.mnuDatalogOpen_Click},
        {"mnuScaleValue", [this] { mnuScaleValue_Click(); }},
        {"mnuScaleDecimal", [this] { mnuScaleDecimal_Click(); }},
        {"mnuScaleHexadecimal", [this] { mnuScaleHexadecimal_Click(); }},
        {"mnuScope", m_hooks.mnuScope_Click},
        {"mnuClearTagDescription", m_hooks.mnuClearTagDescription_Click},
        {"mnuClientTools_ModbusTCP", [this] { m_commands->mnuClientTools_ModbusTCP_Click(); }},
        {"mnuClientTools_ModbusRTU", [this] { m_commands->mnuClientTools_ModbusRTU_Click(); }},
        {"mnuWindows_4988E", [this] { switchControllerKind(app::ControllerKind::Gateway); }},
        {"mnuWindows_3500E", [this] { switchControllerKind(app::ControllerKind::EthernetSlot); }},
        {"mnuWindows_3500R", [this] { switchControllerKind(app::ControllerKind::SerialSlot); }},
        {"mnuHelpAbout", [this] { mnuHelpAbout_Click(); }},
        {"mnuTest", m_hooks.mnuTest_Click},
        {"mnuTestAll", m_hooks.mnuTestAll_Click},
        {"mnuTestStop", m_hooks.mnuTestStop_Click},
    };
    // Names are matched in table order. An unknown name does nothing, and so does an empty hook,
    // through invoke.
    for (const auto &[itemName, handler] : table) {
        if (name == QLatin1String(itemName)) {
            invoke(handler);
            return;
        }
    }
}

} // namespace rigwell::gui
