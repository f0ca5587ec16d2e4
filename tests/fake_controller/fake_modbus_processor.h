#pragma once

#include "fake_controller/fake_controller_state.h"

#include <QByteArray>

namespace rigwell::fake {

// What a server does with one request.
struct ModbusAnswer
{
    enum class Action { Reply, Silent, DropConnection };
    Action action = Action::Silent;
    QByteArray pdu;               // function code and data of the reply
    int delayMs = 0;
    bool corruptChecksum = false; // serial links only
    int pauseAt = 0;              // TCP: after this byte of the frame (below 0: from its end)
    int pauseMs = 0;              // the line pauses this long (0: one write)
    int copyAfterMs = -1;         // TCP: a copy of the frame this long after it
    int noiseBytes = 0;           // serial: noise written first, then the line silent noiseMs
    int noiseMs = 0;
};

// Serves one request PDU (function code and data) against the state: checks the unit id and the
// injected faults, reads or writes the areas, logs the request and builds the reply. Exceptions:
// 1 unsupported function, 2 unmapped address, 3 bad quantity, byte count, length or coil value;
// a block written to the command mailbox may get the exception of its executor.
ModbusAnswer answerModbusRequest(FakeControllerState &state, LinkKind link, quint8 unit,
                                 const QByteArray &pdu);

} // namespace rigwell::fake
