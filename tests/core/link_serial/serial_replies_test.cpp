// The answers of the serial link's awaited requests (handle 2) stored under their pending codes:
// a table of (pending code, answer words, request words) against state, shared events, status
// box and the common end.
#include "support/writable_state.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_link_results.h"
#include "core/watchdog/watchdog_results.h"
#include "support/core_fixture.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

using namespace rigwell;
using namespace rigwell::testing;
using state::ControllerState;

namespace {

// The shared events as text, in the order they came.
class EventLog
{
public:
    // Each shared event is written as one line, so a test can compare the whole ordered sequence
    // with a list of strings.
    explicit EventLog(app::ControllerEvents &e)
    {
        // m_context is the receiver of every connection, so the connections end when the log is
        // destroyed.
        QObject::connect(&e, &app::ControllerEvents::slotButtonChanged, &m_context,
                         [this](int slot, app::SlotPicture picture, const QString &tag) {
                             m_lines << QStringLiteral("slot %1 %2 %3").arg(slot).arg(int(picture)).arg(tag);
                         });
        QObject::connect(&e, &app::ControllerEvents::slotButtonsShown, &m_context,
                         [this](int total) { m_lines << QStringLiteral("buttons %1").arg(total); });
        QObject::connect(&e, &app::ControllerEvents::controllerCaptionShown, &m_context,
                         [this](const QString &caption) { m_lines << QStringLiteral("caption ") + caption; });
        QObject::connect(&e, &app::ControllerEvents::freezeStateShown, &m_context,
                         [this](bool frozen) { m_lines << QStringLiteral("frozen %1").arg(frozen); });
        QObject::connect(&e, &app::ControllerEvents::aiOffsetShown, &m_context,
                         [this](int ch, int value) { m_lines << QStringLiteral("offset %1=%2").arg(ch).arg(value); });
    }
    // Returns the lines and empties the log, so each table case sees only the events its own
    // answer raised.
    QStringList take() { return std::exchange(m_lines, {}); }

private:
    QObject m_context;
    QStringList m_lines;
};

class SerialReplies : public ::testing::Test
{
protected:
    SerialReplies()
    {
        // The status texts compared in these tests are the English ones.
        ctx.language.ReCoverEnglishINI();
        // The watchdog codes (-6 to -9) deliver their answers to this object, which
        // WatchdogAnswersFillTheDialogsValues then reads.
        results.setWatchdog(&watchdog);
    }

    // Puts the answer into handle 2's buffer and the request words 3 and 4 into handle 1's, then
    // delivers the success of handle 2 under `pending`.
    void answer(int pending, const QList<int> &words, int q3 = 0, int q4 = 0)
    {
        modbus::ModbusMaster &m = ctx.mbRTU;
        // All 40 registers are written and the ones past the answer are zeroed, so words from an
        // earlier case cannot leak into a shorter answer.
        for (int i = 0; i < 40; ++i)
            m.setRegisterValue(2, i, i < words.size() ? words[i] : 0);
        m.setRegisterValue(1, 3, q3);
        m.setRegisterValue(1, 4, q4);
        m.Tag = QString::number(pending);
        // A retry count of 2 is set before each delivery, so the checks can see the end of the
        // request reset it to 0.
        results.setRtuRetryCount(2);
        results.mbRTU_ResultOk(2);
    }

    CoreFixture f;
    CoreContext &ctx = *f.core;
    ControllerState &s = rigwell::testing::writable(ctx);
    link_serial::SerialLinkResults results{ctx};
    link_serial::SerialLink link{ctx, results};
    watchdog::WatchdogResults watchdog{f.clock};
    EventLog events{ctx.events};
};

// Copies the text into `words` entries and pads with zeros once the NUL is reached, because the
// pointer stops moving at the NUL; ten characters plus the padding fill the default 11.
QList<int> chars(const char *text, int words = 11)
{
    QList<int> codes;
    for (int i = 0; i < words; ++i)
        codes << (text[0] ? static_cast<unsigned char>(*text++) : 0);
    return codes;
}

// One row of the table: the pending code and answer words to deliver, optional setup and checks,
// the events expected in order, and a status substring.
struct Case
{
    const char *name;
    int pending;
    QList<int> words;
    // Request words 3 and 4; the cases use q3 as the slot or port (COM 2, slot 1, slot 9) and q4
    // as the channel (channel 3, channel 9).
    int q3 = 0;
    int q4 = 0;
    std::function<void(ControllerState &, state::SessionState &)> before = {};
    std::function<void(const ControllerState &)> check = {};
    QStringList events = {};
    const char *status = ""; // part of the status line; "" for none
};

} // namespace

TEST_F(SerialReplies, EachPendingCodeStoresItsAnswerAndEndsTheRequest)
{
    const Case cases[] = {
        {"com port, low word first", 35, {49664, 1, 8, 2, 1, 6, -1}, 2, 0, {},
         [](const ControllerState &s) {
             // The baud rate comes from two words, low first: 49664 + 1 × 65536 = 115200.
             EXPECT_EQ(s.COMBaudrate[2], 115200u);
             EXPECT_EQ(s.COMDataBit[2], 8);
             EXPECT_EQ(s.COMParity[2], 2);
             EXPECT_EQ(s.COMStopBit[2], 1);
             EXPECT_EQ(s.COMEnableMode[2], 6);
             EXPECT_EQ(s.COMTimeout[2], 65535); // unsigned, not -1
         }},
        {"com port out of range", 35, {9600, 0, 8, 0, 1, 3, 200}, 9, 0, {},
         [](const ControllerState &s) { EXPECT_EQ(s.COMBaudrate[8], 0u); }, {}, "port 9 is out of range"},
        {"modbus library version", 12, {155}, 0, 0, {},
         [](const ControllerState &s) {
             EXPECT_EQ(s.ModbusLibVersionNum, 155);
             EXPECT_EQ(s.ModbusLibVersion, QStringLiteral("v1.5.5"));
         }},
        {"modbus library date, NUL dropped", 13, chars("2026/08/28"), 0, 0,
         [](ControllerState &s, state::SessionState &) { s.ModbusLibVersion = QStringLiteral("v1.5.5"); },
         [](const ControllerState &s) { EXPECT_EQ(s.ModbusLibVersion, QStringLiteral("v1.5.5 [2026/08/28]")); }},
        {"io library version of four digits", 14, {1234}, 0, 0, {},
         [](const ControllerState &s) {
             EXPECT_EQ(s.IOLibVersionNum, 1234);
             EXPECT_EQ(s.IOLibVersion, QStringLiteral("v12.3.4"));
         }},
        {"io library date with a NUL inside", 15, {'M', 'a', 'y', 0, '1', 0, 0, 0, 0, 0, 0}, 0, 0,
         [](ControllerState &s, state::SessionState &) { s.IOLibVersion = QStringLiteral("v1.7.3"); },
         [](const ControllerState &s) { EXPECT_EQ(s.IOLibVersion, QStringLiteral("v1.7.3 [May1]")); }},
        {"date word that is no character", 13, {'A', 300}, 0, 0,
         [](ControllerState &s, state::SessionState &) { s.ModbusLibVersion = QStringLiteral("v1.5.5"); },
         [](const ControllerState &s) { EXPECT_EQ(s.ModbusLibVersion, QStringLiteral("v1.5.5")); }, {},
         "character code 300 is out of range"},
        {"module in slot 2", 130, {80, 35}, 0, 0, {},
         [](const ControllerState &s) {
             EXPECT_TRUE(s.SlotPresent[2]);
             EXPECT_EQ(s.ModuleName[2], QStringLiteral("3580"));
         },
         {QStringLiteral("slot 2 1 3580")}},
        {"module id 32768 empties the slot", 131, {-32768, 34}, 0, 0,
         [](ControllerState &s, state::SessionState &) {
             s.SlotPresent[3] = true;
             s.ModuleName[3] = QStringLiteral("34017");
         },
         [](const ControllerState &s) {
             EXPECT_FALSE(s.SlotPresent[3]);
             EXPECT_EQ(s.ModuleName[3], QString());
         },
         {QStringLiteral("slot 3 0 ")}},
        {"eight slots", 136, {8}, 0, 0, {},
         [](const ControllerState &s) {
             EXPECT_EQ(s.TotalSlot, 8);
             EXPECT_EQ(s.ControllerName, QStringLiteral("qN-3811-MRTU"));
         },
         {QStringLiteral("buttons 8")}},
        {"four slots", 136, {4}, 0, 0, {},
         [](const ControllerState &s) { EXPECT_EQ(s.ControllerName, QStringLiteral("qN-3411-MRTU")); },
         {QStringLiteral("buttons 4")}},
        {"two slots: stored, pictures kept", 136, {2}, 0, 0,
         [](ControllerState &s, state::SessionState &) { s.ControllerName = QStringLiteral("before"); },
         [](const ControllerState &s) {
             EXPECT_EQ(s.TotalSlot, 2);
             EXPECT_EQ(s.ControllerName, QStringLiteral("before"));
         }},
        {"nine slots refused", 136, {9}, 0, 0, [](ControllerState &s, state::SessionState &) { s.TotalSlot = 4; },
         [](const ControllerState &s) { EXPECT_EQ(s.TotalSlot, 4); }, {}, "slot count 9 is out of range"},
        {"no slots refused", 136, {0}, 0, 0, [](ControllerState &s, state::SessionState &) { s.TotalSlot = 4; },
         [](const ControllerState &s) { EXPECT_EQ(s.TotalSlot, 4); }, {}, "slot count 0 is out of range"},
        {"module the controller detects", 385, {17, 34}, 0, 0, {},
         [](const ControllerState &s) { EXPECT_EQ(s.RealModuleName[1], QStringLiteral("34017")); }},
        {"no module detected", 386, {0, 34}, 0, 0,
         [](ControllerState &s, state::SessionState &) { s.RealModuleName[2] = QStringLiteral("3580"); },
         [](const ControllerState &s) { EXPECT_EQ(s.RealModuleName[2], QString()); }},
        {"AI offsets of the current slot", 529, {5, -6, 7, 8}, 0, 0,
         [](ControllerState &s, state::SessionState &session) {
             s.AICount[1] = 4;
             session.CurrentSlot = 1;
         },
         [](const ControllerState &s) {
             EXPECT_EQ(s.AIOffset[1][1], -6);
             EXPECT_EQ(s.AIOffset[1][3], 8);
         },
         {QStringLiteral("offset 0=5"), QStringLiteral("offset 1=-6"), QStringLiteral("offset 2=7"),
          QStringLiteral("offset 3=8")}},
        {"offsets of an output slot fill its AO channels", 530, {11, 12, 13}, 0, 0,
         [](ControllerState &s, state::SessionState &session) {
             s.AICount[2] = 0;
             s.AOCount[2] = 2;
             session.CurrentSlot = 0;
         },
         [](const ControllerState &s) {
             EXPECT_EQ(s.AIOffset[2][0], 11);
             EXPECT_EQ(s.AIOffset[2][1], 12);
             EXPECT_FALSE(s.AIOffset[2][2].known()); // no third AO channel: nothing stored
         }},
        {"frozen", 536, {0, 1}, 0, 0, {}, [](const ControllerState &s) { EXPECT_TRUE(s.FreezeIOConfig); },
         {QStringLiteral("frozen 1")}},
        {"not frozen", 536, {1, 0}, 0, 0, [](ControllerState &s, state::SessionState &) { s.FreezeIOConfig = true; },
         [](const ControllerState &s) { EXPECT_FALSE(s.FreezeIOConfig); }, {QStringLiteral("frozen 0")}},
        {"DI counter enables", 1283, QList<int>(32, 1), 0, 0, {},
         [](const ControllerState &s) {
             EXPECT_EQ(s.ChannelEnable[3][0], 1);
             EXPECT_EQ(s.ChannelEnable[3][31], 1);
             EXPECT_FALSE(s.ChannelEnable[3][32].known());
         }},
        {"range code 00 stays 00", 1536 + 2 * 20 + 5, {0}, 0, 0,
         [](ControllerState &s, state::SessionState &) { s.SlotRec[2].RangeCode[5] = 7; },
         [](const ControllerState &s) { EXPECT_EQ(s.SlotRec[2].RangeCode[5], 0); }},
        {"range code of slot 8", 1696, {0x40}, 0, 0, {},
         [](const ControllerState &s) { EXPECT_EQ(s.SlotRec[8].RangeCode[0], 0x40); }},
        {"channel configuration", 25, {4, 1, 1, 400, 2}, 1, 3, {},
         [](const ControllerState &s) {
             EXPECT_EQ(s.ChannelMode[1][3], 4);
             EXPECT_EQ(s.ChannelXOR[1][3], 1);
             EXPECT_EQ(s.LPFStatus[1][3], 1);
             EXPECT_EQ(s.LPFUs[1][3], 400);
             EXPECT_EQ(s.FreqMode[1][3], 2);
         }},
        // Answers with a value out of its range store nothing and say which value.
        {"channel configuration with a frequency mode of 7", 25, {1, 1, 1, 400, 7}, 1, 3,
         [](ControllerState &s, state::SessionState &) { s.ChannelMode[1][3] = 3; s.FreqMode[1][3] = 1; },
         [](const ControllerState &s) {
             EXPECT_EQ(s.ChannelMode[1][3], 3);
             EXPECT_EQ(s.FreqMode[1][3], 1);
         },
         {}, "slot 1 channel 3 frequency mode 7 (not 0 to 2)"},
        {"DI/DO split that is no split", 28, {5}, 2, 0, [](ControllerState &s, state::SessionState &) { s.DIOConfig[2] = 3; },
         [](const ControllerState &s) { EXPECT_EQ(s.DIOConfig[2], 3); }, {}, "split mask 5 of slot 2"},
        {"axis enable of 2", 32, {1, 2, 1}, 4, 0, [](ControllerState &s, state::SessionState &) { s.ChannelEnable[4][0] = 0; },
         [](const ControllerState &s) { EXPECT_EQ(s.ChannelEnable[4][0], 0); }, {}, "slot 4 axis 1 enable 2"},
        {"freeze flag of 3", 536, {0, 3}, 0, 0, [](ControllerState &s, state::SessionState &) { s.FreezeIOConfig = false; },
         [](const ControllerState &s) { EXPECT_FALSE(s.FreezeIOConfig); }, {}, "freeze flag 3"},
        {"DI counter flag of 2", 1283, QList<int>(31, 1) << 2, 0, 0, [](ControllerState &s, state::SessionState &) { s.ChannelEnable[3][0] = 0; },
         [](const ControllerState &s) { EXPECT_EQ(s.ChannelEnable[3][0], 0); }, {}, "slot 3 counter flag 31 2"},
        {"com port with 9 data bits", 35, {9600, 0, 9, 0, 1, 3, 200}, 2, 0, [](ControllerState &s, state::SessionState &) { s.COMBaudrate[2] = 4800; },
         [](const ControllerState &s) { EXPECT_EQ(s.COMBaudrate[2], 4800u); }, {}, "COM2 data bits 9"},
        {"channel beyond the table", 22, {1, 2, 3, 4, 5}, 1, 9, {},
         [](const ControllerState &s) { EXPECT_FALSE(s.ChannelMode[1][8].known()); }, {}, "slot 1 channel 9 is out of range"},
        {"DI/DO split of 16 inputs, the register's 16 bits", 28, {-1}, 2, 0, {},
         [](const ControllerState &s) { EXPECT_EQ(s.DIOConfig[2], 0xFFFF); }},
        {"axis modes", 30, {1, 2, 3}, 4, 0, {},
         [](const ControllerState &s) {
             EXPECT_EQ(s.AxisMode[4][0], 1);
             EXPECT_EQ(s.AxisMode[4][2], 3);
         }},
        {"axis enables", 32, {1, 0, 1}, 4, 0, {},
         [](const ControllerState &s) {
             EXPECT_EQ(s.ChannelEnable[4][0], 1);
             EXPECT_EQ(s.ChannelEnable[4][2], 1);
         }},
        {"axis modes of slot 9 refused", 30, {1, 2, 3}, 9, 0, {}, {}, {}, "slot 9 is out of range"},
        {"supported probe", 1000, {3500}, 0, 0,
         [](ControllerState &s, state::SessionState &) {
             s.COM2Available = true;
             s.ControllerName = QStringLiteral("qN-3411-MRTU");
         },
         [](const ControllerState &s) { EXPECT_FALSE(s.COM2Available); },
         {QStringLiteral("caption qN-3411-MRTU")}},
        {"watchdog read", -6, {2, 5, 30, 7}, 0, 0, {},
         [](const ControllerState &s) { EXPECT_EQ(s.WDTDuration, 30); }},
        {"nothing awaited", -1, {1}, 0, 0, {}, {}},
        {"a code no answer belongs to", 99, {1}, 0, 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The status is cleared so that each case's status check sees only its own answer.
        ctx.status.clear();
        if (c.before)
            c.before(s, ctx.session);
        answer(c.pending, c.words, c.q3, c.q4);
        if (c.check)
            c.check(s);
        EXPECT_EQ(events.take(), c.events);
        if (*c.status)
            EXPECT_TRUE(ctx.status.text().contains(QLatin1String(c.status))) << ctx.status.text().toStdString();
        else
            EXPECT_EQ(ctx.status.text(), QString());
        // The awaited request has ended, whatever its answer held; one not stored is a failure.
        EXPECT_EQ(results.takeAnswerRejected(), *c.status != '\0');
        // Checked for every case, including rejected ones: the pending code returns to "-1" and
        // the retry count to 0.
        EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
        EXPECT_EQ(results.RtuRetryCount(), 0);
    }
    // No case raised a message box; the unsupported probe in its own test does.
    EXPECT_TRUE(f.prompter.messageTexts().isEmpty());
}

TEST_F(SerialReplies, WatchdogAnswersFillTheDialogsValues)
{
    // Answer 1 shows as "By Power-on"; the reset count, time and event count come from words 2 to
    // 4.
    answer(-6, {1, 5, 30, 7});
    EXPECT_EQ(watchdog.resetCause(), QStringLiteral("By Power-on"));
    EXPECT_EQ(watchdog.resetCount(), QStringLiteral("5"));
    EXPECT_EQ(watchdog.watchdogTime(), QStringLiteral("30"));
    EXPECT_EQ(watchdog.eventCount(), QStringLiteral("7"));

    watchdog.setWatchdogTime(QStringLiteral("5"));
    // -9, -8 and -7 are acknowledged without changing the shown values or writing to the log.
    answer(-9, {});
    watchdog.setWatchdogTime(QStringLiteral("6"));
    answer(-9, {});
    answer(-8, {});
    answer(-7, {});
    // An acknowledged set or clear is not yet confirmed: only the read after it changes what
    // is shown, and its "ok" line comes from the flow once the read-back matched.
    EXPECT_EQ(watchdog.resetCount(), QStringLiteral("5"));
    EXPECT_EQ(watchdog.eventCount(), QStringLiteral("7"));
    EXPECT_EQ(watchdog.watchdogTime(), QStringLiteral("30"));
    EXPECT_TRUE(watchdog.log().isEmpty());

    // The set's answer does not look at the typed time (its sender checked the time it wrote,
    // a recovery writes with nothing typed): nothing is reported; the request ends.
    watchdog.setWatchdogTime(QStringLiteral("soon"));
    answer(-9, {});
    EXPECT_FALSE(ctx.status.text().contains(QStringLiteral("soon"))) << ctx.status.text().toStdString();
    EXPECT_FALSE(results.takeAnswerRejected());
    EXPECT_EQ(watchdog.watchdogTime(), QStringLiteral("30"));
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
}

TEST_F(SerialReplies, UnsupportedProbeShowsTheMessageAfterTheEndAndGoesOffLine)
{
    s.ControllerName = QStringLiteral("qN-3811-MRTU");
    ctx.session.Online = 1;
    QString tagAtMessage;
    QObject::connect(&ctx.events, &app::ControllerEvents::communicationModeShown,
                     [&](const QString &key, const QString &, const QString &) { tagAtMessage = key; });
    // Answer 3511 is not supported: the message shows, the offline mode is shown, Online drops to
    // 0 and the request ends, and the caption still uses the current name.
    answer(1000, {3511});
    EXPECT_EQ(f.prompter.messageTexts(), QStringList{QStringLiteral("Not support Modbus RTU configuration.")});
    EXPECT_EQ(tagAtMessage, QStringLiteral("OfflineMode"));
    EXPECT_EQ(ctx.session.Online, 0);
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
    EXPECT_EQ(events.take(), QStringList{QStringLiteral("caption qN-3811-MRTU")});
}

TEST_F(SerialReplies, AnAnswerCannotEndACommandThatEndsWithItsWrite)
{
    // Nothing opened a phase; under the pending code of a command without answer, a result of
    // the answer handle is not the awaited one.
    for (int code : {7, 19, 34, 1}) {
        answer(code, {8});
        EXPECT_EQ(ctx.mbRTU.Tag, QString::number(code));
        EXPECT_EQ(results.RtuRetryCount(), 2);
    }
    // Its write's success ends it.
    ctx.mbRTU.Tag = QStringLiteral("7");
    // The success of handle 1, the write, is what ends the command under code 7.
    results.mbRTU_ResultOk(1);
    EXPECT_EQ(ctx.mbRTU.Tag, QStringLiteral("-1"));
    EXPECT_EQ(results.RtuRetryCount(), 0);
}

TEST(SerialVersionText, DigitsAsTheControllerCarriesThem)
{
    // The units digit is last and the tens digit comes before it; the rest forms the first part,
    // so 1234 gives "v12.3.4", and -5 stays whole as the units part.
    EXPECT_EQ(link_serial::SerialReplies::versionText(155), QStringLiteral("v1.5.5"));
    EXPECT_EQ(link_serial::SerialReplies::versionText(1234), QStringLiteral("v12.3.4"));
    EXPECT_EQ(link_serial::SerialReplies::versionText(-5), QStringLiteral("v0.0.-5"));
}
