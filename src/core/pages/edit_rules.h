#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace rigwell::pages {

// ---- Range picks -----------------------------------------------------------------------------

// Models whose channels keep separate ranges: every model beginning with 34016, 34005, 34015,
// 34019, 34022, 34028, 34024C, 34024U, 34017Z, 34017D, 34018Z, 34018P, 34026, 3588, 3526, 3515
// or 3518.
bool isPerChannelModel(const QString &model);
// A range picked by the user on `channel` becomes the range of every channel: never on a
// per-channel model; on channel 0 of any other model; on other channels of the "34" series only.
bool pickSpreads(const QString &model, int channel);

// ---- Counter channels (3580 family) ----------------------------------------------------------

inline constexpr int kCounterChannels = 8;
// List positions of cbo3580ChannelMode.
enum CounterMode { PulseDir = 0, UpDown = 1, Freq = 2, Up = 3, ABPhase = 4 };

// The other channel of a channel's pair (0-1, 2-3, 4-5, 6-7).
int counterPartner(int channel);
// The partner's new mode after `picked` was chosen on a channel, or nothing when it keeps its
// own: a two-input mode (0, 1, 4) is copied; a one-input mode (2, 3) replaces 0 or 1 only.
std::optional<int> partnerModeAfterPick(int picked, int partnerMode);
// The filter-time boxes that take the text of box `box`: its group (0-1, 2-3, 4-7) without it.
QList<int> lpfGroupOthers(int box);

// ---- 34082 -----------------------------------------------------------------------------------

// cmb34082Mode: a pick in one list is mirrored into the other.
inline int mirror34082Target(int index) { return index == 0 ? 1 : 0; }

// ---- 3550 split ------------------------------------------------------------------------------

inline constexpr int k3550Channels = 16;
struct SplitLabels
{
    QString diChannels; // lab3550DICh
    QString doChannels; // lab3550DOch
};
// The labels for `diCount` DI channels (0 to 16); nothing outside that range.
std::optional<SplitLabels> split3550Labels(int diCount);

// ---- AO boxes --------------------------------------------------------------------------------

// The box Enter moves to from box `index` of a column: the next one, or box 0 after the last
// AO channel. Nothing at or beyond `aoCount`.
std::optional<int> nextAoBox(int index, int aoCount);

// ---- Tabs ------------------------------------------------------------------------------------

// The tab to select after tabs were shown or hidden: the lowest visible one; `current` when
// none is visible.
int firstVisibleTab(const std::array<bool, 3> &visible, int current);

} // namespace rigwell::pages
