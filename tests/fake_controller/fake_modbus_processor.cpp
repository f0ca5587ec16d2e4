/*
 * Answers one Modbus request PDU against a FakeControllerState. parse splits the PDU into
 * function, address, quantity and values, and flags unknown functions and bad lengths or counts.
 * answerModbusRequest then checks the unit, a pending TCP drop and an injected fault rule. It then
 * chooses between an exception, a deliberately wrong reply and serve, which reads or writes the
 * mapped areas. A function 16 write at the mailbox start runs the mailbox executor before the
 * reply is built. Every request that reaches the unit check is logged through logRequest.
 */
#include "fake_controller/fake_modbus_processor.h"

namespace rigwell::fake {

namespace {

constexpr quint8 kIllegalFunction = 1;
constexpr quint8 kIllegalAddress = 2;
constexpr quint8 kIllegalValue = 3;

quint16 word(const QByteArray &pdu, int at)
{
    // Big-endian word at byte offset at; parse checks the PDU size before any call.
    return quint16((quint8(pdu[at]) << 8) | quint8(pdu[at + 1]));
}

void appendWord(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

ModbusArea readArea(quint8 function)
{
    switch (function) {
    case 1: return ModbusArea::Coils;
    case 2: return ModbusArea::DiscreteInputs;
    case 3: return ModbusArea::HoldingRegisters;
    // Only called for functions 1 to 4, so the default stands for function 4.
    default: return ModbusArea::InputRegisters;
    }
}

// One request taken apart; `malformed` when its length or counts do not fit the function.
struct Request
{
    quint8 function = 0;
    quint16 address = 0;
    quint16 quantity = 0;
    QList<quint16> values;
    // False only for a function code parse does not handle; it then leads to exception 1.
    bool known = true;
    bool malformed = false;
};

Request parse(const QByteArray &pdu)
{
    Request r;
    r.function = quint8(pdu[0]);
    const int size = int(pdu.size());
    switch (r.function) {
    case 1: case 2: case 3: case 4: {
        // A read request is exactly function, address and quantity: 5 bytes.
        if (size != 5)
            return r.malformed = true, r;
        r.address = word(pdu, 1);
        r.quantity = word(pdu, 3);
        // Bit reads allow 1 to 2000 points, register reads 1 to 125 words.
        const int limit = r.function <= 2 ? 2000 : 125;
        r.malformed = r.quantity < 1 || r.quantity > limit;
        return r;
    }
    case 5: case 6: {
        if (size != 5)
            return r.malformed = true, r;
        r.address = word(pdu, 1);
        r.quantity = 1;
        const quint16 value = word(pdu, 3);
        if (r.function == 5) {
            // A coil write accepts only 0xFF00 (on) or 0x0000 (off), stored as 1 or 0; any other
            // value is kept raw and makes the request malformed.
            r.malformed = value != 0x0000 && value != 0xFF00;
            r.values.append(r.malformed ? value : quint16(value ? 1 : 0));
        } else {
            r.values.append(value);
        }
        return r;
    }
    case 15: case 16: {
        if (size < 6)
            return r.malformed = true, r;
        r.address = word(pdu, 1);
        r.quantity = word(pdu, 3);
        const int byteCount = quint8(pdu[5]);
        const bool coils = r.function == 15;
        // Coils pack eight to a byte, rounded up, so 10 coils need 2 bytes; registers take 2 bytes
        // each, so 3 registers need 6.
        const int want = coils ? (r.quantity + 7) / 8 : 2 * r.quantity;
        const int limit = coils ? 1968 : 123;
        if (r.quantity < 1 || r.quantity > limit || byteCount != want || size != 6 + byteCount)
            return r.malformed = true, r;
        for (int i = 0; i < r.quantity; ++i) {
            if (coils)
                r.values.append((quint8(pdu[6 + i / 8]) >> (i % 8)) & 1);
            else
                r.values.append(word(pdu, 6 + 2 * i));
        }
        return r;
    }
    default:
        r.known = false;
        return r;
    }
}

QByteArray exceptionPdu(quint8 function, quint8 code)
{
    QByteArray out;
    // An exception reply sets the top bit of the function code and carries the exception code.
    out.append(char(function | 0x80));
    out.append(char(code));
    return out;
}

// Serves a well-formed request of a known function; sets `exception` when it cannot.
QByteArray serve(FakeControllerState &state, LinkKind link, quint8 unit, const Request &r,
                 quint8 &exception)
{
    const quint8 fn = r.function;
    // Functions 5 and 15 write coils, and 6 and 16 write holding registers.
    const ModbusArea area = fn <= 4 ? readArea(fn)
                            : (fn == 5 || fn == 15) ? ModbusArea::Coils
                                                    : ModbusArea::HoldingRegisters;
    // The whole range from address to address + quantity - 1 must be mapped; otherwise exception 2
    // is answered and nothing is read or written.
    if (!state.isMapped(area, r.address, r.quantity)) {
        exception = kIllegalAddress;
        return exceptionPdu(fn, exception);
    }
    QByteArray out;
    out.append(char(fn));
    if (fn == 1 || fn == 2) {
        // Bits are packed lowest first: with quantity 10 and bits 0 and 9 set, the bytes are 0x01
        // and 0x02.
        QByteArray bytes((r.quantity + 7) / 8, '\0');
        for (int i = 0; i < r.quantity; ++i) {
            if (state.bit(area, r.address + i))
                bytes[i / 8] = char(quint8(bytes[i / 8]) | (1 << (i % 8)));
        }
        out.append(char(bytes.size()));
        out.append(bytes);
    } else if (fn == 3 || fn == 4) {
        out.append(char(2 * r.quantity));
        for (int i = 0; i < r.quantity; ++i)
            appendWord(out, state.reg(area, r.address + i));
    } else {
        for (int i = 0; i < r.quantity; ++i)
            state.setReg(area, r.address + i, r.values[i]);
        // A write reply echoes the address, then the value (5, 6) or the quantity (15, 16).
        appendWord(out, r.address);
        if (fn == 5)
            appendWord(out, r.values[0] ? 0xFF00 : 0x0000);
        else if (fn == 6)
            appendWord(out, r.values[0]);
        else
            appendWord(out, r.quantity);
        emit state.written(area, r.address, r.quantity);
        // A block written to the mailbox runs before the acknowledgement leaves, so the answer
        // is in place when the master reads it.
        if (fn == 16 && r.address == FakeControllerState::kMailboxFirst && state.mailboxExecutor()) {
            // A non-zero executor exception replaces the acknowledgement, but the registers stay
            // written and written has already been emitted.
            exception = state.mailboxExecutor()->executeMailbox(link, unit, r.values);
            if (exception != 0)
                return exceptionPdu(fn, exception);
        }
        // The update times are reset only when digital outputs exist and this coil write covered
        // the reset coil and left it set.
        const int reset = state.layout().resetCoil();
        if (area == ModbusArea::Coils && state.layout().doTotal > 0 && reset >= r.address
            && reset < r.address + r.quantity && state.coil(reset))
            state.resetUpdateTimes();
    }
    return out;
}

// A reply that looks right and is not: a write acknowledged but not carried out, a read with
// every register one higher and every coil or input inverted.
QByteArray wrongAnswer(FakeControllerState &state, LinkKind link, quint8 unit, const Request &r,
                       const QByteArray &pdu)
{
    const quint8 fn = r.function;
    // A single write is echoed unchanged, which is the correct reply, but the state is left
    // untouched.
    if (fn == 5 || fn == 6)
        return pdu;
    // A multiple write answers with function, address and quantity, which are the first 5 request
    // bytes.
    if (fn == 15 || fn == 16)
        return pdu.left(5);
    quint8 exception = 0;
    // Reads go through serve, so an unmapped address still gets its real exception.
    QByteArray out = serve(state, link, unit, r, exception);
    if (exception != 0)
        return out;
    if (fn == 3 || fn == 4) {
        for (int i = 0; i < r.quantity; ++i) {
            // Register data starts after function and byte count, at offset 2; 0x00FF becomes
            // 0x0100, and 0xFFFF wraps to 0.
            const int at = 2 + 2 * i;
            const quint16 v = quint16(word(out, at) + 1);
            out[at] = char(v >> 8);
            out[at + 1] = char(v & 0xFF);
        }
    } else {
        for (int i = 0; i < r.quantity; ++i)
            out[2 + i / 8] = char(quint8(out[2 + i / 8]) ^ (1 << (i % 8)));
    }
    return out;
}

} // namespace

ModbusAnswer answerModbusRequest(FakeControllerState &state, LinkKind link, quint8 unit,
                                 const QByteArray &pdu)
{
    ModbusAnswer answer;
    // An empty PDU gets no reply and is not logged.
    if (pdu.isEmpty())
        return answer;
    const Request r = parse(pdu);
    RequestLogEntry entry{link, unit, r.function, r.address, r.quantity, r.values, 0, false};

    // A request for a unit the controller does not serve is logged but gets no answer.
    if (!state.servesUnit(unit)) {
        state.logRequest(entry);
        return answer;
    }
    // On serial links takeDropConnection is never called, because of the short-circuit.
    if (link == LinkKind::Tcp && state.takeDropConnection()) {
        answer.action = ModbusAnswer::Action::DropConnection;
        state.logRequest(entry);
        return answer;
    }
    const auto fault = state.takeFault(r.function, r.address, r.quantity);
    const bool delayed = fault && fault->action == FaultRule::Action::Delay;
    // Silence logs the request and sends nothing.
    if (fault && fault->action == FaultRule::Action::Silence) {
        state.logRequest(entry);
        return answer;
    }
    if (fault && fault->action == FaultRule::Action::Exception) {
        entry.exception = fault->exceptionCode;
        answer.pdu = exceptionPdu(r.function, entry.exception);
    } else if (fault && fault->action == FaultRule::Action::Wrong && r.known && !r.malformed) {
        answer.pdu = wrongAnswer(state, link, unit, r, pdu);
    } else if (!r.known) {
        entry.exception = kIllegalFunction;
        answer.pdu = exceptionPdu(r.function, entry.exception);
    } else if (r.malformed) {
        entry.exception = kIllegalValue;
        answer.pdu = exceptionPdu(r.function, entry.exception);
    } else {
        answer.pdu = serve(state, link, unit, r, entry.exception);
        // Cut shortens the PDU to cutBytes after serve has already changed the state.
        if (fault && fault->action == FaultRule::Action::Cut)
            answer.pdu.truncate(fault->cutBytes);
    }
    // Close builds and logs the reply, and any write still takes effect, but the connection is
    // dropped instead of answered.
    if (fault && fault->action == FaultRule::Action::Close) {
        answer.action = ModbusAnswer::Action::DropConnection;
        state.logRequest(entry);
        return answer;
    }
    answer.action = ModbusAnswer::Action::Reply;
    // A Delay fault replaces the state's usual reply delay.
    answer.delayMs = delayed ? fault->delayMs : state.replyDelayMs();
    // takeCorruptChecksum is called only on serial links; on TCP it is left for a later serial
    // request.
    answer.corruptChecksum = link != LinkKind::Tcp && state.takeCorruptChecksum();
    if (fault && fault->action == FaultRule::Action::Pause) {
        answer.pauseAt = fault->cutBytes;
        answer.pauseMs = fault->delayMs;
    }
    if (fault && fault->action == FaultRule::Action::Twice)
        answer.copyAfterMs = fault->delayMs;
    if (fault && fault->action == FaultRule::Action::Noise) {
        answer.noiseBytes = fault->cutBytes;
        answer.noiseMs = fault->delayMs;
    }
    // Marked for every request that reaches this point, exception replies included.
    entry.answered = true;
    state.logRequest(entry);
    return answer;
}

} // namespace rigwell::fake
