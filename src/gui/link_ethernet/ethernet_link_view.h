#pragma once

#include "gui/widgets/hourglass.h"
#include "core/link_ethernet/ethernet_link.h"

#include <QObject>

class QLabel;
class QPushButton;

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainWindow;

// The main window's side of the Ethernet link: the link's events put onto the window's controls,
// and the controls' handlers run on the link. It plugs Connect, Disconnect and isLinkOpen into the
// window's hooks and adds the controls the link owns: `cmdAlias` in the controller frame,
// `cmdComportSetting` and `labComSetting` in the slot controller's part of it. Only the link's own
// events are connected here; the shared controller events (also those of `cmdAlias` and
// `cmdComportSetting`) are shown by SharedControlsView and the classes that own their controls.
// In serial mode the station search (stationSearchRequested) and the COM-port panel's Set
// belong to the serial link's views.
class EthernetLinkView : public QObject
{
    Q_OBJECT
public:
    EthernetLinkView(CoreContext &ctx, MainWindow &window, link_ethernet::EthernetLink &link);
    ~EthernetLinkView() override;

    // Handlers of the controls.
    void cmdConnect_Click();
    void cmdDisconnect_Click();
    void cmdAlias_Click();
    void cmdSetAlias_Click();
    void cboCOMPort_Click();
    void cmdSetCOMPortSetting_Click();
    void cmdSetSystemSetting_Click();
    void cmdRestoreSetting_Click();

    QPushButton *cmdAlias() const { return m_cmdAlias; }
    QPushButton *cmdComportSetting() const { return m_cmdComportSetting; }
    QLabel *labComSetting() const { return m_labComSetting; }
    bool isHourglassShown() const { return m_hourglass.isShown(); }

private:
    void buildControls();
    void connectEvents();
    void connectControls();
    void showHourglass(bool on);
    void showControllerKind(const QString &controllerType);
    void showComPortPage();
    void reportPanelError(const QString &error);

    CoreContext &m_ctx;
    MainWindow &m_window;
    link_ethernet::EthernetLink &m_link;
    QPushButton *m_cmdAlias = nullptr;
    QPushButton *m_cmdComportSetting = nullptr;
    QLabel *m_labComSetting = nullptr;
    Hourglass m_hourglass;
};

} // namespace rigwell::gui
