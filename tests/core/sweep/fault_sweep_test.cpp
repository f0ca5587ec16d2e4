// The fault sweep of the configuration flows on a slot controller over Ethernet: every request
// of every flow disturbed once (refused, failure or exception, cut, silent, a plausible wrong
// answer). After each run: it ended within its limit; "ok" only when every stored value equals
// the controller's; after a failure every stored value equals the controller's and the status
// says what failed; a settings file saved next holds the controller's values. A flow is one row
// of kFlows.
#include "sweep_harness.h"

#include "core/config/do_power_safe.h"
#include "core/config/ip_filter.h"
#include "core/config/set_all.h"

namespace {

using namespace rigwell;
using namespace rigwell::sweep;

// The code an I/O table row of `slot` converts with: the "[XX]" its comment starts with.
QString tableCode(Rig &r, io_tables::IoTable table, int slot, int channel)
{
    // The first row whose Slot and Channel texts equal the numbers wins, and the code is the two
    // characters after the comment's opening bracket: a comment "[40] Low Speed Counter" gives
    // "40".
    for (const io_tables::IoTableRow &row : r.rig.tables.rows(table)) {
        if (row.Slot == QString::number(slot) && row.Channel == QString::number(channel))
            return row.Comment.mid(1, 2);
    }
    // With no matching row the held entry carries this text in place of a code, so the missing row
    // is named in the mismatch.
    return QStringLiteral("no row");
}

// The analog slot `slot`: range codes, offsets and AO power-on and safe values of `rows` rows,
// and the codes its table rows convert with.
QList<Held> analogHeld(Rig &r, int slot, int aiRows, QList<int> aoChannels)
{
    QList<Held> out;
    // The controller's range code of channel `ch` of this slot is the expected code for both the
    // AI and the AO table rows.
    const auto held = [&](int ch) { return hex2(r.fake.console.consoleSlots[std::size_t(slot)].rangeCodes[std::size_t(ch)]); };
    for (int ch = 0; ch < aiRows; ++ch)
        out << Held{QStringLiteral("slot %1 AI row %2 table code").arg(slot).arg(ch),
                    tableCode(r, io_tables::IoTable::AI, slot, ch), held(ch)};
    // AO table rows are numbered by their position `k` in `aoChannels`, while the expected code
    // comes from channel `aoChannels[k]`; for the mixed module, {6, 7} compares AO row 0 with
    // channel 6's code.
    for (int k = 0; k < aoChannels.size(); ++k)
        out << Held{QStringLiteral("slot %1 AO row %2 table code").arg(slot).arg(k),
                    tableCode(r, io_tables::IoTable::AO, slot, k), held(aoChannels[k])};
    const auto i = std::size_t(slot);
    const QString section = QStringLiteral("Slot%1").arg(slot);
    // The checked channels are the AI channels 0 to aiRows-1, then each AO channel not already
    // among them, so no channel is checked twice: (0, {0,1,2,3}) gives 0 to 3, and (6, {6,7})
    // gives 0 to 7.
    QList<int> rows;
    for (int ch = 0; ch < aiRows; ++ch)
        rows << ch;
    for (int ch : aoChannels) {
        if (!rows.contains(ch))
            rows << ch;
    }
    for (int ch : rows) {
        const auto c = std::size_t(ch);
        out << Held{QStringLiteral("slot %1 ch %2 range code").arg(slot).arg(ch), hex2(r.rig.s.SlotRec[i].RangeCode[c]),
                    hex2(r.fake.console.consoleSlots[i].rangeCodes[c]), section, QStringLiteral("RangeCode_%1").arg(ch)};
        out << Held{QStringLiteral("slot %1 ch %2 offset").arg(slot).arg(ch), state::valueText(r.rig.s.AIOffset[i][c]),
                    QString::number(r.fake.console.consoleSlots[i].aiOffsets[c]), section,
                    QStringLiteral("Offset_%1").arg(ch)};
    }
    for (int ch : aoChannels) {
        const auto c = std::size_t(ch);
        // The power-on value sits in holding register 320 + 8 * slot + ch, read as signed so
        // values above 32767 compare as negative; slot 3 channel 1 is register 345.
        out << Held{QStringLiteral("slot %1 ch %2 AO power-on").arg(slot).arg(ch), state::valueText(r.rig.s.AOPowerOnValue[i][c]),
                    QString::number(qint16(r.holding(320 + 8 * slot + ch))), section,
                    QStringLiteral("PowerOnValue_%1").arg(ch),
                    QStringLiteral("slot %1 channel %2 AO power-on value").arg(slot).arg(ch)};
        // The safe value uses the block at 384 with the same layout; slot 3 channel 1 is register
        // 409.
        out << Held{QStringLiteral("slot %1 ch %2 AO safe").arg(slot).arg(ch), state::valueText(r.rig.s.AOSafeValue[i][c]),
                    QString::number(qint16(r.holding(384 + 8 * slot + ch))), section,
                    QStringLiteral("SafeValue_%1").arg(ch), QStringLiteral("slot %1 channel %2 AO safe value").arg(slot).arg(ch)};
    }
    return out;
}


// The watchdog dialog reports in its own log, newest line first.
QString newestWatchdogLine(Rig &r)
{
    // Section 0 of the CRLF-separated log is the text before the first line break, the newest
    // line; an empty log gives an empty text.
    return r.results.log().section(QStringLiteral("\r\n"), 0, 0);
}

// Wrong answers, by command word, for both Set All flows; the GetAIOffset answer is twenty offsets
// of 9.
const QHash<QString, QString> kWrongAnalog{
    {"SetRangeCode", "0"}, {"getrangecode", "07"}, {"SetAIOffset", "0"},
    {"GetAIOffset", "     9     9     9     9     9     9     9     9     9     9     9     9     9     9     9     9     9     9     9     9"},
};

// Each row holds its name, its preparation, the run that returns ok, the held values, and the
// wrong answer per command word; the watchdog rows add newestWatchdogLine as a sixth field.
const QList<Flow> kFlows{
    {"Set All, AO module",
     [](Rig &r) {
         // The stored codes start at 0x30 to 0x33 for channels 0 to 3, and the held check passes
         // only once they equal the controller's codes.
         r.rig.session.CurrentSlot = 3;
         for (int ch = 0; ch < 4; ++ch)
             r.rig.s.SlotRec[3].RangeCode[std::size_t(ch)] = state::Integer(0x30 + ch);
     },
     [](Rig &r) { return r.setAll.SetAllTCP(analogPage(4, true)) == config::SetAll::End::Ok; },
     [](Rig &r) { return analogHeld(r, 3, 0, {0, 1, 2, 3}); },
     kWrongAnalog},
    {"Set All, mixed module",
     [](Rig &r) {
         // Channels 0 to 5 start at 0x09 and 6 to 7 at 0x31, matching the six AI rows and AO
         // channels 6 and 7 that analogHeld checks.
         r.rig.session.CurrentSlot = 2;
         for (int ch = 0; ch < 8; ++ch)
             r.rig.s.SlotRec[2].RangeCode[std::size_t(ch)] = state::Integer(ch < 6 ? 0x09 : 0x31);
     },
     [](Rig &r) { return r.setAll.SetAllTCP(analogPage(8, false)) == config::SetAll::End::Ok; },
     [](Rig &r) { return analogHeld(r, 2, 6, {6, 7}); },
     kWrongAnalog},
    {"AI filter",
     [](Rig &r) { r.rig.fixture.prompter.queueInput(QStringLiteral("12")); },
     [](Rig &r) {
         // Messages shown before the click are counted so that only a message the filter setting
         // adds makes the run ok.
         const qsizetype shown = r.rig.fixture.prompter.messageTexts().size();
         r.cjc.cmdFilterSetting_Click();
         return r.rig.fixture.prompter.messageTexts().size() > shown;
     },
     [](Rig &r) {
         return QList<Held>{{"AI filter count", state::valueText(r.rig.s.AIFilterFIFO),
                             QString::number(r.fake.console.filterCount), "Config", "AIFilterFIFO"}};
     },
     {{"get_filter_n", "6"}, {"set_filter_n", "0"}}},
    {"watchdog time",
     [](Rig &) {},
     [](Rig &r) { return r.watchdog.cmdWDTSet_Click(QStringLiteral("7")); },
     [](Rig &r) {
         // Both the text and the duration are compared with register 318 read as signed; only the
         // text has a file key.
         return QList<Held>{{"watchdog time", r.rig.s.WDTText.valueOr(QString()), QString::number(qint16(r.holding(318))), "Config", "WDT"},
                            {"watchdog duration", state::valueText(r.rig.s.WDTDuration),
                             QString::number(qint16(r.holding(318)))}};
     },
     {},
     newestWatchdogLine},
    {"watchdog event count clear",
     [](Rig &r) { r.rig.fixture.prompter.queueAnswer(platform::MessageAnswer::Yes); },
     [](Rig &r) { return r.watchdog.cmdWDTEventCountClear_Click(); },
     [](Rig &r) {
         // The event count register 319 is compared unsigned, with no qint16 cast.
         return QList<Held>{{"watchdog events", r.rig.s.WDTEventCountText.valueOr(QString()), QString::number(r.holding(319)), "Config",
                             "WDTEventCount"}};
     },
     {},
     newestWatchdogLine},
    {"CPU reset count clear",
     [](Rig &r) { r.rig.fixture.prompter.queueAnswer(platform::MessageAnswer::Yes); },
     [](Rig &r) { return r.watchdog.cmdCPUResetEventsClear_Click(); },
     [](Rig &r) {
         // The CPU reset count is register 317, also compared unsigned.
         return QList<Held>{{"CPU resets", r.rig.s.CPUResetEventsText.valueOr(QString()), QString::number(r.holding(317)), "Config",
                             "CPUResetEvents"}};
     },
     {},
     newestWatchdogLine},
    {"system settings",
     [](Rig &) {},
     [](Rig &r) {
         // Ok needs both a Replied exchange and a status that ends with the success text; either
         // one alone fails the run.
         return r.link.wsk502().SetSystemSettings(QString::number(kStation), QStringLiteral("20"))
                    == link_ethernet::ExchangeResult::Replied
                && r.rig.ctx.status.text().endsWith(QLatin1String("Set system setting ok"));
     },
     [](Rig &r) {
         // NetID is compared with the controller's unit id and has no file key.
         return QList<Held>{{"stations per COM port", QString::number(r.rig.s.StationPerCOMPort),
                             QString::number(r.fake.console.stationsPerPort), "Config", "StationPerCOMPort"},
                            {"NetID", QString::number(r.rig.s.NetID), QString::number(r.fake.controller.unitId())}};
     },
     {}},
    {"3550 DI number",
     [](Rig &r) {
         r.rig.session.CurrentSlot = 1;
         // A zero settle pause keeps each run from waiting between the split's steps.
         r.dio.setSplitSettleMs(0);
     },
     [](Rig &r) { return r.dio.cmdSet3550DIONum_Click({"3550", "6"}) == config::SetEnd::Done; },
     [](Rig &r) {
         // The file keeps the split from I/O library 162 on only; this controller has 155.
         return QList<Held>{{"3550 split", QString::number(r.rig.s.DIOConfig[1].valueOr(-1), 16).toUpper(),
                             QString::number(r.fake.controller.slotList()[1].dioMask, 16).toUpper()}};
     },
     {{"set3550config", "0"}, {"get3550config", "3"}}},
    {"34082 mode",
     [](Rig &r) { r.rig.session.CurrentSlot = 4; },
     [](Rig &r) {
         // Mode index 1 with connect indexes {1, 0}; the wrong getrangecode answer "52" is a code
         // the run has to catch.
         config::Mode34082Page page;
         page.modeIndex = 1;
         page.connectIndex = {1, 0};
         return r.dio.cmd34082Set_Click(page) == config::SetEnd::Done;
     },
     [](Rig &r) {
         QList<Held> out;
         // Channels 0 to 2 are compared, state against controller, with no file key.
         for (int ch = 0; ch < 3; ++ch) {
             // A counter module's file keys are fixed, not its codes.
             out << Held{QStringLiteral("34082 ch %1 code").arg(ch), hex2(r.rig.s.SlotRec[4].RangeCode[std::size_t(ch)]),
                         hex2(r.fake.console.consoleSlots[4].rangeCodes[std::size_t(ch)])};
         }
         return out;
     },
     {{"SetRangeCode", "0"}, {"getrangecode", "52"}}},
    {"IP whitelist",
     [](Rig &) {},
     [](Rig &r) {
         config::IpFilterRows rows;
         for (auto &row : rows)
             row = {QStringLiteral("0.0.0.0"), QStringLiteral("0.0.0.0"), false};
         rows[0] = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.9"), true};
         rows[1] = {QStringLiteral("10.1.2.1"), QStringLiteral("10.1.2.9"), true};
         return r.ipFilter.cmdSetIPFilter_Click(rows);
     },
     [](Rig &r) {
         QList<Held> out;
         for (int row = 0; row < state::kIpFilterRows; ++row) {
             const auto i = std::size_t(row);
             const fake::FakeIpFilterRow &f = r.fake.console.ipFilter[i];
             out << Held{QStringLiteral("whitelist row %1").arg(row),
                         QStringLiteral("%1 %2 %3").arg(r.rig.s.IPFilterStart[i].valueOr(QString()), r.rig.s.IPFilterEnd[i].valueOr(QString()),
                                           state::valueText(r.rig.s.IPFilterEnable[i])),
                         QStringLiteral("%1 %2 %3").arg(f.start, f.end).arg(f.enable)};
         }
         // A run that ends without a failure line claims the whitelist active.
         const QString status = r.rig.ctx.status.text();
         // When the status names a failure, the expected activation is the controller's own, so
         // the check passes whatever it holds; otherwise the controller must hold the whitelist
         // active.
         const bool failed = status.contains(QLatin1String("stopped")) || status.contains(QLatin1String("failed"));
         const QString active = QString::number(r.fake.console.ipFilterActive ? 1 : 0);
         out << Held{QStringLiteral("whitelist active"), failed ? active : QStringLiteral("1"), active, {}, {},
                     QStringLiteral("the whitelist activation")};
         return out;
     },
     {{"set_ipfilter", "0"}, {"get_ipfilter", "0 127.0.0.1 127.0.0.8 1"}}},
    {"DO power-on and safe",
     [](Rig &r) { r.rig.session.CurrentSlot = 0; },
     [](Rig &r) {
         // Power-on is set on the even channels and safe on channels 0, 3 and 6, so the two
         // patterns differ and a value written to the wrong block shows.
         config::DOBoxes boxes;
         for (int ch = 0; ch < 8; ++ch) {
             boxes.powerOn[std::size_t(ch)] = ch % 2 == 0;
             boxes.safe[std::size_t(ch)] = ch % 3 == 0;
         }
         return r.doPowerSafe.cmdSetDOPowerOnSafe_Click(QStringLiteral("3554"), boxes) == config::DOSetEnd::Written;
     },
     [](Rig &r) {
         QList<Held> out;
         for (int ch = 0; ch < 8; ++ch) {
             const auto c = std::size_t(ch);
             // Slot 0's DO power-on values are coils 320 + ch and its safe values coils 576 + ch.
             out << Held{QStringLiteral("DO %1 power-on").arg(ch), state::valueText(r.rig.s.DOPowerOnValue[0][c]),
                         QString::number(r.coil(320 + ch) ? 1 : 0), "Slot0", QStringLiteral("DO_PowerONValue_%1").arg(ch),
                         QStringLiteral("slot 0 channel %1 DO power-on value").arg(ch)};
             out << Held{QStringLiteral("DO %1 safe").arg(ch), state::valueText(r.rig.s.DOSafeValue[0][c]),
                         QString::number(r.coil(576 + ch) ? 1 : 0), "Slot0", QStringLiteral("DO_SafeValue_%1").arg(ch),
                         QStringLiteral("slot 0 channel %1 DO safe value").arg(ch)};
         }
         return out;
     },
     {}},
};

// The console falls silent after Set All's range writes: two read-backs wait their limit, the
// rest of the run on that link ends at once.
TEST(SilentLink, SetAllWaitsTwoLimitsAfterTheConsoleFellSilent)
{
    // For each flow, the command words listed are the reads after the console falls silent, and
    // the last field names the flow as the app reports it.
    expectTwoLimitsAfterSilence(kFlows, {{"Set All, AO module", {"getrangecode", "SetAIOffset", "GetAIOffset"}, app::flow_name::kSetAll},
                                        {"Set All, mixed module", {"getrangecode", "SetAIOffset", "GetAIOffset"}, app::flow_name::kSetAll}});
}

RIGWELL_SWEEP_FLOWS(FaultSweep, kFlows);

} // namespace
