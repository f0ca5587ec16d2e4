/*
 * Fills the counter page's per-channel combo boxes from the catalogue's fixed item lists. Each
 * kind of box gets one list, and every channel's box of that kind receives the same items.
 */
#include "gui/catalogue/counter_lists.h"

#include "core/catalogue/fixed_text.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <span>

namespace rigwell::gui::catalogue {

namespace {

void fillList(QComboBox *combo, std::span<const std::string_view> items)
{
    if (!combo)
        return;
    const QSignalBlocker blocker(combo);
    const int chosen = combo->currentIndex();
    combo->clear();
    for (const std::string_view item : items)
        combo->addItem(rigwell::catalogue::toQString(item));
    // The old position stays only when the new list still has it. A box at index 3 refilled with 2
    // items ends with nothing chosen (-1), and a box that had nothing chosen stays at -1.
    combo->setCurrentIndex(chosen < combo->count() ? chosen : -1);
}

void fillLists(const CounterChannelCombos &combos, std::span<const std::string_view> items)
{
    for (QComboBox *combo : combos)
        fillList(combo, items);
}

} // namespace

void fillCounterPageLists(const CounterPageCombos &combos)
{
    using namespace rigwell::catalogue;
    fillLists(combos.cbo3580ChannelMode, kCounterChannelModeItems);
    fillLists(combos.cbo3580XOR, kCounterXorItems);
    fillLists(combos.cbo3580LPF_Status, kCounterLpfStatusItems);
    fillLists(combos.cbo3580FreqMode, kCounterFreqModeItems);
}

} // namespace rigwell::gui::catalogue
