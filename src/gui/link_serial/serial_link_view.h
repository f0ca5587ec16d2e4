#pragma once

#include "gui/widgets/hourglass.h"
#include "core/link_serial/serial_link.h"

#include <QObject>
#include <QPointer>

class QPushButton;

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainWindow;
class frmSearch;

// The main window's side of the serial link: the link's events put onto the window's controls.
// It plugs CloseMBRTUConnection into the window's hooks and makes isLinkOpen count the serial
// link beside the links counted before, so a switch of the controller kind disconnects it first.
// `cmdAlias` is the Ethernet link's alias button, which the close hides. The trend window's
// owner takes scopeUnloadRequested.
class SerialLinkView : public QObject
{
    Q_OBJECT
public:
    SerialLinkView(CoreContext &ctx, MainWindow &window, link_serial::SerialLink &link,
                   QPushButton *cmdAlias);
    ~SerialLinkView() override;

    bool isHourglassShown() const { return m_hourglass.isShown(); }
    // The station search of the serial controller (Connect in serial mode asks for it): not
    // modal, one at a time; a closed one is on its way out and a new one takes its place.
    void showStationSearch();
    // `frmSearch` while it is open, else null.
    frmSearch *stationSearch() const { return m_stationSearch; }

private:
    void showHourglass(bool on);

    CoreContext &m_ctx;
    MainWindow &m_window;
    link_serial::SerialLink &m_link;
    Hourglass m_hourglass;
    QPointer<frmSearch> m_stationSearch;
};

} // namespace rigwell::gui
