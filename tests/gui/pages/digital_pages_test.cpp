/*
 * Checks the digital settings on the DIO page: DI counter boxes, DO power-on and safe boxes with
 * their tabs, and the 3550 page that splits 16 channels between DI and DO. Each test stores a
 * module, its counts and its values, sets the Modbus and IO library versions, shows the slot, and
 * then counts or reads the boxes. Tab 0 holds the DI counters and tabs 1 and 2 the DO values. Each
 * tab shows only when the module and versions offer it, and in these cases the current tab is the
 * first one shown.
 */
#include "page_fixture.h"

using namespace rigwell;
using namespace rigwell::testing;

namespace {

class DigitalPagesTest : public PageFixture
{
protected:
    QTabWidget *tabs() { return digital().sst34KDIO(); }
    bool tabShown(int tab) { return tabs()->isTabVisible(tab); }
    // Counts the visible boxes over all kBoxes channels. box is a DigitalPages member function
    // that returns a channel's box, and it is called on the page through .*.
    int shownBoxes(QCheckBox *(gui::DigitalPages::*box)(int) const)
    {
        int count = 0;
        for (int ch = 0; ch < gui::DigitalPages::kBoxes; ++ch)
            count += shown((digital().*box)(ch)) ? 1 : 0;
        return count;
    }
    // Writes each list into the slot's DO values starting at channel 0; channels past the end of a
    // list keep what they held.
    void setDoValues(int slot, std::initializer_list<int> powerOn, std::initializer_list<int> safe)
    {
        int ch = 0;
        for (int v : powerOn)
            st().DOPowerOnValue[slot][ch++] = static_cast<state::Integer>(v);
        ch = 0;
        for (int v : safe)
            st().DOSafeValue[slot][ch++] = static_cast<state::Integer>(v);
    }
};

} // namespace

// A 34051 with 16 DI ticks the counters where ChannelEnable is 1, at channels 0 and 3, and shows
// only the counter tab.
TEST_F(DigitalPagesTest, DiCountersOf34051)
{
    putModule(0, QStringLiteral("34051"), 0x40);
    setCounts(0, 0, 0, 16, 0);
    st().ChannelEnable[0][0] = 1;
    st().ChannelEnable[0][3] = 1;
    setVersions(150, 170);
    show(0);
    EXPECT_EQ(front(), QStringLiteral("fmeDIO_Setting"));
    EXPECT_EQ(shownBoxes(&gui::DigitalPages::chk34K_DI_Counter), 16);
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_EQ(digital().chk34K_DI_Counter(ch)->isChecked(), ch == 0 || ch == 3) << ch;
    EXPECT_TRUE(tabShown(0));
    EXPECT_FALSE(tabShown(1));
    EXPECT_FALSE(tabShown(2));
    EXPECT_EQ(tabs()->currentIndex(), 0);
}

TEST_F(DigitalPagesTest, DoPowerOnAndSafeValuesOf3564)
{
    putModule(0, QStringLiteral("3564"), 0x40);
    setCounts(0, 0, 0, 0, 8);
    setDoValues(0, {1, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 0, 1, 1});
    setVersions(170, 155);
    show(0);
    EXPECT_EQ(front(), QStringLiteral("fmeDIO_Setting"));
    EXPECT_FALSE(tabShown(0));
    EXPECT_TRUE(tabShown(1));
    EXPECT_TRUE(tabShown(2));
    EXPECT_EQ(tabs()->currentIndex(), 1);
    EXPECT_EQ(shownBoxes(&gui::DigitalPages::chkDOPowerOn), 8);
    EXPECT_EQ(shownBoxes(&gui::DigitalPages::chkDOSafe), 8);
    const bool powerOn[] = {true, false, true, false, false, false, false, true};
    const bool safe[] = {false, true, false, false, false, false, true, true};
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_TRUE(digital().chkDOPowerOn(ch)->isEnabled());
        EXPECT_EQ(digital().chkDOPowerOn(ch)->isChecked(), powerOn[ch]) << ch;
        EXPECT_EQ(digital().chkDOSafe(ch)->isChecked(), safe[ch]) << ch;
    }
    // A value a check box does not take shows as unset, not as the previous module's mark.
    st().DOPowerOnValue[0][2] = 5;
    show(0);
    EXPECT_EQ(digital().chkDOPowerOn(2)->checkState(), Qt::PartiallyChecked);

    // With IO library 154 the slot shows the fme3K_DI page instead of the DIO page.
    setVersions(170, 154);
    show(0);
    EXPECT_EQ(front(), QStringLiteral("fme3K_DI"));
}

TEST_F(DigitalPagesTest, DiCountersAndDoTabsTogetherOn34055)
{
    putModule(0, QStringLiteral("34055"), 0x40);
    setCounts(0, 0, 0, 8, 8);
    setVersions(150, 155);
    show(0);
    EXPECT_EQ(front(), QStringLiteral("fmeDIO_Setting"));
    EXPECT_TRUE(tabShown(0));
    EXPECT_TRUE(tabShown(1));
    EXPECT_TRUE(tabShown(2));
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_EQ(shownBoxes(&gui::DigitalPages::chk34K_DI_Counter), 8);
    EXPECT_EQ(shownBoxes(&gui::DigitalPages::chkDOSafe), 8);

    // Below Modbus library 150 the counters are not offered; the DO tabs still are.
    setVersions(149, 155);
    show(0);
    EXPECT_EQ(front(), QStringLiteral("fmeDIO_Setting"));
    EXPECT_FALSE(tabShown(0));
    EXPECT_TRUE(tabShown(1));
}

TEST_F(DigitalPagesTest, Split3550)
{
    putModule(0, QStringLiteral("3550"), 0x40);
    setCounts(0, 0, 0, 4, 12);
    // The twelve DO values cover DO channels 0 to 11. Power-on is set on channels 0 and 11 and
    // safe on channel 10, and these land in boxes 4, 15 and 14.
    std::initializer_list<int> powerOn = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    setDoValues(0, powerOn, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
    setVersions(170, 162);
    show(0);
    EXPECT_EQ(front(), QStringLiteral("fme3550"));
    // The split combo's index equals the DI count, 4 here and 16 below.
    EXPECT_EQ(digital().cmb3550DINumber()->currentIndex(), 4);
    EXPECT_EQ(digital().lab3550DICh()->text(), QStringLiteral("DI ch0~ch3"));
    EXPECT_EQ(digital().lab3550DOch()->text(), QStringLiteral("DO ch4~ch15"));
    EXPECT_TRUE(shown(digital().cmd3550GotoDOSetting()));
    EXPECT_FALSE(tabShown(0));
    EXPECT_TRUE(tabShown(1));
    for (int box = 0; box < 16; ++box) {
        QCheckBox *on = digital().chkDOPowerOn(box);
        EXPECT_TRUE(shown(on)) << box;
        // The first four boxes belong to DI channels and stay disabled.
        EXPECT_EQ(on->isEnabled(), box >= 4) << box;
        // DO channel ch lies in box 4 + ch.
        EXPECT_EQ(on->isChecked(), box == 4 || box == 15) << box;
        EXPECT_EQ(digital().chkDOSafe(box)->isChecked(), box == 14) << box;
    }
    EXPECT_EQ(shownBoxes(&gui::DigitalPages::chkDOPowerOn), 16);
    // The button switches to the DIO page.
    digital().cmd3550GotoDOSetting()->click();
    EXPECT_EQ(front(), QStringLiteral("fmeDIO_Setting"));

    // Sixteen inputs: still the split page, so the split can be changed back.
    setCounts(0, 0, 0, 16, 0);
    show(0);
    EXPECT_EQ(front(), QStringLiteral("fme3550"));
    EXPECT_EQ(digital().cmb3550DINumber()->currentIndex(), 16);
    EXPECT_EQ(digital().lab3550DOch()->text(), QStringLiteral("No DO channel"));
    EXPECT_FALSE(shown(digital().cmd3550GotoDOSetting()));
    EXPECT_FALSE(tabShown(1));
    EXPECT_FALSE(tabShown(2));
    // With no DO channel every box is disabled. The safe value stored for channel 10 no longer
    // checks box 14.
    for (int box = 0; box < 16; ++box) {
        EXPECT_FALSE(digital().chkDOPowerOn(box)->isEnabled()) << box;
        EXPECT_FALSE(digital().chkDOSafe(box)->isChecked()) << box;
    }
}

TEST_F(DigitalPagesTest, AMixedModuleAfterA3550HasItsDoBoxesEnabled)
{
    putModule(0, QStringLiteral("3550"), 0x40);
    setCounts(0, 0, 0, 4, 12);
    putModule(1, QStringLiteral("34026P"), 0x08);
    setCounts(1, 6, 2, 2, 2);
    setDoValues(1, {1, 0}, {0, 1});
    st().ChannelEnable[1][1] = 1;
    setVersions(170, 162);
    // Showing the 3550 first disables boxes 0 to 3. The 34026P shown next must enable its two DO
    // boxes again and show its own values and counter.
    show(0);
    show(1);
    EXPECT_EQ(front(), QStringLiteral("fmeRangeCode"));
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_TRUE(shown(digital().chkDOPowerOn(ch))) << ch;
        EXPECT_TRUE(digital().chkDOPowerOn(ch)->isEnabled()) << ch;
        EXPECT_TRUE(digital().chkDOSafe(ch)->isEnabled()) << ch;
    }
    EXPECT_TRUE(digital().chkDOPowerOn(0)->isChecked());
    EXPECT_TRUE(digital().chkDOSafe(1)->isChecked());
    EXPECT_EQ(shownBoxes(&gui::DigitalPages::chkDOPowerOn), 2);
    EXPECT_EQ(shownBoxes(&gui::DigitalPages::chk34K_DI_Counter), 2);
    EXPECT_TRUE(digital().chk34K_DI_Counter(1)->isChecked());
    EXPECT_TRUE(tabShown(0));
    EXPECT_TRUE(tabShown(1));
}

TEST_F(DigitalPagesTest, DioPagesOfTheAnalogModules)
{
    setVersions(0, 0); // no version gate for these
    // The 3526 shows the counter tab with no counter box and two DO safe boxes.
    putModule(0, QStringLiteral("3526"), 0x08);
    setCounts(0, 6, 2, 2, 2);
    show(0);
    EXPECT_TRUE(tabShown(0));
    EXPECT_EQ(shownBoxes(&gui::DigitalPages::chk34K_DI_Counter), 0);
    EXPECT_EQ(shownBoxes(&gui::DigitalPages::chkDOSafe), 2);

    // The 34005 with four DO channels shows only the DO tabs, and channel 3 power-on and channel 0
    // safe are ticked.
    putModule(1, QStringLiteral("34005"), 0x60);
    setCounts(1, 8, 0, 0, 4);
    setDoValues(1, {0, 0, 0, 1}, {1, 0, 0, 0});
    show(1);
    EXPECT_FALSE(tabShown(0));
    EXPECT_TRUE(tabShown(1));
    EXPECT_EQ(shownBoxes(&gui::DigitalPages::chkDOPowerOn), 4);
    EXPECT_TRUE(digital().chkDOPowerOn(3)->isChecked());
    EXPECT_TRUE(digital().chkDOSafe(0)->isChecked());
}
