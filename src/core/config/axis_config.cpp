#include "core/config/axis_config.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/console_client.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_mailbox.h"
#include "core/platform/confirmed_write.h"

namespace rigwell::config {

namespace {

const QString kFailureLine = QStringLiteral("Set axis error!");
const QString kOkLine = QStringLiteral("Set axis ok");

bool isEncoder(const QString &model)
{
    return model == QLatin1String("3590") || model == QLatin1String("3593");
}

QString axisText(const QString &word, int slot, const std::array<int, kEncoderAxes> &values)
{
    QString text = word + QString::number(slot);
    for (int value : values)
        text += QLatin1Char(' ') + QString::number(value);
    return text;
}

} // namespace

std::optional<int> axisModeCode(const QString &model, int modeIndex)
{
    if (modeIndex < 0 || modeIndex >= kEncoderAxes)
        return std::nullopt;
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
    const bool serial = m_ctx.state.MBRTUMode;
    if (serial ? !m_ctx.mbRTU.IsLinkOpen() : !m_console.isConnected())
        return false;
    emit m_events.busyLock(true);
    const int slot = m_ctx.state.CurrentSlot;
    const QString model = state::ControllerState::isSlotIndex(slot) ? m_ctx.state.ModuleName[size_t(slot)]
                                                                     : QString();
    // Every axis needs a mode before anything is sent.
    std::array<int, kEncoderAxes> modes{};
    std::array<int, kEncoderAxes> enables{};
    QString unready;
    if (!isEncoder(model))
        unready = QStringLiteral(" slot %1 holds no 3590 or 3593").arg(slot);
    for (int axis = 0; axis < kEncoderAxes && unready.isEmpty(); ++axis) {
        const std::optional<int> code = axisModeCode(model, page.modeIndex[size_t(axis)]);
        if (!code)
            unready = QStringLiteral(" axis %1 has no mode; nothing was sent").arg(axis);
        modes[size_t(axis)] = code.value_or(0);
        enables[size_t(axis)] = page.enabled[size_t(axis)] ? 1 : 0;
    }
    bool stored = false;
    QString problem;
    const bool ok = unready.isEmpty()
                    && (serial ? sendOverMailbox(slot, modes, enables, stored, problem)
                               : send(model, slot, modes, enables, stored));
    if (ok || stored)
        m_ctx.operations.RebuildAddressMapping();
    // The last line says how this Set ended, so an older error does not stand beside a success.
    if (ok)
        m_ctx.reportStatus(kOkLine);
    else if (!unready.isEmpty())
        m_ctx.reportStatus(kFailureLine + unready);
    else if (!problem.isEmpty())
        m_ctx.reportStatus(kFailureLine + QLatin1Char(' ') + problem);
    else
        m_ctx.reportStatus(kFailureLine + (stored ? QStringLiteral(" the axis enables were not taken")
                                                  : QStringLiteral(" the axis modes were not taken")));
    emit m_events.busyLock(false);
    return ok;
}

bool AxisConfig::sendOverMailbox(int slot, const std::array<int, kEncoderAxes> &modes,
                                 const std::array<int, kEncoderAxes> &enables, bool &stored, QString &problem)
{
    using link_serial::MailboxEnd;
    namespace command = link_serial::command;
    state::ControllerState &s = m_ctx.state;
    const auto i = size_t(slot);
    const auto text = [](const auto &values) {
        return QStringLiteral("%1 %2 %3").arg(values[0]).arg(values[1]).arg(values[2]);
    };
    const auto readBack = [&](const QString &name, int code, const auto &held) {
        const platform::ConfirmedWrite::ReadBack read = [this, &stored, &text, &held, code,
                                                         slot]() -> std::optional<QString> {
            if (m_mailbox.query(code, code, {slot}, m_ctx.state.NetID, kEncoderAxes) != MailboxEnd::Done)
                return std::nullopt;
            stored = true;
            return text(held);
        };
        return platform::ConfirmedWrite::Setting{name, read};
    };
    const auto modesSetting =
        readBack(QStringLiteral("the axis modes of slot %1").arg(slot), command::kAxisModes, s.AxisMode[i]);
    const auto enablesSetting =
        readBack(QStringLiteral("the axis enables of slot %1").arg(slot), command::kAxisEnables, s.ChannelEnable[i]);
    const auto write = [&](int code, const std::array<int, kEncoderAxes> &values) {
        return m_mailbox.command(code, {slot, values[0], values[1], values[2]}, s.NetID) == MailboxEnd::Done;
    };
    platform::ConfirmedWrite run;
    if (run.written(modesSetting, write(command::kSetAxisModes, modes), QStringLiteral("the axis modes were not taken"))
        && run.written(enablesSetting, write(command::kSetAxisEnables, enables),
                       QStringLiteral("the axis enables were not taken"))
        && run.confirm(modesSetting, text(modes)))
        run.confirm(enablesSetting, text(enables));
    if (run.finish({modesSetting, enablesSetting}))
        return true;
    problem = run.problem();
    return false;
}

bool AxisConfig::send(const QString &model, int slot, const std::array<int, kEncoderAxes> &modes,
                      const std::array<int, kEncoderAxes> &enables, bool &stored)
{
    state::ControllerState &s = m_ctx.state;
    const auto accepted = [&](int mailboxCommand, const QString &consoleText,
                              const std::array<int, kEncoderAxes> &values) {
        if (!s.MBRTUMode)
            return m_console.ask(link_ethernet::console_code::kSetRangeCodeOrAxis.code(), consoleText).accepted();
        return m_mailbox.command(mailboxCommand, {slot, values[0], values[1], values[2]}, s.NetID)
               == link_serial::MailboxEnd::Done;
    };
    if (!accepted(link_serial::command::kSetAxisModes, axisModesText(model, slot, modes), modes))
        return false;
    for (int axis = 0; axis < kEncoderAxes; ++axis)
        s.AxisMode[size_t(slot)][size_t(axis)] = state::Integer(modes[size_t(axis)]);
    stored = true;
    if (!accepted(link_serial::command::kSetAxisEnables, axisEnablesText(model, slot, enables), enables))
        return false;
    for (int axis = 0; axis < kEncoderAxes; ++axis)
        s.ChannelEnable[size_t(slot)][size_t(axis)] = state::Integer(enables[size_t(axis)]);
    return true;
}

} // namespace rigwell::config
