/*
 * Supplies the two link back-ends that SetAll's run drives: console requests over Ethernet (Modbus
 * TCP for the AO blocks) and mailbox requests over the serial link (mbRTU for the AO blocks). Each
 * request method sends one command or write and waits for its end. It then passes that end to one
 * of the took overloads, which fill the shared Requests fields: whether anything went out, what
 * the step is called, the exception code and a problem text. It returns whether the step
 * succeeded, so after a false return the caller finds the reason in those fields.
 */
#include "core/config/set_all_links.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/console_client.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_mailbox.h"
#include "core/mapping/write_ends.h"
#include "core/modbus/request_handles.h"
#include "core/monitor/output_writes.h"
#include "core/pages/analog_rows.h"
#include "core/platform/pending_code.h"

namespace rigwell::config::set_all_links {

using link_serial::MailboxEnd;
using modbus::ModbusMaster;
using platform::ConfirmedWrite;
using state::Integer;

namespace {

// Repeat period given to the serial AO block definition on the mailbox handle.
constexpr int kSerialPeriodMs = 1000;
// Number of words the serial offsets query asks for in one read.
constexpr int kAiOffsetWords = 20;

// What a write of the AO blocks and store coils is called in a line.
QString aoBlockWhat(int first)
{
    // Safe blocks start at kAoSafeFirst, power-on blocks at kAoPowerOnFirst; the slot is the
    // distance from the block start in whole slots, so first = kAoSafeFirst + 2 *
    // kAoRegistersPerSlot reads as slot 2's safe block.
    const bool safe = first >= kAoSafeFirst;
    return QStringLiteral("the write of slot %1's AO %2 block")
        .arg((first - (safe ? kAoSafeFirst : kAoPowerOnFirst)) / kAoRegistersPerSlot)
        .arg(safe ? QStringLiteral("safe") : QStringLiteral("power-on"));
}

QString aoCoilWhat(int coil)
{
    return QStringLiteral("the write of store coil %1").arg(coil);
}

// As the command sends it.
QString sentCodeText(Integer code)
{
    // The cast to 16 bits makes a negative code go out as its two's complement, so -1 is sent as
    // "FFFF" and 10 as "A".
    return QString::number(quint16(code), 16).toUpper();
}

} // namespace

int Requests::offsetRowsRead(const state::ControllerState &s, std::size_t slot) const
{
    // Rows whose offsets are read back: the AI count when the slot has inputs, otherwise its AO
    // count; the console variant overrides this.
    return s.AICount[slot] > 0 ? s.AICount[slot] : s.AOCount[slot];
}

bool Requests::took(const link_ethernet::ConsoleAnswer &answer, const QString &command)
{
    // notSent is set before the branches below test it, and ended() runs first so `what` is filled
    // in before any problem text uses it.
    notSent = answer.result == link_ethernet::ExchangeResult::NotSent;
    // Drops the three-character prefix so lines quote the bare command, e.g. "SetRangeCode 2 0 A".
    const QString word = command.mid(3);
    ended(mapping::sentOf(answer), QStringLiteral("\"%1\"").arg(word));
    if (answer.accepted())
        return true;
    // Order matters: a refusal is named first, then a reply that came but could not be taken, then
    // a request that never left, and only then a missing reply.
    if (answer.refused())
        problem = ConfirmedWrite::refusedText(what);
    else if (answer.result == link_ethernet::ExchangeResult::Replied
             || answer.result == link_ethernet::ExchangeResult::BadReply)
        problem = QStringLiteral("the reply to \"%1\" was cut or not valid; nothing of it was stored").arg(word);
    else if (notSent)
        problem = QStringLiteral("%1 was not sent").arg(what);
    else
        problem = ConfirmedWrite::noReplyText(what);
    return false;
}

bool Requests::took(link_serial::MailboxEnd end, const QString &whatItIs, const link_serial::SerialMailbox &mailbox)
{
    // Success is only MailboxEnd::Done; problem is still set from the mailbox's text for every
    // end.
    notSent = link_serial::SerialMailbox::neverSent(end);
    ended(mailbox.sentOf(end), whatItIs, mailbox.lastException());
    problem = mailbox.endText(end, what);
    return end == link_serial::MailboxEnd::Done;
}

bool Requests::took(const modbus::AwaitedRuns::RunEnd &end, const QString &whatItIs)
{
    // A Modbus run end always counts as sent; the exception that ended() just stored feeds the
    // refusal text.
    notSent = false;
    ended(mapping::sentOf(end), whatItIs, end.exception);
    problem = end.ok() ? QString()
              : sent == ConfirmedWrite::Sent::Refused ? ConfirmedWrite::refusedText(what, exception)
                                                      : ConfirmedWrite::noReplyText(what);
    return end.ok();
}

void Requests::ended(ConfirmedWrite::Sent end, const QString &whatItIs, int refusedWith)
{
    sent = end;
    what = whatItIs;
    // The exception code is kept only for a refusal, so it stays zero after any other end.
    exception = end == ConfirmedWrite::Sent::Refused ? refusedWith : 0;
}

namespace {

class ConsoleRequests final : public Requests
{
public:
    ConsoleRequests(CoreContext &ctx, link_ethernet::ConsoleClient &console, monitor::OutputWrites &outputs)
        : m_ctx(ctx), m_console(console), m_outputs(outputs)
    {
    }

    QString aoMode() const override { return state::kModeOnlineEthernet; }
    // Over the console, offsets are read back for all kRangeRows rows whatever the slot's channel
    // counts.
    int offsetRowsRead(const state::ControllerState &, std::size_t) const override { return pages::kRangeRows; }

    bool waitIdle() override
    {
        // Idle only when the console's pending exchange ends with a reply; any other end counts as
        // not idle.
        return m_console.waitIdle() == link_ethernet::ExchangeResult::Replied;
    }

    // The console gets no pause before any range-code write.
    int rangePauseMs(bool) const override { return 0; }

    bool writeRange(int slot, int channel, Integer code) override
    {
        using link_ethernet::console_code::kSetRangeCodeOrAxis;
        const QString command = QStringLiteral("19!SetRangeCode %1 %2 %3").arg(slot).arg(channel).arg(sentCodeText(code));
        return took(m_console.ask(kSetRangeCodeOrAxis.code(), command), command);
    }

    bool readRange(int slot, int channel) override
    {
        // A "-1" is stored as the unknown code -1, which the run looks at; an unreadable reply
        // stores nothing and ends the run.
        using link_ethernet::console_code::kRangeCode;
        const QString command = QStringLiteral("19!getrangecode %1 %2").arg(slot).arg(channel);
        const link_ethernet::ConsoleAnswer answer = m_console.ask(kRangeCode.code(slot, channel), command);
        // A refused answer (the controller's "-1") is not a failure here: it returns whether that
        // -1 was stored, and skips took() so the step fields are left as they were.
        return answer.refused() ? answer.taken : took(answer, command);
    }

    bool writeOffset(int slot, int row, Integer offset) override
    {
        using link_ethernet::console_code::kSetAiOffset;
        const QString command = QStringLiteral("19!SetAIOffset %1 %2 %3").arg(slot).arg(row).arg(offset);
        return took(m_console.ask(kSetAiOffset.code(), command), command);
    }

    bool readOffsets(int slot) override
    {
        using link_ethernet::console_code::kGetAiOffset;
        const QString command = QStringLiteral("19!GetAIOffset %1").arg(slot);
        return took(m_console.ask(kGetAiOffset.code(slot), command), command);
    }

    bool writeAoBlock(int first, const QList<Integer> &values) override
    {
        using modbus::tcp_handle::kWriteAO;
        ModbusMaster &master = m_ctx.Modbus;
        // The handle is redefined for exactly this block before its values are loaded, register by
        // register, and then awaited.
        master.DefineWriteRegisters(kWriteAO, m_ctx.state.NetID, first, int(values.size()),
                                    monitor::OutputWrites::kWritePeriodMs);
        for (int i = 0; i < values.size(); ++i)
            master.setRegisterValue(kWriteAO, i, values[i]);
        return took(m_ctx.tcpAwaited.await(kWriteAO, QStringLiteral("Write AO")), aoBlockWhat(first));
    }

    bool writeAoCoil(int coil) override { return took(m_outputs.writeCommandCoil(coil), aoCoilWhat(coil)); }
    // Both store coils go out, as SetAOPowerOnSafeCoils sends them; each must succeed.
    bool bothAoCoils() const override { return true; }
    // Reading back needs the console and also the Modbus TCP link, since the AO blocks travel over
    // Modbus.
    bool canReadBack() const override { return m_console.isConnected() && m_ctx.Modbus.IsLinkOpen(); }

private:
    CoreContext &m_ctx;
    link_ethernet::ConsoleClient &m_console;
    monitor::OutputWrites &m_outputs;
};

class MailboxRequests final : public Requests
{
public:
    MailboxRequests(CoreContext &ctx, link_serial::SerialMailbox &mailbox, int pauseMs)
        : m_ctx(ctx), m_mailbox(mailbox), m_pauseMs(pauseMs)
    {
    }

    QString aoMode() const override { return state::kModeOnlineCom; }

    bool waitIdle() override { return m_mailbox.waitForIdle(); }

    // Only AI channels wait the configured pause; AO range-code writes go out at once.
    int rangePauseMs(bool inputChannel) const override { return inputChannel ? m_pauseMs : 0; }

    bool writeRange(int slot, int channel, Integer code) override
    {
        // A link not open when the command starts carries nothing of it, whatever ends it.
        const bool open = m_ctx.mbRTU.IsLinkOpen();
        const bool done = tookCommand(m_mailbox.command(link_serial::command::kSetRangeCode, {slot, channel, code}, station()),
                                      QStringLiteral("the range code command of slot %1 channel %2").arg(slot).arg(channel));
        notSent = notSent || !open;
        return done;
    }

    bool readRange(int slot, int channel) override
    {
        using namespace link_serial;
        // One pending code per slot and channel: slot 2 channel 3 gives kRangeCodeBase + 2 *
        // kRangeCodesPerSlot + 3.
        const int code = pending::kRangeCodeBase + pending::kRangeCodesPerSlot * slot + channel;
        return tookCommand(m_mailbox.query(code, command::kRangeCode, {slot, channel}, station(), 1),
                           QStringLiteral("the range code read of slot %1 channel %2").arg(slot).arg(channel));
    }

    bool writeOffset(int slot, int row, Integer offset) override
    {
        return tookCommand(m_mailbox.command(link_serial::command::kSetAiOffset, {slot, row, offset}, station()),
                           QStringLiteral("the offset command of slot %1 row %2").arg(slot).arg(row));
    }

    bool readOffsets(int slot) override
    {
        using namespace link_serial;
        // Offsets are tracked under one pending code per slot, kAiOffsetsBase + slot.
        return tookCommand(m_mailbox.query(pending::kAiOffsetsBase + slot, command::kAiOffsets, {slot}, station(),
                                    kAiOffsetWords),
                    QStringLiteral("the offsets read of slot %1").arg(slot));
    }

    bool writeAoBlock(int first, const QList<Integer> &values) override
    {
        using modbus::serial_handle::kMailboxWrite;
        // Handle 1 is the mailbox's: redefine it only once nothing is awaited on it.
        if (!m_mailbox.waitForIdle())
            return notSentStep(aoBlockWhat(first));
        ModbusMaster &master = m_ctx.mbRTU;
        // The handle now writes this block to the controller's station (NetID).
        master.DefineWriteRegisters(kMailboxWrite, station(), first, int(values.size()), kSerialPeriodMs);
        for (int i = 0; i < values.size(); ++i)
            master.setRegisterValue(kMailboxWrite, i, values[i]);
        return took(m_mailbox.awaitWrite(kMailboxWrite), aoBlockWhat(first));
    }

    bool writeAoCoil(int coil) override
    {
        using modbus::serial_handle::kMailboxWrite;
        ModbusMaster &master = m_ctx.mbRTU;
        if (!m_mailbox.waitForIdle())
            return notSentStep(aoCoilWhat(coil));
        master.DefineWriteCoil(kMailboxWrite, station(), coil, monitor::OutputWrites::kWritePeriodMs);
        // The single coil of the definition (index 0) is set on.
        master.setCoilValue(kMailboxWrite, 0, true);
        return took(m_mailbox.awaitWrite(kMailboxWrite), aoCoilWhat(coil));
    }
    bool bothAoCoils() const override { return false; }
    // Reading back over serial needs only the RTU link.
    bool canReadBack() const override { return m_ctx.mbRTU.IsLinkOpen(); }

private:
    int station() const { return m_ctx.state.NetID; }
    // Another request held the link: nothing of this write went out.
    bool tookCommand(MailboxEnd end, const QString &whatItIs) { return took(end, whatItIs, m_mailbox); }
    // Used when the mailbox never went idle: nothing of the write was sent, and the step always
    // fails.
    bool notSentStep(const QString &whatItIs)
    {
        const bool open = m_ctx.mbRTU.IsLinkOpen();
        // An open link means the link was held by another request, reported as a refusal; a closed
        // one gives the mailbox's own not-open text.
        took(open ? MailboxEnd::Refused : MailboxEnd::NotOpen, whatItIs, m_mailbox);
        if (open)
            problem = ConfirmedWrite::notSentText(whatItIs) + QStringLiteral(": the link stayed busy");
        return false;
    }

    CoreContext &m_ctx;
    link_serial::SerialMailbox &m_mailbox;
    int m_pauseMs;
};

} // namespace

// Both factories hand back their variant through the Requests base, owned by the caller.
std::unique_ptr<Requests> consoleRequests(CoreContext &ctx, link_ethernet::ConsoleClient &console,
                                          monitor::OutputWrites &outputs)
{
    return std::make_unique<ConsoleRequests>(ctx, console, outputs);
}

std::unique_ptr<Requests> mailboxRequests(CoreContext &ctx, link_serial::SerialMailbox &mailbox, int pauseMs)
{
    // pauseMs is the wait before each serial AI range-code write that rangePauseMs returns.
    return std::make_unique<MailboxRequests>(ctx, mailbox, pauseMs);
}

} // namespace rigwell::config::set_all_links
