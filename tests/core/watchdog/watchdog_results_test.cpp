// The watchdog requests' results on the Modbus TCP link: the dialog's boxes, its log lines and
// the done flags that release the waiting command.
#include "read_back_rig.h"

#include "core/watchdog/watchdog_results.h"

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;
using watchdog::WatchdogResults;

namespace {

class WatchdogResultsTest : public ::testing::Test
{
protected:
    // Registers 316 to 319 as the watchdog read returns them.
    void serveRead(int cause, int resets, int time, int events)
    {
        const int values[] = {cause, resets, time, events};
        for (int i = 0; i < 4; ++i)
            rig.ctx.Modbus.setRegisterValue(11, i, values[i]);
    }
    void later(int seconds) { rig.fixture.clock.advanceMs(seconds * 1000); }

    MappingRig rig;
    WatchdogResults &wdt = rig.tcp.watchdog();
};

} // namespace

TEST_F(WatchdogResultsTest, ReadFillsTheBoxesAndTheDuration)
{
    int changes = 0;
    QObject::connect(&wdt, &WatchdogResults::changed, [&] { ++changes; });
    serveRead(2, 3, 10, 1);
    rig.tcp.Modbus_ResultOk(11);
    EXPECT_EQ(wdt.resetCause(), QStringLiteral("By 0.8 second WDT"));
    EXPECT_EQ(wdt.resetCount(), QStringLiteral("3"));
    EXPECT_EQ(wdt.watchdogTime(), QStringLiteral("10"));
    EXPECT_EQ(wdt.eventCount(), QStringLiteral("1"));
    EXPECT_EQ(rig.s.WDTDuration, 10);
    EXPECT_TRUE(rig.session.RequestDone[11]);
    EXPECT_GT(changes, 0);

    const std::pair<int, const char *> causes[] = {
        {1, "By Power-on"}, {2, "By 0.8 second WDT"}, {0, "Unknow"}, {3, "Unknow"}, {-1, "Unknow"}};
    for (const auto &[cause, text] : causes) {
        serveRead(cause, 0, 0, 0);
        rig.tcp.Modbus_ResultOk(11);
        EXPECT_EQ(wdt.resetCause(), QLatin1String(text)) << cause;
    }
}

// A set or clear that the controller acknowledges is not yet confirmed: its result stores and
// writes nothing; the "ok" line comes with confirmed(), once a read-back showed the value.
TEST_F(WatchdogResultsTest, SetAndClearResultsStoreNothingAndConfirmedWritesTheLinesNewestFirst)
{
    serveRead(1, 4, 30, 2);
    rig.tcp.Modbus_ResultOk(11);
    for (int handle : {12, 13, 14}) {
        wdt.setWatchdogTime(QStringLiteral("6"));
        rig.session.RequestDone.fill(false);
        rig.tcp.Modbus_ResultOk(handle);
        EXPECT_TRUE(rig.session.RequestDone[std::size_t(handle)]) << handle;
    }
    EXPECT_TRUE(wdt.log().isEmpty());
    EXPECT_EQ(wdt.watchdogTime(), QStringLiteral("30"));
    EXPECT_EQ(wdt.eventCount(), QStringLiteral("2"));
    EXPECT_EQ(wdt.resetCount(), QStringLiteral("4"));
    EXPECT_EQ(rig.s.WDTDuration, 30);
    EXPECT_EQ(rig.s.WDTEventCountText, QStringLiteral("2"));

    const struct {
        int handle;
        int value;
        const char *line;
    } steps[] = {
        {12, 5, "03:04:05 Set WDT disable  OK!"},
        {12, 6, "03:04:06 Set WDT=6  OK!"},
        {12, 0, "03:04:07 Set WDT disable  OK!"},
        {13, 0, "03:04:08 Clear WDT event counts ok!"},
        {14, 0, "03:04:09 Clear CPU reset event counts ok!"},
        {11, 0, nullptr},
    };
    QString expected;
    for (const auto &step : steps) {
        wdt.confirmed(step.handle, step.value);
        if (step.line)
            expected = QLatin1String(step.line) + QStringLiteral("\r\n") + expected;
        EXPECT_EQ(wdt.log(), expected) << step.handle;
        later(1);
    }
    EXPECT_TRUE(rig.ctx.status.text().isEmpty());
}

// The set's result is judged on nothing the dialog holds: a recovery writes the file's time
// with the dialog's box empty (or holding an old text), and its write is no failure.
TEST_F(WatchdogResultsTest, SetResultDoesNotLookAtTheTypedTime)
{
    for (const char *typed : {"abc", "40000", ""}) {
        wdt.setWatchdogTime(QLatin1String(typed));
        rig.session.RequestDone.fill(false);
        rig.ctx.Modbus.setRegisterValue(12, 0, 30);
        rig.tcp.Modbus_ResultOk(12);
        EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << typed << ": " << rig.ctx.status.text().toStdString();
        EXPECT_TRUE(rig.session.RequestDone[12]) << typed;
        EXPECT_TRUE(wdt.log().isEmpty()) << typed;
    }
}

// A failed result only ends its wait: the flow writes its line once it has read back (a line
// from the handler would come before the read-back and could say "not taken" of a value the
// controller holds). The flow's failure lines go above the earlier ones.
TEST_F(WatchdogResultsTest, FailedSetAndClearsWriteErrorLinesAboveTheEarlierOnes)
{
    wdt.setWatchdogTime(QStringLiteral("8"));
    wdt.confirmed(12, 8);
    const QString earlier = wdt.log();
    ASSERT_FALSE(earlier.isEmpty());

    const struct {
        int handle;
        const char *line; // nullptr: no line
    } failures[] = {
        {13, "03:04:06 Clear WDT event counts error!"},
        {11, nullptr},
        {12, "03:04:08 Set WDT error! 8 was not taken."},
        {2, nullptr},
        {14, "03:04:10 Clear CPU reset counts error!"},
        {20, nullptr},
    };
    QString expected = earlier;
    for (const auto &f : failures) {
        later(1);
        rig.session.RequestDone.fill(false);
        rig.tcp.Modbus_ResultError(f.handle, 10);
        EXPECT_EQ(wdt.log(), expected) << f.handle;
        wdt.takeError(f.handle);
        if (f.line)
            expected = QLatin1String(f.line) + QStringLiteral("\r\n") + expected;
        EXPECT_EQ(wdt.log(), expected) << f.handle;
        EXPECT_EQ(rig.session.RequestDone[std::size_t(f.handle)], f.handle >= 5 && f.handle <= 14) << f.handle;
    }
    EXPECT_TRUE(wdt.log().endsWith(earlier));
    // Failures change no box: the time shown is still the one read last (none here).
    EXPECT_TRUE(wdt.watchdogTime().isEmpty());
}
