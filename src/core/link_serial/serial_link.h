#pragma once

#include "core/link_serial/serial_mailbox.h"

#include <QObject>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_serial {

class SerialLinkResults;

// The serial controller's link on `mbRTU`: its command mailbox and its close. Core stores and
// reports; the controls it changes are the shared ones of the context's controller events.
class SerialLink : public QObject
{
    Q_OBJECT
public:
    // Registers CloseMBRTUConnection on the context's operations while it lives (a failed
    // mailbox phase or a probe answered by an unsupported station closes the link through it).
    SerialLink(CoreContext &ctx, SerialLinkResults &results, QObject *parent = nullptr);
    ~SerialLink() override;

    SerialMailbox &mailbox() { return m_mailbox; }
    SerialLinkResults &results() { return m_results; }

    // `CloseMBRTUConnection`: the window back off line (app::showOffline), then the link of
    // `mbRTU` closed. Nothing is awaited on a closed link: the pending code is "-1".
    void CloseMBRTUConnection();

private:
    CoreContext &m_ctx;
    SerialLinkResults &m_results;
    SerialMailbox m_mailbox;
};

} // namespace rigwell::link_serial
