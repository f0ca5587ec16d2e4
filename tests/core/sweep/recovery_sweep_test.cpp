// The fault sweep of Refresh and of the recovery from a settings file on a slot controller over
// Ethernet: every request of each flow disturbed once (refused, failure or exception, cut,
// silent, a plausible wrong answer). After each run: it ended within its limit; "ok" only when
// every stored value equals the controller's; after a failure every stored value equals the
// controller's and the status says what failed; a settings file saved next holds the
// controller's values.
#include "sweep_harness.h"

#include "core/config/module_refresh.h"
#include "core/files/recovery.h"
#include "core/files/settings_file_reader.h"
#include "core/state/state_replacement.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace {

using namespace rigwell;
using namespace rigwell::sweep;

// A small controller: an AO module, a DI/DO module with DI counters, two empty slots.
const QStringList kRecoveryModels{"34022", "34063", "", ""};
constexpr int kAoSlot = 0;
constexpr int kDigitalSlot = 1;
constexpr int kAoChannels = 2;
constexpr int kDoChannels = 4;
constexpr int kDiCounters = 16;

QString bit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// What the program reads of this controller at connect, for the values the two flows touch.
bool readOutSmall(Rig &r)
{
    r.fake.console.comPortCount = 1;
    r.rig.session.Online = 1;
    auto &console = r.link.wsk3500();
    for (int ch = 0; ch < kAoChannels; ++ch) {
        if (!console.ask(1536 + 20 * kAoSlot + ch, QStringLiteral("19!getrangecode %1 %2").arg(kAoSlot).arg(ch)).accepted())
            return false;
    }
    if (!console.ask(528 + kAoSlot, QStringLiteral("19!GetAIOffset %1").arg(kAoSlot)).accepted()
        || !console.ask(1280 + kDigitalSlot, QStringLiteral("19!get_34kdi_counter_enable %1").arg(kDigitalSlot)).accepted()
        || !console.ask(536, QStringLiteral("19!get_freeze_io_config")).accepted()
        || !console.ask(link_ethernet::console_code::kGetFilter, QStringLiteral("19!get_filter_n")).accepted())
        return false;
    r.watchdog.cmdWDT_Click();
    return !r.rig.s.WDTText.valueOr(QString()).isEmpty() && r.link.wsk502().ReadSystemSettings();
}

// The slots' modules.
QList<Held> moduleHeld(Rig &r)
{
    const auto &fakeSlots = r.fake.controller.slotList();
    QList<Held> out;
    for (int slot = 0; slot < int(kRecoveryModels.size()); ++slot) {
        const auto i = std::size_t(slot);
        out << Held{QStringLiteral("slot %1 module").arg(slot), r.rig.s.ModuleName[i], fakeSlots[i].model,
                    QStringLiteral("Slot%1").arg(slot), QStringLiteral("Module")};
    }
    return out;
}

// The settings of the AO and the digital slot.
QList<Held> slotHeld(Rig &r)
{
    const state::ControllerState &s = r.rig.s;
    const auto &fakeSlots = r.fake.controller.slotList();
    QList<Held> out;
    const auto a = std::size_t(kAoSlot);
    const QString aoSection = QStringLiteral("Slot%1").arg(kAoSlot);
    for (int ch = 0; ch < kAoChannels; ++ch) {
        const auto c = std::size_t(ch);
        out << Held{QStringLiteral("slot %1 ch %2 range code").arg(kAoSlot).arg(ch), hex2(s.SlotRec[a].RangeCode[c]),
                    hex2(r.fake.console.consoleSlots[a].rangeCodes[c]), aoSection, QStringLiteral("RangeCode_%1").arg(ch)};
        out << Held{QStringLiteral("slot %1 ch %2 offset").arg(kAoSlot).arg(ch), state::valueText(s.AIOffset[a][c]),
                    QString::number(r.fake.console.consoleSlots[a].aiOffsets[c]), aoSection,
                    QStringLiteral("Offset_%1").arg(ch)};
        out << Held{QStringLiteral("slot %1 ch %2 AO power-on").arg(kAoSlot).arg(ch), state::valueText(s.AOPowerOnValue[a][c]),
                    QString::number(qint16(r.holding(320 + 8 * kAoSlot + ch))), aoSection,
                    QStringLiteral("PowerOnValue_%1").arg(ch)};
        out << Held{QStringLiteral("slot %1 ch %2 AO safe").arg(kAoSlot).arg(ch), state::valueText(s.AOSafeValue[a][c]),
                    QString::number(qint16(r.holding(384 + 8 * kAoSlot + ch))), aoSection,
                    QStringLiteral("SafeValue_%1").arg(ch)};
    }
    const auto d = std::size_t(kDigitalSlot);
    const QString digitalSection = QStringLiteral("Slot%1").arg(kDigitalSlot);
    if (fakeSlots[d].model == kRecoveryModels[kDigitalSlot]) {
        for (int ch = 0; ch < kDiCounters; ++ch) {
            out << Held{QStringLiteral("slot %1 DI counter %2").arg(kDigitalSlot).arg(ch),
                        state::valueText(s.ChannelEnable[d][std::size_t(ch)]), bit(fakeSlots[d].diCounterEnable[std::size_t(ch)]),
                        digitalSection, QStringLiteral("34K_DI_Counter_Enable_%1").arg(ch)};
        }
        for (int ch = 0; ch < kDoChannels; ++ch) {
            const auto c = std::size_t(ch);
            out << Held{QStringLiteral("slot %1 DO %2 power-on").arg(kDigitalSlot).arg(ch),
                        state::valueText(s.DOPowerOnValue[d][c]), bit(r.coil(320 + 32 * kDigitalSlot + ch)), digitalSection,
                        QStringLiteral("DO_PowerONValue_%1").arg(ch)};
            out << Held{QStringLiteral("slot %1 DO %2 safe").arg(kDigitalSlot).arg(ch), state::valueText(s.DOSafeValue[d][c]),
                        bit(r.coil(576 + 32 * kDigitalSlot + ch)), digitalSection, QStringLiteral("DO_SafeValue_%1").arg(ch)};
        }
    }
    return out;
}

// The controller settings a recovery writes besides the slots.
QList<Held> controllerHeld(Rig &r)
{
    const state::ControllerState &s = r.rig.s;
    const fake::FakeComPort &port = r.fake.console.comPorts[1];
    return {
        {"AI filter count", state::valueText(s.AIFilterFIFO), QString::number(r.fake.console.filterCount), "Config",
         "AIFilterFIFO"},
        {"watchdog time", s.WDTText.valueOr(QString()), QString::number(qint16(r.holding(318))), "Config", "WDT"},
        {"NetID", QString::number(s.NetID), QString::number(r.fake.controller.unitId()), "Config", "NetID"},
        {"stations per COM port", QString::number(s.StationPerCOMPort), QString::number(r.fake.console.stationsPerPort),
         "Config", "StationPerCOMPort"},
        {"COM1 baud rate", QString::number(s.COMBaudrate[1]), QString::number(port.baudRate), "COM1", "Baudrate"},
        {"COM1 mode", QString::number(s.COMEnableMode[1]), QString::number(port.mode), "COM1", "EnableMode"},
    };
}

// The settings file a recovery writes back: the controller's own file with other values.
QString recoveryFile()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("recover.ini"));
}

bool writeRecoveryFile(Rig &r)
{
    const QString path = recoveryFile();
    files::SettingsFileWriter writer(r.rig.ctx);
    if (!writer.saveSettings(path))
        return false;
    ini::IniFile file(path);
    const QString ao = QStringLiteral("Slot%1").arg(kAoSlot);
    const QString digital = QStringLiteral("Slot%1").arg(kDigitalSlot);
    QList<std::tuple<QString, QString, QString>> keys{
        {"Config", "Version", "RigwellConsole    Ver 1.9.3 2026/08/28"},
        {"Config", "AIFilterFIFO", "9"},
        {"Config", "WDT", "7"},
        {"Config", "StationPerCOMPort", "20"},
        {"COM1", "Baudrate", "9600"},
        {ao, "RangeCode_0", "32"},
        {ao, "RangeCode_1", "33"},
        {ao, "Offset_0", "5"},
        {ao, "Offset_1", "-7"},
        {ao, "PowerOnValue_0", "1234"},
        {ao, "PowerOnValue_1", "2345"},
        {ao, "SafeValue_0", "-100"},
        {ao, "SafeValue_1", "300"},
    };
    for (int ch = 0; ch < kDiCounters; ++ch)
        keys << std::tuple{digital, QStringLiteral("34K_DI_Counter_Enable_%1").arg(ch), bit(ch == 0 || ch == 2)};
    const bool powerOn[kDoChannels] = {true, false, true, true};  // mask 13
    const bool safe[kDoChannels] = {false, true, true, false};    // mask 6
    for (int ch = 0; ch < kDoChannels; ++ch) {
        keys << std::tuple{digital, QStringLiteral("DO_PowerONValue_%1").arg(ch), bit(powerOn[ch])};
        keys << std::tuple{digital, QStringLiteral("DO_SafeValue_%1").arg(ch), bit(safe[ch])};
    }
    for (const auto &[section, key, value] : keys) {
        if (!file.WriteKey(section, key, value))
            return false;
    }
    return true;
}

// Sixteen counter flags that are not the file's.
QString otherFlags()
{
    QString flags;
    for (int ch = 0; ch < kDiCounters; ++ch)
        flags += ch % 2 == 1 ? QStringLiteral("1 ") : QStringLiteral("0 ");
    return flags;
}

const QList<Flow> kFlows{
    {"Refresh",
     [](Rig &r) {
         // The controller found another module in slot 1: its configuration is not frozen.
         r.fake.console.freezeIoConfig = false;
         r.fake.console.adoptDetectedOnUnfreeze = true;
         r.fake.console.consoleSlots[kDigitalSlot].realModel = QStringLiteral("3563");
         r.rig.s.FreezeIOConfig = false;
     },
     [](Rig &r) {
         config::ModuleRefresh refresh(r.rig.ctx, r.link, r.serialLink, r.readout);
         refresh.setPause([](int) {});
         return refresh.cmdRefresh_3500E_Click();
     },
     [](Rig &r) {
         // What the refresh changes: the flag and, with it, the modules. The rest it only reads.
         QList<Held> out{{"freeze flag", bit(r.rig.s.FreezeIOConfig), bit(r.fake.console.freezeIoConfig)}};
         return out + moduleHeld(r);
     },
     {{"set_freeze_io_config", "0"}, {"get_freeze_io_config", "0 0"}},
     {},
     {kRecoveryModels},
     readOutSmall},
    {"Recovery",
     [](Rig &r) { ASSERT_TRUE(writeRecoveryFile(r)); },
     [](Rig &r) {
         files::Recovery recovery(r.rig.ctx, r.link);
         return recovery.recover(recoveryFile()) == files::Recovery::Outcome::Finished;
     },
     [](Rig &r) { return moduleHeld(r) + slotHeld(r) + controllerHeld(r); },
     {{"SetRangeCode", "0"},
      {"getrangecode", "07"},
      {"SetAIOffset", "0"},
      {"GetAIOffset", "     5    -8"},
      {"set_ao_poweron", "1234"},
      {"set_ao_safe", "-100"},
      {"set_34kdi_counter_enable", "0"},
      {"get_34kdi_counter_enable", otherFlags()},
      {"set_do_poweron", "13"},
      {"set_do_safe", "6"},
      {"set_filter_n", "9"},
      {"get_filter_n", "6"}},
     {},
     {kRecoveryModels},
     readOutSmall},
};

// Recover refuses the file before it sends anything, with a message box that contains `why`.
void expectRefusedBeforeSending(Rig &r, const QString &why)
{
    const qsizetype sent = r.fake.console.commandLog.size();
    const qsizetype frames = r.fake.console.frameLog.size();
    files::Recovery recovery(r.rig.ctx, r.link);
    EXPECT_EQ(recovery.recover(recoveryFile()), files::Recovery::Outcome::NotStarted);
    EXPECT_EQ(r.fake.console.commandLog.size(), sent);
    EXPECT_EQ(r.fake.console.frameLog.size(), frames);
    ASSERT_FALSE(r.rig.fixture.prompter.messageTexts().isEmpty());
    EXPECT_TRUE(r.rig.fixture.prompter.messageTexts().last().contains(why))
        << r.rig.fixture.prompter.messageTexts().last().toStdString();
}

// Each flow's requests are shared out over several tests, so each stays short.
constexpr int kShards = 6;
RIGWELL_SWEEP_FLOWS_SHARDED(RecoverySweep, kFlows, kShards);

// The recovery takes everything it writes before its first send: a Save during the run (which
// points iniFile at the file it saves) does not change what the later steps write, and the
// check of what the controller holds compares with the file recovered.
TEST(RecoveryFile, ASaveDuringTheRunDoesNotChangeWhatItWrites)
{
    Rig r({kRecoveryModels});
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(readOutSmall(r));
    ASSERT_TRUE(writeRecoveryFile(r)); // 20 stations per port, COM1 at 9600 baud
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.ini"));
    ASSERT_TRUE(QFile::copy(recoveryFile(), saved));
    {
        ini::IniFile file(saved);
        ASSERT_TRUE(file.WriteKey(QStringLiteral("Config"), QStringLiteral("StationPerCOMPort"), QStringLiteral("30")));
        ASSERT_TRUE(file.WriteKey(QStringLiteral("COM1"), QStringLiteral("Baudrate"), QStringLiteral("4800")));
    }
    files::Recovery recovery(r.rig.ctx, r.link);
    QObject::connect(&recovery, &files::Recovery::progressShown, [&] { r.rig.ctx.iniFile.setFileName(saved); });
    EXPECT_EQ(recovery.recover(recoveryFile()), files::Recovery::Outcome::Finished);
    EXPECT_EQ(r.fake.console.stationsPerPort, 20);
    EXPECT_EQ(r.fake.console.comPorts[1].baudRate, 9600u);
    EXPECT_EQ(r.rig.s.StationPerCOMPort, 20);
}

// A slot count that is empty or 0 would recover no slot and still say "finished": refused (the
// empty one already by the whole-file check), and nothing is sent.
TEST(RecoveryFile, AFileWithoutSlotsIsRefused)
{
    for (const char *count : {"", "0"}) {
        Rig r({kRecoveryModels});
        ASSERT_TRUE(r.ok);
        ASSERT_TRUE(readOutSmall(r));
        ASSERT_TRUE(writeRecoveryFile(r));
        ASSERT_TRUE(ini::IniFile(recoveryFile())
                        .WriteKey(QStringLiteral("Config"), QStringLiteral("TotalSlot"), QLatin1String(count)));
        const qsizetype sent = r.fake.console.commandLog.size();
        files::Recovery recovery(r.rig.ctx, r.link);
        EXPECT_EQ(recovery.recover(recoveryFile()), files::Recovery::Outcome::NotStarted) << count;
        EXPECT_EQ(r.fake.console.commandLog.size(), sent) << count;
        ASSERT_FALSE(r.rig.fixture.prompter.messageTexts().isEmpty());
        EXPECT_TRUE(r.rig.fixture.prompter.messageTexts().last().contains(QStringLiteral("Nothing was recovered.")))
            << r.rig.fixture.prompter.messageTexts().last().toStdString();
    }
}

// A file holding AIFilterFIFO=0 (a count read as 0) ends its recovery with "set_filter_n 0" and
// "get_filter_n" both answered "0". The next flow's sets are answered
// "0" as well: an ordinary answer, not a copy of the read before. Another recovery and a Set All
// right after the recovery finish, and no set is sent twice.
TEST(RecoveryFile, AFilterCountOfZeroLeavesTheNextFlowItsOwnAnswers)
{
    struct Next
    {
        const char *name;
        std::function<bool(Rig &)> run;
    };
    const Next nexts[] = {
        {"another recovery",
         [](Rig &r) {
             files::Recovery recovery(r.rig.ctx, r.link);
             return recovery.recover(recoveryFile()) == files::Recovery::Outcome::Finished;
         }},
        {"Set All",
         [](Rig &r) {
             r.rig.session.CurrentSlot = kAoSlot;
             return r.setAll.SetAllTCP(analogPage(kAoChannels, true)) == config::SetAll::End::Ok;
         }},
    };
    for (const Next &next : nexts) {
        SCOPED_TRACE(next.name);
        Rig r({kRecoveryModels});
        ASSERT_TRUE(r.ok);
        ASSERT_TRUE(readOutSmall(r));
        ASSERT_TRUE(writeRecoveryFile(r));
        ASSERT_TRUE(ini::IniFile(recoveryFile()).WriteKey(QStringLiteral("Config"), QStringLiteral("AIFilterFIFO"),
                                                          QStringLiteral("0")));
        {
            files::Recovery recovery(r.rig.ctx, r.link);
            ASSERT_EQ(recovery.recover(recoveryFile()), files::Recovery::Outcome::Finished)
                << r.rig.ctx.status.text().toStdString();
        }
        ASSERT_EQ(r.fake.console.filterCount, 0);
        const qsizetype before = r.fake.console.commandLog.size();
        EXPECT_TRUE(next.run(r)) << r.rig.ctx.status.text().toStdString();
        const QStringList sent = r.fake.console.commandLog.mid(before);
        for (qsizetype i = 1; i < sent.size(); ++i) {
            const bool set = sent[i].startsWith(QLatin1String("19!Set")) || sent[i].startsWith(QLatin1String("19!set"));
            EXPECT_FALSE(set && sent[i] == sent[i - 1]) << sent[i].toStdString() << " sent twice";
        }
    }
}

} // namespace

namespace {

using namespace rigwell;
using namespace rigwell::sweep;

// The recovery file with the lines starting with one of `prefixes` left out.
void leaveOut(const QList<QByteArray> &prefixes)
{
    QFile file(recoveryFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    lines.removeIf([&prefixes](const QByteArray &line) {
        return std::any_of(prefixes.begin(), prefixes.end(), [&line](const QByteArray &p) { return line.startsWith(p); });
    });
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n'));
}

// A file of an earlier version, without the AI filter count and the whitelist block, is
// recovered: the count it does not hold is not known, so the controller's stays, with a line.
TEST(RecoveryFile, AFileOfAnEarlierVersionIsRecovered)
{
    Rig r({kRecoveryModels});
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(readOutSmall(r));
    ASSERT_TRUE(writeRecoveryFile(r));
    leaveOut({"AIFilterFIFO=", "IPFilter"});
    r.fake.console.filterCount = 12;
    files::Recovery recovery(r.rig.ctx, r.link);
    QStringList lines;
    QObject::connect(&recovery, &files::Recovery::progressLine,
                     [&](int, const QString &text) { lines << text; });
    EXPECT_EQ(recovery.recover(recoveryFile()), files::Recovery::Outcome::Finished)
        << r.rig.fixture.prompter.messageTexts().join(u'|').toStdString() << r.rig.ctx.status.text().toStdString();
    for (const QString &command : r.fake.console.commandLog)
        EXPECT_FALSE(command.startsWith(QStringLiteral("19!set_filter_n"))) << command.toStdString();
    EXPECT_EQ(r.fake.console.filterCount, 12);
    EXPECT_TRUE(lines.contains(QStringLiteral("No AI filter count in the file: the controller's is left as it is.")))
        << lines.join(u'|').toStdString();
}

// A file of an I/O library below 1.5.5 holds no power-on and safe values: the recovery sends none
// (no 0 in their place), the controller keeps its own, and one line names what was left.
TEST(RecoveryFile, PowerOnAndSafeValuesTheFileDoesNotHoldAreLeftAlone)
{
    Rig r({kRecoveryModels});
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(readOutSmall(r));
    ASSERT_TRUE(writeRecoveryFile(r));
    leaveOut({"PowerOnValue_", "SafeValue_", "DO_PowerONValue_", "DO_SafeValue_"});
    files::Recovery recovery(r.rig.ctx, r.link);
    QStringList lines;
    QObject::connect(&recovery, &files::Recovery::progressLine, [&](int, const QString &text) { lines << text; });
    EXPECT_EQ(recovery.recover(recoveryFile()), files::Recovery::Outcome::Finished)
        << r.rig.fixture.prompter.messageTexts().join(u'|').toStdString() << r.rig.ctx.status.text().toStdString();
    for (const QString &command : r.fake.console.commandLog) {
        for (const char *set : {"19!set_ao_poweron", "19!set_ao_safe", "19!set_do_poweron", "19!set_do_safe"})
            EXPECT_FALSE(command.startsWith(QLatin1String(set))) << command.toStdString();
    }
    const QString left = QStringLiteral("Not in the file, left as the controller holds them: the AO power-on values of "
                                        "slot %1; the AO safe values of slot %1; the DO power-on values of slot %2; "
                                        "the DO safe values of slot %2.")
                             .arg(kAoSlot)
                             .arg(kDigitalSlot);
    EXPECT_TRUE(lines.contains(left)) << lines.join(u'|').toStdString();
}

// A range code or an offset saved in the empty form (never read from the controller saved) is
// not sent: the controller keeps its own, the channels the file holds are recovered, and the one
// line names what was left.
TEST(RecoveryFile, RangeCodesAndOffsetsSavedEmptyAreLeftAlone)
{
    Rig r({kRecoveryModels});
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(readOutSmall(r));
    ASSERT_TRUE(writeRecoveryFile(r)); // RangeCode_0=32, RangeCode_1=33, Offset_0=5, Offset_1=-7
    const QString ao = QStringLiteral("Slot%1").arg(kAoSlot);
    ini::IniFile file(recoveryFile());
    ASSERT_TRUE(file.WriteKey(ao, QStringLiteral("RangeCode_1"), QString()));
    ASSERT_TRUE(file.WriteKey(ao, QStringLiteral("Offset_0"), QString()));
    auto &held = r.fake.console.consoleSlots[std::size_t(kAoSlot)];
    held.rangeCodes[1] = 0x30;
    held.aiOffsets[0] = 11;
    files::Recovery recovery(r.rig.ctx, r.link);
    QStringList lines;
    QObject::connect(&recovery, &files::Recovery::progressLine, [&](int, const QString &text) { lines << text; });
    EXPECT_EQ(recovery.recover(recoveryFile()), files::Recovery::Outcome::Finished)
        << r.rig.fixture.prompter.messageTexts().join(u'|').toStdString() << lines.join(u'|').toStdString();
    const QStringList &sent = r.fake.console.commandLog;
    EXPECT_TRUE(sent.contains(QStringLiteral("19!SetRangeCode %1 0 32").arg(kAoSlot))) << sent.join(u'|').toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("19!SetAIOffset %1 1 -7").arg(kAoSlot))) << sent.join(u'|').toStdString();
    for (const QString &command : sent) {
        EXPECT_FALSE(command.startsWith(QStringLiteral("19!SetRangeCode %1 1 ").arg(kAoSlot))) << command.toStdString();
        EXPECT_FALSE(command.startsWith(QStringLiteral("19!SetAIOffset %1 0 ").arg(kAoSlot))) << command.toStdString();
    }
    EXPECT_EQ(held.rangeCodes[1], 0x30);
    EXPECT_EQ(held.aiOffsets[0], 11);
    EXPECT_EQ(held.rangeCodes[0], 0x32);
    EXPECT_EQ(held.aiOffsets[1], -7);
    const QString left = QStringLiteral("Not in the file, left as the controller holds them: the range code of slot %1 "
                                        "channel 1; the AI offset of slot %1 channel 0.")
                             .arg(kAoSlot);
    EXPECT_TRUE(lines.contains(left)) << lines.join(u'|').toStdString();
}

// The AI filter set's answer comes late, but the controller took it: the read-back shows the
// count taken, so the step is ok; no line says it was not taken.
TEST(RecoveryFile, AFilterCountWhoseAnswerWasLostIsTakenWhenItsReadBackShowsIt)
{
    Rig r({kRecoveryModels});
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(readOutSmall(r));
    ASSERT_TRUE(writeRecoveryFile(r)); // AIFilterFIFO=9
    r.fake.console.filterCount = 4;
    r.fake.console.addConsoleFault(QStringLiteral("set_filter_n"), fake::LinkFault{fake::LinkFault::Action::Delay, 1500, 0, 1});
    files::Recovery recovery(r.rig.ctx, r.link);
    recovery.setLimits({300, 300, 300});
    QStringList lines;
    QObject::connect(&recovery, &files::Recovery::progressLine, [&](int, const QString &text) { lines << text; });
    EXPECT_EQ(recovery.recover(recoveryFile()), files::Recovery::Outcome::Finished) << lines.join(u'|').toStdString();
    EXPECT_EQ(r.fake.console.filterCount, 9);
    EXPECT_TRUE(lines.contains(QStringLiteral("Set AI filter=9 ok."))) << lines.join(u'|').toStdString();
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("not taken"))) << line.toStdString();
}

// The controller took the file's range codes, then its replies stopped: what the recovery wrote and
// could not read back is unknown, and no save writes it as the controller's.
TEST(RecoveryFile, ARecoveryCutAfterItsWritesLeavesThemUnknownAndUnsaved)
{
    Rig r({kRecoveryModels});
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(readOutSmall(r));
    ASSERT_TRUE(writeRecoveryFile(r));
    r.fake.console.addConsoleFault(QStringLiteral("getrangecode"), fake::LinkFault{fake::LinkFault::Action::Silent});
    files::Recovery recovery(r.rig.ctx, r.link);
    recovery.setLimits({300, 300, 300});
    EXPECT_EQ(recovery.recover(recoveryFile()), files::Recovery::Outcome::Failed);
    ASSERT_TRUE(r.rig.s.anyLost());
    const QString refusal = state::unreadRefusal(r.rig.s);
    EXPECT_TRUE(refusal.contains(QStringLiteral("range code"))) << refusal.toStdString();
}

// Recovery reads every key as Load does: a NetID of "+1", which Load refuses, is not sent.
TEST(RecoveryFile, AKeyLoadRefusesIsNotRecovered)
{
    Rig r({kRecoveryModels});
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(readOutSmall(r));
    ASSERT_TRUE(writeRecoveryFile(r));
    ASSERT_TRUE(ini::IniFile(recoveryFile()).WriteKey(QStringLiteral("Config"), QStringLiteral("NetID"), QStringLiteral("+1")));
    files::SettingsFileEvents events;
    files::SettingsFileReader reader(r.rig.ctx, events);
    EXPECT_FALSE(reader.load(recoveryFile()));
    EXPECT_TRUE(reader.takeRefusal(recoveryFile()).value_or(QString()).contains(QStringLiteral("NetID")));

    expectRefusedBeforeSending(r, QStringLiteral("NetID of [Config]"));
}

// The COM port's write is answered with its echo, then every read of the port is lost: nothing
// of the echo is stored, the status line says the read-back failed, and the port settings are
// not known: a save refuses them rather than write the baud rate read before as the controller's.
TEST(RecoveryFile, AComPortEchoIsNotStoredWhenItsReadBackIsLost)
{
    Rig r({kRecoveryModels});
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(readOutSmall(r));
    ASSERT_TRUE(writeRecoveryFile(r)); // COM1 at 9600 baud
    const quint32 confirmed = r.rig.s.COMBaudrate[1];
    ASSERT_NE(confirmed, 9600u);
    for (int i = 0; i < 4; ++i)
        r.fake.console.addFrameFault(10731, {fake::LinkFault::Action::Silent}); // COM1 read (sub-function 3)
    files::Recovery recovery(r.rig.ctx, r.link);
    EXPECT_EQ(recovery.recover(recoveryFile()), files::Recovery::Outcome::Failed);
    EXPECT_EQ(r.fake.console.comPorts[1].baudRate, 9600u); // the controller took it
    EXPECT_EQ(r.rig.s.COMBaudrate[1], confirmed);
    EXPECT_TRUE(r.rig.ctx.status.text().contains(QStringLiteral("could not be read back")))
        << r.rig.ctx.status.text().toStdString();
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("next.ini"));
    files::SettingsFileWriter writer(r.rig.ctx);
    EXPECT_FALSE(writer.saveSettings(saved));
    EXPECT_TRUE(writer.lastError().contains(QStringLiteral("Not known: the system and COM port settings")))
        << writer.lastError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(saved));
}

// A refusal is said with its exception; a lost answer as "no reply to", never as "not taken"
// (the controller may have taken it).
TEST(RecoveryFile, ARefusalNamesItsExceptionAndALostAnswerIsSaidAsNoReply)
{
    constexpr int kWriteRegister = 6;
    const struct
    {
        const char *what;
        std::function<void(Rig &)> fault;
        const char *said;
    } cases[] = {
        {"system settings frame without answer",
         [](Rig &r) { r.fake.console.addFrameFault(1072, {fake::LinkFault::Action::Silent, 0, 0, 1}); },
         "no reply to the system settings"},
        {"watchdog write refused", [](Rig &r) { r.fake.controller.addException(kWriteRegister, 318, 6, 1); },
         "the watchdog time write was refused (exception 6)"},
        {"watchdog write without answer", [](Rig &r) { r.fake.controller.addSilence(kWriteRegister, 318, 1); },
         "no reply to the watchdog time write"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rig r({kRecoveryModels});
        ASSERT_TRUE(r.ok);
        ASSERT_TRUE(readOutSmall(r));
        ASSERT_TRUE(writeRecoveryFile(r));
        r.rig.ctx.abort.setDefaultLimitMs(500);
        c.fault(r);
        files::Recovery recovery(r.rig.ctx, r.link);
        recovery.setLimits({500, 500, 500});
        EXPECT_EQ(recovery.recover(recoveryFile()), files::Recovery::Outcome::Failed);
        const QString said = r.rig.ctx.status.text();
        EXPECT_TRUE(said.contains(QLatin1String(c.said))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("not taken"))) << said.toStdString();
    }
}

// A read-out cut before the system and COM-port settings leaves the controller's port count
// unread, not 0: Recover says what was not read rather than that the controller has no ports,
// and sends nothing.
TEST(RecoveryFile, ARecoverAfterACutReadOutNamesWhatWasNotRead)
{
    Rig r({kRecoveryModels});
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(readOutSmall(r));
    ASSERT_TRUE(writeRecoveryFile(r));
    ASSERT_GT(r.rig.s.TotalCOMPort, 0);
    r.rig.s.TotalCOMPort = 0;
    r.rig.s.Unread << state::kUnreadPortSettings;
    expectRefusedBeforeSending(r, QStringLiteral("Not read: ") + state::kUnreadPortSettings);
    EXPECT_FALSE(r.rig.fixture.prompter.messageTexts().last().contains(QStringLiteral("the controller has 0")));
}

// A value a read or a write's read-back left unknown is not compared with the file as the
// controller's: Recover names it and sends nothing.
TEST(RecoveryFile, ARecoverWithAnUnknownValueNamesIt)
{
    Rig r({kRecoveryModels});
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(readOutSmall(r));
    ASSERT_TRUE(writeRecoveryFile(r));
    const state::ValueId code{state::ValueKind::RangeCode, 0, 1};
    r.rig.s.lose(code);
    expectRefusedBeforeSending(r, code.name());
}

// The console falls silent after the recovery's first range write: two requests wait their limit,
// the rest of the file's values on that link are not sent.
TEST(SilentLink, RecoveryWaitsTwoLimitsAfterTheConsoleFellSilent)
{
    expectTwoLimitsAfterSilence(kFlows, {{"Recovery",
                                         {"getrangecode", "SetAIOffset", "GetAIOffset", "set_ao_poweron", "set_ao_safe",
                                          "set_34kdi_counter_enable", "get_34kdi_counter_enable", "set_do_poweron", "set_do_safe",
                                          "set_filter_n", "get_filter_n"}}});
}

} // namespace
