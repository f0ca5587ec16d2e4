/*
 * Reads out the serial controller through its mailbox, one query at a time, and stops at the first
 * query that fails or finds the link closed. The two tables pick the per-slot queries by exact
 * model name: range codes by channel count, and the family settings by model.
 * QueryControllerInfoMBRTU replaces the shown state, marks the read-out unread, then runs readOut;
 * ask sends each query and keeps the text naming the last one. The order matters: the slot count
 * bounds the module queries, and the later per-slot loops depend on the module names stored from
 * those answers.
 */
#include "core/link_serial/serial_readout.h"

#include "core/app/controller_events.h"
#include "core/app/core_context.h"
#include "core/app/replaced_state.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_link.h"
#include "core/modbus/request_handles.h"
#include "core/state/state_replacement.h"

#include <array>
#include <string_view>

namespace rigwell::link_serial {

namespace {

// A channel count and the model names that share it; the lookup takes the first row whose list
// holds the name.
struct ChannelCountRow
{
    int channels;
    std::initializer_list<std::string_view> models;
};

// For example "34024C" is in the 4-channel row, so its slot gets four range-code queries; a name
// in no row, such as "3550", gets none.
const std::array<ChannelCountRow, 8> kRangeCodeRows{{
    {2, {"34022", "34026", "34016"}},
    {4, {"34013", "3524", "34024", "34024C", "34024U", "3524U"}},
    {7, {"34015"}},
    {8, {"34028", "34028C", "34028U", "34028V", "34028V-20", "3588", "3517", "34017", "34018", "34019",
         "34017RC", "34017D", "34017R", "34018R", "34019R", "34017-A5", "34018P", "3514", "34005", "34H17",
         "3515", "3518"}},
    {10, {"34017Z", "34018Z", "34019Z"}},
    {12, {"3515-12"}},
    {16, {"34017D-SE", "3517-SE", "3514-SE", "3517HS-SE", "3518-16"}},
    {20, {"34017Z-SE"}},
}};

// The controller holds at most eight slots.

// Every model with range codes has offsets too, except the 3588.
constexpr std::string_view kNoOffsets = "3588";

// The family queries of one slot (the first matching model only).
struct FamilyQuery
{
    std::initializer_list<std::string_view> models;
    std::initializer_list<int> commands; // each with pending code = command code
    int channels;                        // 0: data is the slot; else one query per channel
    // Answer length in words, passed on to the mailbox query.
    int answerWords;
};

// For example a 3580 slot gets eight kChannelConfig3580 queries, {slot, 0} to {slot, 7}, of five
// words each; a 3590 slot gets kAxisModes then kAxisEnables, each sent once with {slot} and
// answered in three words.
const std::array<FamilyQuery, 5> kFamilyQueries{{
    {{"3590", "3593"}, {command::kAxisModes, command::kAxisEnables}, 0, 3},
    {{"3580"}, {command::kChannelConfig3580}, 8, 5},
    {{"3584"}, {command::kChannelConfig3584}, 8, 5},
    {{"34084"}, {command::kChannelConfig34084}, 8, 5},
    {{"3550"}, {command::kDiDoSplit}, 0, 1},
}};

// Exact, case-sensitive comparison of the Latin-1 bytes; an empty list matches nothing, and an
// empty name matches no table entry.
bool holds(std::initializer_list<std::string_view> models, const QString &model)
{
    const QByteArray name = model.toLatin1();
    for (std::string_view m : models)
        if (std::string_view(name.constData(), std::size_t(name.size())) == m)
            return true;
    return false;
}

struct Version
{
    int code;
    int answerWords;
};
// Pending code equals command code here. Versions answer one word; dates answer 11 words, one
// character per word.
constexpr std::array<Version, 4> kVersionQueries{{
    {command::kModbusLibVersion, 1},
    {command::kModbusLibDate, 11},
    {command::kIoLibVersion, 1},
    {command::kIoLibDate, 11},
}};

} // namespace

int RangeCodeChannelCount(const QString &model)
{
    for (const ChannelCountRow &row : kRangeCodeRows)
        if (holds(row.models, model))
            return row.channels;
    return 0;
}

bool isAIOffsetModel(const QString &model)
{
    // For example "3588" has 8 range-code channels but is excluded, so it is false; "3524" is
    // true; "3550" has no range codes, so it is false.
    return RangeCodeChannelCount(model) > 0 && model != QLatin1String(kNoOffsets.data());
}

SerialReadout::SerialReadout(CoreContext &ctx, SerialLink &link)
    : m_ctx(ctx), m_link(link)
{
}

bool SerialReadout::QueryControllerInfoMBRTU(int station)
{
    // Holds the connect flow for the whole read-out, including the state replacement before it.
    const app::BusyFlows::Hold busy = m_ctx.busy.hold(app::flow_name::kConnect);
    emit m_events.busyLock(true);
    // The station answered the Connect: the state shown so far gives way to this controller's.
    bool droppedPicks = false;
    state::ControllerState &s = m_ctx.stateWriter({});
    if (state::takeAnswer(s, m_ctx.session, &droppedPicks))
        app::showReplacedState(m_ctx, droppedPicks);
    // Marked unread from its start: a read-out cut part-way never passes for a whole one.
    s.Unread = QStringList{state::kReadOutNotEnded};
    // Cleared so a text left from an earlier read-out is never named as where this one stopped.
    m_lastAsked.clear();
    const bool complete = readOut(station);
    s.Unread.removeAll(state::kReadOutNotEnded);
    // For example, if the module query for slot 2 fails, Unread gets kUnreadFrom followed by
    // "mailbox command N (2) on", N being the module command's code.
    if (!complete)
        s.Unread << state::kUnreadFrom + m_lastAsked + QStringLiteral(" on");
    if (droppedPicks)
        app::repeatDroppedEdits(m_ctx);
    // Reached on both outcomes, because readOut returns rather than leaving early, so the lock is
    // released whether or not the read-out completed.
    emit m_events.busyLock(false);
    return complete;
}

bool SerialReadout::ask(int pendingCode, int commandCode, const QList<int> &data, int station, int answerWords)
{
    QStringList values;
    for (int value : data)
        values << QString::number(value);
    // For example, command 7 with data {3, 5} is named "mailbox command 7 (3 5)".
    m_lastAsked = values.isEmpty() ? QStringLiteral("mailbox command %1").arg(commandCode)
                                   : QStringLiteral("mailbox command %1 (%2)").arg(commandCode).arg(values.join(u' '));
    // An answer out of range stored nothing and said so; the read-out goes on with the next item
    // (the slot count has its own check below), and that item is unread.
    const MailboxEnd end = m_link.mailbox().query(pendingCode, commandCode, data, station, answerWords);
    if (end == MailboxEnd::Rejected)
        m_ctx.stateWriter({}).Unread << QStringLiteral("the answer to ") + m_lastAsked;
    // The link is checked even after a good end, because handling a reply can close it. Any end
    // other than Done or Rejected stops the read-out.
    return (end == MailboxEnd::Done || end == MailboxEnd::Rejected) && m_ctx.mbRTU.IsLinkOpen();
}

// Reads the count straight from the answer buffer, because a count the reply branch rejected still
// lets ask return true. For example 0 or 9 shows the message, closes the link and returns false.
bool SerialReadout::slotCountAccepted()
{
    // The reply branch stores only 1 to 8 slots; any other count leaves nothing to read out by.
    const int count = m_ctx.mbRTU.RegisterValue(modbus::serial_handle::kSingleRead, 0);
    if (count >= 1 && count <= state::kMaxSlots)
        return true;
    m_ctx.platform.prompter.plain(
        QStringLiteral("The controller reports %1 slots. The serial link is closed.").arg(count));
    m_link.CloseMBRTUConnection();
    return false;
}

bool SerialReadout::readOut(int station)
{
    state::ControllerState &s = m_ctx.stateWriter({});
    // NetID and Online are set only after all four version answers have come back.
    for (const Version &v : kVersionQueries)
        if (!ask(v.code, v.code, {}, station, v.answerWords))
            return false;

    s.NetID = state::Integer(station);
    m_ctx.session.Online = 1;
    emit m_ctx.events.communicationModeShown(
        m_ctx.session.CommunicationMode, m_ctx.Lng_Getkey(QStringLiteral("Controller"), QStringLiteral("OnlineModeCom")),
        QString());

    // The short-circuit runs the count check only when the query ended Done or Rejected with the
    // link still open.
    if (!ask(pending::kSlotCount, command::kSlotCount, {}, station, 1) || !slotCountAccepted())
        return false;
    // ControllerName is set by the slot-count reply only for 4 or 8 slots; other counts keep the
    // previous name.
    emit m_ctx.events.controllerCaptionShown(s.ControllerName + QStringLiteral("  NetID=")
                                             + QString::number(s.NetID));

    // The pending code carries the slot, and the reply branch gets it back as code minus
    // kModuleBase.
    for (int slot = 0, total = s.TotalSlot; slot < total; ++slot)
        if (!ask(pending::kModuleBase + slot, command::kModule, {slot}, station, 2))
            return false;

    for (int slot = 0, total = s.TotalSlot; slot < total; ++slot) {
        const int channels = RangeCodeChannelCount(s.ModuleName[std::size_t(slot)]);
        for (int ch = 0; ch < channels; ++ch)
            if (!ask(pending::kRangeCodeBase + pending::kRangeCodesPerSlot * slot + ch, command::kRangeCode,
                     {slot, ch}, station, 1))
                return false;
    }

    if (!ask(pending::kFreeze, command::kFreeze, {}, station, 2))
        return false;

    for (int slot = 0, total = s.TotalSlot; slot < total; ++slot) {
        const QString &model = s.ModuleName[std::size_t(slot)];
        for (const FamilyQuery &family : kFamilyQueries) {
            if (!holds(family.models, model))
                continue;
            for (int code : family.commands) {
                // Channels 0: one query per command, carrying only the slot.
                if (family.channels == 0) {
                    if (!ask(code, code, {slot}, station, family.answerWords))
                        return false;
                    continue;
                }
                for (int ch = 0; ch < family.channels; ++ch)
                    if (!ask(code, code, {slot, ch}, station, family.answerWords))
                        return false;
            }
            // Only the first matching family is queried for a slot.
            break;
        }
    }

    // Only slots whose model name starts with "34" are asked for DI counters, 32 words each.
    for (int slot = 0, total = s.TotalSlot; slot < total; ++slot)
        if (s.ModuleName[std::size_t(slot)].startsWith(QLatin1String("34"))
            && !ask(pending::kDiCountersBase + slot, command::kDiCounters, {slot}, station, 32))
            return false;

    m_ctx.operations.RebuildAddressMapping();
    // Checked again because the rebuild goes through the operations rather than ask, and no ask
    // may follow when no slot has an offset model.
    if (!m_ctx.mbRTU.IsLinkOpen())
        return false;

    // Asked after the rebuild. The reply branch sizes the stored offsets by the slot's AICount, or
    // AOCount when that is 0.
    for (int slot = 0, total = s.TotalSlot; slot < total; ++slot)
        if (isAIOffsetModel(s.ModuleName[std::size_t(slot)])
            && !ask(pending::kAiOffsetsBase + slot, command::kAiOffsets, {slot}, station, 20))
            return false;

    // Only the slots just read count: a slot beyond TotalSlot keeps what an earlier controller had.
    for (int slot = 0; slot < s.TotalSlot && slot < state::kMaxSlots; ++slot) {
        // Only the first present slot is chosen; when no slot holds a module, nothing is emitted.
        if (s.SlotPresent[std::size_t(slot)]) {
            emit m_ctx.events.slotChosen(slot);
            break;
        }
    }
    return true;
}

} // namespace rigwell::link_serial
