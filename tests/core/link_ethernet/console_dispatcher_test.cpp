// The console reply dispatcher as one table: pending code and reply in, state, status line,
// message boxes and events out. No sockets.

#include "support/writable_state.h"
#include "core/link_ethernet/console_dispatcher.h"
#include "core/platform/pending_code.h"

#include "link_test_support.h"
#include "support/core_fixture.h"
#include "support/test_address.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rigwell;
using namespace rigwell::link_ethernet;
using rigwell::link_ethernet::testing::EventLog;

namespace {

// The clock stamp that the expected status lines start with, except the plain "IO Version" line
// checked below.
const QString kTime = QStringLiteral("03:04:05");

// Fixture with one dispatcher over a CoreFixture: English texts, a slot controller with 4 slots,
// and a hook on Disconnect that counts its calls.
struct Dispatch : ::testing::Test
{
    Dispatch()
    {
        core.language.ReCoverEnglishINI();
        core.session.ControllerType = state::kTypeSlotController;
        s.TotalSlot = 4;
        // The cannot-connect routine ends with Disconnect.
        core.operations.cmdDisconnect_Click.set(this, [this] {
            cannotConnectCalls++;
            idleAtCannotConnect = pending.isIdle();
        });
    }

    // Sends text as the reply to code; the code is set on pending first because the dispatcher
    // receives pending together with the text.
    void reply(const QString &code, const QString &text)
    {
        pending.setCode(code);
        dispatcher.wsk3500_DataArrival(pending, text);
    }
    QString status() const { return core.status.text(); }
    // Message boxes shown since the case began.
    QStringList messages() const { return fixture.prompter.messageTexts().mid(messageStart); }

    // Declaration order matters: core, s, log and dispatcher are bound in their initializers to
    // members declared above them, so fixture must come first and events before log and
    // dispatcher.
    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    state::ControllerState &s = rigwell::testing::writable(core);
    LinkEvents events;
    EventLog log{events, core.events};
    ConsoleDispatcher dispatcher{core, events};
    platform::PendingCode pending;
    // cannotConnectCalls and idleAtCannotConnect are written only by the Disconnect hook;
    // messageStart marks where the current case's boxes begin in the prompter's growing list.
    int cannotConnectCalls = 0;
    bool idleAtCannotConnect = false;
    qsizetype messageStart = 0;
};

// One row of the reply table: the pending code, the reply text, an optional setup that may be
// nullptr, and the checks run on the fixture afterwards.
struct Case
{
    const char *name;
    const char *code;
    const char *reply;
    // Gets the controller and session state after the per-row reset and before the reply is sent.
    std::function<void(state::ControllerState &, state::SessionState &)> before;
    std::function<void(Dispatch &)> check;
};

// The slot comes from the code: in the IDName rows 128 is slot 0 and 129 slot 1, so 133 is slot 5,
// past TotalSlot 4.
const Case kCases[] = {
    {"IDName -1 empties the slot", "129", "-1",
     [](auto &s, auto &) { s.ModuleName[1] = "3580"; s.SlotPresent[1] = true; },
     [](Dispatch &t) {
         EXPECT_EQ(t.s.ModuleName[1], "");
         EXPECT_FALSE(t.s.SlotPresent[1]);
         // The empty picture and the empty name leave two blanks after the slot number in the
         // event text.
         EXPECT_EQ(t.log.named("slotButtonChanged"), QStringList{"slotButtonChanged 1  "});
     }},
    {"IDName 39?4 picture", "128", "3924", nullptr,
     [](Dispatch &t) {
         EXPECT_EQ(t.s.ModuleName[0], "3924");
         EXPECT_TRUE(t.s.SlotPresent[0]);
         // A 39?4 model gets the Module_39x4 picture and keeps its own name in the event.
         EXPECT_TRUE(t.log.contains("slotButtonChanged 0 Module_39x4.gif 3924"));
     }},
    {"IDName 39?2 and front pictures", "130", "3912", nullptr,
     [](Dispatch &t) { EXPECT_TRUE(t.log.contains("slotButtonChanged 2 Module_39x2.gif 3912")); }},
    {"IDName beyond TotalSlot stores nothing", "133", "3580", nullptr,
     [](Dispatch &t) {
         // Slot 5 is past TotalSlot 4, so nothing is stored and the subscript line is written
         // instead.
         EXPECT_EQ(t.s.ModuleName[5], "");
         EXPECT_EQ(t.status(), kTime + "3500 DataArrival Subscript out of range");
     }},
    {"getrangecode FFFF is -1", "1557", "FFFF", nullptr,   // slot 1, channel 1
     [](Dispatch &t) { EXPECT_EQ(t.s.SlotRec[1].RangeCode[1], -1); }},
    {"getrangecode -1 is -1", "1536", "-1", [](auto &s, auto &) { s.SlotRec[0].RangeCode[0] = 7; },
     [](Dispatch &t) { EXPECT_EQ(t.s.SlotRec[0].RangeCode[0], -1); }},
    {"getrangecode hex", "1696", "0d", nullptr,   // slot 8, channel 0
     [](Dispatch &t) { EXPECT_EQ(t.s.SlotRec[8].RangeCode[0], 13); }},
    {"getrangecode not hex leaves the code unknown", "1536", "zz", [](auto &s, auto &) { s.SlotRec[0].RangeCode[0] = 7; },
     [](Dispatch &t) {
         // The unreadable reply does not keep the old 7: the value is marked lost so it no longer
         // stands as the controller's.
         EXPECT_TRUE(t.s.SlotRec[0].RangeCode[0].lost());
         EXPECT_EQ(t.status(), kTime + "3500 DataArrival the range code of slot 0 channel 0: \"zz\" is cut or no "
                                       "valid value; nothing stored");
     }},
    {"GetAIOffset fields of the current slot", "530", "    12   -34     5    99",
     [](auto &s, auto &session) { s.AICount[2] = 3; session.CurrentSlot = 2; },
     [](Dispatch &t) {
         // With AICount 3 only the first three fields are stored; the fourth, 99, is dropped and
         // field 3 stays unknown. The spinners get events because slot 2 is the current slot.
         EXPECT_EQ(t.s.AIOffset[2][0], 12);
         EXPECT_EQ(t.s.AIOffset[2][1], -34);
         EXPECT_EQ(t.s.AIOffset[2][2], 5);
         EXPECT_FALSE(t.s.AIOffset[2][3].known());
         EXPECT_EQ(t.log.named("aiOffsetShown"),
                   (QStringList{"aiOffsetShown 0 12", "aiOffsetShown 1 -34", "aiOffsetShown 2 5"}));
     }},
    {"GetAIOffset of another slot leaves the spinners", "529", "     7", [](auto &s, auto &) { s.AICount[1] = 1; },
     [](Dispatch &t) {
         // The session is not reset between rows, so CurrentSlot still holds 2 from the row above;
         // slot 1 is not current and no aiOffsetShown event is sent.
         EXPECT_EQ(t.s.AIOffset[1][0], 7);
         EXPECT_TRUE(t.log.named("aiOffsetShown").isEmpty());
     }},
    {"GetAIOffset 3526 also AO fields 6 and 7", "528",
     "     1     2     3     4     5     6    70    80",
     [](auto &s, auto &session) { s.AICount[0] = 6; s.AOCount[0] = 2; s.ModuleName[0] = "3526"; session.CurrentSlot = 3; },
     [](Dispatch &t) {
         // A 3526 with 6 AI and 2 AO takes 8 fields: indexes 0 to 5 for AI, then 6 and 7 for AO.
         EXPECT_EQ(t.s.AIOffset[0][5], 6);
         EXPECT_EQ(t.s.AIOffset[0][6], 70);
         EXPECT_EQ(t.s.AIOffset[0][7], 80);
     }},
    {"GetAIOffset without AI takes the AO channels", "531", "    -1    -2",
     [](auto &s, auto &) { s.AOCount[3] = 2; },
     [](Dispatch &t) {
         // With AICount 0, the AO count of 2 gives the number of fields read.
         EXPECT_EQ(t.s.AIOffset[3][0], -1);
         EXPECT_EQ(t.s.AIOffset[3][1], -2);
     }},
    {"GetAIOffset short reply stores no field", "528", "     4", [](auto &s, auto &) { s.AICount[0] = 2; s.AIOffset[0][1] = 9; },
     [](Dispatch &t) {
         // The reply holds one field where AICount asks for two, so neither is stored: field 0
         // stays unknown after the reset and field 1 keeps 9.
         EXPECT_FALSE(t.s.AIOffset[0][0].known());
         EXPECT_EQ(t.s.AIOffset[0][1], 9);
         EXPECT_TRUE(t.status().endsWith("nothing stored"));
     }},
    {"34kdi fields", "1281", "1 0 1 1 0 0 0 0 0 0 0 0 0 0 0 1 ", nullptr,
     [](Dispatch &t) {
         // Code 1281 is slot 1; the 16 blank-separated flags go to channels 0 to 15 in order.
         EXPECT_EQ(t.s.ChannelEnable[1][0], 1);
         EXPECT_EQ(t.s.ChannelEnable[1][1], 0);
         EXPECT_EQ(t.s.ChannelEnable[1][3], 1);
         EXPECT_EQ(t.s.ChannelEnable[1][15], 1);
     }},
    {"34kdi second word", "1344", "0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ", nullptr,
     [](Dispatch &t) { EXPECT_EQ(t.s.ChannelEnable[0][17], 1); }},
    {"3580 characters", "1043", "2 1 0 002502", nullptr,   // slot 1, channel 3
     [](Dispatch &t) {
         // "2 1 0 002502" reads as mode 2, XOR 1, LPF status 0, then the first five digits 00250
         // as LPFUs 250 and the last digit as FreqMode 2.
         EXPECT_EQ(t.s.ChannelMode[1][3], 2);
         EXPECT_EQ(t.s.ChannelXOR[1][3], 1);
         EXPECT_EQ(t.s.LPFStatus[1][3], 0);
         EXPECT_EQ(t.s.LPFUs[1][3], 250);
         EXPECT_EQ(t.s.FreqMode[1][3], 2);
     }},
    {"3580 channel beyond the table stores nothing", "1034", "2 1 0 002503", nullptr,   // ch 10
     [](Dispatch &t) { EXPECT_EQ(t.status(), kTime + "3500 DataArrival Subscript out of range"); }},
    {"3550 hex 32 bits", "1313", "FFFFFFFF", nullptr,
     [](Dispatch &t) { EXPECT_EQ(t.s.DIOConfig[1], -1); }},
    {"3550 hex", "1312", "ff", nullptr, [](Dispatch &t) { EXPECT_EQ(t.s.DIOConfig[0], 255); }},
    {"NetID", "517", "7", nullptr,
     [](Dispatch &t) {
         // A NetID reply also puts the session online in Ethernet mode and shows that mode.
         EXPECT_EQ(t.s.NetID, 7);
         EXPECT_EQ(t.core.session.Online, 1);
         EXPECT_EQ(t.core.session.CommunicationMode, state::kModeOnlineEthernet);
         EXPECT_TRUE(t.log.contains("communicationModeShown OnlineModeEthernet tip="));
     }},
    {"NetID beyond 255 keeps the old value", "517", "300", [](auto &s, auto &) { s.NetID = 5; },
     [](Dispatch &t) {
         // 300 is outside 0 to 255, so the old NetID 5 stays and a DataArrival line is written,
         // yet the session still goes online.
         EXPECT_EQ(t.s.NetID, 5);
         EXPECT_EQ(t.core.session.Online, 1);
         EXPECT_EQ(t.core.session.CommunicationMode, state::kModeOnlineEthernet);
         EXPECT_TRUE(t.status().startsWith(kTime + "3500 DataArrival "));
     }},
    {"TotalSlot 1", "136", "1", nullptr,
     [](Dispatch &t) {
         // A TotalSlot reply also redraws the slot buttons for the new count.
         EXPECT_EQ(t.s.TotalSlot, 1);
         EXPECT_EQ(t.log.named("slotButtonsShown"), QStringList{"slotButtonsShown 1"});
     }},
    {"TotalSlot 4 after 1", "136", "4", [](auto &s, auto &) { s.TotalSlot = 1; },
     [](Dispatch &t) { EXPECT_EQ(t.log.named("slotButtonsShown"), QStringList{"slotButtonsShown 4"}); }},
    {"TotalSlot not a number is 1", "136", "four", nullptr,
     [](Dispatch &t) {
         // A reply that is no number sets 1 slot and writes a type mismatch line; the next row
         // shows -1 giving 8.
         EXPECT_EQ(t.s.TotalSlot, 1);
         EXPECT_EQ(t.status(), kTime + "3500 DataArrival Type mismatch");
     }},
    {"TotalSlot -1 is 8", "136", "-1", nullptr, [](Dispatch &t) { EXPECT_EQ(t.s.TotalSlot, 8); }},
    {"whitelist row", "1362", "2 10.0.0.1 10.0.0.9 1", nullptr,
     [](Dispatch &t) {
         // Code 1362 asks for row 2 and the reply's first field names row 2, so the addresses and
         // flag are stored there and row 0 stays unknown.
         EXPECT_EQ(t.s.IPFilterStart[2], "10.0.0.1");
         EXPECT_EQ(t.s.IPFilterEnd[2], "10.0.0.9");
         EXPECT_EQ(t.s.IPFilterEnable[2], 1);
         EXPECT_FALSE(t.s.IPFilterStart[0].known());
         EXPECT_EQ(t.status(), kTime + "Get IP Filter ok");
     }},
    {"whitelist reply in another form keeps the asked row", "1361", "error",
     [](auto &s, auto &) { s.IPFilterStart[1] = "1.1.1.1"; s.IPFilterEnable[1] = 1; },
     [](Dispatch &t) {
         // A reply that is no row keeps row 1's old values, and the failure line quotes the reply.
         EXPECT_EQ(t.s.IPFilterStart[1], "1.1.1.1");
         EXPECT_EQ(t.s.IPFilterEnable[1], 1);
         EXPECT_EQ(t.status(), kTime + "Get IP Filter row 1 failed: the reply \"error\" is no row; it keeps its values");
     }},
    {"whitelist row other than the one asked stores nothing", "1360", "7 1.1.1.1 1.1.1.2 1", nullptr,
     [](Dispatch &t) {
         // Row 7 answers a request for row 0, so no row of the whitelist gets a value.
         EXPECT_TRUE(t.status().startsWith(kTime + "Get IP Filter row 0 failed"));
         for (const auto &start : t.s.IPFilterStart)
             EXPECT_FALSE(start.known());
     }},
    // No "ok" on the acknowledgements: the whitelist's Set says it once the rows are read back.
    {"set whitelist: no ok before the read-back", "1377", "0", nullptr, [](Dispatch &t) { EXPECT_EQ(t.status(), ""); }},
    {"set whitelist refused", "1377", "-1", nullptr, [](Dispatch &t) { EXPECT_EQ(t.status(), kTime + "Set IP Filter:-1"); }},
    {"activate whitelist: no ok before the read-back", "1393", "0", nullptr,
     [](Dispatch &t) { EXPECT_EQ(t.status(), ""); }},
    {"read CJC", "518", "25.376", nullptr, [](Dispatch &t) { EXPECT_TRUE(t.log.contains("cjcValueShown 25.38")); }},
    {"read CJC -1", "518", "-1", nullptr, [](Dispatch &t) { EXPECT_TRUE(t.log.contains("cjcValueShown Error")); }},
    {"set CJC -1: box, no ok line", "519", "-1", nullptr,
     [](Dispatch &t) {
         // A refused CJC value shows one box and writes no status line.
         EXPECT_EQ(t.messages(), QStringList{"Set CJC value error."});
         EXPECT_EQ(t.status(), "");
     }},
    {"set CJC ok line", "519", "0", nullptr,
     [](Dispatch &t) {
         EXPECT_TRUE(t.messages().isEmpty());
         // Unlike the CJC status set, an accepted CJC value writes its ok line at once.
         EXPECT_EQ(t.status(), kTime + "Set CJC value ok.");
     }},
    {"CJC status 0", "520", "0", nullptr, [](Dispatch &t) { EXPECT_TRUE(t.log.contains("cjcStatusShown 0")); }},
    {"CJC status -1", "520", "-1", nullptr,
     [](Dispatch &t) { EXPECT_EQ(t.messages(), QStringList{"Get CJC enable/disable status error!"}); }},
    // No "ok" on the acknowledgement: the CJC dialog says it once the switch is read back.
    {"set CJC status 0: no ok before the read-back", "521", "0", nullptr,
     [](Dispatch &t) {
         EXPECT_TRUE(t.messages().isEmpty());
         EXPECT_EQ(t.status(), "");
     }},
    {"set CJC status -1", "521", "-1", nullptr,
     [](Dispatch &t) {
         EXPECT_EQ(t.messages(), QStringList{"Set CJC enable/disable status error!"});
         EXPECT_EQ(t.status(), "");
     }},
    {"Modbus library version", "513", "1.7.6", nullptr,
     [](Dispatch &t) {
         // The version text gets a leading v, and its digits joined give the number: 1.7.6 becomes
         // 176.
         EXPECT_EQ(t.s.ModbusLibVersion, "v1.7.6");
         EXPECT_EQ(t.s.ModbusLibVersionNum, 176);
         EXPECT_EQ(t.cannotConnectCalls, 0);
     }},
    {"Firmware not match", "513", "-1", [](auto &s, auto &) { s.ModbusLibVersionNum = 150; },
     [](Dispatch &t) {
         // -1 clears the old number 150 to 0, writes the mismatch line and calls Disconnect once,
         // with the pending code already idle when it runs.
         EXPECT_EQ(t.s.ModbusLibVersionNum, 0);
         EXPECT_EQ(t.status(), kTime + "Firmware not match");
         EXPECT_EQ(t.messages().size(), 1); // cannot connect, then Disconnect
         EXPECT_EQ(t.cannotConnectCalls, 1);
         EXPECT_TRUE(t.idleAtCannotConnect);
     }},
    {"Modbus library date", "514", "aug 28 2024", [](auto &s, auto &) { s.ModbusLibVersion = "v1.7.6"; },
     [](Dispatch &t) {
         // The month is capitalised and the date is appended to the stored version in brackets.
         EXPECT_EQ(t.s.ModbusLibVersion, "v1.7.6 [Aug 28 2024]");
         EXPECT_TRUE(t.log.contains("modbusLibVersionShown v1.7.6 [Aug 28 2024]"));
     }},
    {"freeze not frozen", "536", "0 0", [](auto &s, auto &) { s.FreezeIOConfig = true; },
     [](Dispatch &t) {
         // The second field is the freeze flag: "0 0" clears it here, and "0 1" in the read-back
         // table sets it.
         EXPECT_FALSE(t.s.FreezeIOConfig);
         EXPECT_TRUE(t.log.contains("freezeStateShown 0"));
     }},
    // An echo is an answer, not a read-back: the values the coils hold are not touched.
    {"DO power-on echo 5", "1921", "5", [](auto &s, auto &) { s.DOPowerOnValue[1][3] = 1; },
     [](Dispatch &t) {
         // The echo fills only EchoDOPowerOnValue: channel 2's power-on value stays unknown after
         // the reset and channel 3 keeps the 1 set before.
         EXPECT_EQ(t.s.EchoDOPowerOnValue[1][0], 1);
         EXPECT_EQ(t.s.EchoDOPowerOnValue[1][1], 0);
         EXPECT_FALSE(t.s.DOPowerOnValue[1][2].known());
         EXPECT_EQ(t.s.DOPowerOnValue[1][3], 1);
     }},
    {"AI filter set echo is no count", "SetFilter", "12", [](auto &s, auto &) { s.AIFilterFIFO = 4; },
     [](Dispatch &t) { EXPECT_EQ(t.s.AIFilterFIFO, 4); }},
    {"AO safe echo", "1866", "1234", nullptr, [](Dispatch &t) { EXPECT_EQ(t.s.EchoAOSafeValue[1][2], 1234); }},
    {"axis mode and enable", "275", "0", [](auto &s, auto &) { s.ChannelEnable[1][0] = 1; },   // slot 1, m 3
     [](Dispatch &t) { EXPECT_EQ(t.s.ChannelEnable[1][0], 0); }},
    {"firmware text", "401", "!00v1.05!01", nullptr, [](Dispatch &t) { EXPECT_EQ(t.s.ModuleFwVer[1], "v1.05"); }},
    // A set's reply writes no line, taken or refused: the sender writes one after its read-back.
    {"counter set taken", "1152", "whatever", nullptr, [](Dispatch &t) { EXPECT_EQ(t.status(), ""); }},
    {"counter set refused", "1152", "-1", nullptr, [](Dispatch &t) { EXPECT_EQ(t.status(), ""); }},
    {"counter defaults refused", "1153", "-1", nullptr, [](Dispatch &t) { EXPECT_EQ(t.status(), ""); }},
    {"counter defaults taken", "1153", "0", nullptr, [](Dispatch &t) { EXPECT_EQ(t.status(), ""); }},
    {"unknown numeric code is dropped", "999", "x", nullptr, [](Dispatch &t) { EXPECT_EQ(t.status(), ""); }},
    {"unknown word code", "Whatever", "x", nullptr,
     [](Dispatch &t) { EXPECT_EQ(t.status(), kTime + "3500 DataArrival Type mismatch"); }},
    {"filter count", "GetFilter", "12", nullptr, [](Dispatch &t) { EXPECT_EQ(t.s.AIFilterFIFO, 12); }},
    // A refused read leaves no old value standing as the controller's: a save refuses it.
    {"axis enable refused", "275", "-1", [](auto &s, auto &) { s.ChannelEnable[1][0] = 0; },
     [](Dispatch &t) { EXPECT_EQ(t.s.lostNames(), QStringList{QStringLiteral("slot 1 channel 0 enable (DI counter or axis)")}); }},
    {"3550 split refused", "1313", "-1", [](auto &s, auto &) { s.DIOConfig[1] = 0xFF; },
     [](Dispatch &t) { EXPECT_EQ(t.s.lostNames(), QStringList{QStringLiteral("the DI/DO split of slot 1")}); }},
    {"filter count refused", "GetFilter", "-1", [](auto &s, auto &) { s.AIFilterFIFO = 4; },
     [](Dispatch &t) {
         // The old count of 4 is not kept: it is marked lost and lostNames lists it under its
         // name.
         EXPECT_TRUE(t.s.AIFilterFIFO.lost());
         EXPECT_EQ(t.s.lostNames(), QStringList{QStringLiteral("the AI filter count")});
     }},
    {"Portlane strips 01", "Portlane", "011.0.5", nullptr,
     [](Dispatch &t) { EXPECT_EQ(t.s.PortlaneLibVersion, "1.0.5"); }},
    {"I/O library date", "IOLibDate", "Feb 1 2024", [](auto &s, auto &) { s.IOLibVersion = "v1.5.5"; },
     [](Dispatch &t) {
         // IOLibVersionNum comes from the stored text v1.5.5, giving 155; this status line has no
         // time stamp, and the date reply also enables the watchdog button.
         EXPECT_EQ(t.s.IOLibVersionNum, 155);
         EXPECT_EQ(t.status(), "IO Version:v1.5.5 [Feb 1 2024]");
         EXPECT_TRUE(t.log.contains("watchdogButtonEnabled 1"));
     }},
};

// Runs every row of kCases on one fixture, resetting before each the state, controller type,
// TotalSlot 4, status, event log, message mark and Disconnect count.
TEST_F(Dispatch, EveryReplyCase)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // Only ControllerType is reset in the session; other fields such as CurrentSlot carry from
        // one row to the next, and the GetAIOffset rows rely on that.
        s = state::ControllerState{};
        core.session.ControllerType = state::kTypeSlotController;
        s.TotalSlot = 4;
        core.status.clear();
        log.clear();
        messageStart = fixture.prompter.messageTexts().size();
        cannotConnectCalls = 0;
        if (c.before)
            c.before(s, core.session);
        reply(QLatin1String(c.code), QLatin1String(c.reply));
        // For a slot controller every row, handled or not, must leave the pending code idle.
        EXPECT_TRUE(pending.isIdle());
        c.check(*this);
    }
}

// "-1" in place of the controller's name, a library version or date is a refusal, not a text:
// nothing is stored (no "Q--1", no "v1.7.6 [-1]" to save) and the read fails with a line. A
// refused version also drops the text an earlier read left, so its date joins no old version.
TEST_F(Dispatch, ARefusedNameOrVersionTextStoresNothing)
{
    // after is nullptr when the held text must stay unchanged and "" when the refusal empties it;
    // IOLibDate and 516 check the version text their date would join.
    const struct
    {
        const char *code;
        std::function<QString(const state::ControllerState &)> held;
        const char *after; // nullptr: as before
    } table[] = {
        {"Controller", [](auto &s) { return s.ControllerName; }, nullptr},
        {"IOLibVersion", [](auto &s) { return s.IOLibVersion; }, ""},
        {"IOLibDate", [](auto &s) { return s.IOLibVersion; }, nullptr},
        {"514", [](auto &s) { return s.ModbusLibVersion; }, nullptr},
        {"515", [](auto &s) { return s.TCPIPLibVersion; }, ""},
        {"516", [](auto &s) { return s.TCPIPLibVersion; }, nullptr},
    };
    for (const auto &c : table) {
        SCOPED_TRACE(c.code);
        s = state::ControllerState{};
        s.TotalSlot = 4;
        s.ControllerName = "Q-3831";
        s.IOLibVersion = "v1.7.0";
        s.ModbusLibVersion = "v1.7.6";
        s.TCPIPLibVersion = "v1.2.0";
        const QString before = c.held(s);
        core.status.clear();
        pending.setCode(QLatin1String(c.code));
        // A refusal is reported as not taken: the dispatcher returns false.
        EXPECT_FALSE(dispatcher.wsk3500_DataArrival(pending, QStringLiteral("-1")));
        EXPECT_EQ(c.held(s), c.after ? QString::fromLatin1(c.after) : before);
        EXPECT_TRUE(status().contains(QStringLiteral("refused (\"-1\"); nothing stored"))) << status().toStdString();
    }
}

TEST_F(Dispatch, LongControllerTextsAreKeptBoundedAndTheCutIsReportedOnce)
{
    // Both replies exceed the 64-character bound: 200 and 150 characters.
    const QString longA(200, u'a');
    const QString longB(150, u'b');
    const QString cutA = longA.left(64);
    const struct
    {
        QString code;
        QString reply;
        std::function<QString(const state::ControllerState &)> kept;
        QString expected;
    } table[] = {
        {"128", longA, [](auto &s) { return s.ModuleName[0]; }, cutA},
        {"385", longA, [](auto &s) { return s.RealModuleName[1]; }, cutA},
        {"402", longA, [](auto &s) { return s.ModuleFwVer[2]; }, cutA},
        {"513", "1.7.6" + longA, [](auto &s) { return s.ModbusLibVersion; },
         "v" + ("1.7.6" + longA).left(64)},
        {"Kelvix", longA, [](auto &s) { return s.OSVersion; }, cutA},
        {"Controller", longA, [](auto &s) { return s.ControllerName; }, ("Q-" + longA).left(64)},
        {"1360", "0 " + longA + " " + longB + " 1", [](auto &s) { return s.IPFilterEnd[0].valueOr(QString()); },
         longB.left(64)},
    };
    // Every status text is collected through textChanged, so cut lines can be counted over the
    // whole reply, not only the last text shown.
    QStringList lines;
    QObject::connect(&core.status, &state::StatusBox::textChanged,
                     [&](const QString &text) { lines << text; });
    for (const auto &row : table) {
        SCOPED_TRACE(row.code.toStdString());
        s = state::ControllerState{};
        core.session.ControllerType = state::kTypeSlotController;
        s.TotalSlot = 4;
        lines.clear();
        reply(row.code, row.reply);
        // The bound applies to the stored text after any prefix: "Q-" or "v" is added first and
        // the whole is cut to 64.
        EXPECT_EQ(row.kept(s), row.expected);
        const QString cutLine = kTime + " Controller text cut to 64 characters. Code:" + row.code;
        // Exactly one cut line per reply, naming its code, and it is also the final status text.
        EXPECT_EQ(lines.filter(QStringLiteral("cut")), QStringList{cutLine});
        EXPECT_EQ(status(), cutLine);
        EXPECT_TRUE(pending.isIdle());
    }
    // s is reset at each row, so this check covers the whitelist reply only while that row stays
    // last in the table.
    EXPECT_EQ(s.IPFilterStart[0], cutA); // both addresses of that reply cut, one line said so
}

// A text with control characters is stored with a blank for each run of them, so it can be shown
// and saved (a settings file cannot hold a line break); nothing else of it changes.
TEST_F(Dispatch, ControlCharactersOfControllerTextsAreStoredAsBlanks)
{
    const struct
    {
        QString code;
        QString reply;
        std::function<QString(const state::ControllerState &)> kept;
        QString expected;
    } table[] = {
        {"128", "340\r\n17", [](auto &s) { return s.ModuleName[0]; }, "340 17"},
        {"385", "3556\t", [](auto &s) { return s.RealModuleName[1]; }, "3556 "},
        {"402", "A\x01\x02" "B", [](auto &s) { return s.ModuleFwVer[2]; }, "A B"},
        {"Kelvix", "v2.1\x7f" "0", [](auto &s) { return s.OSVersion; }, "v2.1 0"},
        {"Portlane", "01v1.0\n", [](auto &s) { return s.PortlaneLibVersion; }, "v1.0 "},
    };
    // Each run of control characters becomes one blank: "\r\n" and "\x01\x02" each give one, a
    // trailing "\t" or "\n" remains as a trailing blank, DEL counts as a control character, and
    // the Portlane "01" is still stripped.
    for (const auto &row : table) {
        SCOPED_TRACE(row.code.toStdString());
        s = state::ControllerState{};
        core.session.ControllerType = state::kTypeSlotController;
        s.TotalSlot = 4;
        reply(row.code, row.reply);
        EXPECT_EQ(row.kept(s), row.expected);
        EXPECT_TRUE(pending.isIdle());
    }
}

TEST_F(Dispatch, ControllerNameNamesTheFrameAndForgetsTheLastControllersWatchdog)
{
    s.ControllerCaption = QStringLiteral("Q-3431  NetID=1  Alias=old");
    s.WDTText = QStringLiteral("6");
    s.CPUStatusText = QStringLiteral("By Power-on");
    reply(console_code::kController, QStringLiteral("10Q3KE8 4"));
    // The caption becomes the bare name, dropping the old NetID and alias parts, and the watchdog
    // and CPU status texts turn unknown instead of keeping the last controller's.
    EXPECT_EQ(s.ControllerCaption, QStringLiteral("Q-3831"));
    EXPECT_FALSE(s.WDTText.known());
    EXPECT_FALSE(s.CPUStatusText.known());
    EXPECT_TRUE(s.watchdogTexts().absent()); // never read from this controller: a save writes the block empty
}

TEST_F(Dispatch, ATextOfTheBoundIsKeptWhole)
{
    // Exactly 64 characters is at the bound: the text is stored whole and no cut line is written.
    const QString model(64, u'7');
    reply(QStringLiteral("128"), model);
    EXPECT_EQ(s.ModuleName[0], model);
    EXPECT_EQ(status(), QString());
}

TEST_F(Dispatch, ControllerNameWritesTheAddressIntoTheTagFile)
{
    // Points the tag file into the fixture's program folder.
    const QString tagFile = fixture.programFolder() + QStringLiteral("/tag.ini");
    core.iniTemp.setFileName(tagFile);
    rigwell::testing::writable(core).ConnectedAddress = rigwell::testing::loopbackAddress();
    core.session.IPText = QStringLiteral("10.9.9.9"); // typed since Connect: names nothing
    reply(console_code::kController, QStringLiteral("10Q3KE8 4"));
    EXPECT_EQ(s.ControllerName, QStringLiteral("Q-3831"));
    // The IP written is the connected address, the loopback one, not the IPText typed after
    // connecting.
    EXPECT_EQ(core.iniTemp.GetKey(QStringLiteral("Main"), QStringLiteral("IP")), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(pending.isIdle());
}

TEST_F(Dispatch, GatewayLeavesNumberedCodesPending)
{
    // For a gateway a numbered code is stored yet stays pending after its reply, while the word
    // code Kelvix is released.
    core.session.ControllerType = state::kTypeGateway;
    reply(QStringLiteral("136"), QStringLiteral("4"));
    EXPECT_EQ(pending.code(), QStringLiteral("136"));
    EXPECT_EQ(s.TotalSlot, 4);
    reply(console_code::kKelvix, QStringLiteral("Kelvix 2"));
    EXPECT_TRUE(pending.isIdle());
    EXPECT_EQ(s.OSVersion, QStringLiteral("Kelvix 2"));
}

// Every read-back is read whole before anything is stored: a cut, short, refused or malformed
// reply leaves the values as they were, writes a line naming the value, and is reported as not
// taken, so the run that asked for it ends as a failure.
TEST_F(Dispatch, ReadBacksStoreNothingUnlessWhole)
{
    // Each row lists broken replies that must each leave the value as it was, then a whole reply
    // that must store the stored text.
    const struct
    {
        const char *name;
        const char *code;
        const char *whole;
        QString (*kept)(const state::ControllerState &);
        const char *stored;                 // kept(s) after the whole reply
        std::vector<const char *> broken;   // cut, short, refused, garbage, out of range
    } table[] = {
        {"AI filter", "GetFilter", "12", [](auto &s) { return state::valueText(s.AIFilterFIFO); }, "12",
         {"", "-1", "1x", "x12"}},
        {"AI offsets", "529", "    55    -7     3",
         [](auto &s) { return QStringLiteral("%1 %2 %3").arg(state::valueText(s.AIOffset[1][0]), state::valueText(s.AIOffset[1][1]), state::valueText(s.AIOffset[1][2])); },
         "55 -7 3", {"    55     5", "    55", "-1", "    55   abc     3", "    55 99999     3"}},
        {"counter channel", "1043", "2 1 0 002502",
         [](auto &s) {
             // The five values of slot 1 channel 3 as one text, with unknown ones written by
             // valueText.
             return QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(state::valueText(s.ChannelMode[1][3]), state::valueText(s.ChannelXOR[1][3]),
                      state::valueText(s.LPFStatus[1][3]), state::valueText(s.LPFUs[1][3]), state::valueText(s.FreqMode[1][3]));
         },
         "2 1 0 250 2", {"2 1 0 0025", "2 1", "-1", "2 1 x 002502", "2 1 0 002509",
                        // The reply and a copy of it read as one, one byte more, no blanks.
                        "2 1 0 0025022 1 0 002502", "2 1 0 0025020", "2x1x0x002502"}},
        {"DI counter flags", "1281", "1 0 1 1 0 0 0 0 0 0 0 0 0 0 0 1 ",
         [](auto &s) {
             // Joins the 16 flags of slot 1 with no separators, so "1 0 1 1 ..." is expected as
             // "1011000000000001".
             QString flags;
             for (int ch = 0; ch < 16; ++ch)
                 flags += state::valueText(s.ChannelEnable[1][size_t(ch)]);
             return flags;
         },
         "1011000000000001", {"1 0 1 1 0 0 0 0 0 0 0 0 0 0 0", "1 0 1", "-1", "1 0 2 1 0 0 0 0 0 0 0 0 0 0 0 1 ",
                             "1 0 1 1 0 0 0 0 0 0 0 0 0 0 0 1 1 0 1 1 0 0 0 0 0 0 0 0 0 0 0 1 "}},
        {"3550 split", "1313", "3F", [](auto &s) { return QString::number(s.DIOConfig[1].valueOr(-1)); }, "63",
         {"", "-1", "3G"}},
        {"whitelist row", "1361", "1 10.0.0.1 10.0.0.9 1",
         [](auto &s) {
             return s.IPFilterStart[1].valueOr(QString()) + ' ' + s.IPFilterEnd[1].valueOr(QString()) + ' '
                    + state::valueText(s.IPFilterEnable[1]);
         },
         "10.0.0.1 10.0.0.9 1",
         {"1 10.0.0.1 10.0", "1", "-1", "1 10.0.0.1 10.0.0.9 x", "2 10.0.0.1 10.0.0.9 1"}},
        {"range code", "1557", "0d", [](auto &s) { return state::valueText(s.SlotRec[1].RangeCode[1]); }, "13",
         {"", "zz", "1G"}},
        {"AO safe echo", "1866", "1234", [](auto &s) { return QString::number(s.EchoAOSafeValue[1][2]); }, "1234",
         {"", "12a", "40000"}},
        {"DO power-on echo", "1921", "5",
         // The echo stores no coil value: the power-on value read by no read stays unknown.
         [](auto &s) { return QStringLiteral("%1%2").arg(s.EchoDOPowerOnValue[1][0]).arg(state::valueText(s.DOPowerOnValue[1][2])); },
         "1", {"", "-1", "5x"}},
        {"axis mode", "273", "16", [](auto &s) { return state::valueText(s.AxisMode[1][1]); }, "16",
         {"", "-1", "1 6"}},
        {"axis enable", "275", "1", [](auto &s) { return state::valueText(s.ChannelEnable[1][0]); }, "1",
         {"", "-1", "2"}},
        {"freeze flag", "536", "0 1", [](auto &s) { return QString::number(s.FreezeIOConfig); }, "1",
         {"0", "-1", "0 7"}},
    };
    // Every broken reply of a row is tried first, each on the same starting state, then the whole
    // reply.
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        s = state::ControllerState{};
        core.session.ControllerType = state::kTypeSlotController;
        s.TotalSlot = 4;
        // AICount[1] 3 and CurrentSlot 1 make the offset row expect three fields on the current
        // slot; whitelist row 1 is prefilled so a broken row reply has values to keep.
        s.AICount[1] = 3;
        core.session.CurrentSlot = 1;
        s.IPFilterStart[1] = QStringLiteral("1.1.1.1");
        s.IPFilterEnd[1] = QStringLiteral("1.1.1.2");
        // before is taken after this setup, so each broken reply is compared with the prefilled
        // values, not with an empty state.
        const QString before = row.kept(s);
        for (const char *broken : row.broken) {
            SCOPED_TRACE(broken);
            core.status.clear();
            log.clear();
            pending.setCode(QLatin1String(row.code));
            // Each broken form returns false, releases the code and leaves the value untouched;
            // the offset spinners get no event because nothing was stored.
            EXPECT_FALSE(dispatcher.wsk3500_DataArrival(pending, QLatin1String(broken)));
            EXPECT_TRUE(pending.isIdle());
            EXPECT_EQ(row.kept(s), before);
            EXPECT_TRUE(log.named("aiOffsetShown").isEmpty());
            // Failure lines say "nothing stored", except the whitelist's, which says the row
            // "keeps its values".
            EXPECT_TRUE(status().contains(QLatin1String("nothing stored")) || status().contains(QLatin1String("keeps its values")))
                << status().toStdString();
        }
        core.status.clear();
        pending.setCode(QLatin1String(row.code));
        // The whole reply is taken, stored as the expected text, and writes no DataArrival line.
        EXPECT_TRUE(dispatcher.wsk3500_DataArrival(pending, QLatin1String(row.whole)));
        EXPECT_EQ(row.kept(s), QLatin1String(row.stored));
        EXPECT_FALSE(status().contains(QLatin1String("DataArrival")));
    }
}

TEST_F(Dispatch, AFailureLineNamesTheValueAndTheReply)
{
    // The offset replies use six-character fields; with AICount 2 the second field here has only
    // five, so the line names channel 1 and quotes the reply as sent.
    s.AICount[1] = 2;
    reply(QStringLiteral("529"), QStringLiteral("    55    5"));
    EXPECT_EQ(status(), kTime + "3500 DataArrival the offset of slot 1 channel 1: \"    55    5\" is cut or no "
                                "valid value; nothing stored");
    // A refused SetFilter names the FIFO count in its line.
    reply(QStringLiteral("SetFilter"), QStringLiteral("-1"));
    EXPECT_EQ(status(), kTime + "3500 DataArrival the FIFO count: refused (\"-1\"); nothing stored");
}

} // namespace
