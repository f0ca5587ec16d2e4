#pragma once

#include "core/modbus/awaited_runs.h"
#include "core/platform/confirmed_write.h"
#include "core/state/controller_state.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace rigwell {
class CoreContext;
namespace link_ethernet {
class ConsoleClient;
struct ConsoleAnswer;
}
namespace link_serial {
class SerialMailbox;
enum class MailboxEnd;
}
namespace monitor {
class OutputWrites;
}
} // namespace rigwell

// The requests Set All sends, one class per link; its steps (set_all.cpp) call them.
namespace rigwell::config::set_all_links {

// Each slot owns eight registers in each AO block.
constexpr int kAoRegistersPerSlot = 8;
constexpr int kAoPowerOnFirst = 320;
constexpr int kAoSafeFirst = 384;
// The mixed models write the whole eight registers; their AO channels are 6 and 7.
constexpr int kMixedFirstAo = 6;

// One link's requests of a run. Each returns false when its request did not end as asked, and
// leaves how it ended in the fields below.
class Requests
{
public:
    using Integer = state::Integer;
    using ConfirmedWrite = platform::ConfirmedWrite;

    virtual ~Requests() = default;
    // The communication mode in which the AO blocks are written.
    virtual QString aoMode() const = 0;
    virtual bool waitIdle() = 0;
    // The pause before a range-code write of an input (true) or output channel.
    virtual int rangePauseMs(bool inputChannel) const = 0;
    virtual bool writeRange(int slot, int channel, Integer code) = 0;
    // Stores the code read into SlotRec (-1 when the controller cannot tell it).
    virtual bool readRange(int slot, int channel) = 0;
    virtual bool writeOffset(int slot, int row, Integer offset) = 0;
    virtual bool readOffsets(int slot) = 0;
    // How many rows' offsets the read stores: the console reports every row; the mailbox the
    // AI channels (an output module's: its AO channels).
    virtual int offsetRowsRead(const state::ControllerState &s, std::size_t slot) const;
    virtual bool writeAoBlock(int first, const QList<Integer> &values) = 0;
    virtual bool writeAoCoil(int coil) = 0;
    // The second store coil goes out after the first failed.
    virtual bool bothAoCoils() const = 0;
    // A write without a whole answer can still be judged by a read-back on the link.
    virtual bool canReadBack() const = 0;

    // What made the last request fail, for the run's failure line; empty when unknown.
    QString problem;
    // The last request sent nothing (the link was not open): the controller's value is untouched.
    bool notSent = false;
    // How the last write ended, what it was (for its line) and the exception it was refused with.
    ConfirmedWrite::Sent sent = ConfirmedWrite::Sent::Taken;
    QString what;
    int exception = 0;

protected:
    // A console answer as a request's end: accepted, or the reason kept in `problem`.
    bool took(const link_ethernet::ConsoleAnswer &answer, const QString &command);
    // A mailbox command as a request's end, worded by the mailbox that ran it.
    bool took(link_serial::MailboxEnd end, const QString &whatItIs, const link_serial::SerialMailbox &mailbox);
    // A Modbus write as a request's end.
    bool took(const modbus::AwaitedRuns::RunEnd &end, const QString &whatItIs);

    void ended(ConfirmedWrite::Sent end, const QString &whatItIs, int refusedWith = 0);
};

std::unique_ptr<Requests> consoleRequests(CoreContext &ctx, link_ethernet::ConsoleClient &console,
                                          monitor::OutputWrites &outputs);
// `pauseMs`: the pause before each AI range-code write.
std::unique_ptr<Requests> mailboxRequests(CoreContext &ctx, link_serial::SerialMailbox &mailbox, int pauseMs);

} // namespace rigwell::config::set_all_links
