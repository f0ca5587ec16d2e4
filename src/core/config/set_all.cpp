#include "core/config/set_all.h"

#include "core/app/core_context.h"
#include "core/catalogue/range_codes.h"
#include "core/config/ao_box_values.h"
#include "core/platform/confirmed_write.h"
#include "core/link_ethernet/console_client.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_mailbox.h"
#include "core/mapping/address_mapping.h"
#include "core/mapping/power_on_safe_setting.h"
#include "core/mapping/write_ends.h"
#include "core/modbus/request_handles.h"
#include "core/pages/analog_rows.h"
#include "core/monitor/output_writes.h"
#include "core/pages/page_choice.h"
#include "core/platform/number_text.h"
#include "core/platform/pending_code.h"
#include "core/state/lost_values.h"
#include "core/state/state_replacement.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace rigwell::config {

using platform::ConfirmedWrite;

using link_serial::MailboxEnd;
using modbus::ModbusMaster;
using state::Integer;

namespace {

// Each slot owns eight registers in each AO block.
constexpr int kAoRegistersPerSlot = 8;
constexpr int kAoPowerOnFirst = 320;
constexpr int kAoSafeFirst = 384;
// The mixed models write the whole eight registers; their AO channels are 6 and 7.
constexpr int kMixedFirstAo = 6;
constexpr int kSerialPeriodMs = 1000;
constexpr int kAiOffsetWords = 20;

const char *const kOffsetReadBackModels[] = {
    "34016",   "34017D",  "34017D-SE", "34018Z",   "34019Z",    "34017Z",  "34017Z-SE",
    "34013",   "34015",   "3515",      "3515-12",  "3518",      "3518-16", "34017",
    "34018",   "34019",   "3517-SE",   "3517",     "34024",     "34022",   "34026",
    "3524",    "34028",   "34028C",    "34028U",   "34028V",    "34028V-20", "34017RC",
    "34017R",  "34018R",  "34019R",    "34017-A5", "34018P",    "3514",    "3514-SE",
    "34005",   "34024C",  "34024U",    "34026P",   "34H17",     "3526",    "3524U",
};

// A value the run would send as the controller's but the controller did not report.
// A frozen controller has no Refresh: only a new Connect reads it.
QString notKnown(const QString &name, bool frozen = false)
{
    return QStringLiteral("%1 not known (no whole reply stored it); %2 to read it. Nothing was sent")
        .arg(name, frozen ? QStringLiteral("Disconnect and Connect") : QStringLiteral("Refresh"));
}

// What a write of the AO blocks and store coils is called in a line.
QString aoBlockWhat(int first)
{
    const bool safe = first >= kAoSafeFirst;
    return QStringLiteral("the write of slot %1's AO %2 block")
        .arg((first - (safe ? kAoSafeFirst : kAoPowerOnFirst)) / kAoRegistersPerSlot)
        .arg(safe ? QStringLiteral("safe") : QStringLiteral("power-on"));
}

QString aoCoilWhat(int coil)
{
    return QStringLiteral("the write of store coil %1").arg(coil);
}

// As the command sends it.
QString sentCodeText(Integer code)
{
    return QString::number(quint16(code), 16).toUpper();
}

} // namespace

bool readsAiOffsetsBack(const QString &model)
{
    return std::any_of(std::begin(kOffsetReadBackModels), std::end(kOffsetReadBackModels),
                       [&](const char *m) { return model == QLatin1String(m); });
}

// One transport's requests of a run. Each returns false when the run must stop.
class SetAll::Steps
{
public:
    virtual ~Steps() = default;
    // The communication mode in which the AO blocks are written.
    virtual QString aoMode() const = 0;
    virtual bool waitIdle() = 0;
    virtual bool writeRange(int slot, int channel, Integer code, bool inputChannel) = 0;
    // Stores the code read into SlotRec (-1 when the controller cannot tell it).
    virtual bool readRange(int slot, int channel) = 0;
    virtual bool writeOffset(int slot, int row, Integer offset) = 0;
    virtual bool readOffsets(int slot) = 0;
    // How many rows' offsets the read stores: the console reports every row; the mailbox the
    // AI channels (an output module's: its AO channels).
    virtual int offsetRowsRead(const state::ControllerState &s, std::size_t slot) const
    {
        return s.AICount[slot] > 0 ? s.AICount[slot] : s.AOCount[slot];
    }
    virtual bool writeAoBlock(int first, const QList<Integer> &values) = 0;
    virtual bool writeAoCoil(int coil) = 0;
    // The second store coil goes out after the first failed.
    virtual bool bothAoCoils() const = 0;
    // A write without a whole answer can still be judged by a read-back on the link.
    virtual bool canReadBack() const = 0;

    // What made the last step fail, for the run's failure line; empty when unknown.
    QString problem;
    // The last step sent nothing (the link was not open): the controller's value is untouched.
    bool notSent = false;
    // How the last write ended, what it was (for its line) and the exception it was refused with.
    ConfirmedWrite::Sent sent = ConfirmedWrite::Sent::Taken;
    QString what;
    int exception = 0;

protected:
    // A console answer as a step's end: accepted, or the reason kept in `problem`.
    bool took(const link_ethernet::ConsoleAnswer &answer, const QString &command)
    {
        notSent = answer.result == link_ethernet::ExchangeResult::NotSent;
        const QString word = command.mid(3);
        ended(mapping::sentOf(answer), QStringLiteral("\"%1\"").arg(word));
        if (answer.accepted())
            return true;
        if (answer.refused())
            problem = ConfirmedWrite::refusedText(what);
        else if (answer.result == link_ethernet::ExchangeResult::Replied
                 || answer.result == link_ethernet::ExchangeResult::BadReply)
            problem = QStringLiteral("the reply to \"%1\" was cut or not valid; nothing of it was stored").arg(word);
        else if (notSent)
            problem = QStringLiteral("%1 was not sent").arg(what);
        else
            problem = ConfirmedWrite::noReplyText(what);
        return false;
    }
    // A mailbox command as a step's end, worded by the mailbox that ran it.
    bool took(link_serial::MailboxEnd end, const QString &whatItIs, const link_serial::SerialMailbox &mailbox)
    {
        notSent = link_serial::SerialMailbox::neverSent(end);
        ended(mailbox.sentOf(end), whatItIs, mailbox.lastException());
        problem = mailbox.endText(end, what);
        return end == link_serial::MailboxEnd::Done;
    }
    // A Modbus write as a step's end.
    bool took(const modbus::AwaitedRuns::RunEnd &end, const QString &whatItIs)
    {
        notSent = false;
        ended(mapping::sentOf(end), whatItIs, end.exception);
        problem = end.ok() ? QString()
                  : sent == ConfirmedWrite::Sent::Refused ? ConfirmedWrite::refusedText(what, exception)
                                                          : ConfirmedWrite::noReplyText(what);
        return end.ok();
    }

private:
    void ended(ConfirmedWrite::Sent end, const QString &whatItIs, int refusedWith = 0)
    {
        sent = end;
        what = whatItIs;
        exception = end == ConfirmedWrite::Sent::Refused ? refusedWith : 0;
    }
};

class SetAll::ConsoleSteps final : public SetAll::Steps
{
public:
    ConsoleSteps(CoreContext &ctx, link_ethernet::ConsoleClient &console, monitor::OutputWrites &outputs)
        : m_ctx(ctx), m_console(console), m_outputs(outputs)
    {
    }

    QString aoMode() const override { return state::kModeOnlineEthernet; }
    int offsetRowsRead(const state::ControllerState &, std::size_t) const override { return pages::kRangeRows; }

    bool waitIdle() override
    {
        return m_console.waitIdle() == link_ethernet::ExchangeResult::Replied;
    }

    bool writeRange(int slot, int channel, Integer code, bool) override
    {
        using link_ethernet::console_code::kSetRangeCodeOrAxis;
        const QString command = QStringLiteral("19!SetRangeCode %1 %2 %3").arg(slot).arg(channel).arg(sentCodeText(code));
        return took(m_console.ask(kSetRangeCodeOrAxis.code(), command), command);
    }

    bool readRange(int slot, int channel) override
    {
        // A "-1" is stored as the unknown code -1, which the run looks at; an unreadable reply
        // stores nothing and ends the run.
        using link_ethernet::console_code::kRangeCode;
        const QString command = QStringLiteral("19!getrangecode %1 %2").arg(slot).arg(channel);
        const link_ethernet::ConsoleAnswer answer = m_console.ask(kRangeCode.code(slot, channel), command);
        return answer.refused() ? answer.taken : took(answer, command);
    }

    bool writeOffset(int slot, int row, Integer offset) override
    {
        using link_ethernet::console_code::kSetAiOffset;
        const QString command = QStringLiteral("19!SetAIOffset %1 %2 %3").arg(slot).arg(row).arg(offset);
        return took(m_console.ask(kSetAiOffset.code(), command), command);
    }

    bool readOffsets(int slot) override
    {
        using link_ethernet::console_code::kGetAiOffset;
        const QString command = QStringLiteral("19!GetAIOffset %1").arg(slot);
        return took(m_console.ask(kGetAiOffset.code(slot), command), command);
    }

    bool writeAoBlock(int first, const QList<Integer> &values) override
    {
        using modbus::tcp_handle::kWriteAO;
        ModbusMaster &master = m_ctx.Modbus;
        master.DefineWriteRegisters(kWriteAO, m_ctx.state.NetID, first, int(values.size()),
                                    monitor::OutputWrites::kWritePeriodMs);
        for (int i = 0; i < values.size(); ++i)
            master.setRegisterValue(kWriteAO, i, values[i]);
        return took(m_ctx.tcpAwaited.await(kWriteAO, QStringLiteral("Write AO")), aoBlockWhat(first));
    }

    bool writeAoCoil(int coil) override { return took(m_outputs.writeCommandCoil(coil), aoCoilWhat(coil)); }
    // Both store coils go out, as SetAOPowerOnSafeCoils sends them; each must succeed.
    bool bothAoCoils() const override { return true; }
    bool canReadBack() const override { return m_console.isConnected() && m_ctx.Modbus.IsLinkOpen(); }

private:
    CoreContext &m_ctx;
    link_ethernet::ConsoleClient &m_console;
    monitor::OutputWrites &m_outputs;
};

class SetAll::MailboxSteps final : public SetAll::Steps
{
public:
    MailboxSteps(CoreContext &ctx, link_serial::SerialMailbox &mailbox, const SetAll::Pause &pause)
        : m_ctx(ctx), m_mailbox(mailbox), m_pause(pause)
    {
    }

    QString aoMode() const override { return state::kModeOnlineCom; }

    bool waitIdle() override { return m_mailbox.waitForIdle(); }

    bool writeRange(int slot, int channel, Integer code, bool inputChannel) override
    {
        if (inputChannel && !m_pause(SetAll::kSerialRangePauseMs))
            return false;
        // A link not open when the command starts carries nothing of it, whatever ends it.
        const bool open = m_ctx.mbRTU.IsLinkOpen();
        const bool done = tookCommand(m_mailbox.command(link_serial::command::kSetRangeCode, {slot, channel, code}, station()),
                                      QStringLiteral("the range code command of slot %1 channel %2").arg(slot).arg(channel));
        notSent = notSent || !open;
        return done;
    }

    bool readRange(int slot, int channel) override
    {
        using namespace link_serial;
        const int code = pending::kRangeCodeBase + pending::kRangeCodesPerSlot * slot + channel;
        return tookCommand(m_mailbox.query(code, command::kRangeCode, {slot, channel}, station(), 1),
                           QStringLiteral("the range code read of slot %1 channel %2").arg(slot).arg(channel));
    }

    bool writeOffset(int slot, int row, Integer offset) override
    {
        return tookCommand(m_mailbox.command(link_serial::command::kSetAiOffset, {slot, row, offset}, station()),
                           QStringLiteral("the offset command of slot %1 row %2").arg(slot).arg(row));
    }

    bool readOffsets(int slot) override
    {
        using namespace link_serial;
        return tookCommand(m_mailbox.query(pending::kAiOffsetsBase + slot, command::kAiOffsets, {slot}, station(),
                                    kAiOffsetWords),
                    QStringLiteral("the offsets read of slot %1").arg(slot));
    }

    bool writeAoBlock(int first, const QList<Integer> &values) override
    {
        using modbus::serial_handle::kMailboxWrite;
        // Handle 1 is the mailbox's: redefine it only once nothing is awaited on it.
        if (!m_mailbox.waitForIdle())
            return notSentStep(aoBlockWhat(first));
        ModbusMaster &master = m_ctx.mbRTU;
        master.DefineWriteRegisters(kMailboxWrite, station(), first, int(values.size()), kSerialPeriodMs);
        for (int i = 0; i < values.size(); ++i)
            master.setRegisterValue(kMailboxWrite, i, values[i]);
        return took(m_mailbox.awaitWrite(kMailboxWrite), aoBlockWhat(first));
    }

    bool writeAoCoil(int coil) override
    {
        using modbus::serial_handle::kMailboxWrite;
        ModbusMaster &master = m_ctx.mbRTU;
        if (!m_mailbox.waitForIdle())
            return notSentStep(aoCoilWhat(coil));
        master.DefineWriteCoil(kMailboxWrite, station(), coil, monitor::OutputWrites::kWritePeriodMs);
        master.setCoilValue(kMailboxWrite, 0, true);
        return took(m_mailbox.awaitWrite(kMailboxWrite), aoCoilWhat(coil));
    }
    bool bothAoCoils() const override { return false; }
    bool canReadBack() const override { return m_ctx.mbRTU.IsLinkOpen(); }

private:
    int station() const { return m_ctx.state.NetID; }
    // Another request held the link: nothing of this write went out.
    bool tookCommand(MailboxEnd end, const QString &whatItIs) { return took(end, whatItIs, m_mailbox); }
    bool notSentStep(const QString &whatItIs)
    {
        const bool open = m_ctx.mbRTU.IsLinkOpen();
        took(open ? MailboxEnd::Refused : MailboxEnd::NotOpen, whatItIs, m_mailbox);
        if (open)
            problem = ConfirmedWrite::notSentText(whatItIs) + QStringLiteral(": the link stayed busy");
        return false;
    }

    CoreContext &m_ctx;
    link_serial::SerialMailbox &m_mailbox;
    const SetAll::Pause &m_pause;
};

SetAll::SetAll(CoreContext &ctx, link_ethernet::ConsoleClient &console, link_serial::SerialMailbox &mailbox,
               monitor::OutputWrites &outputs, mapping::AddressMapping &mapping, QObject *parent)
    : QObject(parent),
      m_ctx(ctx),
      m_console(console),
      m_mailbox(mailbox),
      m_outputs(outputs),
      m_mapping(mapping),
      m_pause([&ctx](int ms) { return platform::pause(ctx.abort, ms); })
{
}

SetAll::End SetAll::SetAllTCP(const SetAllPage &page)
{
    if (!m_console.isConnected())
        return End::NotConnected;
    ConsoleSteps steps(m_ctx, m_console, m_outputs);
    return run(page, steps);
}

SetAll::End SetAll::SetAllMBRTU(const SetAllPage &page)
{
    MailboxSteps steps(m_ctx, m_mailbox, m_pause);
    return run(page, steps);
}

SetAll::End SetAll::run(const SetAllPage &page, Steps &steps)
{
    const state::ControllerState &s = m_ctx.state;
    // The AO boxes are read and refilled in the scale chosen in the menu (decimal before any).
    const app::DisplayScale scale = m_ctx.session.ScaleChosen.value_or(app::DisplayScale::Decimal);
    const auto fail = [this, &steps] {
        m_ctx.reportStatus(steps.problem.isEmpty() ? kSetAllError : kSetAllError + QLatin1Char(' ') + steps.problem);
        return End::Failed;
    };

    m_ctx.status.setText(kSetAllStandBy);
    // A read-out cut part-way left the slot's values and map unread: nothing on the page is the
    // controller's to send back.
    if (!s.Unread.isEmpty()) {
        steps.problem = QStringLiteral("the controller's read-out ended part-way (not read: %1); Disconnect and "
                                       "Connect to read it whole; nothing was sent")
                            .arg(s.Unread.join(QStringLiteral("; ")));
        return fail();
    }
    if (!steps.waitIdle())
        return fail();
    const int slot = m_ctx.session.CurrentSlot;
    if (slot < 0 || slot >= state::kMaxSlots)
        return fail();
    const auto i = std::size_t(slot);
    const QString model = s.ModuleName[i];
    const bool mixed = pages::isMixedModel(model);
    auto &codes = s.SlotRec[i].RangeCode;

    // Picks made on a module the slot no longer holds are not this module's: they are dropped,
    // and a run on the slot they were made for sends nothing.
    const QList<int> dropped = state::dropPicksOfOtherModules(s, m_ctx.session.Edits);
    for (int other : dropped)
        emit m_ctx.events.rangeEditsEnded(other);
    if (!dropped.isEmpty())
        m_ctx.reportStatus(state::droppedPicksLine(dropped, QStringLiteral("they were made on another module")));
    if (dropped.contains(slot)) {
        emit m_ctx.events.slotChosen(slot);
        steps.problem = QStringLiteral("the unsent edits of slot %1 were made on another module than %2; they were "
                                       "dropped and nothing was sent")
                            .arg(slot)
                            .arg(model.isEmpty() ? QStringLiteral("the empty slot") : model);
        return fail();
    }
    // What the page shows: the pick, else the stored code or the default the box shows for it.
    // The run writes these, and the typed AO values are converted with them. A stored code the
    // controller did not confirm is sent only as the user's pick.
    QString unknownCode;
    const std::array<Integer, pages::kRangeRows> wantedCodes = [&] {
        std::array<Integer, pages::kRangeRows> out{};
        for (int ch = 0; ch < pages::kRangeRows; ++ch) {
            if (const std::optional<Integer> pick = m_ctx.session.Edits.rangeCode(slot, ch)) {
                out[std::size_t(ch)] = *pick;
                continue;
            }
            const state::Known<Integer> stored = s.rangeCode(slot, ch);
            if (!stored.known()) {
                if (page.rangeShown[std::size_t(ch)] && unknownCode.isEmpty())
                    unknownCode = stored.unknownName();
                out[std::size_t(ch)] = -1;
                continue;
            }
            out[std::size_t(ch)] = pages::rangeRowOnBuild(m_ctx.session.RangeText, model, ch, *stored.value()).code;
        }
        return out;
    }();
    if (!unknownCode.isEmpty()) {
        steps.problem = notKnown(unknownCode, s.FreezeIOConfig);
        return fail();
    }

    // Everything typed is checked before anything is sent. A hidden offset box sends the offset
    // the controller last reported.
    std::array<Integer, pages::kRangeRows> offsets{};
    for (int row = 0; row < pages::kRangeRows; ++row) {
        if (!page.rangeShown[std::size_t(row)])
            continue;
        if (!page.offsetShown[std::size_t(row)]) {
            const state::Known<Integer> held = s.aiOffset(slot, row);
            if (!held.known()) {
                steps.problem = notKnown(state::ValueId{state::ValueKind::AIOffsets, slot}.name(), s.FreezeIOConfig);
                return fail();
            }
            offsets[std::size_t(row)] = *held.value();
            continue;
        }
        const std::optional<qint16> typed = platform::parseInteger16(page.offsetText[std::size_t(row)]);
        // A blank box is an offset the controller did not report and the user did not type.
        if (!typed && page.offsetText[std::size_t(row)].trimmed().isEmpty() && !s.aiOffset(slot, row).known()) {
            steps.problem = notKnown(state::ValueId{state::ValueKind::AIOffsets, slot}.name(), s.FreezeIOConfig);
            return fail();
        }
        if (!typed) {
            steps.problem = QStringLiteral("the offset \"%1\" of row %2 is not a whole number from -32768 to 32767")
                                .arg(page.offsetText[std::size_t(row)])
                                .arg(row);
            return fail();
        }
        offsets[std::size_t(row)] = *typed;
    }

    const int aoCount = std::clamp<int>(s.AOCount[i], 0, kAoRegistersPerSlot);
    const auto aoChannel = [mixed](int k) { return mixed ? k + kMixedFirstAo : k; };
    const bool aoStep = s.IOLibVersionNum >= state::version::kIoWatchdogAndPowerOnSafe
                        && m_ctx.session.CommunicationMode == steps.aoMode() && (mixed || page.aoPowerOnShown);
    QList<Integer> powerOnBlock, safeBlock;
    if (aoStep) {
        // The mixed models write all eight registers: the AI channels' entries as stored.
        if (mixed) {
            for (int ch = 0; ch < kMixedFirstAo; ++ch) {
                const state::Known<Integer> powerOn = s.aoValue(false, slot, ch);
                const state::Known<Integer> safe = s.aoValue(true, slot, ch);
                if (!powerOn.known() || !safe.known()) {
                    steps.problem = notKnown(
                        state::ValueId{powerOn.known() ? state::ValueKind::AOSafe : state::ValueKind::AOPowerOn, slot}.name());
                    return fail();
                }
                powerOnBlock << *powerOn.value();
                safeBlock << *safe.value();
            }
        }
        const int channels = mixed ? kAoRegistersPerSlot - kMixedFirstAo : aoCount;
        for (int k = 0; k < channels; ++k) {
            const int ch = aoChannel(k);
            // A typed value means what it says on the range the page shows, the one this run writes.
            const QString key = aoConversionKey(model, wantedCodes[std::size_t(ch)]);
            const auto powerOn = aoBoxRaw(page.aoPowerOnText[std::size_t(ch)], scale, key);
            const auto safe = aoBoxRaw(page.aoSafeText[std::size_t(ch)], scale, key);
            if (!powerOn || !safe) {
                const bool badPowerOn = !powerOn;
                steps.problem = QStringLiteral("the AO %1 value \"%2\" of channel %3 is not valid")
                                    .arg(badPowerOn ? QStringLiteral("power-on") : QStringLiteral("safe"),
                                         badPowerOn ? page.aoPowerOnText[std::size_t(ch)] : page.aoSafeText[std::size_t(ch)])
                                    .arg(ch);
                return fail();
            }
            powerOnBlock << *powerOn;
            safeBlock << *safe;
        }
    }

    // Every value goes through one confirmed run: written, read back, compared; what the
    // controller holds is what is stored. A page pick is a request until then.
    ConfirmedWrite run;
    // From here on the controller's values replace the picks, whatever the run's end.
    m_ctx.session.Edits.clearSlot(slot);
    emit m_ctx.events.rangeEditsEnded(slot);
    // What the controller took and what its last read-back stored, so a failed run names every
    // value it holds other than written, not only the first (a refused write is named as such).
    std::array<bool, pages::kRangeRows> rangeWritten{}, rangeRead{};
    std::array<bool, pages::kRangeRows> offsetWritten{};
    bool offsetsRead = false, powerOnWritten = false, safeWritten = false, aoRead = false;
    const auto rangeSetting = [&](int ch) {
        return ConfirmedWrite::Setting{
            QStringLiteral("slot %1 channel %2 range code").arg(slot).arg(ch),
            [&steps, &codes, &rangeRead, slot, ch]() -> std::optional<QString> {
                rangeRead[std::size_t(ch)] = steps.readRange(slot, ch);
                if (!rangeRead[std::size_t(ch)])
                    return std::nullopt;
                return codes[std::size_t(ch)].map([](Integer code) { return catalogue::rangeCodeText(code); });
            },
            state::LostValues::hook(m_ctx, {{state::ValueKind::RangeCode, slot, ch}})};
    };
    const ConfirmedWrite::Setting offsetSetting{QStringLiteral("slot %1 AI offsets").arg(slot),
                                                [&steps, &offsetsRead, slot]() -> std::optional<QString> {
                                                    offsetsRead = steps.readOffsets(slot);
                                                    if (!offsetsRead)
                                                        return std::nullopt;
                                                    return QString();
                                                },
                                                state::LostValues::hook(m_ctx, {{state::ValueKind::AIOffsets, slot}})};
    // The rebuild reads the power-on and safe blocks back.
    const ConfirmedWrite::Setting aoRebuild = mapping::powerOnSafeByRebuild(
        m_ctx, QStringLiteral("slot %1 AO power-on and safe values").arg(slot),
        {catalogue::ReadBackTarget::AOPowerOnValue, catalogue::ReadBackTarget::AOSafeValue});
    const ConfirmedWrite::Setting aoSetting{aoRebuild.name, [&aoRead, read = aoRebuild.read]() {
                                                const std::optional<QString> got = read();
                                                aoRead = got.has_value();
                                                return got;
                                            }};

    // A write's end in the run: refused names the controller's refusal; one without a whole
    // answer is judged by the setting's read-back when the run reads it and the link still
    // can, else the run stops there and its re-read says what the controller holds.
    const auto stepWritten = [&](const ConfirmedWrite::Setting &setting, bool taken, bool judgedByReadBack) {
        if (taken)
            return run.written(setting, ConfirmedWrite::Sent::Taken, steps.what);
        // A write that never went out touched nothing: nothing to read back for it.
        if (steps.notSent)
            return run.fail(steps.problem);
        if (steps.sent == ConfirmedWrite::Sent::Refused || !setting.read
            || (steps.sent == ConfirmedWrite::Sent::NoReply && judgedByReadBack && steps.canReadBack()))
            return run.written(setting, steps.sent, steps.what, steps.exception);
        return run.written(setting, false, steps.problem);
    };

    // Range codes, the inputs' and then the outputs': each group written, then read back.
    const auto reportUnknown = [&](int ch) {
        const QString line = QStringLiteral(" Set all: the range code of slot %1 channel %2 is unknown.")
                                 .arg(slot)
                                 .arg(ch);
        m_ctx.reportStatus(line);
        m_ctx.trace.writeLine(line.trimmed());
        run.fail(QStringLiteral("the range code of slot %1 channel %2 is unknown").arg(slot).arg(ch));
    };
    const auto rangeGroup = [&](const QList<int> &channels, bool inputs) {
        for (int ch : channels) {
            const Integer code = wantedCodes[std::size_t(ch)];
            if (code == -1) {
                reportUnknown(ch);
                continue;
            }
            steps.problem.clear();
            steps.notSent = false;
            const bool taken = steps.writeRange(slot, ch, code, inputs);
            rangeWritten[std::size_t(ch)] = taken || steps.sent == ConfirmedWrite::Sent::NoReply;
            // A write that never went out touched nothing.
            if (!taken && steps.notSent)
                return run.fail(steps.problem);
            if (!stepWritten(rangeSetting(ch), taken, true))
                return false;
        }
        const bool unknownBefore = !run.ok();
        for (int ch : channels) {
            // A channel left unwritten is still read, so the page shows what the module holds.
            if (wantedCodes[std::size_t(ch)] == -1) {
                rangeSetting(ch).read();
                continue;
            }
            if (!run.confirm(rangeSetting(ch), catalogue::rangeCodeText(wantedCodes[std::size_t(ch)])))
                return false;
        }
        if (unknownBefore || !run.ok())
            return false;
        m_ctx.status.setText(kSetAllStandByRanges);
        return true;
    };
    QList<int> inputs, outputs;
    for (int ch = 0; ch < std::clamp<int>(s.AICount[i], 0, pages::kRangeRows); ++ch)
        inputs << ch;
    for (int k = 0; k < std::clamp<int>(s.AOCount[i], 0, pages::kRangeRows) && aoChannel(k) < pages::kRangeRows; ++k)
        outputs << aoChannel(k);
    // Everything the page shows, read back after a failed run.
    std::vector<ConfirmedWrite::Setting> shown;
    for (int ch : inputs + outputs)
        shown.push_back(rangeSetting(ch));
    const bool offsetsReadable = readsAiOffsetsBack(model);
    if (offsetsReadable)
        shown.push_back(offsetSetting);
    // A failed run ends with the map and the tables built again on the codes read back, so no
    // table converts or writes with a code the controller does not hold. Where the AO values
    // were written the rebuild is their read-back; it comes after every code was read.
    if (aoStep)
        shown.push_back(aoSetting);
    // Every value read back after a failure that is not what was written, beside the first
    // failure the run names.
    const auto differing = [&] {
        QStringList out;
        const QString named = run.problem();
        const auto add = [&](const QString &name, const QString &got, const QString &wanted) {
            if (got != wanted && !named.contains(name + QLatin1Char(':')))
                out << QStringLiteral("%1: the controller holds %2, not %3").arg(name, got, wanted);
        };
        for (int ch = 0; ch < pages::kRangeRows; ++ch) {
            const auto c = std::size_t(ch);
            if (rangeWritten[c] && rangeRead[c])
                add(rangeSetting(ch).name,
                    codes[c].map([](Integer code) { return catalogue::rangeCodeText(code); })
                        .value_or(QStringLiteral("a code not known")),
                    catalogue::rangeCodeText(wantedCodes[c]));
        }
        const int offsetRows = offsetsRead ? std::min<int>(steps.offsetRowsRead(s, i), pages::kRangeRows) : 0;
        for (int row = 0; row < offsetRows; ++row) {
            if (offsetWritten[std::size_t(row)])
                add(QStringLiteral("slot %1 row %2 AI offset").arg(slot).arg(row),
                    state::valueText(s.AIOffset[i][std::size_t(row)]), QString::number(offsets[std::size_t(row)]));
        }
        const int first = mixed ? kMixedFirstAo : 0;
        for (int k = first; aoRead && k < powerOnBlock.size(); ++k) {
            const auto ch = std::size_t(k);
            if (powerOnWritten)
                add(QStringLiteral("slot %1 channel %2 AO power-on value").arg(slot).arg(k),
                    state::valueText(s.AOPowerOnValue[i][ch]), QString::number(powerOnBlock[k]));
            if (safeWritten)
                add(QStringLiteral("slot %1 channel %2 AO safe value").arg(slot).arg(k),
                    state::valueText(s.AOSafeValue[i][ch]), QString::number(safeBlock[k]));
        }
        return out;
    };
    const auto failed = [&] {
        if (run.finish(shown))
            return End::Ok;
        if (!aoStep)
            m_mapping.RebuildAddressMapping();
        // The page shows the controller's values again; the line comes after it.
        emit m_ctx.events.slotChosen(slot);
        refill(scale);
        const QStringList others = differing();
        m_ctx.reportStatus(kSetAllError + QLatin1Char(' ') + run.problem()
                           + (others.isEmpty() ? QString()
                                               : QStringLiteral("; also not as written: ") + others.join(QStringLiteral("; "))));
        return End::Failed;
    };

    const bool rangesDone = (inputs.isEmpty() || rangeGroup(inputs, true)) && (outputs.isEmpty() || rangeGroup(outputs, false));
    if (!rangesDone)
        return failed();

    bool offsetsWritten = true;
    for (int row = 0; row < pages::kRangeRows && offsetsWritten; ++row) {
        if (!page.rangeShown[std::size_t(row)])
            continue;
        steps.problem.clear();
        const bool taken = steps.writeOffset(slot, row, offsets[std::size_t(row)]);
        offsetWritten[std::size_t(row)] = taken || steps.sent == ConfirmedWrite::Sent::NoReply;
        offsetsWritten = stepWritten(offsetSetting, taken, offsetsReadable);
    }
    if (!offsetsWritten)
        return failed();
    if (offsetsReadable) {
        const auto &held = s.AIOffset[i];
        const int reported = steps.offsetRowsRead(s, i);
        QList<int> rows;
        for (int row = 0; row < std::min<int>(reported, pages::kRangeRows); ++row) {
            if (page.rangeShown[std::size_t(row)])
                rows << row;
        }
        if (!run.confirmAll(
                offsetSetting, int(rows.size()), [&](int k) { return QString::number(offsets[std::size_t(rows[k])]); },
                [&](int k) { return state::valueText(held[std::size_t(rows[k])]); },
                [&](int k) { return QStringLiteral("slot %1 row %2 AI offset").arg(slot).arg(rows[k]); }))
            return failed();
    }
    m_ctx.status.setText(kSetAllStandByAo);

    if (aoStep) {
        const auto block = [&](int first, const QList<Integer> &values, bool &written) {
            steps.problem.clear();
            const bool taken = steps.writeAoBlock(first, values);
            written = taken || steps.sent == ConfirmedWrite::Sent::NoReply;
            if (!taken && steps.notSent)
                return run.fail(steps.problem);
            return stepWritten(aoSetting, taken, true);
        };
        // A store coil's effect cannot be read: one without an answer leaves it unknown.
        const auto storeCoil = [&](int coil) {
            const bool taken = steps.writeAoCoil(coil);
            if (!taken && steps.notSent)
                return run.fail(steps.problem);
            return stepWritten(ConfirmedWrite::Setting{steps.what, {}}, taken, false);
        };
        if (!block(kAoPowerOnFirst + kAoRegistersPerSlot * slot, powerOnBlock, powerOnWritten)
            || !block(kAoSafeFirst + kAoRegistersPerSlot * slot, safeBlock, safeWritten))
            return failed();
        const bool powerOnStored = storeCoil(monitor::OutputWrites::kAOPowerOnCoil);
        const bool safeStored = (powerOnStored || steps.bothAoCoils()) && storeCoil(monitor::OutputWrites::kAOSafeCoil);
        if (!powerOnStored || !safeStored)
            return failed();
        // Only the channels the page wrote are compared (the mixed models' AI entries ride along).
        const int first = mixed ? kMixedFirstAo : 0;
        const int count = int(powerOnBlock.size()) - first;
        const auto held = [&](int k, bool safe) {
            const auto ch = std::size_t(first + k);
            return state::valueText(safe ? s.AOSafeValue[i][ch] : s.AOPowerOnValue[i][ch]);
        };
        const auto wanted = [&](int k, bool safe) {
            return QString::number((safe ? safeBlock : powerOnBlock)[first + k]);
        };
        if (!run.confirmAll(
                aoSetting, 2 * count, [&](int k) { return wanted(k % count, k >= count); },
                [&](int k) { return held(k % count, k >= count); },
                [&](int k) {
                    return QStringLiteral("slot %1 channel %2 AO %3 value")
                        .arg(slot)
                        .arg(first + k % count)
                        .arg(k >= count ? QStringLiteral("safe") : QStringLiteral("power-on"));
                }))
            return failed();
        m_ctx.reportStatus(kSetAllOk);
    } else {
        m_ctx.reportStatus(kSetAllOk);
        m_mapping.RebuildAddressMapping();
    }
    // The range boxes were redrawn before the write: they show what the controller holds now.
    emit m_ctx.events.rangeEditsEnded(slot);
    refill(scale);
    return End::Ok;
}

void SetAll::refill(app::DisplayScale scale)
{
    // The refill shows what the rebuild read back, in the scale in force.
    const state::ControllerState &s = m_ctx.state;
    if (s.IOLibVersionNum < state::version::kIoWatchdogAndPowerOnSafe)
        return;
    const int slot = m_ctx.session.CurrentSlot;
    if (slot < 0 || slot >= state::kMaxSlots)
        return;
    const auto i = std::size_t(slot);
    const QString model = s.ModuleName[i];
    const bool mixed = pages::isMixedModel(model);
    const int channels = mixed ? kAoRegistersPerSlot - kMixedFirstAo : std::clamp<int>(s.AOCount[i], 0, kAoRegistersPerSlot);
    for (int k = 0; k < channels; ++k) {
        const auto ch = std::size_t(mixed ? k + kMixedFirstAo : k);
        // Without the channel's code the engineering value has no range: shown as unknown.
        const std::optional<Integer> code = s.SlotRec[i].RangeCode[ch].value();
        const bool convertible = code || scale != app::DisplayScale::Value;
        const QString key = aoConversionKey(model, code.value_or(0));
        // A value not known shows nothing: a box never offers an old value as the controller's.
        const auto text = [&](bool safe) {
            const state::Known<Integer> held = s.aoValue(safe, slot, int(ch));
            return held.known() && convertible ? aoBoxText(*held.value(), scale, key) : QString();
        };
        emit aoBoxesShown(int(ch), text(false), text(true));
    }
}

} // namespace rigwell::config
