#pragma once

#include "core/state/controller_state.h"

#include <QStringList>

namespace rigwell::state {

// "a", "a and b", "a, b and c".
inline QString namesList(const QStringList &names)
{
    if (names.size() < 2)
        return names.join(QString());
    return names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

// The line refusing a COM-port Set whose boxes were left blank because the port's settings are
// unknown: they were not typed, so nothing stands in for them. Empty when none is. `Boxes` is
// either link's panel (the same box texts).
template <typename Boxes>
QString comPortBlanksLine(const ControllerState &s, int port, const Boxes &boxes)
{
    const QString unknown = s.comPort(port).unknownName();
    if (unknown.isEmpty())
        return QString();
    QStringList blank;
    const auto blankBox = [&](const QString &text, const char *name) {
        if (text.trimmed().isEmpty())
            blank << QLatin1String(name);
    };
    blankBox(boxes.baudRateText, "the baud rate");
    blankBox(boxes.dataBitsText, "the data bits");
    blankBox(boxes.stopBitsText, "the stop bits");
    if (boxes.parityIndex < 0)
        blank << QStringLiteral("the parity");
    blankBox(boxes.modeText, "the mode");
    blankBox(boxes.timeoutText, "the time-out");
    if (blank.isEmpty())
        return QString();
    return QStringLiteral(" COM port settings not sent: %1 of COM%2 not known (the last read of %3 got no whole "
                          "answer); type or choose a value.")
        .arg(namesList(blank), QString::number(port), unknown);
}

} // namespace rigwell::state
