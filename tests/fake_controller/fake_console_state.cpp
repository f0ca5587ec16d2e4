#include "fake_controller/fake_console_state.h"

namespace rigwell::fake {

QString fakeVersionText(int number)
{
    return QStringLiteral("%1.%2.%3").arg(number / 100 % 10).arg(number / 10 % 10).arg(number % 10);
}

FakeConsoleState::FakeConsoleState(FakeControllerState &controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
{
}

int FakeConsoleState::reportedSlotCount() const
{
    const int n = m_controller.slotCount();
    return n <= 1 ? 1 : n <= 4 ? 4 : 8;
}

std::optional<QString> FakeConsoleState::replyOverride(const QString &command) const
{
    const auto it = m_replies.find(command);
    if (it == m_replies.end())
        return std::nullopt;
    return *it;
}

std::optional<QByteArray> FakeConsoleState::frameReplyOverride(int key) const
{
    const auto it = m_frameReplies.find(key);
    if (it == m_frameReplies.end())
        return std::nullopt;
    return *it;
}

void FakeConsoleState::addFault(FaultTable &table, const QString &key, const LinkFault &fault)
{
    table[key].append(fault);
}

std::optional<LinkFault> FakeConsoleState::takeFault(FaultTable &table, const QString &key)
{
    const auto it = table.find(key);
    if (it == table.end() || it->isEmpty())
        return std::nullopt;
    LinkFault &fault = it->first();
    const LinkFault taken = fault;
    if (fault.remaining > 0 && --fault.remaining == 0)
        it->removeFirst();
    return taken;
}

bool FakeConsoleState::takeAliasSilence()
{
    if (m_aliasSilent == 0)
        return false;
    if (m_aliasSilent > 0)
        --m_aliasSilent;
    return true;
}

void FakeConsoleState::clearFaults()
{
    m_consoleFaults.clear();
    m_frameFaults.clear();
    m_aliasSilent = 0;
}

void FakeConsoleState::logCommand(const QString &command)
{
    commandLog.append(command);
    emit commandReceived(command);
}

void FakeConsoleState::logFrame(const QByteArray &frame)
{
    frameLog.append(frame);
    emit frameReceived(frame);
}

void FakeConsoleState::logAlias(const QByteArray &datagram)
{
    aliasLog.append(datagram);
    emit aliasReceived(datagram);
}

} // namespace rigwell::fake
