#pragma once

#include "core/maintenance/broadcast_search.h"
#include "core/maintenance/kelvix_api.h"
#include "core/maintenance/maintenance_window_model.h"
#include "gui/widgets/busy_lock.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSerialPort;
class QTabWidget;
class QTableWidget;
class QUdpSocket;

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui::maintenance {

// frmUpdateFirmware, the maintenance window: it reaches the OS of a controller in initial mode
// over UDP or a serial port through its own KelvixAPI (`OSClient`), lists and erases the
// controller's disk, reads and writes its two LAN settings, reads its date and time and sets them
// from the PC clock. The decisions are in core (maintenance_window_model.h); this class shows them.
//
// While the client waits for a reply the window's controls are disabled (not the window, so the
// message boxes stay usable) and the hourglass is shown, so two commands never share the link.
class UpdateFirmwareWindow : public QDialog
{
    Q_OBJECT
public:
    UpdateFirmwareWindow(CoreContext &ctx, const rigwell::maintenance::LinkSettings &settings = {},
                         QWidget *parent = nullptr);
    ~UpdateFirmwareWindow() override;

    rigwell::maintenance::KelvixAPI &OSClient() { return *m_osClient; }
    // The broadcast search of frmBroadCast, on its own socket.
    rigwell::maintenance::BroadcastSearch &broadcastSearch() { return *m_broadcast; }
    // How the window shows its dialogs modally (QDialog::exec unless set; tests answer them).
    void setRunModal(std::function<void(QDialog &)> runModal) { m_runModal = std::move(runModal); }
    const QString &SelectedFile() const { return m_selectedFile; }
    bool isConnected() const { return m_connected; }
    // True while a command waits for its reply.
    bool isBusy() const { return m_busyDepth > 0; }

    // Refills MSFlexGrid1 from the controller's disk list; a list that cannot be read empties the
    // grid and says so.
    void RefreshFileList();

    // Event handlers, as the controls raise them.
    void cmbCom_Click();
    void cmdConnect_Click();
    void cmdDisconnect_Click();
    void cmdBroadcast_Click();
    void cmdGetIP_Click();
    void cmdSetIP_Click();
    void cmdSetIPCancel_Click();
    void cmdGetDate_Click();
    void cmdSetDate_Click();
    void cmdEraseDisk_Click();
    void cmdUpload_Click();
    void cmdRefresh_Click();
    void cmdReadEEPROM_Click();
    void cmdWriteEEPROM_Click();
    // The folder box opens a folder; the file box lists its files. The file box's highlighted
    // item is the chosen file (none when nothing is highlighted).
    void Dir1_Change(const QString &folder);
    void File1_Click(const QString &name);
    void txtConnIP_Click();

    QComboBox *cmbCom() const { return m_cmbCom; }
    QLineEdit *txtConnIP() const { return m_txtConnIP; }
    QPushButton *cmdBroadcast() const { return m_cmdBroadcast; }
    QPushButton *cmdConnect() const { return m_cmdConnect; }
    QPushButton *cmdDisconnect() const { return m_cmdDisconnect; }
    QPushButton *cmdReadEEPROM() const { return m_cmdReadEEPROM; }
    QPushButton *cmdWriteEEPROM() const { return m_cmdWriteEEPROM; }
    QTabWidget *SSTab1() const { return m_sstab1; }
    QTabWidget *SSTab2() const { return m_sstab2; }
    QLabel *Label3() const { return m_label3; }
    QListWidget *Dir1() const { return m_dir1; }
    QListWidget *File1() const { return m_file1; }
    QString currentFolder() const { return m_folder; }
    QTableWidget *MSFlexGrid1() const { return m_grid; }
    QPushButton *cmdRefresh() const { return m_cmdRefresh; }
    QPushButton *cmdUpload() const { return m_cmdUpload; }
    QPushButton *cmdEraseDisk() const { return m_cmdEraseDisk; }
    QLineEdit *txtIP() const { return m_ipBoxes[0]; }
    QLineEdit *txtMask() const { return m_ipBoxes[1]; }
    QLineEdit *txtGate() const { return m_ipBoxes[2]; }
    QLineEdit *txtIP2() const { return m_ipBoxes[3]; }
    QLineEdit *txtMask2() const { return m_ipBoxes[4]; }
    QLineEdit *txtGate2() const { return m_ipBoxes[5]; }
    QPushButton *cmdGetIP() const { return m_cmdGetIP; }
    QPushButton *cmdSetIP() const { return m_cmdSetIP; }
    QPushButton *cmdSetIPCancel() const { return m_cmdSetIPCancel; }
    QLabel *lbDate() const { return m_lbDate; }
    QPushButton *cmdGetDate() const { return m_cmdGetDate; }
    QPushButton *cmdSetDate() const { return m_cmdSetDate; }
    // The colours of txtConnIP's text: the hint's and a typed address's.
    static QColor hintColour();
    static QColor textColour();

    // Closing the window stops what it was doing (OSClient and the search are stopped).
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Disables the window's controls and shows the hourglass while a command waits; nested uses
    // (a refresh inside a connect) release them when the outermost one ends.
    class Busy
    {
    public:
        // `hourglass` false: the controls only (a dialog of the window is open).
        explicit Busy(UpdateFirmwareWindow &w, bool hourglass = true) : m_w(w)
        {
            // This modal window's controls are disabled while its command waits (the main
            // window's lock alone only shows the hourglass).
            if (m_w.m_busyDepth++ == 0) {
                m_w.m_busyLock.LockMe(false);
                if (hourglass)
                    m_w.m_busyLock.LockMe();
            }
        }
        ~Busy()
        {
            if (--m_w.m_busyDepth == 0)
                m_w.m_busyLock.UnlockMe();
        }
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        UpdateFirmwareWindow &m_w;
    };

    void Form_Load();
    void buildLeftColumn(QWidget *area);
    QWidget *buildFirmwareTab();
    QWidget *buildNetworkTab();
    QWidget *buildDateTab();
    void applyState();
    void setDisconnected();
    // Empties what shows one controller's values (Network Settings boxes, the date label) when
    // the window's controller changes.
    void clearControllerValues();
    rigwell::maintenance::PortChoice choice() const;
    rigwell::maintenance::IpBoxes ipBoxTexts() const;
    void clearGrid();
    void showFolder(const QString &folder);
    void followFileBox();
    void notAvailable(const QString &name);
    void broadcastConnected(const rigwell::maintenance::BrdDeviceInfo &row, bool connected);
    // The window follows its controller (update_firmware_window_link.cpp): the link as connected,
    // a set-IP of that controller moving the link, and the check that the controller answering
    // is still the one the search listed before a command that changes it.
    void setConnected(std::optional<platform::IpAddress> address, const QString &listedMac);
    void followSetIp(const rigwell::maintenance::BrdDeviceInfo &before, const QString &newIp);
    bool isListedController();
    void showConnectedAddress(const QString &address);
    QString message(const char *key) const;

    CoreContext &m_ctx;
    rigwell::maintenance::LinkSettings m_settings;
    QUdpSocket *m_winsock1;
    QSerialPort *m_mscomm1;
    std::unique_ptr<rigwell::maintenance::KelvixAPI> m_osClient;
    std::unique_ptr<rigwell::maintenance::BroadcastSearch> m_broadcast;
    std::function<void(QDialog &)> m_runModal = [](QDialog &dialog) { dialog.exec(); };
    QString m_selectedFile;
    QString m_folder;
    bool m_connected = false;
    std::optional<platform::IpAddress> m_connectedAddress;   // the UDP link's controller
    QString m_listedMac;   // its MAC as the search listed it; empty when connected by a typed address
    int m_busyDepth = 0;
    BusyLock m_busyLock;

    QWidget *m_controls;   // every control of the window; disabled while a command waits
    QComboBox *m_cmbCom = nullptr;
    QLineEdit *m_txtConnIP = nullptr;
    QPushButton *m_cmdBroadcast = nullptr;
    QPushButton *m_cmdConnect = nullptr;
    QPushButton *m_cmdDisconnect = nullptr;
    QPushButton *m_cmdReadEEPROM = nullptr;
    QPushButton *m_cmdWriteEEPROM = nullptr;
    QTabWidget *m_sstab1 = nullptr;
    QTabWidget *m_sstab2 = nullptr;
    QLabel *m_label3 = nullptr;
    QLabel *m_lblFolder = nullptr;
    QListWidget *m_dir1 = nullptr;
    QListWidget *m_file1 = nullptr;
    QTableWidget *m_grid = nullptr;
    QPushButton *m_cmdRefresh = nullptr;
    QPushButton *m_cmdUpload = nullptr;
    QPushButton *m_cmdEraseDisk = nullptr;
    std::array<QLineEdit *, 6> m_ipBoxes{};
    QPushButton *m_cmdGetIP = nullptr;
    QPushButton *m_cmdSetIP = nullptr;
    QPushButton *m_cmdSetIPCancel = nullptr;
    QLabel *m_lbDate = nullptr;
    QPushButton *m_cmdGetDate = nullptr;
    QPushButton *m_cmdSetDate = nullptr;
};

} // namespace rigwell::gui::maintenance
