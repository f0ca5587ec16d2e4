#include <QByteArray>

#include <gtest/gtest.h>

#include "core/modbus/checksums.h"

using namespace rigwell::modbus;

TEST(ModbusChecksums, StandardCheckValues)
{
    EXPECT_EQ(crc16Modbus("123456789"), 0x4B37);
    EXPECT_EQ(crc16Xmodem("123456789"), 0x31C3);
    EXPECT_EQ(crc16Modbus(""), 0xFFFF);
    EXPECT_EQ(crc16Xmodem(""), 0x0000);
}

TEST(ModbusChecksums, KnownFrames)
{
    // Read 10 holding registers from 0 at unit 1: RTU frame 01 03 00 00 00 0A C5 CD.
    EXPECT_EQ(crc16Modbus(QByteArray::fromHex("01030000000A")), 0xCDC5);
    // ASCII ":010300000001FB": read one holding register of unit 1.
    EXPECT_EQ(lrc(QByteArray::fromHex("010300000001")), 0xFB);
    // Sum wraps; the LRC makes the whole sum zero.
    const QByteArray bytes = QByteArray::fromHex("F7F7F70102");
    quint8 sum = lrc(bytes);
    for (char c : bytes)
        sum = quint8(sum + quint8(c));
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(lrc(""), 0);
}
