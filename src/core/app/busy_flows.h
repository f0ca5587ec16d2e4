#pragma once

#include "core/platform/wait.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace rigwell {
class CoreContext;
}

namespace rigwell::app {

// The one runner of the flows that read or set the controller: Connect's read-out (either link),
// a Set, the counter defaults, the module dialogs' writes, a Refresh, a recovery, the serial
// Disconnect's freeze. Such a flow stores what the controller reports step by step, so a flow
// started while another waits would run nested in its wait and mix their commands and lines, and
// a file saved, loaded or written back meanwhile would mix two controllers, or a controller and a
// file. Every flow that talks to the controller waits for its replies in a platform::Wait on the
// one abort token, so a running wait is a running flow; a flow also holds the runner for its
// whole span, across events without a wait of its own.
//
//     const std::optional<BusyFlows::Hold> flow = startFlow(core, flow_name::kSetAll);
//     if (!flow)
//         return;   // refused with a line: another flow runs
class BusyFlows
{
public:
    explicit BusyFlows(platform::AbortToken &abort) : m_abort(abort) {}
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
                m_flows->release();
        }

    private:
        friend class BusyFlows;
        Hold(BusyFlows &flows, const QString &flow) : m_flows(&flows)
        {
            flows.m_flows.append(flow);
            flows.m_abort.enterFlow();
        }
        BusyFlows *m_flows;
    };

    // Holds without asking: for a flow already admitted (a step of its own span).
    [[nodiscard]] Hold hold(const QString &flow = {}) { return Hold(*this, flow); }
    bool isBusy() const { return !m_flows.isEmpty() || m_abort.runningWaits() > 0; }
    // The name of the flow that holds the runner first; "" when none does or it has no name.
    QString runningFlow() const { return m_flows.isEmpty() ? QString() : m_flows.first(); }

private:
    void release()
    {
        m_flows.removeLast();
        m_abort.leaveFlow();
    }

    platform::AbortToken &m_abort;
    QStringList m_flows;
};

// The names the runner gives the flows in its lines.
namespace flow_name {
inline const QString kConnect = QStringLiteral("Connect");
inline const QString kDisconnect = QStringLiteral("Disconnect");
inline const QString kSetAll = QStringLiteral("Set All");
inline const QString kDoPowerSafe = QStringLiteral("Set DO power-on/safe values");
inline const QString kCounterSet = QStringLiteral("Set counter channels");
inline const QString kCounterDefaults = QStringLiteral("Set counter channels to default");
inline const QString kAxes = QStringLiteral("Set axes");
inline const QString kDioSplit = QStringLiteral("Set DI/DO split");
inline const QString kDiCounters = QStringLiteral("Set DI counters");
inline const QString kMode34082 = QStringLiteral("Set 34082 mode");
inline const QString kComPort = QStringLiteral("Set COM port");
inline const QString kSystem = QStringLiteral("Set system settings");
inline const QString kRestore = QStringLiteral("Restore settings");
inline const QString kAlias = QStringLiteral("Set alias");
inline const QString kWatchdog = QStringLiteral("Watchdog");
inline const QString kWhitelist = QStringLiteral("Set IP Filter");
inline const QString kCjc = QStringLiteral("Set CJC");
inline const QString kCjcOpen = QStringLiteral("CJC");
inline const QString kAiFilter = QStringLiteral("AI filter");
inline const QString kRefresh = QStringLiteral("Refresh");
inline const QString kIdentityCheck = QStringLiteral("More Info");
inline const QString kRecover = QStringLiteral("Recover");
inline const QString kMaintenance = QStringLiteral("Update Firmware");
} // namespace flow_name

// Starts flow `flow` unless another flow runs or waits: then nothing is sent, the status box
// says what was refused and why, and the result is empty.
std::optional<BusyFlows::Hold> startFlow(CoreContext &core, const QString &flow);

// The rule of a control that replaces what the window shows without talking to the controller
// (a switch of the controller kind): while a flow runs it is refused with a status line that
// names it. True when refused.
bool stateChangeRefused(CoreContext &core, const QString &action);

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
