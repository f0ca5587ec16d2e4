/*
 * Holds what the fake console, settings frames and alias service answer from, and how they
 * misbehave. It keeps reply overrides for exact command texts, queues of faults per key that
 * requests use up, an alias silence counter, and logs that also emit signals. A fault is looked up
 * from the most specific key to the catch-all, and only the head of each queue is spent. Power-on
 * and safe commands write into the shared FakeControllerState, so Modbus reads see them.
 */
#include "fake_controller/fake_console_state.h"

namespace rigwell::fake {

QString fakeVersionText(int number)
{
    // Each digit is taken mod 10, so 131 gives "1.3.1" and 1234 gives "2.3.4".
    return QStringLiteral("%1.%2.%3").arg(number / 100 % 10).arg(number / 10 % 10).arg(number % 10);
}

FakeConsoleState::FakeConsoleState(FakeControllerState &controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
{
}

int FakeConsoleState::reportedSlotCount() const
{
    return m_controller.slotCount();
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
    // A skipped request leaves the fault at the head with its uses untouched.
    if (fault.skip > 0) {
        --fault.skip;
        return std::nullopt;
    }
    // Copied first, because `fault` refers into the list that the next line may shorten.
    const LinkFault taken = fault;
    // Only a positive count runs out: 2 serves two requests and is then removed, while -1 or 0
    // keeps the fault for ever.
    if (fault.remaining > 0 && --fault.remaining == 0)
        it->removeFirst();
    return taken;
}

std::optional<LinkFault> FakeConsoleState::takeCommandFault(const QString &command, const QString &word)
{
    auto fault = takeConsoleFault(command);
    if (!fault)
        fault = takeConsoleFault(word);
    // Decided before the catch-all lookup, so it is true only when neither the whole command nor
    // its word had a fault.
    const bool onAny = !fault;
    if (!fault)
        fault = takeConsoleFault(kAnyCommand);
    if (fault)
        emit faultTaken(fault->action, command, onAny);
    return fault;
}

std::optional<LinkFault> FakeConsoleState::takeFrameFaultFor(int key)
{
    auto fault = takeFrameFault(key);
    const bool onAny = !fault;
    if (!fault)
        fault = takeFrameFault(kAnyFrame);
    if (fault)
        emit faultTaken(fault->action, QStringLiteral("frame %1").arg(key), onAny);
    return fault;
}

bool FakeConsoleState::takeAliasSilence()
{
    if (m_aliasSilent == 0)
        return false;
    // A negative count silences for ever, since it is never decremented toward 0.
    if (m_aliasSilent > 0)
        --m_aliasSilent;
    return true;
}

void FakeConsoleState::clearFaults()
{
    m_consoleFaults.clear();
    m_frameFaults.clear();
    m_aliasFaults.clear();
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

std::optional<QString> FakeConsoleState::powerOnSafeReply(const QString &word, const QStringList &args)
{
    const bool aoPowerOn = word == QLatin1String("set_ao_poweron");
    const bool aoSafe = word == QLatin1String("set_ao_safe");
    const bool doPowerOn = word == QLatin1String("set_do_poweron");
    const bool doSafe = word == QLatin1String("set_do_safe");
    if (!aoPowerOn && !aoSafe && !doPowerOn && !doSafe)
        return std::nullopt;
    const QString refused = QStringLiteral("-1");
    bool ok = false;
    const int slot = args.value(0).toInt(&ok);
    if (!ok || slot < 0 || slot >= m_controller.slotCount() || !m_controller.slotList()[size_t(slot)].present())
        return refused;
    if (aoPowerOn || aoSafe) {
        bool channelOk = false, valueOk = false;
        const int ch = args.value(1).toInt(&channelOk);
        const int value = args.value(2).toInt(&valueOk);
        // The range admits both signed and unsigned 16-bit forms, and the reply reads the stored
        // bits as signed, so 40000 answers "-25536".
        if (args.size() != 3 || !channelOk || !valueOk || ch < 0 || ch > 7 || value < -32768 || value > 65535)
            return refused;
        // Slot 2, channel 5, power-on: 320 + 16 + 5 = register 341.
        m_controller.setHoldingRegister((aoPowerOn ? 320 : 384) + 8 * slot + ch, quint16(value));
        return QString::number(qint16(quint16(value)));
    }
    const qulonglong mask = args.value(1).toULongLong(&ok);
    if (args.size() != 2 || !ok || mask > 0xFFFFFFFFull)
        return refused;
    // Mask 5 on slot 1, power-on, sets coils 352 and 354 and clears the other 30.
    for (int ch = 0; ch < 32; ++ch)
        m_controller.setCoil((doPowerOn ? 320 : 576) + 32 * slot + ch, (mask >> ch) & 1u);
    return QString::number(mask);
}

} // namespace rigwell::fake
