#pragma once

#include <QObject>

namespace rigwell {
class CoreContext;
namespace monitor {
class PollResults;
}
} // namespace rigwell

namespace rigwell::link_serial {

// The serial link's results of its cyclic reads and table writes (`mbRTU` handles 11 to 16, as
// SerialLinkResults::pollResult hands them on). 11 to 14 run the Ethernet link's steps on the
// serial master's buffers: the same Value cells, on-line pictures, log cells and data-log line.
// 15 and 16 mark their table write as done. None of them touches the pending code: only the
// awaited request's own result ends a sender's wait, so a poll that lands during a mailbox
// transaction leaves the transaction waiting.
//
// Where the Ethernet link reports a step that fails ("... Modbus ResultOK Function: ..."), the
// serial link ends the event silently: the rows written so far keep their values, no line is
// written, and the status box is left alone. A data-log line the disk refused is said all the
// same, once, as on the Ethernet link (PollResults reports it for both).
class SerialPollResults : public QObject
{
    Q_OBJECT
public:
    // `results` holds the steps and the data log shared with the Ethernet link (logging state,
    // sink, line count, the row rules of the current tables).
    SerialPollResults(CoreContext &ctx, monitor::PollResults &results, QObject *parent = nullptr);

    // A success of `mbRTU` for handle 11 to 16; any other handle is ignored.
    void pollResult(int handle);

private:
    CoreContext &m_ctx;
    monitor::PollResults &m_results;
};

} // namespace rigwell::link_serial
