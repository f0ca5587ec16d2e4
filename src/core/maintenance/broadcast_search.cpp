#include "core/maintenance/broadcast_search.h"

#include "core/maintenance/kelvix_replies.h"

#include "core/app/core_context.h"
#include "core/platform/ip_address.h"
#include "core/platform/wait.h"

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QUdpSocket>

#include <algorithm>
#include <functional>

namespace rigwell::maintenance {

namespace {

const QString kNotAnswered = QStringLiteral("N/A");

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    bool okA = false;
    bool okB = false;
    const quint32 v4a = a.toIPv4Address(&okA);
    const quint32 v4b = b.toIPv4Address(&okB);
    if (okA && okB)
        return v4a == v4b;
    return a.isEqual(b);
}

// Everything one sender answered to one command: each of its datagrams in arrival order, each
// followed by a CR, so a value at the very end of a datagram still ends at a line end.
struct SenderAnswer
{
    QHostAddress sender;
    QString text;
};

QList<SenderAnswer> bySender(const BroadcastReplies &replies)
{
    QList<SenderAnswer> answers;
    for (const BroadcastDatagram &d : replies) {
        const auto it = std::find_if(answers.begin(), answers.end(),
                                     [&](const SenderAnswer &a) { return sameAddress(a.sender, d.sender); });
        SenderAnswer &answer = it != answers.end() ? *it : answers.emplace_back(SenderAnswer{d.sender, {}});
        answer.text += QString::fromLatin1(d.data) + QLatin1Char('\r');
    }
    return answers;
}

// The value behind `marker` up to the next CR; nothing without either.
std::optional<QString> behind(const QString &text, const QString &marker,
                              Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    const qsizetype at = text.indexOf(marker, 0, cs);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + marker.size();
    const qsizetype end = text.indexOf(QLatin1Char('\r'), start);
    if (end < 0)
        return std::nullopt;
    return text.mid(start, end - start);
}

std::optional<QString> addressOf(const QString &text)
{
    for (const QString &line : text.split(QLatin1Char('\r'))) {
        const qsizetype at = line.indexOf(QLatin1String("ip="), 0, Qt::CaseInsensitive);
        if (at >= 0)
            return line.mid(at + 3);
    }
    return std::nullopt;
}

std::optional<QString> aliasOf(const QString &text)
{
    return behind(text, QStringLiteral("as="));
}

std::optional<QString> maskOf(const QString &text)
{
    return behind(text.toLower(), QStringLiteral("mask="));
}

std::optional<QString> gatewayOf(const QString &text)
{
    return behind(text, QStringLiteral("way="));
}

std::optional<QString> macOf(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 2)
        return std::nullopt;
    const QString mac = text.mid(colon - 2, 17);
    if (mac.contains(QLatin1Char('\r')) || mac.contains(QLatin1Char('\n')))
        return std::nullopt;
    return mac;
}

using Extractor = std::function<std::optional<QString>(const QString &)>;

// One field of one device from the answers to the field's command.
QString fieldOf(const QList<SenderAnswer> &answers, const QString &word, const QHostAddress &device,
                const Extractor &extract)
{
    const bool anyHoldsWord = std::any_of(answers.cbegin(), answers.cend(), [&](const SenderAnswer &a) {
        return a.text.contains(word, Qt::CaseInsensitive);
    });
    if (!anyHoldsWord)
        return {};
    const auto it = std::find_if(answers.cbegin(), answers.cend(),
                                 [&](const SenderAnswer &a) { return sameAddress(a.sender, device); });
    if (it == answers.cend())
        return kNotAnswered;
    return extract(it->text).value_or(kNotAnswered);
}

// Only our own commands and checked arguments go out: one byte per character, no line end.
bool isSendable(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() <= 0xFF && c != u'\r' && c != u'\n';
    });
}

} // namespace

QList<BrdDeviceInfo> brdDevices(const BroadcastReplies &ip, const BroadcastReplies &alias,
                                const BroadcastReplies &mask, const BroadcastReplies &gateway,
                                const BroadcastReplies &mac)
{
    const QList<SenderAnswer> aliases = bySender(alias);
    const QList<SenderAnswer> masks = bySender(mask);
    const QList<SenderAnswer> gateways = bySender(gateway);
    const QList<SenderAnswer> macs = bySender(mac);
    QList<BrdDeviceInfo> devices;
    for (const SenderAnswer &answer : bySender(ip)) {
        const std::optional<QString> address = addressOf(answer.text);
        if (!address)
            continue;
        BrdDeviceInfo device;
        device.IP = *address;
        device.Alias = fieldOf(aliases, QStringLiteral("alias"), answer.sender, aliasOf);
        device.Mask = fieldOf(masks, QStringLiteral("mask"), answer.sender, maskOf);
        device.Gateway = fieldOf(gateways, QStringLiteral("gateway"), answer.sender, gatewayOf);
        device.MAC = fieldOf(macs, QStringLiteral("mac"), answer.sender, macOf);
        devices.append(device);
    }
    return devices;
}

BrdDeviceInfo noDeviceRow()
{
    BrdDeviceInfo row;
    row.IP = kNotAnswered;
    return row;
}

bool isCompleteMac(const QString &mac)
{
    static const QRegularExpression complete(
        QStringLiteral("\\A[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}\\z"));
    return complete.match(mac).hasMatch();
}

QString setIpRefusal(const QList<BrdDeviceInfo> &listed, int chosen)
{
    if (chosen < 0 || chosen >= listed.size())
        return QStringLiteral("No controller is chosen.");
    const BrdDeviceInfo &device = listed[chosen];
    if (!isCompleteMac(device.MAC))
        return QStringLiteral("The IP address can only be set for a controller whose complete MAC "
                              "address is known (six hex groups such as 00:0D:E0:12:34:56); this "
                              "row shows \"%1\".")
            .arg(device.MAC);
    const QString tail = device.MAC.right(8);
    QStringList alike;
    QStringList unread;
    for (int i = 0; i < listed.size(); ++i) {
        const BrdDeviceInfo &other = listed[i];
        if (i == chosen)
            continue;
        if (!isCompleteMac(other.MAC))
            unread << QStringLiteral("%1 (MAC \"%2\")").arg(other.IP, other.MAC);
        else if (other.MAC.right(8).compare(tail, Qt::CaseInsensitive) == 0)
            alike << QStringLiteral("%1 (MAC %2)").arg(other.IP, other.MAC);
    }
    // A MAC that could not be read may end alike: the command could reach that controller too.
    if (alike.isEmpty() && !unread.isEmpty())
        return QStringLiteral("The IP address of %1 (MAC %2) cannot be set here: the MAC address of %3 "
                              "could not be read, so it may end in %4 as well and take the new address too.")
            .arg(device.IP, device.MAC, unread.join(QStringLiteral(", ")), tail);
    if (alike.isEmpty())
        return {};
    return QStringLiteral("The IP address of %1 (MAC %2) cannot be set here: %3 ends its MAC in %4 "
                          "as well and would take the new address too.")
        .arg(device.IP, device.MAC, alike.join(QStringLiteral(", ")), tail);
}

BroadcastReplies answersTo(const QString &cmd, const BroadcastReplies &replies)
{
    QList<QHostAddress> senders;
    QList<QByteArray> received;
    for (const BroadcastDatagram &datagram : replies) {
        qsizetype at = senders.indexOf(datagram.sender);
        if (at < 0) {
            senders.append(datagram.sender);
            received.append(QByteArray());
            at = senders.size() - 1;
        }
        received[at] += datagram.data;
    }
    BroadcastReplies answers;
    for (qsizetype i = 0; i < senders.size(); ++i) {
        const QString reply = replyTo(cmd, QString::fromLatin1(received[i]));
        if (!reply.isEmpty())
            answers.append({senders[i], reply.toLatin1()});
    }
    return answers;
}

SetIpArgument setIpArgument(const QString &newIp, const QList<BrdDeviceInfo> &listed, int chosen,
                            const platform::IpNetworks &pcNetworks)
{
    const QString refusal = setIpRefusal(listed, chosen);
    if (!refusal.isEmpty())
        return {.refusal = refusal};
    const std::optional<platform::IpAddress> address =
        platform::parseIpAddress(newIp, platform::AddressUse::Host, pcNetworks);
    if (!address)
        return {.refusal = platform::refusedAddressText(kNewIpBoxName, newIp, platform::AddressUse::Host, pcNetworks)};
    // Two holders of one address: the next search shows one of them, and neither answers reliably.
    const QString lead = QStringLiteral("%1 \"%2\" cannot be used.\r\n").arg(kNewIpBoxName, newIp);
    if (platform::isPcAddress(address->toIPv4(), pcNetworks))
        return {.refusal = lead + QStringLiteral("The PC holds this address.")};
    for (const BrdDeviceInfo &device : listed) {
        const auto held = platform::parseIpAddress(device.IP, platform::AddressUse::Bound);
        if (held && *held == *address)
            return {.refusal = lead + QStringLiteral("The controller %1 (MAC %2) in the list holds this address.")
                                   .arg(device.IP, device.MAC)};
    }
    return {.argument = address->toString() + QStringLiteral(" /") + listed[chosen].MAC.right(8),
            .oldIp = listed[chosen].IP,
            .newIp = address->toString()};
}

bool setIpConfirmed(const SetIpArgument &arg, const BroadcastReplies &answers)
{
    const auto bound = [](const QString &text) { return platform::parseIpAddress(text, platform::AddressUse::Bound); };
    const auto oldIp = bound(arg.oldIp);
    const auto newIp = bound(arg.newIp);
    if (!newIp)
        return false;
    return std::any_of(answers.cbegin(), answers.cend(), [&](const BroadcastDatagram &answer) {
        bool ok = false;
        const quint32 sender = answer.sender.toIPv4Address(&ok);
        if (!ok || !((oldIp && sender == oldIp->toIPv4()) || sender == newIp->toIPv4()))
            return false;
        const std::optional<QString> held = readAddressReply(QString::fromLatin1(answer.data));
        const auto heldIp = held ? bound(*held) : std::nullopt;
        return heldIp && *heldIp == *newIp;
    });
}

QString setIpNotConfirmedText(const SetIpArgument &arg)
{
    return QStringLiteral("No controller answered the new IP address %1: %2 keeps its address, and no reset was sent.")
        .arg(arg.newIp, arg.oldIp);
}

BroadcastSearch::BroadcastSearch(CoreContext &core, const BroadcastSettings &settings)
    : m_core(core), m_settings(settings), m_socket(std::make_unique<QUdpSocket>())
{
}

BroadcastSearch::~BroadcastSearch() = default;

bool BroadcastSearch::open()
{
    m_socket->close();
    m_error.clear();
    // Not shared: while the alias service holds the port, its answers are not ours to take.
    if (m_socket->bind(m_settings.localAddress, m_settings.localPort, QAbstractSocket::DontShareAddress))
        return true;
    m_error = QStringLiteral("The search cannot use local UDP port %1: %2")
                  .arg(m_settings.localPort)
                  .arg(m_socket->errorString());
    return false;
}

void BroadcastSearch::close()
{
    m_socket->close();
}

std::optional<QList<BrdDeviceInfo>> BroadcastSearch::BrdSearch()
{
    m_stopped = false;
    if (!open())
        return std::nullopt;
    const BroadcastReplies ip = BrdSendCommand(QStringLiteral("ip"));
    QList<BrdDeviceInfo> devices;
    if (!brdDevices(ip, {}, {}, {}, {}).isEmpty()) {
        const BroadcastReplies alias = BrdSendCommand(QStringLiteral("alias"));
        const BroadcastReplies mask = BrdSendCommand(QStringLiteral("mask"));
        const BroadcastReplies gateway = BrdSendCommand(QStringLiteral("gateway"));
        const BroadcastReplies mac = BrdSendCommand(QStringLiteral("mac"));
        devices = brdDevices(ip, alias, mask, gateway, mac);
    }
    close();
    if (m_stopped) {
        m_error = QStringLiteral("The search was stopped.");
        return std::nullopt;
    }
    if (devices.isEmpty())
        devices.append(noDeviceRow());
    return devices;
}

bool BroadcastSearch::BrdSetIP(const QString &newIp, const QList<BrdDeviceInfo> &listed, int chosen)
{
    return BrdSetIP(setIpArgument(newIp, listed, chosen, m_core.pcNetworks ? m_core.pcNetworks() : platform::IpNetworks{}));
}

bool BroadcastSearch::BrdSetIP(const SetIpArgument &arg)
{
    m_stopped = false;
    if (arg.argument.isEmpty()) {
        m_error = arg.refusal;
        return false;
    }
    if (!open())
        return false;
    // Without the controller's word the list would show an address nobody holds.
    if (!setIpConfirmed(arg, BrdSendCommand(QStringLiteral("ip ") + arg.argument))) {
        close();
        if (!m_stopped)
            m_error = setIpNotConfirmedText(arg);
        return false;
    }
    BrdSendCommand(QStringLiteral("reset"));
    // The pause ends early when the socket closes (Stop).
    QUdpSocket *socket = m_socket.get();
    platform::Wait wait(m_core.abort);
    wait.wakeOn(socket, &QAbstractSocket::stateChanged);
    wait.until([socket] { return socket->state() != QAbstractSocket::BoundState; }, m_settings.setIpPauseMs);
    close();
    return true;
}

void BroadcastSearch::Stop()
{
    m_stopped = true;
    close();
}

BroadcastReplies BroadcastSearch::BrdSendCommand(const QString &cmd)
{
    if (m_stopped || m_socket->state() != QAbstractSocket::BoundState || !isSendable(cmd)
        || m_core.abort.isAborted())
        return {};
    const QByteArray request = cmd.toLatin1() + '\r';
    // What came before the command (a late answer to the one before) answers no command.
    while (m_socket->hasPendingDatagrams())
        m_socket->receiveDatagram();
    if (m_socket->writeDatagram(request, m_settings.broadcastAddress, m_settings.remotePort) != request.size()) {
        m_core.platform.prompter.plain(QStringLiteral("Send to broadcast error. ") + m_socket->errorString());
        return {};
    }
    return answersTo(cmd, BrdDataArr());
}

BroadcastReplies BroadcastSearch::BrdDataArr()
{
    BroadcastReplies replies;
    if (m_settings.replyMs <= 0)
        return replies;
    QUdpSocket *socket = m_socket.get();
    // Every datagram from an OS port counts, also one equal to the one before it.
    const auto take = [&] {
        while (socket->state() == QAbstractSocket::BoundState && socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            if (datagram.isValid() && datagram.senderPort() == m_settings.remotePort)
                replies.append({datagram.senderAddress(), datagram.data()});
        }
    };
    QObject context;
    QObject::connect(socket, &QUdpSocket::readyRead, &context, take);
    platform::Wait wait(m_core.abort);
    wait.wakeOn(socket, &QAbstractSocket::stateChanged);
    wait.until([&] { return socket->state() != QAbstractSocket::BoundState; }, m_settings.replyMs);
    take();
    return replies;
}

} // namespace rigwell::maintenance
