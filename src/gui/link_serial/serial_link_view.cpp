#include "gui/link_serial/serial_link_view.h"

#include "core/app/core_context.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_window.h"
#include "gui/config/gateway_panel.h"
#include "gui/link_serial/search_dialog.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace rigwell::gui {

using link_serial::SerialLinkEvents;

SerialLinkView::SerialLinkView(CoreContext &ctx, MainWindow &window, link_serial::SerialLink &link,
                               QPushButton *cmdAlias)
    : m_ctx(ctx), m_window(window), m_link(link)
{
    SerialLinkEvents &e = m_link.events();
    ControllerFrame &frame = m_window.controllerFrame();
    GatewayPanel &panel = m_window.fme4988E();
    connect(&e, &SerialLinkEvents::connectEnabled, frame.cmdConnect(), &QWidget::setEnabled);
    connect(&e, &SerialLinkEvents::disconnectEnabled, frame.cmdDisconnect(), &QWidget::setEnabled);
    if (cmdAlias)
        connect(&e, &SerialLinkEvents::aliasButtonVisible, cmdAlias, &QWidget::setVisible);
    connect(&e, &SerialLinkEvents::settingsButtonsEnabled, this, [&panel](bool enabled) {
        panel.cmdRestoreSetting()->setEnabled(enabled);
        panel.cmdSetCOMPortSetting()->setEnabled(enabled);
        panel.cmdSetSystemSetting()->setEnabled(enabled);
    });
    connect(&e, &SerialLinkEvents::windowMenusEnabled, this, [this](bool enabled) {
        for (QAction *item : m_window.menus().windowItems())
            item->setEnabled(enabled);
    });
    connect(&e, &SerialLinkEvents::modbusLibVersionShown, frame.txtModbusLibVersion(), &QLineEdit::setText);
    connect(&e, &SerialLinkEvents::hourglass, this, &SerialLinkView::showHourglass);

    MainWindowHooks &h = m_window.hooks();
    h.isLinkOpen = [this, before = h.isLinkOpen] {
        return m_ctx.mbRTU.IsLinkOpen() || (before && before());
    };
}

SerialLinkView::~SerialLinkView()
{
    // The search uses the window's hooks, which the subsystems ending with this view fill.
    delete m_stationSearch.data();
    showHourglass(false);
}

void SerialLinkView::showStationSearch()
{
    if (!m_stationSearch || !m_stationSearch->isVisible())
        m_stationSearch = new frmSearch(m_ctx, m_window);
    m_stationSearch->show();
    m_stationSearch->raise();
    m_stationSearch->activateWindow();
}

void SerialLinkView::showHourglass(bool on)
{
    m_hourglass.show(on);
}

} // namespace rigwell::gui
