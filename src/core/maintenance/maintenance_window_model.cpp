/*
 * Turns the maintenance window's decisions into plain values. The port box's index picks UDP or
 * serial, which combines with the connected flag into one of four window states, and each state
 * maps to the controls it sets. The IP-box checks are layered: ipBoxUse and ipBoxAddress parse a
 * box by its kind, sendsLan says whether a LAN counts, and boxFault picks the one rule a box
 * breaks. invalidIpBoxes and invalidIpMessage then gather those faults into indices and a message.
 * The remaining functions format labels, judge an upload from its file length and free space, and
 * build the file grid's rows, without sharing any state between calls.
 */
#include "core/maintenance/maintenance_window_model.h"

#include "core/platform/app_paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace rigwell::maintenance {

QStringList portEntries(const QStringList &serialPorts)
{
    // UDP goes first so that index 0 is UDP, as portChoice expects; serial port i lands at index i
    // + 1.
    QStringList entries{kUdpEntry};
    entries.append(serialPorts);
    return entries;
}

PortChoice portChoice(int index)
{
    // Any index not above 0, including -1 when nothing is chosen, counts as UDP.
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
    // The fields are in ControlStates order. The address box shows only over UDP, and the EEPROM
    // buttons show only on a connected serial port.
    case WindowState::DisconnectedUdp:
        return {false, true, true, false, false, false};
    case WindowState::DisconnectedSerial:
        return {false, false, true, false, false, false};
    case WindowState::ConnectedUdp:
        return {true, true, false, true, true, false};
    case WindowState::ConnectedSerial:
        return {true, false, false, true, true, true};
    }
    // Reached only for a value outside the four enumerators; every control is then off and nothing
    // is locked.
    return {};
}

ConnectButtonTops connectButtonTops(PortChoice choice)
{
    // Over UDP, Connect and Disconnect sit below the search button and the address box, at the
    // EEPROM places 2400 and 3000. For a serial port they move up to 1200 and 1800.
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
    // ipValueName drops the last character, so every name here must end in its colon; an index
    // outside 0..5 gives an empty name.
    return index >= 0 && index < 6 ? QLatin1String(names[index]) : QString();
}

platform::AddressUse ipBoxUse(int index)
{
    // Boxes 0 and 3 are hosts, 1 and 4 masks, 2 and 5 gateways; for example, index 4 gives 4 % 3 =
    // 1, a mask.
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
    // Each box is parsed by the kind its position gives, so the same text can pass as a host and
    // fail as a mask.
    return platform::parseIpAddress(boxes[std::size_t(index)], ipBoxUse(index));
}

bool sendsLan(const IpBoxes &boxes, int lan)
{
    // LAN 1 is always sent. For lan 1 the boxes are 3..5; only 0 and 1 stay inside the array.
    if (lan == 0)
        return true;
    const auto first = boxes.begin() + 3 * lan;
    return std::any_of(first, first + 3, [](const QString &text) { return !text.isEmpty(); });
}

namespace {

const QString kLanBoxesRule =
    QStringLiteral("LAN 1 needs its IP, mask and gateway; LAN 2 all three or none.");

// The rule box `index` breaks, or nothing: its kind's rule, the LAN's boxes rule, or the rule of
// its LAN's settings as a whole.
QString boxFault(const IpBoxes &boxes, int index, const platform::IpNetworks &pcNetworks)
{
    const int lan = index / 3;
    // When every box of LAN 2 is empty, that LAN is not sent, so none of its boxes is faulted.
    if (!sendsLan(boxes, lan))
        return {};
    // An empty box in a LAN that is sent breaks the LAN's boxes rule, before any check of its
    // kind.
    if (boxes[std::size_t(index)].isEmpty())
        return kLanBoxesRule;
    if (!ipBoxAddress(boxes, index))
        return platform::ipAddressRule(ipBoxUse(index));
    const auto ip = ipBoxAddress(boxes, 3 * lan);
    const auto mask = ipBoxAddress(boxes, 3 * lan + 1);
    const auto gateway = ipBoxAddress(boxes, 3 * lan + 2);
    if (!ip || !mask || !gateway)   // the LAN is measured once its three boxes are addresses
        return {};
    // LAN 2 is measured against LAN 1's IP, so only LAN 2's box is named when they are equal.
    const auto otherIp = lan == 1 ? ipBoxAddress(boxes, 0) : std::nullopt;
    // The whole-LAN check gives one fault per position within the LAN; for example, index 5 takes
    // entry 5 % 3 = 2, the gateway's.
    return platform::lanSettingsFaults(*ip, *mask, *gateway, pcNetworks, otherIp)[std::size_t(index % 3)];
}

} // namespace

QList<int> invalidIpBoxes(const IpBoxes &boxes, const platform::IpNetworks &pcNetworks)
{
    QList<int> invalid;
    // Each box is judged on its own, and the indices come out ascending.
    for (int i = 0; i < int(boxes.size()); ++i) {
        if (!boxFault(boxes, i, pcNetworks).isEmpty())
            invalid.append(i);
    }
    return invalid;
}

IpBoxes ipBoxValues(const IpBoxes &boxes)
{
    IpBoxes values;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // The parsed address's text is sent rather than the typed text; invalid or empty boxes
        // stay empty.
        if (const auto address = ipBoxAddress(boxes, int(i)))
            values[i] = address->toString();
    }
    return values;
}

QString invalidIpMessage(const QString &lead, const IpBoxes &boxes, const QList<int> &invalid,
                         const platform::IpNetworks &pcNetworks)
{
    QString text = lead;
    // Each wrong box is listed with the text exactly as typed.
    for (int i : invalid)
        text += QStringLiteral("\r\n") + ipBoxName(i) + u' ' + boxes[std::size_t(i)];
    QList<platform::AddressUse> uses;
    QStringList lanRules;
    for (int i : invalid) {
        const QString fault = boxFault(boxes, i, pcNetworks);
        // A kind's fault is recognised by being that kind's rule text. Each kind is kept once,
        // then sorted by enumerator order, so two bad masks give a single mask rule line.
        if (fault == platform::ipAddressRule(ipBoxUse(i))) {
            if (!uses.contains(ipBoxUse(i)))
                uses.append(ipBoxUse(i));
        } else if (!fault.isEmpty() && !lanRules.contains(fault)) {
            lanRules.append(fault);
        }
    }
    std::sort(uses.begin(), uses.end());
    for (platform::AddressUse use : uses)
        text += QStringLiteral("\r\n") + platform::ipAddressRule(use);
    for (const QString &rule : lanRules)
        text += QStringLiteral("\r\n") + rule;
    return text;
}

QString dateTimeLabel(const std::optional<QDate> &date, const std::optional<QTime> &time)
{
    // A part that was not read adds nothing, so with only the time read the label is "Date/Time "
    // followed directly by the time.
    return QStringLiteral("Date/Time ") + (date ? date->toString(QStringLiteral("yyyy/MM/dd")) : QString())
           + (time ? time->toString(QStringLiteral("HH:mm:ss")) : QString());
}

QString notReadText(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    return QStringLiteral("Not read from the controller, left empty: %1.").arg(names.join(QStringLiteral(", ")));
}

QString ipValueName(int index)
{
    QString name = ipBoxName(index);
    // This removes the colon, so "LAN 1 Mask:" becomes "LAN 1 Mask"; an empty name stays empty.
    name.chop(1);
    return name;
}

QString shownDateTime(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString freeSpaceNotReadText()
{
    return QStringLiteral("The free space of disk A was not read (no whole answer to \"dir\"): the upload goes on "
                          "without that check.");
}

QString freeSpaceText(qint64 freeSpace, qint64 needed)
{
    return QStringLiteral("Free space =%1, need space =%2 bytes").arg(freeSpace).arg(needed);
}

UploadCheck checkUpload(const QString &selectedFile, std::optional<qint64> fileLength,
                        std::optional<qint64> freeSpaceA)
{
    // With no file chosen or no readable length, the length reported is 0.
    if (selectedFile.isEmpty() || !fileLength)
        return {UploadVerdict::SelectFile, 0};
    // The comparison is strict, so a file equal to the free space passes; free space that was
    // never read refuses nothing.
    if (freeSpaceA && *fileLength > *freeSpaceA)
        return {UploadVerdict::TooLarge, *fileLength};
    return {UploadVerdict::Transfer, *fileLength};
}

std::optional<qint64> localFileLength(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    // A directory or an unreadable file gives nothing, which checkUpload turns into "select a
    // file".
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
        // The number is the entry's position from 0, not a value from the controller.
        FileRow row{QString::number(i), e.Name, {}, {}};
        // An entry of size 0 leaves its size and date cells blank.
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
    // When "Firmware" is not a directory, the chooser starts in the program folder.
    if (QFileInfo(firmware).isDir())
        return firmware;
    return paths.programFolder();
}

} // namespace rigwell::maintenance
