#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace rigwell::link_ethernet {

inline constexpr quint16 kSettingsPort = 502;
inline constexpr quint8 kSettingsFunction = 0x6B;  // byte 7 of every settings frame

// Pending codes of the settings link (`SettingsFrameCode`).
namespace settings_code {
inline constexpr int kLibraryInfo = 10700;   // + item 0, 1, 2
inline constexpr int kSystemInfo = 1071;
inline constexpr int kWriteSystem = 1072;
inline constexpr int kReadPort = 10730;      // + port 1..8
inline constexpr int kWritePort = 10740;     // + port 1..8
} // namespace settings_code

// The settings of one controller COM port: bytes 9 to 19 of a port frame.
struct PortRecord
{
    quint8 port = 0;          // 1 to 8
    quint32 baudRate = 0;     // bytes 10-13, little-endian
    quint8 dataBits = 0;
    quint8 parity = 0;        // index in the panel's parity list
    quint8 stopBits = 0;
    quint8 mode = 0;          // PortModeCode
    quint16 timeout = 0;      // bytes 18-19, little-endian
    bool operator==(const PortRecord &) const = default;
};

// System information (sub-function 1 reply, bytes 9 to 12).
struct SystemInfo
{
    quint8 totalComPorts = 0;
    quint8 reservedByte = 0;
    quint8 netId = 0;
    quint8 stationsPerPort = 0;
};

// A library version from bytes 10 on of a library-information reply.
struct LibraryVersion
{
    quint8 a = 0, b = 0, c = 0;
    quint8 year = 0;   // minus 2000
    quint8 month = 0;
    quint8 day = 0;
};

// Request frames: bytes 0-6 zero, byte 7 0x6B, byte 8 the sub-function, then its data.
QByteArray libraryInfoRequest(quint8 item);                                    // 10 bytes
QByteArray systemInfoRequest();                                                // 9 bytes
QByteArray writeSystemRequest(quint8 reservedByte, quint8 netId, quint8 stationsPerPort); // 13
QByteArray readPortRequest(quint8 port);                                       // 10 bytes
QByteArray writePortRequest(const PortRecord &record);                         // 20 bytes

// Bytes a reply to `code` must hold for its handler; 0 when the handler reads nothing.
int expectedReplyLength(int code);

// Readers of replies; nothing when the reply is too short.
std::optional<LibraryVersion> parseLibraryVersion(const QByteArray &reply, bool withDate);
std::optional<SystemInfo> parseSystemInfo(const QByteArray &reply);
std::optional<PortRecord> parsePortRecord(const QByteArray &reply);

// "vA.B.C  [Mon D YYYY]" (month text empty for a month byte outside 1 to 12), and "vA.B.C".
QString modbusLibVersionText(const LibraryVersion &version);
QString shortVersionText(const LibraryVersion &version);

// The echo check of a write: nothing when bytes 6 to the end of `sent` came back unchanged,
// else the failure text with both byte rows. A shorter reply differs.
std::optional<QString> echoFailureText(const QByteArray &sent, const QByteArray &reply);

// "[0A][6B]..." for the bytes from `first` to the end.
QString hexBytes(const QByteArray &bytes, int first);

// PortModeCode texts of the panel's mode list; "" for a code outside 0 to 7.
QString portModeText(int code);
// The code of a mode text; nothing for a text not in the list.
std::optional<int> portModeCode(const QString &text);

} // namespace rigwell::link_ethernet
