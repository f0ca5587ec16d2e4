/*
 * Drives the console read-out of a controller with slots. readOut asks in a fixed order: library
 * versions, net ID, slot count, whitelist, module names and firmware, range codes, per-module
 * settings, AI offsets and filters, then freezes the I/O configuration and queries the alias. Each
 * request goes through plain, which waits up to the default limit and ends the read-out when no
 * reply comes, or through limited, whose own limit lets the sequence go on while what it stores is
 * marked unread. The console's reply handler stores the values; this code reads them back from
 * ControllerState to pick later steps by version, model and slot count. QueryControllerInfo
 * brackets the run with Unread marks, and m_lastCommand records where a cut run stopped.
 */
#include "core/link_ethernet/controller_query.h"

#include "core/platform/confirmed_write.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/alias_client.h"
#include "core/link_ethernet/console_client.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_ethernet/link_events.h"
#include "core/state/state_replacement.h"

#include <algorithm>

#include <QHash>

namespace rigwell::link_ethernet {

namespace version = state::version;
namespace code = console_code;

namespace {

// Built once, on first use, by the static's initializer; add gives every model in one list the
// same channel count.
const QHash<QString, int> &rangeCodeChannels()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        const auto add = [&t](int channels, std::initializer_list<const char *> models) {
            for (const char *model : models)
                t.insert(QLatin1String(model), channels);
        };
        add(2, {"34022", "34026", "34016"});
        add(3, {"34082"});
        add(4, {"34013", "3524", "34024", "34024C", "34024U", "3524U"});
        add(7, {"34015"});
        add(8, {"34028", "34028C", "34028U", "34028V", "34028V-20", "3588", "34026P", "3526",
                "3517", "34017", "34018", "34019", "34017RC", "34017D", "34017R", "34018R",
                "34019R", "34017-A5", "34018P", "3514", "34005", "34H17", "3515", "3518"});
        add(10, {"34017Z", "34018Z", "34019Z"});
        add(12, {"3515-12"});
        add(16, {"34017D-SE", "3517-SE", "3514-SE", "3517HS-SE", "3518-16"});
        add(20, {"34017Z-SE"});
        return t;
    }();
    return table;
}

// Each number gets a leading blank: args(3, 5) gives " 3 5", so "19!getrangecode" + args(3, 5) is
// "19!getrangecode 3 5".
QString args(int a)
{
    return QLatin1Char(' ') + QString::number(a);
}

QString args(int a, int b)
{
    return args(a) + args(b);
}

} // namespace

// An exact, case-sensitive lookup: "34017" gives 8, while "34017d" or an empty name gives 0.
int rangeCodeChannelCount(const QString &model)
{
    return rangeCodeChannels().value(model, 0);
}

// For example, "34017" has 8 range-code channels and so has offsets; "3588" also has 8 but is left
// out; "3550" has none.
bool hasAiOffsets(const QString &model)
{
    return rangeCodeChannelCount(model) > 0 && model != QLatin1String("3588")
           && model != QLatin1String("34082");
}

// A prefix test, so "3517-SE" and "3517HS-SE" count as well as "3517".
bool isFilterModel(const QString &model)
{
    return model.startsWith(QLatin1String("3526")) || model.startsWith(QLatin1String("3514"))
           || model.startsWith(QLatin1String("3517"));
}

ControllerQuery::ControllerQuery(CoreContext &core, LinkEvents &events, ConsoleClient &console,
                                 AliasClient &alias)
    : m_core(core)
    , m_events(events)
    , m_console(console)
    , m_alias(alias)
{
}

void ControllerQuery::trace(const QString &line)
{
    m_core.trace.writeLine(line);
}

bool ControllerQuery::plain(const QString &code, const QString &command, bool traced)
{
    // Set before sending, so that a read-out cut at this request names it.
    m_lastCommand = command;
    if (traced)
        trace(command);
    const ExchangeResult result = m_console.transact(code, command);
    if (result == ExchangeResult::TimedOut) {
        // Going on would build the map from the values of the controller read before.
        m_core.reportStatus(QStringLiteral(" Controller(10000) does not response. Code:") + code
                            + QStringLiteral(" The read-out has ended."));
    }
    if (result == ExchangeResult::BadReply)
        reportBadReply(code);
    // A time-out and an unfit reply each write their own status line; any other failed result
    // returns false without one here.
    return result == ExchangeResult::Replied;
}

ControllerQuery::Limited ControllerQuery::limited(int code, const QString &command, int limitMs,
                                                  bool traced, const QString &unread)
{
    m_lastCommand = command;
    if (traced)
        trace(command);
    // A passed limit lets the caller go on. An unfit reply or any other result ends the sequence
    // as LinkGone.
    switch (m_console.transact(code, command, limitMs)) {
    case ExchangeResult::Replied: return Limited::Answered;
    case ExchangeResult::TimedOut:
        // The sequence goes on, but what this request stores was not read.
        if (!unread.isEmpty())
            m_core.stateWriter({}).Unread << unread;
        return Limited::LimitPassed;
    case ExchangeResult::BadReply: reportBadReply(QString::number(code)); return Limited::LinkGone;
    default: return Limited::LinkGone;
    }
}

void ControllerQuery::reportBadReply(const QString &code)
{
    // Going on would build the map from a slot list that is not the controller's.
    m_core.reportStatus(QStringLiteral(" Controller(10000) gave no fitting reply. Code:") + code
                        + QStringLiteral(" The read-out has ended."));
}

bool ControllerQuery::idleFirst()
{
    // Any result but Replied makes callers stop, as they do when the link is gone.
    return m_console.waitIdle() == ExchangeResult::Replied;
}

ReadOutEnd ControllerQuery::QueryControllerInfo()
{
    // Marked unread from its start: a read-out cut part-way never passes for a whole one.
    state::ControllerState &s = m_core.stateWriter({});
    // This read-out reads the console's part only: what a cut read-out before it left unread of
    // the settings link's part stays unread until that link reads it.
    const bool portSettingsUnread = std::any_of(s.Unread.cbegin(), s.Unread.cend(), [](const QString &item) {
        // Port settings count as unread when a cut read-out before this one left a "from" mark, or
        // when the port-settings mark itself is present.
        return item.startsWith(state::kUnreadFrom) || item == state::kUnreadPortSettings;
    });
    // Replacing the list drops every earlier mark. Only the port-settings mark is carried over,
    // because this read-out does not read that part again.
    s.Unread = QStringList{state::kReadOutNotEnded};
    if (portSettingsUnread)
        s.Unread << state::kUnreadPortSettings;
    m_lastCommand.clear();
    const ReadOutEnd end = readOut();
    // The not-ended mark goes whatever the end was. Any end but Completed, VersionUnreadable
    // included, adds a kUnreadFrom mark with the last command sent, such as "19!TotalSlot".
    s.Unread.removeAll(state::kReadOutNotEnded);
    if (end != ReadOutEnd::Completed)
        s.Unread << state::kUnreadFrom + QStringLiteral("\"%1\" on").arg(m_lastCommand);
    return end;
}

ReadOutEnd ControllerQuery::readOut()
{
    const state::ControllerState &s = m_core.state;
    if (!plain(code::kModbusLibVersion.code(), QStringLiteral("19!ModbusLibVersion")))
        return ReadOutEnd::Ended;
    // Every later version gate compares against this number, so when its reply left it at 0
    // nothing more is asked.
    if (s.ModbusLibVersionNum == 0)
        return ReadOutEnd::VersionUnreadable;
    if (!plain(code::kModbusLibDate.code(), QStringLiteral("19!ModbusLibDate"))
        || !plain(code::kTcpIpLibVersion.code(), QStringLiteral("19!TCPIPLibVersion"))
        || !plain(code::kTcpIpLibDate.code(), QStringLiteral("19!TCPIPLibDate")))
        return ReadOutEnd::Ended;
    // Only a slot controller whose Modbus library is new enough is asked the I/O library version;
    // otherwise IOLibVersionNum is not asked, and the I/O gates below read whatever it holds.
    if (m_core.session.ControllerType == state::kTypeSlotController
        && s.ModbusLibVersionNum >= version::kModbusComSettingsOnSlotController) {
        if (!plain(code::kIOLibVersion, QStringLiteral("19!IOLibVersion"))
            || !plain(code::kIOLibDate, QStringLiteral("19!IOLibDate")))
            return ReadOutEnd::Ended;
        // Every later step and the map are chosen by this version: without it nothing more is
        // read, rather than reading the controller as one of an older library.
        if (s.IOLibVersionNum == 0) {
            m_core.reportStatus(QStringLiteral(" Controller(10000): the I/O library version was not read. The read-out has ended."));
            return ReadOutEnd::Ended;
        }
    }
    if (!plain(code::kNetId.code(), QStringLiteral("19!NetID"))
        || !plain(code::kTotalSlot.code(), QStringLiteral("19!TotalSlot")))
        return ReadOutEnd::Ended;
    // The order is needed: TotalSlot bounds every slot loop, and readModules stores the module
    // names that readRangeCodes and readModuleSettings look up.
    if (!readIpFilter() || !readModules() || !readRangeCodes())
        return ReadOutEnd::Ended;
    if (s.ModbusLibVersionNum >= version::kModbusDiCountersAndFreeze
        && !plain(code::kGetFreeze.code(), QStringLiteral("19!get_freeze_io_config"), true))
        return ReadOutEnd::Ended;
    if (!readModuleSettings())
        return ReadOutEnd::Ended;

    // The address map is built from what has been read so far. The rebuild sends no request, so
    // the link and the abort are checked again here directly.
    m_core.operations.RebuildAddressMapping();
    if (!m_console.isConnected() || m_console.abortToken().isAborted())
        return ReadOutEnd::Ended;

    if (!readAiOffsets() || !readFilters())
        return ReadOutEnd::Ended;
    showFirstModule();
    // Only a freeze request that got no reply ends the read-out; a refused or unfit answer is
    // reported and the read-out goes on.
    if (!freezeConfiguration())
        return ReadOutEnd::Ended;
    // A failed send (the socket still bound from an unanswered query) ends nothing.
    m_alias.QueryAlias();
    return ReadOutEnd::Completed;
}

bool ControllerQuery::freezeConfiguration()
{
    const QString command = QStringLiteral("19!set_freeze_io_config 1");
    trace(command);
    const ConsoleAnswer answer = m_console.ask(code::kSetFreeze.code(), command);
    // The flag is not read again here: the read before it decides what the window shows (a
    // configuration that was not frozen keeps its warning until a Refresh).
    platform::ConfirmedWrite run;
    // The reason is picked from the answer: a refusal, a reply that came but was not accepted, or
    // no reply at all.
    const QString why = answer.refused() ? QStringLiteral("the controller refused it")
                        : answer.result == ExchangeResult::Replied ? QStringLiteral("its reply did not fit")
                                                                   : QStringLiteral("it got no reply");
    // One write, "the freeze flag", is recorded with whether it was accepted; its problem text
    // goes into the status line when finish returns false.
    run.written({QStringLiteral("the freeze flag"), {}}, answer.accepted(), why);
    if (!run.finish())
        m_core.reportStatus(QStringLiteral(" Connect: the I/O configuration was not frozen: %1.").arg(run.problem()));
    return answer.result == ExchangeResult::Replied;
}

bool ControllerQuery::readIpFilter()
{
    state::ControllerState &s = m_core.stateWriter({});
    // Not a slot controller, or an I/O library older than the whitelist gate: the whitelist button
    // is hidden and the step passes.
    if (m_core.session.ControllerType != state::kTypeSlotController
        || s.IOLibVersionNum < version::kIoWhitelistFilterWatchdogMs) {
        emit m_core.events.ipFilterButtonVisible(false);
        return true;
    }
    if (m_console.isConnected()) {
        // A time-out on the switch leaves it marked unread and goes on; only a failed idle wait or
        // LinkGone ends the read-out.
        if (!idleFirst()
            || limited(code::kGetIpFilterActive.code(), QStringLiteral("19!get_ipfilter"),
                       m_limits.ipFilterMs, false, QStringLiteral("the whitelist's switch"))
                   == Limited::LinkGone)
            return false;
        for (int row = 0; row < state::kIpFilterRows; ++row) {
            // Unknown until its reply stores it whole.
            s.lose({state::ValueKind::IPFilter, -1, row});
            if (limited(code::kGetIpFilterRow.code(row),
                        QStringLiteral("19!get_ipfilter") + args(row), m_limits.ipFilterMs, false,
                        QStringLiteral("whitelist row %1").arg(row))
                == Limited::LinkGone)
                return false;
            // The row is shown after its request whatever that request's result was.
            emit m_core.events.ipFilterRowShown(row, s.ipFilterRow(row));
        }
    }
    emit m_core.events.ipFilterButtonVisible(true);
    return true;
}

bool ControllerQuery::readModules()
{
    const state::ControllerState &s = m_core.state;
    // Bounded by both TotalSlot and kSlotCount: a count above kSlotCount asks only kSlotCount
    // slots, and 0 or less asks none.
    for (int slot = 0; slot < s.TotalSlot && slot < state::kSlotCount; ++slot) {
        if (!plain(code::kIdName.code(slot), QStringLiteral("19!IDName") + args(slot), true))
            return false;
        // Firmware is asked only for a slot with a name and a new enough I/O library. No `unread`
        // name is passed, so a time-out marks nothing.
        if (s.IOLibVersionNum >= version::kIoModuleFirmwareText
            && !s.ModuleName[size_t(slot)].isEmpty()
            && limited(code::kFirmware.code(slot), QStringLiteral("19!fwver") + args(slot),
                       m_limits.firmwareMs, true)
                   == Limited::LinkGone)
            return false;
    }
    return true;
}

bool ControllerQuery::readRangeCodes()
{
    const state::ControllerState &s = m_core.state;
    for (int slot = 0; slot < s.TotalSlot && slot < state::kSlotCount; ++slot) {
        // A model missing from the table gives 0 channels and no request. A "34022" slot gets two
        // requests: "19!getrangecode <slot> 0" and "19!getrangecode <slot> 1".
        const int channels = rangeCodeChannelCount(s.ModuleName[size_t(slot)]);
        for (int ch = 0; ch < channels; ++ch) {
            if (!plain(code::kRangeCode.code(slot, ch),
                       QStringLiteral("19!getrangecode") + args(slot, ch), true))
                return false;
        }
    }
    return true;
}

bool ControllerQuery::readModuleSettings()
{
    const state::ControllerState &s = m_core.state;
    for (int slot = 0; slot < s.TotalSlot && slot < state::kSlotCount; ++slot) {
        const QString model = s.ModuleName[size_t(slot)];
        bool goesOn = true;
        // Exact models are tested first, so "34084" never reaches the "34" prefix branch and
        // readDiCounters.
        if (model == QLatin1String("34084")) {
            if (s.IOLibVersionNum >= version::kIoWhitelistFilterWatchdogMs)
                goesOn = readCounterChannels(slot, model, m_limits.module34084Ms, true);
        } else if (model == QLatin1String("3584")) {
            if (s.IOLibVersionNum >= version::kIoModule3584)
                goesOn = readCounterChannels(slot, model, m_limits.module3584Ms, true);
        } else if (model == QLatin1String("3580")) {
            if (s.ModbusLibVersionNum >= version::kModbusCounter3580AndOnlineRows)
                goesOn = readCounterChannels(slot, model, m_limits.module3580Ms, false);
        } else if (model.size() == 4 && model.startsWith(QLatin1String("359"))) {
            goesOn = readAxes(slot, model);
        } else if (model == QLatin1String("3550")) {
            if (s.IOLibVersionNum >= version::kIoModule3550)
                goesOn = plain(code::kGet3550Config.code(slot),
                               QStringLiteral("19!Get3550Config") + args(slot), true);
        } else if (model.startsWith(QLatin1String("34"))) {
            goesOn = readDiCounters(slot, model);
        }
        if (!goesOn)
            return false;
    }
    return true;
}

bool ControllerQuery::readCounterChannels(int slot, const QString &model, int limitMs,
                                          bool offLineMessage)
{
    // Model "3584", slot 2 and channel 5 give "19!get3584Config 2 5".
    const QString command = QStringLiteral("19!get") + model + QStringLiteral("Config");
    for (int ch = 0; ch < 8; ++ch) {
        const Limited result =
            limited(code::counterConfigCode(slot, ch), command + args(slot, ch), limitMs, true,
                    QStringLiteral("the %1 counter settings of slot %2 channels %3 to 7").arg(model).arg(slot).arg(ch));
        if (result == Limited::LinkGone)
            return false;
        // The first channel whose limit passes ends this slot: its Unread mark names that channel
        // through 7, and the read-out goes on with the next slot. Only 34084 and 3584 pass true
        // for the off-line prompt.
        if (result == Limited::LimitPassed) {
            if (offLineMessage)
                m_core.platform.prompter.plain(QStringLiteral("Module ") + model
                                               + QStringLiteral(" on slot ")
                                               + QString::number(slot)
                                               + QStringLiteral(" is off line."));
            return true;   // the rest of this slot is skipped
        }
    }
    return true;
}

bool ControllerQuery::readAxes(int slot, const QString &model)
{
    if (model != QLatin1String("3590") && model != QLatin1String("3593"))
        return true;
    const QString mode = QStringLiteral("19!Get") + model + QStringLiteral("AxisMode");
    const QString enable = QStringLiteral("19!Get") + model + QStringLiteral("AxisEnable");
    // Each of three axes asks its mode and then its enable flag. A mode time-out goes on with that
    // mode marked unread; an enable request without a reply ends the read-out.
    for (int axis = 0; axis < 3; ++axis) {
        if (limited(code::axisModeCode(slot, axis), mode + args(slot, axis),
                    m_limits.axisModeMs, true, QStringLiteral("the axis %1 mode of slot %2").arg(axis).arg(slot))
                == Limited::LinkGone
            || !plain(code::axisEnableCode(slot, axis), enable + args(slot, axis), true))
            return false;
    }
    return true;
}

bool ControllerQuery::readDiCounters(int slot, const QString &model)
{
    const state::ControllerState &s = m_core.state;
    // Below this Modbus library gate no DI counter settings are asked, and the slot passes.
    if (s.ModbusLibVersionNum < version::kModbusDiCountersAndFreeze)
        return true;
    if (!idleFirst()
        || !plain(code::kDiCounterEnable.code(slot),
                  QStringLiteral("19!get_34kdi_counter_enable") + args(slot), true))
        return false;
    // Only a 34040 with a new enough I/O library is asked the second counter-enable word.
    if (model == QLatin1String("34040") && s.IOLibVersionNum >= version::kIoSecondDiCounterWord34040)
        return plain(code::kDiCounterEnable2.code(slot),
                     QStringLiteral("19!get_34kdi_counter_enable2") + args(slot), true);
    return true;
}

bool ControllerQuery::readAiOffsets()
{
    const state::ControllerState &s = m_core.state;
    for (int slot = 0; slot < s.TotalSlot && slot < state::kSlotCount; ++slot) {
        if (hasAiOffsets(s.ModuleName[size_t(slot)])
            && !plain(code::kGetAiOffset.code(slot), QStringLiteral("19!GetAIOffset") + args(slot),
                      true))
            return false;
    }
    return true;
}

bool ControllerQuery::readFilters()
{
    const state::ControllerState &s = m_core.state;
    for (int slot = 0; slot < s.TotalSlot && slot < state::kSlotCount; ++slot) {
        // A non-filter model, an older I/O library or a closed console skips only that slot; the
        // loop goes on.
        if (!isFilterModel(s.ModuleName[size_t(slot)])
            || s.IOLibVersionNum < version::kIoWhitelistFilterWatchdogMs || !m_console.isConnected())
            continue;
        trace(code::kGetFilter);
        if (!idleFirst() || !plain(code::kGetFilter, QStringLiteral("19!get_filter_n")))
            return false;
    }
    return true;
}

void ControllerQuery::showFirstModule()
{
    const state::ControllerState &s = m_core.state;
    // Only the slots just read: entries above TotalSlot are left from an earlier controller.
    for (int slot = 0; slot < s.TotalSlot && slot < state::kSlotCount - 1; ++slot) {
        // The first present slot among those read is chosen. When none is present no slot is
        // chosen, and the selection stays as it was.
        if (s.SlotPresent[size_t(slot)]) {
            emit m_core.events.slotChosen(slot);
            return;
        }
    }
}

} // namespace rigwell::link_ethernet
