#pragma once

#include "core/catalogue/read_back_blocks.h"
#include "core/ini/ini_file.h"
#include "core/link_ethernet/settings_link.h"
#include "core/platform/confirmed_write.h"
#include "core/platform/wait.h"
#include "core/state/controller_state.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace rigwell {
class CoreContext;
namespace link_ethernet {
class EthernetLink;
struct ConsoleAnswer;
} // namespace link_ethernet
} // namespace rigwell

namespace rigwell::files {

// The groups of settings a module model gets back from a settings file, by its exact model text.
// A model not in the table (or "") has none.
struct RecoveryPlan
{
    int rangeChannels = 0;    // range codes and AI offsets of channels 0 .. rangeChannels - 1
    int firstAoChannel = 0;   // AO power-on and safe values of channels firstAoChannel ..
    int aoChannels = 0;       // .. firstAoChannel + aoChannels - 1
    int diCounterEnables = 0; // 0, 16 or 32 DI counter enables
    int doChannels = 0;       // DO power-on and safe values of channels 0 .. doChannels - 1

    bool hasSettings() const
    {
        return rangeChannels > 0 || aoChannels > 0 || diCounterEnables > 0 || doChannels > 0;
    }
};
RecoveryPlan recoveryPlan(const QString &model);

// The program version A*100 + B*10 + C of a saved main-window caption: characters 23, 25 and 27
// (1-based) of "RigwellConsole    Ver A.B.C ...". Nothing when one of them is not a digit.
std::optional<int> captionVersion(const QString &caption);
// Files of older programs carry no power-on and safe values to write back.
inline constexpr int kFirstVersionWithPowerOnSafe = 191;
// The slot count a settings file may give for a recovery.

// How long each step may wait. The console sends and the watchdog's Modbus runs take the abort
// token's default limit (30 s) unless set; the AI filter answers get a second (100 polls of 10 ms).
struct RecoveryLimits
{
    int consoleMs = platform::kNoLimit;
    int filterMs = 1000;
    int modbusMs = platform::kNoLimit;
};

// The page redraw the recovery asks of the window at its end (empty: left out).
struct RecoveryHooks
{
    std::function<void(int)> optSlot_Click;
};

// Recovery from a settings file (`RecoverFromFile`): writes a saved settings file back into the
// connected Ethernet slot controller. It checks the file's program version and that the file's
// modules are the controller's, then per slot sends range codes and AI offsets, AO power-on and
// safe values, DI counter enables and DO power-on and safe values over the console, reading each
// group back and comparing it with the file; then the AI filter, the system and COM-port settings
// (settings frames), the watchdog time (Modbus TCP), and finally reads the controller's settings
// again and redraws the page.
//
// Progress goes out as lines through progressLine (line s for slot s, the lines from n on for the
// final steps). The first failure (a read-back that differs, a refusal "-1", a step without an
// answer within its limit, a value of the file that is not valid) writes its line and
// "End recovery." one line below, and ends the recovery; what was sent stays in the controller.
// Every write goes through one ConfirmedWrite: echoes are only answers, so each group is read
// back (range codes, offsets and DI counters over the console, the power-on and safe blocks over
// Modbus TCP, the system and COM-port settings over the settings frames) and compared with the
// file. Before a failure ends the recovery, everything written and not yet confirmed is read
// back and the map and page are rebuilt, so state, tables and a saved file hold what the
// controller holds; the status box names the setting and the controller's value.
// Every value of the file is checked before anything is sent (a file that fails is refused with
// a message naming the key, and nothing is sent) and sent as the number it is compared with. A
// file without a watchdog time recovers the rest and leaves the controller's watchdog alone.
class Recovery : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        NotStarted,    // not on line with an Ethernet slot controller, dialog cancelled, bad file
        ModulesDiffer, // the file's modules are not the controller's; nothing sent
        Failed,        // ended by a failure line
        Finished,      // "Recovery finished."
    };

    Recovery(CoreContext &ctx, link_ethernet::EthernetLink &link, QObject *parent = nullptr);

    RecoveryHooks &hooks() { return m_hooks; }
    void setLimits(const RecoveryLimits &limits) { m_limits = limits; }

    // The toolbar's Recover: asks for the settings file, then recover() with it. Only with an
    // on-line Ethernet slot controller; otherwise a message and nothing else. A click while a
    // recovery runs (the window stays usable during its waits) is ignored.
    Outcome RecoverFromFile();
    // The recovery with a chosen file (iniFile is pointed at it).
    Outcome recover(const QString &path);

    // The file's module per slot as the last recovery read it (slots at or beyond the file's
    // slot count keep what an earlier recovery left); the module-mismatch window shows it.
    const state::PerSlot<QString> &ConfigModuleName() const { return m_configModuleName; }

signals:
    // Show the progress window (its load clears lines 0 to 19 when it was not open).
    void progressShown();
    // PrintInfo of the progress window.
    void progressLine(int line, const QString &text);
    // The file's modules differ from the controller's: show the mismatch window, modal.
    void modulesDiffer();

private:
    bool onlineWithSlotController() const;
    bool refusedUnread();
    // Reads every value the recovery of n slots sends into the working copies; the first that is
    // not valid is told as its key, section and text. What the file keeps in the empty form of a
    // value never read is named in m_leftAlone and not sent.
    std::optional<QString> readFileValues(int n, bool powerOnSafe);
    using KeyParse = std::function<std::optional<state::Integer>(const QString &key, const QString &text)>;
    std::optional<QString> readSlotKey(int slot, const QString &key, const KeyParse &parse, state::Integer &out) const;
    std::optional<QString> readRangeCodesAndOffsets(int slot, const RecoveryPlan &plan);
    std::optional<QString> readAoValues(int slot, const RecoveryPlan &plan, bool powerOnSafe);
    std::optional<QString> readDiCounterEnables(int slot, const RecoveryPlan &plan);
    std::optional<QString> readDoValues(int slot, const RecoveryPlan &plan, bool powerOnSafe);
    std::optional<QString> readConfigValues();
    // Whether the file holds the power-on or safe group `group` of the slot whole (m_fileHolds).
    bool fileHoldsGroup(int slot, std::size_t group, const char *base, int first, int count, const QString &what,
                        bool powerOnSafe);
    bool recoverSlot(int slot, bool powerOnSafe);
    bool rangeCodesAndOffsets(int slot, const RecoveryPlan &plan);
    bool aoValues(int slot, const RecoveryPlan &plan, bool powerOn);
    bool diCounterBlock(int slot, int firstChannel);
    bool doValues(int slot, const RecoveryPlan &plan);
    bool aiFilter(int &line);
    bool settingsFrames(int &line);
    bool watchdog(int &line);

    // The settings a step writes, each with the read that gives the controller's value back.
    platform::ConfirmedWrite::Setting rangeCodeSetting(int slot, int channel);
    platform::ConfirmedWrite::Setting offsetSetting(int slot);
    platform::ConfirmedWrite::Setting diCounterSetting(int slot, bool second);
    platform::ConfirmedWrite::Setting blockSetting(catalogue::ReadBackTarget target);
    // Reads one power-on or safe block of every slot over Modbus TCP into the state.
    // After a failure: reads back everything written and not yet confirmed, rebuilds the map and
    // the page from what the controller holds, and says what failed. Once per recovery.
    void restoreAfterFailure();
    // A read-back of `setting` that differs from the file: the run fails with `problem`.
    void mismatch(const platform::ConfirmedWrite::Setting &setting, const QString &problem);
    // After the closing rebuild: the power-on and safe values recovered are still the ones
    // confirmed; the first that is not fails the recovery.
    std::optional<QString> powerOnSafeChanged(int n);

    // A console command with its pending code, within the console limit.
    link_ethernet::ConsoleAnswer send(int code, const QString &command);
    // Runs Modbus request `handle` once and waits for its result; false when none came in time.
    bool runModbus(int handle);
    // A key of section Slot<slot> of the file.
    QString slotKey(int slot, const QString &key) const;

    void print(int line, const QString &text);
    // The failure line, "End recovery." below it; always false.
    bool fail(int line, const QString &text);

    static constexpr int kDiCounterBlock = 16;

    CoreContext &m_ctx;
    link_ethernet::EthernetLink &m_link;
    RecoveryHooks m_hooks;
    RecoveryLimits m_limits;
    bool m_running = false;
    // Every write of the running recovery and its read-back.
    platform::ConfirmedWrite m_run;
    bool m_restored = false;

    // The bytes of the file being recovered, read once and checked.
    ini::IniFile m_file;
    // Working copies of the file's values, as last recovered.
    state::PerSlot<QString> m_configModuleName{};
    // Range codes and AI offsets; none where the file keeps the empty form (never read).
    state::PerChannel<std::optional<state::Integer>, state::kRangeCodesPerSlot> m_fileRangeCode{};
    state::PerChannel<std::optional<state::Integer>, 21> m_fileAIOffset{};
    state::PerChannel<state::Integer, 9> m_fileAOPowerOnValue{};
    state::PerChannel<state::Integer, 9> m_fileAOSafeValue{};
    state::PerChannel<state::Integer, 33> m_fileDOPowerOnValue{};
    state::PerChannel<state::Integer, 33> m_fileDOSafeValue{};
    state::PerChannel<state::Integer, 33> m_fileDIEnable{};
    // DI counter enables the file holds per slot: a 34040 saved with 16 leaves 16 to 31 alone.
    state::PerSlot<int> m_fileDIEnables{};
    // The power-on and safe groups the file holds whole per slot (AO power-on, AO safe, DO
    // power-on, DO safe); a group it does not hold (a file of an earlier I/O library, values
    // never read) is not sent, and the controller keeps its own.
    state::PerSlot<std::array<bool, 4>> m_fileHolds{};
    QStringList m_leftAlone;
    std::optional<state::Integer> m_fileAIFilterFIFO; // none: the file has no filter count
    QString m_fileWDTText;
    std::optional<qint16> m_fileWDT;   // none: the file has no watchdog time
    // The system and COM-port settings to write, taken with the rest before the first send.
    std::optional<link_ethernet::SettingsLink::FileSettings> m_fileSettings;
};

} // namespace rigwell::files
