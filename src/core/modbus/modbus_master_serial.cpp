// The serial side of the master: finding a reply in what the line hands over, and the windows in
// which a reply may still come for a run that has ended.

#include "core/modbus/modbus_master.h"

#include <QPointer>

#include <algorithm>

namespace rigwell::modbus {

namespace {

// After a frame of our station with a bad checksum, the reply may still follow at once (the bad
// one was noise in front of it): a few characters, and one tick of a USB adapter that hands the
// line over in pieces.
constexpr int kBadFrameGraceChars = 4;
constexpr int kUsbTickMs = 16;
// How long a station may take after a request's last byte before its answer starts: controllers
// answer within a few ms, slow ones within tens.
constexpr int kStationTurnaroundMs = 100;

// Characters of a serial frame around a PDU of `pduBytes`: RTU unit and CRC; ASCII ':', unit,
// PDU and LRC as two hex digits each, CR LF.
qsizetype serialFrameChars(Framing framing, qsizetype pduBytes)
{
    return framing == Framing::Ascii ? 1 + 2 * (pduBytes + 2) + 2 : pduBytes + 3;
}

// The length of the RTU frame at the front of `rest` by its own function code: the byte count
// for a read's reply, fixed for a write's and an exception. 0: no reply of a known function
// starts here; -1: the bytes do not tell yet.
qsizetype rtuFrameLengthOf(QByteArrayView rest)
{
    if (rest.size() < 2)
        return -1;
    const quint8 function = static_cast<quint8>(rest[1]);
    if (function & 0x80)
        return isSupportedFunction(function & 0x7F) ? 5 : 0;
    if (!isSupportedFunction(function))
        return 0;
    if (!isReadFunction(function))
        return 8;
    return rest.size() < 3 ? -1 : 5 + static_cast<quint8>(rest[2]);
}

} // namespace

int ModbusMaster::lineTimeMs(const LinkSettings &settings, const PduRequest &request)
{
    if (!settings.serial || settings.baudRate <= 0)
        return 0;
    const Framing framing = settings.framing();
    const qsizetype requestPdu = encodeRequest(request).size();
    // The longest answer: the normal reply (an exception reply is shorter).
    const qsizetype replyPdu = std::max(expectedReplyLength(request), 2);
    qint64 ns = settings.wireTimeNs(serialFrameChars(framing, requestPdu) + serialFrameChars(framing, replyPdu));
    if (framing == Framing::Rtu)
        ns += settings.frameSilenceNs();
    return int((ns + 999'999) / 1'000'000) + kStationTurnaroundMs + kUsbTickMs;
}

int ModbusMaster::LineTimeMs(int handle) const
{
    if (!validHandle(handle) || !m_handles[handle].definition.defined)
        return 0;
    const std::optional<LinkSettings> settings = m_linkOpen ? std::optional(m_settings) : currentSettings();
    if (!settings)
        return 0;
    Run run;
    run.handle = handle;
    run.definition = m_handles[handle].definition;
    return lineTimeMs(*settings, chunkRequest(run));
}

bool ModbusMaster::holdForLateReplies(const Run &next)
{
    const qint64 now = m_clock.elapsed();
    std::erase_if(m_lateReplies, [now](const LateReplyWindow &w) { return w.endsMs <= now; });
    qint64 until = -1;
    for (const LateReplyWindow &w : m_lateReplies) {
        // A copy of the ended request waits only while the earlier copy's answer may be on the
        // wire; any request its late answer could be taken for, for the whole window.
        qint64 ends = -1;
        if (w.request == next.request)
            ends = w.wireEndsMs > now ? w.wireEndsMs : -1;
        else if ((w.unit < 0 || w.unit == next.definition.unit)
                 && (w.function < 0 || w.function == next.definition.function))
            ends = w.endsMs;
        if (ends >= 0)
            until = until < 0 ? ends : std::min(until, ends);
    }
    if (until < 0)
        return false;
    m_holdTimer.start(int(until - now));
    return true;
}

// A run that timed out on the line: its reply may still come late. The next request of the same
// function to the same station, which a reply of the same shape would answer, waits until the
// window has passed; whatever arrives meanwhile is dropped (no run is on the line). Any other
// request goes at once: a late reply names its station and function and cannot answer it.
void ModbusMaster::openLateWindowAfterTimeOut(const Run &run)
{
    const qint64 windowMs = std::min(std::max(TimeoutMs, 1), kLateWindowAfterTimeOutMs);
    m_lateReplies.push_back({run.request, m_clock.elapsed() + windowMs, run.definition.unit,
                             run.definition.function});
}

// A frame of our station with a bad checksum: the run ends once the line has stopped for the
// grace, not at its time-out (a reply that follows at once is still taken).
void ModbusMaster::endSoonAfterBadFrame()
{
    if (!m_badChecksumSeen || !m_active || m_wait != Wait::Reply)
        return;
    const qint64 now = m_clock.elapsed();
    const qint64 graceMs = (m_settings.wireTimeNs(kBadFrameGraceChars) + 999'999) / 1'000'000 + kUsbTickMs;
    m_deadlineMs = std::min(m_replyDeadlineMs, now + graceMs);
    if (m_timer.isActive() && m_timerDueMs <= m_deadlineMs)
        return;
    m_timerDueMs = m_deadlineMs;
    m_timer.start(int(std::max<qint64>(m_deadlineMs - now, 0)));
}

// The request came back whole in front of its reply: the line echoes (a 2-wire adapter), and
// does so for every later request, single writes included.
void ModbusMaster::noteEcho()
{
    m_echoDropped = true;
    m_lineEchoes = true;
}

void ModbusMaster::clearRx()
{
    m_rx.clear();
    m_rxStarts = {0};
}

void ModbusMaster::onFrameGap()
{
    if (m_rxStarts.empty())
        m_rx.clear();
    m_rxStarts.insert(m_rx.size());
}

// RTU has no delimiter, and a PC does not see the line's timing: a USB adapter hands a reply
// over in pieces one latency tick apart, a UART FIFO some bytes at a time, so a silence seen
// here is only a place where a frame may begin. From each such start (and the buffer's first
// byte) the function code gives the frame's length and the checksum decides: the first start
// that gives a whole frame of our unit answering the request is the reply and whatever lies
// before it is dropped. The end of a whole frame that is not the reply is a start in turn: our
// own request echoed, or any frame that checks at its own length (a byte count for a read's
// reply, fixed for a write's and an exception), whatever its function, unit or length: a late
// answer to an earlier request, another station's. A start whose bytes can no longer give a
// frame is given up. When every start is given up the run waits for a later one (a silence)
// until its time-out.
void ModbusMaster::takeRtuFrames()
{
    const int expected = expectedReplyLength(m_activeRequest);
    const quint8 function = m_activeRequest.function;
    const quint8 unit = m_active->definition.unit;
    const QByteArrayView sent(m_sentFrame);
    std::set<qsizetype> kept;
    // Ascending: starts added while judging lie behind the one judged.
    for (auto it = m_rxStarts.begin(); it != m_rxStarts.end(); ++it) {
        const qsizetype at = *it;
        const QByteArrayView rest = QByteArrayView(m_rx).sliced(at);
        if (m_echoDroppable && !m_echoDropped && rest.startsWith(sent)) {
            noteEcho();
            m_rxStarts.insert(at + sent.size());
            continue;
        }
        const bool mayBeEcho = m_echoDroppable && !m_echoDropped && sent.startsWith(rest);
        // A whole frame by its own length, of whatever function, unit or length.
        const qsizetype own = rtuFrameLengthOf(rest);
        const bool ownWhole = own > 0 && own <= rest.size()
                              && extractFrame(Framing::Rtu, rest, int(own) - 3).state == FrameState::Complete;
        const bool ours = rest.size() >= 2 && (static_cast<quint8>(rest[1]) & 0x7F) == function;
        if (!ours) {
            if (ownWhole)
                m_rxStarts.insert(at + own);
            else if (own < 0 || own > rest.size() || mayBeEcho)
                kept.insert(at);
            continue;
        }
        const ExtractedFrame frame = extractFrame(Framing::Rtu, rest, expected);
        if (frame.state == FrameState::Complete) {
            if (frame.adu.unit == unit) {
                const QPointer<ModbusMaster> alive(this);
                if (takeSerialReply(frame.adu))
                    return; // the run went on or ended; m_rx was dealt with there
                if (!alive)
                    return;
            }
            m_rxStarts.insert(at + frame.consumed);
            continue;
        }
        // No reply here at the expected length: a whole frame of another length is passed over.
        if (ownWhole) {
            m_rxStarts.insert(at + own);
            continue;
        }
        if (frame.state == FrameState::Incomplete || own > rest.size()) {
            kept.insert(at);
            continue;
        }
        if (mayBeEcho)
            kept.insert(at);
        else if (static_cast<quint8>(rest[0]) == unit)
            m_badFrameSeen = m_badChecksumSeen = true;
    }
    m_rxStarts = std::move(kept);
    if (m_rxStarts.empty()) {
        m_rx.clear();
        return;
    }
    // Bytes in front of the first start that may still give the reply are noise.
    const qsizetype first = *m_rxStarts.begin();
    if (first > 0) {
        m_rx.remove(0, first);
        std::set<qsizetype> shifted;
        for (qsizetype at : m_rxStarts)
            shifted.insert(at - first);
        m_rxStarts = std::move(shifted);
    }
}

// ASCII frames run from ':' to CR LF, and a frame whose checksum or content is wrong is dropped
// while the run waits on for the reply; our own request echoed in front of it is dropped too.
void ModbusMaster::takeAsciiFrames()
{
    const QByteArrayView sent(m_sentFrame);
    while (m_active && !m_rx.isEmpty()) {
        const qsizetype colon = m_rx.indexOf(':');
        if (m_echoDroppable && !m_echoDropped && colon >= 0) {
            const QByteArrayView rest = QByteArrayView(m_rx).sliced(colon);
            if (rest.startsWith(sent)) {
                noteEcho();
                m_rx.remove(0, colon + sent.size());
                continue;
            }
            if (sent.startsWith(rest))
                return; // the echo, or the reply's start: more bytes tell
        }
        const ExtractedFrame frame = extractFrame(Framing::Ascii, m_rx);
        m_rx.remove(0, frame.consumed);
        if (frame.state == FrameState::Incomplete)
            return;
        if (frame.state == FrameState::Corrupt) {
            m_badFrameSeen = m_badChecksumSeen = true;
            continue;
        }
        if (frame.adu.unit != m_active->definition.unit)
            continue;
        const QPointer<ModbusMaster> alive(this);
        if (takeSerialReply(frame.adu) || !alive)
            return;
    }
}

bool ModbusMaster::takeSerialReply(const Adu &adu)
{
    if (adu.pdu.isEmpty() || adu.unit != m_active->definition.unit
        || (static_cast<quint8>(adu.pdu[0]) & 0x7F) != m_activeRequest.function)
        return false;
    DecodedReply reply = decodeReply(m_activeRequest, adu.pdu);
    if (reply.status == ReplyStatus::Malformed) {
        // Right checksum, wrong content: a reply to something else (an earlier request).
        m_badFrameSeen = true;
        return false;
    }
    if (reply.status == ReplyStatus::Exception) {
        clearRx();
        finishActive(ReplyError, reply.exceptionCode);
        pump();
        return true;
    }
    acceptReply(std::move(reply));
    return true;
}

} // namespace rigwell::modbus
