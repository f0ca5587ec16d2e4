#include "core/maintenance/maintenance_window_model.h"

#include "core/platform/app_paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace rigwell::maintenance {

QStringList portEntries(const QStringList &serialPorts)
{
    QStringList entries{kUdpEntry};
    entries.append(serialPorts);
    return entries;
}

PortChoice portChoice(int index)
{
    return index > 0 ? PortChoice::Serial : PortChoice::Udp;
}

WindowState windowState(bool connected, PortChoice choice)
{
    if (choice == PortChoice::Udp)
        return connected ? WindowState::ConnectedUdp : WindowState::DisconnectedUdp;
    return connected ? WindowState::ConnectedSerial : WindowState::DisconnectedSerial;
}

ControlStates controlStates(WindowState state)
{
    //                      locked address connect disconnect operations eeprom
    switch (state) {
    case WindowState::DisconnectedUdp:
        return {false, true, true, false, false, false};
    case WindowState::DisconnectedSerial:
        return {false, false, true, false, false, false};
    case WindowState::ConnectedUdp:
        return {true, true, false, true, true, false};
    case WindowState::ConnectedSerial:
        return {true, false, false, true, true, true};
    }
    return {};
}

ConnectButtonTops connectButtonTops(PortChoice choice)
{
    if (choice == PortChoice::Udp)
        return {2400, 3000};
    return {kBroadcastTop, kConnIPTop};
}

QString procedureText()
{
    const QString indent = QStringLiteral("      ");
    const QStringList lines = {
        QStringLiteral("Step 1: Power off the 4988E/Q-3500/QN-3500/4986EX device."),
        QStringLiteral("Step 2: For 4988E devices, connect the INIT* and GND pins."),
        indent + QStringLiteral("For Q-3500 modules, short the INIT* and INIT*COM pins."),
        indent + QStringLiteral("For QN-3500 and 4986EX modules, move the DIP Switch to the \"Init\" position."),
        QStringLiteral("Step 3: Power on the controller. The digital LED display will start counting numbers."),
        QStringLiteral("Step 4: Connect the PC to COM1 on the 4988E/Q-3500/QN-3500/4986EX device using an"),
        indent + QStringLiteral("RS-232 cable, or via the Ethernet.Use the \"Search IP\" function to search for available"),
        indent + QStringLiteral("controllers, or enter the IP address into the textbox to establish a connection."),
        QStringLiteral("Step 5: Select the required COM port for the PC or UDP."),
        QStringLiteral("Step 6: Erase disk."),
        QStringLiteral("Step 7: After the firmware and autoexec.bat files have been updated, restore the "),
        indent + QStringLiteral("controller to Normal mode and then reboot it."),
    };
    return lines.join(QStringLiteral("\r\n"));
}

QString ipBoxName(int index)
{
    static const char *const names[] = {"LAN 1 IP:", "LAN 1 Mask:", "LAN 1 Gateway:",
                                        "LAN 2 IP:", "LAN 2 Mask:", "LAN 2 Gateway:"};
    return index >= 0 && index < 6 ? QLatin1String(names[index]) : QString();
}

platform::AddressUse ipBoxUse(int index)
{
    switch (index % 3) {
    case 1:
        return platform::AddressUse::Mask;
    case 2:
        return platform::AddressUse::Gateway;
    default:
        return platform::AddressUse::Host;
    }
}

std::optional<platform::IpAddress> ipBoxAddress(const IpBoxes &boxes, int index)
{
    if (index < 0 || index >= int(boxes.size()))
        return std::nullopt;
    return platform::parseIpAddress(boxes[std::size_t(index)], ipBoxUse(index));
}

namespace {

// An IP box whose address is the network or broadcast address of its LAN's mask: the controller
// would take its subnet's broadcast as its own and the reconnect would go to every host.
bool isSubnetEdgeBox(const IpBoxes &boxes, int index)
{
    if (ipBoxUse(index) != platform::AddressUse::Host)
        return false;
    const auto address = ipBoxAddress(boxes, index);
    const auto mask = ipBoxAddress(boxes, index + 1);
    return address && mask && platform::isSubnetEdge(address->toIPv4(), mask->toIPv4());
}

} // namespace

QList<int> invalidIpBoxes(const IpBoxes &boxes)
{
    QList<int> invalid;
    for (int i = 0; i < int(boxes.size()); ++i) {
        const QString &text = boxes[std::size_t(i)];
        if (!text.isEmpty() && (!ipBoxAddress(boxes, i) || isSubnetEdgeBox(boxes, i)))
            invalid.append(i);
    }
    return invalid;
}

IpBoxes ipBoxValues(const IpBoxes &boxes)
{
    IpBoxes values;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (const auto address = ipBoxAddress(boxes, int(i)))
            values[i] = address->toString();
    }
    return values;
}

QString invalidIpMessage(const QString &lead, const IpBoxes &boxes, const QList<int> &invalid)
{
    QString text = lead;
    for (int i : invalid)
        text += QStringLiteral("\r\n") + ipBoxName(i) + u' ' + boxes[std::size_t(i)];
    QList<platform::AddressUse> uses;
    for (int i : invalid) {
        // A box refused only for its subnet meets its kind's rule: that rule is not the reason.
        if (!isSubnetEdgeBox(boxes, i) && !uses.contains(ipBoxUse(i)))
            uses.append(ipBoxUse(i));
    }
    std::sort(uses.begin(), uses.end());
    for (platform::AddressUse use : uses)
        text += QStringLiteral("\r\n") + platform::ipAddressRule(use);
    if (std::any_of(invalid.begin(), invalid.end(), [&boxes](int i) { return isSubnetEdgeBox(boxes, i); }))
        text += QStringLiteral("\r\n") + platform::subnetEdgeRule();
    return text;
}

QString dateTimeLabel(const QDate &date, const QTime &time)
{
    return QStringLiteral("Date/Time ") + date.toString(QStringLiteral("yyyy/MM/dd"))
           + time.toString(QStringLiteral("HH:mm:ss"));
}

QString shownDateTime(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString freeSpaceText(qint64 freeSpace, qint64 needed)
{
    return QStringLiteral("Free space =%1, need space =%2 bytes").arg(freeSpace).arg(needed);
}

UploadCheck checkUpload(const QString &selectedFile, std::optional<qint64> fileLength,
                        qint64 freeSpaceA)
{
    if (selectedFile.isEmpty() || !fileLength)
        return {UploadVerdict::SelectFile, 0};
    if (*fileLength > freeSpaceA)
        return {UploadVerdict::TooLarge, *fileLength};
    return {UploadVerdict::Transfer, *fileLength};
}

std::optional<qint64> localFileLength(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return std::nullopt;
    return info.size();
}

QList<FileRow> fileRows(const QList<DiskFileInfo> &entries)
{
    QList<FileRow> rows;
    rows.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const DiskFileInfo &e = entries[i];
        FileRow row{QString::number(i), e.Name, {}, {}};
        if (e.Size != 0) {
            row.size = QString::number(e.Size);
            row.date = shownDateTime(e.Date);
        }
        rows.append(row);
    }
    return rows;
}

QString firmwareFolder(const platform::AppPaths &paths)
{
    const QString firmware = paths.resolve(QStringLiteral("Firmware"));
    if (QFileInfo(firmware).isDir())
        return firmware;
    return paths.programFolder();
}

} // namespace rigwell::maintenance
