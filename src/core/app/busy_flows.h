#pragma once

#include "core/platform/wait.h"

#include <QString>

#include <utility>

namespace rigwell {
class CoreContext;
}

namespace rigwell::app {

// Whether a flow that reads or sets the controller is under way: Connect's read-out (either
// link), a Set, a Refresh or a recovery. Such a flow stores what the controller reports step by
// step, so a file saved, loaded or written back meanwhile would mix two controllers, or a
// controller and a file. Every flow that talks to the controller waits for its replies in a
// platform::Wait on the one abort token, so a running wait is a running flow; a flow that also
// runs across events without a wait of its own (Connect until the console has answered, a
// recovery between its windows, the serial read-out) holds the count for its whole span.
class BusyFlows
{
public:
    explicit BusyFlows(const platform::AbortToken &abort) : m_abort(abort) {}
    BusyFlows(const BusyFlows &) = delete;
    BusyFlows &operator=(const BusyFlows &) = delete;

    // Counts as busy while it lives.
    class Hold
    {
    public:
        Hold(Hold &&other) noexcept : m_flows(std::exchange(other.m_flows, nullptr)) {}
        Hold &operator=(Hold &&) = delete;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold()
        {
            if (m_flows)
                --m_flows->m_holds;
        }

    private:
        friend class BusyFlows;
        explicit Hold(BusyFlows &flows) : m_flows(&flows) { ++flows.m_holds; }
        BusyFlows *m_flows;
    };

    [[nodiscard]] Hold hold() { return Hold(*this); }
    bool isBusy() const { return m_holds > 0 || m_abort.runningWaits() > 0; }

private:
    const platform::AbortToken &m_abort;
    int m_holds = 0;
};

// The one rule of the file actions (Save, Save As, Save Default, Load, Load Default, Recover):
// while a flow runs, `action` is refused with a message box that names it. True when refused.
bool fileActionRefused(CoreContext &core, const QString &action);

// The names the refusal gives the file actions.
namespace file_action {
inline const QString kSave = QStringLiteral("Save");
inline const QString kSaveAs = QStringLiteral("Save As");
inline const QString kSaveDefault = QStringLiteral("Save Default");
inline const QString kLoad = QStringLiteral("Load");
inline const QString kLoadDefault = QStringLiteral("Load Default");
inline const QString kRecover = QStringLiteral("Recover");
} // namespace file_action

} // namespace rigwell::app
