#pragma once

#include "core/maintenance/broadcast_search.h"
#include "gui/widgets/busy_lock.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QTableWidget;

namespace rigwell {
class CoreContext;
}

namespace rigwell::maintenance {
class KelvixAPI;
}

namespace rigwell::gui::maintenance {

// frmBroadCast, "Search available IP on LAN": lists the controllers in initial mode that answer
// a broadcast, connects the maintenance window's OS client to one of them, and gives one a new
// IP address. The search and the set-IP run on the search's own socket; a connect goes through
// the maintenance window's client (`OSClient`).
//
// The opener runs Form_Load (the search) and then shows the dialog modally. While a search,
// connect or set-IP waits, the dialog's controls are disabled and the hourglass is shown.
class BroadcastWindow : public QDialog
{
    Q_OBJECT
public:
    // Told the row and whether OSClient connected to its address, after every connect from the
    // list; the maintenance window shows the connected state and refreshes its file list.
    using ConnectDone = std::function<void(const rigwell::maintenance::BrdDeviceInfo &row, bool connected)>;
    // Told each row whose controller confirmed a new address (the row as it was, the new address).
    using SetIpDone = std::function<void(const rigwell::maintenance::BrdDeviceInfo &before, const QString &newIp)>;
    void setSetIpDone(SetIpDone done) { m_setIpDone = std::move(done); }

    BroadcastWindow(CoreContext &ctx, rigwell::maintenance::BroadcastSearch &search,
                    rigwell::maintenance::KelvixAPI &osClient, ConnectDone connectDone,
                    QWidget *parent = nullptr);
    ~BroadcastWindow() override;

    // The search; Search IP runs it again.
    void Form_Load();
    void cmdSearchAgain_Click();
    void cmdConnect_Click();
    // A double click on a device row: connect; a failure adds its own message.
    void MSFlexGrid1_DblClick(int row);
    void cmdShowSetIP_Click();
    void cmdCancel_Click();
    // Closing the dialog while a search or set-IP runs stops it.
    void done(int result) override;

    QTableWidget *MSFlexGrid1() const { return m_grid; }
    QPushButton *cmdSearchAgain() const { return m_cmdSearchAgain; }
    QPushButton *cmdConnect() const { return m_cmdConnect; }
    QPushButton *cmdShowSetIP() const { return m_cmdShowSetIP; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }
    // The devices of the last search, in grid order (row k is device k - 1).
    const QList<rigwell::maintenance::BrdDeviceInfo> &devices() const { return m_devices; }
    // The chosen grid row (1 for the first device), 0 when the list is empty.
    int selectedRow() const { return m_selectedRow; }
    bool isBusy() const { return m_busy.isLocked(); }

private:
    void clearGrid();
    void fillGrid();
    void connectTo(int row, bool doubleClicked);

    CoreContext &m_ctx;
    rigwell::maintenance::BroadcastSearch &m_search;
    rigwell::maintenance::KelvixAPI &m_osClient;
    ConnectDone m_connectDone;
    SetIpDone m_setIpDone;
    QList<rigwell::maintenance::BrdDeviceInfo> m_devices;
    int m_selectedRow = 0;
    BusyLock m_busy;

    QTableWidget *m_grid = nullptr;
    QPushButton *m_cmdSearchAgain = nullptr;
    QPushButton *m_cmdConnect = nullptr;
    QPushButton *m_cmdShowSetIP = nullptr;
    QPushButton *m_cmdCancel = nullptr;
};

} // namespace rigwell::gui::maintenance
