#include "core/maintenance/block_upload.h"

#include "core/app/core_context.h"
#include "core/maintenance/kelvix_api.h"
#include "core/modbus/checksums.h"
#include "core/platform/wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QPointer>
#include <QSerialPort>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace rigwell::maintenance {

namespace {

void putLe16(QByteArray &block, int at, quint16 value)
{
    block[at] = char(value & 0xFF);
    block[at + 1] = char(value >> 8);
}

// Length and payload are in place; the CRC goes into the last two bytes, high byte first.
void sealBlock(QByteArray &block)
{
    const quint16 crc = modbus::crc16Xmodem(QByteArrayView(block).first(kBlockSize - 2));
    block[kBlockSize - 2] = char(crc >> 8);
    block[kBlockSize - 1] = char(crc & 0xFF);
}

const QString kCom = QStringLiteral("COM");
const QString kUdp = QStringLiteral("UDP");

} // namespace

QByteArray headerBlock(const QString &name, quint32 length, const QDateTime &modified)
{
    QByteArray block(kBlockSize, '\0');
    putLe16(block, 0, kHeaderPayload);
    const QString shown = name.right(kHeaderNameLength);
    for (int i = 0; i < shown.size(); ++i)
        block[2 + i] = char(shown.at(i).unicode() & 0xFF);
    // Byte 14 stays 0.
    block[15] = char(length & 0xFF);
    block[16] = char((length >> 8) & 0xFF);
    block[17] = char((length >> 16) & 0xFF);
    block[18] = char((length >> 24) & 0xFF);
    const QDate date = modified.date();
    const QTime time = modified.time();
    const int fields[] = {date.year() - kFirstUploadYear, date.month(), date.day(),
                          time.hour(), time.minute(), time.second()};
    for (int i = 0; i < 6; ++i)
        putLe16(block, 19 + 2 * i, quint16(fields[i]));
    sealBlock(block);
    return block;
}

QByteArray dataBlock(QByteArrayView file, int index)
{
    QByteArray block(kBlockSize, '\0');
    const qsizetype from = qsizetype(index - 1) * kBlockPayload;
    const QByteArrayView payload = file.sliced(from, std::min<qsizetype>(kBlockPayload, file.size() - from));
    putLe16(block, 0, quint16(payload.size()));
    std::copy(payload.begin(), payload.end(), block.begin() + 2);
    sealBlock(block);
    return block;
}

int blockCount(qint64 length)
{
    return int(1 + (length + kBlockPayload - 1) / kBlockPayload);
}

std::variant<UploadFile, QString> readUploadFile(const QString &path)
{
    const QString unreadable = QStringLiteral("File did not upload, it cannot be read !");
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return unreadable;
    if (info.size() > kMaxUploadLength)
        return QStringLiteral("File did not upload, it is larger than %1 bytes !").arg(kMaxUploadLength);
    const QDateTime modified = info.lastModified();
    const int year = modified.date().year();
    if (!modified.isValid() || year < kFirstUploadYear || year > kLastUploadYear)
        return QStringLiteral("File did not upload, its date is not within %1 to %2 !")
            .arg(kFirstUploadYear)
            .arg(kLastUploadYear);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable;
    UploadFile result{info.fileName(), file.readAll(), modified};
    // The length in the header is the one sent: a file that changed while read is refused.
    if (file.error() != QFileDevice::NoError || result.data.size() != info.size())
        return unreadable;
    return result;
}

QString uploadNameRefusal(const QString &name)
{
    if (name.size() > kHeaderNameLength)
        return QStringLiteral("File did not upload: the controller keeps file names of at most %1 characters, "
                              "\"%2\" has %3. Rename the file and choose it again.")
            .arg(kHeaderNameLength)
            .arg(name)
            .arg(name.size());
    for (const QChar c : name) {
        if (c.unicode() > 0x20 && c.unicode() < 0x7F && c != u'>')
            continue;
        const QString shown = c.isPrint() && !c.isSpace() ? QString(c) : QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        return QStringLiteral("File did not upload: the controller's file names hold only plain ASCII letters, digits "
                              "and signs, without blanks and \">\"; \"%1\" holds \"%2\". Rename the file and choose it "
                              "again.")
            .arg(name, shown);
    }
    return {};
}

namespace upload_text {
QString finished(int blocks)
{
    return QStringLiteral("Upload finished, upload totally %1 blocks.").arg(blocks);
}
bool isFinished(const QString &result)
{
    return result.startsWith(QStringLiteral("Upload finished, upload totally "));
}
QString error(int block, int total)
{
    return QStringLiteral("Upload error on %1 of %2 blocks.").arg(block).arg(total);
}
QString timeout(int block, int total)
{
    return QStringLiteral("Timeout on %1 of %2 blocks.Please retry.").arg(block).arg(total);
}
} // namespace upload_text

double uploadRatio(int currentBlock, int totalBlock)
{
    if (totalBlock <= 1)
        return 0.0;
    return double(currentBlock) / double(totalBlock - 1);
}

QString percentText(double ratio)
{
    const long percent = std::lround(ratio * 100.0);
    return (percent == 0 ? QString() : QString::number(percent)) + QStringLiteral(" %");
}

QString uploadingText(const QString &path, qint64 size)
{
    return QStringLiteral("Uploading %1, Size: %2 bytes.").arg(path).arg(size);
}

// --- The transfer, part of KelvixAPI ----------------------------------------------------------

// Marks an upload as running; the outermost one starts without a cancel request and leaves none
// behind.
class KelvixAPI::UploadRun
{
public:
    explicit UploadRun(KelvixAPI &api) : m_api(api)
    {
        if (m_api.m_uploadDepth++ == 0)
            m_api.m_uploadCancel.reset();
    }
    ~UploadRun()
    {
        if (--m_api.m_uploadDepth == 0) {
            m_api.m_uploadCancel.reset();
            m_api.m_udpAnswerWait.reset();
        }
    }
    UploadRun(const UploadRun &) = delete;
    UploadRun &operator=(const UploadRun &) = delete;

private:
    KelvixAPI &m_api;
};

void KelvixAPI::CancelUpload()
{
    if (m_uploadDepth > 0)
        m_uploadCancel.request();
}

void KelvixAPI::AbortUpload()
{
    if (m_uploadDepth == 0)
        return;
    m_uploadCancel.request();
    CloseCOM();
    DisConnect();
}

void KelvixAPI::uploadPause(int ms)
{
    platform::Wait wait(m_stop);
    wait.wakeOn(&m_uploadCancel, &UploadCancel::requested);
    wait.until([this] { return m_uploadCancel.isRequested(); }, std::max(ms, 0));
}

// Every upload starts from no blocks, also one whose file is refused.
std::variant<UploadFile, QString> KelvixAPI::startUpload(const QString &path)
{
    m_currentBlock = 0;
    m_totalBlock = 0;
    return readUploadFile(path);
}

QString KelvixAPI::UpLoadFile(const QString &path)
{
    return uploadToDisk(QStringLiteral("load"), path);
}

QString KelvixAPI::UploadFileB(const QString &path)
{
    return uploadToDisk(QStringLiteral("loadb"), path);
}

// "load" (disk A) or "loadb" (disk B), the blocks, and the prompt poll whatever the result.
QString KelvixAPI::uploadToDisk(const QString &command, const QString &path)
{
    UploadRun run(*this);
    auto file = startUpload(path);
    if (auto *refused = std::get_if<QString>(&file))
        return *refused;
    // (A stopped client answers every upload with its cancel.)
    if (const QString refused = uploadNameRefusal(std::get<UploadFile>(file).name);
        !refused.isEmpty() && !isStopped())
        return refused;
    SendCommand(command);
    uploadPause(m_uploadTimes.afterLoadMs);
    const QString result = transferBlocks(std::get<UploadFile>(file));
    promptPoll();
    return result;
}

QString KelvixAPI::UpLoadOSImage(const QString &path)
{
    UploadRun run(*this);
    auto file = startUpload(path);
    if (auto *refused = std::get_if<QString>(&file))
        return *refused;
    SendCommand(QStringLiteral("upload"));
    uploadPause(m_uploadTimes.afterImageCommandMs);
    const UploadFile &image = std::get<UploadFile>(file);
    const QString result = transferBlocks(image);
    // An image that did not arrive whole is never activated.
    if (result == upload_text::finished(blockCount(image.data.size()))) {
        uploadPause(m_uploadTimes.beforeActivateMs);
        SendCommand(QStringLiteral("bios1"));
    }
    return result + QStringLiteral("\r\n") + upload_text::kOsImageHint;
}

QString KelvixAPI::UploadFileData(const QString &path)
{
    UploadRun run(*this);
    auto file = startUpload(path);
    if (auto *refused = std::get_if<QString>(&file))
        return *refused;
    return transferBlocks(std::get<UploadFile>(file));
}

QString KelvixAPI::transferBlocks(const UploadFile &file)
{
    m_currentBlock = 0;
    m_totalBlock = 0;
    if (file.data.isEmpty())
        return upload_text::kEmptyFile;
    const int total = blockCount(file.data.size());
    m_totalBlock = qint16(total);
    for (int index = 0; index < total; ++index) {
        m_currentBlock = qint16(index);
        if (m_uploadCancel.isRequested())
            return upload_text::kCancel;
        const QByteArray block = index == 0
                                     ? headerBlock(file.name, quint32(file.data.size()), file.modified)
                                     : dataBlock(file.data, index);
        BlockAnswer answer = SendCmdFileData(block);
        for (int resends = 0;; ++resends) {
            // One answer per block: a repeat of it is dropped, but a second answer that differs
            // (an ACK and a NAK) leaves unknown which one is this block's.
            if (answer.kind == BlockAnswer::Kind::Byte && !isSoleAnswer(answer))
                return upload_text::error(index + 1, total);
            // A cancel wins over whatever the block got, also over the last block's ACK.
            if (m_uploadCancel.isRequested() || answer.kind == BlockAnswer::Kind::Cancelled)
                return upload_text::kCancel;
            if (answer.kind == BlockAnswer::Kind::NoAnswer)
                return upload_text::timeout(index + 1, total);
            if (answer.kind == BlockAnswer::Kind::LinkClosed)
                return index == 0 ? upload_text::kPortNotOpen : upload_text::kConnectionError;
            if (answer.byte != kBlockNak)
                break;
            if (resends == 2)
                return upload_text::error(index + 1, total);
            answer = SendCmdFileData(block);
        }
        if (answer.byte != kBlockAck)
            return upload_text::error(index + 1, total);
    }
    return upload_text::finished(total);
}

bool KelvixAPI::isSoleAnswer(const BlockAnswer &answer)
{
    QByteArray others = answer.behind;
    // What is queued now came after the answer and before the next block: no answer to that one.
    if (m_linkMode == kCom && m_serial && m_serial->isOpen()) {
        others += m_serial->readAll();
    } else if (m_linkMode == kUdp && m_udp) {
        while (m_udp->state() == QAbstractSocket::BoundState && m_udp->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_udp->receiveDatagram();
            if (isFromController(datagram.senderAddress(), quint16(datagram.senderPort())))
                others += datagram.data();
        }
    }
    return std::all_of(others.cbegin(), others.cend(),
                       [&answer](char c) { return c == '\0' || quint8(c) == answer.byte; });
}

void KelvixAPI::promptPoll()
{
    QElapsedTimer start;
    start.start();
    for (;;) {
        // A link closed meanwhile (the window went away) gives no prompt to wait for.
        if (!isLinkOpen())
            return;
        const qint64 before = start.elapsed();
        if (SendCommand(QString()).contains(QLatin1Char('>')) || before > m_uploadTimes.promptPollMs)
            return;
        if (!platform::pause(m_stop, m_uploadTimes.promptPollPauseMs))
            return;
    }
}

BlockAnswer KelvixAPI::SendCmdFileData(const QByteArray &block)
{
    if (isStopped())
        return {BlockAnswer::Kind::Cancelled, 0};
    if (m_linkMode == kCom)
        return sendBlockSerial(block);
    if (m_linkMode == kUdp)
        return sendBlockUdp(block);
    return {BlockAnswer::Kind::NoAnswer, 0};
}

BlockAnswer KelvixAPI::sendBlockSerial(const QByteArray &block)
{
    if (!m_serial || !m_serial->isOpen())
        return {BlockAnswer::Kind::LinkClosed, 0};
    // What came before the block is no answer to it.
    m_serial->readAll();
    m_serial->clear(QSerialPort::Input);

    QByteArray received;
    bool failed = false;
    QObject context;
    QObject::connect(m_serial, &QSerialPort::readyRead, &context, [&] { received += m_serial->readAll(); });
    QObject::connect(m_serial, &QSerialPort::errorOccurred, &context, [&](QSerialPort::SerialPortError error) {
        failed = failed || error == QSerialPort::ResourceError || error == QSerialPort::ReadError
                 || error == QSerialPort::WriteError;
    });
    if (m_serial->write(block) != block.size())
        return {BlockAnswer::Kind::LinkClosed, 0};
    m_serial->flush();
    m_sendTick.start();

    const QPointer<QSerialPort> port = m_serial;
    platform::Wait wait(m_stop);
    wait.wakeOn(m_serial, &QIODevice::readyRead)
        .wakeOn(m_serial, &QSerialPort::errorOccurred)
        .closeOn(m_serial, &QIODevice::aboutToClose)
        .wakeOn(&m_uploadCancel, &UploadCancel::requested);
    const platform::WaitResult result = wait.until(
        [&] { return !received.isEmpty() || failed || m_uploadCancel.isRequested(); },
        int(std::max<qint64>(0, m_uploadTimes.serialAnswerMs - m_sendTick.elapsed())));
    if (!port) {   // its owner went away meanwhile
        m_serial = nullptr;
        return {BlockAnswer::Kind::LinkClosed, 0};
    }
    // The first byte is the answer, whatever its value.
    if (!received.isEmpty())
        return {BlockAnswer::Kind::Byte, quint8(received.at(0)), received.mid(1)};
    if (failed || result == platform::WaitResult::LinkClosed || !m_serial->isOpen())
        return {BlockAnswer::Kind::LinkClosed, 0};
    if (m_uploadCancel.isRequested() || result == platform::WaitResult::Aborted)
        return {BlockAnswer::Kind::Cancelled, 0};
    return {BlockAnswer::Kind::NoAnswer, 0};
}

namespace {
// A controller on the same host or LAN answers a block within a fraction of a millisecond, less
// than one pass of the event loop costs. So a block's answer is first awaited on the socket
// itself, until the third tick of a kDirectTickUs timer (at least one whole tick, at most
// three), as long as the event loop has run within the last kEventsDueMs: the progress window
// then shows progress 25 times a second and takes Cancel within that time (a turn of the loop
// that repaints it costs about a millisecond). A controller that did not answer in time is
// awaited through the event loop alone for the next kBlocksAfterMiss blocks, so a slow one is
// not waited for twice on every block. The ticks come from one timer per run rather than a
// time-out per wait, whose setting up costs as much as a block's round trip on some machines.
constexpr int kDirectTickUs = 1000;
constexpr int kDirectTicks = 2;
constexpr int kEventsDueMs = 40;
constexpr int kBlocksAfterMiss = 2;
} // namespace

// Waits for the answer byte of one block at a time: the first byte from the controller that is not
// 0x00. Its connections are made once and serve every block of a run; it takes datagrams only
// while a block waits, so nothing outside a wait reads the socket.
class KelvixAPI::UdpAnswerWait
{
public:
    UdpAnswerWait(KelvixAPI &api, QUdpSocket *socket)
        : m_api(api), m_socket(socket), m_wait(api.m_stop)
    {
        // Connected before the wait's own wake-up, so the answer is taken when it checks.
        QObject::connect(socket, &QUdpSocket::readyRead, &m_context, [this] { take(); });
        m_wait.wakeOn(socket, &QIODevice::readyRead)
            .wakeOn(socket, &QAbstractSocket::stateChanged)
            .wakeOn(&api.m_uploadCancel, &UploadCancel::requested);
    }
    ~UdpAnswerWait()
    {
#ifdef Q_OS_LINUX
        if (m_tick >= 0)
            ::close(m_tick);
#endif
    }
    UdpAnswerWait(const UdpAnswerWait &) = delete;
    UdpAnswerWait &operator=(const UdpAnswerWait &) = delete;

    QUdpSocket *socket() const { return m_socket; }
    bool isWaiting() const { return m_armed; }

    BlockAnswer await(int limitMs)
    {
        m_answer.reset();
        m_behind.clear();
        m_armed = true;
        QElapsedTimer waited;
        waited.start();
        if (awaitOnSocket()) {
            m_armed = false;
            return {BlockAnswer::Kind::Byte, *m_answer, m_behind};
        }
        const platform::WaitResult result = m_wait.until(
            [this] {
                return m_answer || m_socket->state() != QAbstractSocket::BoundState
                       || m_api.m_uploadCancel.isRequested();
            },
            int(std::max<qint64>(0, limitMs - waited.elapsed())));
        m_armed = false;
        m_eventsRun.start();
        if (!m_socket) {   // its owner went away meanwhile
            m_api.m_udp = nullptr;
            return {BlockAnswer::Kind::LinkClosed, 0};
        }
        if (m_answer)
            return {BlockAnswer::Kind::Byte, *m_answer, m_behind};
        if (m_socket->state() != QAbstractSocket::BoundState || result == platform::WaitResult::LinkClosed)
            return {BlockAnswer::Kind::LinkClosed, 0};
        if (m_api.m_uploadCancel.isRequested() || result == platform::WaitResult::Aborted)
            return {BlockAnswer::Kind::Cancelled, 0};
        return {BlockAnswer::Kind::NoAnswer, 0};
    }

private:
    // The answer taken on the socket without the event loop; false when it is left to the
    // event loop's wait (events are due, the controller was slow, a cancel, a closed link).
    bool awaitOnSocket()
    {
#ifdef Q_OS_LINUX
        if (!m_eventsRun.isValid() || m_eventsRun.elapsed() >= kEventsDueMs)
            return false;
        if (m_blocksToSkip > 0) {
            --m_blocksToSkip;
            return false;
        }
        if (m_tick < 0 && !startTicking())
            return false;
        int ticks = 0;
        for (;;) {
            if (!m_socket || m_socket->state() != QAbstractSocket::BoundState || m_api.m_uploadCancel.isRequested())
                return false;
            pollfd ready[2] = {{int(m_socket->socketDescriptor()), POLLIN, 0}, {m_tick, POLLIN, 0}};
            if (::ppoll(ready, 2, nullptr, nullptr) < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (ready[0].revents != 0 && !readDirect(ready[0].fd))
                return false;
            if (m_answer)
                return true;
            // The first tick may have come before this wait; between the second and the third
            // lies a whole tick.
            quint64 passed = 0;
            if (ready[1].revents != 0 && ::read(m_tick, &passed, sizeof passed) == sizeof passed)
                ++ticks;
            if (ticks > kDirectTicks) {
                m_blocksToSkip = kBlocksAfterMiss;
                return false;
            }
        }
#else
        return false;
#endif
    }

#ifdef Q_OS_LINUX
    bool startTicking()
    {
        if (m_tickFailed)
            return false;
        m_tick = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        const timespec tick{0, long(kDirectTickUs) * 1000};
        const itimerspec ticking{tick, tick};
        if (m_tick >= 0 && ::timerfd_settime(m_tick, 0, &ticking, nullptr) != 0) {
            ::close(m_tick);
            m_tick = -1;
        }
        m_tickFailed = m_tick < 0;
        return !m_tickFailed;
    }

    // Reads what is queued, two datagrams at most in one call; the answer is the first byte that
    // is not 0x00 from the controller; answer bytes read behind it are kept for the check that it
    // stood alone.
    bool readDirect(int fd)
    {
        constexpr int kDatagrams = 2;
        char data[kDatagrams][1500];
        iovec parts[kDatagrams];
        sockaddr_storage from[kDatagrams];
        mmsghdr messages[kDatagrams] = {};
        for (int i = 0; i < kDatagrams; ++i) {
            parts[i] = {data[i], sizeof data[i]};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_name = &from[i];
            messages[i].msg_hdr.msg_namelen = sizeof from[i];
        }
        const int got = ::recvmmsg(fd, messages, kDatagrams, MSG_DONTWAIT, nullptr);
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        for (int i = 0; i < got; ++i) {
            if (!isFromController(from[i]))
                continue;
            const char *begin = data[i];
            const char *end = begin + std::min<size_t>(messages[i].msg_len, sizeof data[i]);
            const char *byte = std::find_if(begin, end, [](char c) { return c != '\0'; });
            if (byte == end)
                continue;
            if (m_answer)
                m_behind += QByteArray(byte, end - byte);
            else
                m_answer = quint8(*byte);
        }
        return true;
    }

    bool isFromController(const sockaddr_storage &from) const
    {
        if (from.ss_family == AF_INET) {
            const auto &v4 = reinterpret_cast<const sockaddr_in &>(from);
            bool isV4 = false;
            const quint32 controller = m_api.m_remoteHost.toIPv4Address(&isV4);
            return isV4 && ntohs(v4.sin_port) == m_api.m_remotePort && ntohl(v4.sin_addr.s_addr) == controller;
        }
        const QHostAddress sender(reinterpret_cast<const sockaddr *>(&from));
        return m_api.isFromController(sender, ntohs(reinterpret_cast<const sockaddr_in6 &>(from).sin6_port));
    }
#endif

    void take()
    {
        if (!m_armed)
            return;
        while (!m_answer && m_socket->state() == QAbstractSocket::BoundState && m_socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_socket->receiveDatagram();
            if (!m_api.isFromController(datagram.senderAddress(), quint16(datagram.senderPort())))
                continue;
            for (const char c : datagram.data()) {
                if (c != '\0') {
                    m_answer = quint8(c);
                    break;
                }
            }
        }
    }

    KelvixAPI &m_api;
    QPointer<QUdpSocket> m_socket;
    QObject m_context;   // owns the connection to take(); ends with this object
    platform::Wait m_wait;
    std::optional<quint8> m_answer;
    QByteArray m_behind;   // answer bytes read behind m_answer
    bool m_armed = false;
    QElapsedTimer m_eventsRun;   // since the last wait through the event loop
    int m_blocksToSkip = 0;
    int m_tick = -1;   // a timer descriptor that ticks every kDirectTickUs while the run lasts
    bool m_tickFailed = false;
};

void KelvixAPI::UdpAnswerWaitDeleter::operator()(UdpAnswerWait *wait) const
{
    delete wait;
}

BlockAnswer KelvixAPI::sendBlockUdp(const QByteArray &block)
{
    if (!m_udp || m_udp->state() != QAbstractSocket::BoundState)
        return {BlockAnswer::Kind::LinkClosed, 0};
    // A late reply to an earlier command or block is no answer to this one.
    while (m_udp->hasPendingDatagrams())
        m_udp->receiveDatagram();
    if (m_udp->writeDatagram(block, m_remoteHost, m_remotePort) != block.size())
        return {BlockAnswer::Kind::LinkClosed, 0};
    m_sendTick.start();
    return UploadResponse();
}

BlockAnswer KelvixAPI::UploadResponse()
{
    // Nothing is waiting yet (the send drained the socket); an answer that came meanwhile still
    // raises readyRead once the wait runs.
    const int limitMs = int(std::max<qint64>(0, m_uploadTimes.udpAnswerMs - m_sendTick.elapsed()));
    // A run keeps one wait for all its blocks; a block sent outside a run, or while that wait is
    // busy (an upload started from a handler during it), gets its own.
    if (m_uploadDepth > 0 && !(m_udpAnswerWait && m_udpAnswerWait->isWaiting())) {
        if (!m_udpAnswerWait || m_udpAnswerWait->socket() != m_udp)
            m_udpAnswerWait.reset(new UdpAnswerWait(*this, m_udp));
        return m_udpAnswerWait->await(limitMs);
    }
    UdpAnswerWait own(*this, m_udp);
    return own.await(limitMs);
}

} // namespace rigwell::maintenance
