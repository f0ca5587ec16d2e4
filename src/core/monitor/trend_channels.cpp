/*
 * Builds the trend window's channel list from the I/O tables and keeps the three selectors (kind,
 * address, track) in step. Form_Load lists the kinds that have addressable rows. Choosing a kind
 * refills the address and track lists and selects the first address, which emits selectorsChanged
 * and draws a random colour for the next channel. cmdAdd_Click checks the selected texts, records
 * a TrendChannel, starts monitoring and the sampling timer when needed, then moves the selectors
 * on to the next address or kind. selectChannel stores one channel in m_scopeChannel, and the
 * channel dialog's reads and writes go to that channel.
 */
#include "core/monitor/trend_channels.h"

#include <algorithm>

#include "core/app/core_context.h"
#include "core/monitor/monitor_commands.h"
#include "core/monitor/output_writes.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>

namespace rigwell::monitor {

using io_tables::IoTable;
using io_tables::IoTableRow;

namespace {
constexpr int kDigitalTracks = 3; // "2", "3", "4"

bool isDigital(IoTable table) { return table == IoTable::DI || table == IoTable::DO; }
} // namespace

std::optional<double> trendNumber(const QString &text)
{
    // Only the leading match counts, so "12.5 bar" reads 12.5 and "  -3e2x" reads -300, while
    // "abc" or ".e5" reads nothing.
    static const QRegularExpression leading(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = leading.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = m.captured(1).toDouble(&ok);
    // A match that overflows a double, such as "1e999", is refused here, so callers only ever get
    // a finite number.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

TrendChannelButtons channelButtons(IoTable kind)
{
    // Off/On/Inverse shown for both digital kinds, usable for DO; Set for both analog kinds,
    // usable for AO.
    static constexpr TrendChannelButtons table[] = {
        {true, false, false, false},
        {true, true, false, false},
        {false, false, true, false},
        {false, false, true, true},
    };
    // The table is indexed by int(kind), the same index selectChannel uses into kTrendKinds.
    return table[int(kind)];
}

TrendChannels::TrendChannels(CoreContext &ctx, const io_tables::IoTables &tables, MonitorCommands &commands,
                             OutputWrites &writes, std::function<double()> randomFraction, QObject *parent)
    : QObject(parent),
      m_ctx(ctx),
      m_tables(tables),
      m_commands(commands),
      m_writes(writes),
      m_randomFraction(std::move(randomFraction))
{
    // Without an injected source the colour draw uses Qt's global generator, whose generateDouble
    // gives [0, 1).
    if (!m_randomFraction)
        m_randomFraction = [] { return QRandomGenerator::global()->generateDouble(); };
}

std::vector<TrendChannels::Offered> TrendChannels::offeredRows(IoTable table) const
{
    const std::vector<IoTableRow> &rows = m_tables.rows(table);
    std::size_t count = rows.size();
    const state::ControllerState &s = m_ctx.state;
    // The module status rows close the DI table only where the library reads them.
    if (table == IoTable::DI && s.ModbusLibVersionNum >= state::version::kModbusCounter3580AndOnlineRows) {
        const std::size_t status = std::size_t(std::max<int>(s.TotalSlot, 0));
        // Example: 20 DI rows with TotalSlot 4 leave the first 16. A negative TotalSlot counts as
        // 0, and more slots than rows leave none.
        count = count > status ? count - status : 0;
    }
    std::vector<Offered> offered;
    offered.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        if (rows[i].hasAddress()) // no poll reads a row without address
            offered.push_back({rows[i].AddressLabel, rows[i].offset});
    return offered;
}

const TrendKind *TrendChannels::kindOf(const QString &entry) const
{
    for (const TrendKind &kind : kTrendKinds)
        if (entry == QLatin1String(kind.entry))
            return &kind;
    return nullptr;
}

void TrendChannels::Form_Load()
{
    // Everything is rebuilt, so calling Form_Load again drops any earlier choice and typed text.
    m_sel = {};
    m_offered.clear();
    for (const TrendKind &kind : kTrendKinds)
        if (!offeredRows(kind.table).empty())
            m_sel.kinds << QLatin1String(kind.entry);
    // Selecting the first kind emits selectorsChanged through cmbAddress_Click. With no kind
    // offered, the signal is sent here instead so the window still shows the empty lists.
    if (!m_sel.kinds.isEmpty())
        selectKind(0);
    else
        emit selectorsChanged();
}

void TrendChannels::selectKind(int index)
{
    // cmbIO_Click derives the index again from the text. An index outside the list gives an empty
    // text, which no kind matches, so every list is emptied and the kind becomes -1.
    m_sel.kind = index;
    cmbIO_Click(m_sel.kinds.value(index));
}

void TrendChannels::cmbIO_Click(const QString &text)
{
    m_sel.kind = int(m_sel.kinds.indexOf(text));
    m_sel.addresses.clear();
    m_sel.address = -1;
    m_sel.addressText.clear();
    m_sel.tracks.clear();
    m_sel.track = -1;
    m_sel.trackText.clear();
    // The dependent lists are reset before the lookup, so an unknown text leaves them empty rather
    // than stale.
    m_offered.clear();
    const TrendKind *kind = kindOf(text);
    if (kind)
        m_offered = offeredRows(kind->table);
    if (!m_offered.empty()) {
        for (const Offered &row : m_offered)
            m_sel.addresses << row.label;
        // kind is non-null here because m_offered is only filled when kindOf found the kind.
        if (isDigital(kind->table)) {
            for (int t = 0; t < kDigitalTracks; ++t)
                m_sel.tracks << QString::number(t + 2);
        } else {
            m_sel.tracks << QStringLiteral("1");
        }
        m_sel.track = 0;
        m_sel.trackText = m_sel.tracks.first();
        // Selecting the first address emits selectorsChanged and draws the colour; the return
        // skips the emit below so the signal is sent once.
        cmbAddress_Click(0);
        return;
    }
    emit selectorsChanged();
}

void TrendChannels::cmbAddress_Click(int index)
{
    // An index outside the list is ignored with no signal and no new colour.
    if (index < 0 || index >= m_sel.addresses.size())
        return;
    m_sel.address = index;
    m_sel.addressText = m_sel.addresses.at(index);
    emit selectorsChanged();
    // The fraction in [0, 1) scaled by 16777215 stays in 24 bits. For example, 0.5 gives
    // 8388607.5, which nearbyint rounds to 8388608 (0x800000) under the default rounding mode.
    setColour(TrendColour(std::nearbyint(m_randomFraction() * kTrendLargestColour)));
}

void TrendChannels::selectTrack(int index)
{
    if (index < 0 || index >= m_sel.tracks.size())
        return;
    m_sel.track = index;
    m_sel.trackText = m_sel.tracks.at(index);
    emit selectorsChanged();
}

// Typed text replaces only the shown text and emits nothing. addressOf then accepts the list entry
// only while the text still equals it.
void TrendChannels::setAddressText(const QString &text) { m_sel.addressText = text; }

void TrendChannels::setTrackText(const QString &text) { m_sel.trackText = text; }

void TrendChannels::setColour(TrendColour colour)
{
    m_colour = colour & kTrendLargestColour;
    emit colourChanged(m_colour);
}

TrendColour TrendChannels::askColour()
{
    // A dialog that returns no colour leaves m_dialogColour as it was, so the previous answer
    // comes back. Any answer is cut to 24 bits.
    if (const std::optional<quint32> chosen = m_ctx.platform.prompter.colour(m_dialogColour))
        m_dialogColour = *chosen & kTrendLargestColour;
    return m_dialogColour;
}

void TrendChannels::cmdColor_Click() { setColour(askColour()); }

std::optional<int> TrendChannels::addressOf(const TrendKind &kind) const
{
    // The entry chosen in the list, else the first offered row with the typed label.
    if (m_sel.address >= 0 && std::size_t(m_sel.address) < m_offered.size()
        && m_sel.addresses.value(m_sel.address) == m_sel.addressText)
        return m_offered[std::size_t(m_sel.address)].offset;
    // The fallback scans the kind's rows afresh, not m_offered, and the first row whose label
    // equals the text wins.
    for (const Offered &row : offeredRows(kind.table))
        if (row.label == m_sel.addressText)
            return row.offset;
    return std::nullopt;
}

TrendChannels::AddResult TrendChannels::cmdAdd_Click()
{
    // The full check comes first, so "full" is shown even when nothing is selected.
    if (channelCount() >= kMaxChannels) {
        m_ctx.platform.prompter.plain(QStringLiteral("full"));
        return AddResult::Full;
    }
    if (m_sel.addressText.isEmpty() || m_sel.trackText.isEmpty())
        return AddResult::Nothing;
    const TrendKind *kind = kindOf(m_sel.kinds.value(m_sel.kind));
    if (!kind)
        return AddResult::Nothing;
    const std::optional<int> address = addressOf(*kind);
    const std::optional<double> track = trendNumber(m_sel.trackText);
    // A typed address that is no row, or a track the chart does not have, is refused.
    if (!address) {
        m_ctx.reportStatus(QStringLiteral("Trend: %1 %2 is no address of the table; nothing was added.")
                               .arg(QLatin1String(kind->code), m_sel.addressText));
        return AddResult::Nothing;
    }
    // The track text is read by its leading number, so "3 (digital)" is track 3.
    if (!track || *track < 1 || *track > 4) {
        m_ctx.reportStatus(QStringLiteral("Trend: track %1 is not one of 1 to 4; nothing was added.").arg(m_sel.trackText));
        return AddResult::Nothing;
    }
    // Once the last address of the last kind is a channel the selectors stay on it: adding it
    // again would draw one channel twice.
    const bool known = std::any_of(m_channels.begin(), m_channels.end(), [&](const TrendChannel &c) {
        return c.kind == kind->table && c.address == *address;
    });
    if (known) {
        m_ctx.reportStatus(QStringLiteral("Trend: %1 %2 is already a channel; there is no further address to add.")
                               .arg(QLatin1String(kind->code), m_sel.addressText));
        return AddResult::AlreadyAdded;
    }

    // Its values come from the cyclic reads: none start inside another flow's wait.
    if (!m_commands.isMonitoring() && !m_commands.startMonitoring())
        return AddResult::Nothing;
    if (!m_commands.trendTimer().isEnabled())
        m_commands.trendTimer().setEnabled(true);

    TrendChannel channel;
    channel.kind = kind->table;
    channel.address = *address;
    channel.label = m_sel.addressText;
    channel.trackText = m_sel.trackText;
    // Track text "3" becomes chart track 2 and marks the channel digital; "1" becomes track 0,
    // analog.
    channel.track = int(*track) - 1;
    channel.digital = *track > 1;
    channel.colour = m_colour;
    channel.visible = true;
    m_channels.push_back(channel);
    // The push comes first, so channelCount() - 1 is the new channel's index and chart variable.
    emit channelAdded(channelCount() - 1);

    // The next channel: the next address with the next track, else the next kind.
    if (m_sel.address >= 0 && m_sel.address + 1 < m_sel.addresses.size()) {
        // The next address also gets a fresh random colour. Digital tracks cycle through their
        // three entries (the third goes back to the first); an analog kind has one track and stays
        // on it.
        cmbAddress_Click(m_sel.address + 1);
        if (!m_sel.tracks.isEmpty())
            selectTrack(m_sel.track + 1 < m_sel.tracks.size() ? m_sel.track + 1 : 0);
    } else if (m_sel.kind >= 0 && m_sel.kind + 1 < m_sel.kinds.size()) {
        // Past the last address the next kind is selected, which resets the address, track and
        // colour. On the last kind nothing moves, so the next Add reports AlreadyAdded.
        selectKind(m_sel.kind + 1);
    }
    return AddResult::Added;
}

void TrendChannels::cmdClear_Click()
{
    // The channels and their drawn history go with no way back: asked first, No the default.
    if (!m_channels.empty()
        && m_ctx.platform.prompter.question(QStringLiteral("Remove every channel of the trend and its history?"),
                                            QStringLiteral("Scope"), platform::MessageButtons::YesNoDefaultNo)
               != platform::MessageAnswer::Yes)
        return;
    // With no channels the question is skipped, but the timer is still stopped and cleared is
    // still emitted. The selectors are left as they were.
    m_commands.trendTimer().setEnabled(false);
    m_channels.clear();
    emit cleared();
}

std::optional<TrendChannelInfo> TrendChannels::selectChannel(int k)
{
    if (k < 0 || k >= channelCount())
        return std::nullopt;
    const TrendChannel &channel = m_channels[std::size_t(k)];
    // The scope channel is stored even when the row is not found, so the dialog's writes and
    // refresh still target it.
    m_scopeChannel = {int(channel.kind), channel.address};
    const int row = m_tables.findRowByOffset(channel.kind, channel.address);
    if (row < 0)
        return std::nullopt;
    TrendChannelInfo info;
    // Example: a DO channel at offset 123 gives "DO Address: 123".
    info.caption = QLatin1String(kTrendKinds[std::size_t(channel.kind)].code) + QStringLiteral(" Address: ")
                   + QString::number(channel.address);
    info.value = m_tables.rows(channel.kind)[std::size_t(row)].Value;
    info.buttons = channelButtons(channel.kind);
    return info;
}

std::optional<QString> TrendChannels::selectedChannelValue() const
{
    const auto kind = IoTable(m_scopeChannel[0]);
    if (kind == IoTable::AO)
        return std::nullopt;
    const int row = m_tables.findRowByOffset(kind, m_scopeChannel[1]);
    if (row < 0)
        return std::nullopt;
    // The row is looked up again on each call, so a row that has gone returns nothing.
    return m_tables.rows(kind)[std::size_t(row)].Value;
}

void TrendChannels::cmdSetDO_Click(int index, const QString &valueBox)
{
    float value = 0;
    switch (index) {
    case 0:
        value = 0;
        break;
    case 1:
        value = 1;
        break;
    case 2:
        // Inverse writes the opposite of the box's exact text: "1" writes 0 and "0" writes 1. Any
        // other text, including " 1", writes nothing.
        if (valueBox == QLatin1String("1"))
            value = 0;
        else if (valueBox == QLatin1String("0"))
            value = 1;
        else
            return;
        break;
    default:
        return;
    }
    // Each write goes to the kind code and offset that selectChannel stored last.
    m_writes.ModbusSetDOAOValue(m_scopeChannel[0], m_scopeChannel[1], value);
}

void TrendChannels::cmdSetValue_Click(const QString &valueBox)
{
    const std::optional<double> number = trendNumber(valueBox);
    if (!number)
        return;
    // The number is narrowed to float for the write, so "42.7V" writes 42.7 with float precision.
    float value = float(*number);
    m_writes.ModbusSetDOAOValue(m_scopeChannel[0], m_scopeChannel[1], value);
}

} // namespace rigwell::monitor
