/*
 * Holds the edit-time rules of the module pages: which range picks spread to every channel, how
 * counter pairs and filter-time groups follow a change, the 3550 DI/DO labels, where Enter moves
 * among AO boxes, and which tab to fall back on. Each rule depends only on its arguments.
 */
#include "core/pages/edit_rules.h"

namespace rigwell::pages {

namespace {
constexpr const char *kPerChannelPrefixes[] = {
    "34016", "34005", "34015",  "34019",  "34022",  "34028",  "34024C", "34024U", "34017Z",
    "34017D", "34018Z", "34018P", "34026", "3588", "3526", "3515", "3518",
};
} // namespace

bool isPerChannelModel(const QString &model)
{
    for (const char *prefix : kPerChannelPrefixes) {
        // This is a prefix match, so "34016A" also counts.
        if (model.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

bool pickSpreads(const QString &model, int channel)
{
    // 34026P is on the list through 34026; it is named here for its own sake: a mixed input
    // and output module never spreads.
    if (model == QLatin1String("34026P") || isPerChannelModel(model))
        return false;
    // For example, a 3517 spreads a pick only from channel 0, while a 34017 spreads from any
    // channel.
    return channel == 0 || model.startsWith(QLatin1String("34"));
}

int counterPartner(int channel)
{
    // For example, 5 pairs with 4 and 4 pairs with 5.
    return channel % 2 == 0 ? channel + 1 : channel - 1;
}

std::optional<int> partnerModeAfterPick(int picked, int partnerMode)
{
    const bool twoInputs = picked == PulseDir || picked == UpDown || picked == ABPhase;
    // A two-input pick that the partner already has leaves nothing to change.
    if (twoInputs)
        return picked == partnerMode ? std::nullopt : std::optional<int>(picked);
    // A one-input pick replaces a two-input partner mode of 0 or 1. A partner in ABPhase keeps its
    // mode.
    if (partnerMode == PulseDir || partnerMode == UpDown)
        return picked;
    return std::nullopt;
}

QList<int> lpfGroupOthers(int box)
{
    if (box < 0 || box >= kCounterChannels)
        return {};
    const QList<int> group = box < 2 ? QList<int>{0, 1}
                             : box < 4 ? QList<int>{2, 3}
                                       : QList<int>{4, 5, 6, 7};
    QList<int> others;
    for (int other : group) {
        if (other != box)
            others << other;
    }
    return others;
}

std::optional<SplitLabels> split3550Labels(int diCount)
{
    const int last = k3550Channels - 1;
    if (diCount < 0 || diCount > k3550Channels)
        return std::nullopt;
    if (diCount == 0)
        return SplitLabels{QStringLiteral("No DI channel"), QStringLiteral("DO ch0~ch%1").arg(last)};
    if (diCount == k3550Channels)
        return SplitLabels{QStringLiteral("DI ch0~ch%1").arg(last), QStringLiteral("No DO channel")};
    // For example, 6 DI channels give "DI ch0~ch5" and "DO ch6~ch15".
    return SplitLabels{QStringLiteral("DI ch0~ch%1").arg(diCount - 1),
                       QStringLiteral("DO ch%1~ch%2").arg(diCount).arg(last)};
}

std::optional<int> nextAoBox(int index, int aoCount)
{
    if (index < 0 || index >= aoCount)
        return std::nullopt;
    // The index wraps: with 4 AO boxes, box 3 moves to box 0.
    return index == aoCount - 1 ? 0 : index + 1;
}

int firstVisibleTab(const std::array<bool, 3> &visible, int current)
{
    for (int tab = 0; tab < int(visible.size()); ++tab) {
        if (visible[tab])
            return tab;
    }
    return current;
}

} // namespace rigwell::pages
