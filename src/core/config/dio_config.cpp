#include "core/config/dio_config.h"

#include "core/app/core_context.h"
#include "core/mapping/write_ends.h"
#include "core/catalogue/address_layout.h"
#include "core/catalogue/range_codes.h"
#include "core/link_ethernet/console_client.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_ethernet/console_text.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_link.h"
#include "core/link_serial/serial_readout.h"
#include "core/platform/confirmed_write.h"
#include "core/state/lost_values.h"
#include "core/platform/wait.h"

namespace rigwell::config {

using platform::ConfirmedWrite;

using catalogue::BitCountToMaskHex;
using catalogue::MaskToBitCount;
using link_ethernet::ConsoleAnswer;
using link_serial::MailboxEnd;
namespace code = link_ethernet::console_code;
namespace mailbox = link_serial::command;

namespace {

// An enable as its read-back shows it: "1", "0", or "" when no whole reply stored it.
QString enableText(const state::Value<state::Integer> &enable)
{
    return enable.map([](state::Integer e) { return e != 0 ? QStringLiteral("1") : QStringLiteral("0"); })
        .value_or(QString());
}

const QString kSplitError = QStringLiteral("Set DIO config error!");
const QString kCounterError = QStringLiteral("Set DI counter error!");

constexpr int kSplitChannels = 16;
constexpr int kCountersPerCommand = 16;
constexpr int kCounterChannels = 32;
constexpr int kModeCounter = 0x50;
constexpr int k34082Channels = 3;  // the two counters' mode and the connection code

QString hexText(int value)
{
    return QString::number(value, 16).toUpper();
}

} // namespace

std::optional<int> connectionCode34082(int index0, int index1)
{
    static constexpr struct
    {
        int index0, index1, code;
    } kPairs[] = {{0, 0, 0}, {1, 1, 1}, {0, 1, 2}, {1, 0, 3}};
    for (const auto &pair : kPairs) {
        if (pair.index0 == index0 && pair.index1 == index1)
            return pair.code;
    }
    return std::nullopt;
}

QString diCounterCommand(int slot, const DiCounterPage &page, int firstChannel)
{
    QString text = firstChannel == 0 ? QStringLiteral("19!set_34kdi_counter_enable ")
                                     : QStringLiteral("19!set_34kdi_counter_enable2 ");
    text += QString::number(slot);
    for (int ch = firstChannel; ch < firstChannel + kCountersPerCommand; ++ch)
        text += page.counting[size_t(ch)] ? QStringLiteral(" 1") : QStringLiteral(" 0");
    return text;
}

DioConfig::DioConfig(CoreContext &ctx, link_ethernet::ConsoleClient &console, link_serial::SerialLink &serial,
                     link_serial::SerialReadout &readout, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_console(console)
    , m_serial(serial)
    , m_readout(readout)
{
}

SetEnd DioConfig::fail(const QString &line)
{
    m_ctx.reportStatus(line);
    return SetEnd::Failed;
}

void DioConfig::rebuild()
{
    m_ctx.operations.RebuildAddressMapping();
}

void DioConfig::rebuildAndRedraw(int slot)
{
    rebuild();
    emit pageRedrawRequested(slot);
}

// --- 3550 DI/DO split ---------------------------------------------------------------------------

SetEnd DioConfig::cmdSet3550DIONum_Click(const DioSplitPage &page)
{
    const state::ControllerState &s = m_ctx.state;
    if (m_ctx.session.MBRTUMode ? !m_ctx.mbRTU.IsLinkOpen() : m_ctx.session.CommunicationMode != state::kModeOnlineEthernet)
        return SetEnd::NotSent;
    const auto flow = app::startFlow(m_ctx, app::flow_name::kDioSplit);
    if (!flow)
        return SetEnd::NotSent;
    if (page.slotModel != QLatin1String("3550"))
        return SetEnd::NotSent;
    const int slot = m_ctx.session.CurrentSlot;
    if (slot < 0 || slot >= state::kMaxSlots)
        return fail(kSplitError);
    bool isNumber = false;
    const int inputs = page.diNumberText.trimmed().toInt(&isNumber);
    if (!isNumber || inputs < 0 || inputs > kSplitChannels)
        return fail(kSplitError);
    // Unchanged only against a split the controller reported; an unknown one is sent.
    const state::Known<state::Long> held = s.dioSplit(slot);
    if (held.known() && inputs == MaskToBitCount(*held.value()))
        return SetEnd::NotSent; // the split is unchanged

    // Confirmed by the split read back: the counts, the map and the page follow what the
    // module reports, also after a run that failed part-way.
    const state::ControllerState &st = m_ctx.state;
    const auto i = size_t(slot);
    const ConfirmedWrite::Setting setting{
        QStringLiteral("the DI number of slot %1").arg(slot), [this, slot, i, &st]() -> std::optional<QString> {
            if (!(m_ctx.session.MBRTUMode ? readSplitOverMailbox(slot) : readSplitOverConsole(slot)))
                return std::nullopt;
            return st.DIOConfig[i].map([](state::Long mask) { return QString::number(MaskToBitCount(mask)); });
        },
        state::LostValues::hook(m_ctx, {{state::ValueKind::DIOSplit, slot}})};
    ConfirmedWrite run;
    const QString what = QStringLiteral("the split of %1 inputs").arg(inputs);
    const bool written = m_ctx.session.MBRTUMode ? splitOverMailbox(run, setting, slot, inputs, what)
                                                 : run.written(setting, splitOverConsole(slot, inputs), what);
    if (written) {
        // The module applies the split before it reports it.
        if (m_ctx.session.MBRTUMode || platform::pause(m_ctx.abort, m_splitSettleMs))
            run.confirm(setting, QString::number(inputs));
        else
            run.fail(QStringLiteral("the wait for the module was cut short"));
    }
    const bool confirmed = run.finish();
    // The rebuild takes the slot's DI and DO counts from the split read back.
    rebuildAndRedraw(slot);
    if (!confirmed)
        return fail(kSplitError + QLatin1Char(' ') + run.problem());
    // The redrawn page writes its own line: the confirmation comes last so it stays visible.
    m_ctx.reportStatus(QStringLiteral("Set 3550 config ok"));
    return SetEnd::Done;
}

ConfirmedWrite::Sent DioConfig::splitOverConsole(int slot, int inputs)
{
    return mapping::sentOf(m_console.ask(code::kSet3550Config.code(slot),
                                         QStringLiteral("19!set3550config %1 %2").arg(slot).arg(BitCountToMaskHex(inputs))));
}

bool DioConfig::readSplitOverConsole(int slot)
{
    const ConsoleAnswer get = m_console.ask(code::kGet3550Config.code(slot),
                                            QStringLiteral("19!get3550config %1").arg(slot));
    // An unreadable mask is not stored by the reply handler.
    return get.accepted() && link_ethernet::hexInteger32(get.reply).ok();
}

bool DioConfig::splitOverMailbox(ConfirmedWrite &run, const ConfirmedWrite::Setting &setting, int slot, int inputs,
                                 const QString &what)
{
    // The register carries the mask's 16 bits: 16 inputs are 0xFFFF. A command that went out
    // without an answer says nothing of what the module did: the read-back decides.
    const int mask = (1 << inputs) - 1;
    link_serial::SerialMailbox &box = m_serial.mailbox();
    return box.written(run, setting, box.command(mailbox::kSetDiDoSplit, {slot, mask}, m_ctx.state.NetID), what);
}

bool DioConfig::readSplitOverMailbox(int slot)
{
    return m_serial.mailbox().query(mailbox::kDiDoSplit, mailbox::kDiDoSplit, {slot}, m_ctx.state.NetID, 1)
           == MailboxEnd::Done;
}

// --- 34K DI counters ----------------------------------------------------------------------------

SetEnd DioConfig::cmdSet_34K_DI_Counter_Click(const DiCounterPage &page)
{
    const int slot = m_ctx.session.CurrentSlot;
    if (m_ctx.session.MBRTUMode ? !m_ctx.mbRTU.IsLinkOpen() : !m_console.isConnected())
        return SetEnd::NotSent;
    const auto flow = app::startFlow(m_ctx, app::flow_name::kDiCounters);
    if (!flow)
        return SetEnd::NotSent;
    for (int ch = 0; ch < int(page.unknown.size()); ++ch) {
        if (page.unknown[size_t(ch)])
            return fail(kCounterError + QStringLiteral(" DI counter channel %1 is not known: tick or clear it first").arg(ch));
    }
    if (m_ctx.session.MBRTUMode) {
        if (slot < 0 || slot >= state::kMaxSlots)
            return fail(kCounterError);
        return countersOverMailbox(slot, page);
    }
    if (slot < 0 || slot >= state::kMaxSlots)
        return fail(kCounterError);
    return countersOverConsole(slot, page);
}

SetEnd DioConfig::countersOverConsole(int slot, const DiCounterPage &page)
{
    const state::ControllerState &s = m_ctx.state;
    const auto i = size_t(slot);
    // Channels 16 to 31 only on a module with more than 16 inputs.
    const int channels = s.DICount[i] > kCountersPerCommand ? kCounterChannels : kCountersPerCommand;
    // A word of sixteen enables read back: the reply handler stores it only when it is whole.
    const auto word = [this, slot](int first) {
        const bool second = first >= kCountersPerCommand;
        return ConfirmedWrite::Setting{
            QStringLiteral("the DI counters %1-%2 of slot %3").arg(first).arg(first + kCountersPerCommand - 1).arg(slot),
            [this, slot, second]() -> std::optional<QString> {
                const ConsoleAnswer answer = m_console.ask(
                    second ? code::kDiCounterEnable2.code(slot) : code::kDiCounterEnable.code(slot),
                    (second ? QStringLiteral("19!get_34kdi_counter_enable2 %1") : QStringLiteral("19!get_34kdi_counter_enable %1"))
                        .arg(slot));
                if (!answer.accepted())
                    return std::nullopt;
                return QStringLiteral("read");
            },
            state::LostValues::hook(m_ctx, state::LostValues::channels(state::ValueKind::ChannelEnable, slot, first, kCountersPerCommand))};
    };
    const auto flagText = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    ConfirmedWrite run;
    std::vector<ConfirmedWrite::Setting> shown;
    for (int first = 0; first < channels; first += kCountersPerCommand) {
        shown.push_back(word(first));
        if (run.ok()) {
            const QString command = diCounterCommand(slot, page, first);
            run.written(word(first), mapping::sentOf(m_console.ask(code::kSetDiCounterEnable.code(slot), command)),
                        QStringLiteral("\"%1\"").arg(command.mid(3)));
        }
    }
    // The enables are stored from their read-back only, never from the page.
    for (int first = 0; first < channels && run.ok(); first += kCountersPerCommand) {
        run.confirmAll(
            word(first), kCountersPerCommand,
            [&](int n) { return flagText(page.counting[size_t(first + n)]); },
            [&](int n) { return enableText(s.ChannelEnable[i][size_t(first + n)]); },
            [&](int n) { return QStringLiteral("slot %1 DI counter %2").arg(slot).arg(first + n); });
    }
    const bool confirmed = run.finish(shown);
    // The counters' rows in the AI and DO tables follow the enables the module holds.
    rebuild();
    if (!confirmed) {
        // The boxes go back to what the module holds.
        emit pageRedrawRequested(slot);
        return fail(kCounterError + QLatin1Char(' ') + run.problem());
    }
    m_ctx.reportStatus(QStringLiteral("Set 34K DI counter enable/disable ok"));
    return SetEnd::Done;
}

SetEnd DioConfig::countersOverMailbox(int slot, const DiCounterPage &page)
{
    const state::ControllerState &s = m_ctx.state;
    const auto i = size_t(slot);
    // All 32 channels, whatever the module has.
    QList<int> data{slot};
    for (bool on : page.counting)
        data << (on ? 1 : 0);
    const int station = s.NetID;
    const ConfirmedWrite::Setting enables{
        QStringLiteral("the DI counters of slot %1").arg(slot), [this, slot, station]() -> std::optional<QString> {
            if (m_serial.mailbox().query(link_serial::pending::kDiCountersBase + slot, mailbox::kDiCounters, {slot},
                                         station, kCounterChannels)
                != MailboxEnd::Done)
                return std::nullopt;
            return QStringLiteral("read");
        },
        state::LostValues::hook(m_ctx, state::LostValues::channels(state::ValueKind::ChannelEnable, slot, 0, kCounterChannels))};
    const auto flagText = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    ConfirmedWrite run;
    // Compared on the channels the module has, as on the console; the rest is kept as read.
    const int channels = s.DICount[i] > kCountersPerCommand ? kCounterChannels : kCountersPerCommand;
    // A command that went out without an answer says nothing of what the module did: the
    // read-back decides. One never sent touched nothing.
    link_serial::SerialMailbox &box = m_serial.mailbox();
    if (box.written(run, enables, box.command(mailbox::kSetDiCounters, data, station),
                    QStringLiteral("the DI counter command"))) {
        run.confirmAll(
            enables, channels, [&](int n) { return flagText(page.counting[size_t(n)]); },
            [&](int n) { return enableText(s.ChannelEnable[i][size_t(n)]); },
            [&](int n) { return QStringLiteral("slot %1 DI counter %2").arg(slot).arg(n); });
    }
    if (!run.finish()) {
        // What the module holds, in the tables and on the page.
        rebuild();
        emit pageRedrawRequested(slot);
        return fail(kCounterError + QLatin1Char(' ') + run.problem());
    }
    // The whole controller read again, the address map with it.
    if (!m_readout.QueryControllerInfoMBRTU(station))
        return fail(kCounterError + QStringLiteral(" the controller could not be read again"));
    return SetEnd::Done;
}

// --- 34082 mode ---------------------------------------------------------------------------------

SetEnd DioConfig::cmd34082Set_Click(const Mode34082Page &page)
{
    const state::ControllerState &s = m_ctx.state;
    if (m_ctx.session.MBRTUMode || !m_console.isConnected())
        return SetEnd::NotSent;
    const auto flow = app::startFlow(m_ctx, app::flow_name::kMode34082);
    if (!flow)
        return SetEnd::NotSent;
    m_ctx.status.setText(QStringLiteral("Set all, stand by..."));
    const int slot = m_ctx.session.CurrentSlot;
    if (slot < 0 || slot >= state::kMaxSlots || (page.modeIndex != 0 && page.modeIndex != 1))
        return fail(kSplitError);
    // Both counters take the mode of box 0; a connection pair without a code keeps the stored
    // one, when the controller reported it.
    const int mode = kModeCounter + page.modeIndex;
    const state::Known<state::Integer> held = s.rangeCode(slot, 2);
    std::optional<int> connection = connectionCode34082(page.connectIndex[0], page.connectIndex[1]);
    if (!connection && !held.known())
        return fail(kSplitError + QStringLiteral(" %1 is not known; choose the connection modes").arg(held.unknownName()));
    if (!connection)
        connection = *held.value();
    if (*connection < 0 || *connection > 0xFF)
        return fail(kSplitError); // a code that was never read cannot be sent back
    const std::array<int, k34082Channels> codes{mode, mode, *connection};

    // Each code written, then each read back and compared; the codes the controller holds
    // replace the stored ones, also after a run that failed part-way.
    const auto setting = [this, slot](int ch) {
        return ConfirmedWrite::Setting{
            QStringLiteral("slot %1 channel %2 range code").arg(slot).arg(ch), [this, slot, ch]() -> std::optional<QString> {
                const ConsoleAnswer answer = m_console.ask(code::kRangeCode.code(slot, ch),
                                                           QStringLiteral("19!getrangecode %1 %2").arg(slot).arg(ch));
                if (!answer.accepted() || !link_ethernet::hexInteger16(answer.reply).ok())
                    return std::nullopt;
                return m_ctx.state.SlotRec[size_t(slot)].RangeCode[size_t(ch)].map(
                    [](state::Integer code) { return catalogue::rangeCodeText(code); });
            },
            state::LostValues::hook(m_ctx, {{state::ValueKind::RangeCode, slot, ch}})};
    };
    ConfirmedWrite run;
    for (int ch = 0; ch < k34082Channels && run.ok(); ++ch) {
        const QString command = QStringLiteral("19!SetRangeCode %1 %2 %3").arg(slot).arg(ch).arg(hexText(codes[size_t(ch)]));
        run.written(setting(ch), mapping::sentOf(m_console.ask(code::kSetRangeCodeOrAxis.code(), command)),
                    QStringLiteral("\"%1\"").arg(command.mid(3)));
    }
    for (int ch = 0; ch < k34082Channels && run.ok(); ++ch)
        run.confirm(setting(ch), catalogue::rangeCodeText(codes[size_t(ch)]));
    std::vector<ConfirmedWrite::Setting> shown;
    for (int ch = 0; ch < k34082Channels; ++ch)
        shown.push_back(setting(ch));
    const bool confirmed = run.finish(shown);
    rebuildAndRedraw(slot);
    if (!confirmed)
        return fail(kSplitError + QLatin1Char(' ') + run.problem());
    m_ctx.reportStatus(QStringLiteral("Set 34082 mode ok"));
    return SetEnd::Done;
}

} // namespace rigwell::config
