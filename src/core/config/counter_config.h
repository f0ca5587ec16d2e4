#pragma once

#include "core/platform/confirmed_write.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace rigwell {
class CoreContext;
}
namespace rigwell::link_ethernet {
class ConsoleClient;
}
namespace rigwell::link_serial {
class SerialMailbox;
}

namespace rigwell::config {

inline constexpr int kCounterPageChannels = 8;

// What one channel row of the 3580-family page holds when a button is pressed: list indexes
// (-1 when nothing is chosen) and the low-pass time as typed.
struct CounterChannelFields
{
    int mode = -1;        // cbo3580ChannelMode: 0 Pulse/Dir, 1 Up/Down, 2 Freq, 3 Up, 4 A/B Phase
    int xorIndex = -1;    // cbo3580XOR
    int lpfStatus = -1;   // cbo3580LPF_Status: 0 Disable, 1 Enable
    QString lpfUsText;    // txt3580LPF_Us, microseconds
    int freqMode = -1;    // cbo3580FreqMode: 0 Auto, 1 Low, 2 High
};

struct CounterPageFields
{
    std::array<CounterChannelFields, kCounterPageChannels> channels{};
};

// One channel's settings as they are sent.
struct CounterChannelSetting
{
    int mode = 0;
    int xorIndex = 0;
    int lpfStatus = 0;
    int lpfUs = 0;
    int freqMode = 0;
    bool operator==(const CounterChannelSetting &) const = default;
};
using CounterPageSetting = std::array<CounterChannelSetting, kCounterPageChannels>;

// The command words and mailbox codes of a model ("3580", "3584", "34084").
struct CounterModelCommands
{
    QString set;        // "19!set3580config "
    QString defaults;   // "19!set3580config_default "
    QString read;       // "19!get3580Config "
    int mailboxRead;
    int mailboxSet;
    int mailboxDefaults;
};
// Null for any other model text (compared exactly).
const CounterModelCommands *counterModelCommands(const QString &model);

// The low-pass time typed: a whole number of microseconds, 0 to 32767, blanks around it allowed.
std::optional<int> counterLpfTime(const QString &text);
// The page's rows as they are sent; nothing when a row has no mode or a low-pass time that is
// not a number in range.
std::optional<CounterPageSetting> checkCounterPage(const CounterPageFields &page);
// What keeps checkCounterPage from taking the page, named with its channel and value; empty when
// it takes it.
QString counterPageProblem(const CounterPageFields &page);

// Console texts. Set: each index stands behind a sign position (a blank, or "-").
QString counterSetText(const CounterModelCommands &words, int slot, int channel,
                       const CounterChannelSetting &setting);
QString counterReadText(const CounterModelCommands &words, int slot, int channel);
QString counterDefaultsText(const CounterModelCommands &words, int slot);

// The console's pacing between commands.
struct CounterPacing
{
    int afterSetMs = 100;
    int afterReadMs = 100;            // after each read of Set
    int afterDefaultsMs = 500;
    int afterDefaultsReadsMs = 100;   // after the eighth read of Defaults
};

// What the two buttons ask the main window to show.
class CounterConfigEvents : public QObject
{
    Q_OBJECT
public:
    explicit CounterConfigEvents(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void busyLock(bool on);        // LockMe / UnlockMe
    // Ethernet Defaults: cmdSet3580_Default disabled and the hourglass shown (or both undone).
    void defaultsBusy(bool on);
    // The slot's page drawn again from the stored settings (optSlot_Click).
    void pageRedrawn(int slot);
};

// `cmdSet3580_Click` and `cmdSet3580_Default_Click` of the 3580, 3584 and 34084: the eight
// channels written and read back (the reply handlers of the links store the read-backs), over
// the console or, on the serial controller, the command mailbox. Set compares each read-back
// with the channel's row; Defaults has nothing to compare with and keeps what is read. A run
// fails when a command is refused ("-1"), unanswered within the wait limit or cut by a closed
// link, or a read-back differs from the row sent: it stops, reads back every channel it touched
// and not yet confirmed, rebuilds the map when a read-back was stored, draws the page again from
// the stored settings and writes "Set 3580/3584/34084 channel error!" with what failed (the
// channel and the controller's value) to the status box. Off line both do nothing.
class CounterConfig
{
public:
    struct Hooks
    {
        // A pause that processes events; false when it was cut short (the window closed).
        std::function<bool(int ms)> pause;
    };

    CounterConfig(CoreContext &ctx, link_ethernet::ConsoleClient &console,
                  link_serial::SerialMailbox &mailbox);

    Hooks &hooks() { return m_hooks; }
    CounterConfigEvents &events() { return m_events; }
    void setPacing(const CounterPacing &pacing) { m_pacing = pacing; }

    // `model` is the model text of the current slot's button. True when the run went through.
    // Set that goes through keeps the page as typed; a page that does not check sends nothing and fails.
    bool cmdSet3580_Click(const QString &model, const CounterPageFields &page);
    // Defaults redraws the page after the read-backs.
    bool cmdSet3580_Default_Click(const QString &model);

private:
    using ConfirmedWrite = platform::ConfirmedWrite;

    void setOverConsole(ConfirmedWrite &run, const CounterModelCommands &words, int slot,
                        const CounterPageSetting &page);
    void setOverMailbox(ConfirmedWrite &run, const CounterModelCommands &words, int slot,
                        const CounterPageSetting &page);
    void defaultsOverConsole(ConfirmedWrite &run, const CounterModelCommands &words, int slot);
    void defaultsOverMailbox(ConfirmedWrite &run, const CounterModelCommands &words, int slot);
    // One channel as the controller holds it: read back over the link in use; its value is the
    // stored channel settings after the read.
    ConfirmedWrite::Setting channel(ConfirmedWrite &run, const CounterModelCommands &words, int slot, int ch);
    bool readChannel(const CounterModelCommands &words, int slot, int ch, QString &problem);
    // A console command; false with `problem` when it was not taken.
    bool consoleCommand(int code, const QString &text, QString &problem);
    bool pause(int ms);
    bool pause(ConfirmedWrite &run, int ms);
    bool serialMode() const;
    bool online() const;
    // The end of a run: the map rebuilt when something was stored, the page drawn again when
    // asked, then the run's line (`okLine` on the console only).
    void finish(bool ok, bool redraw, const QString &okLine);

    CoreContext &m_ctx;
    link_ethernet::ConsoleClient &m_console;
    link_serial::SerialMailbox &m_mailbox;
    Hooks m_hooks;
    CounterConfigEvents m_events;
    CounterPacing m_pacing;
    bool m_stored = false;   // a read-back of this run reached the state
    bool m_sent = false;     // a command of this run went out
    QString m_problem;       // what failed, for the failure line
};

} // namespace rigwell::config
