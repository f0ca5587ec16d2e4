#pragma once

#include "core/app/core_context.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_window.h"
#include "gui/config/gateway_panel.h"
#include "gui/subsystems/subsystems.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace rigwell::testing {

// What the window shows of a link, read from its controls: the same value whichever link went
// off line and however it did.
struct LinkControls
{
    bool connect = false;          // cmdConnect enabled
    bool disconnect = false;       // cmdDisconnect enabled
    bool alias = false;            // cmdAlias shown
    bool restore = false;          // cmdRestoreSetting enabled
    bool setComPort = false;       // cmdSetCOMPortSetting enabled
    bool setSystem = false;        // cmdSetSystemSetting enabled
    bool windowMenus = false;      // every Window menu item enabled
    bool monitorUi = false;        // Monitor > Enable, data log and trend offered
    bool scopeOpen = false;        // frmScope loaded
    bool hourglass = false;        // an override cursor set
    bool slotFrame = false;        // fme3500E enabled
    QString mode;                  // txtCommunicationMode
    QString libraryVersion;        // txtModbusLibVersion
    int online = -1;               // ControllerState::Online

    bool operator==(const LinkControls &) const = default;

    static LinkControls of(gui::MainWindow &window, gui::Subsystems &subsystems, const CoreContext &ctx)
    {
        gui::ControllerFrame &frame = window.controllerFrame();
        gui::GatewayPanel &panel = window.fme4988E();
        const gui::MainMenus &menus = window.menus();
        LinkControls c;
        c.connect = frame.cmdConnect()->isEnabled();
        c.disconnect = frame.cmdDisconnect()->isEnabled();
        c.alias = !subsystems.ethernetLinkView().cmdAlias()->isHidden();
        c.restore = panel.cmdRestoreSetting()->isEnabled();
        c.setComPort = panel.cmdSetCOMPortSetting()->isEnabled();
        c.setSystem = panel.cmdSetSystemSetting()->isEnabled();
        c.windowMenus = true;
        for (const QAction *item : menus.windowItems())
            c.windowMenus = c.windowMenus && item->isEnabled();
        c.monitorUi = menus.mnuTimerEnable()->isEnabled() || menus.mnuDatalogStart()->isEnabled()
                      || menus.mnuScope()->isEnabled();
        c.scopeOpen = subsystems.scopeWindow() != nullptr;
        c.hourglass = QApplication::overrideCursor() != nullptr;
        c.slotFrame = window.fme3500E().isEnabled();
        c.mode = frame.txtCommunicationMode()->text();
        c.libraryVersion = frame.txtModbusLibVersion()->text();
        c.online = ctx.session.Online;
        return c;
    }

    // The window with no link open.
    static LinkControls offLine()
    {
        LinkControls c;
        c.connect = true;
        c.windowMenus = true;
        c.slotFrame = true;
        c.mode = QStringLiteral("Offline Mode");
        c.online = 0;
        return c;
    }
};

// The two ways a link goes off line: the user's Disconnect, or the controller gone.
enum class GoOffLine { Disconnect, LinkDropped };

inline std::string goOffLineName(const ::testing::TestParamInfo<GoOffLine> &info)
{
    return info.param == GoOffLine::Disconnect ? "Disconnect" : "LinkDropped";
}

inline void PrintTo(const LinkControls &c, std::ostream *os)
{
    *os << "{connect " << c.connect << ", disconnect " << c.disconnect << ", alias " << c.alias << ", restore "
        << c.restore << ", setComPort " << c.setComPort << ", setSystem " << c.setSystem << ", windowMenus "
        << c.windowMenus << ", monitorUi " << c.monitorUi << ", scopeOpen " << c.scopeOpen << ", hourglass "
        << c.hourglass << ", slotFrame " << c.slotFrame << ", mode \"" << c.mode.toStdString()
        << "\", libraryVersion \"" << c.libraryVersion.toStdString() << "\", online " << c.online << "}";
}

} // namespace rigwell::testing
