#pragma once

#include "core/link_ethernet/console_client.h"
#include "core/platform/confirmed_write.h"
#include "core/state/controller_state.h"

#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace rigwell {
class CoreContext;
}
namespace rigwell::link_ethernet {
class EthernetLink;
}

namespace rigwell::config {

using IpParts = std::array<int, 4>;

// True when `ip` meets the one address rule for a range end (platform::parseIpAddress): four
// decimal numbers 0 to 255 without leading zeros, blanks around the whole allowed.
bool IsValidIP(const QString &ip);
// The four parts of a valid address; nothing for any other text.
std::optional<IpParts> SplitIP(const QString &ip);


// One whitelist row as the dialog holds it: the two boxes' texts and the enable box.
struct IpFilterRow
{
    QString start;
    QString end;
    bool enabled = false;
    // False while the enable box shows a row the controller did not report, not yet clicked.
    bool enableChosen = true;
};
using IpFilterRows = std::array<IpFilterRow, state::kIpFilterRows>;
// The rows as they are sent: each valid end in the form the rule read it (blanks dropped).
IpFilterRows canonicalRows(const IpFilterRows &rows);

// What CheckIPFilterRows found: the result code, which boxes are painted red, and the warning
// label (shown with its caption, or hidden).
struct IpFilterCheck
{
    static constexpr int kRowsWrong = -2;
    static constexpr int kPcOutside = -1;
    static constexpr int kRight = 0;

    int result = kRight;
    std::array<bool, state::kIpFilterRows> startWrong{};
    std::array<bool, state::kIpFilterRows> endWrong{};
    // Whether the check got as far as the warning; when not, the label keeps its state.
    bool warningDecided = false;
    bool warningShown = false;
    QString warningText;
};

// `CheckIPFilterRows`: every box must hold a valid address and every enable box a choice (a row
// shown unknown is wrong until the user fills it), and a row's start and end must
// share their first three parts. Then the PC (`pcAddress`, dotted) must lie in an enabled row,
// else the result is kPcOutside with the warning "Your IP <pc> is not in the whitelist.". A row
// that is not enabled admits nobody, so it does not count; with no row enabled there is no
// warning (the controller filters nothing). An unknown PC address (not a valid address) gives no
// warning either.
IpFilterCheck CheckIPFilterRows(const IpFilterRows &rows, const QString &pcAddress);

// How cmdIPFilter_Click leaves the dialog.
struct IpFilterOpen
{
    bool show = false;        // show frmIPFilter (not modal)
    bool setEnabled = false;  // cmdSetIPFilter
};

// The IP whitelist of an Ethernet slot controller: opening the dialog by the communication mode,
// and its Set over the console `wsk3500`. The rows live in ControllerState (IPFilterStart, End,
// Enable); the dialog's rows are filled through the shared ipFilterRowShown.
class IpFilterSettings : public QObject
{
    Q_OBJECT
public:
    IpFilterSettings(CoreContext &ctx, link_ethernet::EthernetLink &link, QObject *parent = nullptr);

    // `cmdIPFilter_Click`: on line over Ethernet the dialog opens with Set enabled; on the serial
    // link "Not_Supported" is shown; with a settings file shown off line the rows are read from
    // it and the dialog opens with Set disabled; otherwise nothing.
    IpFilterOpen cmdIPFilter_Click();

    // The PC's own address as the controller sees it: the console socket's local address; ""
    // while the console is not connected.
    QString pcAddress() const;

    // `cmdSetIPFilter_Click` with the dialog's rows: checks them (announced by rowsChecked),
    // asks before a lock-out, then sends the six rows, activates the filter and reads all back
    // into the state and the dialog. Each command first waits for the console to be idle and
    // for its reply, each at most the wait limit; a command that gets no reply ends the set
    // with a status line, a refused row or activation ends the sets and the rows are still read
    // back; a row whose read-back is refused or malformed keeps its values. The last status line
    // names the first failure. False when nothing was sent or the set did not complete.
    bool cmdSetIPFilter_Click(const IpFilterRows &rows);

    // The console waits of one set; tests shorten it.
    void setLimitMs(int ms) { m_limitMs = ms; }

signals:
    void rowsChecked(const rigwell::config::IpFilterCheck &check);
    // The busy pointer over the dialog during the set.
    void hourglass(bool on);

private:
    struct SetRun;
    // The check and, before a lock-out, the user's Yes.
    bool rowsAccepted(const IpFilterRows &rows);
    // One set command; false (and the run's failure said) unless the controller took it.
    bool step(SetRun &set, int code, const QString &command, const QString &refusal);
    // One read of the set's read-back: the reply, nothing when none was taken.
    std::optional<QString> readBack(SetRun &set, int code, const QString &command);
    platform::ConfirmedWrite::Setting rowSetting(SetRun &set, int row);
    void writeRows(SetRun &set, const IpFilterRows &rows);
    void activate(SetRun &set);
    void readBackRows(SetRun &set, const IpFilterRows &rows);
    link_ethernet::ConsoleAnswer send(int code, const QString &command);
    void showRow(int row);

    CoreContext &m_ctx;
    link_ethernet::EthernetLink &m_link;
    int m_limitMs = -1;
};

} // namespace rigwell::config
