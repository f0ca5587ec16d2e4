/*
 * Connects the core Ethernet link to the main window. The constructor builds the link's own
 * controls first, then connects the link's events to the window's panels, then the controls to
 * handlers, and only then fills the Connect, Disconnect and isLinkOpen hooks. Handlers that change
 * the controller first ask app::startFlow and drop the click when no flow is given; the flow is
 * held until the handler returns. The link's events choose between the gateway panel fme4988E and
 * the slot panel fme3500E and restack them under the controller frame.
 */
#include "gui/link_ethernet/ethernet_link_view.h"

#include "core/app/core_context.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_window.h"
#include "gui/widgets/named_widget.h"
#include "gui/widgets/twips.h"
#include "gui/config/gateway_panel.h"
#include "gui/config/ip_filter_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace rigwell::gui {

using link_ethernet::LinkEvents;

EthernetLinkView::EthernetLinkView(CoreContext &ctx, MainWindow &window,
                                   link_ethernet::EthernetLink &link)
    : m_ctx(ctx), m_window(window), m_link(link)
{
    buildControls();
    connectEvents();
    connectControls();

    MainWindowHooks &h = m_window.hooks();
    h.cmdConnect_Click = [this] { cmdConnect_Click(); };
    h.cmdDisconnect_Click = [this] { cmdDisconnect_Click(); };
    // Open while either socket is not unconnected or the handshake still runs, so a link still
    // connecting or closing counts as open.
    h.isLinkOpen = [this] {
        return m_link.wsk3500().socketState() != QAbstractSocket::UnconnectedState
               || m_link.wsk502().socketState() != QAbstractSocket::UnconnectedState
               || m_link.handshake().isRunning();
    };
}

EthernetLinkView::~EthernetLinkView()
{
    // Switches the hourglass off on destruction, whatever state a handler left it in.
    showHourglass(false);
}

void EthernetLinkView::buildControls()
{
    ControllerFrame &frame = m_window.controllerFrame();
    // Over the right of the version box: connect brings it to the front.
    m_cmdAlias = named<QPushButton>(&frame, QStringLiteral("cmdAlias"));
    m_cmdAlias->setText(QStringLiteral("Set Alias"));
    placeTwips(m_cmdAlias, 3000, 1170, 1500, 405);
    // Nothing in this class shows it again.
    m_cmdAlias->hide();

    QFrame *slotPart = frame.fmeController_3500E();
    m_cmdComportSetting = named<QPushButton>(slotPart, QStringLiteral("cmdComportSetting"));
    m_cmdComportSetting->setText(QStringLiteral("COM"));
    m_cmdComportSetting->setToolTip(
        QStringLiteral("3500E COM Port Setting, support Modbus.Lib 1.6.6"));
    placeTwips(m_cmdComportSetting, 3900, 1965, 510, 375);
    m_labComSetting = named<QLabel>(slotPart, QStringLiteral("labComSetting"));
    // The label is a link so that a click fires linkActivated; the href is never read, and any
    // activated link runs labComSetting_Click.
    m_labComSetting->setText(QStringLiteral("<a href=\"com\">Click here for COM Port setting</a>"));
    // Only the mouse can activate the link, not the keyboard.
    m_labComSetting->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    placeTwips(m_labComSetting, 1410, 2010, 2460, 285);
}

void EthernetLinkView::connectEvents()
{
    LinkEvents &e = m_link.events();
    // The label and the whole slot panel follow the link's enable signals directly.
    connect(&e, &LinkEvents::comSettingLabelEnabled, m_labComSetting, &QWidget::setEnabled);
    connect(&e, &LinkEvents::slotFrameEnabled, &m_window.fme3500E(), &QWidget::setEnabled);
    // Shows the panel of the given type without hiding the other one, then puts the controller
    // frame above it.
    connect(&e, &LinkEvents::controllerFrameShown, this, [this](const QString &type) {
        // Any type other than state::kTypeGateway picks the slot panel.
        QWidget *kindPanel = type == state::kTypeGateway
                                 ? static_cast<QWidget *>(&m_window.fme4988E())
                                 : &m_window.fme3500E();
        kindPanel->show();
        kindPanel->raise();
        m_window.controllerFrame().raise();
    });
    connect(&e, &LinkEvents::controllerKindShown, this, &EthernetLinkView::showControllerKind);
    connect(&e, &LinkEvents::comPortPageShown, this, &EthernetLinkView::showComPortPage);
    // cjcValueShown and cjcStatusShown go to the CJC window's view; stationSearchRequested to the
    // serial link's view.
}

void EthernetLinkView::connectControls()
{
    GatewayPanel &panel = m_window.fme4988E();
    // The gateway panel's buttons and COM choice run this view's handlers; the slot part's COM
    // button and label go straight to the link.
    connect(m_cmdAlias, &QPushButton::clicked, this, &EthernetLinkView::cmdAlias_Click);
    connect(panel.cmdSetAlias(), &QPushButton::clicked, this, &EthernetLinkView::cmdSetAlias_Click);
    connect(&panel, &GatewayPanel::comPortChosen, this, &EthernetLinkView::cboCOMPort_Click);
    connect(panel.cmdSetCOMPortSetting(), &QPushButton::clicked, this,
            &EthernetLinkView::cmdSetCOMPortSetting_Click);
    connect(panel.cmdSetSystemSetting(), &QPushButton::clicked, this,
            &EthernetLinkView::cmdSetSystemSetting_Click);
    connect(panel.cmdRestoreSetting(), &QPushButton::clicked, this,
            &EthernetLinkView::cmdRestoreSetting_Click);
    connect(m_cmdComportSetting, &QPushButton::clicked, this,
            [this] { m_link.cmdComportSetting_Click(); });
    connect(m_labComSetting, &QLabel::linkActivated, this,
            [this] { m_link.labComSetting_Click(); });
}

// --- Handlers ---------------------------------------------------------------------------------

void EthernetLinkView::cmdConnect_Click()
{
    m_link.cmdConnect_Click();
}

void EthernetLinkView::cmdDisconnect_Click()
{
    m_link.requestDisconnect();
}

void EthernetLinkView::cmdAlias_Click()
{
    // When startFlow's result is false the click is dropped; otherwise the flow stays held across
    // the Winsock1 call until this function returns.
    const auto flow = app::startFlow(m_ctx, app::flow_name::kAlias);
    if (!flow)
        return;
    m_link.Winsock1().cmdAlias_Click();
}

void EthernetLinkView::cmdSetAlias_Click()
{
    const auto flow = app::startFlow(m_ctx, app::flow_name::kAlias);
    if (!flow)
        return;
    // The alias sent is the txtAlias text exactly as it stands.
    m_link.Winsock1().cmdSetAlias_Click(m_window.fme4988E().txtAlias()->text());
}

void EthernetLinkView::cboCOMPort_Click()
{
    // The panel returns an error text, empty when there is nothing to report.
    reportPanelError(m_window.fme4988E().cboCOMPort_Click(m_ctx.state, m_ctx.session.MBRTUMode));
}

void EthernetLinkView::cmdSetCOMPortSetting_Click()
{
    // The serial controller's COM view takes the Set in serial mode.
    if (m_ctx.session.MBRTUMode)
        return;
    const auto flow = app::startFlow(m_ctx, app::flow_name::kComPort);
    if (!flow)
        return;
    // The hourglass is on only for the length of the SetCOMPortSettings call.
    showHourglass(true);
    // Reads everything back: the panel shows what the controller took, of the port just set
    // (the read-back lists the ports anew).
    GatewayPanel &panel = m_window.fme4988E();
    // The port name is kept before the Set because the read-back rebuilds the list. For example,
    // if COM2 was at index 1 and the new list puts it at index 0, findText gives 0 and the choice
    // moves there.
    const QString port = panel.cboCOMPort()->currentText();
    m_link.wsk502().SetCOMPortSettings(panel.comPortPanel());
    showHourglass(false);
    const int index = panel.cboCOMPort()->findText(port);
    // Nothing is done when the port is gone (index -1) or is already current.
    if (index >= 0 && index != panel.cboCOMPort()->currentIndex()) {
        {
            // The combo's signals stay quiet while its index moves; the panel is then refreshed
            // once by the direct cboCOMPort_Click.
            const QSignalBlocker quiet(panel.cboCOMPort());
            panel.cboCOMPort()->setCurrentIndex(index);
        }
        cboCOMPort_Click();
    }
}

void EthernetLinkView::cmdSetSystemSetting_Click()
{
    const auto flow = app::startFlow(m_ctx, app::flow_name::kSystem);
    if (!flow)
        return;
    const GatewayPanel &panel = m_window.fme4988E();
    // Both texts are passed as typed; this handler does not check them.
    m_link.wsk502().SetSystemSettings(panel.txtInternalID()->text(),
                                      panel.txtStationPerCOMPort()->text());
}

void EthernetLinkView::cmdRestoreSetting_Click()
{
    using link_ethernet::SettingsLink;
    const auto flow = app::startFlow(m_ctx, app::flow_name::kRestore);
    if (!flow)
        return;
    GatewayPanel &panel = m_window.fme4988E();
    // Both spinners take the restored values before the controller is asked to restore.
    panel.UpDownInternalID()->setValue(SettingsLink::kRestoredNetId);
    panel.UpDownStationPerCOMPort()->setValue(SettingsLink::kRestoredStationsPerPort);
    // The boxes follow their spinners, also when a spinner held the value already.
    panel.txtInternalID()->setText(QString::number(SettingsLink::kRestoredNetId));
    panel.txtStationPerCOMPort()->setText(QString::number(SettingsLink::kRestoredStationsPerPort));
    // The read-back at its end shows the ports as the controller now holds them.
    m_link.wsk502().RestoreSettings();
}

// --- Events -----------------------------------------------------------------------------------

void EthernetLinkView::showHourglass(bool on)
{
    m_hourglass.show(on);
}

void EthernetLinkView::showControllerKind(const QString &controllerType)
{
    GatewayPanel &gateway = m_window.fme4988E();
    QFrame &slotPanel = m_window.fme3500E();
    ControllerFrame &frame = m_window.controllerFrame();
    // Only the gateway type counts as gateway. The gateway panel is shown in both cases, and
    // Image1 or Image2 marks which kind it is.
    const bool isGateway = controllerType == state::kTypeGateway;
    gateway.show();
    slotPanel.setVisible(!isGateway);
    gateway.Image1()->setVisible(isGateway);
    gateway.Image2()->setVisible(!isGateway);
    // Each branch raises its panel and the matching controller part, and then the frame goes on
    // top of them all.
    if (isGateway) {
        gateway.raise();
        frame.fmeController_4988E()->raise();
    } else {
        slotPanel.raise();
        frame.fmeController_3500E()->raise();
    }
    frame.raise();
}

void EthernetLinkView::showComPortPage()
{
    GatewayPanel &gateway = m_window.fme4988E();
    // The gateway panel is shown with Image2, the picture showControllerKind uses for the slot
    // kind, while the slot panel is hidden.
    m_window.fme3500E().hide();
    gateway.show();
    gateway.raise();
    m_window.controllerFrame().raise();
    gateway.Image2()->show();
    gateway.Image1()->hide();
}

void EthernetLinkView::reportPanelError(const QString &error)
{
    // The prompt is queued, so the click handler finishes before the message opens; the error text
    // is captured by value for that later call.
    if (!error.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, error] { m_ctx.platform.prompter.plain(error); }, Qt::QueuedConnection);
}

} // namespace rigwell::gui
