/*
 * Writes a saved settings file back into a connected Ethernet slot controller and confirms each
 * write by reading it back. RecoverFromFile checks the preconditions and asks for a path. recover
 * then checks the file before sending anything: its version, slot count, module names, every value
 * and its COM-port count. After that it runs recoverSlot per slot, then the AI filter, the
 * settings frames, the watchdog and a closing rebuild. Each group is sent through the shared
 * ConfirmedWrite m_run, read back into m_ctx.state and compared with the working copies
 * readFileValues filled. fail() ends a run, restores the tables once per run through m_restored,
 * and writes "End recovery." below the failing line.
 */
#include "core/files/recovery.h"

#include "core/platform/confirmed_write.h"

#include "core/app/core_context.h"
#include "core/files/settings_file_check.h"
#include "core/files/settings_file_format.h"
#include "core/files/settings_file_reader.h"
#include "core/ini/ini_file.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_ethernet/ethernet_link.h"
#include "core/mapping/power_on_safe_setting.h"
#include "core/mapping/write_ends.h"
#include "core/platform/number_text.h"
#include "core/state/controller_state.h"
#include "core/state/lost_values.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rigwell::files {

namespace {

// A value the controller holds as a line names it: "not known" when no read stored it.
QString heldText(const state::Value<state::Integer> &held)
{
    return held.known() ? QString::number(*held.value()) : QStringLiteral("a value not known");
}

using link_ethernet::ConsoleAnswer;
using platform::ConfirmedWrite;
using link_ethernet::ExchangeResult;
using state::Integer;
namespace code = link_ethernet::console_code;

// Written by fail() one line below the failure line, so it overwrites the next slot's line when
// one follows.
const QString kEndRecovery = QStringLiteral("End recovery.");

QString slotText(int slot)
{
    // Decimal text of a slot number, used both in commands and in progress lines, e.g. slot 3
    // gives "3".
    return QString::number(slot);
}

// A range code as a read-back compares it: hexadecimal, upper case, "-1" when unknown.
QString rangeCodeText(Integer code)
{
    // Worked example: code 26 gives "1A", and -1 stays "-1". The file's codes go through the same
    // function before confirm compares them.
    return code < 0 ? QString::number(code) : QString::number(code, 16).toUpper();
}

} // namespace

// The context and link are held by reference, so both must outlive this object.
Recovery::Recovery(CoreContext &ctx, link_ethernet::EthernetLink &link, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_link(link)
{
}

// All four must hold: marked on line, not in Modbus RTU mode, of the slot-controller type, and its
// console link connected.
bool Recovery::onlineWithSlotController() const
{
    return m_ctx.session.Online == 1 && !m_ctx.session.MBRTUMode && m_ctx.session.ControllerType == state::kTypeSlotController
           && m_link.wsk3500().isConnected();
}

// The file is checked against the modules and COM ports the read-out found: a read-out cut
// part-way would make a port it never read look absent, or a slot look empty.
bool Recovery::refusedUnread()
{
    // Returns true when the recovery is refused. An unfinished read-out is refused first. If the
    // read-out finished, the recovery is still refused when some values are lost, since the file
    // check would rely on them.
    const state::ControllerState &st = m_ctx.state;
    if (st.Unread.isEmpty()) {
        const QStringList lost = st.lostNames();
        if (lost.isEmpty())
            return false;
        m_ctx.platform.prompter.warning(
            QStringLiteral("Recover compares the file with what the controller reported, and these values are not "
                           "known: %1. Refresh or connect again to read them. Nothing was recovered.")
                .arg(lost.join(QStringLiteral("; "))));
        return true;
    }
    m_ctx.platform.prompter.warning(
        QStringLiteral("Recover compares the file with the controller's read-out, which ended part-way. Not read: %1. "
                       "Connect again to read it whole. Nothing was recovered.")
            .arg(m_ctx.state.Unread.join(QStringLiteral("; "))));
    return true;
}

// The guards run from cheapest to dearest, before the dialog opens: a running recovery or refused
// file action, then the online check, then the unread check. recover() repeats them so a direct
// caller is held to the same rules.
Recovery::Outcome Recovery::RecoverFromFile()
{
    if (m_running || app::fileActionRefused(m_ctx, app::file_action::kRecover))
        return Outcome::NotStarted;
    if (!onlineWithSlotController()) {
        m_ctx.platform.prompter.warning(
            QStringLiteral("Recover needs an Ethernet controller with I/O slots on line. Connect to it first."));
        return Outcome::NotStarted;
    }
    if (refusedUnread())
        return Outcome::NotStarted;
    // The same dialog as loading a settings file.
    platform::FileDialogRequest request;
    // The dialog opens in the resolved MyProject folder and lists only .ini files.
    request.folder = m_ctx.paths.resolve(QStringLiteral("MyProject"));
    request.filter = QStringLiteral("*.ini (*.ini)");
    // A cancelled dialog gives nullopt, which becomes an empty path and ends as NotStarted with no
    // message.
    const QString path = m_ctx.platform.prompter.openFileName(request).value_or(QString());
    if (path.isEmpty())
        return Outcome::NotStarted;
    return recover(path);
}

// A second click during a wait lands here through RecoverFromFile and returns at once, because
// m_running is still set.
Recovery::Outcome Recovery::recover(const QString &path)
{
    if (m_running || !onlineWithSlotController() || refusedUnread())
        return Outcome::NotStarted;
    const QString name = QFileInfo(path).fileName();
    // The loader's whole-file check, on the bytes every key below is read from: a cut file
    // would send its missing keys as 0.
    const SettingsFileBytes read = readSettingsFile(path);
    if (read.problem) {
        m_ctx.platform.prompter.warning(refusedFileMessage(path, *read.problem) + QStringLiteral(" Nothing was recovered."));
        return Outcome::NotStarted;
    }
    // The checked bytes are loaded before m_running is set. The scope guard below clears m_running
    // on every return from here on, the early refusals included.
    m_file.setContent(read.bytes);
    m_running = true;
    const auto running = qScopeGuard([this] { m_running = false; });
    // Also between its windows: the file actions wait for the whole recovery.
    const app::BusyFlows::Hold busy = m_ctx.busy.hold(app::flow_name::kRecover);
    // The shared iniFile is named by this path even when a later check refuses the file.
    m_ctx.iniFile.setFileName(path);
    // Every key below is read from m_file, the bytes checked above, not from the shared iniFile
    // object.
    const ini::IniFile &file = m_file;
    const QString config = QStringLiteral("Config");

    // The caption's digits A, B and C become A*100+B*10+C. For example, "Ver 1.9.1" gives 191.
    const std::optional<int> version = captionVersion(file.GetKey(config, QStringLiteral("Version")));
    if (!version) {
        m_ctx.platform.prompter.warning(
            QStringLiteral("%1 does not name the program version that saved it (Config/Version). "
                           "Nothing was recovered.").arg(name));
        return Outcome::NotStarted;
    }
    // Every save writes the slot count of a slot controller: an empty or zero count would send
    // no slot and still end "finished".
    const QString slotsText = file.GetKey(config, QStringLiteral("TotalSlot"));
    // A missing or non-numeric count fails to parse and is refused like "0". A count above
    // state::kMaxSlots is refused too.
    const std::optional<qint16> slotCount = platform::parseInteger16(slotsText);
    if (!slotCount || *slotCount < 1 || *slotCount > state::kMaxSlots) {
        m_ctx.platform.prompter.warning(
            QStringLiteral("The slot count \"%1\" of %2 (Config/TotalSlot) is not a number from 1 to %3. "
                           "Nothing was recovered.").arg(slotsText, name).arg(state::kMaxSlots));
        return Outcome::NotStarted;
    }
    // Worked example: version 190 is below 191, so the power-on and safe groups are not sent. The
    // message below is only informational, and the recovery goes on.
    const bool powerOnSafe = *version >= kFirstVersionWithPowerOnSafe;
    if (!powerOnSafe) {
        const QString section = QStringLiteral("Message");
        m_ctx.platform.prompter.plain(
            m_ctx.Lng_Getkey(section, QStringLiteral("The_Configuration_File_Is_Created_By_RigwellConsole_OlderVersion"))
            + QStringLiteral(" ")
            + m_ctx.Lng_Getkey(section, QStringLiteral("Power_On_Safe_Values_Will_Not_Be_Setted")));
    }

    const int n = *slotCount;
    bool fit = true;
    // Only the file's n slots are compared, by exact text. Entries at n and above keep an earlier
    // recovery's names. One differing slot stops everything before a send.
    for (int s = 0; s < n; ++s) {
        m_configModuleName[s] = slotKey(s, QStringLiteral("Module"));
        if (m_configModuleName[s] != m_ctx.state.ModuleName[s])
            fit = false;
    }
    if (!fit) {
        // The signal carries nothing. The mismatch window reads the file's names through
        // ConfigModuleName().
        emit modulesDiffer();
        return Outcome::ModulesDiffer;
    }
    // Every value is checked before the first is sent: a file that fails writes nothing.
    if (const std::optional<QString> bad = readFileValues(n, powerOnSafe)) {
        m_ctx.platform.prompter.warning(
            QStringLiteral("%1 holds a value that is not valid: %2. Nothing was recovered.").arg(name, *bad));
        return Outcome::NotStarted;
    }

    // A port the controller lacks could be echoed but never read back: refused before anything
    // is sent.
    const std::optional<qint64> filePorts = readDecimal(file.GetKey(config, QStringLiteral("TotalCOMPort")));
    if (filePorts && *filePorts > m_ctx.state.TotalCOMPort) {
        m_ctx.platform.prompter.warning(
            QStringLiteral("%1 holds %2 COM ports; the controller has %3. Nothing was recovered.")
                .arg(name)
                .arg(*filePorts)
                .arg(m_ctx.state.TotalCOMPort));
        return Outcome::NotStarted;
    }

    // Each run starts with an empty ConfirmedWrite. Clearing m_restored lets restoreAfterFailure
    // act once in this run.
    m_run = platform::ConfirmedWrite();
    m_restored = false;
    // The window is shown before the first progress line so it can receive that line.
    emit progressShown();
    // Slots go in order. The first failing slot has already printed its failure through fail(),
    // and later slots are never touched.
    for (int s = 0; s < n; ++s) {
        if (!recoverSlot(s, powerOnSafe))
            return Outcome::Failed;
    }
    int line = n;
    if (!m_leftAlone.isEmpty())
        print(line++, QStringLiteral("Not in the file, left as the controller holds them: %1.")
                          .arg(m_leftAlone.join(QStringLiteral("; "))));
    // The steps short-circuit in this order, so a failed AI filter sends neither the settings
    // frames nor the watchdog.
    if (!aiFilter(line) || !settingsFrames(line) || !watchdog(line))
        return Outcome::Failed;
    // The system and COM-port settings were read back after they were written. The rebuild
    // reads the power-on and safe values again: they must still be the ones confirmed, and a
    // read that failed confirms nothing.
    std::array<bool, 4> stored{};
    // RebuildReadingBack sets one flag per read-back block; a false flag means that block was not
    // read again.
    m_ctx.operations.RebuildReadingBack(stored);
    if (powerOnSafe) {
        // An older I/O library's rebuild reads nothing back: the values confirmed above stand.
        const bool unread = m_ctx.state.IOLibVersionNum >= state::version::kIoWatchdogAndPowerOnSafe
                            && std::find(stored.begin(), stored.end(), false) != stored.end();
        if (unread)
            m_run.fail(QStringLiteral("the power-on and safe values could not be read again after the last write"));
        // powerOnSafeChanged is only reached when every block was read. A returned text means a
        // value changed since it was confirmed.
        if (unread || powerOnSafeChanged(n)) {
            fail(line, QStringLiteral("Read back power on and safe values fail."));
            return Outcome::Failed;
        }
    }
    print(line, QStringLiteral("Recovery finished."));
    // The page of the current slot is redrawn only when the window supplied the hook.
    if (m_hooks.optSlot_Click)
        m_hooks.optSlot_Click(m_ctx.session.CurrentSlot);
    return Outcome::Finished;
}

bool Recovery::recoverSlot(int s, bool powerOnSafe)
{
    // The plan comes from the file's module name, which the module check has already matched with
    // the controller's.
    const RecoveryPlan plan = recoveryPlan(m_configModuleName[s]);
    if (!rangeCodesAndOffsets(s, plan))
        return false;
    // Index 0 is the AO power-on group and 1 the AO safe group. A group the file does not hold
    // whole is skipped.
    if ((m_fileHolds[s][0] && !aoValues(s, plan, true)) || (m_fileHolds[s][1] && !aoValues(s, plan, false)))
        return false;
    // The first block covers enables 0 to 15 and the second 16 to 31. Worked example: 16 enables
    // sends only the first block, and 32 sends both.
    if (m_fileDIEnables[s] > 0 && !diCounterBlock(s, 0))
        return false;
    if (m_fileDIEnables[s] > kDiCounterBlock && !diCounterBlock(s, kDiCounterBlock))
        return false;
    if ((m_fileHolds[s][2] || m_fileHolds[s][3]) && !doValues(s, plan))
        return false;
    // The slot's line ends as either "ok" or "-(none)", the second for a model with no settings in
    // its plan.
    print(s, plan.hasSettings() ? QStringLiteral("Recover on Slot %1 ok.").arg(s)
                                : QStringLiteral("Slot %1 -(none)").arg(s));
    return true;
}

ConfirmedWrite::Setting Recovery::rangeCodeSetting(int s, int ch)
{
    // The read sends getrangecode. Without a reply, or with a reply neither taken nor refused, it
    // reports no value. Otherwise it returns the state's code as hexadecimal text for confirm to
    // compare.
    return {QStringLiteral("slot %1 channel %2 range code").arg(s).arg(ch), [this, s, ch]() -> std::optional<QString> {
                // "-1" is kept as the unknown code -1, which no code of a file equals.
                const ConsoleAnswer answer =
                    send(code::kRangeCode.code(s, ch), QStringLiteral("19!getrangecode %1 %2").arg(s).arg(ch));
                // A refused answer still counts as a read: the state then holds the code it left,
                // which is compared as usual.
                if (answer.result != ExchangeResult::Replied || (!answer.taken && !answer.refused()))
                    return std::nullopt;
                return m_ctx.state.SlotRec[std::size_t(s)].RangeCode[std::size_t(ch)].map(rangeCodeText);
            },
            state::LostValues::hook(m_ctx, {{state::ValueKind::RangeCode, s, ch}})};
}

// One setting covers every offset of the slot. The read only refreshes the state, and its empty
// text leaves the per-channel comparison to rangeCodesAndOffsets.
ConfirmedWrite::Setting Recovery::offsetSetting(int s)
{
    return {QStringLiteral("slot %1 AI offsets").arg(s), [this, s]() -> std::optional<QString> {
                if (!send(code::kGetAiOffset.code(s), QStringLiteral("19!GetAIOffset %1").arg(s)).accepted())
                    return std::nullopt;
                return QString();
            },
            state::LostValues::hook(m_ctx, {{state::ValueKind::AIOffsets, s}})};
}

ConfirmedWrite::Setting Recovery::diCounterSetting(int s, bool second)
{
    // The second block names enables 16-31. Its lost-values hook covers channels 16 to 31, while
    // the first block's covers 0 to 15.
    return {QStringLiteral("slot %1 DI counter enables %2").arg(s).arg(second ? QStringLiteral("16-31") : QStringLiteral("0-15")),
            [this, s, second]() -> std::optional<QString> {
                const int readCode = second ? code::kDiCounterEnable2.code(s) : code::kDiCounterEnable.code(s);
                const QString command = (second ? QStringLiteral("19!get_34kdi_counter_enable2 ")
                                                : QStringLiteral("19!get_34kdi_counter_enable "))
                                        + QString::number(s);
                if (!send(readCode, command).accepted())
                    return std::nullopt;
                return QString();
            },
            state::LostValues::hook(m_ctx, state::LostValues::channels(state::ValueKind::ChannelEnable, s,
                                                                       second ? kDiCounterBlock : 0, kDiCounterBlock))};
}

ConfirmedWrite::Setting Recovery::blockSetting(catalogue::ReadBackTarget target)
{
    // The array is indexed by the enum's value, so its order must follow ReadBackTarget: DO
    // power-on, DO safe, AO power-on, AO safe.
    static const char *const names[] = {"the DO power-on values", "the DO safe values", "the AO power-on values",
                                        "the AO safe values"};
    return mapping::powerOnSafeBlock(m_ctx, QLatin1String(names[int(target)]), target, m_limits.modbusMs);
}

bool Recovery::rangeCodesAndOffsets(int s, const RecoveryPlan &plan)
{
    const state::ControllerState &st = m_ctx.state;
    const QString slot = slotText(s);
    // Built once and shared by every channel, so one refresh after the loop confirms all the
    // offsets written.
    const ConfirmedWrite::Setting offsets = offsetSetting(s);
    // Only what the file holds is sent and compared; the rest stays as the controller holds it.
    const auto &fileCodes = m_fileRangeCode[s];
    const auto &fileOffsets = m_fileAIOffset[s];
    bool offsetWritten = false;
    for (int ch = 0; ch < plan.rangeChannels; ++ch) {
        const QString channel = QString::number(ch);
        if (const std::optional<Integer> rangeCode = fileCodes[ch]) {
            print(s, QStringLiteral("Set Rangecode on Slot %1 Ch%2").arg(slot, channel));
            // Worked example: code 26 on slot 2, channel 0 sends "19!SetRangeCode 2 0 1A". The
            // offset below goes in decimal.
            const QString codeText = QString::number(*rangeCode, 16).toUpper();
            const QString setCode = QStringLiteral("SetRangeCode %1 %2 %3").arg(slot, channel, codeText);
            // A missing reply or a refusal stops the slot here, before the offset of the same
            // channel is sent.
            if (!mapping::writtenOrStop(
                    m_run, rangeCodeSetting(s, ch),
                    mapping::sentOf(send(code::kSetRangeCodeOrAxis.code(), QStringLiteral("19!") + setCode)),
                    u'"' + setCode + u'"'))
                return fail(s, QStringLiteral("Set rangecode on slot %1 Ch%2 fail.").arg(slot, channel));
        }
        if (const std::optional<Integer> offset = fileOffsets[ch]) {
            print(s, QStringLiteral("Set offset on Slot %1 Ch%2").arg(slot, channel));
            const QString setOffset = QStringLiteral("SetAIOffset %1 %2 %3").arg(slot, channel).arg(*offset);
            offsetWritten = true;
            if (!mapping::writtenOrStop(m_run, offsets,
                                        mapping::sentOf(send(code::kSetAiOffset.code(), QStringLiteral("19!") + setOffset)),
                                        u'"' + setOffset + u'"'))
                return fail(s, QStringLiteral("Set AIO offset on slot %1 Ch%2 fail.").arg(slot, channel));
        }
    }

    print(s, QStringLiteral("Slot %1 check range code and offset...").arg(slot));
    // An empty slot is answered "-1"; only the offsets written are compared, and only a whole
    // reply holds them.
    if (offsetWritten) {
        if (!m_run.refresh(offsets)) {
            m_run.fail(QStringLiteral("%1 could not be read back").arg(offsets.name));
            return fail(s, QStringLiteral("Get AI offset on slot %1 fail.").arg(slot));
        }
    } else if (send(code::kGetAiOffset.code(s), QStringLiteral("19!GetAIOffset ") + slot).result != ExchangeResult::Replied) {
        return fail(s, QStringLiteral("Get AI offset on slot %1 fail.").arg(slot));
    }

    // Each range code is confirmed through its own read, while offsets are compared with the state
    // the single refresh above filled.
    for (int ch = 0; ch < plan.rangeChannels; ++ch) {
        const QString channel = QString::number(ch);
        if (fileCodes[ch] && !m_run.confirm(rangeCodeSetting(s, ch), rangeCodeText(*fileCodes[ch])))
            return fail(s, QStringLiteral("Set rangecode on slot %1 Ch%2 fail.").arg(slot, channel));
        // A held offset that is unknown compares unequal and fails just like a different number.
        if (fileOffsets[ch] && !(st.AIOffset[s][ch] == *fileOffsets[ch])) {
            mismatch(offsets, QStringLiteral("slot %1 channel %2 AI offset: the controller holds %3, not %4")
                           .arg(slot, channel)
                           .arg(heldText(st.AIOffset[s][ch]))
                           .arg(*fileOffsets[ch]));
            return fail(s, QStringLiteral("Set AIO offset on slot %1 Ch%2 fail.").arg(slot, channel));
        }
    }
    return true;
}

bool Recovery::aoValues(int s, const RecoveryPlan &plan, bool powerOn)
{
    const state::ControllerState &st = m_ctx.state;
    const QString slot = slotText(s);
    print(s, (powerOn ? QStringLiteral("Set power on value on Slot ") : QStringLiteral("Set safe value on Slot ")) + slot);
    const auto &fileValues = powerOn ? m_fileAOPowerOnValue : m_fileAOSafeValue;
    const auto &echo = powerOn ? st.EchoAOPowerOnValue : st.EchoAOSafeValue;
    const auto &stored = powerOn ? st.AOPowerOnValue : st.AOSafeValue;
    const auto &codes = powerOn ? code::kAoPowerOnEcho : code::kAoSafeEcho;
    const QString what = powerOn ? QStringLiteral("AO power-on value") : QStringLiteral("AO safe value");
    // The channel number goes into the failure line; a failed read-back names the block's first
    // channel.
    const auto failText = [&](int ch) {
        return (powerOn ? QStringLiteral("Set AO power on value on slot %1 Ch%2 fail.")
                        : QStringLiteral("Set AO safe value on slot %1 Ch%2 fail."))
            .arg(slot)
            .arg(ch);
    };
    const ConfirmedWrite::Setting block = blockSetting(powerOn ? catalogue::ReadBackTarget::AOPowerOnValue
                                                               : catalogue::ReadBackTarget::AOSafeValue);
    // Worked example: firstAoChannel 4 and aoChannels 4 cover channels 4 to 7, and last is 8.
    const int last = plan.firstAoChannel + plan.aoChannels;
    for (int ch = plan.firstAoChannel; ch < last; ++ch) {
        const QString channel = QString::number(ch);
        const Integer value = fileValues[s][ch];
        const QString command = (powerOn ? QStringLiteral("19!set_ao_poweron %1 %2 %3")
                                         : QStringLiteral("19!set_ao_safe %1 %2 %3"))
                                    .arg(slot, channel)
                                    .arg(value);
        // The echo is the value itself, so "-1" is a refusal only when another value was sent.
        const bool replied = send(codes.code(s, ch), command).result == ExchangeResult::Replied;
        // Sending -1 and getting -1 back counts as Taken. Any other echo that differs from the
        // value sent counts as a refusal.
        const ConfirmedWrite::Sent sent = !replied                 ? ConfirmedWrite::Sent::NoReply
                                          : echo[s][ch] == value ? ConfirmedWrite::Sent::Taken
                                                                 : ConfirmedWrite::Sent::Refused;
        // mid(3) drops the "19!" prefix, so the run names the command as the controller sees it.
        if (!mapping::writtenOrStop(m_run, block, sent, u'"' + command.mid(3) + u'"'))
            return fail(s, failText(ch));
    }
    // The echo only says what the controller answered: the registers tell what it holds.
    if (last > plan.firstAoChannel) {
        if (!m_run.refresh(block)) {
            m_run.fail(QStringLiteral("%1 of slot %2 could not be read back").arg(block.name, slot));
            return fail(s, failText(plan.firstAoChannel));
        }
        for (int ch = plan.firstAoChannel; ch < last; ++ch) {
            if (!(stored[s][ch] == fileValues[s][ch])) {
                mismatch(block, QStringLiteral("slot %1 channel %2 %3: the controller holds %4, not %5")
                               .arg(slot)
                               .arg(ch)
                               .arg(what)
                               .arg(heldText(stored[s][ch]))
                               .arg(fileValues[s][ch]));
                return fail(s, failText(ch));
            }
        }
    }
    return true;
}

bool Recovery::diCounterBlock(int s, int first)
{
    const state::ControllerState &st = m_ctx.state;
    const QString slot = slotText(s);
    const bool second = first > 0;
    print(s, QStringLiteral("Set DI counter on Slot ") + slot);
    // The numbers sent are kept here, so the read-back is compared with exactly what went out.
    std::array<Integer, kDiCounterBlock> enables{};
    QString command = (second ? QStringLiteral("19!set_34kdi_counter_enable2 ")
                              : QStringLiteral("19!set_34kdi_counter_enable "))
                      + slot;
    for (int i = 0; i < kDiCounterBlock; ++i) {
        // The number is sent, not the key's text.
        enables[i] = m_fileDIEnable[s][first + i];
        // Worked example: slot 3's first block sends "19!set_34kdi_counter_enable 3" followed by
        // 16 numbers, one per enable.
        command += QLatin1Char(' ') + QString::number(enables[i]);
    }
    const QString blockFail = QStringLiteral("Set DI counter on Slot %1 fail.").arg(slot);
    const ConfirmedWrite::Setting setting = diCounterSetting(s, second);
    if (!mapping::writtenOrStop(m_run, setting, mapping::sentOf(send(code::kSetDiCounterEnable.code(s), command)),
                                u'"' + command.mid(3) + u'"'))
        return fail(s, blockFail);
    if (!m_run.refresh(setting)) {
        m_run.fail(QStringLiteral("%1 could not be read back").arg(setting.name));
        return fail(s, blockFail);
    }
    // All 16 enables of the block are compared. The first one that differs names its channel,
    // counted from 0 across both blocks.
    for (int i = 0; i < kDiCounterBlock; ++i) {
        if (!(st.ChannelEnable[s][first + i] == enables[i])) {
            mismatch(setting, QStringLiteral("slot %1 DI counter %2: the controller holds %3, not %4")
                           .arg(s)
                           .arg(first + i)
                           .arg(heldText(st.ChannelEnable[s][first + i]))
                           .arg(enables[i]));
            return fail(s, QStringLiteral("Set DI counter on Slot %1 Ch%2 fail.").arg(s).arg(first + i));
        }
    }
    return true;
}

bool Recovery::doValues(int s, const RecoveryPlan &plan)
{
    const state::ControllerState &st = m_ctx.state;
    const QString slot = slotText(s);
    const int m = plan.doChannels;
    print(s, QStringLiteral("Set DO power on value on Slot ") + slot);
    // The bits of the channels whose value is exactly 1.
    const auto maskOf = [m](const std::array<Integer, 33> &values) {
        quint64 mask = 0;
        for (int ch = 0; ch < m; ++ch) {
            if (values[ch] == 1)
                mask |= quint64(1) << ch;
        }
        return mask;
    };
    const auto block = [&](bool powerOn) {
        const auto &fileValues = powerOn ? m_fileDOPowerOnValue[s] : m_fileDOSafeValue[s];
        const auto &echo = powerOn ? st.EchoDOPowerOnValue[s] : st.EchoDOSafeValue[s];
        const auto &stored = powerOn ? st.DOPowerOnValue[s] : st.DOSafeValue[s];
        const QString failText = (powerOn ? QStringLiteral("Set DO power on value on Slot %1 fail.")
                                          : QStringLiteral("Set DO safe value on Slot %1 fail."))
                                     .arg(slot);
        const QString what = powerOn ? QStringLiteral("DO power-on value") : QStringLiteral("DO safe value");
        const quint64 mask = maskOf(fileValues);
        const QString command = (powerOn ? QStringLiteral("19!set_do_poweron %1 %2") : QStringLiteral("19!set_do_safe %1 %2"))
                                    .arg(slot)
                                    .arg(mask);
        const int replyCode = powerOn ? code::kDoPowerOnEcho.code(s) : code::kDoSafeEcho.code(s);
        const ConfirmedWrite::Setting setting = blockSetting(powerOn ? catalogue::ReadBackTarget::DOPowerOnValue
                                                                     : catalogue::ReadBackTarget::DOSafeValue);
        if (!mapping::writtenOrStop(m_run, setting, mapping::sentOf(send(replyCode, command)),
                                    u'"' + command.mid(3) + u'"'))
            return fail(s, failText);
        for (int ch = 0; ch < m; ++ch) {
            // The echo is checked per channel before any read-back. A differing answer fails the
            // run directly, because no register was read yet.
            if (echo[ch] != fileValues[ch]) {
                m_run.fail(QStringLiteral("slot %1 channel %2 %3: the controller answered %4, not %5")
                               .arg(slot)
                               .arg(ch)
                               .arg(what)
                               .arg(echo[ch])
                               .arg(fileValues[ch]));
                return fail(s, failText);
            }
        }
        // The echo is an answer, not what the coils hold.
        if (!m_run.refresh(setting)) {
            m_run.fail(QStringLiteral("%1 of slot %2 could not be read back").arg(setting.name, slot));
            return fail(s, failText);
        }
        // After the refresh, `stored` holds the coils the controller reports. A value still
        // unknown also fails.
        for (int ch = 0; ch < m; ++ch) {
            if (!(stored[ch] == fileValues[ch])) {
                mismatch(setting, QStringLiteral("slot %1 channel %2 %3: the controller holds %4, not %5")
                               .arg(slot)
                               .arg(ch)
                               .arg(what)
                               .arg(heldText(stored[ch]))
                               .arg(fileValues[ch]));
                return fail(s, failText);
            }
        }
        return true;
    };
    // The power-on block goes before the safe block, each only when the file holds it whole. A
    // failure in the first stops the second.
    return (!m_fileHolds[s][2] || block(true)) && (!m_fileHolds[s][3] || block(false));
}

ConsoleAnswer Recovery::send(int replyCode, const QString &command)
{
    // With consoleMs left at kNoLimit, the wait takes the abort token's default limit.
    return m_link.wsk3500().ask(replyCode, command, m_limits.consoleMs);
}

bool Recovery::runModbus(int handle)
{
    // The done flag is cleared first, so a result left from an earlier run cannot count as this
    // one's.
    m_ctx.session.RequestDone[std::size_t(handle)] = false;
    // The run has ended when its result came, whether the handler could use it or not; the
    // caller checks the values.
    return m_ctx.tcpAwaited.await(handle, QStringLiteral("Recover Modbus request %1").arg(handle), m_limits.modbusMs)
               .wait
           == platform::WaitResult::Replied;
}

QString Recovery::slotKey(int slot, const QString &key) const
{
    // Worked example: slot 3 and key "Module" read key Module of section Slot3.
    return m_file.GetKey(QStringLiteral("Slot") + QString::number(slot), key);
}

void Recovery::print(int line, const QString &text)
{
    // The window keeps lines 0 to 20; with at most eight slots the recovery never goes past 11.
    if (line >= 0 && line <= 20)
        emit progressLine(line, text);
}

std::optional<QString> Recovery::powerOnSafeChanged(int n)
{
    using catalogue::ReadBackTarget;
    const state::ControllerState &st = m_ctx.state;
    // The first channel of `count` from `first` whose value held differs from the file's.
    const auto changed = [&](int s, ReadBackTarget target, const auto &file, const auto &held, int first,
                             int count) -> std::optional<QString> {
        // The target picks the same index recoverSlot uses, and a group the file does not hold is
        // skipped.
        if (!m_fileHolds[s][std::size_t(target == ReadBackTarget::AOPowerOnValue ? 0
                                        : target == ReadBackTarget::AOSafeValue  ? 1
                                        : target == ReadBackTarget::DOPowerOnValue ? 2 : 3)])
            return std::nullopt;
        for (int ch = first; ch < first + count; ++ch) {
            const Integer wanted = file[s][ch];
            if (!(held[s][ch] == wanted)) {
                // The message names the block and gives the value now held against the file's
                // value.
                const QString problem = QStringLiteral("slot %1 channel %2, %3 read again: %4, not %5")
                                            .arg(s).arg(ch).arg(blockSetting(target).name).arg(heldText(held[s][ch])).arg(wanted);
                mismatch(blockSetting(target), problem);
                return problem;
            }
        }
        return std::nullopt;
    };
    // Slots go in order, and within each slot the order is AO power-on, AO safe, DO power-on, DO
    // safe. Only the first change found is reported.
    for (int s = 0; s < n; ++s) {
        const RecoveryPlan plan = recoveryPlan(m_configModuleName[s]);
        const int ao = plan.firstAoChannel;
        if (auto p = changed(s, ReadBackTarget::AOPowerOnValue, m_fileAOPowerOnValue, st.AOPowerOnValue, ao, plan.aoChannels))
            return p;
        if (auto p = changed(s, ReadBackTarget::AOSafeValue, m_fileAOSafeValue, st.AOSafeValue, ao, plan.aoChannels))
            return p;
        if (auto p = changed(s, ReadBackTarget::DOPowerOnValue, m_fileDOPowerOnValue, st.DOPowerOnValue, 0, plan.doChannels))
            return p;
        if (auto p = changed(s, ReadBackTarget::DOSafeValue, m_fileDOSafeValue, st.DOSafeValue, 0, plan.doChannels))
            return p;
    }
    return std::nullopt;
}

void Recovery::mismatch(const ConfirmedWrite::Setting &setting, const QString &problem)
{
    // The read that differs may itself be the wrong one: the failure reads it once more.
    m_run.written(setting, true, QString());
    m_run.fail(problem);
}

void Recovery::restoreAfterFailure()
{
    // Nested failure paths may call this more than once, but only the first call restores.
    if (m_restored)
        return;
    m_restored = true;
    // finish() comes first and reads back what is still unconfirmed; the map is then rebuilt from
    // those values.
    m_run.finish();
    // The tables and the page show what the controller holds again.
    if (m_link.wsk3500().isConnected()) {
        m_ctx.operations.RebuildAddressMapping();
        if (m_hooks.optSlot_Click)
            m_hooks.optSlot_Click(m_ctx.session.CurrentSlot);
    }
}

bool Recovery::fail(int line, const QString &text)
{
    // The steps run in order: the line is printed, the run fails, the state is restored, then the
    // status is written. It always returns false, so callers can `return fail(...)`.
    print(line, text);
    m_run.fail(text);
    restoreAfterFailure();
    // The status gives the run's problem, which after a mismatch is not necessarily `text`. A
    // period is added when the problem lacks one.
    QString problem = m_run.problem();
    if (!problem.endsWith(u'.'))
        problem += u'.';
    m_ctx.reportStatus(QStringLiteral(" Recovery stopped: ") + problem);
    print(line + 1, kEndRecovery);
    return false;
}

} // namespace rigwell::files
