#pragma once

#include "core/state/controller_state.h"
#include "gui/widgets/hourglass.h"

#include <QObject>
#include <QStringList>

class QPushButton;

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainWindow;

// The controls that both links and the settings file drive, put in one place: the shared
// controller events of the connection and settings buttons, the Window and Setting menus, the
// library version, the COM-port panel, the whitelist rows and the hourglass. Whichever link or
// loader emits them, they land here once. `cmdAlias` and `cmdComportSetting` are the buttons the
// Ethernet link's view builds into the controller frame. The trend window's owner takes
// scopeUnloadRequested; the config-text, watchdog and whitelist buttons are connected by the
// views that own them.
class SharedControlsView : public QObject
{
    Q_OBJECT
public:
    SharedControlsView(CoreContext &ctx, MainWindow &window, QPushButton *cmdAlias,
                       QPushButton *cmdComportSetting);
    ~SharedControlsView() override;

    bool isHourglassShown() const { return m_hourglass.isShown(); }

private:
    void showIpFilterRow(int row, const state::Known<state::ControllerState::IpFilterRow> &shown);
    void showComPortList(const QStringList &items, int selected);
    void showNoSettings();

    CoreContext &m_ctx;
    MainWindow &m_window;
    Hourglass m_hourglass;
};

} // namespace rigwell::gui
