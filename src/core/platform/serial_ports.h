#pragma once

#include <QString>
#include <QStringList>

namespace rigwell::platform {

// Lists the serial ports of the PC by system name (ttyS0, ttyUSB0, ...), sorted naturally.
class SerialPortEnumerator
{
public:
    virtual ~SerialPortEnumerator() = default;
    virtual QStringList portNames() const = 0;
};

// The ports the system has (QSerialPortInfo).
class SystemSerialPorts final : public SerialPortEnumerator
{
public:
    QStringList portNames() const override;
};

// Order in which runs of digits compare by their number: ttyS2 before ttyS10.
bool naturalLess(const QString &a, const QString &b);
QStringList sortedNaturally(QStringList names);

} // namespace rigwell::platform
