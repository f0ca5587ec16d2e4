/*
 * Drives the controller OS's command line over a serial port or a UDP socket, both owned elsewhere
 * and handed in through Init or Init_UDP. OpenCOM or Connect picks the link mode, then requires a
 * '>' prompt in the reply to an empty command; otherwise the link is closed and an error is shown.
 * Every command goes through SendCommand, which adds a CR, drops input that came before it and
 * collects whatever arrives within m_timeout, then hands it to replyTo. Setters go through
 * sendSetting and report only whether the command went out, while getters parse replies with the
 * reply helpers. A shared abort token ends every wait, and Stop sends "quit" first while the
 * service program is flagged running.
 */
#include "core/maintenance/kelvix_api.h"

#include "core/maintenance/broadcast_search.h"

#include "core/app/core_context.h"
#include "core/maintenance/kelvix_replies.h"
#include "core/platform/ip_address.h"
#include "core/platform/wait.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QSerialPort>
#include <QUdpSocket>

#include <algorithm>

namespace rigwell::maintenance {

namespace {

const QString kCom = QStringLiteral("COM");
const QString kUdp = QStringLiteral("UDP");

// A text the OS gets as one command: one byte per character and no line end of its own.
bool isSendable(const QString &text)
{
    // Characters above 0xFF would not survive toLatin1, and a CR or LF inside would split the text
    // into two commands at the OS, so such a text is refused whole.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() <= 0xFF && c != u'\r' && c != u'\n';
    });
}

// Only resource, read and write errors count as a lost link; any other serial error reported
// during a send leaves the reply in use.
bool isLinkFailure(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError
           || error == QSerialPort::WriteError;
}

} // namespace

QString osDateText(const QDate &date)
{
    // Month, day and four-digit year, each zero-padded and separated by slashes.
    return date.toString(QStringLiteral("MM/dd/yyyy"));
}

QString osTimeText(const QTime &time)
{
    // 24-hour clock, two digits for each field.
    return time.toString(QStringLiteral("HH:mm:ss"));
}

KelvixAPI::KelvixAPI(CoreContext &core, quint16 localPort, quint16 remotePort,
                     const QHostAddress &localAddress)
    : m_core(core), m_localPort(localPort), m_localAddress(localAddress), m_remotePort(remotePort)
{
    // m_stop is this object's own token: it follows the core's abort, also when that abort
    // happened before construction, so aborting m_stop alone (as Stop does) leaves the core's
    // token untouched.
    m_stop.setDefaultLimitMs(core.abort.defaultLimitMs());
    QObject::connect(&core.abort, &platform::AbortToken::aborted, &m_stop, &platform::AbortToken::abort);
    if (core.abort.isAborted())
        m_stop.abort();
}

void KelvixAPI::Stop()
{
    // A service program left running keeps the controller from its normal work.
    if (m_serviceRunning && !isStopped())
        sendQuitNow();
    // Order matters: "quit" goes out while the link is still open, then the abort ends any running
    // wait, and only then do both links close.
    m_serviceRunning = false;
    m_stop.abort();
    CloseCOM();
    DisConnect();
}

void KelvixAPI::sendQuitNow()
{
    // Written directly rather than through SendCommand, which would refuse once stopped and would
    // wait out a reply time.
    const QByteArray request = QByteArrayLiteral("quit\r");
    if (m_linkMode == kCom && m_serial && m_serial->isOpen()) {
        m_serial->write(request);
        // Out before the port closes; a short bound, the window is closing.
        m_serial->waitForBytesWritten(200);
    } else if (m_linkMode == kUdp && m_udp && m_udp->state() == QAbstractSocket::BoundState) {
        m_udp->writeDatagram(request, m_remoteHost, m_remotePort);
    }
}

bool KelvixAPI::isLinkOpen() const
{
    // Open means the port is open for COM or the socket is bound for UDP; before any mode is
    // chosen nothing counts as open.
    if (m_linkMode == kCom)
        return m_serial && m_serial->isOpen();
    if (m_linkMode == kUdp)
        return m_udp && m_udp->state() == QAbstractSocket::BoundState;
    return false;
}

KelvixAPI::~KelvixAPI() = default;

void KelvixAPI::Init(QSerialPort &port)
{
    // Only the address is kept; sendSerial drops it when the port object is destroyed during a
    // wait.
    m_serial = &port;
}

void KelvixAPI::Init_UDP(QUdpSocket &socket)
{
    m_udp = &socket;
}

void KelvixAPI::setCommPort(const QString &portName)
{
    if (!m_serial)
        return;
    // Only sets parameters (8 data bits, no parity, one stop bit, no flow control); they take
    // effect when OpenCOM opens the port.
    m_serial->setPortName(portName);
    m_serial->setBaudRate(kOsBaudRate);
    m_serial->setDataBits(QSerialPort::Data8);
    m_serial->setParity(QSerialPort::NoParity);
    m_serial->setStopBits(QSerialPort::OneStop);
    m_serial->setFlowControl(QSerialPort::NoFlowControl);
}

QString KelvixAPI::CommPort() const
{
    return m_serial ? m_serial->portName() : QString();
}

bool KelvixAPI::OpenCOM()
{
    if (isStopped())
        return false;
    // The mode is set before the checks, so later sends and closes take the serial path even when
    // opening fails.
    m_linkMode = kCom;
    const QString title = QStringLiteral("Open COM port error!");
    if (!m_serial) {
        m_core.platform.prompter.plain(QStringLiteral("No serial port."), title);
        return false;
    }
    if (!m_serial->open(QIODevice::ReadWrite)) {
        m_core.platform.prompter.plain(m_serial->errorString(), title);
        return false;
    }
    return promptAfterOpen(title);
}

// The prompt test that ends OpenCOM and Connect: a link that failed on the way reports its own
// failure under the caller's title; a controller that gave no prompt gets the no-prompt message.
bool KelvixAPI::promptAfterOpen(const QString &title)
{
    // Cleared so that only a failure recorded during this prompt test is reported.
    m_linkFailure.clear();
    if (promptTest())
        return true;
    if (isStopped())   // the window went away meanwhile: nobody to tell
        return false;
    if (!m_linkFailure.isEmpty()) {
        m_core.platform.prompter.plain(m_linkFailure, title);
        return false;
    }
    showNoPrompt();
    return false;
}

void KelvixAPI::CloseCOM()
{
    if (m_serial && m_serial->isOpen())
        m_serial->close();
}

bool KelvixAPI::Connect(const platform::IpAddress &ip)
{
    if (isStopped())
        return false;
    m_linkMode = kUdp;
    const QString title = QStringLiteral("Connect error!");
    if (!m_udp) {
        m_core.platform.prompter.plain(QStringLiteral("No UDP socket."), title);
        return false;
    }
    // Closing first lets a repeated Connect rebind from an unbound socket.
    m_udp->close();
    // Never shared: a second program on the port would take the controller's replies.
    if (!m_udp->bind(m_localAddress, m_localPort, QAbstractSocket::DontShareAddress)) {
        m_core.platform.prompter.plain(m_udp->errorString(), title);
        return false;
    }
    // Replies are accepted only from this host, on m_remotePort (see isFromController).
    m_remoteHost = ip.toHostAddress();
    return promptAfterOpen(title);
}

void KelvixAPI::DisConnect()
{
    if (m_udp)
        m_udp->close();
}

bool KelvixAPI::promptTest()
{
    // An empty command makes the OS answer with its prompt; any reply holding '>' passes. On
    // failure the link is closed, so isLinkOpen is false afterwards.
    if (SendCommand(QString()).contains(QLatin1Char('>')))
        return true;
    if (m_linkMode == kCom)
        CloseCOM();
    else
        DisConnect();
    return false;
}

void KelvixAPI::showNoPrompt()
{
    m_core.platform.prompter.critical(
        m_core.Lng_Getkey(QStringLiteral("Message"),
                          QStringLiteral("Connect_error_Please_ensure_the_controller_is_under_initial_mode")),
        QStringLiteral("Error!"));
}

QString KelvixAPI::SendCommand(const QString &cmd)
{
    if (!isSendable(cmd) || isStopped())
        return {};
    const QByteArray request = cmd.toLatin1() + '\r';
    // The running flag is cleared before sending, even if the send then fails, so Stop does not
    // send "quit" again.
    if (cmd == QLatin1String("quit"))
        m_serviceRunning = false;
    // Whatever else came in the reply time (a late reply to an earlier command, a repeat) answers
    // no command.
    if (m_linkMode == kCom)
        return replyTo(cmd, sendSerial(request));
    if (m_linkMode == kUdp)
        return replyTo(cmd, sendUdp(request));
    return {};
}

int KelvixAPI::remainingMs() const
{
    // Reply time left since m_sendTick started, never negative: a timeout of 300 ms with 120 ms
    // elapsed gives 180.
    return int(std::max<qint64>(0, m_timeout - m_sendTick.elapsed()));
}

QString KelvixAPI::sendSerial(const QByteArray &request)
{
    if (!m_serial || !m_serial->isOpen())
        return {};
    // What came before the command belongs to no reply of ours.
    m_serial->readAll();
    // readAll empties what Qt has buffered, and clear drops input still waiting at the driver.
    m_serial->clear(QSerialPort::Input);

    QByteArray reply;
    bool failed = false;
    // The connections are tied to this local object, so they are cut when it goes out of scope and
    // the lambdas that capture locals by reference never run after return.
    QObject context;
    QObject::connect(m_serial, &QSerialPort::readyRead, &context,
                     [&] { reply += m_serial->readAll(); });
    QObject::connect(m_serial, &QSerialPort::errorOccurred, &context,
                     [&](QSerialPort::SerialPortError error) { failed = failed || isLinkFailure(error); });

    // A short write counts as a link failure and skips the wait.
    if (m_serial->write(request) != request.size())
        failed = true;
    m_serial->flush();
    // The reply time is counted from after the flush.
    m_sendTick.start();
    if (!failed) {
        const QPointer<QSerialPort> port = m_serial;
        // Data arrives through the readyRead connection while waiting; the wait runs for the
        // remaining reply time unless `failed` turns true, and it also watches errorOccurred,
        // aboutToClose and m_stop.
        platform::Wait wait(m_stop);
        wait.wakeOn(m_serial, &QSerialPort::errorOccurred).closeOn(m_serial, &QIODevice::aboutToClose);
        wait.until([&] { return failed; }, remainingMs());
        // The QPointer turns null when the port object is destroyed, and m_serial would dangle
        // otherwise.
        if (!port) {   // its owner went away meanwhile
            m_serial = nullptr;
            return QString::fromLatin1(reply);
        }
    }
    // Picks up bytes that came in after the last readyRead.
    if (m_serial->isOpen())
        reply += m_serial->readAll();
    // The error text is kept for promptAfterOpen and the port is closed, so isLinkOpen turns false
    // and later sends return empty.
    if (failed && m_serial->isOpen()) {
        m_linkFailure = m_serial->errorString();
        m_serial->close();
    }
    return QString::fromLatin1(reply);
}

QString KelvixAPI::sendUdp(const QByteArray &request)
{
    if (!m_udp || m_udp->state() != QAbstractSocket::BoundState)
        return {};
    // What came before the command belongs to no reply of ours.
    while (m_udp->hasPendingDatagrams())
        m_udp->receiveDatagram();
    // On a short write the error is kept but the socket stays bound.
    if (m_udp->writeDatagram(request, m_remoteHost, m_remotePort) != request.size()) {
        m_linkFailure = m_udp->errorString();
        return {};
    }
    m_sendTick.start();
    return DataArr();
}

bool KelvixAPI::isFromController(const QHostAddress &sender, quint16 port) const
{
    if (port != m_remotePort)
        return false;
    bool ok = false;
    // toIPv4Address also accepts an IPv4-mapped IPv6 sender, so such a sender matches a plain IPv4
    // host; other addresses are compared with isEqual.
    const quint32 v4 = sender.toIPv4Address(&ok);
    return ok ? v4 == m_remoteHost.toIPv4Address() : sender.isEqual(m_remoteHost);
}

QString KelvixAPI::DataArr()
{
    // With no positive reply time there is no wait at all and the result is empty, even when
    // datagrams are pending.
    if (m_timeout <= 0)
        return {};
    QByteArray reply;
    // Every datagram counts, also one equal to the one before it.
    const auto take = [&] {
        // Datagrams from other senders are read and dropped; the loop ends early if the socket
        // leaves the bound state.
        while (m_udp->state() == QAbstractSocket::BoundState && m_udp->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_udp->receiveDatagram();
            if (isFromController(datagram.senderAddress(), quint16(datagram.senderPort())))
                reply += datagram.data();
        }
    };
    QObject context;
    QObject::connect(m_udp, &QUdpSocket::readyRead, &context, take);
    // Collects what arrived between the send and the connection.
    take();
    const QPointer<QUdpSocket> socket = m_udp;
    platform::Wait wait(m_stop);
    wait.wakeOn(m_udp, &QAbstractSocket::stateChanged);
    // Waits out the remaining reply time unless the socket leaves BoundState or m_stop aborts.
    wait.until([&] { return m_udp->state() != QAbstractSocket::BoundState; }, remainingMs());
    if (!socket) {   // its owner went away meanwhile
        m_udp = nullptr;
        return QString::fromLatin1(reply);
    }
    // Takes whatever arrived after the last readyRead.
    take();
    return QString::fromLatin1(reply);
}

bool KelvixAPI::sendSetting(const QString &command)
{
    // True only means the command was sent; the reply is ignored, so a value the OS refuses still
    // gives true.
    if (!isSendable(command) || isStopped() || !isLinkOpen())
        return false;
    SendCommand(command);
    return true;
}

namespace {

QString withValue(const char *command, const QString &value)
{
    return QLatin1String(command) + QLatin1Char(' ') + value;
}

} // namespace

bool KelvixAPI::SetDate(const QString &d) { return sendSetting(withValue("date", d)); }
bool KelvixAPI::SetTime(const QString &t) { return sendSetting(withValue("time", t)); }
bool KelvixAPI::SetIP(const QString &v) { return sendSetting(withValue("ip", v)); }
bool KelvixAPI::SetMask(const QString &v) { return sendSetting(withValue("mask", v)); }
bool KelvixAPI::SetGateway(const QString &v) { return sendSetting(withValue("gateway", v)); }
bool KelvixAPI::SetIP2(const QString &v) { return sendSetting(withValue("ip2", v)); }
bool KelvixAPI::SetMask2(const QString &v) { return sendSetting(withValue("mask2", v)); }
bool KelvixAPI::SetGateway2(const QString &v) { return sendSetting(withValue("gateway2", v)); }

bool KelvixAPI::SetDiskSize(qint16 a, qint16 b)
{
    // For example, 4 and 2 give "disksize 4 2".
    return sendSetting(QStringLiteral("disksize %1 %2").arg(a).arg(b));
}

bool KelvixAPI::SetReserved(qint16 n)
{
    return sendSetting(QStringLiteral("reserve %1").arg(n));
}

bool KelvixAPI::EraseDisk() { return sendSetting(QStringLiteral("del /y")); }
bool KelvixAPI::EraseDiskB() { return sendSetting(QStringLiteral("delb /y")); }
bool KelvixAPI::Reset() { return sendSetting(QStringLiteral("reset")); }

std::optional<QString> KelvixAPI::GetIP() { return readAddressReply(SendCommand(QStringLiteral("ip"))); }
std::optional<QString> KelvixAPI::GetMask() { return readAddressReply(SendCommand(QStringLiteral("mask"))); }
std::optional<QString> KelvixAPI::GetGateway() { return readAddressReply(SendCommand(QStringLiteral("gateway"))); }
std::optional<QString> KelvixAPI::GetIP2() { return readAddressReply(SendCommand(QStringLiteral("ip2"))); }
std::optional<QString> KelvixAPI::GetMask2() { return readAddressReply(SendCommand(QStringLiteral("mask2"))); }
std::optional<QString> KelvixAPI::GetGateway2() { return readAddressReply(SendCommand(QStringLiteral("gateway2"))); }
std::optional<QDate> KelvixAPI::GetDate() { return readDateReply(SendCommand(QStringLiteral("date"))); }
std::optional<QTime> KelvixAPI::GetTime() { return readTimeReply(SendCommand(QStringLiteral("time"))); }

std::array<qint16, 3> KelvixAPI::GetDiskSize()
{
    return parseDiskSizeReply(SendCommand(QStringLiteral("disksize")));
}

std::optional<QList<DiskFileInfo>> KelvixAPI::GetFileList()
{
    // A listing cut short, or none at all, is no list: "No file in list" would say the disk is empty.
    const QString reply = SendCommand(QStringLiteral("dir"));
    // Only a reply that ends with the prompt is parsed.
    if (!reply.endsWith(u'>'))
        return std::nullopt;
    return parseFileListReply(reply);
}

std::optional<QString> KelvixAPI::GetMAC()
{
    const QString reply = SendCommand(QStringLiteral("mac"));
    // An empty reply is not parsed, and only a complete MAC is returned.
    const QString mac = reply.isEmpty() ? QString() : parseNamedValueReply(reply).trimmed();
    if (!isCompleteMac(mac))
        return std::nullopt;
    return mac;
}

std::optional<DiskFileInfo> KelvixAPI::GetFreeSpace()
{
    // A lost, late or cut listing tells no free space: it is not read as 0.
    const QString reply = SendCommand(QStringLiteral("dir"));
    // The reply needs both the final prompt and the words "free space".
    if (!reply.endsWith(u'>') || !reply.contains(QLatin1String("free space"), Qt::CaseInsensitive))
        return std::nullopt;
    return parseFreeSpaceReply(reply);
}

std::optional<QList<InfoItem>> KelvixAPI::GetInfo()
{
    // Only the disksize reply is required; the "ver" reply is parsed as it comes.
    QList<InfoItem> items = parseVerInfo(SendCommand(QStringLiteral("ver")));
    const std::optional<std::array<qint16, 3>> disks = parseDiskSizeDigits(SendCommand(QStringLiteral("disksize")));
    if (!disks)
        return std::nullopt;
    const char *diskNames[] = {"Disk A", "Disk B", "Reserved"};
    for (std::size_t i = 0; i < disks->size(); ++i)
        items << InfoItem{QLatin1String(diskNames[i]), QString::number((*disks)[i] * 64) + QStringLiteral(" K")};
    // A missing date or time shows as these fixed defaults instead of failing the whole list.
    const QString date = GetDate().value_or(QDate(1000, 1, 1)).toString(QStringLiteral("yyyy/MM/dd"));
    const QString time = GetTime().value_or(QTime(0, 0)).toString(QStringLiteral("HH:mm:ss"));
    items << InfoItem{QStringLiteral("Datetime"), date + u' ' + time};

    // "diag" is sent before the setcom queries but parsed after them, so its items follow the COM
    // items.
    const QString diag = SendCommand(QStringLiteral("diag"));
    for (int port = 1; port <= 4; ++port) {
        items << InfoItem{QStringLiteral("COM%1").arg(port),
                          parseSetcomReply(SendCommand(QStringLiteral("setcom %1").arg(port)))};
    }
    items << parseDiagInfo(diag);
    items << InfoItem{QStringLiteral("Alias"), parseNamedValueReply(SendCommand(QStringLiteral("alias")))};
    const QString none = QStringLiteral("0.0.0.0");
    items << InfoItem{QStringLiteral("IP"), GetIP().value_or(none)}
          << InfoItem{QStringLiteral("Mask"), GetMask().value_or(none)}
          << InfoItem{QStringLiteral("Gateway"), GetGateway().value_or(none)};
    items << InfoItem{QStringLiteral("MAC"), parseNamedValueReply(SendCommand(QStringLiteral("mac")))};
    items << InfoItem{QStringLiteral("IP2"), GetIP2().value_or(QString())}
          << InfoItem{QStringLiteral("Mask2"), GetMask2().value_or(QString())}
          << InfoItem{QStringLiteral("Gateway2"), GetGateway2().value_or(QString())};
    // A link that went away on the way left the later items at their defaults, not the OS's values.
    if (isStopped() || !isLinkOpen())
        return std::nullopt;
    return items;
}

} // namespace rigwell::maintenance
