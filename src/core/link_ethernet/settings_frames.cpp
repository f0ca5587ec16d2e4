/*
 * Builds and reads the controller's settings frames. Each request is a zero-filled buffer with the
 * settings function code at byte 7, a sub-function at byte 8 and that sub-function's data after
 * it. Each reader checks the reply's length and then takes fields from fixed offsets. It also
 * turns library versions, port modes and raw bytes into the texts that panels and messages show,
 * and checks a write's echo against the frame that was sent.
 */
#include "core/link_ethernet/settings_frames.h"

#include "core/state/controller_state.h"

#include <array>

namespace rigwell::link_ethernet {

namespace {

// Sub-function numbers, sent in byte 8 of each request.
enum SubFunction : quint8 { LibraryInfo = 0, SystemInformation = 1, WriteSystem = 2, ReadPort = 3,
                            WritePort = 4 };

// Bytes 0 to 6 stay zero; the caller gives the whole frame length, which must exceed 8, so that it
// can set its data bytes by index.
QByteArray frame(int length, quint8 subFunction)
{
    QByteArray bytes(length, '\0');
    bytes[7] = char(kSettingsFunction);
    bytes[8] = char(subFunction);
    return bytes;
}

quint8 at(const QByteArray &bytes, int index)
{
    return quint8(bytes.at(index));
}

const std::array<const char *, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const std::array<const char *, 8> kModeTexts = {
    "Portlane (Virtual COM)", "Modbus TCP-to-RTU Gateway", "Programming", "Modbus/RTU Slave",
    "Debug", "Console", "Modbus/ASCII Slave", "Modbus RTU-to-RTU Gateway"};

} // namespace

QByteArray libraryInfoRequest(quint8 item)
{
    QByteArray bytes = frame(10, LibraryInfo);
    bytes[9] = char(item);
    return bytes;
}

QByteArray systemInfoRequest()
{
    return frame(9, SystemInformation);
}

QByteArray writeSystemRequest(quint8 reservedByte, quint8 netId, quint8 stationsPerPort)
{
    QByteArray bytes = frame(13, WriteSystem);
    bytes[9] = char(reservedByte);
    bytes[10] = char(netId);
    bytes[11] = char(stationsPerPort);
    bytes[12] = 0;
    return bytes;
}

QByteArray readPortRequest(quint8 port)
{
    QByteArray bytes = frame(10, ReadPort);
    bytes[9] = char(port);
    return bytes;
}

QByteArray writePortRequest(const PortRecord &r)
{
    QByteArray bytes = frame(20, WritePort);
    bytes[9] = char(r.port);
    for (int i = 0; i < 4; ++i)
        bytes[10 + i] = char((r.baudRate >> (8 * i)) & 0xFF);
    bytes[14] = char(r.dataBits);
    bytes[15] = char(r.parity);
    bytes[16] = char(r.stopBits);
    bytes[17] = char(r.mode);
    // The time-out is little-endian too: 200 gives bytes 18 and 19 as C8 00.
    bytes[18] = char(r.timeout & 0xFF);
    bytes[19] = char(r.timeout >> 8);
    return bytes;
}

int expectedReplyLength(int code)
{
    using namespace settings_code;
    // Item 0 answers with a version and a date (16 bytes) and item 2 with a version only (13).
    // Item 1's reply is not read, so it falls to the final 0.
    if (code == kLibraryInfo)
        return 16;
    if (code == kLibraryInfo + 2 || code == kSystemInfo || code == kWriteSystem)
        return 13;
    // Port codes cover ports 1 to kMaxComPorts above each base: kReadPort + 3 (10733) reads COM3.
    // The base itself and codes past the last port give 0.
    if ((code > kReadPort && code <= kReadPort + state::kMaxComPorts)
        || (code > kWritePort && code <= kWritePort + state::kMaxComPorts))
        return 20;
    return 0;
}

std::optional<LibraryVersion> parseLibraryVersion(const QByteArray &reply, bool withDate)
{
    // The three date bytes are required only when they are read.
    if (reply.size() < (withDate ? 16 : 13))
        return std::nullopt;
    LibraryVersion v;
    v.a = at(reply, 10);
    v.b = at(reply, 11);
    v.c = at(reply, 12);
    if (withDate) {
        v.year = at(reply, 13);
        v.month = at(reply, 14);
        v.day = at(reply, 15);
    }
    return v;
}

std::optional<SystemInfo> parseSystemInfo(const QByteArray &reply)
{
    if (reply.size() < 13)
        return std::nullopt;
    return SystemInfo{at(reply, 9), at(reply, 10), at(reply, 11), at(reply, 12)};
}

std::optional<PortRecord> parsePortRecord(const QByteArray &reply)
{
    if (reply.size() < 20)
        return std::nullopt;
    PortRecord r;
    r.port = at(reply, 9);
    // Assembled least significant byte first, the reverse of writePortRequest.
    r.baudRate = quint32(at(reply, 10)) | quint32(at(reply, 11)) << 8
                 | quint32(at(reply, 12)) << 16 | quint32(at(reply, 13)) << 24;
    r.dataBits = at(reply, 14);
    r.parity = at(reply, 15);
    r.stopBits = at(reply, 16);
    r.mode = at(reply, 17);
    r.timeout = quint16(at(reply, 18) | at(reply, 19) << 8);
    return r;
}

QString shortVersionText(const LibraryVersion &v)
{
    return QStringLiteral("v%1.%2.%3").arg(v.a).arg(v.b).arg(v.c);
}

QString modbusLibVersionText(const LibraryVersion &v)
{
    // A month byte outside 1 to 12 leaves the month text empty instead of indexing past the table.
    // The year byte is added to 2000, and the day is not padded.
    const QString month = v.month >= 1 && v.month <= 12 ? QLatin1String(kMonths[v.month - 1])
                                                         : QString();
    return shortVersionText(v) + QStringLiteral("  [") + month + QLatin1Char(' ')
           + QString::number(v.day) + QLatin1Char(' ') + QString::number(2000 + v.year)
           + QLatin1Char(']');
}

QString hexBytes(const QByteArray &bytes, int first)
{
    QString text;
    for (int i = first; i < bytes.size(); ++i)
        text += QStringLiteral("[%1]").arg(at(bytes, i), 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

std::optional<QString> echoFailureText(const QByteArray &sent, const QByteArray &reply)
{
    // A reply shorter than the frame fails at once. Otherwise bytes 6 to the frame's end are
    // compared, so bytes 0 to 5 and any reply bytes past the frame's length are not judged.
    bool differs = reply.size() < sent.size();
    for (int i = 6; !differs && i < sent.size(); ++i)
        differs = reply.at(i) != sent.at(i);
    if (!differs)
        return std::nullopt;
    // Only as many reply bytes as were sent are shown, so both rows cover the same positions.
    return QStringLiteral("Writing settings to 4988E failure!\n\nCommand:") + hexBytes(sent, 6)
           + QStringLiteral("\nResonse:  ") + hexBytes(reply.left(sent.size()), 6);
}

QString portModeText(int code)
{
    if (code < 0 || code >= int(kModeTexts.size()))
        return {};
    return QLatin1String(kModeTexts[size_t(code)]);
}

std::optional<int> portModeCode(const QString &text)
{
    // Only an exact match with a list text has a code; a text that differs in case or spacing
    // gives nothing.
    for (size_t i = 0; i < kModeTexts.size(); ++i) {
        if (text == QLatin1String(kModeTexts[i]))
            return int(i);
    }
    return std::nullopt;
}

} // namespace rigwell::link_ethernet
