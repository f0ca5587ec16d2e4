// What the window shows and a save writes across Connect: a Connect that gets no answer leaves the
// file shown as it was; a read-out cut part-way is never saved as the controller's; the picks of
// an on-line session end with it.

#include "support/writable_state.h"
#include "core/files/mapping_export.h"
#include "core/files/settings_file.h"
#include "core/io_tables/io_tables.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/mapping/address_mapping.h"
#include "core/state/state_replacement.h"

#include "link_test_support.h"
#include "support/core_fixture.h"
#include "support/file_bytes.h"
#include "support/golden_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::link_ethernet;
using namespace rigwell::link_ethernet::testing;
using fake::LinkFault;
using rigwell::testing::readFile;
using rigwell::testing::writeFile;

namespace {

// A port on 127.0.0.1 where nothing listens.
quint16 deadPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// A slot controller's window on the fake: Connect, Disconnect, File > Load Settings, Save Default.
LinkPorts portsOf(const FakeEthernetController &fake, bool consoleAnswers)
{
    LinkPorts ports = fake.ports();
    if (!consoleAnswers)
        ports.console = deadPort();
    return ports;
}

struct Rig
{
    explicit Rig(bool consoleAnswers = true)
        : link(core, portsOf(fake, consoleAnswers))
    {
        core.language.ReCoverEnglishINI();
        core.abort.setDefaultLimitMs(1500);
        core.session.ControllerType = state::kTypeSlotController;
        tcp.followConsole(link.wsk3500());
        tcp.setModbusPort(fake.settingsServer.port());
        link.query().setLimits({300, 300, 300, 300, 300, 300});
        std::vector<fake::FakeSlot> slotList(2);
        slotList[0].model = QStringLiteral("3524");
        slotList[1].model = QStringLiteral("3580");
        fake.controller.setSlots(slotList);
        fake.controller.setVersions({165, 176});
        fake.console.consoleSlots[0].rangeCodes.fill(0x32);
        QObject::connect(&link.handshake(), &ControllerHandshake::finished,
                         [this](HandshakeEnd end) { ends << end; });
    }
    // Connect to the fake and wait for the handshake to end, or the Connect to end unanswered.
    void connect()
    {
        ends.clear();
        core.session.IPText = QStringLiteral("127.0.0.1");
        link.cmdConnect_Click();
        if (!core.session.MBRTUMode)
            waitUntil([&] { return !ends.isEmpty() || !core.session.ConnectPending; }, 20000);
    }

    QString load(const QByteArray &bytes)
    {
        const QString path = fixture.dir.filePath(QStringLiteral("MyProject/shown.ini"));
        writeFile(path, bytes);
        fixture.prompter.queueFile(path);
        settings.mnuFileLoad_Click();
        return path;
    }

    // What Save Default writes, without its Version line; the error when nothing was written.
    QByteArray saveDefault()
    {
        const QString out = fixture.dir.filePath(QStringLiteral("MyProject/default.ini"));
        QDir().mkpath(QFileInfo(out).absolutePath());
        QFile::remove(out);
        if (!settings.saveDefaultFile(out))
            return "<not saved: " + settings.lastError().toUtf8() + '>';
        return rigwell::testing::withoutVersionLine(readFile(out));
    }

    QStringList messages() const { return fixture.prompter.messageTexts(); }

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    FakeEthernetController fake;
    io_tables::IoTables tables;
    ModbusTcpLink tcp{core};
    mapping::AddressMapping mapping{core, tables, tcp};
    files::MappingExport exports{core, mapping};
    files::SettingsFile settings{core, tcp.watchdog(), exports};
    EthernetLink link;
    QList<HandshakeEnd> ends;
};

} // namespace

// Load a file, Connect where nothing answers (no console, a console that never replies, a serial
// search that opens nothing), the link ends: the window and every save show the file as before.
TEST(ShownState, AConnectWithoutAnswerLeavesTheFileShown)
{
    const struct
    {
        const char *name;
        bool consoleAnswers;
        bool serial;
    } cases[] = {{"nothing listens", false, false}, {"the console never replies", true, false},
                 {"the station search opens nothing", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.consoleAnswers);
        rig.fake.console.addConsoleFault(QStringLiteral("10"), LinkFault{LinkFault::Action::Silent});
        const QString path = rig.load(rigwell::testing::goldenSettings(QStringLiteral("counter_m165_io176.ini")));
        const QByteArray before = rig.saveDefault();
        ASSERT_FALSE(before.startsWith("<not saved")) << before.toStdString();
        const state::ControllerState shown = rig.core.state;

        rig.core.session.MBRTUMode = c.serial;
        rig.connect();
        // The user ends a Connect still waiting; a refused one has ended itself.
        if (rig.core.session.ConnectPending)
            rig.link.cmdDisconnect_Click();

        EXPECT_EQ(rig.saveDefault().toStdString(), before.toStdString());
        EXPECT_EQ(rig.core.state.ConnectedAddress, shown.ConnectedAddress);
        EXPECT_EQ(rig.core.state.ControllerCaption, shown.ControllerCaption);
        EXPECT_EQ(rig.core.session.CommunicationMode, state::kModeOfflineFile);
        EXPECT_EQ(rig.core.session.CommunicationModeFile, path);
        // The Modbus version box shows the file's version still.
        ASSERT_FALSE(shown.ModbusLibVersion.isEmpty());
        EXPECT_EQ(rig.core.session.ModbusLibVersionText, shown.ModbusLibVersion);
    }
}

// A read-out that ends part-way (a request left without reply, a counter module that does not
// report its settings) marks the state: Save Default refuses and names what was not read.
TEST(ShownState, AReadOutCutPartWayIsNotSavedAsTheControllers)
{
    const struct
    {
        const char *command;
        const char *unread;
    } cases[] = {{"19!getrangecode 0 1", "everything from \"19!getrangecode 0 1\" on"},
                 {"19!get3580Config 1 2", "the 3580 counter settings of slot 1 channels 2 to 7"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        Rig rig;
        rig.fake.console.addConsoleFault(QLatin1String(c.command), LinkFault{LinkFault::Action::Silent});
        rig.connect();
        ASSERT_TRUE(rig.core.state.Unread.contains(QLatin1String(c.unread)))
            << rig.core.state.Unread.join(u'|').toStdString();
        const QByteArray saved = rig.saveDefault();
        EXPECT_TRUE(saved.startsWith("<not saved")) << saved.toStdString();
        EXPECT_FALSE(QFileInfo::exists(rig.fixture.dir.filePath(QStringLiteral("MyProject/default.ini"))));
        ASSERT_FALSE(rig.messages().isEmpty());
        EXPECT_TRUE(rig.messages().last().contains(QLatin1String(c.unread))) << rig.messages().last().toStdString();
    }
    // A Refresh reads the console's part again, not the settings the cut Connect never reached:
    // they stay unread (no save writes 0 COM ports as the controller's) until that link reads them.
    {
        Rig rig;
        rig.fake.console.addConsoleFault(QStringLiteral("19!getrangecode 0 1"), LinkFault{LinkFault::Action::Silent});
        rig.connect();
        rig.fake.console.clearFaults();
        EXPECT_EQ(rig.link.QueryControllerInfo(), ReadOutEnd::Completed);
        EXPECT_EQ(rig.core.state.Unread, QStringList{state::kUnreadPortSettings});
        EXPECT_TRUE(rig.saveDefault().startsWith("<not saved"));
        EXPECT_TRUE(rig.link.wsk502().ReadSystemSettings());
        EXPECT_TRUE(rig.core.state.Unread.isEmpty()) << rig.core.state.Unread.join(u'|').toStdString();
        EXPECT_FALSE(rig.saveDefault().startsWith("<not saved"));
    }
    // The same controller read whole saves.
    Rig whole;
    whole.connect();
    ASSERT_EQ(whole.ends, QList<HandshakeEnd>{HandshakeEnd::Released});
    EXPECT_TRUE(whole.core.state.Unread.isEmpty()) << whole.core.state.Unread.join(u'|').toStdString();
    EXPECT_FALSE(whole.saveDefault().startsWith("<not saved"));
}

// Connect's read of the system settings on port 502 gets no whole answer (no reply, a failure
// frame, a short frame): the window is released, but those settings stay unread, so no save
// writes "TotalCOMPort=0" and no [COMn] as the controller's; a whole read later ends it.
TEST(ShownState, ASystemSettingsReadWithoutWholeAnswerIsNotSaved)
{
    const struct
    {
        const char *what;
        LinkFault fault;
    } cases[] = {
        {"no reply", {LinkFault::Action::Silent}},
        {"failure frame", {LinkFault::Action::MinusOne}},
        {"short frame", {LinkFault::Action::Short, 0, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.fake.controller.setVersions({166, 176}); // reads the COM port settings
        rig.core.abort.setDefaultLimitMs(500);
        // Every copy: a read asked again that gets its answer is a whole read.
        rig.fake.console.addFrameFault(1071, c.fault);
        rig.connect();
        ASSERT_EQ(rig.ends, QList<HandshakeEnd>{HandshakeEnd::Released});
        EXPECT_EQ(rig.core.state.Unread, QStringList{state::kUnreadPortSettings});
        const QByteArray saved = rig.saveDefault();
        EXPECT_TRUE(saved.startsWith("<not saved")) << saved.toStdString();
        EXPECT_TRUE(saved.contains(state::kUnreadPortSettings.toUtf8())) << saved.toStdString();

        rig.fake.console.clearFaults();
        EXPECT_TRUE(rig.link.wsk502().ReadSystemSettings());
        EXPECT_TRUE(rig.core.state.Unread.isEmpty());
        EXPECT_TRUE(rig.saveDefault().contains("TotalCOMPort=")) << rig.saveDefault().toStdString();
    }
}

// A pick made on line belongs to that session: Disconnect or a lost link ends it, says so, and
// no save writes it as the controller's code. A Load the file check refuses closes nothing: the
// link closes only once a chosen file loads, so the session and its pick go on.
TEST(ShownState, OnLinePicksEndWithTheSession)
{
    const struct
    {
        const char *name;
        std::function<void(Rig &)> end;
        bool ends;
    } cases[] = {
        {"Disconnect", [](Rig &rig) { rig.link.cmdDisconnect_Click(); }, true},
        {"a lost link",
         [](Rig &rig) {
             rig.fake.console.addConsoleFault(QStringLiteral("TotalSlot"), LinkFault{LinkFault::Action::Close});
             rig.link.wsk3500().transact(136, QStringLiteral("19!TotalSlot"));
         },
         true},
        {"a refused Load", [](Rig &rig) { rig.load("not a settings file\n"); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.connect();
        ASSERT_EQ(rig.ends, QList<HandshakeEnd>{HandshakeEnd::Released});
        ASSERT_EQ(rig.core.state.SlotRec[0].RangeCode[0], 0x32);
        rig.core.session.Edits.setRangeCode(0, 0, 0x33, rig.core.state.ModuleName[0]);
        QStringList lines;
        QObject::connect(&rig.core.status, &state::StatusBox::textChanged, [&](const QString &t) { lines << t; });

        c.end(rig);

        if (!c.ends) {
            EXPECT_NE(rig.core.session.Online, 0);
            EXPECT_TRUE(rig.core.session.Edits.any());
            continue;
        }
        EXPECT_EQ(rig.core.session.Online, 0);
        EXPECT_FALSE(rig.core.session.Edits.any());
        EXPECT_FALSE(lines.filter(QStringLiteral("unsent edits of slot 0 were dropped")).isEmpty())
            << lines.join(u'\n').toStdString();
        const QByteArray saved = rig.saveDefault();
        EXPECT_TRUE(saved.contains("[Slot0]")) << saved.toStdString();
        EXPECT_TRUE(saved.contains("RangeCode_0=32")) << saved.toStdString();
    }
}

// A read-out (Connect's, a Refresh's) that finds another module in a slot ends the picks made on
// the one before, and says so; the other slots keep theirs.
TEST(ShownState, PicksEndWhereAReadOutFindsAnotherModule)
{
    Rig rig;
    rig.connect();
    ASSERT_EQ(rig.ends, QList<HandshakeEnd>{HandshakeEnd::Released});
    rig.core.session.Edits.setRangeCode(0, 0, 0x33, rig.core.state.ModuleName[0]);
    rig.core.session.Edits.setRangeCode(1, 0, 0x01, rig.core.state.ModuleName[1]);
    std::vector<fake::FakeSlot> swapped(2);
    swapped[0].model = QStringLiteral("3517");
    swapped[1].model = QStringLiteral("3580");
    rig.fake.controller.setSlots(swapped);
    QStringList lines;
    QObject::connect(&rig.core.status, &state::StatusBox::textChanged, [&](const QString &t) { lines << t; });

    EXPECT_EQ(rig.link.QueryControllerInfo(), ReadOutEnd::Completed);

    EXPECT_EQ(rig.core.state.ModuleName[0], QStringLiteral("3517"));
    EXPECT_FALSE(rig.core.session.Edits.hasSlot(0));
    EXPECT_EQ(rig.core.session.Edits.rangeCode(1, 0), 0x01);
    EXPECT_FALSE(lines.filter(QStringLiteral("unsent edits of slot 0 were dropped: the slot now holds another module"))
                     .isEmpty())
        << lines.join(u'\n').toStdString();
}

// A Connect from a file with picks: the line that says the picks were dropped is still in the
// status box once the read-out has written its own lines there.
TEST(ShownState, TheDroppedEditsLineOutlastsTheReadOut)
{
    Rig rig;
    rig.load(rigwell::testing::goldenSettings(QStringLiteral("counter_m165_io176.ini")));
    rig.core.session.Edits.setRangeCode(0, 0, 0x33, rig.core.state.ModuleName[0]);

    rig.connect();

    ASSERT_EQ(rig.ends, QList<HandshakeEnd>{HandshakeEnd::Released});
    EXPECT_FALSE(rig.core.session.Edits.any());
    EXPECT_TRUE(rig.core.status.text().contains(QStringLiteral("unsaved edits of the file shown were dropped")))
        << rig.core.status.text().toStdString();
}

// Connect's first reply (the controller's name) lost, late past its limit or late within it,
// with the second request answered or not, then a Refresh on the link the Connect left open: at
// each point either nothing was replaced (every save as before), or what was not read is marked
// and every save is refused naming it, or the Connect read the controller whole.
TEST(ShownState, AConnectWhoseFirstReplyFailedIsNeverSavedAsRead)
{
    constexpr int kLimitMs = 1000;
    const struct
    {
        const char *name;
        LinkFault first;
        bool secondAnswered;
    } cases[] = {
        {"lost", {LinkFault::Action::Silent, 0, 0, 1}, true},
        {"lost, second lost too", {LinkFault::Action::Silent, 0, 0, 1}, false},
        {"late past its limit", {LinkFault::Action::Delay, kLimitMs + 500, 0, 1}, true},
        {"late past its limit, second lost", {LinkFault::Action::Delay, kLimitMs + 500, 0, 1}, false},
        {"late within its limit", {LinkFault::Action::Delay, kLimitMs - 400, 0, 1}, true},
        {"late within its limit, second lost", {LinkFault::Action::Delay, kLimitMs - 400, 0, 1}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.core.abort.setDefaultLimitMs(kLimitMs);
        rig.load(rigwell::testing::goldenSettings(QStringLiteral("counter_m165_io176.ini")));
        const QByteArray before = rig.saveDefault();
        ASSERT_FALSE(before.startsWith("<not saved")) << before.toStdString();
        rig.fake.console.addConsoleFault(QStringLiteral("10"), c.first);
        if (!c.secondAnswered)
            rig.fake.console.addConsoleFault(QStringLiteral("22"), LinkFault{LinkFault::Action::Silent, 0, 0, 1});

        const auto check = [&](const char *when) {
            SCOPED_TRACE(when);
            const QByteArray saved = rig.saveDefault();
            if (saved == before)
                return;
            if (!rig.core.state.Unread.isEmpty()) {
                EXPECT_TRUE(saved.startsWith("<not saved")) << saved.toStdString();
                EXPECT_TRUE(saved.contains(rig.core.state.Unread.last().toUtf8())) << saved.toStdString();
                return;
            }
            // Saved as the controller's: only what a whole Connect read.
            EXPECT_EQ(rig.ends.last(), HandshakeEnd::Released) << saved.toStdString();
            EXPECT_TRUE(saved.contains("RangeCode_0=32")) << saved.toStdString();
        };
        rig.connect();
        ASSERT_FALSE(rig.ends.isEmpty());
        // Whatever still comes of a late reply has come.
        waitUntil([] { return false; }, kLimitMs);
        check("after Connect");

        if (rig.link.wsk3500().isConnected()) {
            rig.fake.console.clearFaults();
            rig.link.QueryControllerInfo();
            check("after a Refresh");
        }
    }
}
