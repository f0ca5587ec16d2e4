// The fault sweep of the 34K DI counters (16 and 32 channels) and of the CJC dialog's Set on a
// slot controller over Ethernet: every request disturbed once (refused, cut, silent, a plausible
// wrong answer). After each run the enables, the counter rows of the AI table and a saved file
// hold what the controller holds, the CJC switch the dialog shows is the controller's, and "ok"
// means the controller took the request.
#include "sweep_harness.h"

#include "core/link_ethernet/console_codes.h"

namespace {

using namespace rigwell;
using namespace rigwell::sweep;
namespace code = link_ethernet::console_code;

constexpr int kSlot16 = 0;  // 34051: 16 DI
constexpr int kSlot32 = 1;  // 34040: 32 DI, two enable words
constexpr int kSlotCjc = 2; // 34019Z: thermocouples
const QStringList kDiCjcModels{"34051", "34040", "34019Z"};

// The radio button of frmCJC: the user's pick until the console's reply handler shows the
// switch the controller holds.
const char *const kShownSwitch = "shownSwitch";

bool readCounters(Rig &r)
{
    auto &console = r.link.wsk3500();
    return console.ask(code::kDiCounterEnable.code(kSlot16), QStringLiteral("19!get_34kdi_counter_enable %1").arg(kSlot16)).accepted()
           && console.ask(code::kDiCounterEnable.code(kSlot32), QStringLiteral("19!get_34kdi_counter_enable %1").arg(kSlot32)).accepted()
           && console.ask(code::kDiCounterEnable2.code(kSlot32), QStringLiteral("19!get_34kdi_counter_enable2 %1").arg(kSlot32)).accepted();
}

bool readCountersAndCjc(Rig &r)
{
    if (!readCounters(r))
        return false;
    QObject::connect(&r.link.events(), &link_ethernet::LinkEvents::cjcStatusShown, &r.cjc,
                     [&r](bool on) { r.cjc.setProperty(kShownSwitch, on); });
    r.rig.session.CurrentSlot = kSlotCjc;
    r.cjc.Form_Load();
    // Its ticks would add readings to the runs.
    r.cjc.Timer1().stop();
    return r.cjc.property(kShownSwitch).isValid();
}

config::DiCounterPage counting(std::initializer_list<int> channels)
{
    config::DiCounterPage page;
    for (int ch : channels)
        page.counting[std::size_t(ch)] = true;
    return page;
}

// The enables of `slot` in state and file, and every counter row of the AI table (all slots),
// beside the controller's.
QList<Held> countersHeld(Rig &r, int slot, int channels)
{
    QList<Held> out;
    const fake::FakeSlot &f = r.fake.controller.slotList()[std::size_t(slot)];
    const auto i = std::size_t(slot);
    for (int ch = 0; ch < channels; ++ch) {
        const auto c = std::size_t(ch);
        out << Held{QStringLiteral("slot %1 DI counter %2").arg(slot).arg(ch), state::valueText(r.rig.s.ChannelEnable[i][c]),
                    f.diCounterEnable[c] ? QStringLiteral("1") : QStringLiteral("0"), QStringLiteral("Slot%1").arg(slot),
                    QStringLiteral("34K_DI_Counter_Enable_%1").arg(ch)};
    }
    QStringList rows;
    for (const io_tables::IoTableRow &row : r.rig.tables.rows(io_tables::IoTable::AI)) {
        if (row.Comment == QLatin1String("[40] Low Speed Counter"))
            rows << row.Slot + u'/' + row.Channel;
    }
    QStringList counting;
    for (int s = 0; s < kDiCjcModels.size(); ++s) {
        const int width = kDiCjcModels[s] == QLatin1String("34040") ? 32 : kDiCjcModels[s] == QLatin1String("34051") ? 16 : 0;
        for (int ch = 0; ch < width; ++ch) {
            if (r.fake.controller.slotList()[std::size_t(s)].diCounterEnable[std::size_t(ch)])
                counting << QStringLiteral("%1/%2").arg(s).arg(ch);
        }
    }
    out << Held{QStringLiteral("counter rows of the AI table"), rows.join(u' '), counting.join(u' ')};
    return out;
}

const QList<Flow> kFlows{
    {"DI counters, 16 channels",
     [](Rig &r) { r.rig.session.CurrentSlot = kSlot16; },
     [](Rig &r) { return r.dio.cmdSet_34K_DI_Counter_Click(counting({0, 2, 15})) == config::SetEnd::Done; },
     [](Rig &r) { return countersHeld(r, kSlot16, 16); },
     {{"set_34kdi_counter_enable", "0"}, {"get_34kdi_counter_enable", "0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "}},
     {},
     {kDiCjcModels},
     readCounters},
    {"DI counters, 32 channels",
     [](Rig &r) { r.rig.session.CurrentSlot = kSlot32; },
     [](Rig &r) { return r.dio.cmdSet_34K_DI_Counter_Click(counting({1, 17, 31})) == config::SetEnd::Done; },
     [](Rig &r) { return countersHeld(r, kSlot32, 32); },
     {{"set_34kdi_counter_enable", "0"},
      {"set_34kdi_counter_enable2", "0"},
      {"get_34kdi_counter_enable", "0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 1 "},
      {"get_34kdi_counter_enable2", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "}},
     {},
     {kDiCjcModels},
     readCounters},
    // The controller has no read of the adjustment: a "0" to "setcjc" that changed nothing cannot
    // be told from a success, so that wrong answer is not swept.
    {"CJC adjustment and switch",
     [](Rig &r) {
         r.rig.session.CurrentSlot = kSlotCjc;
         r.cjc.setProperty(kShownSwitch, false); // "Disable CJC" picked; the controller has it on
     },
     [](Rig &r) { return r.cjc.cmdSet_Click(QStringLiteral("1.5"), false); },
     [](Rig &r) {
         return QList<Held>{{"CJC switch shown", r.cjc.property(kShownSwitch).toBool() ? "1" : "0",
                             r.fake.console.cjcEnabled ? "1" : "0"}};
     },
     {{"setcjcstatus", "0"}, {"readcjcstatus", "1"}, {"readcjc", "30.00"}},
     {},
     {kDiCjcModels},
     readCountersAndCjc},
};

RIGWELL_SWEEP_FLOWS(DiCjcFaultSweep, kFlows);

} // namespace
