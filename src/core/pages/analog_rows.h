#pragma once

#include "core/app/display_scale.h"
#include "core/catalogue/range_codes.h"
#include "core/state/controller_state.h"

#include <QString>

#include <optional>

namespace rigwell::pages {

// Channel rows of the analog range page (cboRangeCode(0 To 19)), eight per tab.
inline constexpr int kRangeRows = state::kRangeCodesPerSlot;
inline constexpr int kRowsPerTab = 8;
inline constexpr int kRangeTabs = 3;
// Rows that have AO power-on and safe boxes (txtAOPowerOn(0 To 15)).
inline constexpr int kAoRows = 16;
// Range of the AI offset spinners.
inline constexpr int kAiOffsetMin = -10000;
inline constexpr int kAiOffsetMax = 10000;

// Rows shown: AICount, else AOCount; eight for the mixed modules. Kept within 0 to 20.
int analogChannelCount(const QString &model, int aiCount, int aoCount);

// sstRangeCode for n rows: the caption of tab 0 and whether tabs 1 and 2 are shown.
struct RangeTabs
{
    QString tab0Caption;
    bool tab1Visible = false;
    bool tab2Visible = false;
};
RangeTabs rangeTabsFor(int rows);

// Analog output modules, from I/O library 155 on: 3524U, 34024U, and models ending in "2?" or
// "28?" (3524, 34022, 34028U, 34028V-20, ...; not 34024C or 34016).
bool isAoModule(const QString &model, int ioLibVersion);
// The AO power-on and safe headings are shown.
bool aoHeadingsShown(const QString &model, int ioLibVersion);
// Row `row` has AO power-on and safe boxes: rows 6 and 7 of a mixed module, every row of an
// AO module.
bool rowHasAoBoxes(const QString &model, int ioLibVersion, int row);

// lbChannel(row): "AI0".."AI5", "AO0", "AO1" on the mixed modules, else "Ch<row>".
QString channelCaption(const QString &model, int row);

// The range key of an AO value shown by value: the code in upper-case hexadecimal without a
// leading zero, or "34028U_<digit>" / "34024U_<digit>" for the unipolar codes 30, 31, 32, 34
// of those modules (never on a mixed module).
QString aoValueKey(const QString &moduleName, int code, bool mixed);
// An AO power-on or safe value by the display scale: the engineering value of the key, the
// signed decimal number, or the upper-case hexadecimal of its 16 bits without leading zeros.
QString aoValueText(state::Integer raw, const QString &key, app::DisplayScale scale);

// cmdCJC: the module label reads "Q-34018?" or "Q-34019?".
bool cjcButtonShown(const QString &moduleLabel);
// cmdFilterSetting: 3517*, 3514*, 3526*.
bool filterButtonShown(const QString &model);
// The AI offset box and spinner (none on the 3588).
bool offsetShown(const QString &model);

// What a range row shows when its page is built, and the code the slot keeps. The stored code
// stays, except a 0 that is no item of the model's list: that "no code" takes the code of the
// default the box shows, so Set All sends what is shown. A 0 that is an item (the 34018
// family's +/- 15.0 mV) is shown as itself.
struct RangeRow
{
    catalogue::RangeComboFill fill;
    state::Integer code = 0;
};
RangeRow rangeRowOnBuild(const catalogue::RangeTextTable &texts, const QString &model,
                         int channel, state::Integer storedCode);

// The text a fill shows: its chosen item or its edit text; empty when nothing is chosen.
QString shownText(const catalogue::RangeComboFill &fill);

} // namespace rigwell::pages
