#pragma once

#include "core/modbus/awaited_runs.h"
#include "core/platform/confirmed_write.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_serial {
class SerialMailbox;
}

namespace rigwell::monitor {
class OutputWrites;
}

namespace rigwell::config {

// The ticks of the DO page's two tabs, chkDOPowerOn(0..31) and chkDOSafe(0..31).
struct DOBoxes
{
    static constexpr int kBoxes = 32;
    std::array<bool, kBoxes> powerOn{};
    std::array<bool, kBoxes> safe{};
    // Boxes that show a value the controller did not report, not clicked since: never sent.
    std::array<bool, kBoxes> powerOnUnknown{};
    std::array<bool, kBoxes> safeUnknown{};
};

// The two coil blocks of one slot: the power-on values from coil 320 + 32 x slot, the safe
// values from 576 + 32 x slot, one coil per DO channel.
struct DOCoilBlocks
{
    static constexpr int kPowerOnFirst = 320;
    static constexpr int kSafeFirst = 576;
    static constexpr int kCoilsPerSlot = 32;

    int powerOnFirst = 0;
    int safeFirst = 0;
    QList<bool> powerOn;
    QList<bool> safe;
};

// The blocks the page's boxes give for `slot`: coil i comes from box i, on the 3550 (model text
// exactly "3550") from box `diCount` + i, since its page shows the outputs behind the inputs.
// Channels whose box lies beyond the 32 boxes are not written.
DOCoilBlocks doCoilBlocks(int slot, const QString &model, int diCount, int doCount, const DOBoxes &boxes);

// How a Set of the DO power-on and safe values ended.
enum class DOSetEnd {
    Written,   // every write taken and every value read back as written: " Set OK!"
    Failed,    // a write failed, the link closed or a value read back differs: the error line
    NotSent,   // the Ethernet controller is not on line: nothing sent, status untouched
};

// `cmdSetDOPowerOnSafe_Click`: writes the current slot's DO power-on block, switches store coil
// 316 on, writes the safe block and switches 317 on, then rebuilds the address map (which reads
// the values back) whatever happened, so only what the coils hold is stored. Ethernet through
// `Modbus` handle 5, serial through `mbRTU` handle 1 with the pending code "1". Each write is
// awaited; the first refused, or a store coil without an answer, ends the writes. " Set OK!"
// only when every value read back equals the box it came from; else "<time> Set DO
// power-on/safe error! <what failed>" after the page is shown again from the state: a refused write names its exception, a block write
// without a whole answer is judged by the read-back ("no reply to ...; the controller holds"),
// a store coil's by nothing (whether the module stored the blocks is not known). The caller
// holds the busy lock.
class DOPowerSafe
{
public:
    static constexpr int kEthernetPeriodMs = 700;
    static constexpr int kSerialPeriodMs = 1000;
    static constexpr int kSerialSafeCoilPeriodMs = 700;

    DOPowerSafe(CoreContext &ctx, monitor::OutputWrites &writes, link_serial::SerialMailbox &mailbox);

    // Both buttons run the same sequence; `slotModel` is the model text of the slot button.
    DOSetEnd cmdSetDOPowerOnSafe_Click(const QString &slotModel, const DOBoxes &boxes);

private:
    // The four writes; false once one was refused or cannot be judged by the read-back.
    bool writeSequence(platform::ConfirmedWrite &run, const platform::ConfirmedWrite::Setting &blocksRead,
                       const DOCoilBlocks &blocks, bool serial);
    // A write's end; none when it never went out (the serial link not open or busy).
    std::optional<modbus::AwaitedRuns::RunEnd> writeBlock(int first, const QList<bool> &values, const QString &standBy,
                                                          bool serial);
    std::optional<modbus::AwaitedRuns::RunEnd> writeStoreCoil(int coil, int serialPeriodMs, bool serial);
    std::optional<modbus::AwaitedRuns::RunEnd> serialWrite(const std::function<void(int handle)> &define);
    // A write's end in `run`: one never sent touches nothing.
    bool written(platform::ConfirmedWrite &run, const platform::ConfirmedWrite::Setting &setting,
                 const std::optional<modbus::AwaitedRuns::RunEnd> &end, const QString &what);
    void setStatus(const QString &text);

    CoreContext &m_ctx;
    monitor::OutputWrites &m_writes;
    link_serial::SerialMailbox &m_mailbox;
};

} // namespace rigwell::config
