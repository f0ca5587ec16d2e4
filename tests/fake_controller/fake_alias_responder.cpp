/*
 * Answers alias datagrams over UDP for tests. answerAliasDatagram turns a query into a report of
 * the state's name, alias and MAC, or applies a write addressed to the state's MAC, and
 * aliasDatagramCode pulls out the code that keys per-code link faults. FakeAliasResponder binds a
 * QUdpSocket and, on each readyRead, logs every datagram. It then lets the shared FakeConsoleState
 * silence the datagram, replace or shorten the answer, delay it or send it twice, before replying
 * to the sender. The state is held by reference and changed by writes, so it must outlive the
 * responder.
 */
#include "fake_controller/fake_alias_responder.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QTimer>

namespace rigwell::fake {

QByteArray answerAliasDatagram(FakeConsoleState &state, const QByteArray &datagram)
{
    // Read as Latin-1 and trimmed, so trailing spaces or a newline still match; the prefix compare
    // ignores case.
    const QString text = QString::fromLatin1(datagram).trimmed();
    if (text.startsWith(QLatin1String("NORVEL4988E,00"), Qt::CaseInsensitive)) {
        // A set override replaces the whole report, whatever the state's name, alias and MAC hold.
        if (state.aliasReportOverride)
            return state.aliasReportOverride->toLatin1();
        return QStringLiteral("NORVEL4988E,80,NAME=%1,ALIAS=%2,MAC=%3")
            .arg(state.nameReply, state.alias, state.mac)
            .toLatin1();
    }
    // The trailing comma in this prefix means a bare write code with no fields gets no answer.
    if (text.startsWith(QLatin1String("NORVEL4988E,01,"), Qt::CaseInsensitive)) {
        QString to;
        QString alias;
        bool hasAlias = false;
        // Fields may come in any order, and a repeated TO= or ALIAS= keeps the last one; an empty
        // ALIAS= still counts as given and clears the alias.
        for (const QString &part : text.split(QLatin1Char(','))) {
            if (part.startsWith(QLatin1String("TO="), Qt::CaseInsensitive))
                to = part.mid(3);
            else if (part.startsWith(QLatin1String("ALIAS="), Qt::CaseInsensitive)) {
                alias = part.mid(6);
                hasAlias = true;
            }
        }
        // A write without ALIAS=, or addressed to another MAC (compared ignoring case), gets no
        // reply and leaves the alias unchanged.
        if (!hasAlias || to.compare(state.mac, Qt::CaseInsensitive) != 0)
            return {};
        state.alias = alias;
        return QByteArrayLiteral("NORVEL4988E,81");
    }
    return {};
}

QString aliasDatagramCode(const QByteArray &datagram)
{
    const QString text = QString::fromLatin1(datagram).trimmed();
    if (!text.startsWith(QLatin1String("NORVEL4988E,"), Qt::CaseInsensitive))
        return {};
    // The second comma-separated field, e.g. the prefix followed by ",01,TO=..." gives "01"; a
    // datagram of the prefix alone gives an empty code.
    return text.section(QLatin1Char(','), 1, 1);
}

namespace {

// A plausible wrong answer: a write acknowledged and not carried out, a report of another alias.
QByteArray wrongAliasAnswer(const FakeConsoleState &state, const QString &code)
{
    // A write gets its usual acknowledgement while the alias stays as it was; any other code gets
    // a report whose alias has "2" appended, e.g. "Rig" is reported as "Rig2".
    if (code == QLatin1String("01"))
        return QByteArrayLiteral("NORVEL4988E,81");
    return QStringLiteral("NORVEL4988E,80,NAME=%1,ALIAS=%2,MAC=%3")
        .arg(state.nameReply, state.alias + QLatin1Char('2'), state.mac)
        .toLatin1();
}

} // namespace

FakeAliasResponder::FakeAliasResponder(FakeConsoleState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    // readPending drains every pending datagram in one call, so one signal can answer several
    // datagrams.
    connect(&m_socket, &QUdpSocket::readyRead, this, &FakeAliasResponder::readPending);
}

bool FakeAliasResponder::listen(const QHostAddress &address, quint16 port)
{
    // Port 0 lets the system choose a port, which port() reports afterwards.
    return m_socket.bind(address, port);
}

bool FakeAliasResponder::sendTo(const QByteArray &datagram, const QHostAddress &address, quint16 port)
{
    // True only when the whole datagram was written; a failed write returns -1 and so gives false.
    return m_socket.writeDatagram(datagram, address, port) == datagram.size();
}

void FakeAliasResponder::readPending()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        // Logged before any silence or fault, so tests also see datagrams that got no answer.
        m_state.logAlias(datagram.data());
        if (m_state.takeAliasSilence())
            continue;
        const QString code = aliasDatagramCode(datagram.data());
        // Looked up by code, so a fault keyed to writes leaves queries answered normally.
        const std::optional<LinkFault> fault = m_state.takeAliasFault(code);
        if (fault && fault->action == LinkFault::Action::Silent)
            continue;
        QByteArray answer;
        if (fault && fault->action == LinkFault::Action::Answer)
            answer = fault->text.isEmpty() ? wrongAliasAnswer(m_state, code) : fault->text.toLatin1();
        else
            answer = answerAliasDatagram(m_state, datagram.data());
        if (fault && fault->action == LinkFault::Action::Short)
            answer = answer.left(fault->bytes);
        if (answer.isEmpty())
            continue;
        const QHostAddress to = datagram.senderAddress();
        const quint16 port = quint16(datagram.senderPort());
        // Delay sends only from the timer; Twice sends now and once more from the timer.
        const bool late = fault && fault->action == LinkFault::Action::Delay;
        if (!late)
            m_socket.writeDatagram(answer, to, port);
        if (late || (fault && fault->action == LinkFault::Action::Twice)) {
            // A late answer, or a copy of the answer: after the fault's delay.
            QPointer<FakeAliasResponder> self(this);
            QTimer::singleShot(fault->delayMs, this, [self, answer, to, port] {
                if (self)
                    self->m_socket.writeDatagram(answer, to, port);
            });
        }
    }
}

} // namespace rigwell::fake
