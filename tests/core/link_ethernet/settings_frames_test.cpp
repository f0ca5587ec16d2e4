/*
 * Checks the frame functions of the Ethernet settings protocol without any socket. Each request
 * builder is compared byte for byte with a spaced hex string, and each reply parser is given
 * hand-built replies of full and short length. Requests start with seven zero bytes and 0x6B, then
 * the settings code and its arguments, with wider values sent low byte first. The echo check and
 * the port mode table are tested at their edges.
 */
#include "core/link_ethernet/settings_frames.h"

#include "link_test_support.h"

#include <gtest/gtest.h>

using namespace rigwell::link_ethernet;

namespace {

QByteArray hex(const char *spaced)
{
    // Spaces are dropped first, so frames can be written byte by byte as "00 6B"; fromHex then
    // reads each pair as one byte.
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

TEST(SettingsFrames, RequestsByteForByte)
{
    EXPECT_EQ(libraryInfoRequest(2), hex("00 00 00 00 00 00 00 6B 00 02"));
    EXPECT_EQ(systemInfoRequest(), hex("00 00 00 00 00 00 00 6B 01"));
    EXPECT_EQ(writeSystemRequest(0x5A, 7, 10), hex("00 00 00 00 00 00 00 6B 02 5A 07 0A 00"));
    EXPECT_EQ(readPortRequest(3), hex("00 00 00 00 00 00 00 6B 03 03"));
    // 115200 is 0x0001C200 and goes low byte first as 00 C2 01 00; the time-out 200 goes as C8 00
    // at the end of the frame.
    PortRecord record{2, 115200, 8, 2, 1, 7, 200};
    EXPECT_EQ(writePortRequest(record),
              hex("00 00 00 00 00 00 00 6B 04 02 00 C2 01 00 08 02 01 07 C8 00"));
    // Unsigned widths: the highest baud rate and time-out travel unchanged.
    record.baudRate = 0xFFFFFFFFu;
    record.timeout = 0xFFFF;
    const QByteArray frame = writePortRequest(record);
    EXPECT_EQ(frame.mid(10, 4), hex("FF FF FF FF"));
    EXPECT_EQ(frame.mid(18, 2), hex("FF FF"));
    // The parser reads the write request's own 20-byte layout, so the frame parses back to the
    // same record.
    EXPECT_EQ(parsePortRecord(frame), record);
}

TEST(SettingsFrames, RepliesAreReadOnlyWhenLongEnough)
{
    const QByteArray library = hex("00 00 00 00 00 0A 00 6B 00 00 01 06 08 18 08 1C");
    const auto version = parseLibraryVersion(library, true);
    ASSERT_TRUE(version);
    EXPECT_EQ(modbusLibVersionText(*version), QStringLiteral("v1.6.8  [Aug 28 2024]"));
    LibraryVersion noMonth = *version;
    noMonth.month = 0;
    // A month outside 1 to 12 gives no month name, leaving only the space before the day.
    EXPECT_EQ(modbusLibVersionText(noMonth), QStringLiteral("v1.6.8  [ 28 2024]"));
    noMonth.month = 13;
    EXPECT_EQ(modbusLibVersionText(noMonth), QStringLiteral("v1.6.8  [ 28 2024]"));
    // With the flag set all 16 bytes are required; without it, 13 bytes still parse.
    EXPECT_FALSE(parseLibraryVersion(library.left(15), true));
    EXPECT_TRUE(parseLibraryVersion(library.left(13), false));

    // After code 01 come the port count 4, the reserved byte 0x5A, NetID 1 and 10 stations per
    // port.
    const auto info = parseSystemInfo(hex("00 00 00 00 00 07 00 6B 01 04 5A 01 0A"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->totalComPorts, 4);
    EXPECT_EQ(info->reservedByte, 0x5A);
    EXPECT_EQ(info->netId, 1);
    EXPECT_EQ(info->stationsPerPort, 10);
    EXPECT_FALSE(parseSystemInfo(hex("00 00 00 00 00")));
    EXPECT_FALSE(parsePortRecord(QByteArray(19, '\0')));

    EXPECT_EQ(expectedReplyLength(settings_code::kLibraryInfo), 16);
    // Codes with no known reply give 0; the port-read code still gives 20 at eight above itself,
    // but not at nine above.
    EXPECT_EQ(expectedReplyLength(settings_code::kLibraryInfo + 1), 0);
    EXPECT_EQ(expectedReplyLength(settings_code::kSystemInfo), 13);
    EXPECT_EQ(expectedReplyLength(settings_code::kReadPort + 8), 20);
    EXPECT_EQ(expectedReplyLength(settings_code::kReadPort + 9), 0);
}

TEST(SettingsFrames, EchoCheckComparesFromByteSix)
{
    const QByteArray sent = writeSystemRequest(0x5A, 7, 10);
    QByteArray reply = sent;
    reply[0] = 0x12;
    // Only bytes from index 6 on are compared, so the leading header fields may differ.
    reply[5] = 0x07;   // header bytes differ: still a match
    EXPECT_FALSE(echoFailureText(sent, reply));

    reply[11] = 0x0B;
    EXPECT_EQ(echoFailureText(sent, reply).value_or(QString()),
              QStringLiteral("Writing settings to 4988E failure!\n\nCommand:[00][6B][02][5A][07][0A][00]"
                             "\nResonse:  [00][6B][02][5A][07][0B][00]"));

    // A short reply differs and lists only the bytes that came.
    EXPECT_EQ(echoFailureText(sent, sent.left(9)).value_or(QString()),
              QStringLiteral("Writing settings to 4988E failure!\n\nCommand:[00][6B][02][5A][07][0A][00]"
                             "\nResonse:  [00][6B][02]"));
    // Three bytes do not even reach index 6, and they count as a failure.
    EXPECT_TRUE(echoFailureText(sent, sent.left(3)));
}

TEST(SettingsFrames, PortModeTexts)
{
    EXPECT_EQ(portModeText(0), QStringLiteral("Portlane (Virtual COM)"));
    EXPECT_EQ(portModeText(7), QStringLiteral("Modbus RTU-to-RTU Gateway"));
    EXPECT_EQ(portModeText(8), QString());
    for (int code = 0; code < 8; ++code)
        EXPECT_EQ(portModeCode(portModeText(code)), code);
    EXPECT_FALSE(portModeCode(QStringLiteral("Fax")));
}

} // namespace
