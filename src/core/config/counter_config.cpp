/*
 * Sets the channel configuration of a 3580, 3584 or 34084 counter module, or resets the module to
 * its defaults, over the console or the RTU mailbox. Every write is then confirmed by reading the
 * channel back through ConfirmedWrite. Each run first checks that the link is up and starts a
 * flow, then picks the model's command words and validates the page. It sends through the path for
 * the current link and calls finish, which rebuilds the map, redraws the page and writes the
 * status line. m_stored, m_sent and m_problem are reset at the start of every run and read by
 * finish.
 */
#include "core/config/counter_config.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/console_client.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_mailbox.h"
#include "core/platform/pending_code.h"
#include "core/state/lost_values.h"

namespace rigwell::config {

namespace {

using link_serial::MailboxEnd;

constexpr int kMaxLpfTime = 32767;
// The number of answer words the mailbox read of one channel waits for.
constexpr int kReadAnswerWords = 5;
const QString kFailureLine = QStringLiteral("Set 3580/3584/34084 channel error!");
const QString kSetOkLine = QStringLiteral(" Set 3580/3584/34084 channel ok");
const QString kDefaultsOkLine = QStringLiteral(" Set 3580/3584/34084 to default ok");
const QString kCutShort = QStringLiteral("the wait between the commands was cut short");

// Each entry lines up by index with kModelNames, so the two arrays must keep the same order.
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
    // Non-negative values get a leading blank so the sign position is always filled. With slot 2,
    // channel 0, mode 1, XOR 0, LPF status 1, 100 us and frequency mode 0, counterSetText gives
    // "19!set3580config 2 0  1  0  1 100  0".
    return value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value);
}

// A channel's five settings as a failure line names them.
QString channelText(const CounterChannelSetting &c)
{
    return QStringLiteral("mode %1, XOR %2, LPF %3 %4 us, frequency mode %5")
        .arg(c.mode)
        .arg(c.xorIndex)
        .arg(c.lpfStatus)
        .arg(c.lpfUs)
        .arg(c.freqMode);
}

// A channel's settings as read back, nothing when no whole reply stored them.
std::optional<QString> storedChannel(const state::ControllerState &s, int slot, int ch)
{
    using Values = state::ControllerState::CounterChannelValues;
    // Returns nothing when the state holds no known value for that channel.
    return s.counterChannel(slot, ch)
        .map([](const Values &v) { return channelText({v.mode, v.xorIndex, v.lpfStatus, v.lpfUs, v.freqMode}); })
        .value();
}

} // namespace

const CounterModelCommands *counterModelCommands(const QString &model)
{
    // An unknown model gives nullptr, and the callers then send nothing.
    for (size_t i = 0; i < std::size(kModels); ++i) {
        if (model == QLatin1String(kModelNames[i]))
            return &kModels[i];
    }
    return nullptr;
}

std::optional<int> counterLpfTime(const QString &text)
{
    bool ok = false;
    // Blanks are trimmed and only base 10 is accepted: " 12 " gives 12, while "-1" and "40000"
    // give nothing.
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
        // A list left blank is a setting the module did not report and the user did not pick.
        if (row.mode < 0 || row.xorIndex < 0 || row.lpfStatus < 0 || row.freqMode < 0 || !lpfUs)
            return std::nullopt;
        setting[size_t(ch)] = {row.mode, row.xorIndex, row.lpfStatus, *lpfUs, row.freqMode};
    }
    return setting;
}

// Checks in the same order as checkCounterPage and names only the first channel that fails. The
// result is empty when the page is valid.
QString counterPageProblem(const CounterPageFields &page)
{
    for (int ch = 0; ch < kCounterPageChannels; ++ch) {
        const CounterChannelFields &row = page.channels[size_t(ch)];
        if (row.mode < 0)
            return QStringLiteral("channel %1 has no mode").arg(ch);
        if (row.xorIndex < 0 || row.lpfStatus < 0 || row.freqMode < 0)
            return QStringLiteral("channel %1's %2 is not known; pick it or Refresh to read it")
                .arg(ch)
                .arg(row.xorIndex < 0 ? QStringLiteral("XOR") : row.lpfStatus < 0 ? QStringLiteral("LPF")
                                                                                   : QStringLiteral("frequency mode"));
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
    // The wait runs through the abort token, so an aborted flow can cut it short.
    m_hooks.pause = [this](int ms) { return platform::pause(m_ctx.abort, ms); };
}

bool CounterConfig::serialMode() const
{
    return m_ctx.session.MBRTUMode;
}

bool CounterConfig::online() const
{
    return serialMode() ? m_ctx.mbRTU.IsLinkOpen() : m_console.isConnected();
}

bool CounterConfig::pause(int ms)
{
    // With no hook set, a pause succeeds at once.
    return !m_hooks.pause || m_hooks.pause(ms);
}

bool CounterConfig::pause(ConfirmedWrite &run, int ms)
{
    // A pause that was cut records kCutShort as the run's failure.
    return pause(ms) || run.fail(kCutShort);
}

void CounterConfig::finish(bool ok, bool redraw, const QString &okLine)
{
    // The map is rebuilt after a failed run as well, whenever a read-back reached the state.
    if (ok || m_stored)
        m_ctx.operations.RebuildAddressMapping();
    // The redrawn page writes its own line: the run's line comes after it.
    if (redraw)
        emit m_events.pageRedrawn(m_ctx.session.CurrentSlot);
    // A successful run over the mailbox writes no line here; only the console path reports its
    // success line.
    if (!ok)
        m_ctx.reportStatus(kFailureLine + (m_problem.isEmpty() ? QString() : QLatin1Char(' ') + m_problem));
    else if (!serialMode())
        m_ctx.reportStatus(okLine);
}

bool CounterConfig::cmdSet3580_Click(const QString &model, const CounterPageFields &page)
{
    if (!online())
        return false;
    const auto flow = app::startFlow(m_ctx, app::flow_name::kCounterSet);
    if (!flow)
        return false;
    emit m_events.busyLock(true);
    // Both flags belong to this run; finish and the redraw decision read them afterwards.
    m_stored = false;
    m_sent = false;
    const int slot = m_ctx.session.CurrentSlot;
    const CounterModelCommands *words = counterModelCommands(model);
    const std::optional<CounterPageSetting> setting = checkCounterPage(page);
    // When the words are missing or the slot is not valid, m_problem may stay empty, and the
    // failure line then stands alone.
    m_problem = setting ? QString() : counterPageProblem(page);
    bool ok = false;
    if (words && setting && state::ControllerState::isSlotIndex(slot)) {
        ConfirmedWrite run;
        if (serialMode())
            setOverMailbox(run, *words, slot, *setting);
        else
            setOverConsole(run, *words, slot, *setting);
        ok = run.finish();
        m_problem = run.problem();
    }
    // After a failure the page shows what the controller holds, not the rows that were refused.
    finish(ok, !ok && m_sent, kSetOkLine);
    emit m_events.busyLock(false);
    return ok;
}

bool CounterConfig::cmdSet3580_Default_Click(const QString &model)
{
    if (!online())
        return false;
    const auto flow = app::startFlow(m_ctx, app::flow_name::kCounterDefaults);
    if (!flow)
        return false;
    // The console run keeps the window usable and holds only its own button.
    const bool console = !serialMode();
    // The console run blocks only the defaults button; the mailbox run locks the whole window.
    if (console)
        emit m_events.defaultsBusy(true);
    else
        emit m_events.busyLock(true);
    m_stored = false;
    m_sent = false;
    m_problem.clear();
    const int slot = m_ctx.session.CurrentSlot;
    const CounterModelCommands *words = counterModelCommands(model);
    bool ok = false;
    if (words && state::ControllerState::isSlotIndex(slot)) {
        ConfirmedWrite run;
        if (console)
            defaultsOverConsole(run, *words, slot);
        else
            defaultsOverMailbox(run, *words, slot);
        ok = run.finish();
        m_problem = run.problem();
    }
    // The page in front now is drawn again; on Ethernet the user may have chosen another slot.
    finish(ok, m_sent, kDefaultsOkLine);
    if (console)
        emit m_events.defaultsBusy(false);
    else
        emit m_events.busyLock(false);
    return ok;
}

bool CounterConfig::consoleCommand(int code, const QString &text, QString &problem)
{
    const link_ethernet::ConsoleAnswer answer = m_console.ask(code, text);
    if (answer.accepted())
        return true;
    // Drops the first three characters (the "19!" prefix), so the problem line names the bare
    // command.
    const QString command = text.mid(3).trimmed();
    // Three different lines: the command was refused, the reply was cut or not valid, or no reply
    // arrived at all.
    if (answer.refused())
        problem = QStringLiteral("\"%1\" was refused").arg(command);
    else if (answer.result == link_ethernet::ExchangeResult::Replied
             || answer.result == link_ethernet::ExchangeResult::BadReply)
        problem = QStringLiteral("the reply to \"%1\" was cut or not valid; nothing of it was stored").arg(command);
    else
        problem = QStringLiteral("no reply to \"%1\"").arg(command);
    return false;
}

bool CounterConfig::readChannel(const CounterModelCommands &words, int slot, int ch, QString &problem)
{
    if (!serialMode())
        return consoleCommand(link_ethernet::console_code::counterConfigCode(slot, ch),
                              counterReadText(words, slot, ch), problem);
    // A channel read counts as taken only when the mailbox query ends Done.
    if (m_mailbox.query(words.mailboxRead, words.mailboxRead, {slot, ch}, m_ctx.state.NetID, kReadAnswerWords)
        == MailboxEnd::Done)
        return true;
    problem = QStringLiteral("slot %1 channel %2 could not be read back").arg(slot).arg(ch);
    return false;
}

platform::ConfirmedWrite::Setting CounterConfig::channel(ConfirmedWrite &run, const CounterModelCommands &words,
                                                         int slot, int ch)
{
    // The returned Setting holds a read that captures the run by reference and the words by
    // pointer. It may be used only while both still live.
    return {QStringLiteral("slot %1 channel %2").arg(slot).arg(ch),
            [this, &run, words = &words, slot, ch]() -> std::optional<QString> {
                QString problem;
                if (!readChannel(*words, slot, ch, problem)) {
                    // The first failure of the run says why, not only that the read failed.
                    run.fail(problem);
                    return std::nullopt;
                }
                // This flag lets finish rebuild the map even when the run fails later.
                m_stored = true;
                return storedChannel(m_ctx.state, slot, ch);
            },
            state::LostValues::hook(m_ctx, {{state::ValueKind::CounterChannel, slot, ch}})};
}

void CounterConfig::setOverConsole(ConfirmedWrite &run, const CounterModelCommands &words, int slot,
                                   const CounterPageSetting &page)
{
    // Each channel is set, paused, read back and compared with what was sent, then paused again.
    // The first failure stops the remaining channels.
    for (int ch = 0; ch < kCounterPageChannels; ++ch) {
        const ConfirmedWrite::Setting setting = channel(run, words, slot, ch);
        const CounterChannelSetting &row = page[size_t(ch)];
        QString problem;
        // Set before the command, so a failure even on the first send still redraws the page.
        m_sent = true;
        if (!run.written(setting,
                         consoleCommand(link_ethernet::console_code::kSetCounter.code(),
                                        counterSetText(words, slot, ch, row), problem),
                         problem)
            || !pause(run, m_pacing.afterSetMs) || !run.confirm(setting, channelText(row))
            || !pause(run, m_pacing.afterReadMs))
            return;
    }
}

void CounterConfig::defaultsOverConsole(ConfirmedWrite &run, const CounterModelCommands &words, int slot)
{
    QString problem;
    m_sent = true;
    // One command for the whole module: every channel is marked written with the same outcome and
    // the same problem.
    const bool taken = consoleCommand(link_ethernet::console_code::kSetCounterDefault.code(),
                                      counterDefaultsText(words, slot), problem);
    // The command touches every channel, whatever its reply.
    for (int ch = 0; ch < kCounterPageChannels; ++ch)
        run.written(channel(run, words, slot, ch), taken, problem);
    // Stops when any channel was not taken, or when the wait for the module was cut short.
    if (!run.ok() || !pause(run, m_pacing.afterDefaultsMs))
        return;
    // The factory settings are the module's own: what is read back is kept, not compared.
    for (int ch = 0; ch < kCounterPageChannels; ++ch) {
        // Each channel is read back and stored without any comparison.
        if (!run.refresh(channel(run, words, slot, ch)))
            return;
    }
    // A cut final pause still fails the run through pause(run, ...).
    pause(run, m_pacing.afterDefaultsReadsMs);
}

void CounterConfig::setOverMailbox(ConfirmedWrite &run, const CounterModelCommands &words, int slot,
                                   const CounterPageSetting &page)
{
    modbus::ModbusMaster &master = m_ctx.mbRTU;
    const int station = m_ctx.state.NetID;
    for (int ch = 0; ch < kCounterPageChannels; ++ch) {
        const CounterChannelSetting &c = page[size_t(ch)];
        // If the mailbox never goes idle, end stays Refused while the link is open, and becomes
        // NotOpen once it has closed.
        MailboxEnd end = MailboxEnd::Refused;
        // Every model's set awaits under the 3580's set code, whatever its command word.
        if (!m_mailbox.waitForIdle()) {
            if (!master.IsLinkOpen())
                end = MailboxEnd::NotOpen;
        } else {
            master.Tag = QString::number(link_serial::command::kSetChannelConfig);
            m_sent = true;
            // If preparing fails, end stays Refused and the tag goes back to the idle code.
            if (m_mailbox.prepareCommand(station, words.mailboxSet,
                                         {slot, ch, c.mode, c.xorIndex, c.lpfStatus, c.lpfUs, c.freqMode}))
                end = m_mailbox.SendMBRTUCommand();
            else
                master.Tag = platform::PendingCode::idleCode();
        }
        // A set never sent touches nothing: the channel keeps its mark.
        if (!m_mailbox.writtenOrStop(run, channel(run, words, slot, ch), end,
                                     QStringLiteral("the set of slot %1 channel %2").arg(slot).arg(ch)))
            return;
    }
    // Unlike the console path, every set is sent first, and only then is each channel read back
    // and compared.
    for (int ch = 0; ch < kCounterPageChannels; ++ch) {
        if (!run.confirm(channel(run, words, slot, ch), channelText(page[size_t(ch)])))
            return;
    }
}

void CounterConfig::defaultsOverMailbox(ConfirmedWrite &run, const CounterModelCommands &words, int slot)
{
    m_sent = true;
    // A single defaults command; its end is applied to every channel.
    const MailboxEnd end = m_mailbox.command(words.mailboxDefaults, {slot}, m_ctx.state.NetID);
    const QString what = QStringLiteral("the defaults command of slot %1").arg(slot);
    for (int ch = 0; ch < kCounterPageChannels; ++ch)
        m_mailbox.writtenOrStop(run, channel(run, words, slot, ch), end, what);
    if (!run.ok())
        return;
    // The channels are read back one after another, with no pause before or between the reads.
    for (int ch = 0; ch < kCounterPageChannels; ++ch) {
        if (!run.refresh(channel(run, words, slot, ch)))
            return;
    }
}

} // namespace rigwell::config
