#include "core/maintenance/broadcast_search.h"

#include "core/maintenance/kelvix_replies.h"

#include "core/app/core_context.h"
#include "core/platform/ip_address.h"
#include "core/platform/wait.h"

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTcpSocket>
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
    QStringList parts;   // each datagram (each reply, after answersTo) on its own
};

QList<SenderAnswer> bySender(const BroadcastReplies &replies)
{
    QList<SenderAnswer> answers;
    for (const BroadcastDatagram &d : replies) {
        const auto it = std::find_if(answers.begin(), answers.end(),
                                     [&](const SenderAnswer &a) { return sameAddress(a.sender, d.sender); });
        SenderAnswer &answer = it != answers.end() ? *it : answers.emplace_back(SenderAnswer{d.sender, {}});
        answer.text += QString::fromLatin1(d.data) + QLatin1Char('\r');
        answer.parts << QString::fromLatin1(d.data) + QLatin1Char('\r');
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

// Every reply to `cmd` in one sender's text, in order (two controllers that share an address
// each send their own; a repeat is a reply too). A text without any echo is one reply as it is.
QStringList repliesIn(const QString &cmd, const QString &text)
{
    QStringList replies;
    QString rest = text;
    for (;;) {
        const QString reply = replyTo(cmd, rest);
        if (reply.isEmpty())
            break;
        replies << reply;
        rest = rest.mid(rest.indexOf(reply) + reply.size());
    }
    return replies;
}

// The distinct complete MACs in a sender's answers to "mac", in order (letter case ignored).
QStringList macsOf(const QString &text)
{
    static const QRegularExpression mac(QStringLiteral("[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}"));
    QStringList found;
    for (auto it = mac.globalMatch(text); it.hasNext();) {
        const QString m = it.next().captured(0);
        if (!found.contains(m, Qt::CaseInsensitive))
            found << m;
    }
    return found;
}

// A field of the controllers behind one shared address: the value when every answer of that
// sender gives the same one, else "N/A" (which controller said what cannot be told apart).
QString sharedFieldOf(const QList<SenderAnswer> &answers, const QString &word, const QHostAddress &device,
                      const Extractor &extract)
{
    const QString single = fieldOf(answers, word, device, extract);
    if (single.isEmpty() || single == kNotAnswered)
        return single;
    const auto it = std::find_if(answers.cbegin(), answers.cend(),
                                 [&](const SenderAnswer &a) { return sameAddress(a.sender, device); });
    for (const QString &part : it->parts) {
        if (part.contains(word, Qt::CaseInsensitive) && extract(part).value_or(kNotAnswered) != single)
            return kNotAnswered;
    }
    return single;
}

} // namespace

namespace {

// How many answers one sender gave to `cmd`: each datagram (each reply, after answersTo) that
// opens with the command's echo, and an answer without any echo counts as one.
int answerCount(const QString &cmd, const QList<SenderAnswer> &answers, const QHostAddress &sender)
{
    const auto it = std::find_if(answers.cbegin(), answers.cend(),
                                 [&](const SenderAnswer &a) { return sameAddress(a.sender, sender); });
    if (it == answers.cend())
        return 0;
    const auto echoed = std::count_if(it->parts.cbegin(), it->parts.cend(),
                                      [&](const QString &part) { return !replyTo(cmd, part).isEmpty(); });
    return std::max<int>(1, int(echoed));
}

QString addressText(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

QList<BrdDeviceInfo> brdDevices(const BroadcastReplies &ip, const BroadcastReplies &alias,
                                const BroadcastReplies &mask, const BroadcastReplies &gateway,
                                const BroadcastReplies &mac)
{
    const QList<SenderAnswer> ips = bySender(ip);
    const QList<SenderAnswer> aliases = bySender(alias);
    const QList<SenderAnswer> masks = bySender(mask);
    const QList<SenderAnswer> gateways = bySender(gateway);
    const QList<SenderAnswer> macs = bySender(mac);
    // Every address that sent any answer, in the order of first answers, "ip" first: a
    // controller whose one answer was lost is still there, and still holds its address.
    QList<QHostAddress> senders;
    for (const QList<SenderAnswer> *answers : {&ips, &aliases, &masks, &gateways, &macs}) {
        for (const SenderAnswer &a : *answers) {
            if (std::none_of(senders.cbegin(), senders.cend(), [&](const QHostAddress &s) { return sameAddress(s, a.sender); }))
                senders.append(a.sender);
        }
    }
    const struct
    {
        const char *word;
        const QList<SenderAnswer> *answers;
    } questions[] = {{"ip", &ips}, {"alias", &aliases}, {"mask", &masks}, {"gateway", &gateways}, {"mac", &macs}};
    QList<BrdDeviceInfo> devices;
    for (const QHostAddress &sender : senders) {
        // More than one answer to one question from one address: more than one controller there,
        // whatever their MAC answers (one of them may be lost).
        int answers = 0;
        for (const auto &q : questions)
            answers = std::max(answers, answerCount(QLatin1String(q.word), *q.answers, sender));
        const auto macAnswer = std::find_if(macs.cbegin(), macs.cend(),
                                            [&](const SenderAnswer &a) { return sameAddress(a.sender, sender); });
        const QStringList found = macAnswer == macs.cend() ? QStringList() : macsOf(macAnswer->text);
        const bool shared = answers > 1 || found.size() > 1;
        const auto field = [&](const QList<SenderAnswer> &list, const char *word, const Extractor &extract) {
            return shared ? sharedFieldOf(list, QLatin1String(word), sender, extract)
                          : fieldOf(list, QLatin1String(word), sender, extract);
        };
        BrdDeviceInfo device;
        const QString address = field(ips, "ip", addressOf);
        device.IpNotRead = address.isEmpty() || address == kNotAnswered;
        device.IP = device.IpNotRead ? addressText(sender) : address;
        device.Alias = field(aliases, "alias", aliasOf);
        device.Mask = field(masks, "mask", maskOf);
        device.Gateway = field(gateways, "gateway", gatewayOf);
        device.MAC = fieldOf(macs, QStringLiteral("mac"), sender, macOf);
        if (!shared) {
            devices.append(device);
            continue;
        }
        // One row per MAC read, and one without a MAC for each controller whose MAC was not.
        device.SharedAddress = true;
        for (const QString &m : found) {
            device.MAC = m;
            devices.append(device);
        }
        for (qsizetype extra = found.size(); extra < answers; ++extra) {
            device.MAC = kNotAnswered;
            devices.append(device);
        }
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
    // Several controllers at one address and not every MAC read: the tail may not be unique
    // among them, and which one answers a confirmation cannot be told.
    if (device.SharedAddress) {
        const bool macMissing = std::any_of(listed.cbegin(), listed.cend(), [&](const BrdDeviceInfo &other) {
            return other.SharedAddress && other.IP == device.IP && !isCompleteMac(other.MAC);
        });
        if (macMissing)
            return QStringLiteral("The IP address cannot be set here: more controllers answered at %1 than MAC "
                                  "addresses were read, so which controller the command reaches cannot be told. "
                                  "Search again.")
                .arg(device.IP);
    }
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
        for (const QString &reply : repliesIn(cmd, QString::fromLatin1(received[i])))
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
    // The rule Network Settings apply to a LAN: the new IP with the mask and gateway the
    // controller keeps (a mask not read has no edges to check; a gateway not read, none).
    const QString lead = QStringLiteral("%1 \"%2\" cannot be used.\r\n").arg(kNewIpBoxName, newIp);
    const BrdDeviceInfo &chosenDevice = listed[chosen];
    const auto mask = platform::parseIpAddress(chosenDevice.Mask, platform::AddressUse::Mask);
    const auto gateway =
        mask ? platform::parseIpAddress(chosenDevice.Gateway, platform::AddressUse::Gateway) : std::nullopt;
    const platform::LanFaults faults =
        platform::lanSettingsFaults(*address, mask.value_or(platform::IpAddress::fromIPv4(0xFFFFFFFF)),
                                    gateway.value_or(platform::IpAddress::fromIPv4(0)), pcNetworks);
    if (!faults[0].isEmpty())
        return {.refusal = lead + faults[0]};
    if (!faults[2].isEmpty())
        return {.refusal = lead + QStringLiteral("The controller's gateway %1 would lie outside its new subnet. ")
                                      .arg(chosenDevice.Gateway)
                           + faults[2]
                           + QStringLiteral("\r\nTo move it into another network, connect to it and change its IP, "
                                            "mask and gateway together under Network Settings.")};
    // Two holders of one address: the next search shows one of them, and neither answers reliably.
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

SetIpOutcome setIpOutcome(const SetIpArgument &arg, const BroadcastReplies &answers)
{
    const auto bound = [](const QString &text) { return platform::parseIpAddress(text, platform::AddressUse::Bound); };
    const auto oldIp = bound(arg.oldIp);
    const auto newIp = bound(arg.newIp);
    if (!newIp)
        return {};
    SetIpOutcome outcome;
    for (const BroadcastDatagram &answer : answers) {
        bool ok = false;
        const quint32 sender = answer.sender.toIPv4Address(&ok);
        if (!ok || !((oldIp && sender == oldIp->toIPv4()) || sender == newIp->toIPv4()))
            continue;
        // The answer carries the command's echo, and so the MAC tail only the chosen controller
        // takes (answersTo keeps no other).
        const std::optional<QString> held = readAddressReply(QString::fromLatin1(answer.data));
        const auto heldIp = held ? bound(*held) : std::nullopt;
        if (heldIp && *heldIp == *newIp)
            return {SetIpOutcome::Confirmed, heldIp->toString()};
        if (heldIp)
            outcome = {SetIpOutcome::Refused, heldIp->toString()};
    }
    return outcome;
}

bool setIpConfirmed(const SetIpArgument &arg, const BroadcastReplies &answers)
{
    return setIpOutcome(arg, answers).result == SetIpOutcome::Confirmed;
}

QString setIpNotConfirmedText(const SetIpArgument &arg, const SetIpOutcome &outcome)
{
    if (outcome.result == SetIpOutcome::Refused)
        return QStringLiteral("The controller %1 did not take the new IP address %2: it answered with %3. No reset "
                              "was sent.")
            .arg(arg.oldIp, arg.newIp, outcome.held);
    return QStringLiteral("No answer to the new IP address %1; the controller %2 may have taken %1: search again. "
                          "No reset was sent.")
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
    m_setIpEnd = SetIpEnd::NotSent;
    if (arg.argument.isEmpty()) {
        m_error = arg.refusal;
        return false;
    }
    if (!open())
        return false;
    // Something at the new address already (a controller in normal mode answers no search):
    // two holders of one address.
    if (const auto target = platform::parseIpAddress(arg.newIp, platform::AddressUse::Bound)) {
        const QString answered = probe(*target);
        if (m_stopped) {
            close();
            m_error = setIpStoppedText(arg, SetIpEnd::NotSent);
            return false;
        }
        if (!answered.isEmpty()) {
            close();
            m_error = QStringLiteral("New IP \"%1\" cannot be used: %2 answers there already. Nothing was sent to the "
                                     "controller %3.")
                          .arg(arg.newIp, answered, arg.oldIp);
            return false;
        }
    }
    // Without the controller's word the list would show an address nobody holds.
    const SetIpOutcome outcome = setIpOutcome(arg, BrdSendCommand(QStringLiteral("ip ") + arg.argument));
    if (outcome.result != SetIpOutcome::Confirmed) {
        close();
        m_setIpEnd = outcome.result == SetIpOutcome::Refused ? SetIpEnd::Refused : SetIpEnd::Unknown;
        m_error = m_stopped ? setIpStoppedText(arg, m_setIpEnd) : setIpNotConfirmedText(arg, outcome);
        return false;
    }
    // Taken, and until "reset" goes out the controller stays where it is.
    if (m_stopped) {
        close();
        m_setIpEnd = SetIpEnd::TakenNoReset;
        m_error = setIpStoppedText(arg, m_setIpEnd);
        return false;
    }
    BrdSendCommand(QStringLiteral("reset"));
    m_setIpEnd = SetIpEnd::Done;
    // The pause ends early when the socket closes (Stop).
    QUdpSocket *socket = m_socket.get();
    platform::Wait wait(m_core.abort);
    wait.wakeOn(socket, &QAbstractSocket::stateChanged);
    wait.until([socket] { return socket->state() != QAbstractSocket::BoundState; }, m_settings.setIpPauseMs);
    close();
    return true;
}

QString BroadcastSearch::probe(const platform::IpAddress &address)
{
    const QHostAddress host(address.toIPv4());
    QTcpSocket tcp;
    if (m_settings.probeTcpPort != 0)
        tcp.connectToHost(host, m_settings.probeTcpPort);
    bool osAnswered = false;
    QUdpSocket *socket = m_socket.get();
    const QByteArray request = QByteArrayLiteral("ip\r");
    while (socket->hasPendingDatagrams())
        socket->receiveDatagram();
    socket->writeDatagram(request, host, m_settings.remotePort);
    const auto take = [&] {
        while (socket->state() == QAbstractSocket::BoundState && socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            if (datagram.isValid() && sameAddress(datagram.senderAddress(), host))
                osAnswered = true;
        }
    };
    QObject context;
    QObject::connect(socket, &QUdpSocket::readyRead, &context, take);
    platform::Wait wait(m_core.abort);
    wait.wakeOn(socket, &QAbstractSocket::stateChanged);
    wait.wakeOn(&tcp, &QAbstractSocket::stateChanged);
    wait.wakeOn(&tcp, &QAbstractSocket::errorOccurred);
    // A TCP answer ends the wait; the OS port gets the whole reply time.
    wait.until([&] { return osAnswered || tcp.state() == QAbstractSocket::ConnectedState
                            || socket->state() != QAbstractSocket::BoundState; },
               m_settings.replyMs);
    take();
    const bool tcpAnswered = tcp.state() == QAbstractSocket::ConnectedState;
    tcp.abort();
    if (osAnswered)
        return QStringLiteral("a controller OS (UDP port %1)").arg(m_settings.remotePort);
    if (tcpAnswered)
        return QStringLiteral("a device on TCP port %1").arg(m_settings.probeTcpPort);
    return {};
}

QString setIpStoppedText(const SetIpArgument &arg, SetIpEnd end)
{
    switch (end) {
    case SetIpEnd::TakenNoReset:
        return QStringLiteral("The controller %1 took the new IP address %2, but the dialog was closed before \"reset\" "
                              "was sent: it stays at %1 and moves to %2 at its next restart.")
            .arg(arg.oldIp, arg.newIp);
    case SetIpEnd::Unknown:
        return QStringLiteral("The dialog was closed before the controller %1 answered the new IP address %2: no "
                              "reset was sent; it stays at %1, and may move to %2 at its next restart.")
            .arg(arg.oldIp, arg.newIp);
    case SetIpEnd::Refused:
        return QStringLiteral("The controller %1 did not take the new IP address %2. No reset was sent.")
            .arg(arg.oldIp, arg.newIp);
    case SetIpEnd::NotSent:
        return QStringLiteral("The dialog was closed before the new IP address %1 was sent: the controller %2 was "
                              "not changed.")
            .arg(arg.newIp, arg.oldIp);
    case SetIpEnd::Done:
        break;
    }
    return {};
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
