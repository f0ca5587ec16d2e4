/*
 * Holds the five search lists, turns their indexes into config.ini [Search] values and into master
 * settings, and runs the station scan. cmdSearch_Click builds a fresh master from the choice,
 * opens it and calls askNext; askNext sends one read and sets m_awaiting. Each result handler
 * clears m_awaiting, records the answer and calls askNext again, so only one request is ever
 * outstanding. closeMaster disconnects the master before closing it, and prepareConnect later
 * copies the scan's settings to the main master.
 */
#include "core/link_serial/station_search.h"

#include "core/app/core_context.h"
#include "core/ini/ini_file.h"
#include "core/platform/app_paths.h"
#include "core/platform/number_text.h"

#include <algorithm>

namespace rigwell::link_serial {

namespace {

// lists() indexes this table by SearchList, so the rows must stay in the enum's order.
struct ListInfo
{
    const char *key;
    QStringList items;
};

const std::array<ListInfo, kSearchListCount> &lists()
{
    static const std::array<ListInfo, kSearchListCount> table = {{
        {"Baud",
         {QStringLiteral("115200 Baud"), QStringLiteral("57600 Baud"), QStringLiteral("38400 Baud"),
          QStringLiteral("19200 Baud"), QStringLiteral("9600 Baud"), QStringLiteral("4800 Baud"),
          QStringLiteral("2400 Baud"), QStringLiteral("1200 Baud")}},
        {"Databits", {QStringLiteral("8 Data bits"), QStringLiteral("7 Data bits")}},
        {"Parity", {QStringLiteral("None Parity"), QStringLiteral("Odd Parity"), QStringLiteral("Even Parity")}},
        {"Stopbit", {QStringLiteral("1 Stop bit"), QStringLiteral("2 Stop bits")}},
        {"Mode", {QStringLiteral("RTU"), QStringLiteral("ASCII")}},
    }};
    return table;
}

// 14000 and 56000 have rows but no item in the list.
constexpr std::array<BaudRow, 10> kBaudRows = {{
    {1200, 2, 1000},
    {2400, 3, 1000},
    {4800, 4, 1000},
    {9600, 5, 600},
    {14000, 6, 600},
    {19200, 7, 600},
    {38400, 8, 400},
    {56000, 9, 400},
    {57600, 10, 400},
    {115200, 11, 400},
}};

// The Tag value while no request is outstanding; it is set after each result and on close.
const QString kIdle = QStringLiteral("-1");

} // namespace

QString searchKey(SearchList list)
{
    // std::array::at throws for a value outside the lists, kSearchListCount included.
    return QLatin1String(lists().at(list).key);
}

const QStringList &searchItems(SearchList list)
{
    return lists().at(list).items;
}

// Matches only bare numbers: "9600" gives baud index 5 and 600 ms, while "9600 Baud" gives
// nothing, so callers strip the suffix first.
std::optional<BaudRow> BaudTable(const QString &baudText)
{
    for (const BaudRow &row : kBaudRows) {
        if (baudText == QString::number(row.baud))
            return row;
    }
    return std::nullopt;
}

SearchIndexes readSearchIndexes(const ini::IniFile &iniConfig, QStringList *badKeys)
{
    // The indexes start at zero, so a rejected key leaves its list on its first item.
    SearchIndexes indexes{};
    ini::IniFile::ReadSession session(iniConfig);
    for (int list = 0; list < kSearchListCount; ++list) {
        const QString key = searchKey(SearchList(list));
        QString text = iniConfig.getKeyNoNul(kSectionSearch, key);
        if (text.isEmpty())
            text = QStringLiteral("0");
        const std::optional<double> value = platform::parseNumber(text);
        // A text that is not a number becomes -1 so it fails the range test. "1.5" and "2.5" both
        // round to 2, which is valid for Parity's three items; "3" is reported in badKeys.
        const double rounded = value ? platform::roundHalfEven(*value) : -1.0;
        if (!value || rounded < 0 || rounded >= searchItems(SearchList(list)).size()) {
            if (badKeys)
                badKeys->append(key);
            continue;
        }
        indexes[list] = int(rounded);
    }
    return indexes;
}

bool writeSearchIndexes(ini::IniFile &iniConfig, const SearchIndexes &indexes)
{
    // The writes gather in the batch, and finish() commits them and gives the result.
    ini::IniFile::Batch batch(iniConfig);
    for (int list = 0; list < kSearchListCount; ++list)
        iniConfig.WriteKey(kSectionSearch, searchKey(SearchList(list)), QString::number(indexes[list]));
    return batch.finish();
}

QString serialDevicePath(const QString &portName)
{
    // An absolute path such as a pty path is used unchanged.
    if (portName.startsWith(u'/'))
        return portName;
    if (!platform::AppPaths::isPlainName(portName))
        return {};
    // "ttyUSB0" gives "/dev/ttyUSB0"; the empty result for a name that is not plain is reported by
    // cmdSearch_Click.
    return QStringLiteral("/dev/") + portName;
}

SearchChoice SearchChoice::fromIndexes(const SearchIndexes &indexes, const QString &portName, int portIndex)
{
    const auto item = [&](SearchList list) {
        const QStringList &items = searchItems(list);
        const int i = indexes[list];
        // An index outside its list gives an empty text, which fromChoice treats as no match.
        return i >= 0 && i < items.size() ? items[i] : QString();
    };
    SearchChoice c;
    c.baud = item(ListBaud);
    c.databitsIndex = indexes[ListDatabits];
    c.parity = item(ListParity);
    c.stopbit = item(ListStopbit);
    c.mode = item(ListMode);
    c.portName = portName;
    c.portIndex = portIndex;
    return c;
}

ScanSettings ScanSettings::fromChoice(const SearchChoice &choice, const ScanSettings &base)
{
    ScanSettings s = base;
    // Any mode text other than "RTU", including an empty one, selects ASCII.
    s.AsciiMode = choice.mode == QStringLiteral("RTU") ? 0 : 1;
    // The master needs only "serial" (not 0) from the number; the device names the port.
    s.ComPort = std::max(choice.portIndex, 0) + 1;
    s.SerialDevice = serialDevicePath(choice.portName);
    QString baudText = choice.baud;
    // remove() edits the copy: "57600 Baud" becomes "57600", which gives baud index 10 and 400 ms.
    // An unknown rate keeps base's values.
    if (const std::optional<BaudRow> row = BaudTable(baudText.remove(QStringLiteral(" Baud")))) {
        s.BaudIndex = row->baudIndex;
        s.TimeoutMs = row->timeoutMs;
    }
    // Index 0 (8 data bits) maps to code 1; every other index maps to 0.
    s.DataBitsCode = choice.databitsIndex == 0 ? 1 : 0;
    const QStringList &parities = searchItems(ListParity);
    if (const qsizetype parity = parities.indexOf(choice.parity); parity >= 0)
        s.ParityCode = int(parity);
    // Any stop-bit text other than "1 Stop bit", an empty one included, gives code 1.
    s.StopBitsCode = choice.stopbit == QStringLiteral("1 Stop bit") ? 0 : 1;
    return s;
}

void ScanSettings::applyTo(modbus::ModbusMaster &master) const
{
    master.AsciiMode = AsciiMode;
    master.ComPort = ComPort;
    master.SerialDevice = SerialDevice;
    master.BaudIndex = BaudIndex;
    master.DataBitsCode = DataBitsCode;
    master.TimeoutMs = TimeoutMs;
    master.ParityCode = ParityCode;
    master.StopBitsCode = StopBitsCode;
}

SearchButtons buttonsFor(SearchState state)
{
    switch (state) {
    case SearchState::Idle:
        return {true, false, false};
    case SearchState::Scanning:
        return {false, true, false};
    case SearchState::Stopped:
        return {true, false, true};
    }
    // Reached only for a value outside the enum; every button is then disabled.
    return {};
}

// --- The scan ---------------------------------------------------------------------------------

StationSearch::StationSearch(CoreContext &ctx, QObject *parent) : QObject(parent), m_ctx(ctx) {}

StationSearch::~StationSearch()
{
    // Closing here means no result of this master reaches a destroyed object.
    closeMaster();
}

bool StationSearch::cmdSearch_Click(const SearchChoice &choice)
{
    closeMaster();
    setState(SearchState::Scanning);
    // The last scan's settings are the base, so a baud or parity without a match keeps what the
    // previous scan used.
    m_settings = ScanSettings::fromChoice(choice, m_settings);
    m_found.clear();
    m_lineEchoes = false;
    emit listCleared();

    QString problem;
    if (choice.portName.isEmpty()) {
        problem = QStringLiteral("Choose a serial port in the main window first.");
    } else if (m_settings.SerialDevice.isEmpty()) {
        problem = QStringLiteral("The serial port ") + choice.portName
                  + QStringLiteral(" is not a name of a device.");
    } else {
        // The old master was detached by closeMaster above, and assigning the new one destroys it.
        m_mbRTU = std::make_unique<modbus::ModbusMaster>();
        m_settings.applyTo(*m_mbRTU);
        // The limit can only shorten the wait: a table time-out of 600 ms with a limit of 50 gives
        // 50.
        if (m_timeoutLimitMs > 0)
            m_mbRTU->TimeoutMs = std::min(m_mbRTU->TimeoutMs, m_timeoutLimitMs);
        connect(m_mbRTU.get(), &modbus::ModbusMaster::ResultOk, this, &StationSearch::mbRTU_ResultOk);
        connect(m_mbRTU.get(), &modbus::ModbusMaster::ResultError, this, &StationSearch::mbRTU_ResultError);
        if (!m_mbRTU->OpenLink())
            problem = QStringLiteral("The serial port ") + m_settings.SerialDevice
                      + QStringLiteral(" cannot be opened.");
    }
    if (!problem.isEmpty()) {
        // The state goes from Scanning back to Idle, so stateChanged fires twice for a failed
        // start.
        closeMaster();
        setState(SearchState::Idle);
        m_ctx.platform.prompter.plain(problem);
        return false;
    }
    // askNext increments first, so the first id asked is kFirstId.
    m_askedId = kFirstId - 1;
    askNext();
    return true;
}

void StationSearch::askNext()
{
    // A scan that was stopped, cancelled or never opened sends nothing.
    if (m_state != SearchState::Scanning || !m_mbRTU)
        return;
    // After the last id the search stays as it is until Stop.
    if (m_askedId >= kLastId)
        return;
    ++m_askedId;
    m_mbRTU->Tag = QString::number(m_askedId);
    m_mbRTU->DefineReadInputRegisters(kScanHandle, m_askedId, kProbeRegister, 1, 1000);
    // The handlers ignore every result while this flag is false.
    m_awaiting = true;
    m_mbRTU->RunRequest(kScanHandle);
    emit idAsked(m_askedId);
}

void StationSearch::mbRTU_ResultOk(int handle)
{
    // Results of other handles, and any second result for the same id, are dropped.
    if (handle != kScanHandle || !m_awaiting)
        return;
    m_awaiting = false;
    m_mbRTU->Tag = kIdle;
    // The echo flag only ever turns on: a single echoed request marks the whole scan.
    m_lineEchoes = m_lineEchoes || m_mbRTU->LineEchoes();
    m_found.append(m_askedId);
    emit idFound(m_askedId);
    askNext();
}

void StationSearch::mbRTU_ResultError(int handle, int code)
{
    if (handle != kScanHandle || !m_awaiting)
        return;
    m_awaiting = false;
    m_mbRTU->Tag = kIdle;
    m_lineEchoes = m_lineEchoes || m_mbRTU->LineEchoes();
    // Other error codes, such as no answer, count as an absent station, and the scan moves on.
    if (code == modbus::LinkFailedError || code == modbus::LinkClosedError) {
        // The port is gone: every later id would fail at once and be taken for absent.
        const int id = m_askedId;
        closeMaster();
        setState(SearchState::Stopped);
        m_ctx.platform.prompter.plain(QStringLiteral("The serial port %1 failed while station %2 was asked. "
                                                     "The search has stopped.")
                                          .arg(m_settings.SerialDevice)
                                          .arg(id));
        return;
    }
    askNext();
}

void StationSearch::cmdStop_Click()
{
    closeMaster();
    setState(SearchState::Stopped);
}

void StationSearch::cancel()
{
    closeMaster();
    // Idle and Stopped are left as they are, so cancelling never unlocks Connect.
    if (m_state == SearchState::Scanning)
        setState(SearchState::Stopped);
}

void StationSearch::closeMaster()
{
    // The flag is cleared even without a master, so a later stray result is ignored.
    m_awaiting = false;
    if (!m_mbRTU)
        return;
    // Results of the closed link must not reach this scan or the next one.
    m_mbRTU->disconnect(this);
    m_mbRTU->StopRequest(kScanHandle);
    m_mbRTU->Tag = kIdle;
    m_mbRTU->CloseLink();
}

void StationSearch::setState(SearchState state)
{
    // Setting the same state emits nothing.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

bool StationSearch::prepareConnect(std::optional<int> selectedId, const SearchIndexes &indexes)
{
    if (!selectedId) {
        m_ctx.platform.prompter.plain(
            m_ctx.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Please_Select_An_ID_First")));
        return false;
    }
    // The indexes are saved before the main master is touched, so a failed write leaves that
    // master unchanged.
    if (!writeSearchIndexes(m_ctx.iniConfig, indexes)) {
        m_ctx.platform.prompter.plain(QStringLiteral("MRTU connecting. ") + m_ctx.iniConfig.lastError());
        return false;
    }
    ScanSettings main = m_settings;
    // This uses the table's time-out, not the capped one: 400 ms × 20 gives 8000 ms.
    main.TimeoutMs = m_settings.TimeoutMs * kMainTimeoutFactor;
    main.applyTo(m_ctx.mbRTU);
    m_ctx.mbRTU.LineEchoKnown = m_lineEchoes;
    return true;
}

} // namespace rigwell::link_serial
