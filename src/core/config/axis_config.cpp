/*
 * Sets the three axis modes and enables of a 3590 or 3593 encoder module in the current slot, over
 * the Ethernet console or, in MBRTUMode, the serial mailbox. cmdSet3590_Click checks the link and
 * the page, then send drives one ConfirmedWrite run: the modes command first, confirmed against
 * state, then the enables command. Each setting's read-back goes through readAxes, which fills
 * state from the controller and sets m_stored, so the address mapping is rebuilt even when a later
 * step fails. The click ends with one status line and releases the busy lock it took.
 */
#include "core/config/axis_config.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/console_client.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_mailbox.h"
#include "core/platform/confirmed_write.h"
#include "core/mapping/write_ends.h"
#include "core/state/lost_values.h"

namespace rigwell::config {

namespace {

const QString kFailureLine = QStringLiteral("Set axis error!");
const QString kOkLine = QStringLiteral("Set axis ok");
// Indexed by axis number in the confirmation item names.
const char *const kAxisNames[kEncoderAxes] = {"X", "Y", "Z"};

bool isEncoder(const QString &model)
{
    return model == QLatin1String("3590") || model == QLatin1String("3593");
}

// Word "19!set3590AxisMode ", slot 2 and values {0, 16, 32} give "19!set3590AxisMode 2 0 16 32".
QString axisText(const QString &word, int slot, const std::array<int, kEncoderAxes> &values)
{
    QString text = word + QString::number(slot);
    for (int value : values)
        text += QLatin1Char(' ') + QString::number(value);
    return text;
}

// Why a console command was not taken, for the run's line.
QString consoleProblem(const link_ethernet::ConsoleAnswer &answer, const QString &command)
{
    // A refusal is checked first; a reply that arrived but was not accepted is told apart from no
    // reply at all.
    if (answer.refused())
        return QStringLiteral("\"%1\" was refused").arg(command);
    if (answer.result == link_ethernet::ExchangeResult::Replied || answer.result == link_ethernet::ExchangeResult::BadReply)
        return QStringLiteral("the reply to \"%1\" was cut or not valid; nothing of it was stored").arg(command);
    return QStringLiteral("no reply to \"%1\"").arg(command);
}

} // namespace

std::optional<int> axisModeCode(const QString &model, int modeIndex)
{
    if (modeIndex < 0 || modeIndex >= kEncoderAxes)
        return std::nullopt;
    // 3590 codes are 0, 16 and 32 for indices 0 to 2; 3593 uses the table below, so index 0 sends
    // 3.
    if (model == QLatin1String("3590"))
        return modeIndex * 16;
    if (model == QLatin1String("3593")) {
        static constexpr int k3593[] = {3, 1, 2};
        return k3593[modeIndex];
    }
    return std::nullopt;
}

QString axisModesText(const QString &model, int slot, const std::array<int, kEncoderAxes> &modes)
{
    return axisText(QStringLiteral("19!set") + model + QStringLiteral("AxisMode "), slot, modes);
}

QString axisEnablesText(const QString &model, int slot, const std::array<int, kEncoderAxes> &enables)
{
    return axisText(QStringLiteral("19!set") + model + QStringLiteral("Axisenable "), slot, enables);
}

AxisConfig::AxisConfig(CoreContext &ctx, link_ethernet::ConsoleClient &console, link_serial::SerialMailbox &mailbox)
    : m_ctx(ctx), m_console(console), m_mailbox(mailbox)
{
}

bool AxisConfig::cmdSet3590_Click(const AxisPageFields &page)
{
    const bool serial = m_ctx.session.MBRTUMode;
    // Returns with no status line and no lock when the transport in use is closed.
    if (serial ? !m_ctx.mbRTU.IsLinkOpen() : !m_console.isConnected())
        return false;
    const auto flow = app::startFlow(m_ctx, app::flow_name::kAxes);
    // Returns before the busy lock is taken, so no unlock is owed.
    if (!flow)
        return false;
    emit m_events.busyLock(true);
    const int slot = m_ctx.session.CurrentSlot;
    // An out-of-range slot gives an empty model, which isEncoder rejects below.
    const QString model = state::ControllerState::isSlotIndex(slot) ? m_ctx.state.ModuleName[size_t(slot)]
                                                                     : QString();
    // Every axis needs a mode before anything is sent.
    std::array<int, kEncoderAxes> modes{};
    std::array<int, kEncoderAxes> enables{};
    QString unready;
    if (!isEncoder(model))
        unready = QStringLiteral(" slot %1 holds no 3590 or 3593").arg(slot);
    // Stops at the first unready axis; the arrays are only sent when every axis passed.
    for (int axis = 0; axis < kEncoderAxes && unready.isEmpty(); ++axis) {
        const std::optional<int> code = axisModeCode(model, page.modeIndex[size_t(axis)]);
        if (!code)
            unready = QStringLiteral(" axis %1 has no mode; nothing was sent").arg(axis);
        else if (!page.enableChosen[size_t(axis)])
            unready = QStringLiteral(" axis %1 is neither enabled nor disabled; nothing was sent").arg(axis);
        modes[size_t(axis)] = code.value_or(0);
        enables[size_t(axis)] = page.enabled[size_t(axis)] ? 1 : 0;
    }
    // Cleared before the run; a successful read-back inside send sets it.
    m_stored = false;
    bool ok = false;
    QString problem;
    if (unready.isEmpty()) {
        platform::ConfirmedWrite run;
        send(run, model, slot, modes, enables);
        ok = run.finish();
        // The leading space makes the reason follow kFailureLine.
        problem = QLatin1Char(' ') + run.problem();
    }
    // A read-back that stored values has changed state even if a later step failed, so the mapping
    // is rebuilt in that case too.
    if (ok || m_stored)
        m_ctx.operations.RebuildAddressMapping();
    // After a failure the page shows what the controller holds; the redrawn page writes its own
    // line, so the run's line comes after it.
    if (!ok && unready.isEmpty())
        emit m_events.pageRedrawn(slot);
    // The last line says how this Set ended, so an older error does not stand beside a success.
    if (ok)
        m_ctx.reportStatus(kOkLine);
    else
        m_ctx.reportStatus(kFailureLine + (unready.isEmpty() ? problem : unready));
    emit m_events.busyLock(false);
    return ok;
}

bool AxisConfig::readAxes(const QString &model, int slot, bool enables, QString &problem)
{
    if (m_ctx.session.MBRTUMode) {
        const int code = enables ? link_serial::command::kAxisEnables : link_serial::command::kAxisModes;
        // One mailbox query reads all three axes of the slot; any end other than Done counts as a
        // failure.
        if (m_mailbox.query(code, code, {slot}, m_ctx.state.NetID, kEncoderAxes) == link_serial::MailboxEnd::Done)
            return true;
        problem = QStringLiteral("the axis %1 of slot %2 could not be read back")
                      .arg(enables ? QStringLiteral("enables") : QStringLiteral("modes"))
                      .arg(slot);
        return false;
    }
    namespace code = link_ethernet::console_code;
    // The console asks one axis at a time and stops at the first answer that is not accepted.
    for (int axis = 0; axis < kEncoderAxes; ++axis) {
        const QString command = QStringLiteral("Get") + model
                                + (enables ? QStringLiteral("AxisEnable ") : QStringLiteral("AxisMode "))
                                + QString::number(slot) + QLatin1Char(' ') + QString::number(axis);
        const link_ethernet::ConsoleAnswer answer =
            m_console.ask(enables ? code::axisEnableCode(slot, axis) : code::axisModeCode(slot, axis),
                          QStringLiteral("19!") + command);
        if (answer.accepted())
            continue;
        problem = consoleProblem(answer, command);
        return false;
    }
    return true;
}

void AxisConfig::send(platform::ConfirmedWrite &run, const QString &model, int slot,
                      const std::array<int, kEncoderAxes> &modes, const std::array<int, kEncoderAxes> &enables)
{
    using platform::ConfirmedWrite;
    const state::ControllerState &s = m_ctx.state;
    const auto i = size_t(slot);
    // Builds the Setting for modes or enables: its read-back reruns readAxes, and it carries a
    // LostValues hook over the slot's three values of that kind.
    const auto setting = [&, this](bool ofEnables) {
        const QString name =
            QStringLiteral("the axis %1 of slot %2").arg(ofEnables ? QStringLiteral("enables") : QStringLiteral("modes")).arg(slot);
        return ConfirmedWrite::Setting{
            name, [this, &run, model, slot, ofEnables, name]() -> std::optional<QString> {
                QString problem;
                // On a failed read-back, the run is failed with the lost-answer note and
                // readAxes's reason, and no text is returned.
                if (!readAxes(model, slot, ofEnables, problem)) {
                    // The first failure of the run says why, not only that the read failed,
                    // after the write whose answer was lost.
                    run.fail(run.noReplyNote(name) + problem);
                    return std::nullopt;
                }
                m_stored = true;
                return QStringLiteral("read");
            },
            state::LostValues::hook(m_ctx, state::LostValues::channels(ofEnables ? state::ValueKind::ChannelEnable : state::ValueKind::AxisMode, slot, 0, kEncoderAxes))};
    };
    // Sends one of the two commands: a refusal or a command never sent stops the run, a lost
    // answer leaves it to the read-back.
    const auto written = [&](const ConfirmedWrite::Setting &setting, int mailboxCommand, const QString &consoleText,
                             const std::array<int, kEncoderAxes> &values, const QString &what) {
        // On the Ethernet path, the answer's send status goes to run.written, and the shown
        // command drops its first three characters, the "19!" prefix.
        if (!m_ctx.session.MBRTUMode)
            return run.written(setting,
                               mapping::sentOf(m_console.ask(link_ethernet::console_code::kSetRangeCodeOrAxis.code(), consoleText)),
                               QStringLiteral("\"%1\"").arg(consoleText.mid(3)));
        // On the serial path, the slot and then the three values go as the mailbox command's
        // arguments.
        return m_mailbox.written(run, setting,
                                 m_mailbox.command(mailboxCommand, {slot, values[0], values[1], values[2]}, s.NetID),
                                 QStringLiteral("the command of the axis %1").arg(what));
    };
    const auto itemName = [slot](const char *what) {
        // Gives names such as "slot 2 X-axis mode".
        return [slot, what](int axis) {
            return QStringLiteral("slot %1 %2-axis %3").arg(slot).arg(QLatin1String(kAxisNames[axis]), QLatin1String(what));
        };
    };
    // Modes go first; a failed mode command or confirmation returns before the enables are sent.
    const ConfirmedWrite::Setting modeSetting = setting(false);
    if (!written(modeSetting, link_serial::command::kSetAxisModes, axisModesText(model, slot, modes), modes,
                 QStringLiteral("modes"))
        || !run.confirmAll(
            modeSetting, kEncoderAxes, [&](int axis) { return QString::number(modes[size_t(axis)]); },
            [&](int axis) { return state::valueText(s.AxisMode[i][size_t(axis)]); }, itemName("mode")))
        return;
    const ConfirmedWrite::Setting enableSetting = setting(true);
    // The enables are confirmed only if their command went out; the outcome reaches the caller
    // through run.
    if (written(enableSetting, link_serial::command::kSetAxisEnables, axisEnablesText(model, slot, enables), enables,
                QStringLiteral("enables")))
        run.confirmAll(
            enableSetting, kEncoderAxes, [&](int axis) { return QString::number(enables[size_t(axis)]); },
            [&](int axis) { return state::valueText(s.ChannelEnable[i][size_t(axis)]); }, itemName("enable"));
}

} // namespace rigwell::config
