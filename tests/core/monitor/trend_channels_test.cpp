// The trend's selectors, channel table, sampling and channel-dialog writes, on tables built by
// hand and against the fake controller over TCP.
#include "support/writable_state.h"
#include "read_back_rig.h"

#include "core/monitor/monitor_commands.h"
#include "core/monitor/output_writes.h"
#include "core/monitor/trend_channels.h"
#include "core/monitor/trend_sampling.h"
#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_tcp_server.h"

#include <gtest/gtest.h>
#include "support/test_address.h"

using namespace rigwell;
using namespace rigwell::testing;
using io_tables::IoTable;
using io_tables::IoTableRow;
using monitor::TrendChannels;

namespace {

// Builds a row whose offset and address label agree, so the addresses the selectors offer can be
// compared with labels(); the module and comment default to a plain module and no comment.
IoTableRow row(int offset, const QString &module = QStringLiteral("Q-3546"), const QString &comment = {})
{
    IoTableRow r;
    r.offset = offset;
    r.AddressLabel = io_tables::AddressLabel(offset);
    r.Module = module;
    r.Comment = comment;
    return r;
}

// Gives the address labels of `count` consecutive offsets starting at `first`, in the same form
// the selectors list them; for example, labels(0, 2) gives the labels of offsets 0 and 1.
QStringList labels(int first, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << io_tables::AddressLabel(first + i);
    return out;
}

class TrendChannelsTest : public ::testing::Test
{
protected:
    // Four slots match the four status rows that build() appends by default. Library 131 is the
    // version the status-row case below treats as having those rows. NetID 3 matches the unit id
    // the TCP fixture gives the fake controller.
    TrendChannelsTest()
    {
        rig.s.TotalSlot = 4;
        rig.s.ModbusLibVersionNum = 131;
        rig.s.NetID = 3;
    }

    // `counts` rows per table from offset 0; DI gets the TotalSlot status rows after its own.
    void build(std::array<int, 4> counts, int statusRows = 4)
    {
        // Clearing first makes a second build() in the same test replace the tables instead of
        // adding to them. Each table's rows start again at offset 0.
        rig.tables.clear();
        for (IoTable t : io_tables::kIoTables)
            for (int i = 0; i < counts[std::size_t(t)]; ++i)
                rig.tables.addRow(t, row(i));
        // The status rows carry on the DI offsets after the channel rows and carry the
        // online/offline comment. With 16 channel rows, the status rows take offsets 16 to 19.
        for (int slot = 0; slot < statusRows; ++slot)
            rig.tables.addRow(IoTable::DI, row(counts[0] + slot, QStringLiteral("Q-3546"),
                                               QStringLiteral("On Line =1 / Off Line =0")));
    }

    // Collects the track text of each channel, in the order the channels were added.
    QStringList trackTexts() const
    {
        QStringList out;
        for (const monitor::TrendChannel &c : trend.channels())
            out << c.trackText;
        return out;
    }

    MappingRig rig;
    monitor::MonitorCommands commands{rig.ctx, rig.tcp};
    monitor::OutputWrites writes{rig.ctx, rig.tables};
    double fraction = 0.5;
    // Members are built in declaration order, so commands and writes exist before TrendChannels
    // takes them. The lambda reads `fraction` at each call, so a test can change the colour draw
    // between calls.
    TrendChannels trend{rig.ctx, rig.tables, commands, writes, [this] { return fraction; }};
};

} // namespace

// Only the number at the start of the text is read. Leading spaces are skipped and trailing text
// is ignored. An exponent with no digits ends the number before the "e", so "2e" gives 2. A second
// point ends it too, so "1.2.3" gives 1.2. Text with no leading digits, including a lone sign,
// gives no number.
TEST(TrendNumber, ReadsTheNumberAtTheStartOfTheText)
{
    const struct {
        const char *text;
        std::optional<double> number;
    } cases[] = {
        {"12.500", 12.5}, {"-0.25", -0.25}, {"  3V", 3}, {"1.5E2x", 150}, {"+.5", 0.5}, {"2e", 2},
        {"1.2.3", 1.2},   {"abc", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
        {"N/A", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(monitor::trendNumber(QLatin1String(c.text)), c.number) << c.text;
}

TEST_F(TrendChannelsTest, DigitalInputOffersItsChannelRowsButNotTheStatusRows)
{
    const struct {
        int library, statusRows;
        QStringList offered;
    } cases[] = {
        {131, 4, labels(0, 16)},
        // Before library 131 the table has no status rows: the last channels stay offered.
        {130, 0, labels(0, 16)},
    };
    // Both cases offer the same 16 addresses. At 131 the four status rows after them are left out.
    // At 130 there are no status rows to leave out.
    for (const auto &c : cases) {
        // The library number is set before build and Form_Load because the offered DI addresses
        // depend on it.
        rig.s.ModbusLibVersionNum = c.library;
        build({16, 0, 0, 0}, c.statusRows);
        trend.Form_Load();
        EXPECT_EQ(trend.selectors().kinds, QStringList{"Digital Input"}) << c.library;
        EXPECT_EQ(trend.selectors().addresses, c.offered) << c.library;
        // A digital kind offers tracks 2 to 4 and starts on 2.
        EXPECT_EQ(trend.selectors().tracks, (QStringList{"2", "3", "4"})) << c.library;
        EXPECT_EQ(trend.selectors().trackText, QStringLiteral("2")) << c.library;
    }
}

TEST_F(TrendChannelsTest, KindsWithoutRowsAreNotOfferedAndNothingToAddDoesNothing)
{
    // DI and AI have no rows, so only DO and AO are offered. The DI table is empty because build's
    // default status rows are added to DI only when its count is nonzero — no, here they are still
    // added: DI holds the four status rows and is still not offered as a kind.
    build({0, 2, 0, 1});
    trend.Form_Load();
    EXPECT_EQ(trend.selectors().kinds, (QStringList{"Digital Output", "Analog Output"}));

    build({0, 0, 0, 0}, 0);
    trend.Form_Load();
    EXPECT_TRUE(trend.selectors().kinds.isEmpty());
    EXPECT_TRUE(trend.selectors().addresses.isEmpty());
    // With no kind to choose, Add does nothing and does not start the trend timer.
    EXPECT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::Nothing);
    EXPECT_EQ(trend.channelCount(), 0);
    EXPECT_FALSE(commands.trendTimer().isEnabled());
}

TEST_F(TrendChannelsTest, AddAdvancesAddressTrackAndKind)
{
    // There are 2 DI, 5 DO and 2 AO rows, with no status rows at library 131... the default four
    // status rows are included. Nine Adds take every channel row, and AI is skipped because it has
    // no rows.
    build({2, 5, 0, 2});
    trend.Form_Load();
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::Added) << i;

    // Digital tracks cycle through 2, 3, 4 and then back to 2. The chart track is the track text
    // minus one. AO channels use track "1", which is chart track 0, and are not digital.
    const struct {
        IoTable kind;
        int address;
        const char *track;
        int chartTrack;
        bool digital;
    } expected[] = {
        {IoTable::DI, 0, "2", 1, true}, {IoTable::DI, 1, "3", 2, true},
        // The next kind starts at its first address and track.
        {IoTable::DO, 0, "2", 1, true}, {IoTable::DO, 1, "3", 2, true}, {IoTable::DO, 2, "4", 3, true},
        {IoTable::DO, 3, "2", 1, true}, {IoTable::DO, 4, "3", 2, true},
        {IoTable::AO, 0, "1", 0, false}, {IoTable::AO, 1, "1", 0, false},
    };
    ASSERT_EQ(trend.channelCount(), 9);
    for (int k = 0; k < 9; ++k) {
        const monitor::TrendChannel &c = trend.channels()[std::size_t(k)];
        const auto &e = expected[k];
        EXPECT_EQ(c.kind, e.kind) << k;
        EXPECT_EQ(c.address, e.address) << k;
        EXPECT_EQ(c.trackText, QLatin1String(e.track)) << k;
        EXPECT_EQ(c.track, e.chartTrack) << k;
        EXPECT_EQ(c.digital, e.digital) << k;
    }
    // The last address of the last kind leaves the selectors as they are; Add then stops there
    // with a line instead of drawing that channel again.
    EXPECT_EQ(trend.selectors().kind, 2);
    // Kind index 2 is AO, the third kind offered because AI is absent. Address index 1 is AO's
    // last row.
    EXPECT_EQ(trend.selectors().address, 1);
    EXPECT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::AlreadyAdded);
    EXPECT_EQ(trend.channelCount(), 9);
    // The refusal on the status line names the kind and the address label of the channel.
    EXPECT_TRUE(rig.ctx.status.text().contains(QStringLiteral("AO 01 [01] is already a channel")))
        << rig.ctx.status.text().toStdString();
    // After Clear the same channel is added again, once.
    rig.fixture.prompter.queueAnswer(platform::MessageAnswer::Yes);
    // Clear asks first, and the queued Yes empties the channel list.
    trend.cmdClear_Click();
    EXPECT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::Added);
    // The selectors have not moved, so the second Add hits the duplicate check.
    EXPECT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::AlreadyAdded);
    EXPECT_EQ(trend.channelCount(), 1);
    EXPECT_EQ(trend.channels().back().kind, IoTable::AO);
}

TEST_F(TrendChannelsTest, AddressChoiceGivesTheNextChannelARandomColour)
{
    build({3, 0, 0, 0});
    trend.Form_Load();
    const struct {
        double fraction;
        monitor::TrendColour colour;
    } cases[] = {{0.0, 0}, {0.5, 8388608}, {0.999999999, 16777215}, {0.25, 4194304}};
    for (const auto &c : cases) {
        fraction = c.fraction;
        // Choosing an address draws the colour for the next channel from the current fraction.
        trend.cmbAddress_Click(1);
        EXPECT_EQ(trend.colour(), c.colour) << c.fraction;
    }
    // After a reload, the pick at 0.25 gives a colour, and the channel that Add creates carries
    // that same colour.
    trend.Form_Load();
    fraction = 0.25;
    trend.cmbAddress_Click(2);
    ASSERT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::Added);
    EXPECT_EQ(trend.channels().front().colour, 4194304u);
}

TEST_F(TrendChannelsTest, TheFiftyFirstAddShowsFullAndClearStartsAgainAtTheFirstRow)
{
    // There are 60 DI rows, no status rows and library 0, so all 60 are offered. Fifty Adds
    // therefore never run out of addresses.
    build({60, 0, 0, 0}, 0);
    rig.s.ModbusLibVersionNum = 0;
    trend.Form_Load();
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::Added) << i;
    EXPECT_TRUE(rig.fixture.prompter.messageTexts().isEmpty());

    // The 51st Add is refused with a single "full" message box, and the count stays at 50.
    EXPECT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::Full);
    EXPECT_EQ(rig.fixture.prompter.messageTexts(), QStringList{"full"});
    EXPECT_EQ(trend.channelCount(), 50);

    int cleared = 0;
    // Counts the cleared signals, so it shows whether each Clear actually emptied the list.
    QObject::connect(&trend, &TrendChannels::cleared, [&] { ++cleared; });
    // Clear asks first, No the default: No keeps every channel.
    rig.fixture.prompter.queueAnswer(platform::MessageAnswer::No);
    trend.cmdClear_Click();
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(trend.channelCount(), 50);
    // After a No, the trend timer keeps running.
    EXPECT_TRUE(commands.trendTimer().isEnabled());
    EXPECT_EQ(rig.fixture.prompter.prompts().last().buttons, platform::MessageButtons::YesNoDefaultNo);
    rig.fixture.prompter.queueAnswer(platform::MessageAnswer::Yes);
    trend.cmdClear_Click();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(trend.channelCount(), 0);
    EXPECT_FALSE(commands.trendTimer().isEnabled());

    // channelAdded reports the index of the new channel. After Clear, indexing starts again at 0.
    QList<int> added;
    QObject::connect(&trend, &TrendChannels::channelAdded, [&](int k) { added << k; });
    ASSERT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::Added);
    EXPECT_EQ(added, QList<int>{0});
    EXPECT_EQ(trend.channels().front().address, 50); // the selectors went on from where they were
    EXPECT_TRUE(commands.trendTimer().isEnabled());
}

TEST_F(TrendChannelsTest, TypedAddressOrTrackThatNamesNothingIsRefused)
{
    // There are four DI rows, so the typed address must be one of the first four labels and the
    // track one of 1 to 4.
    build({4, 0, 0, 0});
    trend.Form_Load();
    // What the status line says of a refusal (an empty box says nothing: nothing was asked).
    const struct {
        const char *address, *track;
        TrendChannels::AddResult result;
        int offset;
        const char *said;
    } cases[] = {
        {"", "2", TrendChannels::AddResult::Nothing, -1, nullptr},
        {"02 [02]", "", TrendChannels::AddResult::Nothing, -1, nullptr},
        {"99 [99]", "2", TrendChannels::AddResult::Nothing, -1, "99 [99] is no address of the table; nothing was added."},
        {"02 [02]", "7", TrendChannels::AddResult::Nothing, -1, "track 7 is not one of 1 to 4; nothing was added."},
        {"02 [02]", "x", TrendChannels::AddResult::Nothing, -1, "track x is not one of 1 to 4; nothing was added."},
        {"03 [03]", "4", TrendChannels::AddResult::Added, 3, nullptr},
    };
    for (const auto &c : cases) {
        trend.setAddressText(QLatin1String(c.address));
        trend.setTrackText(QLatin1String(c.track));
        const int before = trend.channelCount();
        // The status line is emptied before each Add, so the endsWith check sees only that Add's
        // message.
        rig.ctx.status.setText(QString());
        EXPECT_EQ(trend.cmdAdd_Click(), c.result) << c.address << " " << c.track;
        if (c.said)
            EXPECT_TRUE(rig.ctx.status.text().endsWith(QLatin1String(c.said))) << rig.ctx.status.text().toStdString();
        if (c.result == TrendChannels::AddResult::Added)
            EXPECT_EQ(trend.channels().back().address, c.offset);
        else
            EXPECT_EQ(trend.channelCount(), before);
    }
}

TEST_F(TrendChannelsTest, SamplesComeFromTheRowNumbersAndAVanishedRowIsAGap)
{
    // There are 2 DI and 2 AI rows. With no status rows and library 0, all four are channels.
    build({2, 0, 2, 0}, 0);
    rig.s.ModbusLibVersionNum = 0;
    // AI 0 shows an engineering value, AI 1 a hexadecimal text of 1000; DI 1 has no number yet.
    rig.tables.setValue(IoTable::AI, 0, QStringLiteral("12.500"), 12.5);
    rig.tables.setValue(IoTable::AI, 1, QStringLiteral("3E8"), 1000);
    rig.tables.setValue(IoTable::DI, 0, QStringLiteral("1"), 1);
    trend.Form_Load();
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::Added);

    using Samples = std::vector<std::optional<double>>;
    // Samples follow channel order: DI 0, DI 1, AI 0, AI 1. DI 1 has no number and becomes a gap.
    // AI 1 yields its number 1000, not its hexadecimal text.
    EXPECT_EQ(monitor::trendSamples(rig.tables, trend.channels()), (Samples{1.0, std::nullopt, 12.5, 1000.0}));

    // The map is rebuilt with fewer rows: only the lost channel misses its point.
    build({1, 0, 2, 0}, 0);
    // build() cleared the values, so each remaining row gets a new one.
    rig.tables.setValue(IoTable::DI, 0, QStringLiteral("0"), 0);
    rig.tables.setValue(IoTable::AI, 0, QStringLiteral("-0.25"), -0.25);
    rig.tables.setValue(IoTable::AI, 1, QStringLiteral("0.1"), 0.1);
    // The expected value for AI 1 is 0.1 rounded to float, so the number reaches the sample at
    // single precision.
    EXPECT_EQ(monitor::trendSamples(rig.tables, trend.channels()),
              (Samples{0.0, std::nullopt, -0.25, double(0.1f)}));
}

TEST_F(TrendChannelsTest, ChannelSelectionSetsUpTheDialogByKind)
{
    // There is one row per kind, each at a different offset, so each caption shows its own offset.
    rig.tables.clear();
    rig.tables.addRow(IoTable::DI, row(7));
    rig.tables.addRow(IoTable::DO, row(123));
    rig.tables.addRow(IoTable::AI, row(4));
    rig.tables.addRow(IoTable::AO, row(9));
    rig.tables.setValue(IoTable::DO, 0, QStringLiteral("1"), 1);
    rig.tables.setValue(IoTable::AO, 0, QStringLiteral("2.500"), 2.5);
    rig.s.ModbusLibVersionNum = 0;
    trend.Form_Load();
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::Added);

    // Digital kinds show the switches, and only DO enables them. Analogue kinds show Set, and only
    // AO enables it. The value is the row's text, or empty where none was set. The refreshed
    // column records whether selectedChannelValue holds a value afterwards.
    const struct {
        const char *caption, *value;
        monitor::TrendChannelButtons buttons;
        bool refreshed;
    } cases[] = {
        {"DI Address: 7", "", {true, false, false, false}, true},
        {"DO Address: 123", "1", {true, true, false, false}, true},
        {"AI Address: 4", "", {false, false, true, false}, true},
        {"AO Address: 9", "2.500", {false, false, true, true}, false},
    };
    for (int k = 0; k < 4; ++k) {
        const auto &c = cases[k];
        const std::optional<monitor::TrendChannelInfo> info = trend.selectChannel(k);
        ASSERT_TRUE(info) << k;
        EXPECT_EQ(info->caption, QLatin1String(c.caption));
        EXPECT_EQ(info->value, QLatin1String(c.value)) << c.caption;
        EXPECT_EQ(info->buttons.switchesShown, c.buttons.switchesShown) << c.caption;
        EXPECT_EQ(info->buttons.switchesEnabled, c.buttons.switchesEnabled) << c.caption;
        EXPECT_EQ(info->buttons.setShown, c.buttons.setShown) << c.caption;
        EXPECT_EQ(info->buttons.setEnabled, c.buttons.setEnabled) << c.caption;
        // Selecting a channel puts its index first in scopeChannel.
        EXPECT_EQ(trend.scopeChannel()[0], k);
        EXPECT_EQ(trend.selectedChannelValue().has_value(), c.refreshed) << c.caption;
    }
    // Indexes past either end of the channel list select nothing.
    EXPECT_FALSE(trend.selectChannel(4));
    EXPECT_FALSE(trend.selectChannel(-1));
}

namespace {

// The dialog's writes and Add's monitoring, on an open TCP link to the fake controller.
class TrendChannelsTcpTest : public TrendChannelsTest
{
protected:
    void SetUp() override
    {
        // The fake answers as unit 3 to match the NetID set in the base fixture. Slot models come
        // from the read-back rig. The link is opened to the port the server listens on.
        controller.setUnitId(3);
        controller.setVersions({166, 162});
        controller.setSlotModels(readBackModels());
        ASSERT_TRUE(server.listen());
        rig.tcp.setModbusPort(server.port());
        rig.ctx.session.IPText = QStringLiteral("127.0.0.1");
        rigwell::testing::writable(rig.ctx).ConnectedAddress = rigwell::testing::loopbackAddress();
        ASSERT_TRUE(rig.tcp.OpenMBTCPConnection());
    }
    // Closing the link here leaves no open connection for the next test.
    void TearDown() override { rig.ctx.Modbus.CloseLink(); }

    // The single writes the fake logged since the last call.
    QList<QList<int>> writesLogged(int handle)
    {
        // Waits up to 10 s for the request with this handle to stop pending, so its writes are in
        // the log. It then keeps only the Modbus writes: 5 (single coil), 6 (single register) and
        // 16 (multiple registers). Each write is given as function, address, then values. Clearing
        // the log means the next call reports only newer writes.
        EXPECT_TRUE(spinUntil([&] { return !rig.ctx.Modbus.IsRequestPending(handle); }, 10000));
        QList<QList<int>> out;
        for (const fake::RequestLogEntry &e : controller.requestLog()) {
            if (e.function == 5 || e.function == 6 || e.function == 16) {
                QList<int> w{e.function, e.address};
                for (quint16 v : e.values)
                    w << v;
                out << w;
            }
        }
        controller.clearRequestLog();
        return out;
    }

    fake::FakeControllerState controller;
    fake::FakeModbusTcpServer server{controller};
};

} // namespace

TEST_F(TrendChannelsTcpTest, AddWithMonitoringOffSwitchesItOn)
{
    build({2, 0, 0, 0}, 0);
    rig.s.ModbusLibVersionNum = 0;
    trend.Form_Load();
    ASSERT_FALSE(commands.isMonitoring());
    // Adding with monitoring off starts monitoring and enables the trend timer at 1000 ms.
    ASSERT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::Added);
    EXPECT_TRUE(commands.isMonitoring());
    EXPECT_TRUE(commands.trendTimer().isEnabled());
    EXPECT_EQ(commands.trendTimer().intervalMs(), 1000);
}

TEST_F(TrendChannelsTcpTest, DoButtonsWriteTheSelectedCoil)
{
    rig.tables.clear();
    rig.tables.addRow(IoTable::DO, row(123));
    rig.s.ModbusLibVersionNum = 0;
    trend.Form_Load();
    ASSERT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::Added);
    ASSERT_EQ(trend.selectChannel(0)->caption, QStringLiteral("DO Address: 123"));
    // Discards the writes logged so far, so each case below sees only its own.
    writesLogged(1);

    // Button 0 writes 0 and button 1 writes 1. Button 2 writes the opposite of the box, but only
    // when the box is exactly "0" or "1"; any other text writes nothing.
    const struct {
        int button;
        const char *box;
        QList<QList<int>> written;
    } cases[] = {
        {1, "0", {{5, 123, 1}}},   // On
        {0, "1", {{5, 123, 0}}},   // Off
        {2, "1", {{5, 123, 0}}},   // Inverse of "1"
        {2, "0", {{5, 123, 1}}},   // Inverse of "0"
        {2, " 1", {}},             // only the exact texts invert
        {2, "", {}},
        {2, "1.0", {}},
    };
    for (const auto &c : cases) {
        trend.cmdSetDO_Click(c.button, QLatin1String(c.box));
        EXPECT_EQ(writesLogged(5), c.written) << c.button << " '" << c.box << "'";
    }
}

TEST_F(TrendChannelsTcpTest, AoSetWritesWhatTheTableWriteWritesAndABoxWithoutNumberNothing)
{
    rig.tables.clear();
    // The AO and AI rows carry a module and a range comment. ScaleMode is set before the load, so
    // the table write and Set both work under the value scale.
    rig.tables.addRow(IoTable::AO, row(5, QStringLiteral("Q-34028U"), QStringLiteral("[32] 0~10V")));
    rig.tables.addRow(IoTable::AI, row(2, QStringLiteral("Q-34017"), QStringLiteral("[08] +/-10V")));
    rig.s.ModbusLibVersionNum = 0;
    rig.session.ScaleMode = state::kScaleValue;
    trend.Form_Load();
    ASSERT_EQ(trend.selectors().kinds, (QStringList{"Analog Input", "Analog Output"}));
    ASSERT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::Added);
    ASSERT_EQ(trend.cmdAdd_Click(), TrendChannels::AddResult::Added);
    writesLogged(1);

    rig.fixture.prompter.queueInput(QStringLiteral("10"));
    // Double-clicking the AO row with "10" in the prompt gives the reference write that the
    // dialog's Set must repeat.
    writes.lvwAOMapping_DblClick(0);
    const QList<QList<int>> tableWrite = writesLogged(6);
    ASSERT_EQ(tableWrite.size(), 1);

    ASSERT_TRUE(trend.selectChannel(1));
    trend.cmdSetValue_Click(QStringLiteral("10"));
    EXPECT_EQ(writesLogged(6), tableWrite);
    // A box with no leading number sends no write at all.
    trend.cmdSetValue_Click(QStringLiteral("abc"));
    EXPECT_EQ(writesLogged(6), QList<QList<int>>{});

    // An AI channel writes nothing whatever its box holds.
    ASSERT_TRUE(trend.selectChannel(0));
    trend.cmdSetValue_Click(QStringLiteral("10"));
    trend.cmdSetDO_Click(1, QStringLiteral("1"));
    EXPECT_EQ(writesLogged(6), QList<QList<int>>{});
}

TEST_F(TrendChannelsTest, ColourDialogStartsWithItsLastAnswerAndACancelKeepsIt)
{
    platform::ScriptedPrompter &prompter = rig.fixture.prompter;
    const struct {
        std::optional<quint32> answer;
        quint32 shownFirst, taken;
    } cases[] = {
        {std::nullopt, 0x000000, 0x000000}, // black before the first choice
        {0x12AB34, 0x000000, 0x12AB34},
        {std::nullopt, 0x12AB34, 0x12AB34},
        {0x00FF00, 0x12AB34, 0x00FF00},
    };
    for (const auto &c : cases) {
        // Queues the colour dialog's answer, where nullopt is a cancel. shownFirst is the colour
        // the dialog opens with, and taken is the colour kept afterwards.
        prompter.queueColour(c.answer);
        trend.cmdColor_Click();
        EXPECT_EQ(prompter.prompts().back().initialColour, c.shownFirst);
        EXPECT_EQ(trend.colour(), c.taken);
    }
    prompter.queueColour(std::nullopt);
    // askColour also opens on the last colour taken, and a cancel returns that colour.
    EXPECT_EQ(trend.askColour(), 0x00FF00u);
}

// Rows the map gives no address (laid out after a value no read confirmed) are no channel to
// draw: no poll reads them. A table of only such rows is not offered at all.
TEST_F(TrendChannelsTest, RowsWithoutAddressAreNotOffered)
{
    // Two addressed DO rows come first. One DO row and one AI row without an address follow:
    // offset -1, no label, and a reason. DO keeps only its two addressed rows, and AI, with none,
    // is not offered as a kind.
    build({0, 2, 0, 0}, 0);
    const auto noAddress = [](const char *why) {
        IoTableRow r = row(0);
        r.offset = -1;
        r.AddressLabel.clear();
        r.NoAddress = QLatin1String(why);
        return r;
    };
    rig.tables.addRow(IoTable::DO, noAddress("DI/DO split of slot 1 not read back"));
    rig.tables.addRow(IoTable::AI, noAddress("counter modes of slot 0 not read back"));
    trend.Form_Load();
    EXPECT_EQ(trend.selectors().kinds, QStringList{"Digital Output"});
    EXPECT_EQ(trend.selectors().addresses, labels(0, 2));
}
