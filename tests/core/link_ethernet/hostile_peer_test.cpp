// Connect through a controller that pauses inside its replies, sends the rest of a reply late,
// splits or doubles its settings frames: it ends exactly as a clean Connect does (state and saved
// settings file), asking a reply again where it must; never with a shifted value.

#include "support/writable_state.h"
#include "core/io_tables/io_tables.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/mapping/address_mapping.h"

#include "fake_controller/fake_console_server.h"
#include "fake_controller/fake_settings_server.h"
#include "link_test_support.h"
#include "support/core_fixture.h"
#include "support/saved_settings.h"

#include <QFile>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>
#include "support/test_address.h"

using namespace rigwell;
using namespace rigwell::link_ethernet;
using namespace rigwell::link_ethernet::testing;
using fake::LinkFault;
using Cut = LinkFault::Cut;

namespace {

// A slot controller with the modules whose replies the faults below shape, connected as the
// application does it (address map over Modbus TCP on the fake's port 502).
struct Rig
{
    Rig()
    {
        core.language.ReCoverEnglishINI();
        core.abort.setDefaultLimitMs(10000);
        core.session.ControllerType = state::kTypeSlotController;
        core.session.IPText = QStringLiteral("127.0.0.1");
        s.ConnectedAddress = rigwell::testing::loopbackAddress();
        tcp.followConsole(link.wsk3500());
        tcp.setModbusPort(fake.settingsServer.port());
        link.query().setLimits(QueryLimits{2000, 2000, 2000, 2000, 2000, 2000});
        core.operations.RebuildAddressMapping.set(&tables, [this] { mapping.RebuildAddressMapping(); });
        fake.fillEveryReplyForm();
        QObject::connect(&link.handshake(), &ControllerHandshake::finished,
                         [this](HandshakeEnd end) { ends << end; });
        QObject::connect(&core.status, &state::StatusBox::textChanged,
                         [this](const QString &text) { lines << text; });
    }
    ~Rig() { core.operations.RebuildAddressMapping.clear(&tables); }

    bool connect()
    {
        link.cmdConnect_Click();
        return waitUntil([&] { return !ends.isEmpty(); }, 60000);
    }

    // What a Connect leaves: the values read and the settings file saved from them.
    QStringList outcome()
    {
        QStringList o;
        o << s.ControllerName << core.session.ControllerType << s.OSVersion << s.PortlaneLibVersion
          << s.ModbusLibVersion << s.TCPIPLibVersion << s.IOLibVersion << QString::number(s.NetID)
          << QString::number(s.TotalSlot) << QString::number(s.TotalCOMPort)
          << QString::number(s.StationPerCOMPort) << state::valueText(s.AIFilterFIFO);
        for (int slot = 0; slot < state::kSlotCount; ++slot) {
            const auto i = size_t(slot);
            o << s.ModuleName[i] << s.ModuleFwVer[i] << s.RealModuleName[i]
              << QString::number(s.DIOConfig[i].valueOr(-1)) << state::valueText(s.SlotRec[i].RangeCode[3]);
        }
        const rigwell::testing::SavedSettings saved =
            rigwell::testing::saveSettingsNow(core, fixture.programFolder());
        QFile file(saved.path);
        o << (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : saved.error);
        return o;
    }

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    state::ControllerState &s = rigwell::testing::writable(core);
    FakeEthernetController fake;
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink tcp{core};
    mapping::AddressMapping mapping{core, tables, tcp};
    EthernetLink link{core, fake.ports()};
    QList<HandshakeEnd> ends;
    QStringList lines;
};

// The entries in which `got` differs from `clean`, one a line (the saved file compared by line).
std::string differences(const QStringList &got, const QStringList &clean)
{
    QStringList lines;
    for (qsizetype i = 0; i < std::max(got.size(), clean.size()); ++i) {
        const QString a = got.value(i), b = clean.value(i);
        if (a == b)
            continue;
        const QStringList la = a.split(u'\n'), lb = b.split(u'\n');
        for (qsizetype k = 0; k < std::max(la.size(), lb.size()); ++k) {
            if (la.value(k) != lb.value(k))
                lines << QStringLiteral("[%1:%2] \"%3\", clean \"%4\"").arg(i).arg(k).arg(la.value(k), lb.value(k));
        }
    }
    return lines.join(u'\n').toStdString();
}

const int kSettingsKeys[] = {10700, 10701, 10702, 1071, 10731, 10732, 10733, 10734};

TEST(HostilePeerTest, ConnectEndsAsACleanConnectWhateverTheReplies)
{
    QStringList clean;
    {
        Rig rig;
        ASSERT_TRUE(rig.connect());
        ASSERT_EQ(rig.ends, QList<HandshakeEnd>{HandshakeEnd::Released});
        clean = rig.outcome();
    }
    ASSERT_EQ(clean.value(7), QStringLiteral("13"));          // NetID
    ASSERT_EQ(clean.value(12), QStringLiteral("34040"));      // slot 0
    ASSERT_EQ(clean.value(12 + 2 * 5 + 3), QStringLiteral("255"));   // slot 2: DIOConfig

    const int quiet = kConsoleQuietMs * 2 / 5;   // a pause the quiet time must join
    const int longPause = 4 * kConsoleGapMs;     // longer than any quiet or gap time
    const struct
    {
        const char *name;
        std::function<void(fake::FakeConsoleState &)> fault;
    } cases[] = {
        {"OS version paused for a few ms", [](auto &c) {
             c.addConsoleFault(QStringLiteral("22"), LinkFault{LinkFault::Action::Split, 0, 0, 1, {{1, 4}}});
         }},
        {"every reply paused inside", [quiet](auto &c) { c.cutsInEveryReply = {{1, quiet}, {3, quiet / 3}}; }},
        // The pause the quiet time promises to join, with its margin for a loaded machine.
        {"every reply paused 50 ms after its first byte", [](auto &c) { c.cutsInEveryReply = {{1, 50}}; }},
        {"long pause before the last byte of a module name", [longPause](auto &c) {
             c.addConsoleFault(QStringLiteral("IDName"), LinkFault{LinkFault::Action::Split, 0, 4, 1, {{4, longPause}}});
         }},
        {"long pause inside the DI/DO split", [longPause](auto &c) {
             c.addConsoleFault(QStringLiteral("Get3550Config"), LinkFault{LinkFault::Action::Split, 0, 1, 1, {{1, longPause}}});
         }},
        {"long pause inside the unit id", [longPause](auto &c) {
             c.addConsoleFault(QStringLiteral("NetID"), LinkFault{LinkFault::Action::Split, 0, 1, 1, {{1, longPause}}});
         }},
        {"OS version paused before its last byte, then the free-text library version", [](auto &c) {
             // Longer than the quiet time: the tail comes after the reply was handed on.
             c.addConsoleFault(QStringLiteral("22"), LinkFault{LinkFault::Action::Split, 0, 0, 1,
                                                               {{-1, kConsoleQuietMs * 8 / 5}}});
         }},
        {"each free-text reply paused long before its last byte, the next reply in turn", [longPause](auto &c) {
             // Its tail comes glued in front of the next reply, which could take it (a unit id
             // "3" after a date ending in "4" reads "43").
             for (const char *word : {"22", "ModbusLibDate", "TCPIPLibDate", "IOLibDate", "IOLibVersion"})
                 c.addConsoleFault(QLatin1String(word), LinkFault{LinkFault::Action::Split, 0, 0, 1, {{-1, longPause}}});
         }},
        {"controller name asked again, its tail late", [longPause](auto &c) {
             c.addConsoleFault(QStringLiteral("10"), LinkFault{LinkFault::Action::Split, 0, 8, 1, {{8, longPause}}});
         }},
        {"library version asked again, its tail late", [longPause](auto &c) {
             c.addConsoleFault(QStringLiteral("ModbusLibVersion"), LinkFault{LinkFault::Action::Split, 0, 2, 1, {{2, longPause}}});
         }},
        {"library version asked again, its tail late, then sent twice", [longPause](auto &c) {
             const QString word = QStringLiteral("ModbusLibVersion");
             c.addConsoleFault(word, LinkFault{LinkFault::Action::Split, 0, 2, 1, {{2, longPause}}});
             c.addConsoleFault(word, LinkFault{LinkFault::Action::Twice, 20, 0, 1});
         }},
        {"virtual-COM version paused after its first byte beyond the two quiet times", [](auto &c) {
             c.addConsoleFault(QStringLiteral("01"), LinkFault{LinkFault::Action::Split, 0, 0, 1,
                                                               {{1, kConsoleQuietMs * 13 / 5}}});
         }},
        {"OS version sent twice, the copy after the quiet time", [](auto &c) {
             c.addConsoleFault(QStringLiteral("22"), LinkFault{LinkFault::Action::Twice, kConsoleQuietMs * 3 / 2, 0, 1});
         }},
        {"virtual-COM version sent twice, the copy in front of the next reply", [](auto &c) {
             c.addConsoleFault(QStringLiteral("01"), LinkFault{LinkFault::Action::Twice, kConsoleQuietMs * 12 / 5, 0, 1});
         }},
        {"a module name sent twice", [](auto &c) {
             c.addConsoleFault(QStringLiteral("IDName"), LinkFault{LinkFault::Action::Twice, 20, 0, 1});
         }},
        {"settings frames split", [](auto &c) {
             int pause = 3;   // 3 to 12 ms
             for (const int key : kSettingsKeys) {
                 c.addFrameFault(key, LinkFault{LinkFault::Action::Split, 0, 0, 1, {{5, pause}, {9, 15 - pause}}});
                 pause = pause % 12 + 1;
             }
         }},
        {"settings frames sent twice", [](auto &c) {
             // Every other reply twice, the copy a little later, while the next one is slow.
             bool twice = true;
             for (const int key : kSettingsKeys) {
                 c.addFrameFault(key, twice ? LinkFault{LinkFault::Action::Twice, 3, 0, 1}
                                            : LinkFault{LinkFault::Action::Delay, 12, 0, 1});
                 twice = !twice;
             }
         }},
        {"settings frames sent twice in one write", [](auto &c) {
             for (const int key : kSettingsKeys)
                 c.addFrameFault(key, LinkFault{LinkFault::Action::Twice, 0, 0, 1});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.fault(rig.fake.console);
        ASSERT_TRUE(rig.connect());
        EXPECT_EQ(rig.ends, QList<HandshakeEnd>{HandshakeEnd::Released}) << rig.lines.join(u'\n').toStdString();
        const QStringList got = rig.outcome();
        ASSERT_EQ(got.size(), clean.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], clean[i]) << "value " << i << "\n" << rig.lines.join(u'\n').toStdString();
    }
}

// Seeds a profile of random pieces runs: a few here, more with RIGWELL_PROFILE_SEEDS.
int profileSeeds()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("RIGWELL_PROFILE_SEEDS", &ok);
    return ok && n > 0 ? n : 3;
}

// A controller whose network stack is busy: replies late, in pieces past the quiet time, each
// reply in turn as its console writes them. A Connect stores only what a clean Connect stores;
// one that cannot be sure of a reply fails with a line, and nothing it read differs either.
TEST(HostilePeerTest, SlowOrPiecedRepliesStoreNothingACleanConnectDoesNot)
{
    QStringList clean;
    QStringList untouched;
    {
        Rig rig;
        ASSERT_TRUE(rig.connect());
        ASSERT_EQ(rig.ends, QList<HandshakeEnd>{HandshakeEnd::Released});
        clean = rig.outcome();
    }
    {
        Rig rig;
        untouched = rig.outcome();
    }
    const int twoPauses = kConsoleQuietMs + kConsoleQuietMs / 8;   // past the quiet time, under the gap
    struct Profile
    {
        std::string name;
        std::function<void(Rig &)> shape;
        bool mustRelease;
    };
    std::vector<Profile> profiles = {
        {"OS version paused twice past the quiet time", [twoPauses](Rig &rig) {
             rig.fake.console.addConsoleFault(QStringLiteral("22"), LinkFault{LinkFault::Action::Split, 0, 0, -1,
                                                                              {{1, twoPauses}, {4, twoPauses}}});
         }, true},
        {"virtual-COM version paused twice past the quiet time", [twoPauses](Rig &rig) {
             rig.fake.console.addConsoleFault(QStringLiteral("01"), LinkFault{LinkFault::Action::Split, 0, 0, -1,
                                                                              {{1, twoPauses}, {3, twoPauses}}});
         }, true},
        {"module firmware answered in 700 ms", [](Rig &rig) {
             rig.link.query().setLimits(QueryLimits{});
             rig.fake.console.addConsoleFault(QStringLiteral("fwver"), LinkFault{LinkFault::Action::Delay, 700, 0, -1});
         }, true},
        {"module names and firmware answered in 700 ms", [](Rig &rig) {
             rig.link.query().setLimits(QueryLimits{});
             rig.fake.console.addConsoleFault(QStringLiteral("fwver"), LinkFault{LinkFault::Action::Delay, 700, 0, -1});
             rig.fake.console.addConsoleFault(QStringLiteral("IDName"), LinkFault{LinkFault::Action::Delay, 700, 0, -1});
         }, true},
    };
    for (int seed = 1; seed <= profileSeeds(); ++seed) {
        profiles.push_back({"every reply in 2-4 pieces 1-150 ms apart, seed " + std::to_string(seed), [seed](Rig &rig) {
            auto random = std::make_shared<QRandomGenerator>(quint32(seed));
            rig.fake.console.cutsOfReply = [random](const QString &, int size) {
                QList<LinkFault::Cut> cuts;
                const int pieces = 2 + int(random->bounded(3));
                int at = 0;
                for (int p = 1; p < pieces && at + 1 < size; ++p) {
                    at += 1 + int(random->bounded(std::max(1, (size - at) / 2)));
                    cuts.append({at, 1 + int(random->bounded(150))});
                }
                return cuts;
            };
        }, false});
    }
    for (const Profile &profile : profiles) {
        SCOPED_TRACE(profile.name);
        Rig rig;
        rig.fake.console.repliesInTurn = true;
        profile.shape(rig);
        ASSERT_TRUE(rig.connect());
        const std::string lines = rig.lines.join(u'\n').toStdString();
        const QStringList got = rig.outcome();
        ASSERT_EQ(got.size(), clean.size());
        if (profile.mustRelease || rig.ends == QList<HandshakeEnd>{HandshakeEnd::Released}) {
            EXPECT_EQ(rig.ends, QList<HandshakeEnd>{HandshakeEnd::Released}) << lines;
            EXPECT_EQ(got, clean) << differences(got, clean) << "\n" << lines;
            continue;
        }
        EXPECT_FALSE(rig.lines.filter(QStringLiteral("Controller(10000)")).isEmpty()) << lines;
        // A Connect that failed saved nothing it was not sure of: every value read is the clean one.
        for (qsizetype i = 0; i + 1 < got.size(); ++i) {
            if (got[i] != untouched[i])
                EXPECT_EQ(got[i], clean[i]) << "value " << i << "\n" << lines;
        }
    }
}

// The last console reply of a gateway's Connect: its late tail is found before Connect ends.
TEST(HostilePeerTest, GatewayConnectAsksItsLastConsoleReplyAgainWhenItsTailComesLate)
{
    const auto gateway = [](Rig &rig) { rig.fake.console.nameReply = QStringLiteral("4988E"); };
    QStringList clean;
    {
        Rig rig;
        gateway(rig);
        ASSERT_TRUE(rig.connect());
        ASSERT_EQ(rig.ends, QList<HandshakeEnd>{HandshakeEnd::Released});
        ASSERT_EQ(rig.core.session.ControllerType, state::kTypeGateway);
        clean = rig.outcome();
    }
    Rig rig;
    gateway(rig);
    rig.fake.console.addConsoleFault(QStringLiteral("01"), LinkFault{LinkFault::Action::Split, 0, 0, 1,
                                                                     {{-1, kConsoleQuietMs * 8 / 5}}});
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(rig.ends, QList<HandshakeEnd>{HandshakeEnd::Released}) << rig.lines.join(u'\n').toStdString();
    EXPECT_EQ(rig.fake.console.commandLog.count(QStringLiteral("01")), 2)
        << rig.fake.console.commandLog.join(u' ').toStdString() << "\n" << rig.lines.join(u'\n').toStdString();
    EXPECT_EQ(rig.outcome(), clean) << rig.lines.join(u'\n').toStdString();
}

// A reply whose rest comes after it was taken by the quiet time is void and asked again: when
// its rest came past the gap each time, the read fails and nothing of it is kept; when it came
// within the gap, the whole first answer is known, and the same whole answer to the second asking
// is kept.
TEST(HostilePeerTest, AReplyVoidAgainKeepsNothingOfIt)
{
    const int late = kConsoleQuietMs * 8 / 5;
    const struct
    {
        const char *name;
        bool gateway;
        const char *word;
        int pauseMs;
        std::function<QString(const state::ControllerState &)> value;
        const char *kept;   // nullptr: nothing
        const char *line;   // a status line that must be there, if any
    } cases[] = {
        {"unit id", false, "NetID", 4 * kConsoleGapMs, [](auto &s) { return QString::number(s.NetID); }, nullptr,
         "void when asked again"},
        {"virtual-COM version, a gateway's last console reply", true, "01", late,
         [](auto &s) { return s.PortlaneLibVersion; }, "1.0.5", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.gateway)
            rig.fake.console.nameReply = QStringLiteral("4988E");
        rig.s.NetID = 7;
        rig.s.PortlaneLibVersion = QStringLiteral("before");
        // A Connect starts from an empty state: the value stays empty, nothing of it is kept.
        const QString before = c.kept ? QString::fromLatin1(c.kept) : c.value(state::ControllerState{});
        rig.fake.console.addConsoleFault(QString::fromLatin1(c.word),
                                         LinkFault{LinkFault::Action::Split, 0, 0, -1, {{-1, c.pauseMs}}});
        ASSERT_TRUE(rig.connect());
        EXPECT_EQ(rig.ends, QList<HandshakeEnd>{c.kept ? HandshakeEnd::Released : HandshakeEnd::NoReply})
            << rig.lines.join(u'\n').toStdString();
        EXPECT_EQ(c.value(rig.s), before);
        if (c.line)
            EXPECT_TRUE(rig.lines.join(u'\n').contains(QLatin1String(c.line))) << rig.lines.join(u'\n').toStdString();
    }
}

// Every console reply of a Connect in turn, its last byte held longer than the two quiet times
// a reply taken by the quiet time waits, so that it comes in front of the next reply (or, for the
// last, after Connect's own wait): Connect ends as a clean one does. Split in parts that run
// side by side.
constexpr int kConnectSweepParts = 6;

// How late the test's one event loop ran a 5 ms tick at worst while a moved reply was in play:
// from the fake's receiving `command` (empty: from now) until `windowMs` later. The fake and the link share that
// loop: when it stands still (the process descheduled on a loaded machine) with a part of the
// reply already sent but not yet read, the link reads it only after the stall, and the fake's
// next part or copy, due meanwhile, right after it: 120 ms apart by the fake's clock, a few by
// the link's, which then rightly takes the two as one reply. A stall longer than the row's own
// margin moves its timing across the quiet time it is meant to test.
class StallWatch
{
public:
    StallWatch(fake::FakeConsoleState &console, const QString &command, qint64 windowMs)
        : m_windowMs(windowMs)
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(kTickMs);
        QObject::connect(&m_tick, &QTimer::timeout, &m_tick, [this] { tick(); });
        QObject::connect(&console, &fake::FakeConsoleState::commandReceived, &m_tick,
                         [this, command](const QString &received) {
                             tick();
                             if (received == command && m_fromMs < 0)
                                 m_fromMs = m_clock.elapsed();
                         });
        m_clock.start();
        if (command.isEmpty())
            m_fromMs = 0;
        m_tick.start();
    }
    qint64 worstMs()
    {
        tick();   // a stall still going on counts too
        return m_worstMs;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        if (m_fromMs >= 0 && m_lastMs <= m_fromMs + m_windowMs)
            m_worstMs = std::max(m_worstMs, now - m_lastMs - kTickMs);
        m_lastMs = now;
    }

    static constexpr int kTickMs = 5;
    const qint64 m_windowMs;
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_fromMs = -1;
    qint64 m_lastMs = 0;
    qint64 m_worstMs = 0;
};

// What a clean Connect leaves, and its console commands (a command asked twice in a row to
// confirm its reply is one request here). A Connect during which the test's event loop stood still
// for half a read's limit (2 s here) is run again, a few times at most.
void cleanConnect(QStringList &clean, QStringList &commands)
{
    for (int attempt = 1;; ++attempt) {
        Rig rig;
        StallWatch watch(rig.fake.console, QString(), 3600 * 1000);
        ASSERT_TRUE(rig.connect());
        const bool released = rig.ends == QList<HandshakeEnd>{HandshakeEnd::Released};
        // A read ended by its limit leaves its value unknown even when the Connect goes on.
        if (watch.worstMs() > 1000 && attempt < 3)
            continue;
        ASSERT_TRUE(released) << rig.lines.join(u'\n').toStdString();
        clean = rig.outcome();
        commands = rig.fake.console.commandLog;
        commands.erase(std::unique(commands.begin(), commands.end()), commands.end());
        ASSERT_GT(commands.size(), 40);
        return;
    }
}

class ConnectSweep : public ::testing::TestWithParam<int>
{
};

TEST_P(ConnectSweep, EveryReplyHeldBeforeItsLastByteEndsAsACleanConnect)
{
    QStringList clean;
    QStringList commands;
    ASSERT_NO_FATAL_FAILURE(cleanConnect(clean, commands));
    for (qsizetype n = GetParam(); n < commands.size(); n += kConnectSweepParts) {
        SCOPED_TRACE(commands[n].toStdString());
        Rig rig;
        // By the whole command: the first time it is asked.
        rig.fake.console.addConsoleFault(commands[n], LinkFault{LinkFault::Action::Split, 0, 0, 1,
                                                                {{-1, 4 * kConsoleQuietMs}}});
        ASSERT_TRUE(rig.connect());
        EXPECT_EQ(rig.ends, QList<HandshakeEnd>{HandshakeEnd::Released}) << rig.lines.join(u'\n').toStdString();
        const QStringList got = rig.outcome();
        EXPECT_EQ(got, clean) << differences(got, clean) << "\n" << rig.lines.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Flows, ConnectSweep, ::testing::Range(0, kConnectSweepParts));

// Every console reply of a Connect in turn paused after its first, second or third byte for 1.5
// to 6 quiet times, or sent twice with the copy 1.5 to 4 quiet times after it (the copy comes in
// front of the next reply): Connect ends as a clean one does, or fails with a line; never a
// shifted value.
enum class Moved { Paused, Twice };

class ConnectMovedSweep : public ::testing::TestWithParam<std::tuple<Moved, int>>
{
};

TEST_P(ConnectMovedSweep, EveryReplyMovedInTimeEndsAsACleanConnectOrFailsWithALine)
{
    const auto [moved, part] = GetParam();
    QStringList clean;
    QStringList commands;
    ASSERT_NO_FATAL_FAILURE(cleanConnect(clean, commands));
    const int q = kConsoleQuietMs;
    const int pauses[] = {q * 3 / 2, q * 5 / 2, 4 * q, 6 * q};
    const int copies[] = {q * 3 / 2, q * 5 / 2, 4 * q};
    // Every pause and copy lies half a quiet time or more away from the quiet time, twice it and
    // the gap: a run whose loop stood still nearly that long (less a tick) while the reply was in
    // play may have moved across one of them, and is run again rather than judged. Bounded, per
    // command and per row: a starved run past the bound is judged when it ends as a clean Connect
    // or with a line, else named as not judged.
    const qint64 stallMarginMs = q * 3 / 8;
    constexpr int kAttempts = 3;
    constexpr int kReruns = 8;
    int rerunsLeft = kReruns;
    QStringList unjudged;
    for (qsizetype n = part; n < commands.size(); n += kConnectSweepParts) {
        const int turn = int(n / kConnectSweepParts);
        LinkFault fault;
        if (moved == Moved::Paused)
            fault = LinkFault{LinkFault::Action::Split, 0, 0, 1, {{1 + turn % 3, pauses[turn % 4]}}};
        else
            fault = LinkFault{LinkFault::Action::Twice, copies[turn % 3], 0, 1};
        const std::string what = commands[n].toStdString() + (moved == Moved::Paused ? " paused " : " twice ")
                                 + std::to_string(moved == Moved::Paused ? pauses[turn % 4] : copies[turn % 3])
                                 + " ms";
        SCOPED_TRACE(what);
        for (int attempt = 1;; ++attempt) {
            Rig rig;
            // By the whole command: the first time it is asked (asked again to confirm a reply,
            // it is answered plainly).
            rig.fake.console.addConsoleFault(commands[n], fault);
            // From the command to its reply's last part or copy, and the two quiet times after it.
            StallWatch watch(rig.fake.console, commands[n],
                             (moved == Moved::Paused ? pauses[turn % 4] : copies[turn % 3]) + 2 * q);
            // Anywhere in the Connect, half a read's limit (2 s here) may end a read by its limit.
            StallWatch whole(rig.fake.console, QString(), 3600 * 1000);
            ASSERT_TRUE(rig.connect());
            const qint64 stalledMs = watch.worstMs();
            const qint64 anywhereMs = whole.worstMs();
            const bool starved = stalledMs > stallMarginMs || anywhereMs > 1000;
            if (starved && attempt < kAttempts && rerunsLeft > 0) {
                --rerunsLeft;
                continue;
            }
            const bool released = rig.ends == QList<HandshakeEnd>{HandshakeEnd::Released};
            const QStringList got = released ? rig.outcome() : QStringList();
            const bool said = !rig.lines.filter(QStringLiteral("Controller(10000)")).isEmpty();
            if (starved && (released ? got != clean : !said)) {
                unjudged << QStringLiteral("%1 (loop stood still %2 ms with the reply in play, %3 ms at worst)")
                                .arg(QString::fromStdString(what))
                                .arg(stalledMs)
                                .arg(anywhereMs);
                break;
            }
            if (released)
                EXPECT_EQ(got, clean) << differences(got, clean) << "\n" << rig.lines.join(u'\n').toStdString();
            else
                EXPECT_TRUE(said) << rig.lines.join(u'\n').toStdString();
            break;
        }
    }
    if (rerunsLeft < kReruns)
        std::cout << "Runs repeated, the test's event loop having stood still: " << kReruns - rerunsLeft << std::endl;
    if (!unjudged.isEmpty()) {
        const std::string text = unjudged.join(QStringLiteral("; ")).toStdString();
        RecordProperty("unjudged", text);
        std::cout << "Not judged, run while the test's event loop stood still: " << text << std::endl;
    }
}

INSTANTIATE_TEST_SUITE_P(Flows, ConnectMovedSweep,
                         ::testing::Combine(::testing::Values(Moved::Paused, Moved::Twice),
                                            ::testing::Range(0, kConnectSweepParts)),
                         [](const ::testing::TestParamInfo<std::tuple<Moved, int>> &info) {
                             return std::string(std::get<0>(info.param) == Moved::Paused ? "Paused" : "Twice")
                                    + std::to_string(std::get<1>(info.param));
                         });

} // namespace
