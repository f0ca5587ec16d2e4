#pragma once

#include "core/modbus/modbus_master.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::ini {
class IniFile;
}

namespace rigwell::link_serial {

// The five lists of the station search, in their order; each remembers its chosen index in
// config.ini [Search] under the key of the same name.
enum SearchList { ListBaud, ListDatabits, ListParity, ListStopbit, ListMode, kSearchListCount };
using SearchIndexes = std::array<int, kSearchListCount>;

inline const QString kSectionSearch = QStringLiteral("Search");
// The config.ini key of a list.
QString searchKey(SearchList list);
// The items of a list, in order: "115200 Baud" ... "1200 Baud", "8 Data bits", "7 Data bits",
// "None Parity", "Odd Parity", "Even Parity", "1 Stop bit", "2 Stop bits", "RTU", "ASCII".
const QStringList &searchItems(SearchList list);

// One row of `BaudTable`: the master's baud index and the scan's time-out for a rate.
struct BaudRow
{
    int baud = 0;
    int baudIndex = 0;
    int timeoutMs = 0;
};
// The row of a baud text with " Baud" removed ("9600"); nothing for a text without a row.
std::optional<BaudRow> BaudTable(const QString &baudText);

// The [Search] indexes the dialog opens with: "" counts as 0, a number is rounded (a half to the
// even neighbour). A value that is not an index of its list selects the first item and its key
// goes to `badKeys`.
SearchIndexes readSearchIndexes(const ini::IniFile &iniConfig, QStringList *badKeys = nullptr);
// Writes the five indexes in one go; false (the file unchanged) when it cannot be written.
bool writeSearchIndexes(ini::IniFile &iniConfig, const SearchIndexes &indexes);

// The device a port of the main window's list names: a path as it stands (tests list pty
// paths), a system name under /dev. Empty for an empty name or one that is not a plain name.
QString serialDevicePath(const QString &portName);

// What the lists and the main window's port list show when Search is pressed.
struct SearchChoice
{
    QString baud = QStringLiteral("115200 Baud");
    int databitsIndex = 0;              // 0: "8 Data bits"
    QString parity = QStringLiteral("None Parity");
    QString stopbit = QStringLiteral("1 Stop bit");
    QString mode = QStringLiteral("RTU");
    QString portName;                   // the chosen item of cmbCOMPort, "" when none
    int portIndex = -1;                 // its place in that list

    // The chosen items of the five lists, by index.
    static SearchChoice fromIndexes(const SearchIndexes &indexes, const QString &portName, int portIndex);
};

// The serial settings of a scan as the master control holds them.
struct ScanSettings
{
    int AsciiMode = 0;
    int ComPort = 0;
    QString SerialDevice;
    int BaudIndex = 5;
    int DataBitsCode = 1;
    int TimeoutMs = 3000;
    int ParityCode = 0;
    int StopBitsCode = 0;

    // The settings of the choice, starting from `base`: a baud text without a row keeps the
    // baud index and the time-out, a parity text that is not in the list keeps the parity.
    static ScanSettings fromChoice(const SearchChoice &choice, const ScanSettings &base);
    static ScanSettings fromChoice(const SearchChoice &choice) { return fromChoice(choice, ScanSettings()); }
    void applyTo(modbus::ModbusMaster &master) const;
};

// The state of the search, and what it allows.
enum class SearchState {
    Idle,      // as the dialog opens, or after a search that could not start
    Scanning,  // ids being asked (also after id 255 until Stop)
    Stopped,   // after Stop: the found ids may be connected to
};
struct SearchButtons
{
    bool search = false;
    bool stop = false;
    bool connect = false;
    bool operator==(const SearchButtons &) const = default;
};
SearchButtons buttonsFor(SearchState state);

// The station search `frmSearch` without its widgets: it asks every station id from 1 to 255 for
// input register 1000 with a master of its own (request handle 1) and lists the ids that answer,
// in the order found. Any reply counts (the open probes the value).
//
// One id is asked at a time, and the next only after the result event of the one before has been
// handled, so every result is the answer of the id it is listed under. The master takes a reply
// only from the unit it asked: a late answer of an earlier station, coming while another id is
// asked, lists neither. Nothing waits inside a handler: the scan goes on from the result events,
// so Stop, or the end of the search, at any moment leaves nothing running. Each Search gets a
// fresh master, so no event of a stopped scan reaches a new one. A port that fails during the
// scan (unplugged, gone) stops it as Stop does and says so; the ids found before stay.
class StationSearch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstId = 1;
    static constexpr int kLastId = 255;
    static constexpr int kScanHandle = 1;
    static constexpr int kProbeRegister = 1000;
    // How much longer the main link waits than the scan (Connect).
    static constexpr int kMainTimeoutFactor = 20;

    explicit StationSearch(CoreContext &ctx, QObject *parent = nullptr);
    ~StationSearch() override;

    // `cmdSearch_Click`: clears the list, opens the link with the choice's settings and asks id 1.
    // False when it cannot start (no port chosen, port that cannot be opened): a message box says
    // why and the search is Idle.
    bool cmdSearch_Click(const SearchChoice &choice);
    // `cmdStop_Click`: stops the request and closes the link; the found ids stay.
    void cmdStop_Click();
    // Ends a running scan without a trace (the dialog closes). Safe at any time.
    void cancel();

    // Connect's part in core: "Please select an ID first." when `selectedId` is none; else the
    // indexes written to [Search] and the scan's settings copied to the main master `mbRTU`
    // with the time-out times 20, and whether the scan heard the line echo its requests (a
    // 2-wire adapter: the first single write after Connect then awaits the station's own answer
    // behind its echo). False when Connect must end here (the reason was shown).
    bool prepareConnect(std::optional<int> selectedId, const SearchIndexes &indexes);

    SearchState state() const { return m_state; }
    const QList<int> &foundIds() const { return m_found; }
    // The id asked last (the caption during a scan); 0 before the first.
    int askedId() const { return m_askedId; }
    // The settings of the last scan (what Connect hands on).
    const ScanSettings &scanSettings() const { return m_settings; }
    // The dialog's own master, null before the first Search.
    const modbus::ModbusMaster *mbRTU() const { return m_mbRTU.get(); }

    // Caps the time the scan waits for one station (0: the table's time-out); Connect still
    // hands on the table's. Tests shorten the scan with it.
    void setStationTimeoutLimitMs(int ms) { m_timeoutLimitMs = ms; }

signals:
    void stateChanged(rigwell::link_serial::SearchState state);
    void listCleared();
    void idAsked(int id);
    void idFound(int id);

private:
    void askNext();
    void mbRTU_ResultOk(int handle);
    void mbRTU_ResultError(int handle, int code);
    void closeMaster();
    void setState(SearchState state);

    CoreContext &m_ctx;
    std::unique_ptr<modbus::ModbusMaster> m_mbRTU;
    ScanSettings m_settings;
    SearchState m_state = SearchState::Idle;
    QList<int> m_found;
    int m_askedId = 0;
    bool m_awaiting = false;   // the result of m_askedId has not come yet
    bool m_lineEchoes = false; // this scan heard its own requests come back
    int m_timeoutLimitMs = 0;
};

} // namespace rigwell::link_serial
