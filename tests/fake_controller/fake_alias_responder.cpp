#include "fake_controller/fake_alias_responder.h"

#include <QNetworkDatagram>

namespace rigwell::fake {

QByteArray answerAliasDatagram(FakeConsoleState &state, const QByteArray &datagram)
{
    const QString text = QString::fromLatin1(datagram).trimmed();
    if (text.startsWith(QLatin1String("NORVEL4988E,00"), Qt::CaseInsensitive)) {
        if (state.aliasReportOverride)
            return state.aliasReportOverride->toLatin1();
        return QStringLiteral("NORVEL4988E,80,NAME=%1,ALIAS=%2,MAC=%3")
            .arg(state.nameReply, state.alias, state.mac)
            .toLatin1();
    }
    if (text.startsWith(QLatin1String("NORVEL4988E,01,"), Qt::CaseInsensitive)) {
        QString to;
        QString alias;
        bool hasAlias = false;
        for (const QString &part : text.split(QLatin1Char(','))) {
            if (part.startsWith(QLatin1String("TO="), Qt::CaseInsensitive))
                to = part.mid(3);
            else if (part.startsWith(QLatin1String("ALIAS="), Qt::CaseInsensitive)) {
                alias = part.mid(6);
                hasAlias = true;
            }
        }
        if (!hasAlias || to.compare(state.mac, Qt::CaseInsensitive) != 0)
            return {};
        state.alias = alias;
        return QByteArrayLiteral("NORVEL4988E,81");
    }
    return {};
}

FakeAliasResponder::FakeAliasResponder(FakeConsoleState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &FakeAliasResponder::readPending);
}

bool FakeAliasResponder::listen(const QHostAddress &address, quint16 port)
{
    return m_socket.bind(address, port);
}

bool FakeAliasResponder::sendTo(const QByteArray &datagram, const QHostAddress &address, quint16 port)
{
    return m_socket.writeDatagram(datagram, address, port) == datagram.size();
}

void FakeAliasResponder::readPending()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        m_state.logAlias(datagram.data());
        if (m_state.takeAliasSilence())
            continue;
        const QByteArray answer = answerAliasDatagram(m_state, datagram.data());
        if (!answer.isEmpty())
            m_socket.writeDatagram(answer, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

} // namespace rigwell::fake
