/*
 * Works out what the analog range page shows for a module: the number of rows and tabs, which rows
 * carry AO power-on and safe boxes, the row captions, which buttons appear, and how AO values are
 * keyed and printed for each display scale. Models are tested by exact name or by matchesPattern
 * wildcards, applied to the whole text or to its last two or three characters. rangeRowOnBuild
 * fills each row's combo from the catalogue. When the stored code is 0, it may replace that code
 * with the code of the text the combo shows.
 */
#include "core/pages/analog_rows.h"

#include "core/catalogue/value_conversions.h"
#include "core/pages/page_choice.h"

#include <algorithm>

namespace rigwell::pages {

namespace {
constexpr int kMixedRows = 8;
constexpr int kMixedFirstAoRow = 6;
} // namespace

int analogChannelCount(const QString &model, int aiCount, int aoCount)
{
    // For example, a non-mixed model with 0 AI and 4 AO gives 4 rows. Negative counts clamp to 0,
    // and counts above kRangeRows clamp to kRangeRows.
    const int n = isMixedModel(model) ? kMixedRows : (aiCount != 0 ? aiCount : aoCount);
    return std::clamp(n, 0, kRangeRows);
}

RangeTabs rangeTabsFor(int rows)
{
    RangeTabs tabs;
    // For example, 5 rows give the caption "Ch0~Ch4" and no further tabs, while 20 rows show all
    // three tabs.
    if (rows <= kRowsPerTab) {
        tabs.tab0Caption = QStringLiteral("Ch0~Ch%1").arg(rows - 1);
        return tabs;
    }
    tabs.tab0Caption = QStringLiteral("Ch0~Ch7");
    tabs.tab1Visible = true;
    tabs.tab2Visible = rows > 2 * kRowsPerTab;
    return tabs;
}

bool isAoModule(const QString &model, int ioLibVersion)
{
    // Before this library version no model counts as an AO module.
    if (ioLibVersion < state::version::kIoWatchdogAndPowerOnSafe)
        return false;
    return model == QLatin1String("3524U") || model == QLatin1String("34024U")
           || matchesPattern(model.right(2), QStringLiteral("2?"))
           || matchesPattern(model.right(3), QStringLiteral("28?"));
}

bool aoHeadingsShown(const QString &model, int ioLibVersion)
{
    return isAoModule(model, ioLibVersion)
           || (isMixedModel(model) && ioLibVersion >= state::version::kIoWatchdogAndPowerOnSafe);
}

bool rowHasAoBoxes(const QString &model, int ioLibVersion, int row)
{
    if (row < 0 || row >= kAoRows)
        return false;
    // A mixed module on a new enough library gets boxes on rows 6 and 7 only. On an older library
    // it falls through to isAoModule, which is false there.
    if (isMixedModel(model) && ioLibVersion >= state::version::kIoWatchdogAndPowerOnSafe)
        return row >= kMixedFirstAoRow && row < kMixedRows;
    return isAoModule(model, ioLibVersion);
}

QString channelCaption(const QString &model, int row)
{
    if (isMixedModel(model)) {
        // For example, row 5 reads "AI5" and row 6 reads "AO0".
        return row < kMixedFirstAoRow ? QStringLiteral("AI%1").arg(row)
                                      : QStringLiteral("AO%1").arg(row - kMixedFirstAoRow);
    }
    return QStringLiteral("Ch%1").arg(row);
}

QString aoValueKey(const QString &moduleName, int code, bool mixed)
{
    // code & 0xF keeps the low hexadecimal digit, so code 0x34 on 34028U gives "34028U_4". Any
    // other case gives the plain hexadecimal, for example 0x30 as "30".
    const bool unipolar = code == 0x30 || code == 0x31 || code == 0x32 || code == 0x34;
    if (!mixed && unipolar
        && (moduleName == QLatin1String("34028U") || moduleName == QLatin1String("34024U")))
        return moduleName + u'_' + QString::number(code & 0xF);
    return QString::number(static_cast<quint16>(code), 16).toUpper();
}

QString aoValueText(state::Integer raw, const QString &key, app::DisplayScale scale)
{
    switch (scale) {
    case app::DisplayScale::Value:
        return catalogue::ConverBitDec2Value(raw, key);
    case app::DisplayScale::Decimal:
        return QString::number(raw);
    case app::DisplayScale::Hexadecimal:
        // The cast keeps only the low 16 bits, so -1 prints as "FFFF".
        return QString::number(static_cast<quint16>(raw), 16).toUpper();
    }
    return {};
}

bool cjcButtonShown(const QString &moduleLabel)
{
    return matchesPattern(moduleLabel, QStringLiteral("Q-34018?"))
           || matchesPattern(moduleLabel, QStringLiteral("Q-34019?"));
}

bool filterButtonShown(const QString &model)
{
    return matchesPattern(model, QStringLiteral("3517*"))
           || matchesPattern(model, QStringLiteral("3514*"))
           || matchesPattern(model, QStringLiteral("3526*"));
}

bool offsetShown(const QString &model)
{
    return model != QLatin1String("3588");
}

QString shownText(const catalogue::RangeComboFill &fill)
{
    using Select = catalogue::RangeComboFill::Select;
    switch (fill.select) {
    case Select::Position:
        return fill.position >= 0 && fill.position < fill.items.size() ? fill.items[fill.position]
                                                                       : QString();
    case Select::Text:
        return fill.text;
    case Select::Nothing:
        break;
    }
    return {};
}

RangeRow rangeRowOnBuild(const catalogue::RangeTextTable &texts, const QString &model,
                         int channel, state::Integer storedCode)
{
    RangeRow row;
    row.code = storedCode;
    row.fill = isMixedModel(model)
                   ? catalogue::mixedRangeComboContent(texts, model, channel, storedCode)
                   : catalogue::rangeComboContent(texts, model, storedCode);
    if (storedCode != 0)
        return row;
    const QString shown = shownText(row.fill);
    if (shown.isEmpty())
        return row;
    const state::Integer shownCode = catalogue::RangeTextToCode(texts, model, shown, channel);
    // If the shown default also maps to code 0, the stored 0 already matches what is shown.
    if (shownCode == 0)
        return row;
    // Code 00 is a range of its own on this model: show it rather than the default.
    const QString zeroText = catalogue::rangeTextAt(texts, 0);
    // zeroText is forced as the shown text only if it is in this list and also maps back to 0 on
    // this channel.
    if (row.fill.items.contains(zeroText)
        && catalogue::RangeTextToCode(texts, model, zeroText, channel) == 0) {
        row.fill.select = catalogue::RangeComboFill::Select::Text;
        row.fill.text = zeroText;
        return row;
    }
    row.code = shownCode;
    return row;
}

} // namespace rigwell::pages
