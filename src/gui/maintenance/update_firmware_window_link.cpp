// The maintenance window and the controller it is connected to: which one it is, and following it
// when a set-IP moves it.
#include "gui/maintenance/update_firmware_window.h"

#include "core/app/core_context.h"
#include "core/platform/wait.h"

#include <QLineEdit>
#include <QPalette>

namespace rigwell::gui::maintenance {

namespace mnt = rigwell::maintenance;

void UpdateFirmwareWindow::setConnected(std::optional<platform::IpAddress> address, const QString &listedMac)
{
    m_connected = true;
    m_connectedAddress = address;
    m_listedMac = listedMac;
    clearControllerValues();
    applyState();
}

void UpdateFirmwareWindow::showConnectedAddress(const QString &address)
{
    m_txtConnIP->setText(address);
    QPalette palette = m_txtConnIP->palette();
    palette.setColor(QPalette::Text, textColour());
    m_txtConnIP->setPalette(palette);
}

void UpdateFirmwareWindow::broadcastConnected(const mnt::BrdDeviceInfo &row, bool connected)
{
    if (!connected) {
        // A failed connect has closed the window's socket: a connection it showed is gone.
        if (m_connected)
            setDisconnected();
        return;
    }
    showConnectedAddress(row.IP);
    // A row without a whole MAC (or shared with another controller) names no one controller.
    setConnected(platform::parseIpAddress(row.IP, platform::AddressUse::Bound),
                 mnt::isCompleteMac(row.MAC) ? row.MAC : QString());
    RefreshFileList();
}

void UpdateFirmwareWindow::followSetIp(const mnt::BrdDeviceInfo &before, const QString &newIp)
{
    if (!m_connected || !m_connectedAddress)
        return;
    const auto oldIp = platform::parseIpAddress(before.IP, platform::AddressUse::Bound);
    const bool sameMac = !m_listedMac.isEmpty() && m_listedMac.compare(before.MAC, Qt::CaseInsensitive) == 0;
    const bool sameAddress = oldIp && *oldIp == *m_connectedAddress;
    if (!sameMac && !(sameAddress && m_listedMac.isEmpty()))
        return;   // another controller moved (one at this address with another MAC included)
    platform::Prompter &prompter = m_ctx.platform.prompter;
    const auto target = platform::parseIpAddress(newIp, platform::AddressUse::Host);
    Busy busy(*this);
    // The controller restarts on its new address; the link follows it there or ends.
    mnt::KelvixAPI &c = *m_osClient;
    if (sameAddress && !sameMac && before.SharedAddress) {
        c.DisConnect();
        setDisconnected();
        prompter.warning(QStringLiteral("A controller at %1 moved to %2; which one this window was connected to is "
                                        "not known, so it is disconnected. Search again.")
                             .arg(before.IP, newIp),
                         QStringLiteral("Set IP"));
        return;
    }
    if (!target || !platform::pause(c.stopToken(), m_settings.reconnectDelayMs))
        return;
    if (!c.Connect(*target)) {
        if (c.isStopped())
            return;
        setDisconnected();
        prompter.critical(QStringLiteral("The controller moved from %1 to %2 and did not answer there: the window is "
                                         "disconnected.")
                              .arg(before.IP, newIp),
                          QStringLiteral("Error!"));
        return;
    }
    m_connectedAddress = target;
    // Its LAN 1 address changed: boxes read before would move it back.
    clearControllerValues();
    showConnectedAddress(target->toString());
    RefreshFileList();
}

bool UpdateFirmwareWindow::isListedController()
{
    if (m_listedMac.isEmpty())
        return true;
    const std::optional<QString> mac = m_osClient->GetMAC();
    if (m_osClient->isStopped())
        return false;
    if (mac && mac->compare(m_listedMac, Qt::CaseInsensitive) == 0)
        return true;
    const QString at = m_connectedAddress ? m_connectedAddress->toString() : m_txtConnIP->text();
    const QString text =
        mac ? QStringLiteral("The controller at %1 is not the one the search listed: its MAC is %2, the list showed "
                             "%3. Nothing was sent; search again.")
                  .arg(at, *mac, m_listedMac)
            : QStringLiteral("The controller at %1 did not answer \"mac\", so it may not be the one the search "
                             "listed (MAC %2). Nothing was sent.")
                  .arg(at, m_listedMac);
    m_ctx.platform.prompter.critical(text, QStringLiteral("Error!"));
    return false;
}

} // namespace rigwell::gui::maintenance
