#pragma once

#include "core/state/controller_state.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace rigwell {
class CoreContext;
}

namespace rigwell::catalogue {

// Files the set-up points at, relative to the program folder.
inline constexpr std::string_view kSlotControllerSettingsFile = "MyProject/ModBus_3E.ini";
inline constexpr std::string_view kGatewaySettingsFile = "ModBus_4E.ini"; // beside the program
inline constexpr std::string_view kHelpFileName = "RigwellConsole_User_Manual_v1.0.3_english.pdf";

// Default slot count of a slot controller until the controller tells its own.
inline constexpr int kDefaultTotalSlot = 4;

// Items of the counter-module page's per-channel lists, one list of each per channel 0 to 7
// (cbo3580ChannelMode, cbo3580XOR, cbo3580LPF_Status, cbo3580FreqMode).
inline constexpr int kCounterPageChannels = 8;
inline constexpr std::array<std::string_view, 4> kCounterChannelModeItems{"Pulse/Dir", "Up/Down",
                                                                          "Freq", "Up"};
inline constexpr std::array<std::string_view, 2> kCounterXorItems{"0", "1"};
inline constexpr std::array<std::string_view, 2> kCounterLpfStatusItems{"Disable", "Enable"};
inline constexpr std::array<std::string_view, 3> kCounterFreqModeItems{"Auto", "Low", "High"};

// Frames of the main window that the set-up stacks.
enum class Frame {
    fme3500E,
    fmeController,
    fmeController_3500E,
    fmeNoModule,
    fme4988E,
    fmeController_4988E,
};

// Controller pictures: img3431 for one or four slots, img3831 for eight.
enum class ControllerPicture { img3431, img3831 };

// What the main window shows after a set-up; core keeps no widgets, the window applies this.
struct SetupView
{
    QList<Frame> framesToFront;               // bring to the front, in this order
    std::optional<ControllerPicture> picture; // show this one and hide the other; unset: as is
    bool fillCounterPageLists = false;        // (re)fill the counter page's lists
};

// Prepares the shared state for the chosen controller kind (ControllerType):
//  - "MBTCP_3E": empties the per-slot tables, fills RangeText, TotalSlot 4, the settings file
//    "MyProject/ModBus_3E.ini" and the help file in the program folder;
//  - "MBTCP_4E": only the settings file "ModBus_4E.ini" beside the program and the help file;
//  - any other value: nothing.
// The window's side of it comes out as setupApplied.
class ControllerSetup : public QObject
{
    Q_OBJECT
public:
    // The application's set-up of the shared state and session.
    explicit ControllerSetup(CoreContext &ctx, QObject *parent = nullptr);
    ControllerSetup(state::ControllerState &state, state::SessionState &session, QString programFolder,
                    QObject *parent = nullptr);

    void SetConfig();
    // Another kind chosen: the file or controller shown ends whole, as a Disconnect ends a
    // session, so no part of it stays beside the new kind's empty slots (nor in a save). True
    // when unsaved edits went with it.
    bool endShownState();

    const QString &programFolder() const { return m_programFolder; }

signals:
    // Raised by every set-up that changed something, after the state was written.
    void setupApplied(const rigwell::catalogue::SetupView &view);

private:
    QString inProgramFolder(std::string_view relative) const;

    state::ControllerState &m_state;
    state::SessionState &m_session;
    QString m_programFolder;
};

} // namespace rigwell::catalogue
