/*
 * Writes one slot's DO power-on and safe values to the controller's coils and stores only what is
 * read back. The click handler turns the page's ticks into two coil blocks with doCoilBlocks and
 * refuses any box whose value is unknown. It then runs writeSequence: the power-on block, its
 * store coil, the safe block, then its store coil, stopping at the first write that cannot be
 * judged. Each write goes through writeBlock or writeStoreCoil, over OutputWrites on Ethernet or
 * the shared mailbox handle on serial via serialWrite, and `written` enters its end into the
 * ConfirmedWrite run, whose finish decides the status line.
 */
#include "core/config/do_power_safe.h"

#include "core/app/core_context.h"
#include "core/platform/confirmed_write.h"
#include "core/mapping/power_on_safe_setting.h"
#include "core/mapping/write_ends.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_mailbox.h"
#include "core/modbus/request_handles.h"
#include "core/monitor/output_writes.h"

namespace rigwell::config {

using platform::ConfirmedWrite;

using modbus::AwaitedRuns;
using modbus::ModbusMaster;

namespace {

const QString kPowerOnStandBy = QStringLiteral("Set DO Power ON Value , stand by..");
const QString kSafeStandBy = QStringLiteral("Set DO Safe Value , stand by...");
const QString kSetOk = QStringLiteral(" Set OK!");
const QString kSetError = QStringLiteral(" Set DO power-on/safe error!");

// Stops at the first box outside 0..31, so the list can be shorter than `count`: firstBox 20 with
// count 16 gives the 12 values of boxes 20..31.
QList<bool> blockFrom(const std::array<bool, DOBoxes::kBoxes> &boxes, int firstBox, int count)
{
    QList<bool> values;
    for (int i = 0; i < count; ++i) {
        const int box = firstBox + i;
        if (box < 0 || box >= DOBoxes::kBoxes)
            break;
        values.append(boxes[std::size_t(box)]);
    }
    return values;
}

// Coil i of the handle's buffer gets values[i], counted from the block's first coil.
void fillCoils(ModbusMaster &master, int handle, const QList<bool> &values)
{
    for (int i = 0; i < values.size(); ++i)
        master.setCoilValue(handle, i, values[i]);
}

} // namespace

// Slot 2 gives power-on coils from 320 + 64 = 384 and safe coils from 576 + 64 = 640.
DOCoilBlocks doCoilBlocks(int slot, const QString &model, int diCount, int doCount, const DOBoxes &boxes)
{
    DOCoilBlocks blocks;
    blocks.powerOnFirst = DOCoilBlocks::kPowerOnFirst + DOCoilBlocks::kCoilsPerSlot * slot;
    blocks.safeFirst = DOCoilBlocks::kSafeFirst + DOCoilBlocks::kCoilsPerSlot * slot;
    const int firstBox = model == QLatin1String("3550") ? diCount : 0;
    // A negative DO count writes nothing, and more than 32 is cut to the 32 coils a slot owns.
    const int count = qBound(0, doCount, DOCoilBlocks::kCoilsPerSlot);
    blocks.powerOn = blockFrom(boxes.powerOn, firstBox, count);
    blocks.safe = blockFrom(boxes.safe, firstBox, count);
    return blocks;
}

DOPowerSafe::DOPowerSafe(CoreContext &ctx, monitor::OutputWrites &writes, link_serial::SerialMailbox &mailbox)
    : m_ctx(ctx), m_writes(writes), m_mailbox(mailbox)
{
}

DOSetEnd DOPowerSafe::cmdSetDOPowerOnSafe_Click(const QString &slotModel, const DOBoxes &boxes)
{
    const state::ControllerState &s = m_ctx.state;
    const bool serial = m_ctx.session.MBRTUMode;
    // Serial mode is tried whatever the communication mode says; Ethernet needs the on-line
    // Ethernet mode.
    if (!serial && m_ctx.session.CommunicationMode != state::kModeOnlineEthernet)
        return DOSetEnd::NotSent;
    const auto flow = app::startFlow(m_ctx, app::flow_name::kDoPowerSafe);
    if (!flow)
        return DOSetEnd::NotSent;
    const int slot = m_ctx.session.CurrentSlot;
    // A bad slot index would read DICount and DOCount out of range, so it fails before anything is
    // sent.
    if (!state::ControllerState::isSlotIndex(slot)) {
        m_ctx.reportStatus(kSetError);
        return DOSetEnd::Failed;
    }
    // One unknown box stops the whole Set before any write; when both tabs are unknown for a box,
    // the safe one is named.
    for (int box = 0; box < DOBoxes::kBoxes; ++box) {
        const bool safe = boxes.safeUnknown[std::size_t(box)];
        if (boxes.powerOnUnknown[std::size_t(box)] || safe) {
            m_ctx.reportStatus(kSetError + QStringLiteral(" the %1 value of box %2 is not known: tick or clear it first")
                                               .arg(safe ? QStringLiteral("safe") : QStringLiteral("power-on"))
                                               .arg(box));
            return DOSetEnd::Failed;
        }
    }
    const DOCoilBlocks blocks = doCoilBlocks(slot, slotModel, s.DICount[std::size_t(slot)],
                                             s.DOCount[std::size_t(slot)], boxes);
    // The rebuild reads both blocks back, after a run that failed part-way too, so what the
    // page, the tables and a saved file hold is what the coils hold.
    const auto i = std::size_t(slot);
    using catalogue::ReadBackTarget;
    const ConfirmedWrite::Setting setting = mapping::powerOnSafeByRebuild(
        m_ctx, QStringLiteral("slot %1 DO power-on and safe values").arg(slot),
        {ReadBackTarget::DOPowerOnValue, ReadBackTarget::DOSafeValue});
    ConfirmedWrite run;
    // The values are compared only when all four writes went through; otherwise finish still
    // judges the run.
    const bool written = writeSequence(run, setting, blocks, serial);
    if (written) {
        // The read-back list puts the power-on channels first and the safe ones behind: with 16
        // and 16, k = 20 is safe channel 4.
        const int firstChannel = int(blocks.powerOn.size());
        const int count = firstChannel + int(blocks.safe.size());
        const auto safe = [&](int k) { return k >= firstChannel; };
        const auto channel = [&](int k) { return safe(k) ? k - firstChannel : k; };
        run.confirmAll(
            setting, count,
            [&](int k) {
                // The expected text is the tick as a number, compared with the state's value text
                // for the same channel and tab.
                return QString::number(safe(k) ? blocks.safe[channel(k)] : blocks.powerOn[channel(k)]);
            },
            [&](int k) {
                const auto c = std::size_t(channel(k));
                return state::valueText(safe(k) ? s.DOSafeValue[i][c] : s.DOPowerOnValue[i][c]);
            },
            [&](int k) {
                return QStringLiteral("slot %1 channel %2 DO %3 value")
                    .arg(slot)
                    .arg(channel(k))
                    .arg(safe(k) ? QStringLiteral("safe") : QStringLiteral("power-on"));
            });
    }
    const bool confirmed = run.finish();
    // The values read back replace the ticks, whatever the run's end.
    if (m_ctx.session.Edits.hasSlot(slot)) {
        m_ctx.session.Edits.clearDo(slot);
        emit m_ctx.events.rangeEditsEnded(slot);
    }
    if (!confirmed) {
        // The page is drawn again from the state so that the ticks show what the coils hold, not
        // what was asked.
        emit m_ctx.events.slotChosen(slot);
        m_ctx.reportStatus(kSetError + QLatin1Char(' ') + run.problem());
        return DOSetEnd::Failed;
    }
    m_ctx.reportStatus(kSetOk);
    return DOSetEnd::Written;
}

// The && chain keeps the order and stops at the first write that returns false, so a store coil is
// never switched on for a block that was not taken.
bool DOPowerSafe::writeSequence(ConfirmedWrite &run, const ConfirmedWrite::Setting &blocksRead,
                                const DOCoilBlocks &blocks, bool serial)
{
    const int slot = m_ctx.session.CurrentSlot;
    // A block without a whole answer is judged by the read-back; a store coil's effect cannot be
    // read, so one without an answer leaves unknown whether the module stored the blocks.
    const auto block = [&](int first, const QList<bool> &values, const QString &standBy, const QString &what) {
        return written(run, blocksRead, writeBlock(first, values, standBy, serial),
                       QStringLiteral("the write of slot %1's DO %2 block").arg(slot).arg(what));
    };
    // A store coil's setting has no read-back, so its effect can only be judged by its own answer.
    const auto storeCoil = [&](int coil, int serialPeriodMs) {
        const QString what = QStringLiteral("the write of store coil %1").arg(coil);
        return written(run, ConfirmedWrite::Setting{what, {}}, writeStoreCoil(coil, serialPeriodMs, serial), what);
    };
    return block(blocks.powerOnFirst, blocks.powerOn, kPowerOnStandBy, QStringLiteral("power-on"))
           && storeCoil(monitor::OutputWrites::kDOPowerOnCoil, kSerialPeriodMs)
           && block(blocks.safeFirst, blocks.safe, kSafeStandBy, QStringLiteral("safe"))
           && storeCoil(monitor::OutputWrites::kDOSafeCoil, kSerialSafeCoilPeriodMs);
}

// A write that never went out is entered as refused when the serial link is open and busy, and as
// not open otherwise.
bool DOPowerSafe::written(ConfirmedWrite &run, const ConfirmedWrite::Setting &setting,
                          const std::optional<AwaitedRuns::RunEnd> &end, const QString &what)
{
    if (end)
        return mapping::written(run, setting, *end, what);
    using link_serial::MailboxEnd;
    return m_mailbox.written(run, setting, m_ctx.mbRTU.IsLinkOpen() ? MailboxEnd::Refused : MailboxEnd::NotOpen, what);
}

std::optional<AwaitedRuns::RunEnd> DOPowerSafe::writeBlock(int first, const QList<bool> &values, const QString &standBy, bool serial)
{
    const int unit = m_ctx.state.NetID;
    // On serial the stand-by text shows before the handle is defined, since the wait for the
    // mailbox may take a while.
    if (serial) {
        setStatus(standBy);
        return serialWrite([&](int handle) {
            ModbusMaster &master = m_ctx.mbRTU;
            fillCoils(master, handle, values);
            master.DefineWriteCoils(handle, unit, first, int(values.size()), kSerialPeriodMs);
        });
    }
    // On Ethernet the write is defined and queued inside OutputWrites' callback, which awaits its
    // result.
    return m_writes.awaitWriteDO([&](ModbusMaster &master, int handle) {
        master.DefineWriteCoils(handle, unit, first, int(values.size()), kEthernetPeriodMs);
        fillCoils(master, handle, values);
        // The run is queued; the text shows while its result is awaited.
        setStatus(standBy);
    });
}

// On Ethernet the store coil goes through OutputWrites' command coil; on serial it is one coil
// switched to true on the mailbox handle.
std::optional<AwaitedRuns::RunEnd> DOPowerSafe::writeStoreCoil(int coil, int serialPeriodMs, bool serial)
{
    if (!serial)
        return m_writes.writeCommandCoil(coil);
    return serialWrite([&](int handle) {
        ModbusMaster &master = m_ctx.mbRTU;
        master.DefineWriteCoil(handle, m_ctx.state.NetID, coil, serialPeriodMs);
        master.setCoilValue(handle, 0, true);
    });
}

// Returns none when the link is closed or the mailbox never goes idle; the define callback runs
// only after both checks.
std::optional<AwaitedRuns::RunEnd> DOPowerSafe::serialWrite(const std::function<void(int handle)> &define)
{
    using modbus::serial_handle::kMailboxWrite;
    // Handle 1 is shared with the mailbox: define it only once nothing else is awaited on it.
    if (!m_ctx.mbRTU.IsLinkOpen() || !m_mailbox.waitForIdle())
        return std::nullopt;
    define(kMailboxWrite);
    const AwaitedRuns::RunEnd end = m_mailbox.awaitWrite(kMailboxWrite);
    // An end that shows the write never left is reported as none, so `written` treats it as not
    // sent rather than refused.
    if (link_serial::SerialMailbox::neverSent(m_mailbox.lastEnd()))
        return std::nullopt;
    return end;
}

void DOPowerSafe::setStatus(const QString &text)
{
    m_ctx.status.setText(text);
}

} // namespace rigwell::config
