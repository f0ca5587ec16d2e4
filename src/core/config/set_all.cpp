#include "core/config/set_all.h"

#include "core/app/core_context.h"
#include "core/catalogue/range_codes.h"
#include "core/config/ao_box_values.h"
#include "core/config/set_all_links.h"
#include "core/platform/confirmed_write.h"
#include "core/link_ethernet/console_client.h"
#include "core/mapping/address_mapping.h"
#include "core/mapping/power_on_safe_setting.h"
#include "core/monitor/output_writes.h"
#include "core/pages/analog_rows.h"
#include "core/pages/page_choice.h"
#include "core/platform/number_text.h"
#include "core/state/lost_values.h"
#include "core/state/state_replacement.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace rigwell::config {

using app::FlowSteps;
using app::StepEnd;
using app::StepOutcome;
using app::StepThen;
using platform::ConfirmedWrite;
using set_all_links::kAoPowerOnFirst;
using set_all_links::kAoRegistersPerSlot;
using set_all_links::kAoSafeFirst;
using set_all_links::kMixedFirstAo;
using state::Integer;

namespace {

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

// A check of the page or the state that stops the run before anything is sent.
StepEnd nothingSent(const QString &problem)
{
    return StepEnd::failed(StepOutcome::NotSent, problem);
}

StepEnd said(state::StatusBox &status, const QString &text)
{
    status.setText(text);
    return StepEnd::confirmed();
}

} // namespace

bool readsAiOffsetsBack(const QString &model)
{
    return std::any_of(std::begin(kOffsetReadBackModels), std::end(kOffsetReadBackModels),
                       [&](const char *m) { return model == QLatin1String(m); });
}

// One run: what its checks collected from the page and the state, the steps that send it and
// what the controller took and its read-backs stored, so a failed run names every value it
// holds other than written, not only the first (a refused write is named as such).
class SetAll::Run
{
public:
    Run(SetAll &owner, const SetAllPage &page, set_all_links::Requests &link)
        : m_owner(owner), m_ctx(owner.m_ctx), s(owner.m_ctx.state), m_page(page), m_link(link),
          m_scale(m_ctx.session.ScaleChosen.value_or(app::DisplayScale::Decimal))
    {
    }

    // Set All as its steps: the page and state checked, per group of channels the range codes
    // written and read back, the offsets, the AO blocks and their store coils, then the line.
    app::Flow flow()
    {
        FlowSteps steps;
        steps.step(QStringLiteral("stand by"), [this] { return said(m_ctx.status, kSetAllStandBy); })
            .step(QStringLiteral("the read-out whole"), [this] { return readOutWhole(); })
            .step(QStringLiteral("the link idle"), [this] { return m_link.waitIdle() ? StepEnd::confirmed() : nothingSent(m_link.problem); })
            .step(QStringLiteral("the slot"), [this] { return slotChosen(); })
            .step(QStringLiteral("the picks of this module"), [this] { return picksOfThisModule(); })
            .step(QStringLiteral("the range codes known"), [this] { return codesKnown(); })
            .step(QStringLiteral("the typed offsets"), [this] { return typedOffsets(); })
            .step(QStringLiteral("the AO values"), [this] { return aoValues(); })
            .step(QStringLiteral("the picks handed over"), [this] { return begin(); })
            .group(QStringLiteral("the AI range codes"), [this] { return rangeGroup(m_inputs, true); })
            .group(QStringLiteral("the AO range codes"), [this] { return rangeGroup(m_outputs, false); })
            .group(QStringLiteral("the AI offsets"), [this] { return offsetSteps(); })
            .step(QStringLiteral("stand by for the AO values"), [this] { return said(m_ctx.status, kSetAllStandByAo); })
            .group(QStringLiteral("the AO power-on and safe values"), [this] { return aoSteps(); });
        return {app::flow_name::kSetAll, kSetAllOk, kSetAllError, steps, [this](app::FlowEnd &end) { ending(end); },
                [this](const app::FlowEnd &end) { done(end); }};
    }

private:
    // The page and the state, checked before anything is sent.
    StepEnd readOutWhole();
    StepEnd slotChosen();
    StepEnd picksOfThisModule();
    StepEnd codesKnown();
    StepEnd typedOffsets();
    StepEnd aoValues();
    StepEnd begin();
    // The writes and their read-backs.
    FlowSteps rangeGroup(const QList<int> &channels, bool inputs);
    StepEnd unknownRange(int ch);
    StepEnd writeRange(int ch);
    StepEnd readRangeBack(int ch);
    FlowSteps offsetSteps();
    StepEnd writeOffset(int row);
    StepEnd readOffsetsBack();
    FlowSteps aoSteps();
    StepEnd writeAoBlock(bool safe);
    StepEnd writeStoreCoil(int coil);
    StepEnd readAoBack();
    // The run's end: a failed run reads back what it touched before the line; a confirmed one
    // rebuilds and refills after it.
    void ending(app::FlowEnd &end);
    void done(const app::FlowEnd &end);

    ConfirmedWrite::Setting rangeSetting(int ch);
    QString rangeName(int ch) const { return QStringLiteral("slot %1 channel %2 range code").arg(m_slot).arg(ch); }
    // A write's end in the run.
    StepEnd written(const ConfirmedWrite::Setting &setting, bool taken, bool judgedByReadBack);
    StepEnd failedWrite() const;
    StepEnd failedRead() const;
    QStringList differing() const;

    SetAll &m_owner;
    CoreContext &m_ctx;
    const state::ControllerState &s;
    const SetAllPage &m_page;
    set_all_links::Requests &m_link;
    // The AO boxes are read and refilled in the scale chosen in the menu (decimal before any).
    const app::DisplayScale m_scale;

    int m_slot = 0;
    std::size_t i = 0;
    QString m_model;
    bool m_mixed = false;
    std::array<Integer, pages::kRangeRows> m_wantedCodes{};
    std::array<Integer, pages::kRangeRows> m_offsets{};
    bool m_aoStep = false;
    QList<Integer> m_powerOnBlock, m_safeBlock;

    // Every value goes through one confirmed run: written, read back, compared; what the
    // controller holds is what is stored. A page pick is a request until then.
    ConfirmedWrite m_run;
    bool m_begun = false;
    QList<int> m_inputs, m_outputs;
    bool m_offsetsReadable = false;
    std::optional<ConfirmedWrite::Setting> m_offsetSetting, m_aoSetting;
    // Everything the page shows, read back after a failed run.
    std::vector<ConfirmedWrite::Setting> m_shown;
    std::array<bool, pages::kRangeRows> m_rangeWritten{}, m_rangeRead{};
    std::array<bool, pages::kRangeRows> m_offsetWritten{};
    bool m_offsetsRead = false, m_powerOnWritten = false, m_safeWritten = false, m_aoRead = false;
};

StepEnd SetAll::Run::readOutWhole()
{
    // A read-out cut part-way left the slot's values and map unread: nothing on the page is the
    // controller's to send back.
    if (s.Unread.isEmpty())
        return StepEnd::confirmed();
    return nothingSent(QStringLiteral("the controller's read-out ended part-way (not read: %1); Disconnect and "
                                      "Connect to read it whole; nothing was sent")
                           .arg(s.Unread.join(QStringLiteral("; "))));
}

StepEnd SetAll::Run::slotChosen()
{
    m_slot = m_ctx.session.CurrentSlot;
    if (m_slot < 0 || m_slot >= state::kMaxSlots)
        return nothingSent(m_link.problem);
    i = std::size_t(m_slot);
    m_model = s.ModuleName[i];
    m_mixed = pages::isMixedModel(m_model);
    return StepEnd::confirmed();
}

StepEnd SetAll::Run::picksOfThisModule()
{
    // Picks made on a module the slot no longer holds are not this module's: they are dropped,
    // and a run on the slot they were made for sends nothing.
    const QList<int> dropped = state::dropPicksOfOtherModules(s, m_ctx.session.Edits);
    for (int other : dropped)
        emit m_ctx.events.rangeEditsEnded(other);
    if (!dropped.isEmpty())
        m_ctx.reportStatus(state::droppedPicksLine(dropped, QStringLiteral("they were made on another module")));
    if (!dropped.contains(m_slot))
        return StepEnd::confirmed();
    emit m_ctx.events.slotChosen(m_slot);
    return nothingSent(QStringLiteral("the unsent edits of slot %1 were made on another module than %2; they were "
                                      "dropped and nothing was sent")
                           .arg(m_slot)
                           .arg(m_model.isEmpty() ? QStringLiteral("the empty slot") : m_model));
}

StepEnd SetAll::Run::codesKnown()
{
    // What the page shows: the pick, else the stored code or the default the box shows for it.
    // The run writes these, and the typed AO values are converted with them. A stored code the
    // controller did not confirm is sent only as the user's pick.
    QString unknownCode;
    for (int ch = 0; ch < pages::kRangeRows; ++ch) {
        if (const std::optional<Integer> pick = m_ctx.session.Edits.rangeCode(m_slot, ch)) {
            m_wantedCodes[std::size_t(ch)] = *pick;
            continue;
        }
        const state::Known<Integer> stored = s.rangeCode(m_slot, ch);
        if (!stored.known()) {
            if (m_page.rangeShown[std::size_t(ch)] && unknownCode.isEmpty())
                unknownCode = stored.unknownName();
            m_wantedCodes[std::size_t(ch)] = -1;
            continue;
        }
        m_wantedCodes[std::size_t(ch)] = pages::rangeRowOnBuild(m_ctx.session.RangeText, m_model, ch, *stored.value()).code;
    }
    return unknownCode.isEmpty() ? StepEnd::confirmed() : nothingSent(notKnown(unknownCode, s.FreezeIOConfig));
}

StepEnd SetAll::Run::typedOffsets()
{
    // Everything typed is checked before anything is sent. A hidden offset box sends the offset
    // the controller last reported.
    const QString offsetsName = state::ValueId{state::ValueKind::AIOffsets, m_slot}.name();
    for (int row = 0; row < pages::kRangeRows; ++row) {
        const auto r = std::size_t(row);
        if (!m_page.rangeShown[r])
            continue;
        if (!m_page.offsetShown[r]) {
            const state::Known<Integer> held = s.aiOffset(m_slot, row);
            if (!held.known())
                return nothingSent(notKnown(offsetsName, s.FreezeIOConfig));
            m_offsets[r] = *held.value();
            continue;
        }
        const std::optional<qint16> typed = platform::parseInteger16(m_page.offsetText[r]);
        // A blank box is an offset the controller did not report and the user did not type.
        if (!typed && m_page.offsetText[r].trimmed().isEmpty() && !s.aiOffset(m_slot, row).known())
            return nothingSent(notKnown(offsetsName, s.FreezeIOConfig));
        if (!typed)
            return nothingSent(QStringLiteral("the offset \"%1\" of row %2 is not a whole number from -32768 to 32767")
                                   .arg(m_page.offsetText[r])
                                   .arg(row));
        m_offsets[r] = *typed;
    }
    return StepEnd::confirmed();
}

StepEnd SetAll::Run::aoValues()
{
    const int aoCount = std::clamp<int>(s.AOCount[i], 0, kAoRegistersPerSlot);
    m_aoStep = s.IOLibVersionNum >= state::version::kIoWatchdogAndPowerOnSafe
               && m_ctx.session.CommunicationMode == m_link.aoMode() && (m_mixed || m_page.aoPowerOnShown);
    if (!m_aoStep)
        return StepEnd::confirmed();
    // The mixed models write all eight registers: the AI channels' entries as stored.
    if (m_mixed) {
        for (int ch = 0; ch < kMixedFirstAo; ++ch) {
            const state::Known<Integer> powerOn = s.aoValue(false, m_slot, ch);
            const state::Known<Integer> safe = s.aoValue(true, m_slot, ch);
            if (!powerOn.known() || !safe.known())
                return nothingSent(notKnown(
                    state::ValueId{powerOn.known() ? state::ValueKind::AOSafe : state::ValueKind::AOPowerOn, m_slot}.name()));
            m_powerOnBlock << *powerOn.value();
            m_safeBlock << *safe.value();
        }
    }
    const int channels = m_mixed ? kAoRegistersPerSlot - kMixedFirstAo : aoCount;
    for (int k = 0; k < channels; ++k) {
        const int ch = m_mixed ? k + kMixedFirstAo : k;
        const auto c = std::size_t(ch);
        // A typed value means what it says on the range the page shows, the one this run writes.
        const QString key = aoConversionKey(m_model, m_wantedCodes[c]);
        const auto powerOn = aoBoxRaw(m_page.aoPowerOnText[c], m_scale, key);
        const auto safe = aoBoxRaw(m_page.aoSafeText[c], m_scale, key);
        if (!powerOn || !safe) {
            const bool badPowerOn = !powerOn;
            return nothingSent(QStringLiteral("the AO %1 value \"%2\" of channel %3 is not valid")
                                   .arg(badPowerOn ? QStringLiteral("power-on") : QStringLiteral("safe"),
                                        badPowerOn ? m_page.aoPowerOnText[c] : m_page.aoSafeText[c])
                                   .arg(ch));
        }
        m_powerOnBlock << *powerOn;
        m_safeBlock << *safe;
    }
    return StepEnd::confirmed();
}

StepEnd SetAll::Run::begin()
{
    // From here on the controller's values replace the picks, whatever the run's end.
    m_begun = true;
    m_ctx.session.Edits.clearSlot(m_slot);
    emit m_ctx.events.rangeEditsEnded(m_slot);

    for (int ch = 0; ch < std::clamp<int>(s.AICount[i], 0, pages::kRangeRows); ++ch)
        m_inputs << ch;
    for (int k = 0; k < std::clamp<int>(s.AOCount[i], 0, pages::kRangeRows) && (m_mixed ? k + kMixedFirstAo : k) < pages::kRangeRows; ++k)
        m_outputs << (m_mixed ? k + kMixedFirstAo : k);
    const int slot = m_slot;
    m_offsetSetting = ConfirmedWrite::Setting{QStringLiteral("slot %1 AI offsets").arg(slot),
                                              [this, slot]() -> std::optional<QString> {
                                                  m_offsetsRead = m_link.readOffsets(slot);
                                                  if (!m_offsetsRead)
                                                      return std::nullopt;
                                                  return QString();
                                              },
                                              state::LostValues::hook(m_ctx, {{state::ValueKind::AIOffsets, slot}})};
    // The rebuild reads the power-on and safe blocks back.
    const ConfirmedWrite::Setting aoRebuild = mapping::powerOnSafeByRebuild(
        m_ctx, QStringLiteral("slot %1 AO power-on and safe values").arg(slot),
        {catalogue::ReadBackTarget::AOPowerOnValue, catalogue::ReadBackTarget::AOSafeValue});
    m_aoSetting = ConfirmedWrite::Setting{aoRebuild.name, [this, read = aoRebuild.read]() {
                                              const std::optional<QString> got = read();
                                              m_aoRead = got.has_value();
                                              return got;
                                          }};

    for (int ch : m_inputs + m_outputs)
        m_shown.push_back(rangeSetting(ch));
    m_offsetsReadable = readsAiOffsetsBack(m_model);
    if (m_offsetsReadable)
        m_shown.push_back(*m_offsetSetting);
    // A failed run ends with the map and the tables built again on the codes read back, so no
    // table converts or writes with a code the controller does not hold. Where the AO values
    // were written the rebuild is their read-back; it comes after every code was read.
    if (m_aoStep)
        m_shown.push_back(*m_aoSetting);
    return StepEnd::confirmed();
}

ConfirmedWrite::Setting SetAll::Run::rangeSetting(int ch)
{
    const int slot = m_slot;
    auto &codes = s.SlotRec[i].RangeCode;
    return ConfirmedWrite::Setting{
        rangeName(ch),
        [this, &codes, slot, ch]() -> std::optional<QString> {
            m_rangeRead[std::size_t(ch)] = m_link.readRange(slot, ch);
            if (!m_rangeRead[std::size_t(ch)])
                return std::nullopt;
            return codes[std::size_t(ch)].map([](Integer code) { return catalogue::rangeCodeText(code); });
        },
        state::LostValues::hook(m_ctx, {{state::ValueKind::RangeCode, slot, ch}})};
}

// Range codes, the inputs' or the outputs': each written, then each read back; a code the
// controller did not report is not written, the group's read-backs still run, then the run
// stops.
FlowSteps SetAll::Run::rangeGroup(const QList<int> &channels, bool inputs)
{
    FlowSteps out;
    if (channels.isEmpty())
        return out;
    out.group(QStringLiteral("written and read back"), [this, channels, inputs] {
        FlowSteps group;
        for (int ch : channels) {
            if (m_wantedCodes[std::size_t(ch)] == -1) {
                group.step(rangeName(ch), [this, ch] { return unknownRange(ch); });
                continue;
            }
            if (const int ms = m_link.rangePauseMs(inputs))
                group.pause(ms);
            group.step(rangeName(ch), [this, ch] { return writeRange(ch); });
        }
        for (int ch : channels)
            group.step(QStringLiteral("the read-back of ") + rangeName(ch), [this, ch] { return readRangeBack(ch); });
        return group;
    });
    out.step(QStringLiteral("stand by"), [this] { return said(m_ctx.status, kSetAllStandByRanges); });
    return out;
}

StepEnd SetAll::Run::unknownRange(int ch)
{
    const QString line = QStringLiteral(" Set all: the range code of slot %1 channel %2 is unknown.").arg(m_slot).arg(ch);
    m_ctx.reportStatus(line);
    m_ctx.trace.writeLine(line.trimmed());
    const QString problem = QStringLiteral("the range code of slot %1 channel %2 is unknown").arg(m_slot).arg(ch);
    m_run.fail(problem);
    return StepEnd::failed(StepOutcome::NotSent, problem, StepThen::EndOfGroup);
}

StepEnd SetAll::Run::writeRange(int ch)
{
    m_link.problem.clear();
    m_link.notSent = false;
    const bool taken = m_link.writeRange(m_slot, ch, m_wantedCodes[std::size_t(ch)]);
    m_rangeWritten[std::size_t(ch)] = taken || m_link.sent == ConfirmedWrite::Sent::NoReply;
    return written(rangeSetting(ch), taken, true);
}

StepEnd SetAll::Run::readRangeBack(int ch)
{
    const ConfirmedWrite::Setting setting = rangeSetting(ch);
    const Integer wanted = m_wantedCodes[std::size_t(ch)];
    // A channel left unwritten is still read, so the page shows what the module holds.
    if (wanted == -1) {
        setting.read();
        return StepEnd::confirmed();
    }
    if (!m_run.confirm(setting, catalogue::rangeCodeText(wanted)))
        return failedRead();
    return StepEnd::confirmed(setting.name);
}

FlowSteps SetAll::Run::offsetSteps()
{
    FlowSteps out;
    for (int row = 0; row < pages::kRangeRows; ++row) {
        if (m_page.rangeShown[std::size_t(row)])
            out.step(m_offsetSetting->name, [this, row] { return writeOffset(row); });
    }
    if (m_offsetsReadable)
        out.step(QStringLiteral("the read-back of ") + m_offsetSetting->name, [this] { return readOffsetsBack(); });
    return out;
}

StepEnd SetAll::Run::writeOffset(int row)
{
    m_link.problem.clear();
    const bool taken = m_link.writeOffset(m_slot, row, m_offsets[std::size_t(row)]);
    m_offsetWritten[std::size_t(row)] = taken || m_link.sent == ConfirmedWrite::Sent::NoReply;
    return written(*m_offsetSetting, taken, m_offsetsReadable);
}

StepEnd SetAll::Run::readOffsetsBack()
{
    const auto &held = s.AIOffset[i];
    const int reported = m_link.offsetRowsRead(s, i);
    QList<int> rows;
    for (int row = 0; row < std::min<int>(reported, pages::kRangeRows); ++row) {
        if (m_page.rangeShown[std::size_t(row)])
            rows << row;
    }
    if (!m_run.confirmAll(
            *m_offsetSetting, int(rows.size()), [&](int k) { return QString::number(m_offsets[std::size_t(rows[k])]); },
            [&](int k) { return state::valueText(held[std::size_t(rows[k])]); },
            [&](int k) { return QStringLiteral("slot %1 row %2 AI offset").arg(m_slot).arg(rows[k]); }))
        return failedRead();
    return StepEnd::confirmed(m_offsetSetting->name);
}

// The AO power-on and safe blocks, their store coils, then their read-back by the rebuild.
FlowSteps SetAll::Run::aoSteps()
{
    FlowSteps out;
    if (!m_aoStep)
        return out;
    out.step(m_aoSetting->name, [this] { return writeAoBlock(false); })
        .step(m_aoSetting->name, [this] { return writeAoBlock(true); })
        .group(QStringLiteral("the store coils"),
               [this] {
                   FlowSteps coils;
                   for (int coil : {monitor::OutputWrites::kAOPowerOnCoil, monitor::OutputWrites::kAOSafeCoil})
                       coils.step(QStringLiteral("store coil %1").arg(coil), [this, coil] { return writeStoreCoil(coil); });
                   return coils;
               })
        .step(QStringLiteral("the read-back of ") + m_aoSetting->name, [this] { return readAoBack(); });
    return out;
}

StepEnd SetAll::Run::writeAoBlock(bool safe)
{
    const int first = (safe ? kAoSafeFirst : kAoPowerOnFirst) + kAoRegistersPerSlot * m_slot;
    m_link.problem.clear();
    const bool taken = m_link.writeAoBlock(first, safe ? m_safeBlock : m_powerOnBlock);
    (safe ? m_safeWritten : m_powerOnWritten) = taken || m_link.sent == ConfirmedWrite::Sent::NoReply;
    return written(*m_aoSetting, taken, true);
}

// A store coil's effect cannot be read: one without an answer leaves it unknown. After the
// power-on coil failed, the safe coil still goes out where the link sends both.
StepEnd SetAll::Run::writeStoreCoil(int coil)
{
    const bool taken = m_link.writeAoCoil(coil);
    StepEnd end = written(ConfirmedWrite::Setting{m_link.what, {}}, taken, false);
    if (end.outcome != StepOutcome::Confirmed && coil == monitor::OutputWrites::kAOPowerOnCoil && m_link.bothAoCoils())
        end.then = StepThen::EndOfGroup;
    return end;
}

StepEnd SetAll::Run::readAoBack()
{
    // Only the channels the page wrote are compared (the mixed models' AI entries ride along).
    const int first = m_mixed ? kMixedFirstAo : 0;
    const int count = int(m_powerOnBlock.size()) - first;
    const auto held = [&](int k, bool safe) {
        const auto ch = std::size_t(first + k);
        return state::valueText(safe ? s.AOSafeValue[i][ch] : s.AOPowerOnValue[i][ch]);
    };
    const auto wanted = [&](int k, bool safe) { return QString::number((safe ? m_safeBlock : m_powerOnBlock)[first + k]); };
    if (!m_run.confirmAll(
            *m_aoSetting, 2 * count, [&](int k) { return wanted(k % count, k >= count); },
            [&](int k) { return held(k % count, k >= count); },
            [&](int k) {
                return QStringLiteral("slot %1 channel %2 AO %3 value")
                    .arg(m_slot)
                    .arg(first + k % count)
                    .arg(k >= count ? QStringLiteral("safe") : QStringLiteral("power-on"));
            }))
        return failedRead();
    return StepEnd::confirmed(m_aoSetting->name);
}

// A write's end in the run: refused names the controller's refusal; one without a whole answer
// is judged by the setting's read-back when the run reads it and the link still can (the step
// stays unknown until that read-back settles it), else the run stops there and its re-read says
// what the controller holds.
StepEnd SetAll::Run::written(const ConfirmedWrite::Setting &setting, bool taken, bool judgedByReadBack)
{
    const ConfirmedWrite::Sent sent = m_link.sent;
    bool goesOn = false;
    if (taken)
        goesOn = m_run.written(setting, ConfirmedWrite::Sent::Taken, m_link.what);
    else if (m_link.notSent) // a write that never went out touched nothing: nothing to read back
        goesOn = m_run.fail(m_link.problem);
    else if (sent == ConfirmedWrite::Sent::Refused || !setting.read
             || (sent == ConfirmedWrite::Sent::NoReply && judgedByReadBack && m_link.canReadBack()))
        goesOn = m_run.written(setting, sent, m_link.what, m_link.exception);
    else
        goesOn = m_run.written(setting, false, m_link.problem);
    if (!goesOn)
        return failedWrite();
    if (!taken && sent == ConfirmedWrite::Sent::NoReply)
        return StepEnd::failed(StepOutcome::Unknown, ConfirmedWrite::noReplyText(m_link.what), StepThen::ReadBack);
    return StepEnd::confirmed();
}

StepEnd SetAll::Run::failedWrite() const
{
    const StepOutcome outcome = m_link.notSent                                    ? StepOutcome::NotSent
                                : m_link.sent == ConfirmedWrite::Sent::NoReply   ? StepOutcome::Unknown
                                : m_link.sent == ConfirmedWrite::Sent::NotSent   ? StepOutcome::NotSent
                                                                                 : StepOutcome::Refused;
    return StepEnd::failed(outcome, m_run.problem());
}

StepEnd SetAll::Run::failedRead() const
{
    return StepEnd::failed(m_run.outcome() == ConfirmedWrite::Outcome::Unknown ? StepOutcome::Unknown : StepOutcome::Refused,
                           m_run.problem());
}

// Every value read back after a failure that is not what was written, beside the first failure
// the run names.
QStringList SetAll::Run::differing() const
{
    QStringList out;
    const QString named = m_run.problem();
    const auto add = [&](const QString &name, const QString &got, const QString &wanted) {
        if (got != wanted && !named.contains(name + QLatin1Char(':')))
            out << QStringLiteral("%1: the controller holds %2, not %3").arg(name, got, wanted);
    };
    const auto &codes = s.SlotRec[i].RangeCode;
    for (int ch = 0; ch < pages::kRangeRows; ++ch) {
        const auto c = std::size_t(ch);
        if (m_rangeWritten[c] && m_rangeRead[c])
            add(rangeName(ch),
                codes[c].map([](Integer code) { return catalogue::rangeCodeText(code); })
                    .value_or(QStringLiteral("a code not known")),
                catalogue::rangeCodeText(m_wantedCodes[c]));
    }
    const int offsetRows = m_offsetsRead ? std::min<int>(m_link.offsetRowsRead(s, i), pages::kRangeRows) : 0;
    for (int row = 0; row < offsetRows; ++row) {
        if (m_offsetWritten[std::size_t(row)])
            add(QStringLiteral("slot %1 row %2 AI offset").arg(m_slot).arg(row),
                state::valueText(s.AIOffset[i][std::size_t(row)]), QString::number(m_offsets[std::size_t(row)]));
    }
    const int first = m_mixed ? kMixedFirstAo : 0;
    for (int k = first; m_aoRead && k < m_powerOnBlock.size(); ++k) {
        const auto ch = std::size_t(k);
        if (m_powerOnWritten)
            add(QStringLiteral("slot %1 channel %2 AO power-on value").arg(m_slot).arg(k),
                state::valueText(s.AOPowerOnValue[i][ch]), QString::number(m_powerOnBlock[k]));
        if (m_safeWritten)
            add(QStringLiteral("slot %1 channel %2 AO safe value").arg(m_slot).arg(k),
                state::valueText(s.AOSafeValue[i][ch]), QString::number(m_safeBlock[k]));
    }
    return out;
}

void SetAll::Run::ending(app::FlowEnd &end)
{
    // A run stopped before it sent anything has nothing to read back.
    if (end.confirmed() || !m_begun)
        return;
    if (m_run.ok())
        m_run.fail(end.problem.isEmpty() ? QStringLiteral("the run ended before its last step") : end.problem);
    m_run.finish(m_shown);
    if (!m_aoStep)
        m_owner.m_mapping.RebuildAddressMapping();
    // The page shows the controller's values again; the line comes after it.
    emit m_ctx.events.slotChosen(m_slot);
    m_owner.refill(m_scale);
    const QStringList others = differing();
    end.problem = m_run.problem()
                  + (others.isEmpty() ? QString() : QStringLiteral("; also not as written: ") + others.join(QStringLiteral("; ")));
}

void SetAll::Run::done(const app::FlowEnd &end)
{
    if (!end.confirmed())
        return;
    // Where the AO values were written their read-back was the rebuild.
    if (!m_aoStep)
        m_owner.m_mapping.RebuildAddressMapping();
    // The range boxes were redrawn before the write: they show what the controller holds now.
    emit m_ctx.events.rangeEditsEnded(m_slot);
    m_owner.refill(m_scale);
}

SetAll::SetAll(CoreContext &ctx, link_ethernet::ConsoleClient &console, link_serial::SerialMailbox &mailbox,
               monitor::OutputWrites &outputs, mapping::AddressMapping &mapping, QObject *parent)
    : QObject(parent),
      m_ctx(ctx),
      m_console(console),
      m_mailbox(mailbox),
      m_outputs(outputs),
      m_mapping(mapping),
      m_runner(ctx)
{
}

std::optional<SetAll::End> SetAll::start(bool serial, const SetAllPage &page)
{
    const std::optional<app::BusyFlows::Hold> flow = m_runner.admit(app::flow_name::kSetAll);
    if (!flow)
        return std::nullopt;
    return serial ? SetAllMBRTU(page) : SetAllTCP(page);
}

SetAll::End SetAll::SetAllTCP(const SetAllPage &page)
{
    if (!m_console.isConnected())
        return End::NotConnected;
    const std::unique_ptr<set_all_links::Requests> link = set_all_links::consoleRequests(m_ctx, m_console, m_outputs);
    return run(page, *link);
}

SetAll::End SetAll::SetAllMBRTU(const SetAllPage &page)
{
    const std::unique_ptr<set_all_links::Requests> link = set_all_links::mailboxRequests(m_ctx, m_mailbox, kSerialRangePauseMs);
    return run(page, *link);
}

SetAll::End SetAll::run(const SetAllPage &page, set_all_links::Requests &link)
{
    Run run(*this, page, link);
    app::Flow flow = run.flow();
    return m_runner.run(flow).confirmed() ? End::Ok : End::Failed;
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
