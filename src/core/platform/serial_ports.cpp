/*
 * Lists the system's serial ports and sorts names naturally. naturalLess walks both names in step:
 * runs of ASCII digits compare by numeric value through digitRunEnd and compareNumbers, and other
 * characters compare case-folded. sortedNaturally applies that order with std::sort.
 */
#include "core/platform/serial_ports.h"

#include <QSerialPortInfo>

#include <algorithm>

namespace rigwell::platform {

namespace {

bool isDigit(QChar c)
{
    // Only ASCII digits, unlike QChar::isDigit.
    return c >= u'0' && c <= u'9';
}

qsizetype digitRunEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && isDigit(text[from]))
        ++from;
    return from;
}

// -1, 0 or 1 for two runs of digits compared as numbers of any length.
int compareNumbers(QStringView a, QStringView b)
{
    // Strips leading zeros but keeps one, so "000" compares as "0". A longer run is then the
    // larger number: "007" against "10" compares "7" with "10" and gives -1.
    while (a.size() > 1 && a.front() == u'0')
        a = a.sliced(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.sliced(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

QStringList SystemSerialPorts::portNames() const
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports)
        names.append(port.portName());
    return sortedNaturally(std::move(names));
}

bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const qsizetype endA = digitRunEnd(a, i);
            const qsizetype endB = digitRunEnd(b, j);
            const int order = compareNumbers(QStringView(a).sliced(i, endA - i),
                                             QStringView(b).sliced(j, endB - j));
            if (order != 0)
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        // Case-folded, so "ttyusb1" and "ttyUSB1" match here.
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if ((i < a.size()) != (j < b.size()))
        return j < b.size();   // the one that ended first
    // "COM01" and "COM1" tie numerically, so the plain comparison decides.
    return a < b;              // equal but for case or leading zeros: still a fixed order
}

QStringList sortedNaturally(QStringList names)
{
    std::sort(names.begin(), names.end(), naturalLess);
    return names;
}

} // namespace rigwell::platform
