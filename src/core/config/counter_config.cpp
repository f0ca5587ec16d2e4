#include "core/config/counter_config.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/console_client.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_mailbox.h"
#include "core/platform/confirmed_write.h"
#include "core/platform/pending_code.h"

namespace rigwell::config {

namespace {

using link_serial::MailboxEnd;

constexpr int kMaxLpfTime = 32767;
constexpr int kReadAnswerWords = 5;
const QString kFailureLine = QStringLiteral("Set 3580/3584/34084 channel error!");

const CounterModelCommands kModels[] = {
    {QStringLiteral("19!set3580config "), QStringLiteral("19!set3580config_default "),
     QStringLiteral("19!get3580Config "), link_serial::command::kChannelConfig3580,
     link_serial::command::kSetChannelConfig, link_serial::command::kFactory3580},
    {QStringLiteral("19!set3584config "), QStringLiteral("19!set3584config_default "),
     QStringLiteral("19!get3584Config "), link_serial::command::kChannelConfig3584,
     link_serial::command::kSetChannelConfig3584, link_serial::command::kFactory3584},
    {QStringLiteral("19!set34084config "), QStringLiteral("19!set34084config_default "),
     QStringLiteral("19!get34084Config "), link_serial::command::kChannelConfig34084,
     link_serial::command::kSetChannelConfig34084, link_serial::command::kFactory34084},
};
const char *const kModelNames[] = {"3580", "3584", "34084"};

// A number behind its sign position: " 1", "-1".
QString withSignPosition(int value)
{
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

} // namespace

const CounterModelCommands *counterModelCommands(const QString &model)
{
    for (size_t i = 0; i < std::size(kModels); ++i) {
        if (model == QLatin1String(kModelNames[i]))
            return &kModels[i];
    }
    return nullptr;
}

std::optional<int> counterLpfTime(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < 0 || value > kMaxLpfTime)
        return std::nullopt;
    return value;
}

std::optional<CounterPageSetting> checkCounterPage(const CounterPageFields &page)
{
    CounterPageSetting setting;
    for (int ch = 0; ch < kCounterPageChannels; ++ch) {
        const CounterChannelFields &row = page.channels[size_t(ch)];
        const std::optional<int> lpfUs = counterLpfTime(row.lpfUsText);
        if (row.mode < 0 || !lpfUs)
            return std::nullopt;
        setting[size_t(ch)] = {row.mode, row.xorIndex, row.lpfStatus, *lpfUs, row.freqMode};
    }
    return setting;
}

QString counterPageProblem(const CounterPageFields &page)
{
    for (int ch = 0; ch < kCounterPageChannels; ++ch) {
        const CounterChannelFields &row = page.channels[size_t(ch)];
        if (row.mode < 0)
            return QStringLiteral("channel %1 has no mode").arg(ch);
        if (!counterLpfTime(row.lpfUsText))
            return QStringLiteral("the LPF time \"%1\" of channel %2 is not a whole number from 0 to %3")
                .arg(row.lpfUsText)
                .arg(ch)
                .arg(kMaxLpfTime);
    }
    return {};
}

QString counterSetText(const CounterModelCommands &words, int slot, int channel,
                       const CounterChannelSetting &setting)
{
    return words.set + QString::number(slot) + QLatin1Char(' ') + QString::number(channel) + QLatin1Char(' ')
           + withSignPosition(setting.mode) + QLatin1Char(' ') + withSignPosition(setting.xorIndex) + QLatin1Char(' ')
           + withSignPosition(setting.lpfStatus) + QLatin1Char(' ') + QString::number(setting.lpfUs)
           + QLatin1Char(' ') + withSignPosition(setting.freqMode);
}

QString counterReadText(const CounterModelCommands &words, int slot, int channel)
{
    return words.read + QString::number(slot) + QLatin1Char(' ') + QString::number(channel);
}

QString counterDefaultsText(const CounterModelCommands &words, int slot)
{
    return words.defaults + QString::number(slot);
}

CounterConfig::CounterConfig(CoreContext &ctx, link_ethernet::ConsoleClient &console,
                             link_serial::SerialMailbox &mailbox)
    : m_ctx(ctx), m_console(console), m_mailbox(mailbox)
{
    m_hooks.pause = [this](int ms) { return platform::pause(m_ctx.abort, ms); };
}

bool CounterConfig::serialMode() const
{
    return m_ctx.state.MBRTUMode;
}

bool CounterConfig::online() const
{
    return serialMode() ? m_ctx.mbRTU.IsLinkOpen() : m_console.isConnected();
}

bool CounterConfig::pause(int ms)
{
    return !m_hooks.pause || m_hooks.pause(ms);
}

bool CounterConfig::finish(bool ok)
{
    if (ok || m_stored)
        m_ctx.operations.RebuildAddressMapping();
    if (!ok)
        m_ctx.reportStatus(kFailureLine + (m_problem.isEmpty() ? QString() : QLatin1Char(' ') + m_problem));
    return ok;
}

bool CounterConfig::cmdSet3580_Click(const QString &model, const CounterPageFields &page)
{
    if (!online())
        return false;
    emit m_events.busyLock(true);
    m_stored = false;
    const int slot = m_ctx.state.CurrentSlot;
    const CounterModelCommands *words = counterModelCommands(model);
    const std::optional<CounterPageSetting> setting = checkCounterPage(page);
    m_problem = setting ? QString() : counterPageProblem(page);
    bool ok = false;
    if (words && setting && state::ControllerState::isSlotIndex(slot))
        ok = serialMode() ? setOverMailbox(*words, slot, *setting) : setOverConsole(*words, slot, *setting);
    finish(ok);
    emit m_events.busyLock(false);
    return ok;
}

bool CounterConfig::cmdSet3580_Default_Click(const QString &model)
{
    if (!online())
        return false;
    // The console run keeps the window usable and holds only its own button.
    const bool console = !serialMode();
    if (console)
        emit m_events.defaultsBusy(true);
    else
        emit m_events.busyLock(true);
    m_stored = false;
    m_problem.clear();
    const int slot = m_ctx.state.CurrentSlot;
    const CounterModelCommands *words = counterModelCommands(model);
    bool ok = false;
    if (words && state::ControllerState::isSlotIndex(slot))
        ok = console ? defaultsOverConsole(*words, slot) : defaultsOverMailbox(*words, slot);
    finish(ok);
    // The page in front now is drawn again; on Ethernet the user may have chosen another slot.
    if (ok || m_stored)
        emit m_events.pageRedrawn(m_ctx.state.CurrentSlot);
    if (console)
        emit m_events.defaultsBusy(false);
    else
        emit m_events.busyLock(false);
    return ok;
}

bool CounterConfig::consoleCommand(int code, const QString &text)
{
    const link_ethernet::ConsoleAnswer answer = m_console.ask(code, text);
    if (!answer.accepted() && m_problem.isEmpty()) {
        const QString command = text.mid(3).trimmed();
        if (answer.refused())
            m_problem = QStringLiteral("\"%1\" was refused").arg(command);
        else if (answer.result == link_ethernet::ExchangeResult::Replied
                 || answer.result == link_ethernet::ExchangeResult::BadReply)
            m_problem = QStringLiteral("the reply to \"%1\" was cut or not valid; nothing of it was stored").arg(command);
        else
            m_problem = QStringLiteral("no reply to \"%1\"").arg(command);
    }
    return answer.accepted();
}

bool CounterConfig::setOverConsole(const CounterModelCommands &words, int slot, const CounterPageSetting &page)
{
    namespace code = link_ethernet::console_code;
    for (int ch = 0; ch < kCounterPageChannels; ++ch) {
        if (!consoleCommand(code::kSetCounter.code(), counterSetText(words, slot, ch, page[size_t(ch)]))
            || !pause(m_pacing.afterSetMs))
            return false;
        if (!consoleCommand(code::counterConfigCode(slot, ch), counterReadText(words, slot, ch)))
            return false;
        m_stored = true;
        if (!pause(m_pacing.afterReadMs))
            return false;
    }
    return true;
}

bool CounterConfig::defaultsOverConsole(const CounterModelCommands &words, int slot)
{
    namespace code = link_ethernet::console_code;
    if (!consoleCommand(code::kSetCounterDefault.code(), counterDefaultsText(words, slot))
        || !pause(m_pacing.afterDefaultsMs))
        return false;
    for (int ch = 0; ch < kCounterPageChannels; ++ch) {
        if (!consoleCommand(code::counterConfigCode(slot, ch), counterReadText(words, slot, ch)))
            return false;
        m_stored = true;
    }
    return pause(m_pacing.afterDefaultsReadsMs);
}

bool CounterConfig::mailboxRead(const CounterModelCommands &words, int slot, int channel)
{
    const bool ok = m_mailbox.query(words.mailboxRead, words.mailboxRead, {slot, channel},
                                    m_ctx.state.NetID, kReadAnswerWords)
                    == MailboxEnd::Done;
    m_stored = m_stored || ok;
    return ok;
}

bool CounterConfig::setOverMailbox(const CounterModelCommands &words, int slot, const CounterPageSetting &page)
{
    modbus::ModbusMaster &master = m_ctx.mbRTU;
    const int station = m_ctx.state.NetID;
    const state::ControllerState &s = m_ctx.state;
    const auto text = [](int mode, int xorIndex, int lpfStatus, int lpfUs, int freqMode) {
        return QStringLiteral("mode %1, XOR %2, low-pass %3, %4 us, frequency mode %5")
            .arg(mode)
            .arg(xorIndex)
            .arg(lpfStatus)
            .arg(lpfUs)
            .arg(freqMode);
    };
    const auto channel = [&](int ch) {
        const platform::ConfirmedWrite::ReadBack read = [this, &words, &s, &text, slot,
                                                         ch]() -> std::optional<QString> {
            if (!mailboxRead(words, slot, ch))
                return std::nullopt;
            const auto i = size_t(slot), c = size_t(ch);
            return text(s.ChannelMode[i][c], s.ChannelXOR[i][c], s.LPFStatus[i][c], s.LPFUs[i][c],
                        s.FreqMode[i][c]);
        };
        return platform::ConfirmedWrite::Setting{QStringLiteral("slot %1 channel %2").arg(slot).arg(ch), read};
    };
    // Each channel written, then each read back and compared; after a failure every channel of
    // the page is read again, so the state holds what the module holds.
    platform::ConfirmedWrite run;
    bool written = true;
    for (int ch = 0; ch < kCounterPageChannels && written; ++ch) {
        const CounterChannelSetting &c = page[size_t(ch)];
        bool sent = false;
        // Every model's set awaits under the 3580's set code, whatever its command word.
        if (m_mailbox.waitForIdle()) {
            master.Tag = QString::number(link_serial::command::kSetChannelConfig);
            if (m_mailbox.prepareCommand(station, words.mailboxSet,
                                         {slot, ch, c.mode, c.xorIndex, c.lpfStatus, c.lpfUs, c.freqMode}))
                sent = m_mailbox.SendMBRTUCommand() == MailboxEnd::Done;
            else
                master.Tag = platform::PendingCode::idleCode();
        }
        written = run.written(channel(ch), sent,
                              QStringLiteral("the setting of slot %1 channel %2 was not taken").arg(slot).arg(ch));
    }
    for (int ch = 0; ch < kCounterPageChannels && run.ok(); ++ch) {
        const CounterChannelSetting &c = page[size_t(ch)];
        // As the registers carry them.
        run.confirm(channel(ch), text(qint16(c.mode), qint16(c.xorIndex), qint16(c.lpfStatus),
                                      qint16(c.lpfUs), qint16(c.freqMode)));
    }
    std::vector<platform::ConfirmedWrite::Setting> shown;
    for (int ch = 0; ch < kCounterPageChannels; ++ch)
        shown.push_back(channel(ch));
    if (run.finish(shown))
        return true;
    m_problem = run.problem();
    return false;
}

bool CounterConfig::defaultsOverMailbox(const CounterModelCommands &words, int slot)
{
    if (m_mailbox.command(words.mailboxDefaults, {slot}, m_ctx.state.NetID) != MailboxEnd::Done)
        return false;
    for (int ch = 0; ch < kCounterPageChannels; ++ch) {
        if (!mailboxRead(words, slot, ch))
            return false;
    }
    return true;
}

} // namespace rigwell::config
