#pragma once

#include "core/app/display_scale.h"
#include "core/app/flow_steps.h"
#include "core/pages/analog_rows.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace rigwell {
class CoreContext;
namespace link_ethernet {
class ConsoleClient;
}
namespace link_serial {
class SerialMailbox;
}
namespace mapping {
class AddressMapping;
}
namespace monitor {
class OutputWrites;
}
} // namespace rigwell

namespace rigwell::config {

namespace set_all_links {
class Requests;
}

// What the analog page holds when Set All is pressed (the current slot's rows). "Shown" is the
// control's own visibility, whichever tab it is on.
struct SetAllPage
{
    std::array<bool, pages::kRangeRows> rangeShown{};   // cboRangeCode(i)
    std::array<bool, pages::kRangeRows> offsetShown{};  // txtAIO_Offset(i)
    std::array<QString, pages::kRangeRows> offsetText{};
    bool aoPowerOnShown = false;                        // txtAOPowerOn(0)
    std::array<QString, pages::kAoRows> aoPowerOnText{};
    std::array<QString, pages::kAoRows> aoSafeText{};
};

// Set All of the analog page: for the module in CurrentSlot, in this order, the range codes of
// the AI channels written and read back, then those of the AO channels, the AI offset of every
// row shown, the offsets read back (for the models that report them), the AO power-on and safe
// blocks with their confirmation coils 318 and 319, "Set all ok!", the rebuild of the address
// map and the AO boxes refilled from what it read back. The AO boxes are read and refilled in
// the scale chosen in the Scale menu (ControllerState::ScaleChosen; decimal before any).
//
// Over the console (`wsk3500`) or the serial mailbox; the AO blocks over `Modbus` (handle 6,
// coils through SetAOPowerOnSafeCoils) or `mbRTU` (handle 1).
//
// A run is a list of steps that the flow runner (app::FlowRunner) runs: the page and state
// checked, the range codes of each group written and read back, the offsets, the AO blocks and
// coils, then the one line the runner makes of the steps' outcomes. Disconnect or a closed
// window ends it between steps: nothing more is sent, and it ends with its error line.
//
// Every value goes through ConfirmedWrite: a range code, offset or AO value is stored only as
// the controller reads it back, and "Set all ok!" needs every read-back to match what was
// written. A run stops at its first failure with "<time>Set all error!! <what failed>": an
// offset or AO box that holds no number (checked before anything is sent; nothing else
// happens then), a console reply "-1", a reply that does not come within the wait limit, a
// mailbox transaction that fails, an error result of an AO block or coil write, a closed link,
// a read-back that differs from what was written (the line names the channel and the
// controller's value). A channel whose range code is unknown (-1) is not written and is
// reported; the read-backs of its group still run, then the run stops. After a failure that
// sent anything, everything the page shows is read back (range codes, offsets, and the AO
// blocks when they were written), the page is shown again from the state and the AO boxes
// refilled, so nothing refused stays on the page or in the state.
class SetAll : public QObject
{
    Q_OBJECT
public:
    // Before each AI range-code write on the serial link.
    static constexpr int kSerialRangePauseMs = 200;

    enum class End {
        NotConnected, // Ethernet: the console is not connected; nothing sent or shown
        Ok,
        Failed,
    };

    SetAll(CoreContext &ctx, link_ethernet::ConsoleClient &console, link_serial::SerialMailbox &mailbox,
           monitor::OutputWrites &outputs, mapping::AddressMapping &mapping, QObject *parent = nullptr);

    // Admitted by the flow runner, then run; empty when refused (another flow runs: its line
    // says so and nothing is sent).
    std::optional<End> start(bool serial, const SetAllPage &page);
    // The run itself, for a caller that holds the flow's admission.
    End SetAllTCP(const SetAllPage &page);
    End SetAllMBRTU(const SetAllPage &page);

    // The pause before each serial AI range-code write; false ends the run (the window closed).
    // Tests record it.
    using Pause = app::FlowRunner::Pause;
    void setPause(Pause pause) { m_runner.setPause(std::move(pause)); }

signals:
    // The refill: txtAOPowerOn(channel) and txtAOSafe(channel) of the page get these texts.
    void aoBoxesShown(int channel, const QString &powerOn, const QString &safe);

private:
    class Run;

    End run(const SetAllPage &page, set_all_links::Requests &link);
    // The AO boxes of the current slot from what the state holds.
    void refill(app::DisplayScale scale);

    CoreContext &m_ctx;
    link_ethernet::ConsoleClient &m_console;
    link_serial::SerialMailbox &m_mailbox;
    monitor::OutputWrites &m_outputs;
    mapping::AddressMapping &m_mapping;
    app::FlowRunner m_runner;
};

// The texts of a run.
inline const QString kSetAllStandBy = QStringLiteral("Set all, stand by...");
inline const QString kSetAllStandByRanges = QStringLiteral("Set all, stand by....");
inline const QString kSetAllStandByAo = QStringLiteral("Set all, stand by......");
inline const QString kSetAllOk = QStringLiteral("Set all ok!");
inline const QString kSetAllError = QStringLiteral("Set all error!!");

// The models whose AI offsets are read back after they are written.
bool readsAiOffsetsBack(const QString &model);

} // namespace rigwell::config
