/*
 * Connects the serial COM-port controller's events to the main window's gateway panel. A busy
 * signal locks or unlocks the whole window. A panel event lays out the panel's buttons, spinners,
 * mode lines and port list. The panel's Set button passes the boxes' text to the controller, but
 * only while the session is in RTU mode and only after a named flow has started.
 */
#include "gui/link_serial/serial_com_view.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/settings_link.h"
#include "gui/app/main_window.h"
#include "gui/config/gateway_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace rigwell::gui {

using link_serial::SerialComEvents;
using link_serial::SerialComPanel;

SerialComView::SerialComView(CoreContext &ctx, MainWindow &window, link_serial::SerialComPorts &ports)
    : m_ctx(ctx), m_window(window), m_ports(ports)
{
    SerialComEvents &e = m_ports.events();
    connect(&e, &SerialComEvents::busyLock, this, [this](bool on) {
        if (on)
            m_window.LockMe();
        else
            m_window.UnlockMe();
    });
    connect(&e, &SerialComEvents::comPanelShown, this, &SerialComView::showPanel);
    // Outside serial mode a click does nothing here.
    connect(m_window.fme4988E().cmdSetCOMPortSetting(), &QPushButton::clicked, this, [this] {
        if (m_ctx.session.MBRTUMode)
            cmdSetCOMPortSetting_Click();
    });
}

void SerialComView::cmdSetCOMPortSetting_Click()
{
    // The flow object lives until this function returns, so it spans the whole Set call; an empty
    // result means the flow could not start and nothing is sent.
    const auto flow = app::startFlow(m_ctx, app::flow_name::kComPort);
    if (!flow)
        return;
    m_ports.cmdSetCOMPortSetting_Click(comPortFields());
}

link_serial::ComPortFields SerialComView::comPortFields() const
{
    const link_ethernet::ComPortPanel panel = m_window.fme4988E().comPortPanel();
    link_serial::ComPortFields fields;
    fields.portText = panel.portText;
    fields.baudRateText = panel.baudRateText;
    fields.dataBitsText = panel.dataBitsText;
    fields.stopBitsText = panel.stopBitsText;
    // Parity is passed as the combo's index, unlike the other fields, which are passed as text.
    fields.parityIndex = panel.parityIndex;
    fields.modeText = panel.modeText;
    fields.timeoutText = panel.timeoutText;
    return fields;
}

void SerialComView::showPanel(const SerialComPanel &panel)
{
    GatewayPanel &gateway = m_window.fme4988E();
    gateway.cmdSetCOMPortSetting()->setEnabled(panel.setEnabled);
    gateway.cmdSetSystemSetting()->setEnabled(panel.systemSetEnabled);
    gateway.UpDownInternalID()->setEnabled(panel.spinnersEnabled);
    gateway.UpDownStationPerCOMPort()->setEnabled(panel.spinnersEnabled);
    gateway.txtStationPerCOMPort()->setText(panel.stationsText);
    gateway.txtInternalID()->setText(panel.internalIdText);

    // Labels are numbered from 1, entries from 0: with four labels and two mode lines, labels 1
    // and 2 show entries 0 and 1, and labels 3 and 4 are hidden.
    for (int port = 1; port <= GatewayPanel::kModeLines; ++port) {
        QLabel *line = gateway.lbEnableMode(port);
        if (port <= panel.modeLines.size())
            line->setText(panel.modeLines[port - 1]);
        line->setVisible(port <= panel.modeLines.size());
    }

    // The port shown is the one selected last, as if each item had been chosen in turn.
    const QString error = gateway.showComPortList(panel.ports, panel.selected, m_ctx.state, m_ctx.session.MBRTUMode);
    // An empty string means the list was shown without trouble; any other text goes to the status
    // line.
    if (!error.isEmpty())
        m_ctx.reportStatus(error);
}

} // namespace rigwell::gui
