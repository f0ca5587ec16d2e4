/*
 * Provides the byte links under the Modbus master: a TCP socket and a serial port that keeps the
 * RTU silence between frames. attach connects a device's readyRead to readArrivals, which passes
 * each chunk to onArrived; send writes through writeFrame only while the link is Ready. SerialLink
 * records in m_lineBusyUntilNs when the line last carried a byte either way, and holds a frame in
 * m_heldFrame until a PreciseTimer has measured frameSilenceNs past that point. Bytes that arrive
 * while a frame is held are not passed on, and they restart the silence. fail stops the link and
 * emits lost, and does nothing once the link is Closed.
 */
#include "core/modbus/modbus_link.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace rigwell::modbus {

namespace {

constexpr qint64 kNsPerSecond = 1'000'000'000;
constexpr qint64 kFixedSilenceNs = 1'750'000; // above 19200 baud
constexpr qint32 kFixedSilenceAbove = 19200;

} // namespace

// A single-shot timer with sub-millisecond resolution (QTimer counts whole milliseconds, too
// coarse for 1.75 ms of line silence): a timerfd watched by the event loop.
class PreciseTimer
{
public:
    explicit PreciseTimer(std::function<void()> onTimeout) : m_onTimeout(std::move(onTimeout))
    {
        // The descriptor is non-blocking, so the read in expired fails instead of waiting when no
        // expiration is pending; if it cannot be created, a millisecond QTimer takes its place.
        m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd >= 0) {
            m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
            QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { expired(); });
        } else {
            m_fallback.setSingleShot(true);
            m_fallback.setTimerType(Qt::PreciseTimer);
            QObject::connect(&m_fallback, &QTimer::timeout, &m_fallback, [this] { expired(); });
        }
    }

    ~PreciseTimer()
    {
        // The notifier goes before the descriptor is closed, so it never watches a closed
        // descriptor.
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void start(qint64 ns)
    {
        // An all-zero it_value disarms a timerfd, so a zero or negative wait becomes 1 ns and
        // still fires. The fallback rounds up: 1,750,000 ns gives 2 ms.
        ns = std::max<qint64>(ns, 1);
        if (m_fd < 0) {
            m_fallback.start(int((ns + 999'999) / 1'000'000));
            return;
        }
        // it_interval stays zero, so the timer fires once.
        itimerspec spec{};
        spec.it_value.tv_sec = ns / kNsPerSecond;
        spec.it_value.tv_nsec = ns % kNsPerSecond;
        timerfd_settime(m_fd, 0, &spec, nullptr);
    }

    void stop()
    {
        if (m_fd < 0) {
            m_fallback.stop();
            return;
        }
        const itimerspec spec{};
        timerfd_settime(m_fd, 0, &spec, nullptr);
    }

private:
    void expired()
    {
        quint64 expirations = 0;
        if (m_fd >= 0 && ::read(m_fd, &expirations, sizeof expirations) != sizeof expirations)
            return; // stopped or re-armed in between
        m_onTimeout();
    }

    std::function<void()> m_onTimeout;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_fallback;
};

int LinkSettings::characterBits() const
{
    const int parityBits = parity == QSerialPort::NoParity ? 0 : 1;
    const int stop = stopBits == QSerialPort::OneStop ? 1 : 2;
    // Example: 8 data bits, no parity and one stop bit give 1 + 8 + 0 + 1 = 10 bits.
    return 1 + int(dataBits) + parityBits + stop;
}

qint64 LinkSettings::frameSilenceNs() const
{
    if (baudRate > kFixedSilenceAbove)
        return kFixedSilenceNs;
    // Multiplying by 35 before dividing by 10 keeps integer precision. Example: at 9600 baud with
    // 10-bit characters, 35 * 10 * 100,000,000 / 9600 = 3,645,833 ns.
    return 35 * characterBits() * (kNsPerSecond / 10) / baudRate;
}

qint64 LinkSettings::wireTimeNs(qsizetype bytes) const
{
    // Example: 8 bytes at 9600 baud with 10-bit characters take 8 * 10 * 1e9 / 9600 = 8,333,333
    // ns.
    return qint64(bytes) * characterBits() * kNsPerSecond / baudRate;
}

void ModbusLink::attach(QIODevice *device)
{
    m_device = device;
    connect(device, &QIODevice::readyRead, this, &ModbusLink::readArrivals);
}

void ModbusLink::readArrivals()
{
    // One read per arrival: a reply fits the buffer.
    char buffer[4096];
    // The loop reads again only after a read filled the whole buffer; a shorter read means nothing
    // is left.
    for (;;) {
        const qint64 size = m_device->read(buffer, sizeof buffer);
        if (size < 0) {
            // An unbuffered socket reports the peer's close only here, without a signal.
            fail();
            return;
        }
        if (size == 0)
            return;
        onArrived(QByteArray(buffer, size));
        if (size < qint64(sizeof buffer))
            return;
    }
}

bool ModbusLink::send(const QByteArray &frame)
{
    return m_state == State::Ready && writeFrame(frame);
}

bool ModbusLink::writeFrame(const QByteArray &frame)
{
    // A partial write counts as a failure, and the flush happens only after the whole frame was
    // accepted.
    if (m_device->write(frame) != frame.size())
        return false;
    flushWrites();
    return true;
}

void ModbusLink::fail()
{
    // Both errorOccurred and disconnected can call this for one loss; the Closed state that stop
    // sets makes the second call a no-op.
    if (m_state == State::Closed)
        return;
    stop();
    emit lost();
}

TcpLink::TcpLink(const QHostAddress &host, quint16 port, QObject *parent)
    : ModbusLink(parent), m_host(host), m_port(port), m_socket(this)
{
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        // Requests are small and each waits for its reply: send them at once (no Nagle delay).
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        setState(State::Ready);
        emit ready();
    });
    attach(&m_socket);
    // A peer that closes gives RemoteHostClosedError; aborting from here is safe.
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { fail(); });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] { fail(); });
}

bool TcpLink::start()
{
    m_socket.abort();
    setState(State::Opening);
    // Unbuffered: a write goes straight to the socket and a read straight from it, without
    // Qt's buffers and the events that feed them.
    m_socket.connectToHost(m_host, m_port, QIODevice::ReadWrite | QIODevice::Unbuffered);
    return true;
}

void TcpLink::stop()
{
    // The state is set before abort, so any error or disconnect signal the abort emits finds the
    // link Closed and fail does nothing.
    setState(State::Closed);
    m_socket.abort();
}

SerialLink::SerialLink(const LinkSettings &settings, QObject *parent)
    : ModbusLink(parent), m_settings(settings), m_port(this),
      m_silenceTimer(std::make_unique<PreciseTimer>([this] { writeHeldFrame(); }))
{
    m_clock.start();
    attach(&m_port);
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // Other error codes leave the link open.
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError
            || error == QSerialPort::WriteError)
            fail();
    });
}

bool SerialLink::start()
{
    m_port.setPortName(m_settings.device);
    if (!m_port.open(QIODevice::ReadWrite))
        return false;
    // If the port refuses any setting it is closed again, and the state stays Closed.
    if (!m_port.setBaudRate(m_settings.baudRate) || !m_port.setDataBits(m_settings.dataBits)
        || !m_port.setParity(m_settings.parity) || !m_port.setStopBits(m_settings.stopBits)
        || !m_port.setFlowControl(QSerialPort::NoFlowControl)) {
        m_port.close();
        return false;
    }
    setState(State::Ready);
    return true;
}

SerialLink::~SerialLink() = default;

void SerialLink::stop()
{
    setState(State::Closed);
    m_heldFrame.clear();
    m_silenceTimer->stop();
    if (m_port.isOpen())
        m_port.close();
}

void SerialLink::discardInput()
{
    if (!m_port.isOpen())
        return;
    // Bytes thrown away here still occupied the line, so the busy time moves up to now and the
    // next RTU write waits a full silence.
    if (!m_port.readAll().isEmpty())
        m_lineBusyUntilNs = std::max(m_lineBusyUntilNs, nowNs());
    m_port.clear(QSerialPort::Input);
}

bool SerialLink::writeFrame(const QByteArray &frame)
{
    if (m_settings.ascii)
        return writeNow(frame);
    // Example: the line was busy until 10 ms, the silence is 3.65 ms and it is now 12 ms, so the
    // wait is 1.65 ms and the frame is held.
    const qint64 wait = m_lineBusyUntilNs + m_settings.frameSilenceNs() - nowNs();
    // A frame goes out at once only when none is held, so frames never overtake one another.
    if (wait <= 0 && m_heldFrame.isEmpty())
        return writeNow(frame);
    // One request at a time: a newer frame replaces one still held.
    m_heldFrame = frame;
    m_silenceTimer->start(wait);
    return true;
}

int SerialLink::sendDelayMs() const
{
    if (m_heldFrame.isEmpty())
        return 0;
    const qint64 wait = m_lineBusyUntilNs + m_settings.frameSilenceNs() - nowNs();
    return wait > 0 ? int((wait + 999'999) / 1'000'000) : 0;
}

void SerialLink::onArrived(const QByteArray &data)
{
    const qint64 now = nowNs();
    // A gap needs an earlier arrival; -1 means nothing has been heard yet.
    const bool gap = m_lastHeardNs >= 0 && now - m_lastHeardNs >= m_settings.frameSilenceNs();
    m_lastHeardNs = now;
    m_lineBusyUntilNs = std::max(m_lineBusyUntilNs, now);
    if (m_heldFrame.isEmpty()) {
        if (gap && !m_settings.ascii)
            emit frameGap();
        emit received(data);
        return;
    }
    // Bytes before our request are stale, and the silence starts again.
    m_silenceTimer->start(m_settings.frameSilenceNs());
}

void SerialLink::writeHeldFrame()
{
    // A link stopped after the timer was armed writes nothing.
    if (m_heldFrame.isEmpty() || state() != State::Ready)
        return;
    const qint64 wait = m_lineBusyUntilNs + m_settings.frameSilenceNs() - nowNs();
    if (wait > 0) {
        m_silenceTimer->start(wait);
        return;
    }
    // The held frame is emptied before the write, so a later writeFrame is not taken for one still
    // waiting.
    const QByteArray frame = std::exchange(m_heldFrame, QByteArray());
    if (!writeNow(frame))
        fail();
}

bool SerialLink::writeNow(const QByteArray &frame)
{
    if (!ModbusLink::writeFrame(frame))
        return false;
    // The busy time starts from whichever is later, the old busy time or now, so frames written
    // back to back add up their wire times.
    m_lineBusyUntilNs = std::max(m_lineBusyUntilNs, nowNs()) + m_settings.wireTimeNs(frame.size());
    return true;
}

} // namespace rigwell::modbus
