/*
 * Checks, writes and reads back the controller's IP whitelist over the Ethernet console. The free
 * functions check the typed rows: every address must parse, each row's two ends must share their
 * first three octets, and a warning is raised when no enabled row holds the PC's own address. On
 * Set, rowsAccepted runs that check and asks the user; writeRows sends each row, activate switches
 * the filter on, and readBackRows reads every row again. All three share one SetRun, whose failure
 * text and link flag stop the later steps. Only values the controller reads back reach the state
 * and the dialog.
 */
#include "core/config/ip_filter.h"

#include "core/platform/confirmed_write.h"
#include "core/state/lost_values.h"
#include "core/platform/ip_address.h"

#include "core/app/core_context.h"
#include "core/link_ethernet/console_codes.h"
#include "core/link_ethernet/ethernet_link.h"

#include <limits>

namespace rigwell::config {

namespace code = link_ethernet::console_code;
using link_ethernet::ExchangeResult;

namespace {

bool sameNetwork(const IpParts &a, const IpParts &b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// A row as the read-back compares it.
QString rowText(const QString &start, const QString &end, bool enabled)
{
    return QStringLiteral("%1 - %2 %3").arg(start, end, enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"));
}

} // namespace

// Returns the four octets in order, or none when the text does not parse as an address.
std::optional<IpParts> SplitIP(const QString &ip)
{
    const std::optional<platform::IpAddress> address = platform::parseIpAddress(ip, platform::AddressUse::Bound);
    if (!address)
        return std::nullopt;
    return IpParts{address->octet(1), address->octet(2), address->octet(3), address->octet(4)};
}

// Each end that parses is replaced by the parser's own text; one that does not parse is kept as
// typed, so the check flags it.
IpFilterRows canonicalRows(const IpFilterRows &rows)
{
    IpFilterRows result = rows;
    for (IpFilterRow &r : result) {
        for (QString *end : {&r.start, &r.end}) {
            if (const auto address = platform::parseIpAddress(*end, platform::AddressUse::Bound))
                *end = address->toString();
        }
    }
    return result;
}

bool IsValidIP(const QString &ip)
{
    return SplitIP(ip).has_value();
}

// Takes two passes: the first only marks unparsed or unknown rows and returns if any, and the
// second checks the networks and the PC warning.
IpFilterCheck CheckIPFilterRows(const IpFilterRows &rows, const QString &pcAddress)
{
    IpFilterCheck check;
    for (size_t i = 0; i < rows.size(); ++i) {
        // A row whose enable box shows unknown is not the user's yet: it is not sent.
        const bool unknown = !rows[i].enableChosen;
        check.startWrong[i] = unknown || !IsValidIP(rows[i].start);
        check.endWrong[i] = unknown || !IsValidIP(rows[i].end);
        if (check.startWrong[i] || check.endWrong[i])
            check.result = IpFilterCheck::kRowsWrong;
    }
    if (check.result == IpFilterCheck::kRowsWrong)
        return check;

    const std::optional<IpParts> pc = SplitIP(pcAddress);
    bool anyEnabled = false;
    bool holdsPc = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Both ends parse here, since the first pass returned on any row where either did not.
        const IpParts start = *SplitIP(rows[i].start);
        const IpParts end = *SplitIP(rows[i].end);
        if (!sameNetwork(start, end)) {
            check.startWrong[i] = check.endWrong[i] = true;
            check.result = IpFilterCheck::kRowsWrong;
            continue;
        }
        if (!rows[i].enabled)
            continue;
        anyEnabled = true;
        if (pc && sameNetwork(start, *pc) && start[3] <= (*pc)[3] && (*pc)[3] <= end[3])
            holdsPc = true;
    }
    if (check.result == IpFilterCheck::kRowsWrong)
        return check;

    check.warningDecided = true;
    // No warning when a row holds the PC, when no row is enabled, or when the PC's own address
    // does not parse.
    if (holdsPc || !anyEnabled || !pc)
        return check;
    check.result = IpFilterCheck::kPcOutside;
    check.warningShown = true;
    check.warningText = QStringLiteral("Your IP ") + pcAddress + QStringLiteral(" is not in the whitelist.");
    return check;
}

IpFilterSettings::IpFilterSettings(CoreContext &ctx, link_ethernet::EthernetLink &link, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_link(link)
{
}

// Online Ethernet opens the dialog with both flags set; offline file opens it with the second flag
// clear, after drawing the rows from the state; any other mode opens nothing.
IpFilterOpen IpFilterSettings::cmdIPFilter_Click()
{
    const QString &mode = m_ctx.session.CommunicationMode;
    if (mode == state::kModeOnlineEthernet)
        return {true, true};
    if (mode == state::kModeOnlineCom) {
        m_ctx.platform.prompter.plain(m_ctx.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Not_Supported")));
        return {};
    }
    if (mode != state::kModeOfflineFile)
        return {};

    // The rows the loaded file gave: the file on disk may have been replaced since.
    for (int row = 0; row < state::kIpFilterRows; ++row)
        showRow(row);
    return {true, false};
}

QString IpFilterSettings::pcAddress() const
{
    return m_link.wsk3500().localAddress();
}

// One Set of the whitelist as it goes: the first failure, whether the console is still there,
// the rows written and the run that reads them back.
struct IpFilterSettings::SetRun
{
    QString failure;
    bool linkUp = false;
    platform::ConfirmedWrite run;
    std::array<bool, state::kIpFilterRows> written{};
};

// Returns true only when every step confirmed and the console was still connected; with the link
// already down at the start nothing is sent and no status is written.
bool IpFilterSettings::cmdSetIPFilter_Click(const IpFilterRows &typedRows)
{
    const auto flow = app::startFlow(m_ctx, app::flow_name::kWhitelist);
    if (!flow)
        return false;
    const IpFilterRows rows = canonicalRows(typedRows);
    if (!rowsAccepted(rows))
        return false;

    emit hourglass(true);
    SetRun set;
    // This flag is taken once here; the steps clear it when the console is lost, and later steps
    // then skip their sends.
    set.linkUp = m_link.wsk3500().isConnected();
    // Each step needs the one before it confirmed; the state keeps the last whitelist read
    // until a row is read back whole.
    writeRows(set, rows);
    activate(set);
    // A failure that came before the run itself failed is entered into the run, so finish cannot
    // report success.
    if (!set.failure.isEmpty())
        set.run.fail(set.failure);
    readBackRows(set, rows);
    if (!set.failure.isEmpty())
        m_ctx.reportStatus(set.failure);
    else if (set.linkUp)
        m_ctx.reportStatus(QStringLiteral("Set IP Filter ok"));
    emit hourglass(false);
    return set.failure.isEmpty() && set.linkUp;
}

// The check is emitted first so that the dialog can mark the wrong fields before any prompt; any
// answer but Yes to the warning stops the Set.
bool IpFilterSettings::rowsAccepted(const IpFilterRows &rows)
{
    const QString pc = pcAddress();
    const IpFilterCheck check = CheckIPFilterRows(rows, pc);
    emit rowsChecked(check);
    platform::Prompter &prompter = m_ctx.platform.prompter;
    const QString messages = QStringLiteral("Message");
    if (check.result == IpFilterCheck::kRowsWrong) {
        prompter.plain(m_ctx.Lng_Getkey(messages, QStringLiteral("Some_IP_Settings_Are_Incorrect")));
        return false;
    }
    if (check.result == IpFilterCheck::kPcOutside) {
        const QString text =
            m_ctx.Lng_Getkey(messages, QStringLiteral("Your_IP_Address_Is_Not_In_The_Whitelist_Proceed")) + pc;
        if (prompter.message(platform::MessageIcon::Warning, QStringLiteral("Warning"), text,
                             platform::MessageButtons::YesNo)
            != platform::MessageAnswer::Yes)
            return false;
    }
    return true;
}

// Returns false without sending once the link is gone or a step before has failed. A cut or
// invalid reply, a silence and a refusal each leave their own failure text.
bool IpFilterSettings::step(SetRun &set, int code, const QString &command, const QString &refusal)
{
    if (!set.linkUp || !set.failure.isEmpty())
        return false;
    const link_ethernet::ConsoleAnswer answer = send(code, command);
    if (answer.result == ExchangeResult::BadReply) {
        set.failure = QStringLiteral(" Set IP Filter stopped: the reply to \"%1\" was cut or not valid").arg(command);
        return false;
    }
    // An aborted exchange means the link closed: linkUp is cleared and no failure text is set. A
    // silence keeps linkUp while the socket is still connected.
    if (answer.result != ExchangeResult::Replied) {
        // A reply that did not come is no closed link: what was taken is still read back.
        set.linkUp = answer.result != ExchangeResult::Aborted && m_link.wsk3500().isConnected();
        if (answer.result != ExchangeResult::Aborted)
            set.failure = QStringLiteral(" Set IP Filter stopped: no reply to \"%1\"").arg(command);
        return false;
    }
    if (!answer.accepted())
        set.failure = refusal;
    return set.failure.isEmpty();
}

// Returns the reply only when it was accepted; a lost link here also stops the read-backs that
// follow.
std::optional<QString> IpFilterSettings::readBack(SetRun &set, int code, const QString &command)
{
    if (!set.linkUp)
        return std::nullopt;
    const link_ethernet::ConsoleAnswer answer = send(code, command);
    if (answer.result != ExchangeResult::Replied && answer.result != ExchangeResult::BadReply)
        set.linkUp = answer.result != ExchangeResult::Aborted && m_link.wsk3500().isConnected();
    if (!answer.accepted())
        return std::nullopt;
    return answer.reply;
}

// The read-back sends the row's get command and then formats the row as the state holds it
// afterwards; the third part registers the row with LostValues.
platform::ConfirmedWrite::Setting IpFilterSettings::rowSetting(SetRun &set, int row)
{
    // Only the rows the controller reads back are stored and shown.
    return platform::ConfirmedWrite::Setting{
        QStringLiteral("whitelist row %1").arg(row), [this, &set, row]() -> std::optional<QString> {
            if (!readBack(set, code::kGetIpFilterRow.code(row), QStringLiteral("19!get_ipfilter %1").arg(row)))
                return std::nullopt;
            return m_ctx.state.ipFilterRow(row)
                .map([](const state::ControllerState::IpFilterRow &r) { return rowText(r.start, r.end, r.enable == 1); })
                .value();
        },
        state::LostValues::hook(m_ctx, {{state::ValueKind::IPFilter, -1, row}})};
}

// A row is marked as written before its step, so a row sent without an answer is still compared
// with what was typed when the run is read back.
void IpFilterSettings::writeRows(SetRun &set, const IpFilterRows &rows)
{
    for (int row = 0; row < state::kIpFilterRows; ++row) {
        const IpFilterRow &r = rows[size_t(row)];
        if (!set.linkUp || !set.failure.isEmpty())
            break;
        set.written[size_t(row)] = true;
        const bool taken = step(set, code::kSetIpFilterRow.code(row),
             QStringLiteral("19!set_ipfilter %1 %2 %3 %4").arg(row).arg(r.start, r.end).arg(r.enabled ? 1 : 0),
             QStringLiteral(" Set IP Filter stopped: the controller refused row %1 (%2 - %3)")
                 .arg(row)
                 .arg(r.start, r.end));
        set.run.written(rowSetting(set, row), taken, set.failure);
    }
}

// Runs only when every row was taken, and it expects the flag read back to be "1".
void IpFilterSettings::activate(SetRun &set)
{
    // The activation is a setting like the rows: its acknowledgement is no proof that the
    // filter is on, the flag read back is.
    const platform::ConfirmedWrite::Setting activation{
        QStringLiteral("the whitelist activation"), [this, &set]() -> std::optional<QString> {
            const std::optional<QString> reply = readBack(set, code::kGetIpFilterActive.code(), QStringLiteral("19!get_ipfilter"));
            return reply ? std::optional<QString>(reply->trimmed()) : std::nullopt;
        }};
    if (!set.linkUp || !set.failure.isEmpty())
        return;
    set.run.written(activation,
                    step(set, code::kSetIpFilterActive.code(), QStringLiteral("19!set_ipfilter_active 1"),
                         QStringLiteral(" Set IP Filter stopped: the controller refused to activate the whitelist")),
                    set.failure);
    if (set.failure.isEmpty())
        set.run.confirm(activation, QStringLiteral("1"));
}

// A row is compared with the typed text only while the run is still ok and the row was written;
// any other row is just refreshed from the controller.
void IpFilterSettings::readBackRows(SetRun &set, const IpFilterRows &rows)
{
    // What the controller holds now is read back even after a refusal, so the dialog shows it;
    // a row that could not be read is named beside the refusal, never hidden by it.
    QStringList unread;
    for (int row = 0; set.linkUp && row < state::kIpFilterRows; ++row) {
        const IpFilterRow &r = rows[size_t(row)];
        if (set.run.ok() && set.written[size_t(row)]) {
            set.run.confirm(rowSetting(set, row), rowText(r.start, r.end, r.enabled));
        } else if (!set.run.refresh(rowSetting(set, row))) {
            if (set.failure.isEmpty())
                set.failure = QStringLiteral(" Get IP Filter row %1 failed: the row keeps the values read before").arg(row);
            else
                unread << QString::number(row);
        }
        showRow(row);
    }
    if (!unread.isEmpty())
        set.failure += QStringLiteral("; not read back: row %1 (it keeps the values read before)").arg(unread.join(QStringLiteral(", ")));
    // Rows whose read-back failed or differed are read once more.
    if (!set.run.finish()) {
        for (int row = 0; row < state::kIpFilterRows; ++row)
            showRow(row);
        if (set.failure.isEmpty())
            set.failure = QStringLiteral(" Set IP Filter failed: ") + set.run.problem();
    }
}

// Every console exchange of this class waits at most m_limitMs.
link_ethernet::ConsoleAnswer IpFilterSettings::send(int code, const QString &command)
{
    return m_link.wsk3500().ask(code, command, m_limitMs);
}

// The dialog gets the row as the state holds it, so it shows only values read from the controller
// or the loaded file.
void IpFilterSettings::showRow(int row)
{
    emit m_ctx.events.ipFilterRowShown(row, m_ctx.state.ipFilterRow(row));
}

} // namespace rigwell::config
