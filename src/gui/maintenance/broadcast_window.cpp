/*
 * Builds and runs the broadcast search dialog: a table with a fixed header in row 0 and device
 * rows from row 1, plus buttons to search again, connect, set an IP and cancel. Form_Load runs
 * BroadcastSearch and fills m_devices, which the table mirrors row for row. Connect and set-IP
 * take their device from m_selectedRow or the double-clicked row. Each long step holds a Busy
 * scope on m_busy, and every entry point checks isBusy first, so a click that arrives while a step
 * runs is dropped; done stops the search if the dialog closes while busy.
 */
#include "gui/maintenance/broadcast_window.h"

#include "core/app/core_context.h"
#include "core/maintenance/kelvix_api.h"
#include "gui/widgets/named_widget.h"
#include "gui/widgets/twips.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

namespace rigwell::gui::maintenance {

namespace mnt = rigwell::maintenance;

namespace {

const QStringList kHeader = {QStringLiteral("No."),  QStringLiteral("IP"),      QStringLiteral("Alias"),
                             QStringLiteral("Mask"), QStringLiteral("GateWay"), QStringLiteral("Mac")};
// One width per header column, in kHeader order; each is turned into pixels for this grid when the
// dialog is built.
constexpr std::array<int, 6> kWidthsTwips = {400, 2000, 1500, 2000, 2000, 2500};
constexpr int kIpColumn = 1;

const QString kSetIpTitle = QStringLiteral("Set IP");

QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *b = named<QPushButton>(parent, QLatin1String(name));
    b->setText(QLatin1String(caption));
    b->setAutoDefault(false);
    return b;
}

// Holds the dialog's lock for a scope: its controls disabled and the hourglass.
class Busy
{
public:
    explicit Busy(BusyLock &lock) : m_lock(lock)
    {
        m_lock.LockMe(false);
        m_lock.LockMe();
    }
    // Unlocks on every way out of the scope, early returns included, so no path leaves the dialog
    // disabled.
    ~Busy() { m_lock.UnlockMe(); }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    BusyLock &m_lock;
};

} // namespace

BroadcastWindow::BroadcastWindow(CoreContext &ctx, mnt::BroadcastSearch &search, mnt::KelvixAPI &osClient,
                                 ConnectDone connectDone, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_search(search), m_osClient(osClient), m_connectDone(std::move(connectDone))
{
    setObjectName(QStringLiteral("frmBroadCast"));
    setWindowTitle(QStringLiteral("Search available IP on LAN"));

    m_grid = named<QTableWidget>(this, QStringLiteral("MSFlexGrid1"));
    m_grid->setToolTip(QStringLiteral("Double click to connect"));
    m_grid->setColumnCount(int(kHeader.size()));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    int gridWidth = 0;
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        m_grid->setColumnWidth(c, twipsToPixels(m_grid, kWidthsTwips[std::size_t(c)]));
        gridWidth += m_grid->columnWidth(c);
    }
    // The minimum width is the sum of the column widths plus the frame on both sides, so all six
    // columns fit inside the frame.
    m_grid->setMinimumWidth(gridWidth + 2 * m_grid->frameWidth());

    m_cmdSearchAgain = button(this, "cmdSearchAgain", "Search IP");
    m_cmdConnect = button(this, "cmdConnect", "Connect");
    m_cmdShowSetIP = button(this, "cmdShowSetIP", "IP Setting");
    m_cmdCancel = button(this, "cmdCancel", "Cancel");

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdSearchAgain);
    buttons->addWidget(m_cmdConnect);
    buttons->addWidget(m_cmdShowSetIP);
    buttons->addStretch();
    buttons->addWidget(m_cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);

    m_busy.setTargets({m_grid, m_cmdSearchAgain, m_cmdConnect, m_cmdShowSetIP, m_cmdCancel});

    connect(m_cmdSearchAgain, &QPushButton::clicked, this, &BroadcastWindow::cmdSearchAgain_Click);
    connect(m_cmdConnect, &QPushButton::clicked, this, &BroadcastWindow::cmdConnect_Click);
    connect(m_cmdShowSetIP, &QPushButton::clicked, this, &BroadcastWindow::cmdShowSetIP_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &BroadcastWindow::cmdCancel_Click);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { MSFlexGrid1_DblClick(row); });
    // The header row is fixed: clicking it keeps the chosen device.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        // Row 0 (the header) and row -1 (no current cell) leave the chosen device as it was.
        if (row >= 1 && row <= m_devices.size())
            m_selectedRow = row;
    });

    clearGrid();
}

BroadcastWindow::~BroadcastWindow() = default;

void BroadcastWindow::Form_Load()
{
    if (isBusy())
        return;
    Busy busy(m_busy);
    m_devices.clear();
    // Reset before searching, so after a failed search m_selectedRow is 0 and connect and set-IP
    // refuse to act.
    m_selectedRow = 0;
    clearGrid();
    const std::optional<QList<mnt::BrdDeviceInfo>> found = m_search.BrdSearch();
    // No result after a Stop (the dialog closing) ends quietly; any other missing result means the
    // search failed and is reported.
    if (!found && m_search.isStopped())
        return;
    if (!found) {
        // Not the "nobody answered" row: the search never went out.
        m_ctx.platform.prompter.critical(m_search.errorString(), QStringLiteral("Search IP"));
        return;
    }
    m_devices = *found;
    fillGrid();
}

void BroadcastWindow::cmdSearchAgain_Click()
{
    Form_Load();
}

void BroadcastWindow::clearGrid()
{
    m_grid->clearContents();
    // A row count of 1 leaves only the header row; its items are enabled but cannot be selected.
    m_grid->setRowCount(1);
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        auto *item = new QTableWidgetItem(kHeader[c]);
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(palette().color(QPalette::Button));
        m_grid->setItem(0, c, item);
    }
}

void BroadcastWindow::fillGrid()
{
    // One row per device plus the header: three devices give four rows, with device k - 1 in row
    // k.
    m_grid->setRowCount(int(m_devices.size()) + 1);
    for (int k = 1; k <= m_devices.size(); ++k) {
        const mnt::BrdDeviceInfo &d = m_devices[k - 1];
        // Both notes can be added to the address, in this order: " (shared)" first, then " (ip not
        // read)".
        QString ip = d.SharedAddress ? d.IP + QStringLiteral(" (shared)") : d.IP;
        if (d.IpNotRead)
            ip += QStringLiteral(" (ip not read)");
        const QString cells[6] = {QString::number(k), ip, d.Alias, d.Mask, d.Gateway, d.MAC};
        for (int c = 0; c < 6; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == kIpColumn && d.SharedAddress)
                item->setToolTip(QStringLiteral("More than one controller answers at %1; this row is the one with "
                                                "MAC %2.")
                                     .arg(d.IP, d.MAC));
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            if (c == 0)
                item->setBackground(palette().color(QPalette::Button));
            m_grid->setItem(k, c, item);
        }
    }
    // The last device is the chosen one until the user clicks another.
    m_selectedRow = int(m_devices.size());
    if (m_selectedRow > 0)
        m_grid->setCurrentCell(m_selectedRow, kIpColumn);
}

void BroadcastWindow::cmdConnect_Click()
{
    connectTo(m_selectedRow, false);
}

void BroadcastWindow::MSFlexGrid1_DblClick(int row)
{
    if (row < 1 || row > m_devices.size())
        return;
    m_selectedRow = row;
    connectTo(row, true);
}

void BroadcastWindow::connectTo(int row, bool doubleClicked)
{
    // Callers pass any row, so this range check keeps the header row and stale rows from indexing
    // m_devices.
    if (isBusy() || row < 1 || row > m_devices.size())
        return;
    {
        Busy busy(m_busy);
        const QString ip = m_devices[row - 1].IP;
        // The row's address is the controller's text: it meets the rule of a typed one.
        const platform::IpNetworks pcNetworks = m_ctx.pcNetworks ? m_ctx.pcNetworks() : platform::IpNetworks{};
        const std::optional<platform::IpAddress> address =
            platform::parseIpAddress(ip, platform::AddressUse::Host, pcNetworks);
        // An address that fails to parse gives a warning and skips Connect, so connected stays
        // false.
        if (!address)
            m_ctx.platform.prompter.warning(
                platform::refusedAddressText(QStringLiteral("IP"), ip, platform::AddressUse::Host, pcNetworks),
                QStringLiteral("Connect error!"));
        // Connect shows its own error when it fails.
        const bool connected = address && m_osClient.Connect(*address);
        // Only a double click adds this hint; the Connect button relies on Connect's own message.
        if (!connected && doubleClicked)
            m_ctx.platform.prompter.critical(
                QStringLiteral("Connect error! Please make sure the controller is under initial mode."),
                QStringLiteral("Error!"));
        // The callback runs while the dialog is still locked, and it runs for failures as well as
        // successes.
        if (m_connectDone)
            m_connectDone(m_devices[row - 1], connected);
    }
    // The dialog is accepted whether or not the connect succeeded, after the Busy scope has
    // released the lock.
    accept();
}

void BroadcastWindow::cmdShowSetIP_Click()
{
    const int row = m_selectedRow;
    if (isBusy() || row < 1 || row > m_devices.size())
        return;
    // This is a copy, so the callback gets the row as it was before the new address is written
    // into m_devices.
    const mnt::BrdDeviceInfo device = m_devices[row - 1];
    platform::Prompter &prompter = m_ctx.platform.prompter;
    // Without the whole MAC, or with another listed MAC ending alike, the command would reach
    // controllers the user did not choose.
    if (const QString refusal = mnt::setIpRefusal(m_devices, row - 1); !refusal.isEmpty()) {
        prompter.warning(refusal, kSetIpTitle);
        return;
    }
    const std::optional<QString> newIp = prompter.inputText(
        kSetIpTitle, QStringLiteral("Old IP = ") + device.IP + QStringLiteral("\nInput new IP"), QString());
    // Cancelling the input, or confirming it empty, ends the command without a message.
    if (!newIp || newIp->isEmpty())
        return;
    // The new address is checked against the other listed devices and the PC's networks; any
    // refusal text stops the command.
    const mnt::SetIpArgument arg = mnt::setIpArgument(
        *newIp, m_devices, row - 1, m_ctx.pcNetworks ? m_ctx.pcNetworks() : platform::IpNetworks{});
    if (!arg.refusal.isEmpty()) {
        prompter.warning(arg.refusal, kSetIpTitle);
        return;
    }
    bool sent = false;
    {
        Busy busy(m_busy);
        sent = m_search.BrdSetIP(arg);
    }
    // Three outcomes: the search was not stopped, so its error is shown as critical; the search
    // stopped but the OS client did not, so it is shown as a warning; both stopped, so nothing is
    // shown.
    if (!sent) {
        // Closed part-way: the line says what was done and what was not (the maintenance window
        // closing says nothing more).
        if (!m_search.isStopped())
            prompter.critical(m_search.errorString(), kSetIpTitle);
        else if (!m_osClient.isStopped())
            prompter.warning(m_search.errorString(), kSetIpTitle);
        return;
    }
    // The controller confirmed it: the address as the command carried it.
    if (m_setIpDone)
        m_setIpDone(device, arg.newIp);
    const QString shown = arg.newIp;
    m_devices[row - 1].IP = shown;
    m_devices[row - 1].SharedAddress = false;
    // The cell is updated in place without a new search; replacing the text also drops the "
    // (shared)" and " (ip not read)" notes, and the shared-address tooltip is cleared to match.
    if (QTableWidgetItem *cell = m_grid->item(row, kIpColumn)) {
        cell->setText(shown);
        cell->setToolTip(QString());
    }
}

void BroadcastWindow::cmdCancel_Click()
{
    if (!isBusy())
        reject();
}

void BroadcastWindow::done(int result)
{
    // Closed while a search or set-IP runs: it sends nothing more.
    if (isBusy())
        m_search.Stop();
    QDialog::done(result);
}

} // namespace rigwell::gui::maintenance
