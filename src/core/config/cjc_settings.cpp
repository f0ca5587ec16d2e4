#include "core/config/cjc_settings.h"

#include "core/app/core_context.h"
#include "core/mapping/write_ends.h"
#include "core/platform/confirmed_write.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_ethernet/settings_link.h"
#include "core/platform/number_text.h"
#include "core/state/lost_values.h"

#include <QRegularExpression>

namespace rigwell::config {

using platform::ConfirmedWrite;

using link_ethernet::ConsoleAnswer;
using link_ethernet::ExchangeResult;
namespace code = link_ethernet::console_code;

namespace {

constexpr int kTimerMs = 1000;

QString codeText(const code::CodeRange &range)
{
    return QString::number(range.first);
}

} // namespace

QString cjcAdjustText(int spinnerValue)
{
    return platform::formatNumber(double(float(spinnerValue) / 100.0f), 2);
}

std::optional<QString> cjcAdjustArgument(const QString &text)
{
    static const QRegularExpression plainDecimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString trimmed = text.trimmed();
    if (!plainDecimal.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed;
}

CjcSettings::CjcSettings(CoreContext &core, link_ethernet::ConsoleClient &console, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_console(console)
{
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CjcSettings::Timer1_Timer);
    connect(&m_core.abort, &platform::AbortToken::flowAborted, this,
            [this] { endFlow(QStringLiteral(" CJC ended by Disconnect: ")); });
    connect(&m_console, &link_ethernet::ConsoleClient::closed, this,
            [this] { endFlow(QStringLiteral(" CJC ended: the link to the controller closed; ")); });
}

CjcSettings::Step::Step(CjcSettings &settings) : m_settings(settings)
{
    ++m_settings.m_steps;
    if (m_settings.m_flow)
        m_hold.emplace(m_settings.m_core.busy.hold());
}

bool CjcSettings::open()
{
    if (m_flow)
        return true;
    std::optional<app::BusyFlows::Hold> flow = app::startFlow(m_core, app::flow_name::kCjcOpen);
    if (!flow)
        return false;
    m_flow.emplace(std::move(*flow));
    return true;
}

QString CjcSettings::doneText() const
{
    return m_setting ? QStringLiteral("a Set was running; its line says what it sent and read back.")
                     : QStringLiteral("it was only reading; nothing was being set.");
}

void CjcSettings::endFlow(const QString &why)
{
    if (!m_flow)
        return;
    m_core.reportStatus(why + doneText());
    m_loaded = false;
    m_timer.stop();
    // A step still waiting keeps the flow until it returns.
    m_flow.reset();
    emit m_events.ended();
}

QString CjcSettings::slotText() const
{
    return QString::number(m_core.session.CurrentSlot);
}

ConsoleAnswer CjcSettings::send(const QString &pendingCode, const QString &command)
{
    if (!m_console.isConnected()) {
        m_core.reportStatus(QStringLiteral(" Controller(10000) is not connected."));
        return {};
    }
    const ConsoleAnswer answer = m_console.ask(pendingCode, command);
    if (answer.result == ExchangeResult::TimedOut) {
        m_core.reportStatus(QStringLiteral(" Controller(10000) does not response. Code:") + pendingCode);
        // A dead link ends the dialog's flow: nothing more is asked of it.
        if (m_console.silence().isSilent())
            endFlow(QStringLiteral(" CJC ended: the controller fell silent; "));
    }
    return answer;
}

void CjcSettings::Form_Load()
{
    const Step step(*this);
    m_loaded = true;
    const ConsoleAnswer value = send(codeText(code::kReadCjc), QStringLiteral("19!readcjc ") + slotText());
    bool switchRead = false;
    if (value.result == ExchangeResult::Replied || value.result == ExchangeResult::TimedOut) {
        const ConsoleAnswer status = send(codeText(code::kReadCjcStatus), QStringLiteral("19!readcjcstatus ") + slotText());
        const QString flag = status.reply.trimmed();
        switchRead = status.accepted() && (flag == QLatin1String("0") || flag == QLatin1String("1"));
    }
    if (!switchRead)
        emit m_events.switchUnknown();
    // Closed meanwhile, or Set runs and starts it when it is done.
    if (m_loaded && !m_setting)
        m_timer.start();
}

void CjcSettings::Form_Activate()
{
    const Step step(*this);
    if (m_loaded)
        send(codeText(code::kReadCjc), QStringLiteral("19!readcjc ") + slotText());
}

void CjcSettings::Timer1_Timer()
{
    // Never inside another wait: while the dialog's own flow holds the runner no other flow
    // runs, but a wait of its own may.
    const bool otherWork = m_flow ? m_core.abort.runningWaits() > 0 : m_core.busy.isBusy();
    if (!m_loaded || m_setting || !m_console.isConnected() || !m_console.pending().isIdle() || otherWork)
        return;
    const Step step(*this);
    m_reading = true;
    send(codeText(code::kReadCjc), QStringLiteral("19!readcjc ") + slotText());
    m_reading = false;
    // A dialog closed meanwhile takes its Set with it.
    if (const auto set = std::exchange(m_deferredSet, std::nullopt); set && m_loaded)
        cmdSet_Click(set->first, set->second);
}

bool CjcSettings::cmdSet_Click(const QString &adjustText, bool enable)
{
    if (m_setting)
        return false;
    if (m_reading) {
        m_deferredSet.emplace(adjustText, enable);
        return false;
    }
    // A step of the open dialog's flow; on its own (no dialog) a flow of its own.
    const std::optional<app::BusyFlows::Hold> flow = m_flow ? std::optional(m_core.busy.hold(app::flow_name::kCjc))
                                                            : app::startFlow(m_core, app::flow_name::kCjc);
    if (!flow)
        return false;
    const Step step(*this);
    const std::optional<QString> adjust = cjcAdjustArgument(adjustText);
    if (!adjust) {
        m_core.platform.prompter.warning(QStringLiteral("The CJC adjust value \"%1\" is not a number; "
                                                        "nothing was sent.")
                                             .arg(adjustText));
        return false;
    }
    if (!m_console.isConnected()) {
        m_core.reportStatus(QStringLiteral(" Controller(10000) is not connected."));
        return false;
    }
    m_setting = true;
    m_timer.stop();
    emit m_events.setButtonEnabled(false);

    const QString slot = slotText();
    // The controller has no read of the adjustment: its write is confirmed by the reply alone.
    const ConfirmedWrite::Setting adjustment{QStringLiteral("the CJC adjustment of slot ") + slot, {}};
    // The reading the dialog shows; the reply handler shows it.
    const ConfirmedWrite::Setting reading{QStringLiteral("the CJC value of slot ") + slot,
                                          [this, slot]() -> std::optional<QString> {
                                              const ConsoleAnswer answer =
                                                  send(codeText(code::kReadCjc), QStringLiteral("19!readcjc ") + slot);
                                              return answer.accepted() ? std::optional(answer.reply) : std::nullopt;
                                          }};
    // The switch as the controller holds it; the reply handler shows it on the dialog.
    bool switchRead = false;
    const ConfirmedWrite::Setting cjcSwitch{
        QStringLiteral("the CJC switch of slot ") + slot, [this, slot, &switchRead]() -> std::optional<QString> {
            const ConsoleAnswer answer =
                send(codeText(code::kReadCjcStatus), QStringLiteral("19!readcjcstatus ") + slot);
            const QString flag = answer.reply.trimmed();
            if (!answer.accepted() || (flag != QLatin1String("0") && flag != QLatin1String("1")))
                return std::nullopt;
            switchRead = true;
            return flag;
        }};
    const QString wanted = enable ? QStringLiteral("1") : QStringLiteral("0");

    ConfirmedWrite run;
    const ConsoleAnswer value = send(codeText(code::kSetCjc), QStringLiteral("19!setcjc ") + slot + u' ' + *adjust);
    run.written(adjustment, mapping::sentOf(value), QStringLiteral("\"setcjc %1 %2\"").arg(slot, *adjust));
    // A refused adjustment does not keep the switch from being sent; a controller that does not
    // answer is not asked more.
    bool switchSaidOk = false;
    if (value.result == ExchangeResult::Replied) {
        const ConsoleAnswer set = send(codeText(code::kSetCjcStatus), QStringLiteral("19!setcjcstatus ") + slot + u' ' + wanted);
        if (run.written(cjcSwitch, mapping::sentOf(set), QStringLiteral("\"setcjcstatus %1 %2\"").arg(slot, wanted))) {
            switchSaidOk = set.reply.trimmed() == QLatin1String("0");
            // The load steps again: the reading, then the switch compared with what was sent.
            run.refresh(reading);
            if (run.confirm(cjcSwitch, wanted) && switchSaidOk)
                m_core.platform.prompter.plain(QStringLiteral("Set CJC ok."));
        }
    }
    const bool confirmed = run.finish({reading, cjcSwitch});
    m_setting = false;
    emit m_events.setButtonEnabled(true);
    if (m_loaded)
        m_timer.start();
    if (!confirmed) {
        // The dialog keeps no pick the controller did not confirm.
        if (!value.accepted())
            emit m_events.adjustmentUnknown();
        if (!switchRead)
            emit m_events.switchUnknown();
        m_core.reportStatus(QStringLiteral(" Set CJC error! ") + run.problem());
        return false;
    }
    m_core.reportStatus(QStringLiteral("Set CJC disable/enable ok"));
    return true;
}

void CjcSettings::Form_Unload()
{
    m_loaded = false;
    m_timer.stop();
    if (!m_flow)
        return;
    // Closed part-way: the step that waits ends now, and the flow once it has returned.
    const std::optional<app::BusyFlows::Hold> flow = std::exchange(m_flow, std::nullopt);
    if (m_steps > 0) {
        m_core.reportStatus(QStringLiteral(" CJC ended when its dialog was closed: ") + doneText());
        m_core.abort.abortFlow();
    }
}

void CjcSettings::cmdFilterSetting_Click()
{
    if (!m_console.isConnected())
        return;
    const auto flow = app::startFlow(m_core, app::flow_name::kAiFilter);
    if (!flow)
        return;
    if (!send(code::kGetFilter, QStringLiteral("19!get_filter_n")).accepted()) {
        // The count read before is no longer known to be the controller's (another client may
        // have set it): a save refuses naming it until a read confirms it.
        state::LostValues::hook(m_core, {{state::ValueKind::AIFilter}})();
        m_core.reportStatus(QStringLiteral(" AI filter: the FIFO count could not be read; nothing was changed."));
        return;
    }
    const std::optional<QString> answer = m_core.platform.prompter.inputText(
        QString(),
        QStringLiteral("Set FIFO count of moving average filter. The number can be 5~20. It is ")
            + m_core.state.AIFilterFIFO.map([](state::Integer n) { return QString::number(n); }).value_or(QString())
            + QStringLiteral(" now."),
        QString());
    if (!answer || answer->isEmpty())
        return;
    const auto count = platform::wholeNumber(*answer, kFilterCountMin, kFilterCountMax);
    if (!count) {
        m_core.platform.prompter.warning(
            QStringLiteral("The FIFO count \"%1\" is not a whole number from %2 to %3; nothing was sent.")
                .arg(*answer)
                .arg(kFilterCountMin)
                .arg(kFilterCountMax));
        return;
    }
    // Only a count the controller reads back is shown and kept: the set's own reply is no
    // confirmation ("0" to a set of 12 is not a count of 0).
    const state::ControllerState &s = m_core.state;
    const ConfirmedWrite::Setting setting{QStringLiteral("the FIFO count"), [this, &s]() -> std::optional<QString> {
        if (!send(code::kGetFilter, QStringLiteral("19!get_filter_n")).accepted())
            return std::nullopt;
        return s.AIFilterFIFO.map([](state::Integer n) { return QString::number(n); });
    }, state::LostValues::hook(m_core, {{state::ValueKind::AIFilter}})};
    ConfirmedWrite run;
    const ConsoleAnswer set = send(code::kSetFilter, QStringLiteral("19!set_filter_n ") + QString::number(*count));
    if (run.written(setting, mapping::sentOf(set), QStringLiteral("\"set_filter_n %1\"").arg(*count)))
        run.confirm(setting, QString::number(*count));
    if (!run.finish()) {
        // What the controller holds only when a read said so.
        QString line = run.problem();
        if (run.outcome() == ConfirmedWrite::Outcome::Unknown)
            line += QStringLiteral("; the count it holds is not known");
        else if (!line.contains(QStringLiteral("the controller holds")))
            line += QStringLiteral("; the controller holds %1").arg(s.AIFilterFIFO.valueOr(0));
        m_core.reportStatus(QStringLiteral(" AI filter: %1.").arg(line));
        return;
    }
    m_core.platform.prompter.plain(
        m_core.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("FIFO_Count_Of_Moving_Average_Filter"))
        + u'=' + QString::number(s.AIFilterFIFO.valueOr(0)));
}

} // namespace rigwell::config
