#include "core/modbus/modbus_master.h"

#include "core/platform/link_silence.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace rigwell::modbus {

namespace {

constexpr int kMaxAddress = 0xFFFF;
constexpr std::array<qint32, 10> kBaudRates = {1200, 2400, 4800, 9600, 14000, 19200, 38400, 56000, 57600, 115200};
constexpr int kFirstBaudIndex = 2;

bool inRange(int value, int low, int high) { return value >= low && value <= high; }

} // namespace

ModbusMaster::ModbusMaster(QObject *parent) : QObject(parent)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ModbusMaster::onTimer);
    // A zero timer, not a posted event: it needs no wake-up of the event loop.
    m_deliverTimer.setSingleShot(true);
    m_deliverTimer.setInterval(0);
    connect(&m_deliverTimer, &QTimer::timeout, this, &ModbusMaster::deliverResults);
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_holdTimer, &QTimer::timeout, this, &ModbusMaster::pump);
}

ModbusMaster::~ModbusMaster()
{
    if (m_link) {
        m_link->disconnect(this);
        m_link->stop();
    }
}

std::optional<LinkSettings> ModbusMaster::currentSettings() const
{
    LinkSettings s;
    if (ComPort == 0) {
        for (int octet : {IPOctet1, IPOctet2, IPOctet3, IPOctet4}) {
            if (!inRange(octet, 0, 255))
                return std::nullopt;
        }
        if (!inRange(TcpPort, 1, 65535))
            return std::nullopt;
        s.host = QHostAddress(quint32(IPOctet1) << 24 | quint32(IPOctet2) << 16 | quint32(IPOctet3) << 8
                              | quint32(IPOctet4));
        s.tcpPort = static_cast<quint16>(TcpPort);
        return s;
    }
    if (SerialDevice.isEmpty() || !inRange(BaudIndex, kFirstBaudIndex, kFirstBaudIndex + int(kBaudRates.size()) - 1)
        || !inRange(DataBitsCode, 0, 1) || !inRange(ParityCode, 0, 2) || !inRange(StopBitsCode, 0, 1)
        || !inRange(AsciiMode, 0, 1))
        return std::nullopt;
    s.serial = true;
    s.device = SerialDevice;
    s.baudRate = kBaudRates[BaudIndex - kFirstBaudIndex];
    s.dataBits = DataBitsCode == 1 ? QSerialPort::Data8 : QSerialPort::Data7;
    static constexpr std::array<QSerialPort::Parity, 3> parities = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                                   QSerialPort::EvenParity};
    s.parity = parities[ParityCode];
    s.stopBits = StopBitsCode == 1 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    s.ascii = AsciiMode == 1;
    return s;
}

bool ModbusMaster::OpenLink()
{
    const std::optional<LinkSettings> settings = currentSettings();
    if (m_linkOpen && settings && *settings == m_settings)
        return true;
    if (m_linkOpen)
        closeLink();
    if (!settings) {
        CloseLink();
        return false;
    }
    m_settings = *settings;
    m_lineEchoes = m_settings.serial && LineEchoKnown;
    if (m_settings.serial)
        m_link = new SerialLink(m_settings, this);
    else
        m_link = new TcpLink(m_settings.host, m_settings.tcpPort, this);
    connect(m_link, &ModbusLink::ready, this, [this] {
        if (m_wait == Wait::Connection)
            m_wait = Wait::None;
        pump();
    });
    connect(m_link, &ModbusLink::received, this, &ModbusMaster::onReceived);
    connect(m_link, &ModbusLink::frameGap, this, &ModbusMaster::onFrameGap);
    connect(m_link, &ModbusLink::lost, this, &ModbusMaster::onLinkLost);
    if (!m_link->start()) {
        CloseLink();
        return false;
    }
    m_linkOpen = true;
    emit linkOpened();
    return true;
}

void ModbusMaster::CloseLink()
{
    for (Handle &handle : m_handles) {
        if (handle.cycle)
            handle.cycle->stop();
    }
    const bool wasOpen = m_linkOpen;
    closeLink();
    if (wasOpen)
        emit linkClosed();
}

void ModbusMaster::closeLink()
{
    failAll(LinkClosedError);
    if (m_link) {
        m_link->disconnect(this);
        m_link->stop();
        m_link->deleteLater();
        m_link = nullptr;
    }
    m_linkOpen = false;
}

bool ModbusMaster::define(int handle, quint8 function, int unitId, int start, int quantity, int periodMs)
{
    if (!validHandle(handle) || !inRange(unitId, 0, 255) || !inRange(start, 0, kMaxAddress)
        || !inRange(quantity, 0, kMaxAddress) || start + quantity > kMaxAddress + 1 || periodMs < 0)
        return false;
    Handle &h = m_handles[handle];
    h.definition = {true, function, static_cast<quint8>(unitId), static_cast<quint16>(start), quantity, periodMs};
    if (isBitFunction(function)) {
        if (h.bits.size() < quantity)
            h.bits.resize(quantity);
    } else if (h.registers.size() < quantity) {
        h.registers.resize(quantity);
    }
    if (h.cycle && h.cycle->isActive())
        h.cycle->setInterval(std::max(periodMs, 1));
    return true;
}

bool ModbusMaster::DefineReadCoils(int handle, int unitId, int start, int quantity, int periodMs)
{
    return define(handle, ReadCoils, unitId, start, quantity, periodMs);
}

bool ModbusMaster::DefineReadDiscreteInputs(int handle, int unitId, int start, int quantity, int periodMs)
{
    return define(handle, ReadDiscreteInputs, unitId, start, quantity, periodMs);
}

bool ModbusMaster::DefineReadHoldingRegisters(int handle, int unitId, int start, int quantity, int periodMs)
{
    return define(handle, ReadHoldingRegisters, unitId, start, quantity, periodMs);
}

bool ModbusMaster::DefineReadInputRegisters(int handle, int unitId, int start, int quantity, int periodMs)
{
    return define(handle, ReadInputRegisters, unitId, start, quantity, periodMs);
}

bool ModbusMaster::DefineWriteCoils(int handle, int unitId, int start, int quantity, int periodMs)
{
    return define(handle, WriteMultipleCoils, unitId, start, quantity, periodMs);
}

bool ModbusMaster::DefineWriteRegisters(int handle, int unitId, int start, int quantity, int periodMs)
{
    return define(handle, WriteMultipleRegisters, unitId, start, quantity, periodMs);
}

bool ModbusMaster::DefineWriteCoil(int handle, int unitId, int address, int periodMs)
{
    return define(handle, WriteSingleCoil, unitId, address, 1, periodMs);
}

bool ModbusMaster::DefineWriteRegister(int handle, int unitId, int address, int periodMs)
{
    return define(handle, WriteSingleRegister, unitId, address, 1, periodMs);
}

void ModbusMaster::RunRequest(int handle) { enqueue(handle, false); }

void ModbusMaster::StartRequest(int handle)
{
    if (!validHandle(handle) || !m_handles[handle].definition.defined || !m_linkOpen) {
        enqueue(handle, true); // reports the reason
        return;
    }
    Handle &h = m_handles[handle];
    if (!h.cycle) {
        h.cycle = new QTimer(this);
        connect(h.cycle, &QTimer::timeout, this, [this, handle] {
            if (m_handles[handle].pendingRuns == 0)
                enqueue(handle, true);
        });
    }
    h.cycle->start(std::max(h.definition.periodMs, 1));
    if (h.pendingRuns == 0)
        enqueue(handle, true);
}

void ModbusMaster::StopRequest(int handle)
{
    if (validHandle(handle) && m_handles[handle].cycle)
        m_handles[handle].cycle->stop();
}

void ModbusMaster::EndRuns(int handle)
{
    if (!validHandle(handle) || m_handles[handle].pendingRuns == 0)
        return;
    // The run on the wire was queued first: its event goes out first.
    const bool active = m_active && m_active->handle == handle;
    if (active) {
        if (m_settings.serial) {
            clearRx();
            if (m_wait == Wait::Reply)
                m_lateReplies.push_back({m_active->request, m_replyDeadlineMs, -1, -1, m_wireEndsMs});
        }
        finishActive(TimeOutError);
    }
    for (std::deque<Run> *queue : {&m_oneShotQueue, &m_cyclicQueue}) {
        for (auto it = queue->begin(); it != queue->end();) {
            if (it->handle != handle) {
                ++it;
                continue;
            }
            it = queue->erase(it);
            --m_handles[handle].pendingRuns;
            post(handle, TimeOutError);
        }
    }
    // Later, so that a run the caller places now goes before the cyclic ones.
    if (active)
        schedulePump();
}

void ModbusMaster::RunAgain(int handle)
{
    // The copy takes over the request of the run still out, on the wire or still queued.
    quint64 request = 0;
    if (m_settings.serial && m_active && m_active->handle == handle) {
        request = m_active->request;
    } else if (m_settings.serial) {
        for (const Run &run : m_oneShotQueue) {
            if (run.handle == handle)
                request = run.request;
        }
    }
    EndRuns(handle);
    enqueue(handle, false, request);
}

bool ModbusMaster::IsRequestPending(int handle) const
{
    return validHandle(handle) && m_handles[handle].pendingRuns > 0;
}

quint64 ModbusMaster::RunsQueued(int handle) const
{
    return validHandle(handle) ? m_handles[handle].runsQueued : 0;
}

quint64 ModbusMaster::RunsEnded(int handle) const
{
    return validHandle(handle) ? m_handles[handle].runsEnded : 0;
}

quint64 ModbusMaster::RunsSent(int handle) const
{
    return validHandle(handle) ? m_handles[handle].runsSent : 0;
}

int ModbusMaster::LastExceptionCode(int handle) const
{
    return validHandle(handle) ? m_handles[handle].lastException : 0;
}

qint16 ModbusMaster::RegisterValue(int handle, int index) const
{
    if (!validHandle(handle) || index < 0 || index >= m_handles[handle].registers.size())
        return 0;
    return static_cast<qint16>(m_handles[handle].registers[index]);
}

void ModbusMaster::setRegisterValue(int handle, int index, int value)
{
    if (!validHandle(handle) || !inRange(index, 0, kMaxAddress))
        return;
    QList<quint16> &registers = m_handles[handle].registers;
    if (registers.size() <= index)
        registers.resize(index + 1);
    registers[index] = static_cast<quint16>(value & 0xFFFF);
}

bool ModbusMaster::CoilValue(int handle, int index) const
{
    if (!validHandle(handle) || index < 0 || index >= m_handles[handle].bits.size())
        return false;
    return m_handles[handle].bits[index];
}

void ModbusMaster::setCoilValue(int handle, int index, bool value)
{
    if (!validHandle(handle) || !inRange(index, 0, kMaxAddress))
        return;
    QList<bool> &bits = m_handles[handle].bits;
    if (bits.size() <= index)
        bits.resize(index + 1);
    bits[index] = value;
}

qint32 ModbusMaster::LongValue(int handle, int k) const
{
    const quint32 low = static_cast<quint16>(RegisterValue(handle, 2 * k));
    const quint32 high = static_cast<quint16>(RegisterValue(handle, 2 * k + 1));
    return static_cast<qint32>((high << 16) | low);
}

void ModbusMaster::setLongValue(int handle, int k, qint32 value)
{
    if (k < 0 || k > kMaxAddress / 2)
        return;
    const quint32 bits = static_cast<quint32>(value);
    setRegisterValue(handle, 2 * k, static_cast<int>(bits & 0xFFFF));
    setRegisterValue(handle, 2 * k + 1, static_cast<int>(bits >> 16));
}

void ModbusMaster::enqueue(int handle, bool cyclic, quint64 request)
{
    if (validHandle(handle))
        ++m_handles[handle].runsQueued;
    if (!validHandle(handle) || !m_handles[handle].definition.defined) {
        post(handle, NotDefinedError);
        return;
    }
    if (!m_linkOpen) {
        post(handle, LinkClosedError);
        return;
    }
    Handle &h = m_handles[handle];
    ++h.pendingRuns;
    (cyclic ? m_cyclicQueue : m_oneShotQueue)
        .push_back(Run{handle, h.definition, 0, {}, {}, h.runsQueued, request ? request : ++m_requestCount});
    pump();
}

// A one-shot run while the link is silent for the flow ends unsent, as one that timed out.
bool ModbusMaster::skipSilentRun()
{
    if (!m_silence || m_oneShotQueue.empty() || !m_silence->skips(runName(m_oneShotQueue.front())))
        return false;
    const int handle = m_oneShotQueue.front().handle;
    m_oneShotQueue.pop_front();
    --m_handles[handle].pendingRuns;
    post(handle, TimeOutError);
    return true;
}

QString ModbusMaster::runName(const Run &run)
{
    return QStringLiteral("FC%1 at %2").arg(run.definition.function).arg(run.definition.start);
}

void ModbusMaster::pump()
{
    while (!m_active && !(m_oneShotQueue.empty() && m_cyclicQueue.empty())) {
        if (skipSilentRun())
            continue;
        if (!m_link) {
            failQueued(LinkClosedError);
            return;
        }
        switch (m_link->state()) {
        case ModbusLink::State::Closed:
            // Reconnect after a failure; a link that fails at once fails the waiters.
            if (!m_link->start() || m_link->state() == ModbusLink::State::Closed) {
                failQueued(LinkFailedError);
                return;
            }
            break;
        case ModbusLink::State::Opening:
            if (m_wait != Wait::Connection) {
                m_wait = Wait::Connection;
                armTimeout();
            }
            return;
        case ModbusLink::State::Ready: {
            std::deque<Run> &queue = m_oneShotQueue.empty() ? m_cyclicQueue : m_oneShotQueue;
            if (m_settings.serial && holdForLateReplies(queue.front()))
                return;
            m_active = std::move(queue.front());
            queue.pop_front();
            sendChunk();
            break;
        }
        }
    }
}

void ModbusMaster::schedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        m_pumpScheduled = false;
        pump();
    }, Qt::QueuedConnection);
}

PduRequest ModbusMaster::chunkRequest(const Run &run) const
{
    const Definition &d = run.definition;
    PduRequest request;
    request.function = d.function;
    request.address = static_cast<quint16>(d.start + run.done);
    request.quantity = static_cast<quint16>(std::min(d.quantity - run.done, maxItemsPerRequest(d.function)));
    if (isReadFunction(d.function))
        return request;
    const Handle &h = m_handles[run.handle];
    for (int i = run.done; i < run.done + request.quantity; ++i) {
        if (isBitFunction(d.function))
            request.bits.append(i < h.bits.size() && h.bits[i]);
        else
            request.registers.append(i < h.registers.size() ? h.registers[i] : 0);
    }
    return request;
}

void ModbusMaster::sendChunk()
{
    Run &run = *m_active;
    if (run.done >= run.definition.quantity) {
        finishActive(NoError);
        return;
    }
    m_activeRequest = chunkRequest(run);
    const Adu adu{++m_transactionId, run.definition.unit, encodeRequest(m_activeRequest)};
    const QByteArray frame = encodeAdu(m_settings.framing(), adu);
    if (m_settings.serial) {
        // A late reply still in the line must not be taken for the answer to this request.
        clearRx();
        m_link->discardInput();
        m_sentFrame = frame;
        // A single write is answered with its own bytes: its copy in front is the echo only on
        // a line known to echo, and then the station's own answer is awaited after it.
        m_echoDroppable = m_lineEchoes || decodeReply(m_activeRequest, adu.pdu).status != ReplyStatus::Ok;
        m_echoDropped = false;
        m_badFrameSeen = false;
        m_badChecksumSeen = false;
    }
    m_heardSinceSend = false;
    if (!m_link->send(frame)) {
        finishActive(LinkFailedError);
        return;
    }
    m_wait = Wait::Reply;
    // An RTU link may hold the request back for the line's silence; the reply gets its full time,
    // and never less than the line needs to carry the request and the reply.
    const int lineMs = lineTimeMs(m_settings, m_activeRequest);
    armTimeout(m_link->sendDelayMs(), lineMs);
    m_replyDeadlineMs = m_deadlineMs;
    m_wireEndsMs = m_clock.elapsed() + m_link->sendDelayMs() + lineMs;
    if (run.done == 0) {
        const int handle = run.handle;
        m_handles[handle].runsSent = run.number;
        emit requestSent(handle);
    }
}

void ModbusMaster::armTimeout(int extraMs, int leastMs)
{
    const qint64 now = m_clock.elapsed();
    m_deadlineMs = now + std::max({TimeoutMs, leastMs, 1}) + extraMs;
    if (m_timer.isActive() && m_timerDueMs <= m_deadlineMs)
        return;
    m_timerDueMs = m_deadlineMs;
    m_timer.start(int(m_deadlineMs - now));
}

void ModbusMaster::onReceived(const QByteArray &data)
{
    if (!data.isEmpty()) {
        m_heardSinceSend = true;
        if (m_silence)
            m_silence->heard();
    }
    // On TCP the transaction id sorts frames out and the stream must stay in step; on a serial
    // line bytes without a request pending are stale.
    if (m_settings.framing() == Framing::Tcp) {
        onTcpReceived(data);
        return;
    }
    if (!m_active)
        return;
    if (m_settings.framing() == Framing::Rtu) {
        // Bytes that follow a start given up, with no silence before them, begin no frame.
        if (m_rxStarts.empty())
            return;
        m_rx += data;
        takeRtuFrames();
        endSoonAfterBadFrame();
        return;
    }
    m_rx += data;
    takeAsciiFrames();
    endSoonAfterBadFrame();
}

// TCP: the stream is cut into frames from its start, each exactly the length its MBAP header
// gives; `m_rx` always begins at a frame boundary. Only the frame with the pending request's
// transaction id, unit and function answers it; any other frame (another transaction's, the rest
// of a reply come too late, a copy) is dropped whole by its own length, so that no search ever
// starts inside another frame's data. A header that cannot be a frame's means the stream is out
// of step: the connection is opened again (reframe).
void ModbusMaster::onTcpReceived(const QByteArray &data)
{
    m_rx += data;
    qsizetype dropped = 0;
    int frames = 0;
    while (!m_rx.isEmpty()) {
        const ExtractedFrame frame = extractFrame(Framing::Tcp, m_rx);
        if (frame.state == FrameState::Incomplete)
            break;
        if (frame.state == FrameState::Corrupt) {
            reframe();
            return;
        }
        m_rx.remove(0, frame.consumed);
        if (m_active && answersActive(frame.adu)) {
            onReplyFrame(frame.adu);
            continue;
        }
        dropped += frame.consumed;
        ++frames;
    }
    if (frames > 0) {
        emit frameDropped(QStringLiteral("%1 frames (%2 bytes) that are no reply to transaction %3")
                              .arg(frames).arg(dropped).arg(m_transactionId));
    }
}

bool ModbusMaster::answersActive(const Adu &adu) const
{
    return !adu.pdu.isEmpty() && adu.unit == m_active->definition.unit
           && adu.transactionId == m_transactionId
           && (static_cast<quint8>(adu.pdu[0]) & 0x7F) == m_activeRequest.function;
}

// The TCP stream is out of step (a header no frame has, or a frame cut short and followed by
// others): nothing in it can be trusted, so the connection is opened again. The request on the
// wire, whose reply may have been among the bytes dropped, is sent once more on the new one;
// a second time it fails as a bad frame.
void ModbusMaster::reframe()
{
    emit frameDropped(QStringLiteral("%1 bytes that cannot be framed; the connection is opened again")
                          .arg(m_rx.size()));
    clearRx();
    m_wait = Wait::None;
    m_link->stop();
    if (m_active) {
        if (m_active->reframed) {
            finishActive(ReplyError);
        } else {
            Run run = std::move(*m_active);
            m_active.reset();
            run.reframed = true;
            m_oneShotQueue.push_front(std::move(run));
        }
    }
    pump();
}

void ModbusMaster::onReplyFrame(const Adu &adu)
{
    if (!m_active || adu.pdu.isEmpty() || adu.unit != m_active->definition.unit
        || adu.transactionId != m_transactionId
        || (static_cast<quint8>(adu.pdu[0]) & 0x7F) != m_activeRequest.function)
        return; // not the answer to the request on the wire
    DecodedReply reply = decodeReply(m_activeRequest, adu.pdu);
    if (reply.status != ReplyStatus::Ok) {
        finishActive(ReplyError, reply.status == ReplyStatus::Exception ? reply.exceptionCode : 0);
        pump();
        return;
    }
    acceptReply(std::move(reply));
}

void ModbusMaster::acceptReply(DecodedReply &&reply)
{
    m_wait = Wait::None;
    Run &run = *m_active;
    // Most runs are one request: take its values over instead of copying them.
    if (run.registers.isEmpty())
        run.registers = std::move(reply.registers);
    else
        run.registers.append(reply.registers);
    if (run.bits.isEmpty())
        run.bits = std::move(reply.bits);
    else
        run.bits.append(reply.bits);
    run.done += m_activeRequest.quantity;
    sendChunk();
    if (!m_active)
        pump();
}

void ModbusMaster::onTimer()
{
    if (m_wait == Wait::None)
        return;
    const qint64 now = m_clock.elapsed();
    if (now < m_deadlineMs) {
        m_timerDueMs = m_deadlineMs;
        m_timer.start(int(m_deadlineMs - now));
        return;
    }
    const Wait wait = m_wait;
    m_wait = Wait::None;
    if (wait == Wait::Connection) {
        m_link->stop();
        if (m_silence)
            m_silence->unanswered(QStringLiteral("the connection"));
        failQueued(TimeOutError);
    } else if (wait == Wait::Reply && m_active) {
        int code = TimeOutError;
        if (m_settings.serial) {
            clearRx();
            if (m_badFrameSeen)
                code = ReplyError;
            else
                openLateWindowAfterTimeOut(*m_active);
        } else if (!m_rx.isEmpty()) {
            // A frame begun and not ended within the time-out: were it cut short, every later
            // frame would be read out of step. A new connection starts in step.
            emit frameDropped(QStringLiteral("%1 bytes of a frame not ended in time; the connection is opened again")
                                  .arg(m_rx.size()));
            clearRx();
            m_link->stop();
        }
        // Bytes that came and made no reply (cut, garbled) show a peer that is not silent.
        if (code == TimeOutError && m_silence && !m_heardSinceSend)
            m_silence->unanswered(runName(*m_active));
        finishActive(code);
        pump();
    }
}

void ModbusMaster::onLinkLost()
{
    const bool waitedForConnection = m_wait == Wait::Connection;
    m_wait = Wait::None;
    clearRx();
    // A port opened anew hears nothing of the old one.
    m_lateReplies.clear();
    if (m_active)
        finishActive(LinkFailedError);
    if (waitedForConnection)
        failQueued(LinkFailedError);
    if (!m_oneShotQueue.empty() || !m_cyclicQueue.empty())
        schedulePump();
}

void ModbusMaster::finishActive(int code, quint8 exception)
{
    if (!m_active)
        return;
    const Run run = std::move(*m_active);
    m_active.reset();
    // TCP: what is still on its way for this transaction is never paired with a later one: its
    // transaction id drops it (onTcpReceived), and the stream stays in step.
    m_wait = Wait::None;
    // The reply taken may have been an earlier copy's: this copy's may still come.
    for (LateReplyWindow &w : m_lateReplies) {
        if (w.request == run.request)
            w.endsMs = std::max(w.endsMs, m_replyDeadlineMs);
    }
    Handle &h = m_handles[run.handle];
    if (code == NoError) {
        if (h.registers.size() < run.registers.size())
            h.registers.resize(run.registers.size());
        std::copy(run.registers.begin(), run.registers.end(), h.registers.begin());
        if (h.bits.size() < run.bits.size())
            h.bits.resize(run.bits.size());
        std::copy(run.bits.begin(), run.bits.end(), h.bits.begin());
    }
    --h.pendingRuns;
    post(run.handle, code, exception);
}

void ModbusMaster::failQueued(int code)
{
    for (std::deque<Run> *queue : {&m_oneShotQueue, &m_cyclicQueue}) {
        while (!queue->empty()) {
            const int handle = queue->front().handle;
            queue->pop_front();
            --m_handles[handle].pendingRuns;
            post(handle, code);
        }
    }
}

void ModbusMaster::failAll(int code)
{
    finishActive(code);
    failQueued(code);
    m_timer.stop();
    m_wait = Wait::None;
    clearRx();
    m_lateReplies.clear();
    m_holdTimer.stop();
}

void ModbusMaster::post(int handle, int code, quint8 exception)
{
    // Always through the event loop: a handler may start the next request or wait for one.
    m_results.push_back({handle, code, exception});
    if (!m_deliverTimer.isActive())
        m_deliverTimer.start();
}

void ModbusMaster::deliverResults()
{
    // Taken one by one: a handler that waits in a nested event loop lets the rest (and results
    // that come meanwhile) go out there, still in order. A handler may also delete the master.
    const QPointer<ModbusMaster> alive(this);
    while (!m_results.empty()) {
        const Result result = m_results.front();
        m_results.pop_front();
        if (validHandle(result.handle)) {
            ++m_handles[result.handle].runsEnded;
            m_handles[result.handle].lastException = result.exception;
        }
        if (result.code == NoError)
            emit ResultOk(result.handle);
        else
            emit ResultError(result.handle, result.code);
        if (!alive)
            return;
    }
    m_deliverTimer.stop();
}

} // namespace rigwell::modbus
