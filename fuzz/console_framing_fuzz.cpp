// The console framing through a peer that moves its replies in time: the replies a Connect reads
// from the fake controller (its console read-out, a window of it per input), each possibly paused
// inside for a short or a long time, sent twice, its tail held long, or sent after its request
// gave up. The input chooses the window and, per reply, the fault and its times. Every run ends
// with the values a clean run of the same window stores, or a request failed (with a line) and
// what differs was not stored at all; a different stored value aborts.
//
// Times are real: the quiet time is scaled down to kQuietMs so that an input runs in well under
// a second. A copy comes at least two quiet times after its reply (a copy within the quiet time
// cannot be told from a longer reply: the protocol's limit).

#include "fuzz_support.h"

#include "core/link_ethernet/ethernet_link.h"
#include "core/state/controller_state.h"

#include "link_test_support.h"
#include "support/test_address.h"
#include "support/writable_state.h"

#include <QHash>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

using namespace rigwell;
using namespace rigwell::link_ethernet;
using fake::LinkFault;

namespace {

constexpr int kQuietMs = 20;
constexpr int kGapMs = 3 * kQuietMs;
constexpr int kLimitMs = 12 * kQuietMs;   // each request's wait limit
constexpr int kGraceMs = 2 * kQuietMs;    // how long a request waits for a late reply
constexpr int kMostSteps = 6;

struct Step
{
    const char *code;
    const char *command;
    const char *word;   // the fake's fault key
};

// The console read-out of a Connect with the slots below, in its order.
const Step kSteps[] = {
    {"Kelvix", "22", "22"},
    {"Portlane", "01", "01"},
    {"513", "19!ModbusLibVersion", "ModbusLibVersion"},
    {"514", "19!ModbusLibDate", "ModbusLibDate"},
    {"515", "19!TCPIPLibVersion", "TCPIPLibVersion"},
    {"516", "19!TCPIPLibDate", "TCPIPLibDate"},
    {"IOLibVersion", "19!IOLibVersion", "IOLibVersion"},
    {"IOLibDate", "19!IOLibDate", "IOLibDate"},
    {"517", "19!NetID", "NetID"},
    {"136", "19!TotalSlot", "TotalSlot"},
    {"128", "19!IDName 0", "IDName"},
    {"400", "19!fwver 0", "fwver"},
    {"129", "19!IDName 1", "IDName"},
    {"401", "19!fwver 1", "fwver"},
    {"130", "19!IDName 2", "IDName"},
    {"131", "19!IDName 3", "IDName"},
    {"1559", "19!getrangecode 1 3", "getrangecode"},
    {"1314", "19!Get3550Config 2", "Get3550Config"},
    {"536", "19!get_freeze_io_config", "get_freeze_io_config"},
    {"1072", "19!get3580Config 3 0", "get3580Config"},
    {"532", "19!GetAIOffset 4", "GetAIOffset"},
    {"GetFilter", "19!get_filter_n", "get_filter_n"},
};
constexpr int kStepCount = int(sizeof kSteps / sizeof kSteps[0]);

// What the window's replies store; the library versions with their dates are these entries.
constexpr int kFirstVersion = 2;
constexpr int kLastVersion = 4;
QStringList snapshot(const state::ControllerState &s)
{
    const auto text = [](const auto &v) { return v.known() ? QString::number(*v.value()) : QStringLiteral("?"); };
    QStringList o{s.OSVersion, s.PortlaneLibVersion, s.ModbusLibVersion, s.TCPIPLibVersion, s.IOLibVersion,
                  QString::number(s.NetID), QString::number(s.TotalSlot), text(s.AIFilterFIFO),
                  QString::number(s.FreezeIOConfig)};
    for (std::size_t slot = 0; slot < 5; ++slot) {
        o << s.ModuleName[slot] << s.ModuleFwVer[slot] << text(s.DIOConfig[slot]);
        for (int ch = 0; ch < 4; ++ch)
            o << text(s.SlotRec[slot].RangeCode[std::size_t(ch)]) << text(s.AIOffset[slot][std::size_t(ch)])
              << text(s.ChannelMode[slot][std::size_t(ch)]);
    }
    return o;
}

// Reads the input: the fault of each step, its times in quiet times.
LinkFault faultOf(quint8 kind, quint8 time, int occurrence)
{
    LinkFault f;
    f.remaining = 1;
    f.skip = occurrence;
    const int shortPause = 1 + time % (kQuietMs / 3);                 // joined
    const int longPause = kQuietMs * 3 / 2 + (time % 5) * kQuietMs;  // 1.5 to 5.5 quiet times
    switch (kind % 8) {
    case 3: f.action = LinkFault::Action::Split; f.cuts = {{1 + time % 7, shortPause}}; break;
    case 4: f.action = LinkFault::Action::Split; f.cuts = {{1 + time % 7, longPause}}; break;
    case 5: f.action = LinkFault::Action::Split; f.cuts = {{-1 - time % 3, longPause}}; break;
    case 6: f.action = LinkFault::Action::Twice; f.delayMs = 2 * kQuietMs + (time % 5) * kQuietMs; break;
    case 7: f.action = LinkFault::Action::Delay; f.delayMs = kLimitMs + kGraceMs + 5 + time % (2 * kQuietMs); break;
    default: f.action = LinkFault::Action::Silent; f.remaining = 0; break;
    }
    return f;
}

struct Outcome
{
    QStringList values;
    bool failed = false;
    QStringList lines;
};

Outcome run(int first, int count, const QByteArray &faults)
{
    fuzz::Core c;
    CoreContext &core = *c.core;
    state::ControllerState &s = rigwell::testing::writable(core);
    core.session.ControllerType = state::kTypeSlotController;
    s.TotalSlot = 8;
    s.AICount[4] = 8;
    core.abort.setDefaultLimitMs(kLimitMs);
    link_ethernet::testing::FakeEthernetController peer;
    peer.fillEveryReplyForm();
    QHash<QString, int> occurrences;
    for (int i = 0; i < count; ++i) {
        const Step &step = kSteps[first + i];
        const QString word = QString::fromLatin1(step.word);
        const int occurrence = occurrences.value(word);
        occurrences[word] = occurrence + 1;
        const LinkFault f = faultOf(quint8(faults.at(2 * i)), quint8(faults.at(2 * i + 1)), occurrence);
        if (f.remaining != 0)
            peer.console.addConsoleFault(word, f);
    }

    Outcome out;
    {
        EthernetLink link(core, peer.ports());
        // The steps below are the read-out: no handshake of the link's own runs beside them.
        QObject::disconnect(&link, &EthernetLink::consoleConnected, nullptr, nullptr);
        ConsoleClient &console = link.wsk3500();
        console.setSettleUs(kQuietMs * 1000);
        console.setGapMs(kGapMs);
        console.setLateGraceMs(kGraceMs);
        QObject::connect(&core.status, &state::StatusBox::textChanged,
                         [&out](const QString &text) { out.lines << text; });
        console.connectTo(rigwell::testing::loopbackAddress(), peer.consoleServer.port());
        if (console.waitConnected(3000) != ExchangeResult::Replied) {
            fprintf(stderr, "the fake's console did not answer\n");
            abort();
        }
        for (int i = 0; i < count; ++i) {
            const Step &step = kSteps[first + i];
            // A failed request ends the read-out, as Connect's does.
            if (console.transact(QString::fromLatin1(step.code), QString::fromLatin1(step.command), kLimitMs)
                != ExchangeResult::Replied) {
                out.failed = true;
                break;
            }
        }
        if (!console.settle(kLimitMs))
            out.failed = true;
        // A tail or copy still to come voids the last reply: wait it out and settle again.
        fake::testing::spin(6 * kQuietMs + kGapMs);
        if (!console.settle(kLimitMs))
            out.failed = true;
        out.values = snapshot(s);
        console.close();
    }
    return out;
}

QStringList initialValues()
{
    fuzz::Core c;
    c.core->session.ControllerType = state::kTypeSlotController;
    rigwell::testing::writable(*c.core).TotalSlot = 8;
    rigwell::testing::writable(*c.core).AICount[4] = 8;
    return snapshot(c.core->state);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initializeWithEnglish();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int first = data[0] % kStepCount;
    const int count = std::min(1 + data[1] % kMostSteps, kStepCount - first);
    QByteArray faults = fuzz::bytes(data + 2, size - 2).left(2 * count);
    faults.append(QByteArray(2 * count - faults.size(), '\0'));

    static std::map<std::pair<int, int>, QStringList> cleanRuns;
    static const QStringList initial = initialValues();
    auto clean = cleanRuns.find({first, count});
    if (clean == cleanRuns.end()) {
        const Outcome c = run(first, count, QByteArray(2 * count, '\0'));
        if (c.failed) {
            fprintf(stderr, "the clean run failed:\n%s\n", qPrintable(c.lines.join(u'\n')));
            abort();
        }
        clean = cleanRuns.emplace(std::pair{first, count}, c.values).first;
    }

    const Outcome got = run(first, count, faults);
    for (qsizetype i = 0; i < got.values.size(); ++i) {
        if (got.values[i] == clean->second[i])
            continue;
        // Not stored at all is a failure the run must have said; so is a library version read
        // without its date (the date's request failed). Anything else is a shifted value.
        const bool versionWithoutDate = i >= kFirstVersion && i <= kLastVersion
                                        && got.values[i] == clean->second[i].section(QStringLiteral(" ["), 0, 0);
        if ((got.values[i] == initial[i] || versionWithoutDate) && got.failed)
            continue;
        fprintf(stderr, "value %d: \"%s\", the clean run stored \"%s\" (before: \"%s\"), %s\n%s\n", int(i),
                qPrintable(got.values[i]), qPrintable(clean->second[i]), qPrintable(initial[i]),
                got.failed ? "failed" : "no failure said", qPrintable(got.lines.join(u'\n')));
        abort();
    }
    return 0;
}
