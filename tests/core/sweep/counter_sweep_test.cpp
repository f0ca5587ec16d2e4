// The fault sweep of the counter, counter defaults and encoder axis flows over Ethernet: every
// request disturbed once (refused, cut, silent, a plausible wrong answer). After each run the
// stored channel and axis settings, and a settings file saved next, hold what the fake holds.
#include "sweep_harness.h"

#include "core/config/axis_config.h"
#include "core/config/counter_config.h"

namespace {

using namespace rigwell;
using namespace rigwell::sweep;

constexpr int kCounterSlot = 0;
constexpr int k3590Slot = 1;
constexpr int k3593Slot = 2;
const RigSetup kSetup{{"3580", "3590", "3593"}};

// What the module holds before each run: away from both the page and the factory settings, so
// a write or a defaults command that was not carried out shows in the read-back.
void seedCounter(Rig &r)
{
    std::vector<fake::FakeSlot> slotList = r.fake.controller.slotList();
    for (int ch = 0; ch < 8; ++ch) {
        const auto c = std::size_t(ch);
        slotList[kCounterSlot].channelMode[c] = 1;
        fake::FakeConsoleSlot &cs = r.fake.console.consoleSlots[kCounterSlot];
        cs.counterXor[c] = 1;
        cs.lpfStatus[c] = 1;
        cs.lpfUs[c] = 300 + ch;
        cs.freqMode[c] = 1;
    }
    r.fake.controller.setSlots(slotList);
}

// The read-out's part for these modules: the counter channels and both encoders' axes.
bool readOut(Rig &r)
{
    seedCounter(r);
    auto &console = r.link.wsk3500();
    namespace code = link_ethernet::console_code;
    for (int ch = 0; ch < 8; ++ch) {
        if (!console.ask(code::counterConfigCode(kCounterSlot, ch),
                         QStringLiteral("19!get3580Config %1 %2").arg(kCounterSlot).arg(ch))
                 .accepted())
            return false;
    }
    for (const auto &[slot, model] : {std::pair{k3590Slot, "3590"}, {k3593Slot, "3593"}}) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!console.ask(code::axisModeCode(slot, axis), QStringLiteral("19!Get%1AxisMode %2 %3").arg(model).arg(slot).arg(axis)).accepted()
                || !console.ask(code::axisEnableCode(slot, axis),
                                QStringLiteral("19!Get%1AxisEnable %2 %3").arg(model).arg(slot).arg(axis))
                        .accepted())
                return false;
        }
    }
    return true;
}

QList<Held> counterHeld(Rig &r)
{
    QList<Held> out;
    const auto i = std::size_t(kCounterSlot);
    const QString section = QStringLiteral("Slot%1").arg(kCounterSlot);
    const fake::FakeSlot fs = r.fake.controller.slotList()[i];
    const fake::FakeConsoleSlot &cs = r.fake.console.consoleSlots[i];
    const state::ControllerState &s = r.rig.s;
    for (int ch = 0; ch < 8; ++ch) {
        const auto c = std::size_t(ch);
        const struct
        {
            const char *key;
            const state::Value<state::Integer> &stored;
            int controller;
        } fields[] = {
            {"ChannelMode_", s.ChannelMode[i][c], fs.channelMode[c]}, {"XOR_", s.ChannelXOR[i][c], cs.counterXor[c]},
            {"LPF_Status_", s.LPFStatus[i][c], cs.lpfStatus[c]},      {"LPF_Us_", s.LPFUs[i][c], cs.lpfUs[c]},
            {"FreqMode_", s.FreqMode[i][c], cs.freqMode[c]},
        };
        for (const auto &f : fields) {
            const QString key = QLatin1String(f.key) + QString::number(ch);
            out << Held{key, state::valueText(f.stored), QString::number(f.controller), section, key};
        }
    }
    return out;
}

QList<Held> axisHeld(Rig &r, int slot)
{
    QList<Held> out;
    const auto i = std::size_t(slot);
    const QString section = QStringLiteral("Slot%1").arg(slot);
    for (int axis = 0; axis < 3; ++axis) {
        const auto a = std::size_t(axis);
        // The file keeps the mode in hexadecimal.
        out << Held{QStringLiteral("axis %1 mode").arg(axis), QString::number(r.rig.s.AxisMode[i][a].valueOr(-1), 16),
                    QString::number(r.fake.console.consoleSlots[i].axisMode[a], 16), section,
                    QStringLiteral("Mode_%1").arg(axis)};
        out << Held{QStringLiteral("axis %1 enable").arg(axis), state::valueText(r.rig.s.ChannelEnable[i][a]),
                    QString::number(r.fake.controller.slotList()[i].axisEnable[a] ? 1 : 0), section,
                    QStringLiteral("Enable_%1").arg(axis)};
    }
    return out;
}

config::CounterPageFields counterPage()
{
    config::CounterPageFields page;
    for (int ch = 0; ch < 8; ++ch)
        page.channels[std::size_t(ch)] = {ch < 4 ? 0 : 2, 0, 0, QString::number(100 + ch), 2};
    return page;
}

bool setAxes(Rig &r, int slot, const config::AxisPageFields &page)
{
    r.rig.session.CurrentSlot = slot;
    config::AxisConfig axes{r.rig.ctx, r.link.wsk3500(), r.serialLink.mailbox()};
    return axes.cmdSet3590_Click(page);
}

const QList<Flow> kFlows{
    {"counter channels",
     [](Rig &r) { r.rig.session.CurrentSlot = kCounterSlot; },
     [](Rig &r) {
         config::CounterConfig counter{r.rig.ctx, r.link.wsk3500(), r.serialLink.mailbox()};
         counter.setPacing({0, 0, 0, 0});
         return counter.cmdSet3580_Click(QStringLiteral("3580"), counterPage());
     },
     counterHeld,
     {{"set3580config", "0"}, {"get3580Config", "3 1 0 004502"}},
     {},
     kSetup,
     readOut},
    // The factory settings are the module's own: a defaults command answered but not carried
    // out, or a read-back that is wrong but whole, cannot be told from the module's defaults, so
    // those two get no wrong answer.
    {"counter defaults",
     [](Rig &r) { r.rig.session.CurrentSlot = kCounterSlot; },
     [](Rig &r) {
         config::CounterConfig counter{r.rig.ctx, r.link.wsk3500(), r.serialLink.mailbox()};
         counter.setPacing({0, 0, 0, 0});
         return counter.cmdSet3580_Default_Click(QStringLiteral("3580"));
     },
     counterHeld,
     {},
     {},
     kSetup,
     readOut},
    {"3590 axes",
     [](Rig &) {},
     [](Rig &r) { return setAxes(r, k3590Slot, {{1, 0, 2}, {true, false, true}}); },
     [](Rig &r) { return axisHeld(r, k3590Slot); },
     {{"set3590AxisMode", "0"}, {"Get3590AxisMode", "0"}, {"set3590Axisenable", "0"}, {"Get3590AxisEnable", "1"}},
     {},
     kSetup,
     readOut},
    {"3593 axes",
     [](Rig &) {},
     [](Rig &r) { return setAxes(r, k3593Slot, {{1, 0, 2}, {false, true, true}}); },
     [](Rig &r) { return axisHeld(r, k3593Slot); },
     {{"set3593AxisMode", "0"}, {"Get3593AxisMode", "2"}, {"set3593Axisenable", "0"}, {"Get3593AxisEnable", "0"}},
     {},
     kSetup,
     readOut},
};

// The module takes its defaults, then the console falls silent: two read-backs wait their limit
// (not eight), the rest end at once.
TEST(SilentLink, CounterDefaultsWaitTwoLimitsAfterTheConsoleFellSilent)
{
    expectTwoLimitsAfterSilence(kFlows, {{"counter defaults", {"get3580Config"}}});
}

RIGWELL_SWEEP_FLOWS(CounterSweep, kFlows);

} // namespace
