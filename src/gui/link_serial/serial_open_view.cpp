/*
 * Ties the serial open's events to the main window. The slot panel and the online layout are
 * raised in a fixed order. The read-out's busy signal locks or unlocks the window. The window's
 * OpenMBRTUConnection hook is filled so that an open uses the given network id with the cmbCOMPort
 * index.
 */
#include "gui/link_serial/serial_open_view.h"

#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_window.h"
#include "gui/config/gateway_panel.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>

namespace rigwell::gui {

using link_serial::SerialOpenEvents;
using link_serial::SerialReadoutEvents;

SerialOpenView::SerialOpenView(MainWindow &window, link_serial::SerialOpen &open)
    : m_window(window), m_open(open)
{
    SerialOpenEvents &e = m_open.events();
    connect(&e, &SerialOpenEvents::slotPanelShown, this, &SerialOpenView::showSlotPanel);
    connect(&e, &SerialOpenEvents::onlineLayoutShown, this, &SerialOpenView::showOnlineLayout);
    connect(&m_open.readout().events(), &SerialReadoutEvents::busyLock, this, [this](bool on) {
        if (on)
            m_window.LockMe();
        else
            m_window.UnlockMe();
    });

    MainWindowHooks &h = m_window.hooks();
    h.OpenMBRTUConnection = [this](int netId) {
        // The index is read when the hook runs, not when it is installed, so the item chosen last
        // is the one used.
        return m_open.OpenMBRTUConnection(netId, m_window.controllerFrame().cmbCOMPort()->currentIndex());
    };
}

void SerialOpenView::showSlotPanel()
{
    m_window.fme3500E().show();
    m_window.fme3500E().raise();
    m_window.controllerFrame().raise();
}

void SerialOpenView::showOnlineLayout()
{
    ControllerFrame &frame = m_window.controllerFrame();
    GatewayPanel &gateway = m_window.fme4988E();
    m_window.fme3500E().show();
    gateway.hide();
    gateway.Image1()->hide();
    gateway.Image2()->show();
    // Widgets raised later end on top, so the controller frame finishes above fme3500E.
    m_window.fme3500E().raise();
    frame.fmeController_3500E()->raise();
    frame.raise();
}

} // namespace rigwell::gui
