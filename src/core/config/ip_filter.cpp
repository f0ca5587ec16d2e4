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

} // namespace

std::optional<IpParts> SplitIP(const QString &ip)
{
    const std::optional<platform::IpAddress> address = platform::parseIpAddress(ip, platform::AddressUse::Bound);
    if (!address)
        return std::nullopt;
    return IpParts{address->octet(1), address->octet(2), address->octet(3), address->octet(4)};
}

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

bool IpFilterSettings::cmdSetIPFilter_Click(const IpFilterRows &typedRows)
{
    const auto flow = app::startFlow(m_ctx, app::flow_name::kWhitelist);
    if (!flow)
        return false;
    const IpFilterRows rows = canonicalRows(typedRows);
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

    emit hourglass(true);
    QString failure;
    bool linkUp = m_link.wsk3500().isConnected();
    // Each step needs the one before it confirmed; the state keeps the last whitelist read
    // until a row is read back whole.
    const auto step = [&](int code, const QString &command, const QString &refusal) {
        if (!linkUp || !failure.isEmpty())
            return false;
        const link_ethernet::ConsoleAnswer answer = send(code, command);
        if (answer.result == ExchangeResult::BadReply) {
            failure = QStringLiteral(" Set IP Filter stopped: the reply to \"%1\" was cut or not valid").arg(command);
            return false;
        }
        if (answer.result != ExchangeResult::Replied) {
            // A reply that did not come is no closed link: what was taken is still read back.
            linkUp = answer.result != ExchangeResult::Aborted && m_link.wsk3500().isConnected();
            if (answer.result != ExchangeResult::Aborted)
                failure = QStringLiteral(" Set IP Filter stopped: no reply to \"%1\"").arg(command);
            return false;
        }
        if (!answer.accepted())
            failure = refusal;
        return failure.isEmpty();
    };
    // Every row written is read back and compared: only the rows the controller reads back
    // are stored and shown.
    const state::ControllerState &st = m_ctx.state;
    const auto held = [&st](int row) {
        const auto i = size_t(row);
        return QStringLiteral("%1 - %2 %3")
            .arg(st.IPFilterStart[i], st.IPFilterEnd[i],
                 st.IPFilterEnable[i] == 1 ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    };
    const auto setting = [&](int row) {
        return platform::ConfirmedWrite::Setting{
            QStringLiteral("whitelist row %1").arg(row), [&, row]() -> std::optional<QString> {
                if (!linkUp)
                    return std::nullopt;
                const link_ethernet::ConsoleAnswer answer =
                    send(code::kGetIpFilterRow.code(row), QStringLiteral("19!get_ipfilter %1").arg(row));
                if (answer.result != ExchangeResult::Replied && answer.result != ExchangeResult::BadReply)
                    linkUp = answer.result != ExchangeResult::Aborted && m_link.wsk3500().isConnected();
                if (!answer.accepted())
                    return std::nullopt;
                return held(row);
            },
            state::LostValues::hook(m_ctx, {{state::ValueKind::IPFilter, -1, row}})};
    };
    platform::ConfirmedWrite run;
    std::array<bool, state::kIpFilterRows> written{};
    for (int row = 0; row < state::kIpFilterRows; ++row) {
        const IpFilterRow &r = rows[size_t(row)];
        if (!linkUp || !failure.isEmpty())
            break;
        written[size_t(row)] = true;
        const bool taken = step(code::kSetIpFilterRow.code(row),
             QStringLiteral("19!set_ipfilter %1 %2 %3 %4").arg(row).arg(r.start, r.end).arg(r.enabled ? 1 : 0),
             QStringLiteral(" Set IP Filter stopped: the controller refused row %1 (%2 - %3)")
                 .arg(row)
                 .arg(r.start, r.end));
        run.written(setting(row), taken, failure);
    }
    // The activation is a setting like the rows: its acknowledgement is no proof that the
    // filter is on, the flag read back is.
    const platform::ConfirmedWrite::Setting activation{
        QStringLiteral("the whitelist activation"), [&]() -> std::optional<QString> {
            if (!linkUp)
                return std::nullopt;
            const link_ethernet::ConsoleAnswer answer = send(code::kGetIpFilterActive.code(), QStringLiteral("19!get_ipfilter"));
            if (answer.result != ExchangeResult::Replied && answer.result != ExchangeResult::BadReply)
                linkUp = answer.result != ExchangeResult::Aborted && m_link.wsk3500().isConnected();
            if (!answer.accepted())
                return std::nullopt;
            return answer.reply.trimmed();
        }};
    if (linkUp && failure.isEmpty()) {
        run.written(activation,
                    step(code::kSetIpFilterActive.code(), QStringLiteral("19!set_ipfilter_active 1"),
                         QStringLiteral(" Set IP Filter stopped: the controller refused to activate the whitelist")),
                    failure);
        if (failure.isEmpty())
            run.confirm(activation, QStringLiteral("1"));
    }
    if (!failure.isEmpty())
        run.fail(failure);
    // What the controller holds now is read back even after a refusal, so the dialog shows it;
    // a row that could not be read is named beside the refusal, never hidden by it.
    QStringList unread;
    for (int row = 0; linkUp && row < state::kIpFilterRows; ++row) {
        const IpFilterRow &r = rows[size_t(row)];
        if (run.ok() && written[size_t(row)]) {
            run.confirm(setting(row), QStringLiteral("%1 - %2 %3")
                                          .arg(r.start, r.end,
                                               r.enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")));
        } else if (!run.refresh(setting(row))) {
            if (failure.isEmpty())
                failure = QStringLiteral(" Get IP Filter row %1 failed: the row keeps the values read before").arg(row);
            else
                unread << QString::number(row);
        }
        showRow(row);
    }
    if (!unread.isEmpty())
        failure += QStringLiteral("; not read back: row %1 (it keeps the values read before)").arg(unread.join(QStringLiteral(", ")));
    // Rows whose read-back failed or differed are read once more.
    if (!run.finish()) {
        for (int row = 0; row < state::kIpFilterRows; ++row)
            showRow(row);
        if (failure.isEmpty())
            failure = QStringLiteral(" Set IP Filter failed: ") + run.problem();
    }
    if (!failure.isEmpty())
        m_ctx.reportStatus(failure);
    else if (linkUp)
        m_ctx.reportStatus(QStringLiteral("Set IP Filter ok"));
    emit hourglass(false);
    return failure.isEmpty() && linkUp;
}

link_ethernet::ConsoleAnswer IpFilterSettings::send(int code, const QString &command)
{
    return m_link.wsk3500().ask(code, command, m_limitMs);
}

void IpFilterSettings::showRow(int row)
{
    emit m_ctx.events.ipFilterRowShown(row, m_ctx.state.ipFilterRow(row));
}

} // namespace rigwell::config
