// The serial controller's COM-port commands: the conversion of the panel's fields, the mode codes
// and lines, and Set and Read against the fake controller's mailbox over a socat pty pair.
#include "support/writable_state.h"
#include "core/link_serial/serial_com_ports.h"
#include "core/link_serial/serial_link.h"
#include "support/saved_settings.h"
#include "support/serial_rig.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;
using link_serial::ComPortFields;
using link_serial::ComPortSetting;
using link_serial::MailboxEnd;
using link_serial::SerialComPanel;

namespace {

// Every test copies this set and breaks at most one field, so a failure points at that field
// alone. Converted, it is the ComPortSetting built in ConvertToTheRegistersTheyBecome, and sent,
// it gives the register block that the Set test expects.
ComPortFields com2Fields()
{
    ComPortFields f;
    f.portText = QStringLiteral("COM2");
    f.baudRateText = QStringLiteral("115200");
    f.dataBitsText = QStringLiteral("8");
    f.parityIndex = 0;
    f.stopBitsText = QStringLiteral("1");
    f.timeoutText = QStringLiteral("200");
    f.modeText = QStringLiteral("Modbus/RTU Slave");
    return f;
}

} // namespace

// The match is exact and case-sensitive: "debug" and "Console" give no code, as the empty box
// does. No unknown text falls back to a default code.
TEST(SerialComModes, ModeTextGivesTheCodeSent)
{
    const struct
    {
        const char *text;
        std::optional<int> code;
    } cases[] = {{"Programming", 2},       {"Modbus/RTU Slave", 3}, {"Modbus/ASCII Slave", 6}, {"Debug", 4},
                 {"", std::nullopt},        {"Console", std::nullopt}, {"debug", std::nullopt}};
    // A mode the list cannot show (the box empty) is never sent as another.
    for (const auto &c : cases)
        EXPECT_EQ(link_serial::serialPortModeCode(QLatin1String(c.text)), c.code) << c.text;
}

// Only codes 2, 3, 4 and 6 get a named line. Every other value, including 0, 1, 5, 7 and -1, gives
// "---(other)". Codes 2 and 4 add " Mode" to the line, although their mode texts ("Programming",
// "Debug") do not have it.
TEST(SerialComModes, ModeLineHasOneBlankBeforeTheEqualsSign)
{
    const struct
    {
        int port;
        int mode;
        const char *line;
    } cases[] = {{1, 3, "COM1 = Modbus/RTU Slave"}, {2, 2, "COM2 = Programming Mode"},
                 {4, 4, "COM4 = Debug Mode"},       {3, 6, "COM3 = Modbus/ASCII Slave"},
                 {3, 5, "COM3 = ---(other)"},       {3, 7, "COM3 = ---(other)"},
                 {1, 0, "COM1 = ---(other)"},       {2, 1, "COM2 = ---(other)"},
                 {4, -1, "COM4 = ---(other)"}};
    for (const auto &c : cases)
        EXPECT_EQ(link_serial::serialModeLine(c.port, c.mode), QLatin1String(c.line)) << c.mode;
}

// "COM2" gives port 2, and parity is taken straight from the index. The numeric fields become the
// setting's integers, and the mode text becomes its code (Modbus/RTU Slave gives 3).
TEST(SerialComFields, ConvertToTheRegistersTheyBecome)
{
    ComPortSetting com2;
    com2.port = 2;
    com2.baudRate = 115200;
    com2.dataBits = 8;
    com2.parity = 0;
    com2.stopBits = 1;
    com2.timeout = 200;
    com2.mode = 3;
    EXPECT_EQ(link_serial::convertComPortFields(com2Fields()), com2);

    // The baud text may have blanks around it, 65535 is still a valid time-out, and "Debug"
    // converts to 4.
    ComPortFields blanks = com2Fields();
    blanks.baudRateText = QStringLiteral(" 9600 ");
    blanks.timeoutText = QStringLiteral("65535");
    blanks.modeText = QStringLiteral("Debug");
    const auto converted = link_serial::convertComPortFields(blanks);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->baudRate, 9600);
    EXPECT_EQ(converted->timeout, 65535);
    EXPECT_EQ(converted->mode, 4);
}

// Each case starts from the clean set and spoils one field, so the empty result shows that one bad
// field refuses the whole conversion. The limits come from the cases: 4294967296 is one past 32
// bits, 65536 is one past 16 bits, 70000 is above the time-out's range, and -32769 is one below
// the signed 16-bit minimum.
TEST(SerialComFields, AFieldThatDoesNotConvertRefusesTheWhole)
{
    const struct
    {
        const char *what;
        // A plain function pointer is enough here, because each lambda below captures nothing and
        // so converts to one.
        void (*spoil)(ComPortFields &);
    } cases[] = {
        {"port not a digit", [](ComPortFields &f) { f.portText = QStringLiteral("COMx"); }},
        {"no port", [](ComPortFields &f) { f.portText.clear(); }},
        {"baud text", [](ComPortFields &f) { f.baudRateText = QStringLiteral("fast"); }},
        {"baud empty", [](ComPortFields &f) { f.baudRateText.clear(); }},
        {"baud beyond 32 bits", [](ComPortFields &f) { f.baudRateText = QStringLiteral("4294967296"); }},
        {"baud fraction", [](ComPortFields &f) { f.baudRateText = QStringLiteral("9600.5"); }},
        {"data bits", [](ComPortFields &f) { f.dataBitsText = QStringLiteral("eight"); }},
        {"data bits beyond 16 bits", [](ComPortFields &f) { f.dataBitsText = QStringLiteral("65536"); }},
        {"stop bits", [](ComPortFields &f) { f.stopBitsText.clear(); }},
        {"time-out beyond 16 bits", [](ComPortFields &f) { f.timeoutText = QStringLiteral("70000"); }},
        {"time-out below 16 bits", [](ComPortFields &f) { f.timeoutText = QStringLiteral("-32769"); }},
        {"mode the list cannot show", [](ComPortFields &f) { f.modeText.clear(); }},
    };
    for (const auto &c : cases) {
        ComPortFields fields = com2Fields();
        c.spoil(fields);
        EXPECT_FALSE(link_serial::convertComPortFields(fields)) << c.what;
    }
}

namespace {

// This is the unit the rig's fake controller serves, and SetUp makes it the state's NetID too.
constexpr int kStation = 3;
// This is Modbus function 16, Write Multiple Registers. The mailbox block is written with it at
// register 1000.
constexpr int kWriteMultiple = 16;

// Starts the rig with the fake serving one station and puts the session on line in RTU mode with
// that station as NetID. It seeds the fake console's four ports with known modes and records the
// busy-lock and panel signals, so each test can check what the commands sent and showed.
class SerialComOnFake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the rig cannot start, the test stops here and prints the rig's own error text.
        ASSERT_TRUE(rig.start({.units = {kStation}, .timeoutMs = 8000})) << rig.errorString().toStdString();
        ctx.session.Online = 1;
        ctx.session.MBRTUMode = true;
        rigwell::testing::writable(ctx).NetID = kStation;

        // The port indices used run from 1 to 4, matching COM1 to COM4. Port 3's mode 5 has no
        // name, so its line reads "---(other)" when read back.
        console.comPorts[1].mode = 3;
        console.comPorts[2].mode = 2;
        console.comPorts[3].mode = 5;
        console.comPorts[3].baudRate = 9600;
        console.comPorts[4].mode = 6;

        // The states are kept in the order emitted, so tests can check that the lock is taken
        // first and released last.
        QObject::connect(&coms.events(), &link_serial::SerialComEvents::busyLock, [this](bool on) {
            locks << on;
        });
        QObject::connect(&coms.events(), &link_serial::SerialComEvents::comPanelShown,
                         [this](const SerialComPanel &panel) { panels << panel; });
    }
    void TearDown() override { rig.stop(); }

    // Returns the mailbox command codes that the fake executed, in the order it executed them.
    QList<quint16> commands() const { return fakeMailbox.executedCommands(); }
    // Collects the data words of every logged mailbox entry with this command, in log order. For
    // command 35 each block holds only the port number queried.
    QList<QList<quint16>> blocksOf(quint16 command) const
    {
        QList<QList<quint16>> blocks;
        for (const fake::MailboxLogEntry &e : fakeMailbox.log())
            if (e.command == command)
                blocks << e.data;
        return blocks;
    }
    // Returns the values of the first Write Multiple request at register 1000, which is the
    // mailbox command block, or an empty list if none was sent.
    QList<quint16> writtenRegisters() const
    {
        for (const fake::RequestLogEntry &e : controller.requestLog())
            if (e.function == kWriteMultiple && e.address == 1000)
                return e.values;
        return {};
    }

    SerialRig rig;
    CoreFixture &f = rig.fixture();
    CoreContext &ctx = rig.ctx;
    fake::FakeControllerState &controller = rig.fake.controller;
    fake::FakeConsoleState &console = rig.fake.console;
    fake::FakeMailbox &fakeMailbox = rig.fake.mailbox;
    link_serial::SerialLink &link = rig.link;
    // Members are initialised in declaration order, so rig, ctx and link are bound before coms
    // takes them.
    link_serial::SerialComPorts coms{ctx, link};
    QList<bool> locks;
    QList<SerialComPanel> panels;
};

} // namespace

// Worked example for the baud rate: 115200 = 1 × 65536 + 49664, so the block carries 49664 first
// and 1 after it.
TEST_F(SerialComOnFake, SetWritesTheBlockLowWordFirstThenReadsTheFourPorts)
{
    coms.cmdSetCOMPortSetting_Click(com2Fields());

    // Registers 1000 to 1010 of the first write: guard words, then 34, port, 115200 low word
    // first, data bits, parity, stop bits, time-out, mode.
    EXPECT_EQ(writtenRegisters(),
              (QList<quint16>{0x5257, 0x4D42, 34, 2, 49664, 1, 8, 0, 1, 200, 3}));
    // One Set (34) is followed by a read (35) of each port in turn.
    EXPECT_EQ(commands(), (QList<quint16>{34, 35, 35, 35, 35}));
    const QList<QList<quint16>> reads = blocksOf(35);
    ASSERT_EQ(reads.size(), 4);
    // The reads go to ports 1 to 4 in order, each block carrying just its port number.
    for (int port = 1; port <= 4; ++port)
        EXPECT_EQ(reads[port - 1], QList<quint16>{quint16(port)});

    // The controller took the setting, and the read-back brought it into the state.
    EXPECT_EQ(console.comPorts[2].baudRate, 115200u);
    // The fake applied the sent mode 3 to port 2, replacing the 2 that SetUp seeded.
    EXPECT_EQ(console.comPorts[2].mode, 3);
    EXPECT_EQ(ctx.state.COMBaudrate[2], 115200u);
    EXPECT_EQ(ctx.state.COMDataBit[2], 8);
    EXPECT_EQ(ctx.state.COMStopBit[2], 1);
    EXPECT_EQ(ctx.state.COMTimeout[2], 200);
    EXPECT_EQ(ctx.state.COMEnableMode[2], 3);
    // Port 3, which was not set, still comes back with the fake's seeded mode 5 and 9600 baud.
    EXPECT_EQ(ctx.state.COMEnableMode[3], 5);
    EXPECT_EQ(ctx.state.COMBaudrate[3], 9600u);

    // The read-back after the Set shows the panel once. Index 1 of modeLines is COM2.
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels[0].modeLines[1], QStringLiteral("COM2 = Modbus/RTU Slave"));
    // The lock is taken before the first command and released after the last one.
    ASSERT_FALSE(locks.isEmpty());
    EXPECT_TRUE(locks.first());
    EXPECT_FALSE(locks.last());
    // After a successful Set the tag is back to "-1" and the link stays open.
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
    EXPECT_TRUE(ctx.mbRTU.IsLinkOpen());
}

// Calls Set directly, without the button path, for three more mode texts. The log is cleared
// before each case, so blocksOf(34) sees only that case's block.
TEST_F(SerialComOnFake, ModeTextsGoOutAsTheirCodes)
{
    const struct
    {
        const char *text;
        quint16 code;
    } cases[] = {{"Debug", 4}, {"Modbus/ASCII Slave", 6}, {"Programming", 2}};
    for (const auto &c : cases) {
        fakeMailbox.clearLog();
        ComPortFields fields = com2Fields();
        fields.modeText = QLatin1String(c.text);
        EXPECT_EQ(coms.SetCOMPortMBRTU(kStation, fields), MailboxEnd::Done) << c.text;
        const QList<QList<quint16>> sets = blocksOf(34);
        ASSERT_EQ(sets.size(), 1) << c.text;
        // The mode is the last word of the block, as in the register layout of the Set test.
        EXPECT_EQ(sets[0].last(), c.code) << c.text;
        EXPECT_EQ(console.comPorts[2].mode, c.code) << c.text;
    }
    // Set alone reads nothing back.
    EXPECT_TRUE(blocksOf(35).isEmpty());
}

// A Read alone sends one 35 query per port and lays out the panel from the fake's answers.
TEST_F(SerialComOnFake, ReadLaysThePanelOutFromTheAnswers)
{
    rigwell::testing::writable(ctx).NetID = kStation;
    coms.ReadCOMPortMBRTU(kStation);

    EXPECT_EQ(commands(), (QList<quint16>{35, 35, 35, 35}));
    ASSERT_EQ(panels.size(), 1);
    const SerialComPanel &panel = panels[0];
    EXPECT_EQ(panel.ports, (QStringList{"COM1", "COM2", "COM3", "COM4"}));
    EXPECT_EQ(panel.selected, 3);
    // COM2's code 2 reads "Programming Mode", and COM3's unnamed code 5 reads "---(other)".
    EXPECT_EQ(panel.modeLines, (QStringList{"COM1 = Modbus/RTU Slave", "COM2 = Programming Mode",
                                            "COM3 = ---(other)", "COM4 = Modbus/ASCII Slave"}));
    EXPECT_EQ(panel.stationsText, QStringLiteral("-"));
    EXPECT_EQ(panel.internalIdText, QStringLiteral("3"));
    EXPECT_TRUE(panel.setEnabled);
    EXPECT_FALSE(panel.systemSetEnabled);
    EXPECT_FALSE(panel.spinnersEnabled);
    // The Read takes the lock and releases it exactly once.
    EXPECT_EQ(locks, (QList<bool>{true, false}));
}

// A field that fails to convert stops Set with Refused before anything reaches the link. The
// button path is then run with the same fields.
TEST_F(SerialComOnFake, AFieldThatDoesNotConvertSendsNothing)
{
    ComPortFields fields = com2Fields();
    fields.baudRateText = QStringLiteral("fast");
    EXPECT_EQ(coms.SetCOMPortMBRTU(kStation, fields), MailboxEnd::Refused);
    coms.cmdSetCOMPortSetting_Click(fields);

    // Neither a register request nor a mailbox entry was made, so nothing reached the wire.
    EXPECT_TRUE(controller.requestLog().isEmpty());
    EXPECT_TRUE(fakeMailbox.log().isEmpty());
    // The Set alone takes no lock; the button's lock is released again; the panel stays.
    EXPECT_EQ(locks, (QList<bool>{true, false}));
    EXPECT_TRUE(panels.isEmpty());
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
}

// A port whose mode the list cannot show leaves the box empty: Set sends nothing and says why,
// rather than rewriting the port as another mode.
TEST_F(SerialComOnFake, AnEmptyModeBoxSendsNothingAndSaysWhy)
{
    // With the mode box empty, the button sends nothing and the status line names the empty mode.
    ComPortFields fields = com2Fields();
    fields.modeText.clear();
    coms.cmdSetCOMPortSetting_Click(fields);
    EXPECT_TRUE(fakeMailbox.log().isEmpty());
    EXPECT_TRUE(ctx.status.text().endsWith(
        QStringLiteral(" COM port settings not sent: the mode \"\" is not one the list offers; choose a mode.")))
        << ctx.status.text().toStdString();
}

// Closes the link and processes pending events, so that the close has taken effect before the
// commands are tried.
TEST_F(SerialComOnFake, OffLineNeitherSetNorReadRuns)
{
    link.CloseMBRTUConnection();
    QCoreApplication::processEvents();

    // Set reports NotOpen, and Read and the button send nothing, take no lock and show no panel.
    EXPECT_EQ(coms.SetCOMPortMBRTU(kStation, com2Fields()), MailboxEnd::NotOpen);
    coms.ReadCOMPortMBRTU(kStation);
    coms.cmdSetCOMPortSetting_Click(com2Fields());

    EXPECT_TRUE(controller.requestLog().isEmpty());
    EXPECT_TRUE(locks.isEmpty());
    EXPECT_TRUE(panels.isEmpty());
}

// The link is closed through a zero-time timer once port 2's query is logged. The close therefore
// happens from the event loop between queries, not inside the signal handler.
TEST_F(SerialComOnFake, ALinkClosedDuringTheReadStopsItAndOffersNoSet)
{
    // The link goes down once the controller has answered port 2's query.
    QObject::connect(&fakeMailbox, &fake::FakeMailbox::commandLogged, [this](const fake::MailboxLogEntry &e) {
        // value(0) gives 0 for an empty block, so a command 35 entry without data never matches.
        if (e.command == 35 && e.data.value(0) == 2)
            QTimer::singleShot(0, [this] { link.CloseMBRTUConnection(); });
    });
    coms.ReadCOMPortMBRTU(kStation);

    const QList<QList<quint16>> reads = blocksOf(35);
    // Port 3's query is never sent, and the last query logged is port 2's.
    ASSERT_LE(reads.size(), 2);
    EXPECT_EQ(reads.last(), QList<quint16>{2});
    // A panel is still shown with all four ports, but Set is not offered on a closed link. The
    // lock is released even though the read stopped.
    ASSERT_EQ(panels.size(), 1);
    EXPECT_FALSE(panels[0].setEnabled);
    EXPECT_EQ(panels[0].ports.size(), 4);
    EXPECT_EQ(locks, (QList<bool>{true, false}));
    EXPECT_FALSE(ctx.mbRTU.IsLinkOpen());
}

// A read of the ports whose one query is refused, unanswered or cut brings nothing into the table,
// but what an earlier read found is no longer known to be the controller's: no save takes it
// until a whole read confirms it; the line names the port and the read reports failure.
TEST_F(SerialComOnFake, AFaultedReadLeavesThePortSettingsUnknownUntilAWholeRead)
{
    // Function 3 is Modbus Read Holding Registers, and the mailbox answer is read at 1100, so the
    // silence and cut rules hit the answer read.
    constexpr int kReadAnswer = 3;
    // Short mailbox timings and a short master time-out keep each faulted read brief.
    link.mailbox().setTimings({300, 300, 300, 10});
    ctx.mbRTU.TimeoutMs = 300;
    // The read covers four ports. The first, whole read must succeed and sets port 1's known
    // values.
    rigwell::testing::writable(ctx).TotalCOMPort = 4;
    ASSERT_TRUE(coms.ReadCOMPortMBRTU(kStation));
    ASSERT_EQ(ctx.state.COMBaudrate[1], 115200u);
    ASSERT_EQ(ctx.state.COMEnableMode[1], 3);
    // The controller now holds other values for port 1; none of the faulted reads may bring
    // them, or anything else, into the table.
    console.comPorts[1].baudRate = 9600;
    console.comPorts[1].mode = 4;
    const struct
    {
        const char *what;
        std::function<void()> fault;
    } faults[] = {
        {"refused command", [&] { controller.addException(kWriteMultiple, 1000, 4); }},
        {"silent answer", [&] { controller.addSilence(kReadAnswer, 1100); }},
        {"cut answer", [&] { controller.addCut(kReadAnswer, 1100, 3); }},
        {"answer out of range", [&] { fakeMailbox.setAnswer(35, {0x2580, 0, 9, 0, 1, 4, 100}, 1); }},
    };
    // Each fault starts from clean faults and answers. The link is reopened if an earlier fault
    // closed it, so only this fault decides the result.
    for (const auto &fault : faults) {
        SCOPED_TRACE(fault.what);
        controller.clearFaults();
        fakeMailbox.clearAnswers();
        if (!ctx.mbRTU.IsLinkOpen()) {
            ASSERT_TRUE(ctx.mbRTU.OpenLink());
        }
        fault.fault();
        panels.clear();
        EXPECT_FALSE(coms.ReadCOMPortMBRTU(kStation));
        EXPECT_TRUE(ctx.status.text().endsWith(QStringLiteral(" Read COM port settings error! COM1 was not read; "
                                                              "the port settings are not known until a read "
                                                              "confirms them.")))
            << ctx.status.text().toStdString();
        // The table keeps the old 115200, but port 1 is marked unknown, so that value no longer
        // counts as the controller's.
        EXPECT_EQ(ctx.state.COMBaudrate[1], 115200u);
        EXPECT_FALSE(ctx.state.comPort(1).known());
        ASSERT_EQ(panels.size(), 1);
        // No line shows a mode the controller may no longer hold.
        EXPECT_EQ(panels[0].modeLines, (QStringList{"COM1", "COM2", "COM3", "COM4"}));
        // A save of the COM settings is refused while any port is unknown, and its error names the
        // settings it would not write.
        const SavedSettings refused =
            saveSettingsNow(ctx, f.programFolder(), &files::SettingsFileWriter::SaveProjectCOMSettings);
        EXPECT_FALSE(refused.saved);
        EXPECT_TRUE(refused.error.contains(QStringLiteral("the system and COM port settings")))
            << refused.error.toStdString();
        EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
    }
    // A whole read confirms what the controller holds now, and a save takes it.
    controller.clearFaults();
    fakeMailbox.clearAnswers();
    if (!ctx.mbRTU.IsLinkOpen()) {
        ASSERT_TRUE(ctx.mbRTU.OpenLink());
    }
    // Before it, a Set with the boxes the unknown port left blank sends nothing and names them.
    ComPortFields blank = com2Fields();
    blank.portText = QStringLiteral("COM1");
    blank.baudRateText.clear();
    blank.modeText.clear();
    const auto sent = fakeMailbox.log().size();
    EXPECT_FALSE(coms.cmdSetCOMPortSetting_Click(blank));
    EXPECT_EQ(fakeMailbox.log().size(), sent);
    EXPECT_TRUE(ctx.status.text().endsWith(QStringLiteral(
        " COM port settings not sent: the baud rate and the mode of COM1 not known (the last read of the system "
        "and COM port settings got no whole answer); type or choose a value.")))
        << ctx.status.text().toStdString();
    panels.clear();
    // A whole read marks port 1 known again and brings the controller's new values: mode 4 shows
    // as "Debug Mode", and the save writes 9600 and 4.
    ASSERT_TRUE(coms.ReadCOMPortMBRTU(kStation));
    EXPECT_TRUE(ctx.state.comPort(1).known());
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels[0].modeLines.first(), QStringLiteral("COM1 = Debug Mode"));
    const SavedSettings saved =
        saveSettingsNow(ctx, f.programFolder(), &files::SettingsFileWriter::SaveProjectCOMSettings);
    ASSERT_TRUE(saved.saved) << saved.error.toStdString();
    EXPECT_EQ(saved.key(QStringLiteral("COM1"), QStringLiteral("Baudrate")), QStringLiteral("9600"));
    EXPECT_EQ(saved.key(QStringLiteral("COM1"), QStringLiteral("EnableMode")), QStringLiteral("4"));
}

// Set is confirmed by the port read back: "true" only when the controller holds what was sent.
// A set acknowledged but not applied (a plausible wrong answer) fails, names the port and the
// controller's values, and the state keeps them.
TEST_F(SerialComOnFake, SetSucceedsOnlyWhenThePortReadBackHoldsWhatWasSent)
{
    // Each case starts port 2 at mode 2 and sends mode 3. "Taken" must change it to 3. In the
    // other case a Wrong rule answers the command write without applying it, and the read-back
    // shows mode 2.
    const struct
    {
        const char *name;
        bool applied;
        QString line;
    } cases[] = {
        {"taken", true, QString()},
        {"acknowledged, not applied", false,
         QStringLiteral(" Set COM port error! COM2: the controller holds 115200 baud, 8 data bits, parity 0, 1 stop "
                        "bits, time-out 200, mode 2, not 115200 baud, 8 data bits, parity 0, 1 stop bits, time-out "
                        "200, mode 3")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        console.comPorts[2].mode = 2;
        // The status is cleared so that the taken case can check it stays empty.
        ctx.status.setText(QString());
        if (!c.applied) {
            fake::FaultRule rule;
            rule.action = fake::FaultRule::Action::Wrong;
            rule.function = kWriteMultiple;
            rule.address = 1000;
            // The rule is used up after one write, so the next case runs without it.
            rule.remaining = 1;
            controller.addFault(rule);
        }
        EXPECT_EQ(coms.cmdSetCOMPortSetting_Click(com2Fields()), c.applied);
        // In both cases the state holds what the controller reported on read-back, not what was
        // sent.
        EXPECT_EQ(ctx.state.COMEnableMode[2], console.comPorts[2].mode);
        EXPECT_EQ(console.comPorts[2].mode, c.applied ? 3 : 2);
        EXPECT_TRUE(ctx.status.text().endsWith(c.line)) << ctx.status.text().toStdString();
        EXPECT_EQ(ctx.status.text().isEmpty(), c.applied);
        EXPECT_FALSE(locks.last());
        // Clears the faults so that no rule is left over for the next case.
        controller.clearFaults();
    }
}
