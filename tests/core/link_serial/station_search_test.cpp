// The station search: its settings tables, the [Search] keys, and the scan over a socat pty pair
// against the fake controller and against a pymodbus slave, each with stations 3 and 17, in RTU
// and ASCII.
#include "core/link_serial/station_search.h"

#include "core/app/core_context.h"
#include "core/platform/wait.h"
#include "fake_controller/fake_controller_state.h"
#include "fake_controller/fake_modbus_serial_server.h"
#include "support/core_fixture.h"
#include "support/peer_process.h"
#include "support/pty_pair.h"
#include "support/serial_rig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::link_serial;
using rigwell::testing::CoreFixture;
using Framing = rigwell::fake::FakeModbusSerialServer::Framing;

namespace {

// How long the scan waits for one station here: the stations answer at once on a pty, the others
// never, so this only sets the pace.
constexpr int kStationLimitMs = 250;

// Waits (processing events) until `done` holds; the limit only keeps a broken scan from hanging.
bool waitFor(CoreContext &ctx, const StationSearch &search, const std::function<bool()> &done)
{
    // The wait is built on the context's abort and rechecks `done` each time one of the search's
    // three signals below fires, so it notices only changes announced by those signals.
    platform::Wait wait(ctx.abort);
    wait.wakeOn(&search, &StationSearch::idAsked)
        .wakeOn(&search, &StationSearch::idFound)
        .wakeOn(&search, &StationSearch::stateChanged);
    // Only Replied counts as success; the 60 s limit or any other result returns false, so the
    // caller's ASSERT fails and the test does not hang.
    return wait.until(done, 60000) == platform::WaitResult::Replied;
}

// Lets the scan run until it asks an id beyond `id`, then presses Stop.
bool stopAfter(CoreContext &ctx, StationSearch &search, int id)
{
    // askedId() must pass `id`, for example reach 21 when id is 20, so the turn of `id` itself is
    // over before Stop; the next id has been announced but its probe may not be on the line yet.
    if (!waitFor(ctx, search, [&] { return search.askedId() > id; }))
        return false;
    // Stop is pressed from the test thread, the same way the window's button would press it.
    search.cmdStop_Click();
    return true;
}

// Builds a dialog choice the way the window's lists would: a baud text with its " Baud" suffix, a
// mode text of RTU or ASCII, and port index 0. Data bits, parity and stop bits keep SearchChoice's
// own defaults.
SearchChoice choiceOn(const QString &port, bool ascii, const QString &baud = QStringLiteral("115200 Baud"))
{
    SearchChoice c;
    c.baud = baud;
    c.mode = ascii ? QStringLiteral("ASCII") : QStringLiteral("RTU");
    c.portName = port;
    c.portIndex = 0;
    return c;
}

QString configText(const CoreFixture &f)
{
    // Reads the fixture's config.ini as text. A file that cannot be opened gives an empty string,
    // and no contains() check matches an empty string.
    QFile file(QDir(f.programFolder()).filePath(QStringLiteral("config.ini")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// --- Tables and settings ------------------------------------------------------------------------

TEST(StationSearchSettings, EveryBaudItemHasItsIndexAndTimeOut)
{
    struct Case
    {
        // The bare rate without the " Baud" suffix, which is the form BaudTable expects.
        const char *text;
        int baudIndex;
        int timeoutMs;
    };
    // Ten rows from 115200 down to 1200 take indexes 11 down to 2. The time-out rises from 400 to
    // 600 to 1000 ms as the rate falls.
    const Case cases[] = {
        {"115200", 11, 400}, {"57600", 10, 400}, {"56000", 9, 400}, {"38400", 8, 400},
        {"19200", 7, 600},   {"14000", 6, 600},  {"9600", 5, 600},  {"4800", 4, 1000},
        {"2400", 3, 1000},   {"1200", 2, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<BaudRow> row = BaudTable(QLatin1String(c.text));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->baudIndex, c.baudIndex);
        EXPECT_EQ(row->timeoutMs, c.timeoutMs);
    }
    // A rate missing from the table (300) gives no row. So does the list's own text while its "
    // Baud" suffix is still on.
    EXPECT_FALSE(BaudTable(QStringLiteral("300")));
    EXPECT_FALSE(BaudTable(QStringLiteral("9600 Baud")));
    // Every item of the list has a row.
    for (QString item : searchItems(ListBaud))
        EXPECT_TRUE(BaudTable(item.remove(QStringLiteral(" Baud")))) << item.toStdString();
}

TEST(StationSearchSettings, TheChoiceBecomesTheMastersCodes)
{
    // ASCII at 4800 on a bare port name, with the second databits item, even parity and 2 stop
    // bits, and port index 2.
    SearchChoice c = choiceOn(QStringLiteral("ttyUSB1"), true, QStringLiteral("4800 Baud"));
    c.databitsIndex = 1;
    c.parity = QStringLiteral("Even Parity");
    c.stopbit = QStringLiteral("2 Stop bits");
    c.portIndex = 2;
    const ScanSettings s = ScanSettings::fromChoice(c);
    EXPECT_EQ(s.AsciiMode, 1);
    // A bare name gets /dev/ put in front of it; the path in the defaults case below is kept as
    // given.
    EXPECT_EQ(s.SerialDevice, QStringLiteral("/dev/ttyUSB1"));
    EXPECT_NE(s.ComPort, 0); // serial, not TCP
    // 4800 is table index 4 with 1000 ms, the same as in the table test above.
    EXPECT_EQ(s.BaudIndex, 4);
    EXPECT_EQ(s.TimeoutMs, 1000);
    // Databits index 1 gives code 0, while the choice's default gives code 1, so this code is not
    // the list index itself.
    EXPECT_EQ(s.DataBitsCode, 0);
    EXPECT_EQ(s.ParityCode, 2);
    EXPECT_EQ(s.StopBitsCode, 1);

    // A choice that sets only the port, the mode and 115200: index 11, 400 ms, and the codes for
    // the default list items.
    const ScanSettings defaults = ScanSettings::fromChoice(choiceOn(QStringLiteral("/tmp/pty/ttyA"), false));
    EXPECT_EQ(defaults.AsciiMode, 0);
    EXPECT_EQ(defaults.SerialDevice, QStringLiteral("/tmp/pty/ttyA"));
    EXPECT_EQ(defaults.BaudIndex, 11);
    EXPECT_EQ(defaults.TimeoutMs, 400);
    EXPECT_EQ(defaults.DataBitsCode, 1);
    EXPECT_EQ(defaults.ParityCode, 0);
    EXPECT_EQ(defaults.StopBitsCode, 0);

    // A baud text without a row and a parity not in the list keep what was set before.
    SearchChoice odd = c;
    odd.baud = QStringLiteral("300 Baud");
    odd.parity = QStringLiteral("Mark Parity");
    // The second argument is the settings to fall back on. "300 Baud" has no row and "Mark Parity"
    // is not a list item, so BaudIndex, TimeoutMs and ParityCode all stay as they were in s.
    const ScanSettings kept = ScanSettings::fromChoice(odd, s);
    EXPECT_EQ(kept.BaudIndex, 4);
    EXPECT_EQ(kept.TimeoutMs, 1000);
    EXPECT_EQ(kept.ParityCode, 2);

    // A port name that would leave /dev names no device.
    EXPECT_EQ(serialDevicePath(QStringLiteral("../etc/passwd")), QString());
    // An empty port name also gives an empty device path.
    EXPECT_EQ(serialDevicePath(QString()), QString());
}

TEST(StationSearchSettings, SearchSectionGivesTheListIndexes)
{
    struct Case
    {
        // `section` is the raw text added after a [Main] section. `badKeys` lists the keys the
        // reader reports as rejected, in order.
        const char *what;
        QByteArray section;
        SearchIndexes indexes;
        QStringList badKeys;
    };
    // In the third case, "baud=" and "Baud=7" name the same key, and the result 0 shows that the
    // empty first value is the one read, with no report. Parity 1.5 becomes 2 and Stopbit 0.5
    // becomes 0. In the fourth case, the out-of-range, negative and non-numeric values each fall
    // back to 0 and are reported, while Mode=1 is kept.
    const Case cases[] = {
        {"no section", "", {0, 0, 0, 0, 0}, {}},
        {"written by Connect", "[Search]\r\nBaud=4\r\nDatabits=1\r\nParity=2\r\nStopbit=1\r\nMode=1\r\n",
         {4, 1, 2, 1, 1}, {}},
        {"empty values and rounding", "[search]\r\nbaud=\r\nParity=1.5\r\nBaud=7\r\nMode=0.4\r\nStopbit=0.5\r\n",
         {0, 0, 2, 0, 0}, {}},
        {"not an index", "[Search]\r\nBaud=8\r\nDatabits=-1\r\nParity=x\r\nMode=1\r\n",
         {0, 0, 0, 0, 1}, {QStringLiteral("Baud"), QStringLiteral("Databits"), QStringLiteral("Parity")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CoreFixture f;
        QFile file(QDir(f.programFolder()).filePath(QStringLiteral("config.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The [Main] section in front makes the reader find [Search] among other sections. The
        // CRLF line ends match what the writer produces.
        file.write("[Main]\r\nIP=192.168.255.1\r\n" + c.section);
        file.close();
        QStringList bad;
        // The second argument collects the keys whose values were rejected.
        EXPECT_EQ(readSearchIndexes(f.core->iniConfig, &bad), c.indexes);
        EXPECT_EQ(bad, c.badKeys);
    }

    CoreFixture f;
    // The written section must match this exact CRLF text, with the keys in the order Baud,
    // Databits, Parity, Stopbit, Mode.
    ASSERT_TRUE(writeSearchIndexes(f.core->iniConfig, {7, 1, 2, 1, 1}));
    EXPECT_TRUE(configText(f).contains(
        QStringLiteral("[Search]\r\nBaud=7\r\nDatabits=1\r\nParity=2\r\nStopbit=1\r\nMode=1\r\n")))
        << configText(f).toStdString();
    // Called without the bad-key list this time; the values read back are the values written.
    EXPECT_EQ(readSearchIndexes(f.core->iniConfig), (SearchIndexes{7, 1, 2, 1, 1}));
}

TEST(StationSearchSettings, ButtonsFollowTheState)
{
    // Only Scanning enables the second flag and only Stopped enables the third; Idle and Stopped
    // both enable the first.
    EXPECT_EQ(buttonsFor(SearchState::Idle), (SearchButtons{true, false, false}));
    EXPECT_EQ(buttonsFor(SearchState::Scanning), (SearchButtons{false, true, false}));
    EXPECT_EQ(buttonsFor(SearchState::Stopped), (SearchButtons{true, false, true}));
}

// --- Starting and connecting without a station ----------------------------------------------

TEST(StationSearchStart, ASearchThatCannotStartSaysWhyAndStaysIdle)
{
    struct Case
    {
        const char *port;
        const char *message;
    };
    // An empty name, a device that does not exist, and a relative name each get their own message.
    const Case cases[] = {
        {"", "Choose a serial port in the main window first."},
        {"/dev/rigwell-no-such-port", "The serial port /dev/rigwell-no-such-port cannot be opened."},
        {"../ttyS0", "The serial port ../ttyS0 is not a name of a device."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        CoreFixture f;
        StationSearch search(*f.core);
        QList<SearchState> states;
        // Records every announced state. states.last() needs at least one entry, so a refused
        // start must still announce Idle.
        QObject::connect(&search, &StationSearch::stateChanged, [&](SearchState s) { states << s; });
        EXPECT_FALSE(search.cmdSearch_Click(choiceOn(QLatin1String(c.port), false)));
        EXPECT_EQ(f.prompter.messageTexts(), QStringList{QLatin1String(c.message)});
        EXPECT_EQ(search.state(), SearchState::Idle);
        EXPECT_EQ(buttonsFor(states.last()), (SearchButtons{true, false, false}));
        // A refused start asks no id at all.
        EXPECT_EQ(search.askedId(), 0);
    }
}

TEST(StationSearchStart, ConnectWithNothingSelectedOnlySaysSo)
{
    CoreFixture f;
    // Loads the English texts so the message matches the literal below.
    f.core->language.ReCoverEnglishINI();
    StationSearch search(*f.core);
    // A marker value: a refused Connect must leave the main link's settings as they were.
    f.core->mbRTU.TimeoutMs = 1234;
    // nullopt stands for no id being selected; the second argument is the list indexes, all set to
    // 1.
    EXPECT_FALSE(search.prepareConnect(std::nullopt, {1, 1, 1, 1, 1}));
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{QStringLiteral("Please select an ID first.")});
    // A refused Connect writes no [Search] section to config.ini.
    EXPECT_FALSE(configText(f).contains(QStringLiteral("[Search]"), Qt::CaseInsensitive));
    EXPECT_EQ(f.core->mbRTU.TimeoutMs, 1234);
    EXPECT_EQ(f.core->mbRTU.ComPort, 0);
}

// --- The scan against the fake controller ----------------------------------------------------

class StationSearchFake : public ::testing::TestWithParam<Framing>
{
protected:
    void SetUp() override
    {
        // Starts the fake line with stations 3 and 17 at 115200 in the suite's framing. Its master
        // end is the port name the scan opens.
        ASSERT_TRUE(line.start({.units = {3, 17}, .ascii = ascii(), .lineBaud = 115200}))
            << line.errorString().toStdString();
        // The short per-station limit makes an absent id cost 250 ms instead of the table's
        // time-out.
        search.setStationTimeoutLimitMs(kStationLimitMs);
        // `asked` gets every idAsked in the order the search emits them.
        QObject::connect(&search, &StationSearch::idAsked, [this](int id) { asked << id; });
    }

    bool ascii() const { return GetParam() == Framing::Ascii; }
    CoreContext &ctx() { return *f.core; }

    // The unit ids of the probe reads the fake saw, in order.
    QList<int> unitsAsked() const
    {
        QList<int> units;
        // Only reads with function 4, address 1000 and quantity 1 count as probes; any other
        // request the fake logged is left out.
        for (const fake::RequestLogEntry &e : controller.requestLog()) {
            if (e.function == 4 && e.address == 1000 && e.quantity == 1)
                units << e.unit;
        }
        return units;
    }

    CoreFixture f;
    rigwell::testing::FakeSerialLine line;
    fake::FakeControllerState &controller = line.controller;
    // Members are built in order of declaration, so f.core already exists when the search takes
    // it.
    StationSearch search{*f.core};
    QList<int> asked;
};

TEST_P(StationSearchFake, StopAfterId20ListsTheStationsThatAnsweredInOrder)
{
    // cmdSearch_Click returns true once the scan is running.
    ASSERT_TRUE(search.cmdSearch_Click(choiceOn(line.masterEnd(), ascii())));
    EXPECT_EQ(search.state(), SearchState::Scanning);
    ASSERT_TRUE(stopAfter(ctx(), search, 20));

    EXPECT_EQ(search.foundIds(), (QList<int>{3, 17}));
    EXPECT_EQ(search.state(), SearchState::Stopped);
    // After Stop, the search keeps its own master, with the link closed and Tag set to "-1".
    ASSERT_NE(search.mbRTU(), nullptr);
    EXPECT_FALSE(search.mbRTU()->IsLinkOpen());
    EXPECT_EQ(search.mbRTU()->Tag, QStringLiteral("-1"));
    QList<int> ids;
    for (int id = 1; id <= 21; ++id)
        ids << id;
    // idAsked fired for each id from 1 to 21 in turn, with none skipped or repeated.
    EXPECT_EQ(asked, ids);
    // One probe read per id, in order (the 21st may not have gone out before Stop).
    EXPECT_EQ(unitsAsked().mid(0, 20), ids.mid(0, 20));

    // A new search starts over with an empty list.
    QList<int> cleared;
    // Connected only now, so the count below covers just the second search.
    QObject::connect(&search, &StationSearch::listCleared, [&] { cleared << 1; });
    ASSERT_TRUE(search.cmdSearch_Click(choiceOn(line.masterEnd(), ascii())));
    EXPECT_EQ(cleared.size(), 1);
    EXPECT_TRUE(search.foundIds().isEmpty());
    // Once the scan has passed id 3, station 3 is listed again and station 17 has not been reached
    // yet.
    ASSERT_TRUE(stopAfter(ctx(), search, 3));
    EXPECT_EQ(search.foundIds(), QList<int>{3});
}

// A 2-wire RS-485 adapter lets the PC hear its own probe before the reply: the stations are
// listed all the same.
TEST_P(StationSearchFake, StationsOnAnEchoingLineAreListed)
{
    // A second line with its own pty pair, set to echo the master's bytes after a 1000 µs
    // turnaround; the fixture's own line stays idle.
    rigwell::testing::FakeSerialLine echoing;
    ASSERT_TRUE(echoing.start({.units = {3, 17},
                               .ascii = ascii(),
                               .lineBaud = 115200,
                               .line = rigwell::testing::LineModel{.echo = true, .turnaroundUs = 1000}}))
        << echoing.errorString().toStdString();
    ASSERT_TRUE(search.cmdSearch_Click(choiceOn(echoing.masterEnd(), ascii())));
    ASSERT_TRUE(stopAfter(ctx(), search, 20));
    EXPECT_EQ(search.foundIds(), (QList<int>{3, 17}));
}

// The search heard the line echo: the Connect's link knows it from its first request, so a single
// write (answered with its own bytes) takes its echo for what it is and awaits the station's own
// answer, late here, before the next request goes on the line.
TEST_P(StationSearchFake, ConnectAfterAnEchoingSearchAwaitsTheFirstWritesOwnAnswer)
{
    rigwell::testing::FakeSerialLine echoing;
    ASSERT_TRUE(echoing.start({.models = {"34028"},
                               .units = {3},
                               .ascii = ascii(),
                               .lineBaud = 115200,
                               .line = rigwell::testing::LineModel{.echo = true, .turnaroundUs = 1000}}))
        << echoing.errorString().toStdString();
    ASSERT_TRUE(search.cmdSearch_Click(choiceOn(echoing.masterEnd(), ascii())));
    // The search is stopped as soon as it lists the first station, which here is the only one, 3.
    ASSERT_TRUE(waitFor(ctx(), search, [&] { return !search.foundIds().isEmpty(); }));
    search.cmdStop_Click();
    // The indexes {0, 0, 0, 0, mode} go to config.ini, and the id and the scan's settings go to
    // ctx().mbRTU.
    ASSERT_TRUE(search.prepareConnect(search.foundIds().first(), {0, 0, 0, 0, ascii() ? 1 : 0}));

    modbus::ModbusMaster &main = ctx().mbRTU;
    ASSERT_TRUE(main.OpenLink());
    // The echo is known before any request goes out, so it came over from the search.
    EXPECT_TRUE(main.LineEchoes());
    // Drains the relay's log, so the log taken below holds only the write and the read.
    echoing.takeLineLog();
    // Delays the answer to function 6 (write single register) at address 7 by 150 ms, for one
    // request.
    echoing.controller.addDelay(6, 7, 150, 1);
    // Handle 5 writes 0x1234 to register 7 of unit 3; handle 6 reads 8 holding registers from
    // address 0.
    main.DefineWriteRegister(5, 3, 7, 0);
    main.setRegisterValue(5, 0, 0x1234);
    main.DefineReadHoldingRegisters(6, 3, 0, 8, 0);
    QList<int> ends;
    // Successes are stored as handle and errors as minus handle, so one list shows both order and
    // outcome.
    QObject::connect(&main, &modbus::ModbusMaster::ResultOk, [&](int handle) { ends << handle; });
    QObject::connect(&main, &modbus::ModbusMaster::ResultError, [&](int handle, int) { ends << -handle; });
    main.RunRequest(5);
    main.RunRequest(6);
    platform::Wait wait(ctx().abort);
    wait.wakeOn(&main, &modbus::ModbusMaster::ResultOk).wakeOn(&main, &modbus::ModbusMaster::ResultError);
    ASSERT_EQ(wait.until([&] { return ends.size() == 2; }, 10000), platform::WaitResult::Replied);
    EXPECT_EQ(ends, (QList<int>{5, 6}));
    EXPECT_EQ(echoing.controller.holdingRegister(7), 0x1234);
    // Index 7 of the read is register 7, so the read saw the value the write left.
    EXPECT_EQ(quint16(main.RegisterValue(6, 7)), 0x1234);

    // The read went on the line only once the station had answered the write.
    QThread::msleep(20); // the last bytes leave the relay
    const std::vector<rigwell::testing::LineRelay::Byte> log = echoing.takeLineLog();
    // The two request starts are the write and the read; every byte between them that is not from
    // the master belongs to the write's answer.
    const std::vector<size_t> starts = rigwell::testing::requestStarts(log, ascii() ? 0 : 8);
    ASSERT_EQ(starts.size(), 2u);
    int answerBytes = 0;
    for (size_t j = starts[0]; j < starts[1]; ++j) {
        if (!log[j].fromMaster) {
            ++answerBytes;
            // Each answer byte must be due on the line no later than the moment the read's first
            // byte was taken, so the read never overlaps the answer.
            EXPECT_LE(log[j].dueNs, log[starts[1]].readNs) << "the read over the answer's byte " << j;
        }
    }
    // A write-single answer is 8 bytes in RTU: address, function, two address bytes, two value
    // bytes and a 2-byte CRC. In ASCII it is 17 bytes: ':', 12 hex digits, 2 LRC digits and CR LF.
    EXPECT_EQ(answerBytes, ascii() ? 17 : 8) << "the write's answer before the read";
    main.CloseLink();
    // Lets queued events from the close run before the test's objects are destroyed.
    QCoreApplication::processEvents();
}

TEST_P(StationSearchFake, ALateReplyListsNeitherTheStationNorTheIdBeingAsked)
{
    // Station 3 answers once its time is up, while the next ids are asked.
    controller.addDelay(4, 1000, kStationLimitMs + 150, 1);
    ASSERT_TRUE(search.cmdSearch_Click(choiceOn(line.masterEnd(), ascii())));
    // Ends when station 17 is listed or the scan passes 20; a late answer wrongly taken would show
    // as an extra id.
    ASSERT_TRUE(waitFor(ctx(), search, [&] { return !search.foundIds().isEmpty() || search.askedId() > 20; }));
    search.cmdStop_Click();
    EXPECT_EQ(search.foundIds(), QList<int>{17});
}

TEST_P(StationSearchFake, ConnectHandsTheScanSettingsOnWithTwentyTimesTheTimeOut)
{
    // 9600 is table index 5 with 600 ms; 20 × 600 gives the 12000 ms below.
    ASSERT_TRUE(search.cmdSearch_Click(choiceOn(line.masterEnd(), ascii(), QStringLiteral("9600 Baud"))));
    ASSERT_TRUE(waitFor(ctx(), search, [&] { return !search.foundIds().isEmpty(); }));
    search.cmdStop_Click();

    // The lists changed after the scan: config.ini takes them, the link the scan's settings.
    ASSERT_TRUE(search.prepareConnect(search.foundIds().first(), {0, 1, 2, 1, ascii() ? 0 : 1}));
    const modbus::ModbusMaster &main = ctx().mbRTU;
    EXPECT_EQ(main.TimeoutMs, 12000);
    EXPECT_EQ(main.BaudIndex, 5);
    EXPECT_EQ(main.AsciiMode, ascii() ? 1 : 0);
    EXPECT_EQ(main.SerialDevice, line.masterEnd());
    EXPECT_NE(main.ComPort, 0);
    EXPECT_EQ(main.DataBitsCode, 1);
    EXPECT_EQ(main.ParityCode, 0);
    EXPECT_EQ(main.StopBitsCode, 0);
    // prepareConnect only sets up the link; it does not open it.
    EXPECT_FALSE(main.IsLinkOpen());
    EXPECT_EQ(readSearchIndexes(ctx().iniConfig), (SearchIndexes{0, 1, 2, 1, ascii() ? 0 : 1}));
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
}

TEST_P(StationSearchFake, APortThatVanishesEndsTheScanWithAMessage)
{
    ASSERT_TRUE(search.cmdSearch_Click(choiceOn(line.masterEnd(), ascii())));
    // By the time id 6 is asked, station 3 has answered and is listed.
    ASSERT_TRUE(waitFor(ctx(), search, [&] { return search.askedId() > 5; }));
    // Removes the port while the scan is running.
    line.unplug();
    // Without the port every later id would fail at once and count as absent.
    ASSERT_TRUE(waitFor(ctx(), search, [&] { return search.state() != SearchState::Scanning; }));
    EXPECT_EQ(search.state(), SearchState::Stopped);
    EXPECT_EQ(search.foundIds(), QList<int>{3});
    // The scan stops within a few ids instead of running on through every id.
    EXPECT_LT(search.askedId(), 10);
    EXPECT_FALSE(search.mbRTU()->IsLinkOpen());
    const QStringList messages = f.prompter.messageTexts();
    ASSERT_EQ(messages.size(), 1);
    // The message names the port and the id that was being asked when it failed.
    EXPECT_EQ(messages[0], QStringLiteral("The serial port %1 failed while station %2 was asked. The search has "
                                          "stopped.")
                               .arg(line.masterEnd())
                               .arg(search.askedId()));
}

TEST_P(StationSearchFake, CancelInTheMiddleLeavesNothingRunning)
{
    ASSERT_TRUE(search.cmdSearch_Click(choiceOn(line.masterEnd(), ascii())));
    ASSERT_TRUE(waitFor(ctx(), search, [&] { return search.askedId() >= 2; }));
    // cancel() stops at once: the link is closed and no scan request is left pending.
    search.cancel();
    EXPECT_EQ(search.state(), SearchState::Stopped);
    EXPECT_FALSE(search.mbRTU()->IsLinkOpen());
    EXPECT_FALSE(search.mbRTU()->IsRequestPending(StationSearch::kScanHandle));
    // The port is free again for the main link.
    ctx().mbRTU.ComPort = 1;
    ctx().mbRTU.SerialDevice = line.masterEnd();
    EXPECT_TRUE(ctx().mbRTU.OpenLink());
    ctx().mbRTU.CloseLink();
}

INSTANTIATE_TEST_SUITE_P(Framings, StationSearchFake, ::testing::Values(Framing::Rtu, Framing::Ascii),
                         [](const ::testing::TestParamInfo<Framing> &info) {
                             // Gives the instances the readable suffixes Rtu and Ascii instead of
                             // numbers.
                             return info.param == Framing::Rtu ? "Rtu" : "Ascii";
                         });

// --- The scan against a pymodbus slave -------------------------------------------------------

class StationSearchPymodbus : public ::testing::TestWithParam<Framing>
{
protected:
    bool startServer(const QString &device)
    {
        // Runs station_server.py on the given device in the suite's framing, serving units 3 and
        // 17.
        return m_server.startPymodbus(QStringLiteral(RIGWELL_TEST_SOURCE_DIR "/station_server.py"),
                                      {QStringLiteral("--mode"),
                                       GetParam() == Framing::Rtu ? QStringLiteral("rtu") : QStringLiteral("ascii"),
                                       QStringLiteral("--device"), device, QStringLiteral("--units"),
                                       QStringLiteral("3,17")});
    }

    // Members are destroyed in reverse order: m_server before pty, and pty before f.
    CoreFixture f;
    rigwell::testing::PtyPair pty;
    rigwell::testing::PeerProcess m_server;
};

TEST_P(StationSearchPymodbus, StopAfterId20ListsStations3And17)
{
    ASSERT_TRUE(pty.start()) << "socat is needed";
    // The server takes end B of the pair, and the scan opens end A.
    ASSERT_TRUE(startServer(pty.endB()));
    StationSearch search(*f.core);
    // A peer in another process: its answers get the table's own time-out.
    ASSERT_TRUE(search.cmdSearch_Click(choiceOn(pty.endA(), GetParam() == Framing::Ascii)));
    ASSERT_TRUE(stopAfter(*f.core, search, 20));
    EXPECT_EQ(search.foundIds(), (QList<int>{3, 17}));
    EXPECT_EQ(search.state(), SearchState::Stopped);
}

INSTANTIATE_TEST_SUITE_P(Framings, StationSearchPymodbus, ::testing::Values(Framing::Rtu, Framing::Ascii),
                         [](const ::testing::TestParamInfo<Framing> &info) {
                             return info.param == Framing::Rtu ? "Rtu" : "Ascii";
                         });
