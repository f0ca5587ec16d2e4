#pragma once

#include <QObject>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_serial {

// The result events of the serial master `mbRTU` for the awaited read-backs of the power-on and
// safe values (handle 2 under the pending codes "-5", "-2", "-3", "-4") and the error report of
// every request. Only the result of the awaited request sets the pending code back to "-1";
// results of the cyclic reads leave it alone, so a read-back never takes a poll's values. One
// instance per context: it connects itself to the master's events.
class SerialLinkResults : public QObject
{
    Q_OBJECT
public:
    explicit SerialLinkResults(CoreContext &ctx, QObject *parent = nullptr);

    // Handle 2 under a read-back code: stores the values into their target and sets the link
    // idle. The cyclic reads (11 to 14) and the table writes (15, 16) are handed on through
    // pollResult.
    void mbRTU_ResultOk(int handle);
    // "<time> ModBus ResultError <name><suffix>" (the name only for 11 to 14), or an empty status
    // box for code 0. The pending code stays: the waiting requester sets it back itself.
    void mbRTU_ResultError(int handle, int code);

signals:
    // A cyclic read (11 to 14) succeeded, its values in the master's buffers, or a table write
    // (15, 16) did.
    void pollResult(int handle);

private:
    CoreContext &m_ctx;
};

} // namespace rigwell::link_serial
