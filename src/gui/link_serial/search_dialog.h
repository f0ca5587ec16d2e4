#pragma once

#include "core/app/busy_flows.h"
#include "core/link_serial/station_search.h"

#include <QDialog>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainWindow;

// The station search dialog `frmSearch` ("Search List"), shown without being modal by Connect
// in serial mode. It is the first part of that Connect's flow and holds the runner while it is
// open: the main window stays live (controls that send are refused with their line), and
// Disconnect ends the scan (or the open it started), says what was done and closes the dialog.
// Closing it ends a running scan and the Connect. It deletes itself when closed. The scan itself
// is link_serial::StationSearch.
class frmSearch : public QDialog
{
    Q_OBJECT
public:
    frmSearch(CoreContext &ctx, MainWindow &window);
    ~frmSearch() override;

    // Handlers of the buttons.
    void cmdSearch_Click();
    void cmdStop_Click();
    void cmdConnect_Click();

    link_serial::StationSearch &search() { return m_search; }
    // True while Connect opens the link; the dialog cannot be closed meanwhile.
    bool isConnecting() const { return m_connecting; }

    QComboBox *cmbBaud() const { return m_lists[link_serial::ListBaud]; }
    QComboBox *cmbDatabits() const { return m_lists[link_serial::ListDatabits]; }
    QComboBox *cmbParity() const { return m_lists[link_serial::ListParity]; }
    QComboBox *cmbStopbit() const { return m_lists[link_serial::ListStopbit]; }
    QComboBox *cmbMode() const { return m_lists[link_serial::ListMode]; }
    QLabel *Label1() const { return m_label1; }
    QListWidget *lstID() const { return m_lstID; }
    QPushButton *cmdSearch() const { return m_cmdSearch; }
    QPushButton *cmdStop() const { return m_cmdStop; }
    QPushButton *cmdConnect() const { return m_cmdConnect; }

public slots:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void connectControls();
    void Form_Load();
    void Form_Unload();
    // Disconnect aborted the flow: the scan ends now, the line says how far it came.
    void endByDisconnect();
    void showState(link_serial::SearchState state);
    link_serial::SearchIndexes chosenIndexes() const;

    CoreContext &m_ctx;
    MainWindow &m_window;
    link_serial::StationSearch m_search;
    std::array<QComboBox *, link_serial::kSearchListCount> m_lists{};
    QLabel *m_label1 = nullptr;
    QListWidget *m_lstID = nullptr;
    QPushButton *m_cmdSearch = nullptr;
    QPushButton *m_cmdStop = nullptr;
    QPushButton *m_cmdConnect = nullptr;
    bool m_connecting = false;
    bool m_unloaded = false;
    bool m_endedByDisconnect = false;
    std::optional<app::BusyFlows::Hold> m_flow;
};

} // namespace rigwell::gui
