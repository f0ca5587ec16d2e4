/*
 * Three checksums over byte views: CRC-16/MODBUS bit by bit, the Modbus ASCII LRC, and
 * CRC-16/XMODEM through a 256-entry table built at compile time.
 */
#include "core/modbus/checksums.h"

#include <array>

namespace rigwell::modbus {

quint16 crc16Modbus(QByteArrayView data)
{
    quint16 crc = 0xFFFF;
    for (char c : data) {
        // Each byte is XORed into the low byte and shifted out to the right eight times; an empty
        // view returns 0xFFFF.
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    return crc;
}

quint8 lrc(QByteArrayView data)
{
    quint8 sum = 0;
    for (char c : data)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    // Negating the sum makes data plus LRC add to 0 modulo 256; for example, bytes 0x01 0x03 sum
    // to 0x04 and give 0xFC.
    return static_cast<quint8>(-sum);
}

namespace {
// One entry per byte value: the block upload runs it over 258 bytes per block.
constexpr std::array<quint16, 256> xmodemTable()
{
    std::array<quint16, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        // Each entry is the CRC of one byte placed in the high byte and shifted left through the
        // polynomial eight times.
        auto crc = static_cast<quint16>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
        table[std::size_t(byte)] = crc;
    }
    return table;
}
constexpr std::array<quint16, 256> kXmodemTable = xmodemTable();
} // namespace

quint16 crc16Xmodem(QByteArrayView data)
{
    quint16 crc = 0;
    for (char c : data)
        crc = static_cast<quint16>((crc << 8) ^ kXmodemTable[((crc >> 8) ^ static_cast<quint8>(c)) & 0xFF]);
    return crc;
}

} // namespace rigwell::modbus
