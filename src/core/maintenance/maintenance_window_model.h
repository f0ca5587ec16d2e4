#pragma once

#include "core/maintenance/kelvix_api.h"
#include "core/platform/ip_address.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace rigwell::platform {
class AppPaths;
}

// What the maintenance window (frmUpdateFirmware) decides, kept free of widgets: its four states,
// the port box and its layout, the procedure text, the checks before the IP settings and an
// upload are sent, the texts it shows and the rows of its file grid. The window applies them.
namespace rigwell::maintenance {

// --- Port choice and window state ----------------------------------------------------------

// The port box: "UDP" at index 0, then the PC's serial ports.
inline const QString kUdpEntry = QStringLiteral("UDP");
QStringList portEntries(const QStringList &serialPorts);

enum class PortChoice { Udp, Serial };
// Index 0 (and a box with nothing chosen) is UDP.
PortChoice portChoice(int index);

enum class WindowState { DisconnectedUdp, DisconnectedSerial, ConnectedUdp, ConnectedSerial };
WindowState windowState(bool connected, PortChoice choice);

// The controls each state sets.
struct ControlStates
{
    bool portLocked = false;        // cmbCom: its choice cannot be changed
    bool addressShown = false;      // txtConnIP, cmdBroadcast
    bool connectEnabled = false;    // cmdConnect
    bool disconnectEnabled = false; // cmdDisconnect
    bool operationsEnabled = false; // SSTab2
    bool eepromShown = false;       // cmdReadEEPROM, cmdWriteEEPROM
};
ControlStates controlStates(WindowState state);

// Top edges, in twips, of the left column. Over UDP the search button and the address box come
// first and Connect/Disconnect below them; for a serial port the two move up into their place and
// the EEPROM buttons take the two lower places.
inline constexpr int kBroadcastTop = 1200;
inline constexpr int kConnIPTop = 1800;
inline constexpr int kReadEEPROMTop = 2400;
inline constexpr int kWriteEEPROMTop = 3000;
struct ConnectButtonTops
{
    int cmdConnect = 0;
    int cmdDisconnect = 0;
};
ConnectButtonTops connectButtonTops(PortChoice choice);

// The links and times the window uses: UDP ports and the local address, the reply time it gives
// the client before a UDP or a serial connect or a search, and the pause before it reconnects to
// a new LAN 1 address.
struct LinkSettings
{
    QHostAddress localAddress = QHostAddress(QHostAddress::AnyIPv4);
    quint16 localPort = kOsLocalPort;
    quint16 remotePort = kOsRemotePort;
    int udpReplyMs = 1500;
    int serialReplyMs = 500;
    int reconnectDelayMs = 2000;
    // The broadcast search (frmBroadCast): its own local port, the address it broadcasts to and
    // the pause after a set-IP; it sends to `remotePort` and collects for `udpReplyMs`.
    quint16 searchLocalPort = 54321;
    QHostAddress broadcastAddress = QHostAddress(QHostAddress::Broadcast);
    int setIpPauseMs = 1000;
    quint16 probeTcpPort = 502;   // asked before a set-IP (BroadcastSettings::probeTcpPort)
    UploadTimes upload;   // the block upload's waits
};

// --- Texts ---------------------------------------------------------------------------------

inline const QString kConnIPHint = QStringLiteral("Input / Search IP");
// Label3: the procedure for putting a controller into initial mode, lines joined by CR LF.
QString procedureText();

// --- IP settings ---------------------------------------------------------------------------

// The six boxes in the order they are sent: LAN 1 IP, mask, gateway, LAN 2 IP, mask, gateway.
using IpBoxes = std::array<QString, 6>;
// Names of the boxes as the message lists them ("LAN 1 IP:", ...).
QString ipBoxName(int index);
// What each box holds: the two IPs are host addresses, then a mask and a gateway each.
platform::AddressUse ipBoxUse(int index);
// The boxes that keep the six from being sent, by index: a box that is not an address of its
// kind (platform::parseIpAddress); an empty box of a LAN whose other boxes are filled (LAN 1 needs
// all three, LAN 2 all three or none); and the boxes of a LAN whose settings break the rule of an
// interface as a whole (platform::lanSettingsFaults, with the PC's networks and addresses, and
// for LAN 2 with LAN 1's IP).
QList<int> invalidIpBoxes(const IpBoxes &boxes, const platform::IpNetworks &pcNetworks = {});
// The message shown instead of sending when some box is wrong: `lead` (the language's text for
// incorrect IP settings), one line per wrong box with its text, then each rule that is broken,
// once: the rules of the kinds of box, then those of the LAN as a whole.
QString invalidIpMessage(const QString &lead, const IpBoxes &boxes, const QList<int> &invalid,
                         const platform::IpNetworks &pcNetworks = {});
// Whether LAN `lan` (0 or 1) is sent: LAN 1 always, LAN 2 when its boxes are not all empty.
bool sendsLan(const IpBoxes &boxes, int lan);

// What is sent for boxes that passed invalidIpBoxes: each address as parsed, empty boxes empty.
IpBoxes ipBoxValues(const IpBoxes &boxes);
// The address of box `index` as parsed; nothing for an empty or invalid box.
std::optional<platform::IpAddress> ipBoxAddress(const IpBoxes &boxes, int index);

// The line that names the values a load could not read (their boxes are left empty), as the
// boxes name them ("LAN 1 Gateway", "time"). Empty when every value was read.
QString notReadText(const QStringList &names);
// Box `index`'s name without its colon, as a line names it ("LAN 1 Gateway").
QString ipValueName(int index);

// txtConnIP, as the message that refuses its text names it.
inline const QString kConnIPBoxName = QStringLiteral("IP address to connect");

// --- Date and time -------------------------------------------------------------------------

// lbDate: "Date/Time ", the date and directly the time, without a blank between them. Dates and
// times are shown in the program's own forms, "yyyy/MM/dd" and "HH:mm:ss"; a part not read is
// left out.
QString dateTimeLabel(const std::optional<QDate> &date, const std::optional<QTime> &time);
QString shownDateTime(const QDateTime &dateTime);

// --- Upload checks -------------------------------------------------------------------------

// "Free space =<free>, need space =<need> bytes".
QString freeSpaceText(qint64 freeSpace, qint64 needed);

// What Upload does with the chosen file: refuse it with "Please select a file." (no file chosen,
// or it cannot be read), refuse it because disk A lacks room, or go on to the transfer.
enum class UploadVerdict { SelectFile, TooLarge, Transfer };
struct UploadCheck
{
    UploadVerdict verdict = UploadVerdict::SelectFile;
    qint64 fileLength = 0;
};
// `fileLength` is empty when the file cannot be found or read. A file exactly as long as the free
// space goes on; so does any file when the free space was not read (`freeSpaceA` empty): a
// value never read refuses nothing.
UploadCheck checkUpload(const QString &selectedFile, std::optional<qint64> fileLength,
                        std::optional<qint64> freeSpaceA);
// The line of an upload whose free space was not read.
QString freeSpaceNotReadText();
// The length of a local file; empty when it is not a readable file.
std::optional<qint64> localFileLength(const QString &path);

// --- File list -----------------------------------------------------------------------------

// One row of MSFlexGrid1 below its header: the entry's number from 0, its name and, when its size
// is not 0, its size and date.
struct FileRow
{
    QString number;
    QString name;
    QString size;
    QString date;
};
inline const QStringList kFileGridHeader = {QStringLiteral("No."), QStringLiteral("Name"),
                                            QStringLiteral("Size"), QStringLiteral("Date")};
inline constexpr std::array<int, 4> kFileGridWidthsTwips = {400, 1900, 1000, 2300};

// One row per entry of the disk list, the last one included.
QList<FileRow> fileRows(const QList<DiskFileInfo> &entries);

// --- Local files ---------------------------------------------------------------------------

// The folder the file chooser starts in: "Firmware" beside the program, else the program folder.
QString firmwareFolder(const platform::AppPaths &paths);

} // namespace rigwell::maintenance
