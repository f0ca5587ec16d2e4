/*
 * The modal Update Firmware window. It builds a left column for the port and the connection, a tab
 * widget with the procedure text and the controller pictures, and a tab widget for firmware files,
 * LAN settings and the controller's clock, all inside a scroll area. Form_Load creates the one
 * KelvixAPI client, bound to the window's UDP socket and serial port, and the BroadcastSearch;
 * every button handler works through that client. applyState turns m_connected and the port choice
 * into the enabled and visible state of the controls. Handlers refuse to start while isBusy()
 * holds, run their link work under a Busy guard, and check isStopped() after each wait, because
 * done() stops the client when the window closes mid-call.
 */
#include "gui/maintenance/update_firmware_window.h"

#include "core/app/core_context.h"
#include "core/maintenance/os_settings.h"
#include "core/platform/ip_address.h"
#include "core/platform/serial_ports.h"
#include "core/platform/wait.h"
#include "gui/maintenance/broadcast_window.h"
#include "gui/maintenance/controller_picture.h"
#include "gui/maintenance/updating_firmware_window.h"
#include "gui/maintenance/eeprom_dialogs.h"
#include "gui/widgets/named_widget.h"
#include "gui/widgets/screen_fit.h"
#include "gui/widgets/twips.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QSerialPort>
#include <QTabWidget>
#include <QTableWidget>
#include <QUdpSocket>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace rigwell::gui::maintenance {

namespace mnt = rigwell::maintenance;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

namespace {
// The left column: the port box, then the buttons and the address box at the tops the port
// choice gives them.
constexpr int kColumnLeft = 120;
constexpr int kColumnWidth = 1800;
// Shared by every left-column button so that they line up; like the other values here, it is in
// twips, as placeTwips takes them.
constexpr int kButtonHeight = 495;
constexpr int kComTop = 600;

// Keeps left, width and height and moves only the top; applyState uses it to move Connect and
// Disconnect when the port choice changes.
void setTwipsTop(QWidget *w, int top)
{
    const QRect r = twipsRect(w);
    placeTwips(w, r.left(), top, r.width(), r.height());
}

// Auto-default is off so that Enter in the address box or the IP boxes does not press a focused
// button.
QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *b = named<QPushButton>(parent, QLatin1String(name));
    b->setText(QLatin1String(caption));
    b->setAutoDefault(false);
    return b;
}
} // namespace

// The socket and the serial port are parented to the window, so Qt deletes them with it.
UpdateFirmwareWindow::UpdateFirmwareWindow(CoreContext &ctx, const mnt::LinkSettings &settings, QWidget *parent)
    : QDialog(parent),
      m_ctx(ctx),
      m_settings(settings),
      m_winsock1(new QUdpSocket(this)),
      m_mscomm1(new QSerialPort(this)),
      m_controls(new QWidget(this))
{
    setObjectName(QStringLiteral("frmUpdateFirmware"));
    setWindowTitle(QStringLiteral("Update Firmware"));
    m_winsock1->setObjectName(QStringLiteral("Winsock1"));
    m_mscomm1->setObjectName(QStringLiteral("MSComm1"));
    m_controls->setObjectName(QStringLiteral("controls"));
    // The controls scroll on a screen lower or narrower than the window (a large DPI on a laptop).
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("frmUpdateFirmwareScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(m_controls);
    scrollToFocus(scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    m_busyLock.setTargets({m_controls});

    buildLeftColumn(m_controls);

    m_sstab1 = named<QTabWidget>(m_controls, QStringLiteral("SSTab1"));
    auto *procedure = new QWidget;
    m_label3 = named<QLabel>(procedure, QStringLiteral("Label3"));
    m_label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    (new QVBoxLayout(procedure))->addWidget(m_label3);
    m_sstab1->addTab(procedure, QStringLiteral("Procedure"));
    using Model = ControllerPicture::Model;
    // Each row gives a tab caption, the picture's object name and the model drawn; the tabs follow
    // the Procedure tab in this order.
    const struct
    {
        const char *tab;
        const char *image;
        Model model;
    } models[] = {{"4988E", "Image3", Model::M4988E},
                  {"q-3500", "Image4", Model::Q3500},
                  {"qN-3500", "Image5", Model::QN3500},
                  {"4986EX", "Image1", Model::M4986EX}};
    for (const auto &m : models) {
        auto *page = new QWidget;
        auto *picture = new ControllerPicture(m.model, page);
        picture->setObjectName(QLatin1String(m.image));
        (new QVBoxLayout(page))->addWidget(picture);
        m_sstab1->addTab(page, QLatin1String(m.tab));
    }
    placeTwips(m_sstab1, 2100, 120, 9300, 3500);

    m_sstab2 = named<QTabWidget>(m_controls, QStringLiteral("SSTab2"));
    m_sstab2->addTab(buildFirmwareTab(), QStringLiteral("Update Firmware"));
    m_sstab2->addTab(buildNetworkTab(), QStringLiteral("Network Settings"));
    m_sstab2->addTab(buildDateTab(), QStringLiteral("Date and Time Settings"));
    placeTwips(m_sstab2, 120, 3800, 11280, 5000);

    // The client area is 11520 twips wide and reaches 240 twips below SSTab2. As placed above,
    // bottom() is 3800 + 5000 - 1 = 8799, so the height is 9039 twips.
    const QRect area = twipsRect(m_sstab2);
    const QSize client(twipsToPixels(this, 11520), twipsToPixels(this, area.bottom() + 240, Qt::Vertical));
    // The minimum size on the scrolled widget makes the scroll area show scroll bars instead of
    // squeezing the controls when the window is smaller.
    m_controls->setMinimumSize(client);
    resize(client);

    // The filter catches mouse presses on the address box so that txtConnIP_Click can clear the
    // hint text.
    m_txtConnIP->installEventFilter(this);
    // The lambda drops the index, since cmbCom_Click reads the choice itself.
    connect(m_cmbCom, &QComboBox::currentIndexChanged, this, [this] { cmbCom_Click(); });
    connect(m_cmdConnect, &QPushButton::clicked, this, &UpdateFirmwareWindow::cmdConnect_Click);
    connect(m_cmdDisconnect, &QPushButton::clicked, this, &UpdateFirmwareWindow::cmdDisconnect_Click);
    connect(m_cmdBroadcast, &QPushButton::clicked, this, &UpdateFirmwareWindow::cmdBroadcast_Click);
    connect(m_cmdReadEEPROM, &QPushButton::clicked, this, &UpdateFirmwareWindow::cmdReadEEPROM_Click);
    connect(m_cmdWriteEEPROM, &QPushButton::clicked, this, &UpdateFirmwareWindow::cmdWriteEEPROM_Click);
    connect(m_cmdRefresh, &QPushButton::clicked, this, &UpdateFirmwareWindow::cmdRefresh_Click);
    connect(m_cmdUpload, &QPushButton::clicked, this, &UpdateFirmwareWindow::cmdUpload_Click);
    connect(m_cmdEraseDisk, &QPushButton::clicked, this, &UpdateFirmwareWindow::cmdEraseDisk_Click);
    connect(m_cmdGetIP, &QPushButton::clicked, this, &UpdateFirmwareWindow::cmdGetIP_Click);
    connect(m_cmdSetIP, &QPushButton::clicked, this, &UpdateFirmwareWindow::cmdSetIP_Click);
    connect(m_cmdSetIPCancel, &QPushButton::clicked, this, &UpdateFirmwareWindow::cmdSetIPCancel_Click);
    connect(m_cmdGetDate, &QPushButton::clicked, this, &UpdateFirmwareWindow::cmdGetDate_Click);
    connect(m_cmdSetDate, &QPushButton::clicked, this, &UpdateFirmwareWindow::cmdSetDate_Click);
    connect(m_dir1, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        Dir1_Change(item->data(Qt::UserRole).toString());
    });
    // The file to upload is the highlighted one, however it got there (mouse or keys).
    connect(m_file1, &QListWidget::currentItemChanged, this, &UpdateFirmwareWindow::followFileBox);
    // The selection can change without the current item changing, and the reverse, so both signals
    // lead to the same check.
    connect(m_file1, &QListWidget::itemSelectionChanged, this, &UpdateFirmwareWindow::followFileBox);

    // Runs after all connections; Form_Load fills the port list under a signal blocker, so it
    // calls cmbCom_Click once by hand.
    Form_Load();
}

// The client goes before the socket and the serial port it points at (children of the window).
UpdateFirmwareWindow::~UpdateFirmwareWindow() = default;

// Accept, reject and close all pass through done. Stop makes isStopped() true, which the handlers
// check after their waits so they return without touching the closed window. Both objects are
// dereferenced here, so done relies on Form_Load having created them.
void UpdateFirmwareWindow::done(int result)
{
    // Whatever runs ends here: its waits end, nothing more is sent, the links close.
    m_osClient->Stop();
    m_broadcast->Stop();
    QDialog::done(result);
}

// Connect and Disconnect are first placed at the UDP tops; applyState moves them to the tops of
// the actual choice.
void UpdateFirmwareWindow::buildLeftColumn(QWidget *area)
{
    m_cmbCom = named<QComboBox>(area, QStringLiteral("cmbCom"));
    placeTwips(m_cmbCom, kColumnLeft, kComTop, kColumnWidth, 315);

    m_cmdBroadcast = button(area, "cmdBroadcast", "Search IP");
    m_cmdBroadcast->setToolTip(QStringLiteral("Use \"Search IP\" to find available controller"));
    placeTwips(m_cmdBroadcast, kColumnLeft, mnt::kBroadcastTop, kColumnWidth, kButtonHeight);

    m_txtConnIP = named<QLineEdit>(area, QStringLiteral("txtConnIP"));
    m_txtConnIP->setToolTip(QStringLiteral("Input IP to connect or \"Search IP\" to search"));
    placeTwips(m_txtConnIP, kColumnLeft, mnt::kConnIPTop, kColumnWidth, 315);

    m_cmdConnect = button(area, "cmdConnect", "Connect");
    m_cmdDisconnect = button(area, "cmdDisconnect", "Disconnect");
    const mnt::ConnectButtonTops tops = mnt::connectButtonTops(mnt::PortChoice::Udp);
    placeTwips(m_cmdConnect, kColumnLeft, tops.cmdConnect, kColumnWidth, kButtonHeight);
    placeTwips(m_cmdDisconnect, kColumnLeft, tops.cmdDisconnect, kColumnWidth, kButtonHeight);

    m_cmdReadEEPROM = button(area, "cmdReadEEPROM", "Back up Settings");
    m_cmdReadEEPROM->setToolTip(QStringLiteral("Save configuration to PC"));
    placeTwips(m_cmdReadEEPROM, kColumnLeft, mnt::kReadEEPROMTop, kColumnWidth, kButtonHeight);
    m_cmdWriteEEPROM = button(area, "cmdWriteEEPROM", "Restore Settings");
    m_cmdWriteEEPROM->setToolTip(QStringLiteral("Restore configuration from PC"));
    placeTwips(m_cmdWriteEEPROM, kColumnLeft, mnt::kWriteEEPROMTop, kColumnWidth, kButtonHeight);

    // Hidden until the port choice and the connection show them.
    for (QWidget *w : {static_cast<QWidget *>(m_txtConnIP), static_cast<QWidget *>(m_cmdBroadcast),
                       static_cast<QWidget *>(m_cmdReadEEPROM), static_cast<QWidget *>(m_cmdWriteEEPROM)})
        w->hide();
}

// The grid's own headers are hidden; clearGrid draws row 0 as the header from kFileGridHeader, and
// file rows start at row 1.
QWidget *UpdateFirmwareWindow::buildFirmwareTab()
{
    auto *page = new QWidget;
    auto *layout = new QGridLayout(page);

    // The local side: a folder box (the open folder, its parent and its sub-folders) over a file
    // box. Linux has no drives, so there is no drive box.
    m_lblFolder = named<QLabel>(page, QStringLiteral("lblFolder"));
    m_lblFolder->setWordWrap(true);
    m_dir1 = named<QListWidget>(page, QStringLiteral("Dir1"));
    m_file1 = named<QListWidget>(page, QStringLiteral("File1"));
    layout->addWidget(m_lblFolder, 0, 0);
    layout->addWidget(m_dir1, 1, 0);
    layout->addWidget(m_file1, 2, 0);

    m_cmdUpload = button(page, "cmdUpload", "Upload >>");
    layout->addWidget(m_cmdUpload, 1, 1, 2, 1, Qt::AlignVCenter);

    m_grid = named<QTableWidget>(page, QStringLiteral("MSFlexGrid1"));
    m_grid->setColumnCount(int(mnt::kFileGridHeader.size()));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    for (int c = 0; c < m_grid->columnCount(); ++c)
        m_grid->setColumnWidth(c, twipsToPixels(m_grid, mnt::kFileGridWidthsTwips[std::size_t(c)]));
    layout->addWidget(m_grid, 0, 2, 3, 1);

    auto *buttons = new QHBoxLayout;
    m_cmdRefresh = button(page, "cmdRefresh", "Refresh file list");
    m_cmdEraseDisk = button(page, "cmdEraseDisk", "Erase Disk");
    buttons->addWidget(m_cmdRefresh);
    buttons->addWidget(m_cmdEraseDisk);
    buttons->addStretch();
    layout->addLayout(buttons, 3, 2);
    // The file side and the grid share the width 2 to 5; column 1 holds only the Upload button.
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(2, 5);
    return page;
}

QWidget *UpdateFirmwareWindow::buildNetworkTab()
{
    auto *page = new QWidget;
    auto *layout = new QGridLayout(page);
    // Box i is lan * 3 + row, so m_ipBoxes holds IP, Mask and Gateway of LAN 1, then of LAN 2. For
    // example, LAN 2's Mask is 1 * 3 + 1 = 4, "txtMask2". cmdSetIP_Click takes index 0 as the new
    // LAN 1 address.
    const char *const names[6] = {"txtIP", "txtMask", "txtGate", "txtIP2", "txtMask2", "txtGate2"};
    const char *const labels[3] = {"IP:", "Mask:", "Gateway:"};
    const std::pair<const char *, const char *> frames[2] = {{"frmLan1", "LAN 1"}, {"FrmLan2", "LAN 2"}};
    for (int lan = 0; lan < 2; ++lan) {
        auto *frame = named<QGroupBox>(page, QLatin1String(frames[lan].first));
        frame->setTitle(QLatin1String(frames[lan].second));
        auto *form = new QGridLayout(frame);
        for (int row = 0; row < 3; ++row) {
            const int i = lan * 3 + row;
            m_ipBoxes[std::size_t(i)] = named<QLineEdit>(frame, QLatin1String(names[i]));
            form->addWidget(new QLabel(QLatin1String(labels[row]), frame), row, 0);
            form->addWidget(m_ipBoxes[std::size_t(i)], row, 1);
        }
        layout->addWidget(frame, 0, lan);
    }
    auto *buttons = new QHBoxLayout;
    m_cmdGetIP = button(page, "cmdGetIP", "Load Settings");
    m_cmdSetIP = button(page, "cmdSetIP", "Save Settings");
    m_cmdSetIPCancel = button(page, "cmdSetIPCancel", "Clear All");
    buttons->addWidget(m_cmdGetIP);
    buttons->addWidget(m_cmdSetIP);
    buttons->addWidget(m_cmdSetIPCancel);
    buttons->addStretch();
    layout->addLayout(buttons, 1, 0, 1, 2);
    layout->setRowStretch(2, 1);
    return page;
}

QWidget *UpdateFirmwareWindow::buildDateTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *frame = named<QGroupBox>(page, QStringLiteral("frmDate"));
    frame->setTitle(QStringLiteral("Date and Time of the Controller"));
    m_lbDate = named<QLabel>(frame, QStringLiteral("lbDate"));
    (new QVBoxLayout(frame))->addWidget(m_lbDate);
    layout->addWidget(frame);
    auto *buttons = new QHBoxLayout;
    m_cmdGetDate = button(page, "cmdGetDate", "Load Date and Time");
    m_cmdSetDate = button(page, "cmdSetDate", "Save with the Date and Time of PC");
    buttons->addWidget(m_cmdGetDate);
    buttons->addWidget(m_cmdSetDate);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
    return page;
}

// The client and the search must exist before any handler runs, since the handlers dereference
// them without a check.
void UpdateFirmwareWindow::Form_Load()
{
    m_label3->setText(mnt::procedureText());
    m_osClient = std::make_unique<mnt::KelvixAPI>(m_ctx, m_settings.localPort, m_settings.remotePort,
                                                m_settings.localAddress);
    // The one client is bound to both links; cmdConnect_Click chooses between Connect and OpenCOM.
    m_osClient->Init_UDP(*m_winsock1);
    m_osClient->Init(*m_mscomm1);
    // The search gets its own local port (searchLocalPort) but shares the remote port with the
    // client.
    mnt::BroadcastSettings broadcast;
    broadcast.localAddress = m_settings.localAddress;
    broadcast.localPort = m_settings.searchLocalPort;
    broadcast.broadcastAddress = m_settings.broadcastAddress;
    broadcast.remotePort = m_settings.remotePort;
    broadcast.replyMs = m_settings.udpReplyMs;
    broadcast.setIpPauseMs = m_settings.setIpPauseMs;
    broadcast.probeTcpPort = m_settings.probeTcpPort;
    m_broadcast = std::make_unique<mnt::BroadcastSearch>(m_ctx, broadcast);
    m_osClient->setUploadTimes(m_settings.upload);
    // The EEPROM service program goes up through the block upload; only a finished upload counts.
    m_osClient->setServiceUpload([client = m_osClient.get()](const QString &path) {
        return client->UploadFileData(path).startsWith(QStringLiteral("Upload finished"));
    });

    // The hint is drawn in the disabled text colour; txtConnIP_Click removes it on the first mouse
    // press.
    m_txtConnIP->setText(mnt::kConnIPHint);
    QPalette palette = m_txtConnIP->palette();
    palette.setColor(QPalette::Text, hintColour());
    m_txtConnIP->setPalette(palette);

    {
        // Blocking signals keeps cmbCom_Click from running while entries are added; the single
        // call after the block applies the state for index 0.
        const QSignalBlocker block(m_cmbCom);
        m_cmbCom->addItems(mnt::portEntries(platform::sortedNaturally(m_ctx.platform.serialPorts.portNames())));
        m_cmbCom->setCurrentIndex(0);
    }
    cmbCom_Click();

    showFolder(mnt::firmwareFolder(m_ctx.paths));
    clearGrid();
}

QColor UpdateFirmwareWindow::hintColour()
{
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

QColor UpdateFirmwareWindow::textColour()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Text);
}

mnt::PortChoice UpdateFirmwareWindow::choice() const
{
    return mnt::portChoice(m_cmbCom->currentIndex());
}

// Every control state comes from the pair of connection and port choice through controlStates, so
// this must be called after any change to either.
void UpdateFirmwareWindow::applyState()
{
    const mnt::PortChoice portChoice = choice();
    const mnt::ControlStates c = mnt::controlStates(mnt::windowState(m_connected, portChoice));
    m_cmbCom->setEnabled(!c.portLocked);
    m_txtConnIP->setVisible(c.addressShown);
    m_cmdBroadcast->setVisible(c.addressShown);
    m_cmdConnect->setEnabled(c.connectEnabled);
    m_cmdDisconnect->setEnabled(c.disconnectEnabled);
    m_sstab2->setEnabled(c.operationsEnabled);
    m_cmdReadEEPROM->setVisible(c.eepromShown);
    m_cmdWriteEEPROM->setVisible(c.eepromShown);
    const mnt::ConnectButtonTops tops = mnt::connectButtonTops(portChoice);
    // The tops are set again each time because the two buttons sit at different heights for UDP
    // and for a serial port.
    setTwipsTop(m_cmdConnect, tops.cmdConnect);
    setTwipsTop(m_cmdDisconnect, tops.cmdDisconnect);
}

// Clears the address, m_listedMac, the file grid and the values read back, so nothing from the
// last controller stays shown.
void UpdateFirmwareWindow::setDisconnected()
{
    m_connected = false;
    m_connectedAddress.reset();
    m_listedMac.clear();
    applyState();
    clearGrid();
    clearControllerValues();
}

void UpdateFirmwareWindow::clearControllerValues()
{
    // Values read from one controller are never written to another.
    for (QLineEdit *box : m_ipBoxes)
        box->clear();
    m_lbDate->clear();
}

void UpdateFirmwareWindow::cmbCom_Click()
{
    applyState();
}

// Only the UDP choice parses the address box; a serial choice connects to the port named by the
// combo text. So address is set exactly when UDP is chosen.
void UpdateFirmwareWindow::cmdConnect_Click()
{
    if (isBusy() || m_connected)
        return;
    const QString text = m_txtConnIP->text();
    std::optional<platform::IpAddress> address;
    if (choice() == mnt::PortChoice::Udp) {
        // With no pcNetworks callback, an empty network list is passed to the parser.
        const platform::IpNetworks pcNetworks = m_ctx.pcNetworks ? m_ctx.pcNetworks() : platform::IpNetworks{};
        address = platform::parseIpAddress(text, platform::AddressUse::Host, pcNetworks);
        if (!address) {
            m_ctx.platform.prompter.warning(
                platform::refusedAddressText(mnt::kConnIPBoxName, text, platform::AddressUse::Host, pcNetworks),
                QStringLiteral("Connect error!"));
            return;
        }
    }
    Busy busy(*this);
    bool ok = false;
    if (address) {
        // The reply timeout is set before each connect, so UDP and serial each wait their own
        // time.
        m_osClient->setTimeout(m_settings.udpReplyMs);
        ok = m_osClient->Connect(*address);
    } else {
        m_osClient->setCommPort(m_cmbCom->currentText());
        m_osClient->setTimeout(m_settings.serialReplyMs);
        ok = m_osClient->OpenCOM();
    }
    // A failure has shown its connect error already.
    if (!ok)
        return;
    // A new connection starts by reading its file list at once.
    setConnected(address, QString());
    RefreshFileList();
}

void UpdateFirmwareWindow::cmdDisconnect_Click()
{
    if (isBusy())
        return;
    // The current choice picks which link is closed.
    if (choice() == mnt::PortChoice::Udp)
        m_osClient->DisConnect();
    else
        m_osClient->CloseCOM();
    setDisconnected();
}

void UpdateFirmwareWindow::cmdBroadcast_Click()
{
    if (isBusy())
        return;
    // The reply time of a connect from the list; the search has its own socket and time.
    m_osClient->setTimeout(m_settings.udpReplyMs);
    // The callback lets the search window connect this window to a controller from its list.
    BroadcastWindow frmBroadCast(
        m_ctx, *m_broadcast, *m_osClient,
        [this](const mnt::BrdDeviceInfo &row, bool connected) { broadcastConnected(row, connected); }, this);
    // Address changes made in the search window are only recorded while it is open; they are
    // followed after it closes.
    QList<std::pair<mnt::BrdDeviceInfo, QString>> moved;
    frmBroadCast.setSetIpDone(
        [&moved](const mnt::BrdDeviceInfo &before, const QString &newIp) { moved.append({before, newIp}); });
    {
        Busy busy(*this);
        frmBroadCast.Form_Load();
    }
    if (m_osClient->isStopped())   // the window was closed during the search
        return;
    m_runModal(frmBroadCast);
    // A controller moved from the list may be the one this window is connected to. Moves of one
    // controller (by MAC) in a row are one move, from its first address to its last.
    QList<std::pair<mnt::BrdDeviceInfo, QString>> chained;
    // Example: a controller with one MAC moved from A to B and then from B to C gives the moves
    // (A, B) and (B, C). The second matches the first by MAC and by B, so the chain becomes (A, C)
    // and followSetIp runs once.
    for (const auto &move : moved) {
        const auto same = std::find_if(chained.begin(), chained.end(), [&move](const auto &m) {
            return m.first.MAC.compare(move.first.MAC, Qt::CaseInsensitive) == 0 && m.second == move.first.IP;
        });
        if (same != chained.end())
            same->second = move.second;
        else
            chained.append(move);
    }
    for (const auto &[before, newIp] : chained) {
        // followSetIp may wait on the link, so a close between moves ends the loop.
        if (m_osClient->isStopped())
            return;
        followSetIp(before, newIp);
    }
}

void UpdateFirmwareWindow::cmdGetIP_Click()
{
    if (isBusy())
        return;
    Busy busy(*this);
    // The boxes are filled with whatever was read, even when some values were not; the unread ones
    // are then named in a warning.
    const mnt::LanReading reading = mnt::readLanSettings(*m_osClient);
    if (m_osClient->isStopped())
        return;
    for (std::size_t i = 0; i < reading.boxes.size(); ++i)
        m_ipBoxes[i]->setText(reading.boxes[i]);
    if (!reading.unread.isEmpty())
        m_ctx.platform.prompter.warning(mnt::notReadText(reading.unread), QStringLiteral("Load Settings"));
}

mnt::IpBoxes UpdateFirmwareWindow::ipBoxTexts() const
{
    mnt::IpBoxes texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = m_ipBoxes[i]->text();
    return texts;
}

void UpdateFirmwareWindow::cmdSetIP_Click()
{
    if (isBusy())
        return;
    platform::Prompter &prompter = m_ctx.platform.prompter;
    // The six boxes are checked together before anything is sent.
    const mnt::IpBoxes boxes = ipBoxTexts();
    const platform::IpNetworks pcNetworks = m_ctx.pcNetworks ? m_ctx.pcNetworks() : platform::IpNetworks{};
    // invalidIpBoxes returns the indexes of refused boxes; any refusal lists them all in one
    // message, and nothing is sent.
    const QList<int> invalid = mnt::invalidIpBoxes(boxes, pcNetworks);
    if (!invalid.isEmpty()) {
        prompter.message(MessageIcon::Warning, QString(),
                         mnt::invalidIpMessage(message("Some_IP_Settings_Are_Incorrect"), boxes, invalid, pcNetworks),
                         MessageButtons::Ok);
        return;
    }
    // The confirmation comes before Busy, so nothing is held while the user decides; only Yes goes
    // on.
    if (prompter.message(MessageIcon::Warning, message("Set_IP_Confirm"),
                         message("Continue_The_Process_Of_Setting_The_IP_Address_And_Restarting_TheSystem"),
                         MessageButtons::YesNo)
        != MessageAnswer::Yes)
        return;

    Busy busy(*this);
    if (!isListedController())
        return;
    mnt::KelvixAPI &c = *m_osClient;
    const mnt::IpBoxes values = mnt::ipBoxValues(boxes);
    // Each value is read back before the reset; a value the controller did not take stops it.
    const QString failure = mnt::writeLanSettings(c, boxes);
    if (!failure.isEmpty()) {
        if (!c.isStopped())
            prompter.critical(failure, QStringLiteral("Error!"));
        return;
    }
    // Over a serial port the window stays connected; over UDP it follows the new LAN 1 address.
    if (choice() != mnt::PortChoice::Udp)
        return;
    // A pause cut short by closing the window returns false and ends the handler here.
    if (!platform::pause(c.stopToken(), m_settings.reconnectDelayMs))
        return;
    const QString newAddress = values[0];
    const std::optional<platform::IpAddress> lan1 = mnt::ipBoxAddress(boxes, 0);
    // A LAN 1 box that gives no address skips the reconnect and is handled like a failed
    // reconnect.
    if (!lan1 || !c.Connect(*lan1)) {
        if (c.isStopped())
            return;
        prompter.critical(message("Reconnect_Error_Please_Connect_To_New_IP_Again"), QStringLiteral("Error!"));
        setDisconnected();
    } else {
        // The window now counts the new LAN 1 address as the one it is connected to.
        m_connectedAddress = lan1;
    }
    showConnectedAddress(newAddress);
}

void UpdateFirmwareWindow::cmdSetIPCancel_Click()
{
    for (QLineEdit *box : m_ipBoxes)
        box->clear();
}

void UpdateFirmwareWindow::cmdGetDate_Click()
{
    if (isBusy())
        return;
    Busy busy(*this);
    const mnt::ClockReading reading = mnt::readControllerClock(*m_osClient, m_ctx.platform.clock);
    if (m_osClient->isStopped())
        return;
    // The label takes what was read; for a reading with a time but no date, only "date" is named
    // in the warning.
    m_lbDate->setText(mnt::dateTimeLabel(reading.date, reading.time));
    QStringList unread;
    if (!reading.date)
        unread << QStringLiteral("date");
    if (!reading.time)
        unread << QStringLiteral("time");
    if (!unread.isEmpty())
        m_ctx.platform.prompter.warning(mnt::notReadText(unread), QStringLiteral("Load Date and Time"));
}

void UpdateFirmwareWindow::cmdSetDate_Click()
{
    if (isBusy())
        return;
    Busy busy(*this);
    if (!isListedController())
        return;
    const QString failure = mnt::writeDateTime(*m_osClient, m_ctx.platform.clock);
    // A failure reported after the window was closed is not shown.
    if (!failure.isEmpty() && !m_osClient->isStopped())
        m_ctx.platform.prompter.critical(failure, QStringLiteral("Error!"));
}

void UpdateFirmwareWindow::cmdEraseDisk_Click()
{
    if (isBusy())
        return;
    // The user answers before Busy starts; only Yes erases.
    if (m_ctx.platform.prompter.message(MessageIcon::Warning, message("Erase_Disk_Confirm"),
                                        message("Continue_ToDelete_All_Files"), MessageButtons::YesNo)
        != MessageAnswer::Yes)
        return;
    Busy busy(*this);
    if (!isListedController())
        return;
    m_osClient->EraseDisk();
    // The grid is read again so that it shows the emptied disk.
    RefreshFileList();
}

void UpdateFirmwareWindow::cmdUpload_Click()
{
    if (isBusy())
        return;
    Busy busy(*this);
    platform::Prompter &prompter = m_ctx.platform.prompter;
    // A file that is not there is refused before the controller is asked.
    const std::optional<qint64> length = mnt::localFileLength(m_selectedFile);
    if (!length) {
        prompter.critical(message("Please_Select_A_File"));
        return;
    }
    // A name the controller would keep otherwise is refused before anything is sent.
    if (const QString refused = mnt::uploadNameRefusal(QFileInfo(m_selectedFile).fileName()); !refused.isEmpty()) {
        prompter.critical(refused, QStringLiteral("Upload"));
        return;
    }
    if (!isListedController())
        return;
    const std::optional<mnt::DiskFileInfo> space = m_osClient->GetFreeSpace();
    if (m_osClient->isStopped())
        return;
    // A free space that could not be read only gives a warning; checkUpload then receives no free
    // space and decides without it.
    if (!space)
        prompter.warning(mnt::freeSpaceNotReadText(), QStringLiteral("Upload"));
    const std::optional<qint64> freeSpaceA = space ? std::optional<qint64>(space->FreeSpaceA) : std::nullopt;
    const mnt::UploadCheck check = mnt::checkUpload(m_selectedFile, length, freeSpaceA);
    switch (check.verdict) {
    case mnt::UploadVerdict::SelectFile:
        prompter.critical(message("Please_Select_A_File"));
        return;
    case mnt::UploadVerdict::TooLarge:
        prompter.critical(mnt::freeSpaceText(*freeSpaceA, check.fileLength));
        return;
    case mnt::UploadVerdict::Transfer: {
        // The progress window runs the transfer and refreshes the file list through the callback.
        UpdatingFirmwareWindow progress(*m_osClient, m_selectedFile, [this] { RefreshFileList(); }, this);
        progress.exec();
        // Closing the progress window mid-upload closes the link.
        if (!m_osClient->isLinkOpen())
            setDisconnected();
        return;
    }
    }
}

void UpdateFirmwareWindow::cmdRefresh_Click()
{
    if (!isBusy())
        RefreshFileList();
}

// The window's controls stay disabled while an EEPROM dialog is open.
void UpdateFirmwareWindow::cmdReadEEPROM_Click()
{
    if (isBusy())
        return;
    Busy busy(*this, false);
    frmSaveEEP dialog(m_ctx, *m_osClient, this);
    m_runModal(dialog);
}

void UpdateFirmwareWindow::cmdWriteEEPROM_Click()
{
    if (isBusy())
        return;
    // The first Busy covers only RunEEP and ends before the dialog opens, so the dialog runs under
    // the second guard.
    qint16 blockCount = -1;
    {
        Busy busy(*this);
        blockCount = m_osClient->RunEEP();
    }
    if (m_osClient->isStopped())   // the window was closed meanwhile
        return;
    Busy busy(*this, false);
    frmWriteEEP dialog(m_ctx, *m_osClient, blockCount, this);
    m_runModal(dialog);
}

void UpdateFirmwareWindow::RefreshFileList()
{
    Busy busy(*this);
    const std::optional<QList<mnt::DiskFileInfo>> list = m_osClient->GetFileList();
    if (m_osClient->isStopped())
        return;
    // The grid is cleared before the check, so a failed read leaves an empty grid rather than the
    // old list.
    clearGrid();
    // An old list would pass for the controller's present one.
    if (!list) {
        m_ctx.platform.prompter.warning(mnt::notReadText({QStringLiteral("file list")}), QStringLiteral("Refresh file list"));
        return;
    }
    const QList<mnt::FileRow> rows = mnt::fileRows(*list);
    // Row 0 stays the header, so n files need n + 1 rows; 3 files fill rows 1 to 3.
    m_grid->setRowCount(int(rows.size()) + 1);
    for (int r = 0; r < rows.size(); ++r) {
        const mnt::FileRow &row = rows[r];
        const QString cells[4] = {row.number, row.name, row.size, row.date};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Column 0 holds the row number and gets the header's button colour.
            if (c == 0)
                item->setBackground(palette().color(QPalette::Button));
            else
                item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            m_grid->setItem(r + 1, c, item);
        }
    }
}

// clearContents removes all items but keeps the row count. The count is kept at 1 or more so that
// row 0 can take the header cells, which are made anew each time.
void UpdateFirmwareWindow::clearGrid()
{
    m_grid->clearContents();
    m_grid->setRowCount(std::max(m_grid->rowCount(), 1));
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        auto *item = new QTableWidgetItem(mnt::kFileGridHeader[c]);
        item->setBackground(palette().color(QPalette::Button));
        m_grid->setItem(0, c, item);
    }
}

void UpdateFirmwareWindow::showFolder(const QString &folder)
{
    Dir1_Change(folder);
}

// The same listing as the EEPROM dialogs' listFolder, but with no name filter, so every file can
// be picked for upload.
void UpdateFirmwareWindow::Dir1_Change(const QString &folder)
{
    const QDir dir(folder);
    m_folder = dir.absolutePath();
    m_lblFolder->setText(QDir::toNativeSeparators(m_folder));
    m_dir1->clear();
    QDir parent(m_folder);
    if (parent.cdUp()) {
        auto *up = new QListWidgetItem(QStringLiteral(".."), m_dir1);
        up->setData(Qt::UserRole, parent.absolutePath());
    }
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : folders) {
        auto *item = new QListWidgetItem(name, m_dir1);
        item->setData(Qt::UserRole, dir.filePath(name));
    }
    m_file1->clear();
    m_file1->addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
    followFileBox();   // a new list highlights nothing (its reset raises no signal)
}

void UpdateFirmwareWindow::File1_Click(const QString &name)
{
    m_selectedFile = QDir(m_folder).filePath(name);
}

void UpdateFirmwareWindow::followFileBox()
{
    // A current item that is not highlighted (focus alone put it there) is no choice.
    const QListWidgetItem *item = m_file1->currentItem();
    // A current item that is also selected sets the path; anything else empties it, so Upload then
    // refuses.
    if (item && item->isSelected())
        File1_Click(item->text());
    else
        m_selectedFile.clear();
}

void UpdateFirmwareWindow::txtConnIP_Click()
{
    // Only the hint itself is cleared; a typed address stays when the box is pressed again.
    if (m_txtConnIP->text() != mnt::kConnIPHint)
        return;
    m_txtConnIP->clear();
    QPalette palette = m_txtConnIP->palette();
    palette.setColor(QPalette::Text, textColour());
    m_txtConnIP->setPalette(palette);
}

bool UpdateFirmwareWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_txtConnIP && event->type() == QEvent::MouseButtonPress)
        txtConnIP_Click();
    // The event is passed on, so the press still places the cursor in the box.
    return QDialog::eventFilter(watched, event);
}

void UpdateFirmwareWindow::notAvailable(const QString &name)
{
    m_ctx.platform.prompter.information(name + QStringLiteral(" is not available yet."));
}

// Texts are looked up by key in the "Message" section of the language table.
QString UpdateFirmwareWindow::message(const char *key) const
{
    return m_ctx.Lng_Getkey(QStringLiteral("Message"), QLatin1String(key));
}

} // namespace rigwell::gui::maintenance
