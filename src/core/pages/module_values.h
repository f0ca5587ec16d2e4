#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace rigwell::pages {

// A stored value as the position of a list of `count` items; nothing when the list has no such
// item (the control then shows no choice rather than what an earlier page left in it).
std::optional<int> listPosition(int value, int count);

// Items of cbo3580ChannelMode, put in on every build: "A/B Phase" only on 3584 and 34084.
QStringList counterChannelModeItems(const QString &model);

// ---- Encoder (3590, 3593) --------------------------------------------------------------------

inline constexpr int kEncoderAxes = 3;
inline constexpr int kAxisModeItems = 3; // "Quadrant", "CW-CCW", "Pulse-Direction"

// Position of the stored axis mode in cbo3590AxisMode: a 3590 stores 0, 16, 32 (the quotient by
// 16, rounded half to even: 8 gives 0, 24 gives 2); a 3593 stores 3, 1, 2 for positions 0, 1, 2.
std::optional<int> axisModePosition(const QString &model, int axisMode);

// ---- 34082 -----------------------------------------------------------------------------------

// cmb34082Mode of both channels: 0 "Counter" for code 50, else 1 "Frequency".
int inputMode34082(int firstRangeCode);
// cmb34082ConnectMode of channels 0 and 1 for the connection code 0 to 3
// (0 "Non-Isolated", 1 "Isolated"); nothing for any other code.
struct ConnectModes
{
    int channel0 = 0;
    int channel1 = 0;
};
std::optional<ConnectModes> connectModes34082(int connectionCode);

} // namespace rigwell::pages
