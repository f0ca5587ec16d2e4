#pragma once

#include <QObject>
#include <QPointer>

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainWindow;
class frmSearch;

// The main window's side of the serial link. The controls its close and open change are the
// shared ones (SharedControlsView); it makes isLinkOpen count the serial link beside the links
// counted before, so a switch of the controller kind disconnects it first.
class SerialLinkView : public QObject
{
    Q_OBJECT
public:
    SerialLinkView(CoreContext &ctx, MainWindow &window);
    ~SerialLinkView() override;

    // The station search of the serial controller (Connect in serial mode asks for it): not
    // modal, one at a time; a closed one is on its way out and a new one takes its place.
    void showStationSearch();
    // `frmSearch` while it is open, else null.
    frmSearch *stationSearch() const;

private:
    CoreContext &m_ctx;
    MainWindow &m_window;
    QPointer<frmSearch> m_stationSearch;
};

} // namespace rigwell::gui
