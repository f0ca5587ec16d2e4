/*
 * Checks how the counter and encoder pages show what the controller state holds. For 3580 and 3584
 * counters that is channel modes, XOR, low-pass filter and frequency settings; for the 34082 it is
 * input and connection modes; for 3590 and 3593 encoders it is axis modes and enables. Each test
 * stores values, sets versions where needed, shows the slot and reads the combo boxes and radio
 * options back. A stored value past a list shows as index -1, and building the page leaves the
 * stored values as they were.
 */
#include "page_fixture.h"

#include <QRadioButton>

using namespace rigwell;
using namespace rigwell::testing;

namespace {

class CounterEncoderTest : public PageFixture
{
protected:
    // Puts a counter model in the slot and zeroes its five per-channel settings on all eight
    // channels, so each test sets only the values it checks.
    void putCounter(int slot, const char *model)
    {
        putModule(slot, QLatin1String(model));
        for (int ch = 0; ch < 8; ++ch) {
            st().ChannelMode[slot][ch] = 0;
            st().ChannelXOR[slot][ch] = 0;
            st().LPFStatus[slot][ch] = 0;
            st().LPFUs[slot][ch] = 0;
            st().FreqMode[slot][ch] = 0;
        }
    }
    QString modeText(int ch) { return counter().cbo3580ChannelMode(ch)->currentText(); }
};

} // namespace

TEST_F(CounterEncoderTest, CounterChannelsShownFromTheState)
{
    putCounter(0, "3580");
    for (int ch = 0; ch < 8; ++ch) {
        // ch / 2 % 4 gives modes 0,0,1,1,2,2,3,3, so each pair of channels shows one list entry,
        // while XOR alternates 0 and 1.
        st().ChannelMode[0][ch] = static_cast<state::Integer>(ch / 2 % 4);
        st().ChannelXOR[0][ch] = static_cast<state::Integer>(ch % 2);
        st().LPFStatus[0][ch] = 1;
        st().LPFUs[0][ch] = 250;
        st().FreqMode[0][ch] = 2;
    }
    setVersions(131, 0);
    show(0);
    EXPECT_EQ(front(), QStringLiteral("fme3580"));
    const char *modes[] = {"Pulse/Dir", "Up/Down", "Freq", "Up"};
    for (int ch = 0; ch < 8; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(counter().cbo3580ChannelMode(ch)->count(), 4);
        EXPECT_EQ(modeText(ch), QLatin1String(modes[ch / 2]));
        EXPECT_EQ(counter().cbo3580XOR(ch)->currentIndex(), ch % 2);
        EXPECT_EQ(counter().cbo3580LPF_Status(ch)->currentText(), QStringLiteral("Enable"));
        EXPECT_EQ(counter().txt3580LPF_Us(ch)->text(), QStringLiteral("250"));
        EXPECT_EQ(counter().cbo3580FreqMode(ch)->currentText(), QStringLiteral("High"));
    }
}

TEST_F(CounterEncoderTest, ABPhaseOn3584AndStoredValuesOutsideTheLists)
{
    putCounter(0, "3584");
    st().ChannelMode[0][0] = 4;
    st().ChannelMode[0][1] = 4;
    setVersions(0, 160);
    show(0);
    // The 3584's mode list has a fifth entry, and mode 4 is A/B Phase.
    EXPECT_EQ(counter().cbo3580ChannelMode(0)->count(), 5);
    EXPECT_EQ(modeText(0), QStringLiteral("A/B Phase"));

    // The 3580's list ends at "Up": mode 4 and mode 5 show no choice, not the 3584's.
    putCounter(1, "3580");
    st().ChannelMode[1][0] = 4;
    st().ChannelMode[1][1] = 5;
    st().ChannelXOR[1][2] = 2;
    st().FreqMode[1][3] = 3;
    setVersions(131, 160);
    // Modes 4 and 5, XOR 2 and frequency mode 3 all lie past the 3580's lists, so those boxes
    // select nothing.
    show(1);
    EXPECT_EQ(counter().cbo3580ChannelMode(0)->count(), 4);
    EXPECT_EQ(counter().cbo3580ChannelMode(0)->currentIndex(), -1);
    EXPECT_EQ(counter().cbo3580ChannelMode(1)->currentIndex(), -1);
    EXPECT_EQ(counter().cbo3580XOR(2)->currentIndex(), -1);
    EXPECT_EQ(counter().cbo3580FreqMode(3)->currentIndex(), -1);
}

TEST_F(CounterEncoderTest, BuildingShowsPairsAndFilterGroupsConsistent)
{
    putCounter(0, "3584");
    // Channel 2 stored as Freq while its partner is Pulse/Dir: the pair rule of channel 3 wins.
    st().ChannelMode[0][2] = 2;
    st().ChannelMode[0][3] = 0;
    st().LPFUs[0][0] = 100;
    st().LPFUs[0][1] = 200;
    st().LPFUs[0][4] = 7;
    st().LPFUs[0][7] = 9;
    setVersions(0, 160);
    show(0);
    // Channels 2 and 3 form a pair, and channel 3's Pulse/Dir is shown for both even though
    // channel 2 holds Freq.
    EXPECT_EQ(modeText(2), QStringLiteral("Pulse/Dir"));
    EXPECT_EQ(modeText(3), QStringLiteral("Pulse/Dir"));
    // Filter times show per group, taken from the group's last channel: channels 0 and 1 show
    // channel 1's 200, and channels 4 to 7 show channel 7's 9.
    EXPECT_EQ(counter().txt3580LPF_Us(0)->text(), QStringLiteral("200"));
    EXPECT_EQ(counter().txt3580LPF_Us(1)->text(), QStringLiteral("200"));
    for (int ch = 4; ch < 8; ++ch)
        EXPECT_EQ(counter().txt3580LPF_Us(ch)->text(), QStringLiteral("9")) << ch;
    // Building shows; it stores nothing.
    EXPECT_EQ(st().ChannelMode[0][2], 2);
    EXPECT_EQ(st().LPFUs[0][0], 100);
}

TEST_F(CounterEncoderTest, Module34082InputAndConnectionModes)
{
    setVersions(0, 165);
    putModule(0, QStringLiteral("34082"), 0x51);
    // Module code 0x51 with stored range 2 reads Frequency on both inputs, with the connection
    // modes Non-Isolated and Isolated. Code 0x50 with 7 reads Counter and leaves both connection
    // boxes unselected.
    st().SlotRec[0].RangeCode[2] = 2;
    show(0);
    EXPECT_EQ(front(), QStringLiteral("fme34082"));
    EXPECT_EQ(counter().cmb34082Mode(0)->currentText(), QStringLiteral("Frequency"));
    EXPECT_EQ(counter().cmb34082Mode(1)->currentText(), QStringLiteral("Frequency"));
    EXPECT_EQ(counter().cmb34082ConnectMode(0)->currentText(), QStringLiteral("Non-Isolated"));
    EXPECT_EQ(counter().cmb34082ConnectMode(1)->currentText(), QStringLiteral("Isolated"));

    putModule(1, QStringLiteral("34082"), 0x50);
    st().SlotRec[1].RangeCode[2] = 7;
    show(1);
    EXPECT_EQ(counter().cmb34082Mode(0)->currentText(), QStringLiteral("Counter"));
    EXPECT_EQ(counter().cmb34082ConnectMode(0)->currentIndex(), -1);
    EXPECT_EQ(counter().cmb34082ConnectMode(1)->currentIndex(), -1);
}

TEST_F(CounterEncoderTest, EncoderAxisModesAndEnables)
{
    // Each case gets its own slot. The positions and enableIndex fields hold the expected combo
    // index and chosen option, with -1 for none, so the enables 2 and -1 select neither option.
    const struct {
        const char *model;
        int modes[3];
        int enables[3];
        int positions[3];   // -1: no choice
        int enableIndex[3]; // -1: neither option
    } cases[] = {
        {"3590", {0, 16, 32}, {1, 0, 1}, {0, 1, 2}, {1, 0, 1}},
        {"3593", {3, 1, 2}, {0, 1, 0}, {0, 1, 2}, {0, 1, 0}},
        {"3590", {8, 24, 48}, {0, 0, 0}, {0, 2, -1}, {0, 0, 0}},
        {"3593", {0, 1, 16}, {2, 1, -1}, {-1, 1, -1}, {-1, 1, -1}},
    };
    int slot = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.model << " case " << slot);
        putModule(slot, QLatin1String(c.model));
        for (int axis = 0; axis < 3; ++axis) {
            st().AxisMode[slot][axis] = static_cast<state::Integer>(c.modes[axis]);
            st().ChannelEnable[slot][axis] = static_cast<state::Integer>(c.enables[axis]);
        }
        show(slot);
        EXPECT_EQ(front(), QStringLiteral("fme3590"));
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(encoder().cbo3590AxisMode(axis)->currentIndex(), c.positions[axis]) << axis;
            EXPECT_EQ(encoder().axisEnableIndex(axis), c.enableIndex[axis]) << axis;
        }
        ++slot;
    }
    // Option 1 of axis 0 is the radio button named opt3590XAxisEnable_1.
    EXPECT_EQ(encoder().axisEnable(0, 1)->objectName(), QStringLiteral("opt3590XAxisEnable_1"));
}
