/*
 * Emulates a controller's text console for tests. answerConsoleCommand logs a command and strips a
 * "19!" prefix to get its word. It then builds a ConsoleAnswer from a reply override, a LinkFault
 * from the state, or computeReply, which reads and writes FakeConsoleState and its
 * FakeControllerState. Set commands that decide a module's points write the controller's slot list
 * back through setSlots, so the Modbus side sees them too. FakeConsoleServer::received turns the
 * answer into socket writes: at once, delayed, split at cuts with pauses, sent under Nagle's
 * algorithm, or copied. With repliesInTurn, writeInTurn numbers each socket's writes and
 * writeWhenDue releases them in that order.
 */
#include "fake_controller/fake_console_server.h"

#include <QPair>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace rigwell::fake {

namespace {

// The refusal text, returned by failing commands and by unknown words.
const QString kMinusOne = QStringLiteral("-1");

// The command's arguments after its word, split on spaces with empty tokens dropped.
struct Args
{
    QStringList items;
    // Argument `i` as a number within [0, bound); nothing otherwise.
    std::optional<int> index(int i, int bound) const
    {
        bool ok = false;
        // A missing argument or non-number fails; e.g. with bound 3, "2" passes and "3" fails.
        const int v = i < items.size() ? items.at(i).toInt(&ok) : -1;
        return ok && v >= 0 && v < bound ? std::optional<int>(v) : std::nullopt;
    }
};

QString totalSlotText(const FakeConsoleState &s)
{
    // The override wins even when it disagrees with the slot count.
    return s.totalSlotReply ? *s.totalSlotReply : QString::number(s.reportedSlotCount());
}

QString counterConfig(const FakeConsoleSlot &cs, const FakeSlot &slot, int ch)
{
    // Microseconds are zero-padded to five digits and the frequency mode follows with no space,
    // e.g. mode 2, xor 0, status 1, 50 us, freq 0 gives "2 0 1 000500".
    return QStringLiteral("%1 %2 %3 %4%5")
        .arg(slot.channelMode[size_t(ch)])
        .arg(cs.counterXor[size_t(ch)])
        .arg(cs.lpfStatus[size_t(ch)])
        .arg(cs.lpfUs[size_t(ch)], 5, 10, QLatin1Char('0'))
        .arg(cs.freqMode[size_t(ch)]);
}

QString diCounterFlags(const FakeSlot &slot, int first)
{
    QString text;
    // Sixteen flags starting at `first`, each followed by a space, so the text ends in a space.
    for (int ch = first; ch < first + 16; ++ch)
        text += slot.diCounterEnable[size_t(ch)] ? QStringLiteral("1 ") : QStringLiteral("0 ");
    return text;
}

// The settings the console changes that decide a module's points: the slot is changed and the
// areas laid out again, as the mailbox does, so the console and the Modbus side agree.
void changeSlot(FakeControllerState &c, int slot, const std::function<void(FakeSlot &)> &change)
{
    // The slot index must be valid; callers reach this only through withSlot or an explicit bounds
    // check.
    std::vector<FakeSlot> slotList = c.slotList();
    change(slotList[size_t(slot)]);
    c.setSlots(slotList);
}

// "set3550config s mask": the mask in hexadecimal, 2^n - 1 for n inputs (0 to 16).
QString set3550Config(FakeControllerState &c, const Args &args, int slot, const FakeSlot &fs)
{
    bool ok = false;
    const uint mask = args.items.value(1).toUInt(&ok, 16);
    // mask & (mask + 1) is zero only for 2^n - 1: 0xFF passes since 0xFF & 0x100 is 0, while 0xF0
    // fails; 0 (no inputs) passes too.
    const bool splitMask = ok && mask <= 0xFFFF && (mask & (mask + 1)) == 0;
    // Also refused for any model other than 3550 or for a wrong argument count.
    if (args.items.size() != 2 || fs.model != QLatin1String("3550") || !splitMask)
        return kMinusOne;
    changeSlot(c, slot, [&](FakeSlot &s) { s.dioMask = quint16(mask); });
    return QStringLiteral("0");
}

// "set_34kdi_counter_enable(2) s v0 .. v15": sixteen flags, 1 or 0, from channel `first` on.
QString setDiCounterEnable(FakeControllerState &c, const Args &args, int slot, int first)
{
    // The slot followed by exactly sixteen flags.
    if (args.items.size() != 17)
        return kMinusOne;
    std::array<bool, 16> flags{};
    // A flag other than exactly "0" or "1" refuses the whole command before anything is stored.
    for (int i = 0; i < 16; ++i) {
        const QString &v = args.items.at(1 + i);
        if (v != QLatin1String("0") && v != QLatin1String("1"))
            return kMinusOne;
        flags[size_t(i)] = v == QLatin1String("1");
    }
    changeSlot(c, slot, [&](FakeSlot &s) {
        std::copy(flags.begin(), flags.end(), s.diCounterEnable.begin() + first);
    });
    return QStringLiteral("0");
}

// Counter and encoder set commands: each argument a whole number within its bounds.
std::optional<QList<int>> boundedArgs(const Args &args, const QList<QPair<int, int>> &bounds)
{
    // The argument count must match the number of bounds exactly.
    if (args.items.size() != bounds.size())
        return std::nullopt;
    QList<int> values;
    for (qsizetype i = 0; i < bounds.size(); ++i) {
        bool ok = false;
        const int v = args.items.at(i).toInt(&ok);
        // Bounds are inclusive, e.g. {0, 99999} accepts 99999 and refuses 100000.
        if (!ok || v < bounds.at(i).first || v > bounds.at(i).second)
            return std::nullopt;
        values.append(v);
    }
    return values;
}

bool isCounterModel(const QString &model)
{
    return model == QLatin1String("3580") || model == QLatin1String("3584") || model == QLatin1String("34084");
}

bool isEncoderModel(const QString &model)
{
    return model == QLatin1String("3590") || model == QLatin1String("3593");
}

// set3580config s ch mode xor lpf us freq (also 3584, 34084), their _default s, and the axis
// modes and enables of the 3590 and 3593. The slot must hold a module of the family; a changed
// mode or enable lays the areas out again. Nothing for other words.
std::optional<QString> counterEncoderSet(FakeConsoleState &s, const QString &word, const Args &args)
{
    FakeControllerState &c = s.controller();
    const bool counterSet = word == QLatin1String("set3580config") || word == QLatin1String("set3584config")
                            || word == QLatin1String("set34084config");
    const bool counterDefault = word == QLatin1String("set3580config_default")
                                || word == QLatin1String("set3584config_default")
                                || word == QLatin1String("set34084config_default");
    const bool axisMode = word == QLatin1String("set3590AxisMode") || word == QLatin1String("set3593AxisMode");
    const bool axisEnable = word == QLatin1String("set3590Axisenable") || word == QLatin1String("set3593Axisenable");
    if (!counterSet && !counterDefault && !axisMode && !axisEnable)
        return std::nullopt;
    // With no slots maxSlot is -1, so no slot index can pass.
    const int maxSlot = c.slotCount() - 1;
    std::optional<QList<int>> v;
    if (counterSet)
        v = boundedArgs(args, {{0, maxSlot}, {0, 7}, {0, 4}, {0, 1}, {0, 1}, {0, 99999}, {0, 2}});
    else if (counterDefault)
        v = boundedArgs(args, {{0, maxSlot}});
    else if (axisMode)
        v = boundedArgs(args, {{0, maxSlot}, {0, 32}, {0, 32}, {0, 32}});
    else
        v = boundedArgs(args, {{0, maxSlot}, {0, 1}, {0, 1}, {0, 1}});
    if (!v)
        return kMinusOne;
    const auto slot = size_t(v->at(0));
    // Works on a copy, so a refusal below leaves the controller untouched.
    std::vector<FakeSlot> slotList = c.slotList();
    FakeSlot &fs = slotList[slot];
    // Unlike withSlot, there is no present() check here; the model test alone decides.
    if ((counterSet || counterDefault) ? !isCounterModel(fs.model) : !isEncoderModel(fs.model))
        return kMinusOne;
    // Each encoder takes the modes in its own coding: 0, 16, 32 or 1, 2, 3.
    const QList<int> modeCodes = fs.model == QLatin1String("3590") ? QList<int>{0, 16, 32} : QList<int>{1, 2, 3};
    // All three axis modes must be codes of the slot's own model, e.g. 16 passes on a 3590 but
    // fails on a 3593.
    if (axisMode && !(modeCodes.contains(v->at(1)) && modeCodes.contains(v->at(2)) && modeCodes.contains(v->at(3))))
        return kMinusOne;
    // The xor, filter, frequency and axis-mode settings are stored straight into the console
    // state; only channelMode and axisEnable live in the FakeSlot copy.
    FakeConsoleSlot &cs = s.consoleSlots[slot];
    if (counterSet) {
        const auto ch = size_t(v->at(1));
        fs.channelMode[ch] = v->at(2);
        cs.counterXor[ch] = v->at(3);
        cs.lpfStatus[ch] = v->at(4);
        cs.lpfUs[ch] = v->at(5);
        cs.freqMode[ch] = v->at(6);
    } else if (counterDefault) {
        // A freshly plugged module's settings.
        fs.channelMode = FakeSlot{}.channelMode;
        const FakeConsoleSlot fresh;
        cs.counterXor = fresh.counterXor;
        cs.lpfStatus = fresh.lpfStatus;
        cs.lpfUs = fresh.lpfUs;
        cs.freqMode = fresh.freqMode;
    } else {
        for (size_t axis = 0; axis < 3; ++axis) {
            if (axisMode)
                cs.axisMode[axis] = v->at(qsizetype(axis) + 1);
            else
                fs.axisEnable[axis] = v->at(qsizetype(axis) + 1) != 0;
        }
    }
    // setSlots, and with it a new layout, happens only when the FakeSlot fields actually changed.
    if (!(fs == c.slotList()[slot]))
        c.setSlots(slotList);
    return QStringLiteral("0");
}

QString computeReply(FakeConsoleState &s, const QString &word, const Args &args)
{
    FakeControllerState &c = s.controller();
    const FakeVersions &v = c.versions();
    // Refuses unless argument 0 is an index below slotCount whose slot is present; otherwise
    // passes the index and slot to `reply`.
    const auto withSlot = [&](const std::function<QString(int, const FakeSlot &)> &reply) {
        const auto index = args.index(0, c.slotCount());
        if (!index || !c.slotList()[size_t(*index)].present())
            return kMinusOne;
        return reply(*index, c.slotList()[size_t(*index)]);
    };
    // As withSlot, also requiring argument 1 within [0, bound).
    const auto withChannel = [&](int bound, const std::function<QString(int, int, const FakeSlot &)> &reply) {
        return withSlot([&](int slot, const FakeSlot &fs) {
            const auto ch = args.index(1, bound);
            return ch ? reply(slot, *ch, fs) : kMinusOne;
        });
    };

    // Checked before every word below, so a reply it gives shadows them all.
    if (const auto reply = s.powerOnSafeReply(word, args.items))
        return *reply;
    if (word == QLatin1String("10")) return s.nameReply;
    if (word == QLatin1String("22")) return s.osVersion;
    if (word == QLatin1String("01")) return s.portlaneReply;
    if (word == QLatin1String("ModbusLibVersion")) return fakeVersionText(v.modbusLib);
    if (word == QLatin1String("ModbusLibDate")) return s.modbusLibDate;
    if (word == QLatin1String("TCPIPLibVersion")) return s.tcpipLibVersion;
    if (word == QLatin1String("TCPIPLibDate")) return s.tcpipLibDate;
    if (word == QLatin1String("IOLibVersion")) return fakeVersionText(v.ioLib);
    if (word == QLatin1String("IOLibDate")) return s.ioLibDate;
    // The console reports the controller's unit id as its network id.
    if (word == QLatin1String("NetID")) return QString::number(c.unitId());
    if (word == QLatin1String("TotalSlot")) return totalSlotText(s);
    if (word == QLatin1String("IDName"))
        return withSlot([](int, const FakeSlot &fs) { return fs.model; });
    if (word == QLatin1String("idname_real"))
        return withSlot([&](int slot, const FakeSlot &fs) {
            const QString &real = s.consoleSlots[size_t(slot)].realModel;
            // Falls back to the configured model when no real model is recorded.
            return real.isEmpty() ? fs.model : real;
        });
    if (word == QLatin1String("fwver"))
        return withSlot([&](int slot, const FakeSlot &) {
            const QString &fw = s.consoleSlots[size_t(slot)].firmware;
            return fw.isEmpty() ? kMinusOne : fw;
        });
    if (word == QLatin1String("getrangecode"))
        return withChannel(20, [&](int slot, int ch, const FakeSlot &) {
            const int code = s.consoleSlots[size_t(slot)].rangeCodes[size_t(ch)];
            // Two uppercase hex digits, e.g. 10 gives "0A"; a negative stored code gives "-1".
            return code < 0 ? kMinusOne : QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
        });
    // Range codes and AI offsets as Set All writes them: the code in hexadecimal (one byte),
    // the offset a signed 16-bit decimal number; "0" when stored, "-1" for anything else.
    if (word == QLatin1String("SetRangeCode"))
        return withChannel(20, [&](int slot, int ch, const FakeSlot &fs) {
            bool ok = false;
            // Parsed as hex, so "0A" and "a" both store 10.
            const uint code = args.items.value(2).toUInt(&ok, 16);
            if (!ok || code > 0xFF || args.items.size() != 3)
                return kMinusOne;
            s.consoleSlots[size_t(slot)].rangeCodes[size_t(ch)] = int(code);
            // The 34082's mode (channel 0's code) decides its points.
            if (ch == 0 && fs.model == QLatin1String("34082"))
                changeSlot(c, slot, [&](FakeSlot &f) { f.mode34082 = int(code); });
            return QStringLiteral("0");
        });
    if (word == QLatin1String("SetAIOffset"))
        return withChannel(20, [&](int slot, int ch, const FakeSlot &) {
            bool ok = false;
            // toShort fails outside -32768 to 32767, so such offsets are refused.
            const short offset = args.items.value(2).toShort(&ok);
            if (!ok || args.items.size() != 3)
                return kMinusOne;
            s.consoleSlots[size_t(slot)].aiOffsets[size_t(ch)] = offset;
            return QStringLiteral("0");
        });
    if (word == QLatin1String("GetAIOffset"))
        return withSlot([&](int slot, const FakeSlot &) {
            QString text;
            // Each offset right-aligned in six characters with no separator, e.g. 0 and -12 give "
            // 0   -12".
            for (int offset : s.consoleSlots[size_t(slot)].aiOffsets)
                text += QStringLiteral("%1").arg(offset, 6);
            return text;
        });
    if (word == QLatin1String("get3580Config") || word == QLatin1String("get3584Config")
        || word == QLatin1String("get34084Config"))
        return withChannel(8, [&](int slot, int ch, const FakeSlot &fs) {
            return counterConfig(s.consoleSlots[size_t(slot)], fs, ch);
        });
    if (word == QLatin1String("Get3590AxisMode") || word == QLatin1String("Get3593AxisMode"))
        return withChannel(3, [&](int slot, int axis, const FakeSlot &) {
            return QString::number(s.consoleSlots[size_t(slot)].axisMode[size_t(axis)]);
        });
    if (word == QLatin1String("Get3590AxisEnable") || word == QLatin1String("Get3593AxisEnable"))
        return withChannel(3, [](int, int axis, const FakeSlot &fs) {
            return fs.axisEnable[size_t(axis)] ? QStringLiteral("1") : QStringLiteral("0");
        });
    // Only this word is matched ignoring case.
    if (word.compare(QLatin1String("Get3550Config"), Qt::CaseInsensitive) == 0)
        return withSlot([](int, const FakeSlot &fs) { return QString::number(fs.dioMask, 16).toUpper(); });
    if (word == QLatin1String("get_34kdi_counter_enable"))
        return withSlot([](int, const FakeSlot &fs) { return diCounterFlags(fs, 0); });
    if (word == QLatin1String("get_34kdi_counter_enable2"))
        return withSlot([](int, const FakeSlot &fs) { return diCounterFlags(fs, 16); });
    if (word == QLatin1String("set3550config"))
        return withSlot([&](int slot, const FakeSlot &fs) { return set3550Config(c, args, slot, fs); });
    if (word == QLatin1String("set_34kdi_counter_enable"))
        return withSlot([&](int slot, const FakeSlot &) { return setDiCounterEnable(c, args, slot, 0); });
    if (word == QLatin1String("set_34kdi_counter_enable2"))
        return withSlot([&](int slot, const FakeSlot &) { return setDiCounterEnable(c, args, slot, 16); });
    if (word == QLatin1String("get_freeze_io_config"))
        return s.freezeIoConfig ? QStringLiteral("0 1") : QStringLiteral("0 0");
    if (word == QLatin1String("set_freeze_io_config")) {
        // Any value but "0", including a missing argument, turns freezing on.
        s.freezeIoConfig = args.items.value(0) != QLatin1String("0");
        // On unfreezing, each slot whose recorded real model differs from its configured one takes
        // it over; the real model is cleared for every scanned slot, adopted or not.
        if (!s.freezeIoConfig && s.adoptDetectedOnUnfreeze) {
            for (int slot = 0; slot < c.slotCount() && slot < FakeConsoleState::kSlots; ++slot) {
                QString &real = s.consoleSlots[size_t(slot)].realModel;
                if (!real.isEmpty() && real != c.slotList()[size_t(slot)].model)
                    changeSlot(c, slot, [&](FakeSlot &f) { f.model = real; });
                real.clear();
            }
        }
        return QStringLiteral("0");
    }
    if (word == QLatin1String("get_ipfilter")) {
        // With no arguments the answer is whether the filter is active; with a row index it is
        // that row.
        if (args.items.isEmpty())
            return s.ipFilterActive ? QStringLiteral("1") : QStringLiteral("0");
        const auto row = args.index(0, int(s.ipFilter.size()));
        if (!row)
            return kMinusOne;
        const FakeIpFilterRow &r = s.ipFilter[size_t(*row)];
        // Row number, start, end and enable flag, separated by spaces.
        return QStringLiteral("%1 %2 %3 %4").arg(*row).arg(r.start, r.end).arg(r.enable);
    }
    // Whitelist set: "set_ipfilter row start end enable"; a row, address or flag the
    // controller cannot take is refused with "-1" and changes nothing.
    if (word == QLatin1String("set_ipfilter")) {
        const auto row = args.index(0, int(s.ipFilter.size()));
        // The enable flag must be 0 or 1.
        const auto enable = args.index(3, 2);
        const auto isAddress = [](const QString &text) {
            const QStringList parts = text.split(QLatin1Char('.'));
            // Exactly four dot-separated parts, each a number from 0 to 255.
            return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](const QString &part) {
                       bool ok = false;
                       const int v = part.toInt(&ok);
                       return ok && v >= 0 && v <= 255;
                   });
        };
        if (args.items.size() != 4 || !row || !enable || !isAddress(args.items.at(1)) || !isAddress(args.items.at(2)))
            return kMinusOne;
        s.ipFilter[size_t(*row)] = FakeIpFilterRow{args.items.at(1), args.items.at(2), *enable};
        return QStringLiteral("0");
    }
    if (word == QLatin1String("set_ipfilter_active")) {
        // Anything but "1", including no argument, turns the filter off.
        s.ipFilterActive = args.items.value(0) == QLatin1String("1");
        return QStringLiteral("0");
    }
    // Counter and encoder words are tried only after every word above.
    if (const auto reply = counterEncoderSet(s, word, args))
        return *reply;
    // Two decimals, e.g. 25.5 gives "25.50".
    if (word == QLatin1String("readcjc")) return QString::number(s.cjcValue, 'f', 2);
    if (word == QLatin1String("readcjcstatus")) return s.cjcEnabled ? QStringLiteral("1") : QStringLiteral("0");
    // The CJC adjustment and switch of a thermocouple slot: "0" when taken.
    if (word == QLatin1String("setcjc"))
        return withSlot([&](int, const FakeSlot &) {
            bool ok = false;
            // One adjustment for the whole state; the slot only has to be present.
            const double adjust = args.items.value(1).toDouble(&ok);
            if (!ok || args.items.size() != 2)
                return kMinusOne;
            s.cjcAdjust = adjust;
            return QStringLiteral("0");
        });
    if (word == QLatin1String("setcjcstatus"))
        return withSlot([&](int, const FakeSlot &) {
            const QString flag = args.items.value(1);
            if (args.items.size() != 2 || (flag != QLatin1String("0") && flag != QLatin1String("1")))
                return kMinusOne;
            s.cjcEnabled = flag == QLatin1String("1");
            return QStringLiteral("0");
        });
    if (word == QLatin1String("get_filter_n")) return QString::number(s.filterCount);
    // Any integer is taken, negatives included, and echoed back instead of "0".
    if (word == QLatin1String("set_filter_n")) {
        bool ok = false;
        const int n = args.items.value(0).toInt(&ok);
        if (!ok)
            return kMinusOne;
        s.filterCount = n;
        return QString::number(n);
    }
    return kMinusOne;
}

} // namespace

QString consoleCommandWord(const QString &command)
{
    // Without the prefix the whole command is the word; with it, the first space-separated token
    // after it, e.g. "19!IDName 3" gives "IDName".
    if (!command.startsWith(QLatin1String("19!")))
        return command;
    return command.mid(3).section(QLatin1Char(' '), 0, 0);
}

ConsoleAnswer answerConsoleCommand(FakeConsoleState &state, const QString &command)
{
    // Logged before anything else, so refused and faulted commands are seen too.
    state.logCommand(command);
    const QString word = consoleCommandWord(command);
    ConsoleAnswer answer;
    answer.delayMs = state.replyDelayMs;
    // Looked up before the override, so the fault's link effects below still apply when an
    // override supplies the text.
    const auto fault = state.takeCommandFault(command, word);
    if (const auto override = state.replyOverride(command))
        answer.text = *override;
    else if (fault && fault->action == LinkFault::Action::MinusOne)
        answer.text = kMinusOne; // refused: a set command stores nothing
    else if (fault && fault->action == LinkFault::Action::Answer)
        answer.text = fault->text; // not carried out
    else
        answer.text = computeReply(state, word,
                                   Args{command.mid(3).split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1)});
    // The state's planned cuts apply only without a fault; a cutsOfReply callback takes precedence
    // over cutsInEveryReply.
    if (!fault)
        answer.cuts = state.cutsOfReply ? state.cutsOfReply(command, int(answer.text.size()))
                                        : state.cutsInEveryReply;
    if (fault) {
        switch (fault->action) {
        case LinkFault::Action::Silent: answer.action = ConsoleAnswer::Action::Silent; break;
        case LinkFault::Action::Close: answer.action = ConsoleAnswer::Action::Close; break;
        case LinkFault::Action::MinusOne: answer.text = kMinusOne; break;
        case LinkFault::Action::Delay: answer.delayMs = fault->delayMs; break;
        // The fault's own cuts, or one cut at `bytes`, or else at half the text (at least 1),
        // pausing delayMs; e.g. a 9-character reply is cut at 4.
        case LinkFault::Action::Split:
            answer.cuts = fault->cuts;
            if (answer.cuts.isEmpty())
                answer.cuts.append({fault->bytes > 0 ? fault->bytes : std::max<int>(1, int(answer.text.size() / 2)),
                                    fault->delayMs});
            break;
        case LinkFault::Action::Nagle:
            // A cut with no pause; received sends both halves back to back with Nagle's algorithm
            // on.
            answer.cuts.append({fault->bytes > 0 ? fault->bytes : std::max<int>(1, int(answer.text.size() / 2)), 0});
            answer.nagle = true;
            break;
        // Applied after the text is chosen, so it shortens override and computed text alike.
        case LinkFault::Action::Short: answer.text = answer.text.left(fault->bytes); break;
        // received sends a copy whenever copyAfterMs is zero or more.
        case LinkFault::Action::Twice: answer.copyAfterMs = fault->delayMs; break;
        case LinkFault::Action::Oversize: {
            // kFakeOversizeBytes when the fault gives no positive size.
            const int size = fault->bytes > 0 ? fault->bytes : kFakeOversizeBytes;
            // Pads with 'X' up to `size`, or truncates a longer text to exactly `size`.
            answer.text = answer.text.leftJustified(size, QLatin1Char('X'), true);
            break;
        }
        default: break;
        }
    }
    return answer;
}

// Keeps, per socket, the time its last scheduled part is due, and returns how long a new reply
// must wait to start after it.
int FakeConsoleServer::turnWaitMs(QTcpSocket *socket, int lastPartMs)
{
    if (!m_clock.isValid())
        m_clock.start();
    const qint64 now = m_clock.elapsed();
    // A little more than the rest of the reply before, so that the timers keep their order.
    const qint64 before = m_freeAtMs.value(socket, 0) - now;
    // E.g. the last part due at 100 ms and now 40 gives a wait of 62; a finished reply (negative)
    // gives none. The socket's new due time becomes now + wait + lastPartMs.
    const qint64 wait = before >= 0 ? before + 2 : 0;
    m_freeAtMs.insert(socket, now + wait + lastPartMs);
    return int(wait);
}

void FakeConsoleServer::received(QTcpSocket *socket, QByteArray &buffer)
{
    // The whole buffer is taken as one command and left empty.
    const QString command = QString::fromLatin1(std::exchange(buffer, {}));
    if (command.isEmpty())
        return;
    ConsoleAnswer answer = answerConsoleCommand(m_state, command);
    if (answer.action == ConsoleAnswer::Action::Close) {
        drop(socket);
        return;
    }
    // A Silent answer writes nothing and leaves the connection open.
    if (answer.action != ConsoleAnswer::Action::Reply)
        return;
    const QByteArray reply = answer.text.toLatin1();
    QList<LinkFault::Cut> cuts;
    // Negative positions count from the end, e.g. -1 on a 10-byte reply is 9; a cut at 0, at or
    // past the end, or before the previous cut is dropped.
    for (LinkFault::Cut cut : answer.cuts) {
        if (cut.at < 0)
            cut.at += int(reply.size());
        // Two cuts at one byte (a short reply): the longer pause.
        if (!cuts.isEmpty() && cut.at == cuts.last().at)
            cuts.last().pauseMs = std::max(cuts.last().pauseMs, cut.pauseMs);
        else if (cut.at > (cuts.isEmpty() ? 0 : cuts.last().at) && cut.at < reply.size())
            cuts.append(cut);
    }
    // Delays the reply's start by the socket's turn wait, so it cannot overtake earlier replies;
    // the span passed covers the copy too. Nagle replies skip turns.
    if (m_state.repliesInTurn && !answer.nagle) {
        int lastPart = answer.delayMs;
        for (const LinkFault::Cut &cut : cuts)
            lastPart += cut.pauseMs;
        // E.g. delay 10, pauses 5 and 5 and copyAfterMs 20 give lastPart 20 and copyAt 40.
        const int copyAt = answer.copyAfterMs >= 0 ? lastPart + answer.copyAfterMs : -1;
        const int wait = turnWaitMs(socket, std::max(lastPart, copyAt));
        answer.delayMs += wait;
    }
    std::function<void()> scheduleCopy = [] {};
    // Runs on every way out of here.
    const struct CopyLast
    {
        std::function<void()> &run;
        ~CopyLast() { run(); }
    } copyLast{scheduleCopy};
    if (answer.copyAfterMs >= 0) {
        int lastPart = answer.delayMs;
        for (const LinkFault::Cut &cut : cuts)
            lastPart += cut.pauseMs;
        // After the reply's last part: a timer of the same time fires later.
        const QPointer<QTcpSocket> guard(socket);
        // With cuts, at least 1 ms, so the copy is not due at the same instant as a zero-time
        // part.
        const int copyAt = std::max(lastPart + answer.copyAfterMs, cuts.isEmpty() ? 0 : 1);
        if (m_state.repliesInTurn) {
            // Its turn is taken once the reply's own parts have theirs (below), before this
            // returns: a command read meanwhile, however late the event loop, answers after it.
            scheduleCopy = [this, guard, copyAt, reply] { writeInTurn(guard, copyAt, reply); };
        } else {
            QTimer::singleShot(copyAt, Qt::PreciseTimer, this, [guard, reply] {
                if (guard && guard->state() == QAbstractSocket::ConnectedState)
                    guard->write(reply);
            });
        }
    }
    // With no cuts, send handles the reply unless turns apply and there is a delay; that case goes
    // through writeAt below to get a turn number.
    if (cuts.isEmpty() && !(m_state.repliesInTurn && answer.delayMs > 0)) {
        send(socket, reply, answer.delayMs);
        return;
    }
    const QPointer<QTcpSocket> guard(socket);
    if (answer.nagle) {
        // Two small sends in a row: with Nagle's algorithm the kernel holds the second until the
        // first is acknowledged.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 0);
        // cuts is non-empty here, since the empty case returned above.
        const int at = cuts.first().at;
        QTimer::singleShot(answer.delayMs, Qt::PreciseTimer, this, [guard, reply, at] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState) {
                guard->write(reply.first(at));
                guard->flush();
                guard->write(reply.mid(at));
                guard->flush();
            }
        });
        return;
    }
    // Each part goes on the line when its time comes: without delay (else the next waits for
    // the acknowledgement of the one before) and flushed, even if the event loop is late.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // In turn, parts are numbered through writeInTurn; otherwise a plain timer writes and flushes
    // if the socket is still connected.
    const auto writeAt = [this, guard](int ms, const QByteArray &part) {
        if (m_state.repliesInTurn) {
            writeInTurn(guard, ms, part);
            return;
        }
        QTimer::singleShot(ms, Qt::PreciseTimer, this, [guard, part] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState) {
                guard->write(part);
                guard->flush();
            }
        });
    };
    // E.g. a 10-byte reply, delay 5, cuts {3, 20 ms} and {7, 0}: bytes 0-2 at 5 ms, 3-6 at 25 ms,
    // 7-9 at 25 ms.
    int from = 0;
    int at = answer.delayMs;
    for (const LinkFault::Cut &cut : cuts) {
        writeAt(at, reply.mid(from, cut.at - from));
        from = cut.at;
        at += cut.pauseMs;
    }
    writeAt(at, reply.mid(from));
}

// Numbers parts per socket pointer in the order they are scheduled; a null socket schedules
// nothing and takes no number.
void FakeConsoleServer::writeInTurn(const QPointer<QTcpSocket> &socket, int ms, const QByteArray &part)
{
    if (!socket)
        return;
    QTcpSocket *key = socket.data();
    // The first part on a socket gets number 1.
    const quint64 seq = ++m_scheduled[key];
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [this, socket, key, seq, part] { writeWhenDue(socket, key, seq, part); });
}

void FakeConsoleServer::writeWhenDue(const QPointer<QTcpSocket> &socket, QTcpSocket *key, quint64 seq,
                                     const QByteArray &part)
{
    const bool open = socket && socket->state() == QAbstractSocket::ConnectedState;
    // While an earlier-numbered part is still unwritten, retries every millisecond, so parts go
    // out in schedule order even when timers fire out of order.
    if (open && m_written.value(key) + 1 != seq) {
        QTimer::singleShot(1, Qt::PreciseTimer, this,
                           [this, socket, key, seq, part] { writeWhenDue(socket, key, seq, part); });
        return;
    }
    if (open) {
        socket->write(part);
        socket->flush();
    }
    // A part of a closed connection counts as written: a socket made later at the same address
    // does not wait for it.
    m_written[key] = std::max(m_written.value(key), seq);
}

} // namespace rigwell::fake
