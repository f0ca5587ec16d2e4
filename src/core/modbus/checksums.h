#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace rigwell::modbus {

// CRC-16/MODBUS (reflected 0xA001, initial 0xFFFF); sent low byte first in RTU frames.
quint16 crc16Modbus(QByteArrayView data);

// Modbus ASCII longitudinal redundancy check: two's complement of the byte sum.
quint8 lrc(QByteArrayView data);

// CRC-16/XMODEM (polynomial 0x1021, initial 0, not reflected), used by the block upload.
quint16 crc16Xmodem(QByteArrayView data);

} // namespace rigwell::modbus
