// Settings files against the files under data/settings/, written by hand from the format's
// tables (one per family and per version gate): loading each into a fresh state gives the state
// below, and saving that state gives the file's bytes. Then the load and save commands: files
// that do not fit the state shown, bad keys, failed saves, exports and the COM part's port list.
#include "core/io_tables/tag_file.h"
#include "support/file_bytes.h"
#include "support/golden_settings.h"
#include "support/writable_state.h"
#include "core/files/settings_file.h"
#include "core/app/load_default.h"

#include "core/catalogue/address_layout.h"
#include "core/catalogue/range_texts.h"
#include "core/files/mapping_export.h"
#include "core/app/controller_events.h"
#include "core/mapping/address_mapping.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/files/settings_file_check.h"
#include "core/modbus/request_handles.h"
#include "core/watchdog/watchdog_results.h"
#include "core/platform/text_files.h"
#include "support/test_address.h"
#include "support/core_fixture.h"
#include "support/saved_settings.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

using namespace rigwell;
using state::ControllerState;
using state::Integer;

// GoogleTest calls a PrintTo overload for the operand's type when it prints a failing assertion's
// values; this one shows a QString as its text between double quotes instead of as raw bytes.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Lets a QString be streamed straight into an assertion's failure message, as the tests below do
// with lastError() and status texts.
std::ostream &operator<<(std::ostream &os, const QString &text)
{
    return os << text.toStdString();
}

namespace {

using rigwell::testing::readFile;
using rigwell::testing::writeFile;

// A golden file as the program writes it: the program's caption in place of @VERSION@.
QByteArray golden(const char *name)
{
    // Every expected file's bytes come through here, so the loads and the byte comparisons of
    // saved files all work from the same text.
    return rigwell::testing::goldenSettings(QLatin1String(name));
}

// Version captions as a controller reports them, used by the set-ups below as their Modbus or I/O
// library versions; state::VersionNumber reduces a caption to the number the version gates
// compare, so v1.6.5 gives 165, as the COM test further down checks.
const char *const kMv176 = "v1.7.6 [Aug 28 2024]";
const char *const kIo176 = "v1.7.6 [Jul 01 2024]";
const char *const kMv165 = "v1.6.5 [Jun 06 2022]";
const char *const kIo155 = "v1.5.5 [Mar 03 2020]";

// Builds the [Config]-level identity that every slot-controller set-up shares. It starts from
// readAsZero, so each value the set-up does not name afterwards is known and 0, which is what
// expectFileState accepts for channels a file does not hold.
void identity(ControllerState &s, const char *caption, int totalSlot, const char *modbus, const char *io)
{
    rigwell::testing::readAsZero(s);
    s.ControllerCaption = QLatin1String(caption);
    s.TotalSlot = Integer(totalSlot);
    s.ConnectedAddress = rigwell::testing::ipAddress("192.168.0.5");
    s.ControllerAlias = QStringLiteral("Line 4");
    s.ModbusLibVersion = QLatin1String(modbus);
    // Both numbers are derived from the captions just set, so the version gates the reader and
    // writer test on the numbers cannot disagree with the caption text the file holds.
    s.ModbusLibVersionNum = Integer(state::VersionNumber(s.ModbusLibVersion));
    s.IOLibVersion = QLatin1String(io);
    s.IOLibVersionNum = Integer(state::VersionNumber(s.IOLibVersion));
    s.OSVersion = QStringLiteral("v2.1.0");
    s.PortlaneLibVersion = QStringLiteral("v1.0.3");
    s.TCPIPLibVersion = QStringLiteral("v1.2.0 [Mar 03 2023]");
    s.AIFilterFIFO = 4;
    // A controller whose whitelist was read empty.
    for (std::size_t row = 0; s.IOLibVersionNum >= state::version::kIoWhitelistFilterWatchdogMs && row < state::kIpFilterRows;
         ++row) {
        s.IPFilterStart[row] = QString();
        s.IPFilterEnd[row] = QString();
        s.IPFilterEnable[row] = 0;
    }
}

// The watchdog block as a read of it leaves it (the time alone given here).
void watchdogRead(ControllerState &s, const QString &time)
{
    // Only the time comes from the caller; the other three texts are emptied, matching a golden
    // file that holds WDT alone.
    s.WDTText = time;
    s.WDTEventCountText = QString();
    s.CPUStatusText = QString();
    s.CPUResetEventsText = QString();
}

// Sets only channel 0's range code; code0 defaults to 0 for modules whose codes analogCodes fills
// afterwards or that keep none.
void module(ControllerState &s, int slot, const char *model, Integer code0 = 0)
{
    s.SlotPresent[slot] = true;
    s.ModuleName[slot] = QLatin1String(model);
    s.SlotRec[slot].RangeCode[0] = code0;
}

void whitelist(ControllerState &s)
{
    // Six entries each, and the loop below reads one per row for all kIpFilterRows rows, so it
    // relies on the table having six rows; only row 0 ends up enabled.
    const char *const starts[] = {"192.168.0.1", "10.0.0.1", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"};
    const char *const ends[] = {"192.168.0.99", "10.0.0.2", "0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0"};
    for (std::size_t row = 0; row < state::kIpFilterRows; ++row) {
        s.IPFilterStart[row] = QLatin1String(starts[row]);
        s.IPFilterEnd[row] = QLatin1String(ends[row]);
        s.IPFilterEnable[row] = Integer(row == 0 ? 1 : 0);
    }
}

// The port is the COM number as written in a [COMn] section; every caller passes 1 upwards, so
// index 0 of the COM arrays is never set here.
void comPort(ControllerState &s, int port, Integer mode, std::uint16_t timeout, std::uint32_t baud, Integer data,
             Integer parity, Integer stop)
{
    s.COMEnableMode[port] = mode;
    s.COMTimeout[port] = timeout;
    s.COMBaudrate[port] = baud;
    s.COMDataBit[port] = data;
    s.COMParity[port] = parity;
    s.COMStopBit[port] = stop;
}

void analogCodes(ControllerState &s, int slot, std::initializer_list<Integer> codes)
{
    // Codes go to channels 0, 1, 2 and on in list order; later channels keep what they held
    // before.
    int ch = 0;
    for (Integer code : codes)
        s.SlotRec[slot].RangeCode[ch++] = code;
}

// --- The golden files ----------------------------------------------------------------------

struct GoldenCase
{
    // The name under the golden folder, also used as the name of each test's copy of it.
    const char *file;
    void (*setup)(ControllerState &);        // the state the file stands for
    void (*saveOnly)(ControllerState &);     // what the file holds but a load does not restore
    bool gateway = false;                    // the gateway's file (COM part alone)
};

// Both libraries at 1.7.6, so this file holds the whitelist rows and, in the same file, the COM
// part; slot 1 is left empty.
void digital176(ControllerState &s)
{
    identity(s, "Q-3431  NetID=1  Alias=Line 4", 4, kMv176, kIo176);
    whitelist(s);
    module(s, 0, "34054", 0x40);
    s.ChannelEnable[0][0] = s.ChannelEnable[0][3] = 1;
    s.DOSafeValue[0][0] = 1;
    s.DOPowerOnValue[0][1] = s.DOPowerOnValue[0][7] = 1;
    module(s, 2, "34040", 0x40);
    s.ChannelEnable[2][5] = s.ChannelEnable[2][20] = s.ChannelEnable[2][31] = 1;
    module(s, 3, "3550", 0x40);
    s.DIOConfig[3] = 0xFF;
    s.DOPowerOnValue[3][2] = 1;
    s.DOSafeValue[3][7] = 1;
    // The COM part.
    s.ControllerName = QStringLiteral("Q-3431");
    s.SettingsLibVersionNum = 176;
    s.NetID = 1;
    s.TotalCOMPort = 2;
    s.StationPerCOMPort = 10;
    comPort(s, 1, 3, 200, 115200, 8, 0, 1);
    comPort(s, 2, 1, 500, 9600, 7, 2, 2);
}

void digital150(ControllerState &s)
{
    // Modbus 1.5.0 and I/O 1.6.2: below both the COM gate and the whitelist gate, so the file has
    // neither a COM part nor whitelist values a load would read.
    identity(s, "Q-3431  NetID=2", 4, "v1.5.0 [Jan 10 2020]", "v1.6.2 [Feb 02 2021]");
    module(s, 0, "34054", 0x40);
    s.ChannelEnable[0][15] = 1;
    s.DOPowerOnValue[0][4] = s.DOSafeValue[0][4] = 1;
    module(s, 1, "3552", 0x40);
    module(s, 2, "3550", 0x40);
    s.DIOConfig[2] = 0xF;
    s.DOPowerOnValue[2][11] = 1;
}

void gates149(ControllerState &s)
{
    // Slots 1 to 3 are placed with a channel-0 code of 0; the analog slots then get their four
    // codes and a few offsets, the rest staying the 0 readAsZero gave them.
    identity(s, "Q-3431  NetID=1", 4, "v1.4.9 [Jan 10 2019]", "v1.5.4 [Feb 02 2019]");
    module(s, 0, "34054", 0x40);
    module(s, 1, "3550");
    module(s, 2, "34024");
    analogCodes(s, 2, {0x30, 0x31, 0x32, 0x30});
    s.AIOffset[2][2] = 7;
    module(s, 3, "34013");
    analogCodes(s, 3, {0x0E, 0x0E, 0x0E, 0x0E});
    s.AIOffset[3][0] = -3;
    s.AIOffset[3][3] = 12;
}

void mixed165(ControllerState &s)
{
    // Slot 0's model carries AI offsets, AO values on channels 6 and 7, a DI enable and DO values
    // at once, so one section exercises every value family of a mixed module.
    identity(s, "Q-3431  NetID=1", 4, kMv165, kIo155);
    module(s, 0, "34026P");
    analogCodes(s, 0, {8, 8, 8, 8, 8, 8, 0x30, 0x32});
    s.AIOffset[0][0] = 5;
    s.AIOffset[0][3] = -2;
    s.AOPowerOnValue[0][6] = 16384;
    s.AOSafeValue[0][6] = -1;
    s.AOPowerOnValue[0][7] = 32767;
    s.AOSafeValue[0][7] = -25536;
    s.ChannelEnable[0][0] = 1;
    s.DOPowerOnValue[0][0] = 1;
    s.DOSafeValue[0][1] = 1;
    module(s, 2, "3526");
    analogCodes(s, 2, {9, 9, 9, 9, 9, 9, 0x31, 0x31});
    s.AOPowerOnValue[2][6] = 100;
    s.AOSafeValue[2][6] = 200;
    s.DOPowerOnValue[2][1] = s.DOSafeValue[2][1] = 1;
}

void analogOutput165(ControllerState &s)
{
    // Slot 1 has eight AO channels with code 0x30, each holding ch and 10*ch, so a swapped or
    // shifted channel shows up as a wrong number.
    identity(s, "Q-3431  NetID=1", 4, kMv165, kIo155);
    module(s, 0, "34024");
    analogCodes(s, 0, {0x30, 0x31, 0x32, 0x30});
    s.AIOffset[0][1] = 1;
    s.AIOffset[0][3] = -1;
    s.AOPowerOnValue[0][0] = 1000;
    s.AOSafeValue[0][1] = 2000;
    s.AOPowerOnValue[0][2] = s.AOSafeValue[0][2] = -1;
    module(s, 1, "3588");
    for (int ch = 0; ch < 8; ++ch) {
        s.SlotRec[1].RangeCode[ch] = 0x30;
        s.AOPowerOnValue[1][ch] = Integer(ch);
        s.AOSafeValue[1][ch] = Integer(10 * ch);
    }
    module(s, 3, "34022");
    analogCodes(s, 3, {0x32, 0x32});
    s.AOPowerOnValue[3][0] = 5;
    s.AOSafeValue[3][0] = 6;
    s.AOPowerOnValue[3][1] = 7;
    s.AOSafeValue[3][1] = 8;
}

void analogInput165(ControllerState &s)
{
    // Channel i of slot 0 holds offset i and of slot 1 offset -i, so a value read into the wrong
    // channel cannot pass unseen.
    identity(s, "Q-3431  NetID=1", 4, kMv165, kIo176);
    module(s, 0, "34017Z-SE");
    for (int ch = 0; ch < 19; ++ch) {
        s.SlotRec[0].RangeCode[ch] = 8;
        s.AIOffset[0][ch] = Integer(ch);
    }
    s.SlotRec[0].RangeCode[19] = 255;   // written "FF", read back as 255
    module(s, 1, "34015");
    for (int ch = 0; ch < 7; ++ch) {
        s.SlotRec[1].RangeCode[ch] = 9;
        s.AIOffset[1][ch] = Integer(-ch);
    }
    module(s, 2, "34017");
    analogCodes(s, 2, {0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x08});
    s.AIOffset[2][7] = 99;
}

void analogInputNeverReported(ControllerState &s)
{
    // Applied only before the save: the -1 saved here is written as the FF that a load reads back
    // as 255, so the load state and the save state differ in this one channel.
    s.SlotRec[0].RangeCode[19] = -1;    // a code the controller did not report
}

void counter165(ControllerState &s)
{
    // TotalSlot is 1 here, so the file holds a single slot section; the per-channel patterns (ch %
    // 2, ch % 3, thresholds at 2 and 4) give each counter field a distinct value per channel.
    identity(s, "Q-3431  NetID=1", 1, kMv165, kIo176);
    module(s, 0, "3584", 0x80);
    const Integer modes[] = {4, 4, 2, 3, 0, 0, 1, 1};
    for (int ch = 0; ch < 8; ++ch) {
        s.ChannelMode[0][ch] = modes[ch];
        s.ChannelXOR[0][ch] = Integer(ch % 2);
        s.LPFStatus[0][ch] = ch < 4 ? 1 : 0;
        s.LPFUs[0][ch] = ch < 2 ? 100 : 2000;
        s.FreqMode[0][ch] = Integer(ch % 3);
    }
}

void encoder165(ControllerState &s)
{
    identity(s, "Q-3431  NetID=1", 4, kMv165, kIo176);
    module(s, 0, "3590");
    analogCodes(s, 0, {0x90, 0x90, 0x90});
    s.ChannelEnable[0][0] = s.ChannelEnable[0][1] = 1;
    // Four axis modes per slot, the last one 0 in both set-ups.
    s.AxisMode[0] = {0, 16, 32, 0};
    module(s, 1, "3593");
    analogCodes(s, 1, {0x90, 0x90, 0x90});
    s.ChannelEnable[1][0] = s.ChannelEnable[1][2] = 1;
    s.AxisMode[1] = {1, 2, 3, 0};
}

void moduleOnly(ControllerState &s)
{
    // Eight slots with only slot 3 present, so slots 0 to 2 and 4 to 7 must load empty.
    identity(s, "Q-3431  NetID=1", 8, kMv165, kIo176);
    module(s, 3, "34082");
}

void moduleOnlyCounterMode(ControllerState &s)
{
    // A load cannot restore it, so it is set only on the save side; the file bytes are the same
    // with or without it.
    s.SlotRec[3].RangeCode[0] = 0x50;   // the 34082's counter mode is not kept in the file
}

void gateway(ControllerState &s)
{
    // No identity() here: a gateway file is the COM part alone, so every other value stays as a
    // default-constructed state leaves it.
    s.ControllerCaption = QStringLiteral("Q-4988E  NetID=3");
    s.ControllerName = QStringLiteral("Q-4988E");
    s.ConnectedAddress = rigwell::testing::ipAddress("192.168.0.7");
    s.ModbusLibVersion = QStringLiteral("v1.7.5 [May 05 2024]");
    s.SettingsLibVersionNum = 175;
    s.OSVersion = QStringLiteral("v2.1.0");
    s.PortlaneLibVersion = QStringLiteral("v1.0.3");
    s.TCPIPLibVersion = QStringLiteral("v1.2.0 [Mar 03 2023]");
    s.NetID = 3;
    s.TotalCOMPort = 4;
    s.StationPerCOMPort = 16;
    comPort(s, 1, 1, 200, 9600, 8, 0, 1);
    comPort(s, 2, 7, 300, 19200, 8, 1, 1);
    comPort(s, 3, 3, 200, 115200, 7, 2, 2);
    // 65535 is the largest value COMTimeout's 16-bit type holds; the failure test below shows
    // 70000 refused.
    comPort(s, 4, 0, 65535, 4800, 8, 0, 1);
}

// saveOnly for cases whose load restores everything the save writes.
void nothing(ControllerState &) {}

const GoldenCase kGoldenCases[] = {
    {"digital_m176_io176.ini", digital176, nothing},
    {"digital_m150_io162.ini", digital150, whitelist},   // written below I/O 1.7.0, not read
    {"gates_m149_io154.ini", gates149, nothing},
    {"mixed_m165_io155.ini", mixed165, nothing},
    {"analog_output_m165_io155.ini", analogOutput165, nothing},
    {"analog_input_m165_io176.ini", analogInput165, analogInputNeverReported},
    {"counter_m165_io176.ini", counter165, nothing},
    {"encoder_m165_io176.ini", encoder165, nothing},
    {"module_only_m165_io176.ini", moduleOnly, moduleOnlyCounterMode},
    {"gateway.ini", gateway, nothing, true},
};

// Everything a settings file sets.
void expectFileState(const ControllerState &a, const ControllerState &e)
{
// Compares a whole field of the loaded state a with the expected state e and names the field on
// failure; arrays are compared at once, so these fields must match in every element, known or not.
#define SAME(field) EXPECT_EQ(a.field, e.field) << #field
    SAME(TotalSlot);
    SAME(ConnectedAddress);
    SAME(ControllerAlias);
    SAME(ControllerCaption);
    SAME(ControllerName);
    SAME(ModbusLibVersion);
    SAME(ModbusLibVersionNum);
    SAME(SettingsLibVersionNum);
    SAME(IOLibVersion);
    SAME(IOLibVersionNum);
    SAME(OSVersion);
    SAME(PortlaneLibVersion);
    SAME(TCPIPLibVersion);
    SAME(AIFilterFIFO);
    SAME(IPFilterStart);
    SAME(IPFilterEnd);
    SAME(IPFilterEnable);
    SAME(NetID);
    SAME(TotalCOMPort);
    SAME(StationPerCOMPort);
    SAME(COMEnableMode);
    SAME(COMTimeout);
    SAME(COMBaudrate);
    SAME(COMDataBit);
    SAME(COMParity);
    SAME(COMStopBit);
    SAME(WDTText);
    SAME(WDTEventCountText);
    SAME(CPUStatusText);
    SAME(CPUResetEventsText);
    SAME(SlotPresent);
    SAME(ModuleName);
    // Per-slot channel values are compared by the looser rule below; SCOPED_TRACE adds the slot to
    // every failure inside the loop.
    for (int slot = 0; slot < state::kSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        // A file holds the values of its module's channels: those load known and as saved; the
        // rest stay unknown (the set-ups read them as 0).
#define SAME_HELD(field)                                                                                          \
    for (std::size_t ch = 0; ch < a.field.size(); ++ch)                                                           \
        EXPECT_TRUE(a.field[ch].known() ? a.field[ch] == e.field[ch] : e.field[ch].valueOr(0) == 0)               \
            << #field << " channel " << ch << ": " << state::valueText(a.field[ch]).toStdString() << " loaded, "  \
            << state::valueText(e.field[ch]).toStdString() << " set up"
        // For example a four-channel module loads channels 0 to 3 known, and they must equal the
        // set-up; channel 5 stays unknown, and passes because the set-up has it as readAsZero's 0
        // (or unknown, since valueOr(0) gives 0 then too).
        SAME_HELD(SlotRec[slot].RangeCode);
        SAME_HELD(AIOffset[slot]);
        SAME_HELD(ChannelEnable[slot]);
        SAME_HELD(DOPowerOnValue[slot]);
        SAME_HELD(DOSafeValue[slot]);
        SAME_HELD(AOPowerOnValue[slot]);
        SAME_HELD(AOSafeValue[slot]);
        SAME_HELD(ChannelMode[slot]);
        SAME_HELD(ChannelXOR[slot]);
        SAME_HELD(LPFStatus[slot]);
        SAME_HELD(LPFUs[slot]);
        SAME_HELD(FreqMode[slot]);
        SAME_HELD(AxisMode[slot]);
#undef SAME_HELD
        // DIOConfig is one value per slot, not a channel array, so it is checked outside SAME_HELD
        // by the same rule.
        EXPECT_TRUE(a.DIOConfig[slot].known() ? a.DIOConfig[slot] == e.DIOConfig[slot] : e.DIOConfig[slot].valueOr(0) == 0)
            << "DIOConfig";
    }
#undef SAME
}

class SettingsFileTest : public ::testing::Test
{
protected:
    SettingsFileTest()
    {
        catalogue::fillRangeText(ctx.session.RangeText);
        ctx.session.ControllerType = state::kTypeSlotController;
        ctx.session.CommunicationMode = state::kModeOffline; // rebuilds read nothing back
        // Both operations are replaced by recorders owned by this fixture, so a test can assert
        // which of them a command ran and in what order; the rebuild still runs the real mapping
        // so a load leaves counts such as DOTotal.
        ctx.operations.cmdDisconnect_Click.set(this, [this] { calls << QStringLiteral("cmdDisconnect_Click"); });
        ctx.operations.RebuildAddressMapping.set(this, [this] {
            calls << QStringLiteral("RebuildAddressMapping");
            mapping.RebuildAddressMapping();
        });
    }
    ~SettingsFileTest() override
    {
        // Drops the recorders registered under this fixture, so no operation can call back into a
        // fixture being destroyed.
        ctx.operations.cmdDisconnect_Click.clear(this);
        ctx.operations.RebuildAddressMapping.clear(this);
    }

    QString path(const QString &name) const { return fixture.dir.filePath(name); }
    // The golden file copied into the test folder, ready to load.
    QString goldenCopy(const char *name)
    {
        const QString copy = path(QStringLiteral("MyProject/") + QLatin1String(name));
        writeFile(copy, golden(name));
        return copy;
    }
    bool hasComPart() const
    {
        // The same rule the loads use: a gateway always has a COM part, a slot controller only
        // from the Modbus library's COM gate on.
        return ctx.session.ControllerType == state::kTypeGateway
               || s.ModbusLibVersionNum >= state::version::kModbusComSettingsOnSlotController;
    }

    // Members are built in declaration order: the core fixture, then references into it, then
    // link, mapping, exports and file, each taking the ones above it; moving one up would hand a
    // constructor an unbuilt object.
    rigwell::testing::CoreFixture fixture;
    CoreContext &ctx = *fixture.core;
    ControllerState &s = rigwell::testing::writable(ctx);
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink link{ctx};
    mapping::AddressMapping mapping{ctx, tables, link};
    files::MappingExport exports{ctx, mapping};
    // The loader shares the link's watchdog results, which later tests read after a load and which
    // a save writes back.
    files::SettingsFile file{ctx, link.watchdog(), exports};
    QStringList calls;
};

TEST_F(SettingsFileTest, GoldenFilesLoadIntoTheirState)
{
    for (const GoldenCase &c : kGoldenCases) {
        SCOPED_TRACE(c.file);
        // A new core per case with its own link, tables, mapping, exports and loader, so nothing
        // of an earlier file can carry into the next comparison; the fixture's own members are not
        // used here.
        rigwell::testing::CoreFixture fresh;
        CoreContext &freshCtx = *fresh.core;
        link_ethernet::ModbusTcpLink freshLink{freshCtx};
        io_tables::IoTables freshTables;
        mapping::AddressMapping freshMapping{freshCtx, freshTables, freshLink};
        files::MappingExport freshExports{freshCtx, freshMapping};
        files::SettingsFile loader{freshCtx, freshLink.watchdog(), freshExports};

        ControllerState expected;
        c.setup(expected);
        if (!c.gateway)
            watchdogRead(expected, QStringLiteral("30"));
        // The controller type is set before the load because it decides which part of the file is
        // read.
        freshCtx.session.ControllerType = c.gateway ? state::kTypeGateway : state::kTypeSlotController;

        const QString copy = fresh.dir.filePath(QLatin1String(c.file));
        writeFile(copy, golden(c.file));
        if (!c.gateway)
            loader.LoadProjectFile(copy);
        // Whether a slot controller's file has a COM part is judged from the Modbus version the
        // main load has just read into the fresh state.
        if (c.gateway
            || freshCtx.state.ModbusLibVersionNum >= state::version::kModbusComSettingsOnSlotController)
            loader.LoadProjectCOMSettings(copy);
        expectFileState(freshCtx.state, expected);
        // A refused or partly read file leaves a status text naming the settings file; a golden
        // file must load without one.
        EXPECT_FALSE(freshCtx.status.text().contains(QStringLiteral("Settings file"))) << freshCtx.status.text();
    }
}

TEST_F(SettingsFileTest, StatesSaveAsTheGoldenBytes)
{
    for (const GoldenCase &c : kGoldenCases) {
        SCOPED_TRACE(c.file);
        // The fixture's own state is reset and refilled per case, so the writer sees exactly setup
        // plus saveOnly and nothing left from the previous case.
        s = ControllerState();
        catalogue::fillRangeText(ctx.session.RangeText);
        ctx.session.ControllerType = c.gateway ? state::kTypeGateway : state::kTypeSlotController;
        c.setup(s);
        c.saveOnly(s);
        // Typed after the Connect: the box names no controller.
        ctx.session.IPText = QStringLiteral("10.9.9.9");
        watchdogRead(s, QStringLiteral("30"));
        catalogue::computeAddressLayout(s); // the counts per slot the writer goes by

        files::SettingsFileWriter writer(ctx);
        const QString out = path(QLatin1String(c.file));
        QFile::remove(out);
        // A gateway writes the COM part alone; a slot controller writes the main part and then,
        // when it has one, the COM part into the same path.
        if (ctx.session.ControllerType == state::kTypeGateway) {
            ASSERT_TRUE(writer.SaveProjectCOMSettings(out)) << writer.lastError().toStdString();
        } else {
            ASSERT_TRUE(writer.SaveProjectFile(out)) << writer.lastError().toStdString();
            if (hasComPart()) {
                ASSERT_TRUE(writer.SaveProjectCOMSettings(out)) << writer.lastError().toStdString();
            }
        }
        EXPECT_EQ(readFile(out).toStdString(), golden(c.file).toStdString());
        EXPECT_EQ(ctx.iniFile.FileName(), out); // later single-key readers read the saved file

        // A save writes every part of the kind at once.
        int writes = 0;
        // Counts each file write while still writing through the atomic writer, so the bytes on
        // disk can be compared afterwards.
        ctx.iniFile.setFileWriter([&writes](const QString &p, const QByteArray &bytes, QString *error) {
            ++writes;
            return platform::writeFileAtomically(p, bytes, error);
        });
        QFile::remove(out);
        // saveSettings must produce the same bytes as the two separate saves above, in a single
        // write.
        ASSERT_TRUE(writer.saveSettings(out)) << writer.lastError().toStdString();
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(readFile(out).toStdString(), golden(c.file).toStdString());
        // An empty writer restores the default, so the next case's saves are not counted by this
        // case's lambda.
        ctx.iniFile.setFileWriter({});
    }
}

// Loaded and saved again, each file comes back byte for byte (the one file below the whitelist's
// I/O library excepted: its whitelist keys are not read, so they are saved empty).
TEST_F(SettingsFileTest, GoldenFilesRoundTripByteForByte)
{
    for (const GoldenCase &c : kGoldenCases) {
        // The case is recognised by its saveOnly function pointer; its whitelist keys would be
        // saved empty, so its bytes could not match.
        if (c.saveOnly == whitelist)
            continue;
        SCOPED_TRACE(c.file);
        rigwell::testing::CoreFixture fresh;
        CoreContext &freshCtx = *fresh.core;
        catalogue::fillRangeText(freshCtx.session.RangeText);
        freshCtx.session.CommunicationMode = state::kModeOffline;
        link_ethernet::ModbusTcpLink freshLink{freshCtx};
        io_tables::IoTables freshTables;
        mapping::AddressMapping freshMapping{freshCtx, freshTables, freshLink};
        files::MappingExport freshExports{freshCtx, freshMapping};
        files::SettingsFile loader{freshCtx, freshLink.watchdog(), freshExports};

        freshCtx.session.ControllerType = c.gateway ? state::kTypeGateway : state::kTypeSlotController;
        const QString copy = fresh.dir.filePath(QStringLiteral("MyProject/") + QLatin1String(c.file));
        writeFile(copy, golden(c.file));
        // Loading through the menu runs the whole load command (main part, COM part, mode change),
        // as a user's load does.
        fresh.prompter.queueFile(copy);
        loader.mnuFileLoad_Click();
        const QString out = fresh.dir.filePath(QStringLiteral("again.ini"));
        // The save goes through the same SettingsFile that loaded, so its output holds only what
        // the load put into the fresh state.
        ASSERT_TRUE(loader.saveSettings(out)) << loader.lastError().toStdString();
        EXPECT_EQ(readFile(out).toStdString(), golden(c.file).toStdString());
    }
}

TEST_F(SettingsFileTest, KeysAreMatchedWithoutRegardToCase)
{
    ASSERT_TRUE(file.loadFile(goldenCopy("digital_m176_io176.ini")));
    // The state as the golden file loads it with correct spelling; the mixed-case copy must load
    // to the same.
    const ControllerState expected = s;
    s = ControllerState();
    QByteArray mixed = golden("digital_m176_io176.ini");
    mixed.replace("[Config]", "[CONFIG]").replace("[Slot0]", "[slot0]").replace("Module=", "module=");
    // The first replacement differs from its key only in the case of one letter, so these lines
    // show key lookup ignoring case, not a second spelling being accepted.
    mixed.replace("DO_PowerONValue_", "DO_PowerOnValue_").replace("DO_SafeValue_", "do_safevalue_");
    const QString f = path(QStringLiteral("case.ini"));
    writeFile(f, mixed);
    ASSERT_TRUE(file.loadFile(f)) << fixture.prompter.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(s.ModuleName[0], QStringLiteral("34054"));
    expectFileState(s, expected);
}

TEST_F(SettingsFileTest, FourSlotFileOverEightSlotsReplacesEverySlotAndShowsFourButtons)
{
    // An eight-slot state with modules in slots 5 and 6, which must all be gone after the
    // four-slot file loads.
    s.TotalSlot = 8;
    module(s, 5, "3552", 0x40);
    module(s, 6, "34017");
    s.AIOffset[6][0] = 42;
    QSignalSpy shown(&ctx.events, &app::ControllerEvents::slotButtonsShown);
    QSignalSpy chosen(&ctx.events, &app::ControllerEvents::slotChosen);

    // The file replaces the state whole: nothing of the eight slots shown before stays, and with no
    // module in slots 0 to 3 no slot is chosen.
    const QString f = path(QStringLiteral("MyProject/four.ini"));
    writeFile(f, rigwell::testing::wholeMainConfig(
                     {{"TotalSlot", "4"}, {"Modbus Version", "v1.6.5"}, {"I/O Scan Version", "v1.7.6"}}));
    fixture.prompter.queueFile(f);
    file.mnuFileLoad_Click();

    EXPECT_EQ(s.TotalSlot, 4);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0][0].toInt(), 4);
    EXPECT_FALSE(s.SlotPresent[5]);
    EXPECT_EQ(s.ModuleName[6], QString());
    // Slot 6's offset is not just zeroed but unknown again, as for any value the new file does not
    // hold.
    EXPECT_FALSE(s.AIOffset[6][0].known());
    EXPECT_EQ(chosen.size(), 0);
}

TEST_F(SettingsFileTest, LoadOfAFileWithOnlySlotSevenChoosesSlotSeven)
{
    module(s, 0, "3552", 0x40);
    QSignalSpy chosen(&ctx.events, &app::ControllerEvents::slotChosen);
    QSignalSpy mode(&ctx.events, &app::ControllerEvents::communicationModeShown);
    QSignalSpy configText(&ctx.events, &app::ControllerEvents::configTextButtonVisible);
    const QString f = path(QStringLiteral("MyProject/seven.ini"));
    writeFile(f, rigwell::testing::wholeMainConfig(
                     {{"TotalSlot", "8"}, {"Modbus Version", "v1.6.5"}, {"I/O Scan Version", "v1.7.6"}})
                     + "[Slot7]\r\nModule=3552\r\nRangeCode_0=40\r\n");
    // On line before the load, so the load has to close the link first.
    ctx.session.Online = 1;
    fixture.prompter.queueFile(f);
    file.mnuFileLoad_Click();

    // The disconnect must come before the rebuild, so the mapping is rebuilt from the file's state
    // with no link open.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("cmdDisconnect_Click"), QStringLiteral("RebuildAddressMapping")}));
    EXPECT_FALSE(s.SlotPresent[0]);
    EXPECT_EQ(s.ModuleName[0], QString());
    EXPECT_EQ(s.ModuleName[7], QStringLiteral("3552"));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 7);
    EXPECT_EQ(ctx.session.Online, 0);
    EXPECT_EQ(ctx.session.CommunicationMode, state::kModeOfflineFile);
    ASSERT_FALSE(mode.isEmpty());
    EXPECT_EQ(mode.last()[2].toString(), f); // the tool tip
    // The config-text button is hidden while the file loads and shown once the load has finished.
    ASSERT_EQ(configText.size(), 2);
    EXPECT_FALSE(configText[0][0].toBool());
    EXPECT_TRUE(configText[1][0].toBool());
    EXPECT_EQ(file.configTextPath(), f);
    EXPECT_EQ(s.DOTotal, 1); // rebuilt from the file: the update-time reset coil alone
}

TEST_F(SettingsFileTest, FileWithoutIoScanVersionHidesTheNewerControlsAndReadsNoDoValues)
{
    // The state starts at the whitelist's I/O library, so the checks below show the load replacing
    // the number rather than keeping it.
    s.IOLibVersionNum = 176;
    QSignalSpy watchdog(&ctx.events, &app::ControllerEvents::watchdogButtonEnabled);
    QSignalSpy whitelistButton(&ctx.events, &app::ControllerEvents::ipFilterButtonVisible);
    const QString f = path(QStringLiteral("old.ini"));
    // An earlier version's file: no I/O Scan Version line at all.
    QByteArray config = rigwell::testing::wholeMainConfig(
        {{"TotalSlot", "4"}, {"Modbus Version", "v1.5.0"}, {"IPFilterStart0", "1.2.3.4"}});
    // The default [Config] holds an empty I/O Scan Version line; removing it makes the file one
    // without the key at all.
    config.replace("I/O Scan Version=\r\n", "");
    QByteArray counters;
    for (int ch = 0; ch < 16; ++ch)
        counters += "34K_DI_Counter_Enable_" + QByteArray::number(ch) + "=0\r\n";
    QByteArray analog = "[Slot1]\r\nModule=34017\r\n";
    for (int ch = 0; ch < 8; ++ch)
        analog += QStringLiteral("RangeCode_%1=08\r\nComment_%1=\r\nOffset_%1=%2\r\n").arg(ch).arg(ch == 0 ? 3 : 0).toUtf8();
    // Slot 0 is a digital module that also carries Offset_0=oops; since the rest of the file still
    // loads, a key its module's family does not read is not checked.
    writeFile(f, config + "[Slot0]\r\nModule=34054\r\nRangeCode_0=40\r\nDO_PowerONValue_0=1\r\nOffset_0=oops\r\n"
                     + counters + analog);
    file.LoadProjectFile(f);
    EXPECT_EQ(s.IOLibVersion, QStringLiteral("0.0.0")); // what the Parts give a file without it
    EXPECT_TRUE(ctx.status.text().endsWith(QStringLiteral("0.0.0"))) << ctx.status.text();
    EXPECT_EQ(s.IOLibVersionNum, 0);
    ASSERT_EQ(watchdog.size(), 1);
    EXPECT_FALSE(watchdog[0][0].toBool());
    ASSERT_EQ(whitelistButton.size(), 1);
    EXPECT_FALSE(whitelistButton[0][0].toBool());
    // The file's IPFilterStart0 is ignored below the whitelist gate and the row stays unknown, as
    // does slot 0's DO power-on value.
    EXPECT_FALSE(s.IPFilterStart[0].known());
    EXPECT_FALSE(s.DOPowerOnValue[0][0].known());
    EXPECT_EQ(s.AIOffset[1][0], 3); // the rest of the file is read
    EXPECT_EQ(s.ModbusLibVersionNum, 150);
}

TEST_F(SettingsFileTest, TotalSlotOutOfRangeRefusesTheWholeFile)
{
    s.TotalSlot = 4;
    s.ModuleName[0] = QStringLiteral("34017");
    const QString f = path(QStringLiteral("twelve.ini"));
    // Slot 9 lies beyond any eight-slot controller and [Slot0] is valid, yet neither is taken once
    // TotalSlot is out of range.
    writeFile(f, rigwell::testing::wholeMainConfig({{"TotalSlot", "12"}, {"IP Address", "10.0.0.9"}}) + "[Slot9]\r\nModule=3552\r\n[Slot0]\r\nModule=3552\r\n"
                 "RangeCode_0=40\r\n");
    file.LoadProjectFile(f);
    EXPECT_EQ(s.TotalSlot, 4);
    // Not even the address from the [Config] section is taken: the typed address and the named
    // controller both stay empty.
    EXPECT_EQ(ctx.session.IPText, QString());
    EXPECT_EQ(s.ConnectedAddress, std::nullopt);
    EXPECT_EQ(s.ModuleName[0], QStringLiteral("34017"));
    EXPECT_FALSE(s.SlotPresent[8]);
    EXPECT_TRUE(ctx.status.text().contains(QStringLiteral("TotalSlot"))) << ctx.status.text();
}

// A file names its controller by its `IP Address` read by the one address rule: that address
// binds the tag file and is what a save names. Another spelling of an address ("010.000.000.001",
// which one reader takes for octal) is a bad key: the file is refused whole and the controller
// shown before stays named. A file without an address names none.
TEST_F(SettingsFileTest, FileAddressIsReadByTheOneAddressRule)
{
    const struct
    {
        const char *ip;
        const char *named;   // the address that names the loaded controller, "" for none
        bool refused;
    } cases[] = {
        {"10.0.0.1", "10.0.0.1", false},
        {"010.000.000.001", "10.0.0.77", true},
        {"10.0.0.01", "10.0.0.77", true},
        {"10.0.0", "10.0.0.77", true},
        {"", "", false},
    };
    io_tables::TagFile tags(ctx);
    const QString folder = path(QStringLiteral("tag_setting"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ip);
        s.ConnectedAddress = rigwell::testing::ipAddress("10.0.0.77");
        ASSERT_TRUE(tags.OpenTagFile(s.ConnectedAddress));
        const qsizetype shown = fixture.prompter.messageTexts().size();
        const QString f = path(QStringLiteral("named.ini"));
        writeFile(f, rigwell::testing::wholeMainConfig({{"TotalSlot", "4"}, {"IP Address", c.ip}}));
        file.LoadProjectFile(f);

        const QString named = QLatin1String(c.named);
        EXPECT_EQ(platform::addressText(s.ConnectedAddress), named);
        // The loaded address selects the tag file; a file without an address leaves no tag file
        // bound.
        EXPECT_EQ(ctx.iniTemp.FileName(), named.isEmpty() ? QString() : folder + u'/' + named + QStringLiteral(".ini"));
        QStringList expectedFiles{QStringLiteral("10.0.0.77.ini")};
        if (!named.isEmpty() && !c.refused)
            expectedFiles.prepend(named + QStringLiteral(".ini"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expectedFiles);
        const QStringList messages = fixture.prompter.messageTexts().mid(shown);
        if (c.refused) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains(QStringLiteral("IP Address = \"%1\" is not an IP address")
                                                 .arg(QLatin1String(c.ip))))
                << messages[0].toStdString();
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
        }
        QFile::remove(folder + QStringLiteral("/10.0.0.1.ini"));
    }
}

TEST_F(SettingsFileTest, BadSlotKeyRefusesTheWholeFile)
{
    s.TotalSlot = 4;
    s.AIOffset[1][0] = 11;
    const QString f = path(QStringLiteral("bad.ini"));
    QByteArray text = rigwell::testing::wholeMainConfig({{"TotalSlot", "4"}, {"I/O Scan Version", "v1.7.6"}})
                      + "[Slot1]\r\nModule=34013\r\n";
    for (int ch = 0; ch < 4; ++ch)
        text += QStringLiteral("RangeCode_%1=0E\r\nComment_%1=\r\nOffset_%1=%2\r\n").arg(ch).arg(ch == 1 ? "x7" : "5").toUtf8();
    text += "[Slot2]\r\nModule=34013\r\n";
    // Slot 2 comes after the bad key and is valid in itself, with offset ch for channel ch.
    for (int ch = 0; ch < 4; ++ch)
        text += QStringLiteral("RangeCode_%1=0F\r\nComment_%1=\r\nOffset_%1=%1\r\n").arg(ch).toUtf8();
    writeFile(f, text);
    file.LoadProjectFile(f);
    EXPECT_EQ(s.ModuleName[1], QString());
    EXPECT_EQ(s.AIOffset[1][0], 11);
    // Nothing of slot 2 is applied although it is valid: the whole file is checked before any of
    // it changes the state.
    EXPECT_FALSE(s.SlotRec[2].RangeCode[3].known());
    EXPECT_FALSE(s.AIOffset[2][3].known());
    EXPECT_TRUE(ctx.status.text().contains(QStringLiteral("Offset_1 = \"x7\" of [Slot1]"))) << ctx.status.text();
}

TEST_F(SettingsFileTest, RangeCodesThatIndexNoTextAreBadKeys)
{
    const QString f = path(QStringLiteral("code.ini"));
    // Channel 0 has the code 1FF; the status text must name its key, and the code stays unknown.
    writeFile(f, rigwell::testing::wholeMainConfig({{"TotalSlot", "1"}})
                     + "[Slot0]\r\nModule=34022\r\nRangeCode_0=1FF\r\nComment_0=\r\nOffset_0=0\r\n"
                       "RangeCode_1=00\r\nComment_1=\r\nOffset_1=0\r\n");
    file.LoadProjectFile(f);
    EXPECT_FALSE(s.SlotRec[0].RangeCode[0].known());
    EXPECT_TRUE(ctx.status.text().contains(QStringLiteral("RangeCode_0"))) << ctx.status.text();
}

// A [COMn] section with every key a save writes.
QByteArray comSection(int port, int baud = 9600)
{
    // Gives 9600 baud unless told otherwise, so sections differ only where a test passes another
    // rate.
    return QStringLiteral("[COM%1]\r\nEnableMode=0\r\nTimeout=200\r\nBaudrate=%2\r\nDataBit=8\r\nParity=0\r\nStopBit=1\r\n")
        .arg(port)
        .arg(baud)
        .toUtf8();
}

TEST_F(SettingsFileTest, ComPartListsThePortsAndLeavesOutComTwoWithoutIt)
{
    QSignalSpy list(&ctx.events, &app::ControllerEvents::comPortListShown);
    QSignalSpy comButton(&ctx.events, &app::ControllerEvents::comPortSettingButtonEnabled);
    QSignalSpy writes(&ctx.events, &app::ControllerEvents::settingsWriteEnabled);
    // A 1.6.6 file with three ports at 9600, 19200 and 38400 baud and the controller name as
    // given.
    const auto file3431 = [](const QByteArray &controller) {
        return rigwell::testing::wholeMainConfig({{"Controller", controller},
                                                  {"TotalSlot", "0"},
                                                  {"NetID", "4"},
                                                  {"TotalCOMPort", "3"},
                                                  {"Modbus Version", "v1.6.6"},
                                                  {"StationPerCOMPort", "5"}})
               + comSection(1) + comSection(2, 19200) + comSection(3, 38400);
    };
    const QString f = path(QStringLiteral("com.ini"));
    writeFile(f, file3431("Q-3431  NetID=4"));
    file.LoadProjectCOMSettings(f);
    ASSERT_EQ(list.size(), 1);
    // A controller whose name does not start with qN has no user COM2, so COM2 is left out of the
    // list while its section is still in the file.
    EXPECT_EQ(list[0][0].toStringList(), (QStringList{"COM1", "COM3"}));
    EXPECT_EQ(list[0][2].toInt(), 1); // the last port stays chosen
    EXPECT_EQ(s.COMBaudrate[3], 38400u);
    EXPECT_EQ(s.ControllerName, QStringLiteral("Q-3431"));
    EXPECT_EQ(s.NetID, 4);
    ASSERT_EQ(comButton.size(), 1);
    EXPECT_TRUE(comButton[0][0].toBool());
    ASSERT_EQ(writes.size(), 1);
    // Loading the COM part turns the settings-write control off.
    EXPECT_FALSE(writes[0][0].toBool());

    // A controller named "qN..." has a user COM2.
    writeFile(f, file3431("qN-3431"));
    // LoadProjectFile of a 1.6.6 file shows the port list again, now with COM2 since the name
    // starts with qN.
    file.LoadProjectFile(f);
    EXPECT_TRUE(s.COM2Available);
    EXPECT_EQ(list.last()[0].toStringList(), (QStringList{"COM1", "COM2", "COM3"}));
}

// Below Modbus library 1.6.6 a slot controller keeps no COM settings: a file of one is read
// without its COM part, and the COM button stays off.
TEST_F(SettingsFileTest, ComPartBelowModbusLibrary166IsNotRead)
{
    QSignalSpy comButton(&ctx.events, &app::ControllerEvents::comPortSettingButtonEnabled);
    const QString f = path(QStringLiteral("com165.ini"));
    writeFile(f, rigwell::testing::wholeMainConfig({{"Controller", "Q-3431"},
                                                    {"TotalSlot", "0"},
                                                    {"TotalCOMPort", "1"},
                                                    {"Modbus Version", "v1.6.5"}})
                     + "[COM1]\r\nEnableMode=3\r\n");
    file.LoadProjectCOMSettings(f);
    EXPECT_EQ(s.ModbusLibVersionNum, 165);
    ASSERT_EQ(comButton.size(), 1);
    EXPECT_FALSE(comButton[0][0].toBool());
    // The file's port count of 1 and EnableMode of 3 are both ignored.
    EXPECT_EQ(s.TotalCOMPort, 0);
    EXPECT_EQ(s.COMEnableMode[1], 0);
}

// A gateway's COM part with a bad key anywhere is refused whole, the key named; what was shown
// before stays. More ports than the table holds: eight are read.
TEST_F(SettingsFileTest, ComPartFailuresRefuseTheWholeFileNamingTheKey)
{
    ctx.session.ControllerType = state::kTypeGateway;
    s.ControllerAlias = QStringLiteral("Before");
    s.StationPerCOMPort = 2;
    const QString f = path(QStringLiteral("com.ini"));
    const auto gatewayFile = [](const QByteArray &controller, const QByteArray &ports) {
        return rigwell::testing::wholeMainConfig({{"Controller", controller},
                                                  {"NetID", "1"},
                                                  {"Modbus Version", "v1.7.0"},
                                                  {"Alias", "Hall"},
                                                  {"StationPerCOMPort", "9"},
                                                  {"TotalCOMPort", ports}});
    };
    // An empty Controller value on a gateway's file.
    writeFile(f, gatewayFile("", "1") + comSection(1));
    file.LoadProjectCOMSettings(f);
    // Without a controller a gateway's file is no settings file: refused in its box.
    ASSERT_FALSE(fixture.prompter.messageTexts().isEmpty());
    EXPECT_TRUE(fixture.prompter.messageTexts().last().contains(QStringLiteral("Controller")))
        << fixture.prompter.messageTexts().last().toStdString();
    EXPECT_EQ(s.ControllerAlias, QStringLiteral("Before"));
    EXPECT_EQ(s.StationPerCOMPort, 2);
    EXPECT_EQ(s.COMBaudrate[1], 0u);

    // The file claims twelve ports but gives sections for eight, port 8 at 1200 baud so the last
    // one read can be seen.
    QByteArray twelve = gatewayFile("Q", "12");
    for (int port = 1; port <= 8; ++port)
        twelve += comSection(port, port == 8 ? 1200 : 9600);
    writeFile(f, twelve);
    file.LoadProjectCOMSettings(f);
    EXPECT_EQ(s.TotalCOMPort, 8);
    EXPECT_EQ(s.COMBaudrate[8], 1200u);
    EXPECT_EQ(s.ControllerAlias, QStringLiteral("Hall"));

    // 70000 does not fit the 16-bit COMTimeout, so this file is refused; TotalCOMPort keeps the 8
    // of the previous load.
    writeFile(f, gatewayFile("Q", "1") + comSection(1).replace("Timeout=200", "Timeout=70000"));
    file.LoadProjectCOMSettings(f);
    EXPECT_TRUE(ctx.status.text().contains(QStringLiteral("Timeout"))) << ctx.status.text();
    EXPECT_EQ(s.TotalCOMPort, 8);
}

TEST_F(SettingsFileTest, ComPartOfATooOldLibraryAsksForAnUpdateAndDisconnects)
{
    ctx.session.ControllerType = state::kTypeGateway;
    const QString f = path(QStringLiteral("old_com.ini"));
    writeFile(f, rigwell::testing::wholeMainConfig({{"Controller", "Q-4988E"},
                                                    {"NetID", "1"},
                                                    {"TotalCOMPort", "0"},
                                                    {"Modbus Version", "v1.5.4"},
                                                    {"StationPerCOMPort", "9"}}));
    // Modbus 1.5.4 on a gateway: the only message is the update message and the link is closed.
    file.LoadProjectCOMSettings(f);
    EXPECT_EQ(fixture.prompter.messageTexts(), QStringList{files::SettingsFileReader::updateMessage()});
    EXPECT_EQ(calls, QStringList{QStringLiteral("cmdDisconnect_Click")});
    // Nothing of the file is taken.
    EXPECT_EQ(s.StationPerCOMPort, 0);
    EXPECT_EQ(s.SettingsLibVersionNum, 0);
}

TEST_F(SettingsFileTest, GatewayLoadReadsOnlyTheComPart)
{
    ctx.session.ControllerType = state::kTypeGateway;
    fixture.prompter.queueFile(goldenCopy("gateway.ini"));
    QSignalSpy list(&ctx.events, &app::ControllerEvents::comPortListShown);
    QSignalSpy configText(&ctx.events, &app::ControllerEvents::configTextButtonVisible);
    file.mnuFileLoad_Click();
    // A gateway load closes the link but rebuilds no address mapping.
    EXPECT_EQ(calls, QStringList{QStringLiteral("cmdDisconnect_Click")});
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0][0].toStringList(), (QStringList{"COM1", "COM2", "COM3", "COM4"}));
    // Index 3 of the four listed ports, the last one.
    EXPECT_EQ(list[0][2].toInt(), 3);
    // Unlike a slot controller's load, a gateway's does not switch to the file mode, and the
    // config-text button stays hidden.
    EXPECT_NE(ctx.session.CommunicationMode, state::kModeOfflineFile);
    ASSERT_EQ(configText.size(), 1);
    EXPECT_FALSE(configText[0][0].toBool());
}

// Nothing was chosen: the link stays as it was (it closes only once a chosen file loads).
TEST_F(SettingsFileTest, CancelledLoadReadsNothing)
{
    // Nothing is queued, so the dialog returns no file.
    file.mnuFileLoad_Click();
    EXPECT_EQ(calls, QStringList{});
    EXPECT_TRUE(file.configTextPath().isEmpty());
}

// --- Saving ----------------------------------------------------------------------------------

TEST_F(SettingsFileTest, SaveDialogsProposeTheDefaultNamesAndTheChoiceBecomesTheDefaultFile)
{
    // A fixed clock makes the day part of the proposed names known.
    fixture.clock.setNow(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    s.ControllerName = QStringLiteral("N");
    s.ConnectedAddress = rigwell::testing::ipAddress("192.168.0.5");
    ctx.session.IPText = QStringLiteral("10.9.9.9"); // typed since: the name is the controller's
    const QString folder = path(QStringLiteral("MyProject"));
    // With the address: model, connected address and day joined by underscores, in the MyProject
    // folder; the typed IPText is not used.
    EXPECT_EQ(file.defaultSaveName(true), folder + QStringLiteral("/N_192.168.0.5_20261213.ini"));
    EXPECT_EQ(file.defaultSaveName(false), folder + QStringLiteral("/N_20261213.ini"));

    const QString before = ctx.session.DefaultSettingsFile;
    // Nothing queued, so Save is cancelled: the default file stays, but its one prompt shows the
    // name with the address.
    file.mnuFileSave_Click(); // cancelled
    EXPECT_EQ(ctx.session.DefaultSettingsFile, before);
    ASSERT_EQ(fixture.prompter.prompts().size(), 1);
    EXPECT_EQ(fixture.prompter.prompts()[0].file.proposedName, folder + QStringLiteral("/N_192.168.0.5_20261213.ini"));

    const QString chosen = path(QStringLiteral("MyProject/mine.ini"));
    fixture.prompter.queueFile(chosen);
    file.mnuFileSaveAs_Click();
    // Save As proposes the name without the address.
    EXPECT_EQ(fixture.prompter.prompts()[1].file.proposedName, folder + QStringLiteral("/N_20261213.ini"));
    EXPECT_EQ(ctx.session.DefaultSettingsFile, chosen);
    EXPECT_TRUE(QFileInfo::exists(chosen));
    EXPECT_TRUE(fixture.prompter.messageTexts().isEmpty());

    // A name that would lead elsewhere is proposed as a plain name in the project folder.
    s.ControllerName = QStringLiteral("../x");
    // The slash becomes an underscore, so the proposed file stays in the project folder.
    EXPECT_EQ(file.defaultSaveName(false), folder + QStringLiteral("/.._x_20261213.ini"));

    // A file without COM part names no model: no empty part before the address.
    s.ControllerName.clear();
    // An empty model is left out with its separator, so the name starts with the address.
    EXPECT_EQ(file.defaultSaveName(true), folder + QStringLiteral("/192.168.0.5_20261213.ini"));
}

// Load > Default of a file with a bad key while a controller is on line: one box, and the
// controller stays on line with its read-out, nothing closed, no file mode.
TEST_F(SettingsFileTest, RefusedDefaultFileKeepsTheControllerOnLine)
{
    module(s, 0, "34017");
    ctx.session.Online = 1;
    ctx.session.CommunicationMode = state::kModeOnlineEthernet;
    const QString bad = path(QStringLiteral("MyProject/ModBus_3E.ini"));
    // The golden mixed file with slot 0's offset made x, so the whole file is refused.
    writeFile(bad, golden("mixed_m165_io155.ini").replace("Offset_0=5", "Offset_0=x"));
    ctx.session.DefaultSettingsFile = bad;
    app::LoadDefault(ctx);
    // Neither the disconnect nor the rebuild ran: the refusal comes before the load closes
    // anything.
    EXPECT_EQ(calls, QStringList());
    EXPECT_EQ(ctx.session.Online, 1);
    EXPECT_EQ(ctx.session.CommunicationMode, state::kModeOnlineEthernet);
    EXPECT_EQ(s.ModuleName[0], QStringLiteral("34017"));
    const QStringList messages = fixture.prompter.messageTexts();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Offset_0 = \"x\""))) << messages[0].toStdString();
}

// The whole-file check and the load use the same bytes: the file is opened once, so a file
// replaced in between by a writer that is not atomic cannot load unchecked.
TEST_F(SettingsFileTest, ALoadReadsTheFileOnce)
{
    const QString f = goldenCopy("digital_m176_io176.ini");
    // Non-blocking, so the reads below stop once every queued event is drained instead of waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        GTEST_SKIP() << "no inotify here";
    // The watch is added after goldenCopy has written the file, so only the opens made by the load
    // are counted.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(f).constData(), IN_OPEN), 0);
    fixture.prompter.queueFile(f);
    file.mnuFileLoad_Click();
    ASSERT_EQ(s.ModuleName[0], QStringLiteral("34054"));
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        // Events vary in length: each is an inotify_event header followed by len bytes for a name,
        // so the walk steps by both to reach the next one.
        for (ssize_t at = 0; at < n; at += ssize_t(sizeof(inotify_event) + reinterpret_cast<inotify_event *>(buffer + at)->len)) {
            if (reinterpret_cast<inotify_event *>(buffer + at)->mask & IN_OPEN)
                ++opens;
        }
    }
    ::close(watch);
    // One open for the check and the load together, so both see the same bytes.
    EXPECT_EQ(opens, 1);
}

// A name typed without an extension gets ".ini" from the save dialog (before it asks whether to
// replace a file), and one with a dot of its own gets it from the save, so the Load dialog
// (filter *.ini) lists it; a name that ends in ".ini" in any case is kept as typed.
TEST_F(SettingsFileTest, ASaveNameWithoutExtensionGetsIni)
{
    ASSERT_TRUE(file.loadFile(goldenCopy("digital_m176_io176.ini")));
    const struct
    {
        const char *typed;
        const char *saved;
    } cases[] = {
        {"Plant", "Plant.ini"},
        {"Line 4.INI", "Line 4.INI"},
        {"plant.v2", "plant.v2.ini"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        fixture.prompter.queueFile(path(QStringLiteral("MyProject/") + QLatin1String(c.typed)));
        file.mnuFileSaveAs_Click();
        // The save dialog is asked to add ini itself to a name typed without an extension.
        EXPECT_EQ(fixture.prompter.prompts().last().file.defaultSuffix, QStringLiteral("ini"));
        const QString saved = path(QStringLiteral("MyProject/") + QLatin1String(c.saved));
        EXPECT_TRUE(readFile(saved).startsWith("[Config]"));
        EXPECT_EQ(ctx.session.DefaultSettingsFile, saved);
    }
    // No file without the extension is left behind, and the export next to the file takes the name
    // without .ini.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("MyProject/Plant"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("MyProject/Plant.txt"))));
    // Plant.ini must match the *.ini filter of the Load dialog.
    EXPECT_TRUE(QDir(path(QStringLiteral("MyProject"))).entryList({QStringLiteral("*.ini")}).contains(QStringLiteral("Plant.ini")));
    EXPECT_TRUE(fixture.prompter.messageTexts().isEmpty()) << fixture.prompter.messageTexts().join(u'|').toStdString();
}

TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFileAndSaysWhy)
{
    const QString target = path(QStringLiteral("MyProject/kept.ini"));
    writeFile(target, "[Config]\r\nTotalSlot=8\r\nold line\r\n");
    const QByteArray old = readFile(target);
    digital176(s);
    // Every write fails with this reason and touches no file.
    ctx.iniFile.setFileWriter([](const QString &, const QByteArray &, QString *error) {
        *error = QStringLiteral("No space left on device");
        return false;
    });
    // Both menu commands prompt, so each gets the target queued before it runs.
    for (auto save : {&files::SettingsFile::mnuFileSave_Click, &files::SettingsFile::mnuFileSaveAs_Click}) {
        fixture.prompter.queueFile(target);
        (file.*save)();
    }
    // Both failures leave the old file byte for byte.
    EXPECT_EQ(readFile(target), old);
    const QStringList messages = fixture.prompter.messageTexts();
    ASSERT_EQ(messages.size(), 2);
    for (const QString &m : messages) {
        EXPECT_TRUE(m.startsWith(QStringLiteral("Save file error: "))) << m;
        EXPECT_TRUE(m.contains(QStringLiteral("No space left on device"))) << m;
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("MyProject/kept.txt")))); // nothing follows a failure
}

// A value a failed read or read-back left unknown is never written as the controller's: the
// writer itself refuses it, whichever save calls it, names it and writes nothing; the same state
// with the value known saves.
TEST_F(SettingsFileTest, UnknownValueFailsEveryWriterSaveNamingItAndWritesNothing)
{
    using state::ValueKind;
    struct Case
    {
        const char *what;
        void (*setup)(ControllerState &);
        state::ValueId unknown;
        const char *named;
    };
    // A ValueId holds a kind, then a slot, then a channel or row; the whitelist row takes -1 as
    // its slot since rows belong to no slot, and the watchdog block and AI filter take the kind
    // alone.
    const Case cases[] = {
        {"counter channel", counter165, {ValueKind::CounterChannel, 0, 3}, "slot 0 channel 3 counter settings"},
        {"axis mode", encoder165, {ValueKind::AxisMode, 1, 2}, "slot 1 axis 2 mode"},
        {"axis enable", encoder165, {ValueKind::ChannelEnable, 0, 1}, "slot 0 channel 1 enable"},
        {"DI counter of the second word", digital176, {ValueKind::ChannelEnable, 2, 20}, "slot 2 channel 20 enable"},
        {"DI counter of a mixed module", mixed165, {ValueKind::ChannelEnable, 0, 1}, "slot 0 channel 1 enable"},
        {"DI/DO split", digital176, {ValueKind::DIOSplit, 3}, "the DI/DO split of slot 3"},
        {"watchdog block", digital176, {ValueKind::Watchdog}, "the watchdog values"},
        {"whitelist row", digital176, {ValueKind::IPFilter, -1, 1}, "IP whitelist row 1"},
        {"DO safe values", digital176, {ValueKind::DOSafe, 0}, "the DO safe values of slot 0"},
        {"AO power-on values", mixed165, {ValueKind::AOPowerOn, 2}, "the AO power-on values of slot 2"},
        {"range code", analogInput165, {ValueKind::RangeCode, 1, 4}, "slot 1 channel 4 range code"},
        {"AI offsets", analogInput165, {ValueKind::AIOffsets, 2}, "the AI offsets of slot 2"},
        {"AI filter count", digital176, {ValueKind::AIFilter}, "the AI filter count"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s = ControllerState();
        c.setup(s);
        catalogue::computeAddressLayout(s);
        files::SettingsFileWriter writer(ctx);
        const QString out = path(QStringLiteral("unknown.ini"));
        QFile::remove(out);
        // The set-up alone saves, so the failures below come from the one value lost, not from the
        // set-up.
        ASSERT_TRUE(writer.SaveProjectFile(out)) << writer.lastError().toStdString();
        QFile::remove(out);

        // lose marks the value unknown as a failed read leaves it, which must fail a save, unlike
        // a value never read.
        s.lose(c.unknown);
        for (auto save : {&files::SettingsFileWriter::SaveProjectFile, &files::SettingsFileWriter::saveSettings}) {
            EXPECT_FALSE((writer.*save)(out));
            EXPECT_TRUE(writer.lastError().contains(QStringLiteral("Not known: ") + QLatin1String(c.named)))
                << writer.lastError().toStdString();
            // A refused save leaves no file, not even a partial one.
            EXPECT_FALSE(QFileInfo::exists(out));
        }
        // Save As through the menu says the same and writes no export either.
        fixture.prompter.queueFile(out);
        file.mnuFileSaveAs_Click();
        EXPECT_FALSE(QFileInfo::exists(out));
        ASSERT_FALSE(fixture.prompter.messageTexts().isEmpty());
        // The message box of the menu save names the same value the writer's error names.
        EXPECT_TRUE(fixture.prompter.messageTexts().last().contains(QLatin1String(c.named)))
            << fixture.prompter.messageTexts().last().toStdString();
    }
}

// The COM part takes its values through the same accessors: system and COM port settings a
// port-502 read left unknown fail every writer save that holds the COM part, naming them, and the
// file on disk stays as it was (as the main part does); read whole, they save.
TEST_F(SettingsFileTest, UnknownComSettingsFailEverySaveOfTheComPartAndKeepTheOldFile)
{
    const struct
    {
        const char *what;
        void (*setup)(ControllerState &);
        bool gateway;
    } kinds[] = {{"slot controller", digital176, false}, {"gateway", gateway, true}};
    const QString named = QStringLiteral("Not known: the system and COM port settings");
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.what);
        s = ControllerState();
        k.setup(s);
        catalogue::computeAddressLayout(s);
        ctx.session.ControllerType = k.gateway ? state::kTypeGateway : state::kTypeSlotController;
        const QString target = path(QStringLiteral("com.ini"));
        files::SettingsFileWriter writer(ctx);
        // A whole save first, kept as the bytes every failed save below must leave unchanged.
        ASSERT_TRUE(writer.saveSettings(target)) << writer.lastError().toStdString();
        const QByteArray whole = readFile(target);
        // The saved file must really hold the COM part, or the failures below would test nothing.
        ASSERT_TRUE(whole.contains("TotalCOMPort=")) << whole.toStdString();

        s.lose({state::ValueKind::ComSettings});
        for (auto save : {&files::SettingsFileWriter::saveSettings, &files::SettingsFileWriter::SaveProjectCOMSettings}) {
            EXPECT_FALSE((writer.*save)(target));
            EXPECT_TRUE(writer.lastError().contains(named)) << writer.lastError().toStdString();
            EXPECT_EQ(readFile(target), whole);
        }
        // The menu object's save refuses as well, through the same writer check.
        EXPECT_FALSE(file.saveSettings(target));
        EXPECT_EQ(readFile(target), whole);

        // confirm marks the settings known again without changing them, so the save gives the same
        // bytes as the first.
        s.Unknown.confirm({state::ValueKind::ComSettings});
        ASSERT_TRUE(writer.saveSettings(target)) << writer.lastError().toStdString();
        EXPECT_EQ(readFile(target), whole);
    }
    ctx.session.ControllerType = state::kTypeSlotController;
}

TEST_F(SettingsFileTest, ValueThatCannotBeStoredFailsTheSaveAndKeepsTheOldFile)
{
    const QString target = path(QStringLiteral("alias.ini"));
    writeFile(target, "old\r\n");
    // An alias with a line break cannot be held on one key line, so the save is refused naming
    // Alias.
    s.ControllerAlias = QStringLiteral("two\nlines");
    EXPECT_FALSE(file.SaveProjectFile(target));
    EXPECT_TRUE(file.lastError().contains(QStringLiteral("Alias"))) << file.lastError();
    EXPECT_EQ(readFile(target), QByteArray("old\r\n"));
}

TEST_F(SettingsFileTest, SlotControllerSaveWritesTheExportsBesideTheFileThenTheComPart)
{
    encoder165(s);
    mapping.RebuildAddressMapping();
    // The upper-case extension is still replaced: the exports are X.txt and X.json beside it.
    const QString upper = path(QStringLiteral("X.INI"));
    ASSERT_TRUE(file.saveSettings(upper)) << file.lastError();
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("X.txt"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("X.json"))));
    // GetKey reads the file just saved; below 1.6.6 no COM keys are written, so NetID is absent.
    EXPECT_EQ(ctx.iniFile.GetKey(QStringLiteral("Config"), QStringLiteral("NetID")), QString()); // below 166

    // No ".ini" at the end: the names are appended, in the same folder.
    const QString plain = path(QStringLiteral("F/abc"));
    QDir().mkpath(path(QStringLiteral("F")));
    ASSERT_TRUE(file.saveSettings(plain));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("F/abc.txt"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("F/abc.json"))));

    // From 166 on the COM part follows, in the same file.
    s.ModbusLibVersionNum = 166;
    s.TotalCOMPort = 1;
    ASSERT_TRUE(file.saveSettings(upper));
    // The port's baud rate was never set, so it is saved as readAsZero's 0; the main part stays in
    // the same file.
    EXPECT_EQ(ctx.iniFile.GetKey(QStringLiteral("COM1"), QStringLiteral("Baudrate")), QStringLiteral("0"));
    EXPECT_EQ(ctx.iniFile.GetKey(QStringLiteral("Slot0"), QStringLiteral("Module")), QStringLiteral("3590"));
    // The COM part shares the [Config] keys with the main part, and Controller is written once.
    EXPECT_EQ(readFile(upper).count("Controller="), 1);

    // Saving again gives the same file.
    const QByteArray once = readFile(upper);
    // A second save of the same state gives the same bytes, so the COM part is not appended again.
    ASSERT_TRUE(file.saveSettings(upper));
    EXPECT_EQ(readFile(upper), once);
}

// Off line a save writes the file's values with the page's picks; on line only what the
// controller confirmed. Either way the picks stay apart from the state.
TEST_F(SettingsFileTest, OffLineASaveWritesThePagesPicksOverTheFilesValues)
{
    identity(s, "Q-3431  NetID=1", 4, kMv165, kIo176);
    module(s, 1, "34017", 0x08);
    analogCodes(s, 1, {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08});
    catalogue::computeAddressLayout(s); // the counts per slot the writer goes by
    // The page's picks: a range code for slot 1 channel 2 and an offset of -25 for channel 3; the
    // state holds 0x08 and 4.
    ctx.session.Edits.RangeCode[1][2] = 0x0C;
    s.AIOffset[1][3] = 4;
    ctx.session.Edits.setAiOffset(1, 3, -25, QStringLiteral("34017"));
    const QString out = path(QStringLiteral("picks.ini"));
    const auto saved = [&](int channel, const char *key = "RangeCode_") {
        return ctx.iniFile.GetKey(QStringLiteral("Slot1"), QLatin1String(key) + QString::number(channel));
    };
    ctx.session.Online = 0;
    ASSERT_TRUE(file.saveSettings(out)) << file.lastError();
    // Off line the pick wins where one exists, and channels without picks keep the state's values.
    EXPECT_EQ(saved(2), QStringLiteral("0C"));
    EXPECT_EQ(saved(1), QStringLiteral("08"));
    EXPECT_EQ(saved(3, "Offset_"), QStringLiteral("-25"));
    EXPECT_EQ(saved(2, "Offset_"), QStringLiteral("0"));
    // Saving never copies a pick into the state.
    EXPECT_EQ(s.SlotRec[1].RangeCode[2], 0x08);
    EXPECT_EQ(s.AIOffset[1][3], 4);

    ctx.session.Online = 1;
    ASSERT_TRUE(file.saveSettings(out)) << file.lastError();
    // On line the picks are ignored and the confirmed values are written.
    EXPECT_EQ(saved(2), QStringLiteral("08"));
    EXPECT_EQ(saved(3, "Offset_"), QStringLiteral("4"));
}

// The AO values typed and the DO values ticked on the pages are edits of the same kind.
TEST_F(SettingsFileTest, OffLineASaveWritesTheTypedAoAndTickedDoValuesOverTheFilesValues)
{
    identity(s, "Q-3431  NetID=1", 4, kMv165, kIo176);
    module(s, 1, "3524", 0x30);
    analogCodes(s, 1, {0x30, 0x30, 0x30, 0x30});
    module(s, 2, "3556", 0x40);
    catalogue::computeAddressLayout(s);
    s.AOPowerOnValue[1][3] = 100;
    s.AOSafeValue[1][0] = -7;
    s.DOSafeValue[2][15] = 1;
    ctx.session.Edits.setOutput(state::OutputEdit::AOPowerOn, 1, 3, -2000, QStringLiteral("3524"));
    ctx.session.Edits.setOutput(state::OutputEdit::DOPowerOn, 2, 4, 1, QStringLiteral("3556"));
    ctx.session.Edits.setOutput(state::OutputEdit::DOSafe, 2, 15, 0, QStringLiteral("3556"));
    const QString out = path(QStringLiteral("typed.ini"));
    const auto saved = [&](int slot, const QString &key) { return ctx.iniFile.GetKey(QStringLiteral("Slot%1").arg(slot), key); };
    const struct
    {
        int online;
        const char *aoPowerOn3, *aoSafe0, *doPowerOn4, *doSafe15;
    } cases[] = {{0, "-2000", "-7", "1", "0"}, {1, "100", "-7", "0", "1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.online);
        ctx.session.Online = c.online;
        ASSERT_TRUE(file.saveSettings(out)) << file.lastError();
        EXPECT_EQ(saved(1, QStringLiteral("PowerOnValue_3")), QLatin1String(c.aoPowerOn3));
        EXPECT_EQ(saved(1, QStringLiteral("SafeValue_0")), QLatin1String(c.aoSafe0));
        EXPECT_EQ(saved(2, QStringLiteral("DO_PowerONValue_4")), QLatin1String(c.doPowerOn4));
        EXPECT_EQ(saved(2, QStringLiteral("DO_SafeValue_15")), QLatin1String(c.doSafe15));
    }
    EXPECT_EQ(s.AOPowerOnValue[1][3], 100);
    EXPECT_EQ(s.DOSafeValue[2][15], 1);
}

TEST_F(SettingsFileTest, GatewaySaveWritesNoExportsAndTooManyPortsFail)
{
    gateway(s);
    ctx.session.ControllerType = state::kTypeGateway;
    const QString target = path(QStringLiteral("gw.ini"));
    ASSERT_TRUE(file.saveSettings(target));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("gw.txt"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("gw.json"))));

    const QByteArray saved = readFile(target);
    // Nine ports are more than the COM table holds, so the save fails naming 9 and the saved file
    // stays.
    s.TotalCOMPort = 9;
    EXPECT_FALSE(file.saveSettings(target));
    EXPECT_TRUE(file.lastError().contains(QStringLiteral("9"))) << file.lastError();
    EXPECT_EQ(readFile(target), saved);
}

TEST_F(SettingsFileTest, ConfigTextOpensTheReportBesideTheLoadedFile)
{
    // The config-text report beside Plant.INI is Plant.txt, the same rule the exports follow.
    const QString upper = path(QStringLiteral("MyProject/Plant.INI"));
    writeFile(upper, rigwell::testing::wholeMainConfig({{"TotalSlot", "1"}}));
    fixture.prompter.queueFile(upper);
    file.mnuFileLoad_Click();
    file.cmdConfigText_Click();
    EXPECT_EQ(fixture.documents.opened(), QStringList{path(QStringLiteral("MyProject/Plant.txt"))});
}

} // namespace

TEST_F(SettingsFileTest, WatchdogValuesOfALoadedFileAreKeptForTheNextSave)
{
    const QString f = path(QStringLiteral("wdt.ini"));
    writeFile(f, rigwell::testing::wholeMainConfig({{"TotalSlot", "0"},
                                                    {"I/O Scan Version", "v1.7.6"},
                                                    {"WDT", "7"},
                                                    {"WDTEventCount", "2"},
                                                    {"CPUStatus", "Power on"},
                                                    {"CPUResetEvents", "5"}}));
    // A load hands the file's four watchdog texts to the shared watchdog results.
    file.LoadProjectFile(f);
    EXPECT_EQ(link.watchdog().watchdogTime(), QStringLiteral("7"));
    EXPECT_EQ(link.watchdog().eventCount(), QStringLiteral("2"));
    EXPECT_EQ(link.watchdog().resetCause(), QStringLiteral("Power on"));
    EXPECT_EQ(link.watchdog().resetCount(), QStringLiteral("5"));

    const QString out = path(QStringLiteral("wdt_saved.ini"));
    ASSERT_TRUE(file.SaveProjectFile(out)) << file.lastError().toStdString();
    const QByteArray saved = readFile(out);
    // The save writes the loaded texts back unchanged.
    for (const char *line : {"\r\nWDT=7\r\n", "\r\nWDTEventCount=2\r\n", "\r\nCPUStatus=Power on\r\n",
                             "\r\nCPUResetEvents=5\r\n"})
        EXPECT_TRUE(saved.contains(line)) << line << "\n" << saved.toStdString();
}

// --- Trust: one write per save, whole files only --------------------------------------------

// The COM part comes last in the file: whatever stops a save there (a full disk, a value the part
// cannot hold, a folder that takes no file) leaves the old file byte for byte and writes no
// export; a save that wrote the main part first would have replaced it already.
TEST_F(SettingsFileTest, SaveWhoseComPartFailsLeavesTheOldFileByteForByte)
{
    const QString target = path(QStringLiteral("MyProject/plant.ini"));
    writeFile(target, golden("digital_m150_io162.ini"));
    const QByteArray old = readFile(target);
    digital176(s);
    catalogue::computeAddressLayout(s);
    // What the main part alone takes on disk.
    files::SettingsFileWriter sizer(ctx);
    ASSERT_TRUE(sizer.SaveProjectFile(path(QStringLiteral("main_only.ini"))));
    // The size of the main part alone; the first fault below fails any write larger than it.
    const qint64 mainPartBytes = QFileInfo(path(QStringLiteral("main_only.ini"))).size();

    const struct
    {
        const char *name;
        std::function<void()> fault;
        const char *reason;
    } cases[] = {
        {"disk full after the main part",
         [&] {
             // A save that wrote the main part first would succeed at that size and replace the
             // file; a single whole write is larger and fails.
             ctx.iniFile.setFileWriter([mainPartBytes](const QString &p, const QByteArray &bytes, QString *error) {
                 if (bytes.size() > mainPartBytes) {
                     *error = QStringLiteral("No space left on device");
                     return false;
                 }
                 return platform::writeFileAtomically(p, bytes, error);
             });
         },
         "No space left on device"},
        {"folder not writable",
         [&] {
             ctx.iniFile.setFileWriter([](const QString &, const QByteArray &, QString *error) {
                 *error = QStringLiteral("Permission denied");
                 return false;
             });
         },
         "Permission denied"},
        {"a port the COM part cannot hold", [&] { s.TotalCOMPort = 9; }, "COM port 9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts from digital176, which also sets two ports again, and from the
        // default writer.
        digital176(s);
        ctx.iniFile.setFileWriter({});
        c.fault();
        EXPECT_FALSE(file.saveSettings(target));
        EXPECT_TRUE(file.lastError().contains(QLatin1String(c.reason))) << file.lastError().toStdString();
        EXPECT_EQ(readFile(target), old);
        // No export is written when the save fails.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("MyProject/plant.txt"))));
    }
    ctx.iniFile.setFileWriter({});
}

// Files that are not settings files, or not whole, are refused with one message before anything
// of them is used: the state of the file loaded before stays as it was.
TEST_F(SettingsFileTest, BrokenFilesChangeNothingAndSayWhyOnce)
{
    const QByteArray good = golden("digital_m176_io176.ini");
    fixture.prompter.queueFile(goldenCopy("digital_m176_io176.ini"));
    file.mnuFileLoad_Click();
    ASSERT_TRUE(fixture.prompter.messageTexts().isEmpty()) << fixture.prompter.messageTexts().join('|').toStdString();
    const ControllerState before = s;
    const QString loadedPath = file.configTextPath();

    QByteArray binary;
    // char(i * 7) wraps around, giving bytes across the whole range, control bytes and zero among
    // them.
    for (int i = 0; i < 512; ++i)
        binary += char(i * 7);
    // A little-endian byte order mark, then each byte of the good file followed by a zero byte.
    QByteArray utf16("\xff\xfe", 2);
    for (char c : good)
        utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    const auto cutBefore = [&good](const char *text) { return good.left(good.indexOf(text)); };
    const auto replaced = [&good](const char *from, const char *to) { return QByteArray(good).replace(from, to); };
    QByteArray oversize = good;
    // Padded comment lines until the size exceeds the limit the reader refuses.
    while (oversize.size() <= files::kMaxSettingsFileBytes)
        oversize += "; padding that no reader looks at ......................................\r\n";

    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *says;
    } cases[] = {
        {"binary", binary, "not a text file"},
        {"UTF-16", utf16, "not a text file"},
        {"empty", QByteArray(), "no [Config]"},
        {"another INI file", "[Main]\r\nIP=10.0.0.1\r\n", "no [Config]"},
        {"[Config] without TotalSlot or Controller", "[Config]\r\nAlias=x\r\n", "neither TotalSlot nor Controller"},
        {"cut in a key name", good.left(good.indexOf("TotalSlot") + 5), "cut"},
        {"cut in a section name", good.left(good.indexOf("[Slot2]") + 4), "cut"},
        {"cut in a value", good.left(good.indexOf("Baudrate=115200") + 11), "cut"},
        {"cut before the COM ports", cutBefore("[COM1]"), "[COM1] has no EnableMode"},
        {"cut inside the last port", cutBefore("Parity=2"), "[COM2] has no Parity"},
        {"cut before the COM keys", good.left(good.indexOf("\r\nNetID=") + 2), "no NetID"},
        {"garbage Modbus Version", replaced("Modbus Version=v1.7.6", "Modbus Version=garbage"), "Modbus Version"},
        {"garbage I/O Scan Version", replaced("I/O Scan Version=v1.7.6", "I/O Scan Version=1.7"), "I/O Scan Version"},
        {"oversize", oversize, "larger than 1024 KB"},
    };
    const QString broken = path(QStringLiteral("MyProject/broken.ini"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(broken, c.bytes);
        const qsizetype messages = fixture.prompter.messageTexts().size();
        fixture.prompter.queueFile(broken);
        file.mnuFileLoad_Click();
        const QStringList shown = fixture.prompter.messageTexts().mid(messages);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("broken.ini is not used: "))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QLatin1String(c.says))) << shown[0].toStdString();
        expectFileState(s, before);
        // The good load set the file mode, and no refused file changes it, nor the config-text
        // path.
        EXPECT_EQ(ctx.session.CommunicationMode, state::kModeOfflineFile);
        EXPECT_EQ(file.configTextPath(), loadedPath);
    }
}

TEST_F(SettingsFileTest, SaveWithTheWatchdogDialogClosedHoldsTheLastReadValues)
{
    using namespace modbus::tcp_handle;
    watchdog::WatchdogResults &watchdog = link.watchdog();
    const int registers[] = {1, 3, 6, 2};   // power-on reset, 3 resets, 6 s, 2 events
    for (int i = 0; i < 4; ++i)
        ctx.Modbus.setRegisterValue(kWatchdogRead, i, registers[i]);
    // The takeResult call puts the four registers into the results and the state.
    ASSERT_FALSE(watchdog.takeResult(kWatchdogRead, ctx.Modbus, s));
    watchdog.clear();   // the dialog closed: its boxes are empty

    encoder165(s);
    const QString target = path(QStringLiteral("wdt.ini"));
    ASSERT_TRUE(file.saveSettings(target)) << file.lastError().toStdString();
    const QByteArray saved = readFile(target);
    // The save holds the values of the last read, although the dialog's boxes were cleared.
    for (const char *line : {"\r\nWDT=6\r\n", "\r\nWDTEventCount=2\r\n", "\r\nCPUStatus=By Power-on\r\n",
                             "\r\nCPUResetEvents=3\r\n"})
        EXPECT_TRUE(saved.contains(line)) << line << "\n" << saved.toStdString();
}

// On line without an alias reply the frame may still show its own caption: the file then names
// the controller by its model, so a reload does not call it "Controller".
TEST_F(SettingsFileTest, UnnamedFrameSavesTheModelAsTheController)
{
    encoder165(s);
    // The frame's caption names no controller, so the save takes the model from ControllerName.
    s.ControllerCaption = state::kUnnamedControllerCaption;
    s.ControllerName = QStringLiteral("Q-3831");
    s.ModbusLibVersion = QStringLiteral("v1.6.6");
    // 1.6.6, so the COM part with its Controller key is written.
    s.ModbusLibVersionNum = 166;
    const QString target = path(QStringLiteral("MyProject/unnamed.ini"));
    QDir().mkpath(path(QStringLiteral("MyProject")));
    ASSERT_TRUE(file.saveSettings(target)) << file.lastError().toStdString();
    EXPECT_EQ(readFile(target).count("\r\nController=Q-3831\r\n"), 1);

    s.ControllerName.clear();
    fixture.prompter.queueFile(target);
    file.mnuFileLoad_Click();
    // The reload takes the model from the Controller key after the name was cleared.
    EXPECT_EQ(s.ControllerName, QStringLiteral("Q-3831"));
}

namespace {

// A file of a version that wrote no watchdog block and no whitelist loads them never read, not
// as values the controller reported (the dialogs show them unknown), and the next save writes
// both blocks in the empty form earlier versions wrote for values never read.
TEST_F(SettingsFileTest, AFileWithoutWatchdogAndWhitelistBlocksKeepsThemAbsent)
{
    digital176(s);
    watchdogRead(s, QStringLiteral("30"));
    catalogue::computeAddressLayout(s);
    const QString f = path(QStringLiteral("no_blocks.ini"));
    files::SettingsFileWriter writer(ctx);
    ASSERT_TRUE(writer.saveSettings(f)) << writer.lastError().toStdString();
    QStringList kept;
    // Drops every WDT, CPU and IPFilter line, so the file holds neither block.
    for (const QString &line : QString::fromUtf8(readFile(f)).split(QStringLiteral("\r\n"))) {
        if (!line.startsWith(QLatin1String("WDT")) && !line.startsWith(QLatin1String("CPU"))
            && !line.startsWith(QLatin1String("IPFilter")))
            kept << line;
    }
    writeFile(f, kept.join(QStringLiteral("\r\n")).toUtf8());

    s = ControllerState();
    file.LoadProjectFile(f);
    ASSERT_EQ(s.ModuleName[2], QStringLiteral("34040")) << ctx.status.text().toStdString();
    // The missing blocks load as never read, not as failed reads, so nothing is marked lost.
    EXPECT_FALSE(s.anyLost());
    EXPECT_TRUE(s.watchdogTexts().absent());
    for (int row = 0; row < state::kIpFilterRows; ++row)
        EXPECT_TRUE(s.ipFilterRow(row).absent()) << row;

    const QString again = path(QStringLiteral("no_blocks_again.ini"));
    // With nothing lost the save succeeds and writes both blocks in their empty form.
    ASSERT_TRUE(writer.SaveProjectFile(again)) << writer.lastError().toStdString();
    const QByteArray saved = readFile(again);
    for (const char *line : {"\r\nWDT=\r\nWDTEventCount=\r\nCPUStatus=\r\nCPUResetEvents=\r\n",
                             "\r\nIPFilterStart0=\r\nIPFilterEnd0=\r\nIPFilterEnable0=0\r\n", "\r\nIPFilterEnable5=0\r\n"})
        EXPECT_TRUE(saved.contains(line)) << line << "\n" << saved.toStdString();
}

// A value this controller did not call for was never read: a save writes its absence (no
// `AIFilterFIFO`, a module's range code, offset, power-on and safe keys left empty), never a 0
// nobody read, and a file of it loads those unknown and saves back the same.
TEST_F(SettingsFileTest, ValuesNeverReadAreSavedAsTheirAbsence)
{
    mixed165(s);
    // forget marks a value never read, which a save writes as absent rather than refusing.
    s.AIFilterFIFO.forget();
    s.SlotRec[0].RangeCode[1].forget();
    s.AIOffset[0][2].forget();
    for (int ch = 6; ch < 8; ++ch) {
        s.AOPowerOnValue[0][std::size_t(ch)].forget();
        s.AOSafeValue[0][std::size_t(ch)].forget();
    }
    s.DOPowerOnValue[0][0].forget();
    catalogue::computeAddressLayout(s);
    files::SettingsFileWriter writer(ctx);
    const QString out = path(QStringLiteral("never_read.ini"));
    ASSERT_TRUE(writer.SaveProjectFile(out)) << writer.lastError().toStdString();
    const QByteArray saved = readFile(out);
    EXPECT_FALSE(saved.contains("AIFilterFIFO")) << saved.toStdString();
    for (const char *line : {"\r\nPowerOnValue_6=\r\n", "\r\nSafeValue_7=\r\n", "\r\nDO_PowerONValue_0=\r\n",
                             "\r\nRangeCode_1=\r\nComment_1=\r\n", "\r\nOffset_2=\r\n"})
        EXPECT_TRUE(saved.contains(line)) << line << "\n" << saved.toStdString();
    EXPECT_TRUE(saved.contains("\r\nPowerOnValue_6=100\r\n")) << saved.toStdString(); // slot 2's, read

    s = ControllerState();
    ASSERT_TRUE(file.loadFile(out));
    // The forgotten channels load absent while their neighbours load known.
    EXPECT_TRUE(s.rangeCode(0, 1).absent());
    EXPECT_TRUE(s.aiOffset(0, 2).absent());
    EXPECT_TRUE(s.rangeCode(0, 0).known());
    EXPECT_TRUE(s.aiOffset(0, 1).known());
    const QString again = path(QStringLiteral("never_read_again.ini"));
    ASSERT_TRUE(file.saveSettings(again)) << file.lastError();
    // The file of absences saves back to the same bytes.
    EXPECT_EQ(readFile(again).toStdString(), saved.toStdString());
}

} // namespace
