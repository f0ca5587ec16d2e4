#include "core/link_ethernet/alias_client.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/controller_texts.h"
#include "core/platform/confirmed_write.h"
#include "core/platform/wait.h"

#include <QNetworkDatagram>

namespace rigwell::link_ethernet {

namespace {

const QString kQuery = QStringLiteral("NORVEL4988E,00");
const QString kWrite = QStringLiteral("NORVEL4988E,01,TO=");
const QString kReport = QStringLiteral("NORVEL4988E,80");
const QString kAcknowledgement = QStringLiteral("NORVEL4988E,81");

// Strips leading and trailing space characters only; a tab or carriage return stays.
QString stripSpaces(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ')
        ++first;
    while (last > first && text.at(last - 1) == u' ')
        --last;
    return text.mid(first, last - first);
}

std::optional<quint32> ipv4Of(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? std::optional<quint32>(v4) : std::nullopt;
}

} // namespace

QByteArray aliasQueryDatagram()
{
    return (kQuery + QLatin1Char('\r')).toLatin1();
}

QByteArray aliasWriteDatagram(const QString &mac, const QString &alias)
{
    return (kWrite + mac + QStringLiteral(",ALIAS=") + alias + QLatin1Char('\r')).toLatin1();
}

std::optional<AliasReport> parseAliasReport(const QString &text)
{
    if (!text.contains(kReport, Qt::CaseInsensitive))
        return std::nullopt;
    AliasReport report;
    for (const QString &part : text.split(QLatin1Char(','))) {
        if (!part.contains(QLatin1Char('=')))
            continue;
        const QStringList pieces = part.split(QLatin1Char('='));
        const QString key = stripSpaces(pieces.at(0).toLower());
        const QString value = stripSpaces(pieces.at(1).toLower());
        if (key == QLatin1String("alias"))
            report.alias = value;
        else if (key == QLatin1String("mac"))
            report.mac = value;
    }
    return report;
}

bool isAliasAcknowledgement(const QString &text)
{
    return text.contains(kAcknowledgement, Qt::CaseInsensitive);
}

AliasClient::AliasClient(CoreContext &core, LinkEvents &events, quint16 localPort,
                         quint16 remotePort, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_events(events)
    , m_localPort(localPort)
    , m_remotePort(remotePort)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &AliasClient::Winsock1_DataArrival);
    m_release.setSingleShot(true);
    m_release.setInterval(kAliasReplyLimitMs);
    connect(&m_release, &QTimer::timeout, &m_socket, &QUdpSocket::close);
}

bool AliasClient::send(const QByteArray &datagram)
{
    if (!m_controller)
        return false;
    const QHostAddress controller = m_controller->toHostAddress();
    // A socket still bound from a query that got no answer is used again.
    if (m_socket.state() != QAbstractSocket::BoundState
        && !m_socket.bind(QHostAddress::AnyIPv4, m_localPort))
        return false;
    m_release.start();
    return m_socket.writeDatagram(datagram, controller, m_remotePort) == datagram.size();
}

void AliasClient::close()
{
    m_release.stop();
    m_socket.close();
    m_controller.reset();
    // The MAC names this controller only: the next one's is read before its alias is written.
    m_mac.clear();
    emit closed();
}

bool AliasClient::QueryAlias()
{
    return send(aliasQueryDatagram());
}

bool AliasClient::readAlias()
{
    const int before = m_reports;
    return QueryAlias() && awaitAnswer(m_reports, before);
}

bool AliasClient::awaitAnswer(const int &count, int before)
{
    platform::Wait wait(m_core.abort);
    wait.wakeOn(this, &AliasClient::datagramHandled).closeOn(this, &AliasClient::closed);
    return wait.until([&] { return count > before; }, m_release.interval()) == platform::WaitResult::Replied;
}

bool AliasClient::setAlias(const QString &alias)
{
    if (alias.contains(QLatin1Char('\r')) || alias.contains(QLatin1Char('\n'))) {
        m_core.reportStatus(QStringLiteral(" Alias not sent: it must not hold a line break."));
        return false;
    }
    // The report splits at these, so the controller would keep only part of the alias.
    if (alias.contains(QLatin1Char(',')) || alias.contains(QLatin1Char('='))) {
        m_core.reportStatus(QStringLiteral(" Alias not sent: it must not hold \",\" or \"=\"."));
        return false;
    }
    // The datagram names the controller by its MAC: a session that has not read it yet (a
    // gateway's Connect does not) reads it first, and sends nothing without it.
    if (m_mac.isEmpty() && (!readAlias() || m_mac.isEmpty())) {
        m_core.reportStatus(QStringLiteral(" Set alias error: the controller's MAC address could not be read; "
                                           "nothing was sent."));
        return false;
    }
    // The MAC came from the controller: nothing of it may end the datagram early or add to it.
    if (holdsControlCharacter(m_mac)) {
        m_core.reportStatus(
            QStringLiteral(" Alias not sent: the controller's MAC holds control characters."));
        return false;
    }
    // The report gives the alias lower-cased and without outer blanks, stored as any
    // controller text.
    bool cut = false;
    const QString wanted = storedControllerText(stripSpaces(alias.toLower()), cut);
    emit m_core.events.hourglass(true);
    m_writing = true;
    const platform::ConfirmedWrite::Setting setting{
        QStringLiteral("the alias"), [this]() -> std::optional<QString> {
            if (!readAlias())
                return std::nullopt;
            return QLatin1Char('"') + m_core.stateWriter({}).ControllerAlias + QLatin1Char('"');
        }};
    platform::ConfirmedWrite run;
    const int acks = m_acks;
    const bool sent = send(aliasWriteDatagram(m_mac, alias));
    if (!sent)
        run.fail(QStringLiteral("the alias could not be sent"));
    else if (run.written(setting, awaitAnswer(m_acks, acks), QStringLiteral("the controller did not acknowledge the alias")))
        run.confirm(setting, QLatin1Char('"') + wanted + QLatin1Char('"'));
    const bool confirmed = run.finish();
    m_writing = false;
    emit m_core.events.hourglass(false);
    if (!confirmed) {
        // The box shows the alias held again, also when no report came.
        emit m_core.events.aliasShown(m_core.stateWriter({}).ControllerAlias);
        m_core.reportStatus(QStringLiteral(" Set alias error: %1.").arg(run.problem()));
    } else {
        m_core.reportStatus(QStringLiteral(" Set alias OK: the controller holds \"%1\".")
                                .arg(m_core.state.ControllerAlias));
    }
    return confirmed;
}

bool AliasClient::cmdAlias_Click()
{
    const std::optional<QString> alias =
        m_core.platform.prompter.inputText(QString(), QStringLiteral("Enter alias name."), QString());
    return alias && !alias->isEmpty() && setAlias(*alias);
}

bool AliasClient::cmdSetAlias_Click(const QString &aliasText)
{
    if (aliasText.isEmpty())
        return false;
    // The box shows the controller's alias: sent back unchanged, it is the controller's text.
    if (aliasText == m_core.stateWriter({}).ControllerAlias && holdsControlCharacter(aliasText)) {
        m_core.reportStatus(
            QStringLiteral(" Alias not sent: the controller's alias holds control characters."));
        return false;
    }
    return setAlias(aliasText);
}

bool isControllerAddress(const QHostAddress &sender, const platform::IpAddress &controller)
{
    const auto a = ipv4Of(sender);
    return a && *a == controller.toIPv4();
}

void AliasClient::Winsock1_DataArrival()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        // Only the controller's alias service answers: another program on its address (another
        // port) is not the controller.
        if (!m_controller || !isControllerAddress(datagram.senderAddress(), *m_controller)
            || datagram.senderPort() != m_remotePort)
            continue;
        m_release.stop();
        m_socket.close();
        const QString text = QString::fromLatin1(datagram.data());
        if (text.isEmpty())
            return;
        if (const auto report = parseAliasReport(text)) {
            state::ControllerState &s = m_core.stateWriter({});
            bool cut = false;
            s.ControllerAlias = storedControllerText(report->alias, cut);
            m_mac = boundedControllerText(report->mac, cut);
            if (cut)
                m_core.reportStatus(QStringLiteral(" Alias report cut to %1 characters.")
                                        .arg(kMaxControllerText));
            emit m_core.events.aliasShown(s.ControllerAlias);
            emit m_core.events.controllerCaptionShown(s.ControllerName + QStringLiteral("  NetID=")
                                                 + QString::number(s.NetID)
                                                 + QStringLiteral("  Alias=") + s.ControllerAlias);
            ++m_reports;
        } else if (isAliasAcknowledgement(text)) {
            ++m_acks;
            // A confirmed write reads the alias back itself.
            if (!m_writing)
                QueryAlias();
        }
        emit datagramHandled();
        return;
    }
}

} // namespace rigwell::link_ethernet
