/*
 * Checks that fillCounterPageLists, run in answer to ControllerSetup's setupApplied, fills the
 * counter page's four groups of combo boxes. CounterPage builds the boxes and counts every
 * current-index change they raise. It fills the lists only when the applied view asks for it. The
 * tests check four things: a second SetConfig neither doubles the items nor moves a user's pick,
 * the "MBTCP_4E" type leaves the boxes empty, and boxes left null are skipped.
 */
#include "core/catalogue/controller_setup.h"
#include "gui/catalogue/counter_lists.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace rigwell::gui::catalogue;
using namespace rigwell::catalogue;

namespace {

// Collects the item texts in order, so a whole list can be compared with one EXPECT_EQ.
QStringList itemsOf(const QComboBox *combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The counter page's 32 boxes, filled the way the main window answers a set-up.
struct CounterPage
{
    // setup is built from state and session, which are declared before it and so exist by the time
    // it is constructed. Reordering those members would hand it unbuilt objects.
    explicit CounterPage(const char *controllerType) : setup(state, session, QStringLiteral("/opt/rigwell"))
    {
        session.ControllerType = QString::fromLatin1(controllerType);
        // CounterPageCombos holds raw pointers. Each box is created and owned by the vector, and
        // its pointer is written into the array through the reference.
        for (auto *list : {&combos.cbo3580ChannelMode, &combos.cbo3580XOR,
                           &combos.cbo3580LPF_Status, &combos.cbo3580FreqMode})
            for (QComboBox *&box : *list) {
                owned.push_back(std::make_unique<QComboBox>());
                box = owned.back().get();
                // Counts every index change, so the test can tell whether a refill touched a box's
                // selection.
                QObject::connect(box, &QComboBox::currentIndexChanged, [this] { ++changes; });
            }
        QObject::connect(&setup, &ControllerSetup::setupApplied, [this](const SetupView &view) {
            // The lists are filled only when the view sets fillCounterPageLists, which is what
            // lets the test for the other controller type expect empty boxes.
            if (view.fillCounterPageLists)
                fillCounterPageLists(combos);
        });
    }
    rigwell::state::ControllerState state;
    rigwell::state::SessionState session;
    ControllerSetup setup;
    std::vector<std::unique_ptr<QComboBox>> owned;
    CounterPageCombos combos;
    int changes = 0;
};

} // namespace

TEST(CounterPageLists, SetConfigTwiceFillsEachListOnce)
{
    CounterPage page("MBTCP_3E");
    page.setup.SetConfig();
    page.combos.cbo3580FreqMode[5]->setCurrentIndex(2);
    // Resetting the count here means only changes raised by the second SetConfig are counted.
    page.changes = 0;
    page.setup.SetConfig();

    const QStringList modes{"Pulse/Dir", "Up/Down", "Freq", "Up"};
    const QStringList xors{"0", "1"};
    const QStringList filter{"Disable", "Enable"};
    const QStringList freq{"Auto", "Low", "High"};
    // Each of the channels must end with exactly one copy of each list: 4, 2, 2 and 3 items.
    for (int ch = 0; ch < kCounterPageChannels; ++ch) {
        EXPECT_EQ(itemsOf(page.combos.cbo3580ChannelMode[ch]), modes) << ch;
        EXPECT_EQ(itemsOf(page.combos.cbo3580XOR[ch]), xors) << ch;
        EXPECT_EQ(itemsOf(page.combos.cbo3580LPF_Status[ch]), filter) << ch;
        EXPECT_EQ(itemsOf(page.combos.cbo3580FreqMode[ch]), freq) << ch;
    }
    EXPECT_EQ(page.combos.cbo3580FreqMode[5]->currentIndex(), 2); // the user's pick stays
    EXPECT_EQ(page.changes, 0);
}

TEST(CounterPageLists, GatewayLeavesTheListsAlone)
{
    CounterPage page("MBTCP_4E");
    page.setup.SetConfig();
    // With this controller type the box gets no items at all.
    EXPECT_EQ(page.combos.cbo3580ChannelMode[0]->count(), 0);
}

TEST(CounterPageLists, MissingBoxesAreSkipped)
{
    QComboBox only;
    CounterPageCombos combos;
    // All other pointers are left null. The call must fill this one box and pass over the rest.
    combos.cbo3580XOR[3] = &only;
    fillCounterPageLists(combos);
    EXPECT_EQ(itemsOf(&only), QStringList({"0", "1"}));
}
