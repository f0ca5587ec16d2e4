/*
 * Lays out the rows of the four mapping tables and of the summary from a ControllerState whose
 * starts and counts an AddressLayout has just filled. buildIoTableRows walks the slots in order.
 * For each present slot, addSlotRows has a SlotRows helper append its DI, DO, AI and AO rows, then
 * its summary row. addTrailingRows then appends the DI counters, the update-time registers, the
 * reset coil and the on-line bits. Rows appear in the order they are added, so this call order is
 * the table order. Every row passes through settleAddress, which removes the address of any row at
 * or past the layout's unknown gap in its area.
 */
#include "core/io_tables/io_table_rows.h"

#include <QStringList>

namespace rigwell::io_tables {

using catalogue::diCounterChannels;
using catalogue::kCounterModeCode;
using state::ControllerState;

namespace {

// Text for a cell with nothing to show; used for channels, point counts and the addresses of empty
// areas.
const QString kNone = QStringLiteral("-");

using Gaps = std::array<std::optional<catalogue::LayoutGap>, catalogue::kMapAreas>;

const std::optional<catalogue::LayoutGap> &gapOf(const Gaps &gaps, IoTable table)
{
    // The gaps are indexed by the table's enum value, so IoTable's order must match the layout's
    // areas.
    return gaps[std::size_t(table)];
}

// A row the map places where it does not know the point: no address, and why.
void settleAddress(IoTableRow &row, const Gaps &gaps, IoTable table)
{
    const std::optional<catalogue::LayoutGap> &gap = gapOf(gaps, table);
    // Only rows at or after the gap's first offset lose their address. For example, with a gap
    // from 120, offset 119 keeps its label, while offset 125 becomes -1 with the reason in
    // NoAddress.
    if (!gap || row.offset < gap->from)
        return;
    row.offset = -1;
    row.AddressLabel.clear();
    row.NoAddress = gap->reason();
    row.Mark = ValueMark::NoAddress;
}

// The one row a slot shows in a table where the value that counts its points is not known.
IoTableRow unknownPointsRow(const QString &module, int slot, const catalogue::LayoutGap &gap)
{
    IoTableRow row;
    row.offset = -1;
    row.Module = module;
    row.Slot = QString::number(slot);
    row.Channel = kNone;
    row.NoAddress = gap.reason();
    // The comment is the reason with its first character upper-cased; an empty reason gives an
    // empty comment.
    row.Comment = row.NoAddress.left(1).toUpper() + row.NoAddress.mid(1);
    row.Mark = ValueMark::NoAddress;
    return row;
}

// The summary's address cell of points from `start`: "-" for none, blank where the map does not
// know them.
QString addressCell(const Gaps &gaps, IoTable table, int start, int count)
{
    // A count of zero or less shows "-" before the gap is consulted, so an empty area never shows
    // a blank.
    if (count <= 0)
        return kNone;
    const std::optional<catalogue::LayoutGap> &gap = gapOf(gaps, table);
    return gap && start >= gap->from ? QString() : AddressLabel(start);
}

// Models on which range code 07 is a 4 to 20 mA input, shown with the text of code 31.
bool shows07As31(const QString &model)
{
    static const QStringList models{
        QStringLiteral("34017RC"), QStringLiteral("34017D"), QStringLiteral("34017D-SE"),
        QStringLiteral("34017Z"),  QStringLiteral("34017"),  QStringLiteral("34017R"),
        QStringLiteral("34019Z"),  QStringLiteral("34019"),  QStringLiteral("34019R"),
        QStringLiteral("34026P"),  QStringLiteral("34H17")};
    // Only an exact match counts; a model not in the list keeps code 07's own text.
    return models.contains(model);
}

bool isCounterModule(const QString &model)
{
    return model == QLatin1String("3580") || model == QLatin1String("3584")
           || model == QLatin1String("34084");
}

// The encoder modules, as the pattern "359?" names them.
bool isEncoderModule(const QString &model)
{
    // The name must be exactly four characters, so "3593" matches but "35930" and "359" do not.
    return model.size() == 4 && model.startsWith(QLatin1String("359"));
}

// Counter channel names: A0, B0, A1, B1 ... for channels 0 to 7; a pair is "A0/B0".
QString counterChannelName(int ch)
{
    // Even channels are A and odd channels B, both numbered by pair: channel 5 gives "B2".
    return QLatin1Char(ch % 2 == 0 ? 'A' : 'B') + QString::number(ch / 2);
}
QString counterPairName(int ch)
{
    // Both halves use ch / 2, so channels 4 and 5 both give "A2/B2".
    return QStringLiteral("A%1/B%1").arg(ch / 2);
}
// In these modes two channels form one counter; doRows and aiRows skip the odd partner of each
// pair.
bool isPairMode(int mode) { return mode == 0 || mode == 1 || mode == 4; }

QString pairClearComment(int mode, int ch)
{
    // The clear coil belongs to the pair, so only the even channel names it.
    if (ch % 2 != 0)
        return QString();
    const char *kind = mode == 0 ? "(Pulse/Dir)" : mode == 1 ? "(Up/Down)" : "(A/B Phase)";
    return QStringLiteral("1=Clear ") + counterPairName(ch) + QLatin1Char(' ') + QLatin1String(kind);
}

QString counterComment(const QString &model, int mode, int ch)
{
    // Modes 0, 1 and 4 describe the pair on its even channel, and modes 2 and 3 describe one
    // channel each; any other mode gets an empty comment.
    switch (mode) {
    case 0:
    case 1:
    case 4: {
        if (ch % 2 != 0)
            return QString();
        const char *kind = mode == 0   ? "(Pulse/Direction Counter)"
                           : mode == 1 ? "(Up/Down Counter)"
                                       : "(A/B Phase)";
        return QStringLiteral("[80] ") + counterPairName(ch) + QStringLiteral("  ")
               + QLatin1String(kind)
               + QStringLiteral("   (32 Bits: +2147483647 ~ -2147483648) Mode ")
               + QString::number(mode);
    }
    case 2:
        return QStringLiteral("[80] ") + counterChannelName(ch) + QStringLiteral("  (Frequency) ")
               + (model == QLatin1String("3580") ? QStringLiteral("(32 Bits: 450000 ~ 0) Mode 2")
                                                 : QStringLiteral("(32 Bits: 1M ~ 0) Mode 2"));
    case 3:
        return QStringLiteral("[80] ") + counterChannelName(ch)
               + QStringLiteral("  (Up Counter)   (32 Bits: 4294967295 ~0) Mode 3");
    default:
        return QString();
    }
}

const char *const kAxisNames[3] = {"X", "Y", "Z"};

QString axisModeComment(bool model3593, int mode)
{
    // 3593 numbers its modes 1 to 3, while the other encoders use 0x00, 0x10 and 0x20; any other
    // code has no comment.
    if (model3593) {
        switch (mode) {
        case 1: return QStringLiteral("[93] CW-CCW mode");
        case 2: return QStringLiteral("[93] Pulse-Direction mode");
        case 3: return QStringLiteral("[93] Quadrant mode");
        default: return QString();
        }
    }
    switch (mode) {
    case 0x00: return QStringLiteral("[90] Quadrant mode");
    case 0x10: return QStringLiteral("[90] CW-CCW mode");
    case 0x20: return QStringLiteral("[90] Pulse-Direction mode");
    default: return QString();
    }
}

// Adds the rows of one slot with its Module and Slot cells.
class SlotRows
{
public:
    // Holds references to its arguments and to the slot's ModuleName entry, so it must not outlive
    // the state, the tables or the gaps it was built from. m_module adds the "Q-" prefix.
    SlotRows(IoTables &tables, const ControllerState &s, const RangeTexts &rangeText, const Gaps &gaps, int slot)
        : m_tables(tables), m_s(s), m_rangeText(rangeText), m_gaps(gaps), m_slot(slot),
          m_model(s.ModuleName[std::size_t(slot)]),
          m_module(QStringLiteral("Q-") + m_model)
    {
    }

    // `rangeChannel`: the slot's range-code channel the row's Value is shown with, if any.
    void add(IoTable table, int offset, int channel, const QString &comment, int rangeChannel = -1)
    {
        // Value, Tag and Description start empty.
        IoTableRow row{offset, AddressLabel(offset), m_module, QString::number(m_slot), QString::number(channel),
                       QString(), comment, QString(), QString(), {}};
        // The range slot and channel are recorded only for a channel within the slot's range
        // codes; otherwise the row keeps its defaults.
        if (rangeChannel >= 0 && rangeChannel < state::kRangeCodesPerSlot) {
            row.RangeSlot = m_slot;
            row.RangeChannel = rangeChannel;
        }
        // settleAddress runs before the row is added, so a row past the gap enters the table
        // already without an address.
        settleAddress(row, m_gaps, table);
        m_tables.addRow(table, std::move(row));
    }
    // Whether this slot holds the value that `table`'s layout does not know: its points there
    // are one row saying why.
    bool countsUnknown(IoTable table) const
    {
        const std::optional<catalogue::LayoutGap> &gap = gapOf(m_gaps, table);
        // A trailing gap belongs to the rows after all slots, so it never replaces a slot's
        // points.
        return gap && !gap->trailing && gap->slot == m_slot;
    }
    void addUnknownPoints(IoTable table)
    {
        // Dereferences the gap without checking; addSlotRows calls this only after countsUnknown
        // returned true.
        m_tables.addRow(table, unknownPointsRow(m_module, m_slot, *gapOf(m_gaps, table)));
    }

    // Nothing when no read stored the channel's code.
    std::optional<int> rangeCode(int ch) const
    {
        if (ch < 0 || ch >= state::kRangeCodesPerSlot)
            return 0;
        // An unread code stays empty through map, so a comparison such as code == 0x07 is false
        // for it.
        return m_s.SlotRec[std::size_t(m_slot)].RangeCode[std::size_t(ch)].map([](state::Integer code) { return int(code); });
    }
    // A code not known has no text: the comment stays empty, never that of an old or 0 code.
    QString range(std::optional<int> code) const { return code ? rangeComment(m_rangeText, *code) : QString(); }

    void diRows();
    void doRows();
    void aiRows();
    void aoRows();
    void summaryRow();

private:
    // A value no read stored lays out no row of its own.
    int enabled(int ch) const { return m_s.ChannelEnable[std::size_t(m_slot)][std::size_t(ch)].valueOr(0); }
    // An unread axis mode reads as -1, which diRows treats as having no index input.
    int axisMode(int axis) const { return m_s.AxisMode[std::size_t(m_slot)][std::size_t(axis)].valueOr(-1); }
    // An unread channel mode reads as 0, which the counter loops treat as a pair mode.
    int channelMode(int ch) const { return m_s.ChannelMode[std::size_t(m_slot)][std::size_t(ch)].valueOr(0); }
    int start(const state::PerSlot<state::Integer> &starts) const { return starts[std::size_t(m_slot)]; }
    int count(const state::PerSlot<state::Integer> &counts) const { return counts[std::size_t(m_slot)]; }

    IoTables &m_tables;
    const ControllerState &m_s;
    const RangeTexts &m_rangeText;
    const Gaps &m_gaps;
    int m_slot;
    const QString &m_model;
    QString m_module;
};

void SlotRows::diRows()
{
    const int base = start(m_s.DIStart);
    if (isEncoderModule(m_model)) {
        int k = 0;
        // Encoders get one index input per axis that is enabled and has a known mode, packed on
        // consecutive offsets. For example, enabled axes 0 and 2 give offsets base and base+1 with
        // channels 0 and 2.
        for (int axis = 0; axis < 3; ++axis) {
            if (enabled(axis) != 0 && axisMode(axis) >= 0)
                add(IoTable::DI, base + k++, axis,
                    QStringLiteral("Index of %1-axis").arg(QLatin1String(kAxisNames[axis])));
        }
        return;
    }
    // Other modules get one digital input per counted point.
    for (int ch = 0; ch < count(m_s.DICount); ++ch)
        add(IoTable::DI, base + ch, ch, QStringLiteral("[40]Digital Module"));
}

void SlotRows::doRows()
{
    const int base = start(m_s.DOStart);
    const int points = count(m_s.DOCount);
    if (isCounterModule(m_model)) {
        int k = 0;
        // Each counter gets one clear coil: a pair mode takes one coil for both channels, mode 3
        // one per channel, and mode 2 none. For example, modes 0, 0, 3, 2 on channels 0..3 give
        // base (A0/B0) and base+1 (A1). The loop covers eight channels whatever DOCount holds.
        for (int ch = 0; ch < 8; ++ch) {
            const int mode = channelMode(ch);
            if (isPairMode(mode)) {
                add(IoTable::DO, base + k++, ch, pairClearComment(mode, ch));
                // Skips the pair's odd partner, which shares the coil.
                ++ch;
            } else if (mode == 3) {
                add(IoTable::DO, base + k++, ch,
                    QStringLiteral("1=Clear ") + counterChannelName(ch) + QStringLiteral(" (Up)"));
            }
        }
    } else if (isEncoderModule(m_model)) {
        int k = 0;
        for (int axis = 0; axis < 3; ++axis) {
            // One reset coil per enabled axis, without checking the mode, so an axis can have a
            // coil but no index input.
            if (enabled(axis) != 0)
                add(IoTable::DO, base + k++, axis,
                    QStringLiteral("1=Reset %1-axis").arg(QLatin1String(kAxisNames[axis])));
        }
    } else if (m_model == QLatin1String("3550")) {
        // 3550's outputs are numbered after its inputs: with 8 DI points, the DO channels start at
        // 8.
        for (int ch = 0; ch < points; ++ch)
            add(IoTable::DO, base + ch, count(m_s.DICount) + ch, QStringLiteral("[40]Digital module"));
    } else if (m_model == QLatin1String("34082")) {
        add(IoTable::DO, base, 0, QStringLiteral("[40]Digital Output"));
        add(IoTable::DO, base + 1, 1, QStringLiteral("[40]Digital Output"));
        // The two clear coils are added only when channel 0's code is the counter mode; an unread
        // code never matches.
        if (rangeCode(0) == kCounterModeCode) {
            add(IoTable::DO, base + 2, 0, QStringLiteral("Clear Counter"));
            add(IoTable::DO, base + 3, 1, QStringLiteral("Clear Counter"));
        }
    } else if (m_model == QLatin1String("3588")) {
        for (int ch = 0; ch < points; ++ch)
            add(IoTable::DO, base + ch, ch, QStringLiteral("[88]Start/Stop PWM"));
    } else {
        for (int ch = 0; ch < points; ++ch)
            add(IoTable::DO, base + ch, ch, QStringLiteral("[40]Digital module"));
    }
}

void SlotRows::aiRows()
{
    const int base = start(m_s.AIStart);
    const int points = count(m_s.AICount);
    if (isCounterModule(m_model)) {
        int k = 0;
        // Each counter holds two registers, so counter k starts at base + 2k. For example, modes
        // 0, 0, 2, 7, 3 on channels 0..4 place channel 0 at base (skipping 1) and channel 2 at
        // base+2. Channel 3 lands at base+4 without advancing k, so channel 4 also lands at
        // base+4.
        for (int ch = 0; ch < 8; ++ch) {
            const int mode = channelMode(ch);
            // A channel with a mode the module does not know still gets its row, on the offset
            // the next counter takes.
            add(IoTable::AI, base + 2 * k, ch, counterComment(m_model, mode, ch));
            if (isPairMode(mode)) {
                ++k;
                ++ch;
            } else if (mode == 2 || mode == 3) {
                ++k;
            }
        }
    } else if (isEncoderModule(m_model)) {
        const bool model3593 = m_model == QLatin1String("3593");
        int k = 0;
        for (int axis = 0; axis < 3; ++axis) {
            if (enabled(axis) == 0)
                continue;
            // Under 3593 each enabled axis takes two registers, under the other encoders one;
            // disabled axes take no offset.
            add(IoTable::AI, base + (model3593 ? 2 * k : k), axis, axisModeComment(model3593, axisMode(axis)));
            ++k;
        }
    } else if (m_model == QLatin1String("34082")) {
        // 34082 inputs take two registers each and carry their range-code channel.
        for (int ch = 0; ch < points; ++ch)
            add(IoTable::AI, base + 2 * ch, ch, range(rangeCode(ch)), ch);
    } else {
        // Only listed models show code 07 with the text of 0x31, behind an "[07]" prefix; an
        // unread code gets no comment.
        const bool mA = shows07As31(m_model);
        for (int ch = 0; ch < points; ++ch) {
            const std::optional<int> code = rangeCode(ch);
            add(IoTable::AI, base + ch, ch,
                mA && code == 0x07 ? QStringLiteral("[07] ") + m_rangeText[0x31] : range(code), ch);
        }
    }
}

void SlotRows::aoRows()
{
    const int base = start(m_s.AOStart);
    const int points = count(m_s.AOCount);
    if (m_model == QLatin1String("3588")) {
        for (int ch = 0; ch < points; ++ch) {
            const std::optional<int> code = rangeCode(ch);
            // 3588 pulse settings take two registers per channel. A nonzero code means continuous,
            // zero means burst count, and an unread code leaves the comment empty.
            add(IoTable::AO, base + 2 * ch, ch,
                !code        ? QString()
                : *code != 0 ? QStringLiteral("[01] Continous (32 Bits: 0 ~ 500000)")
                             : QStringLiteral("[00] Burst Count (32 Bits: 0 ~ 500000)"),
                ch);
        }
        // Eight duty-cycle registers follow from base+16, whatever the AO count.
        for (int ch = 0; ch < 8; ++ch)
            add(IoTable::AO, base + 16 + ch, ch, QStringLiteral("[00] Duty cycle (0~99)"));
    } else if (m_model == QLatin1String("34016")) {
        // 34016 shows a fixed range text and records no range channel.
        for (int ch = 0; ch < points; ++ch)
            add(IoTable::AO, base + ch, ch, QStringLiteral("[32] 0~10V"));
    } else {
        // The mixed modules keep the codes of their six AI channels first.
        const bool mixed = m_model == QLatin1String("3526") || m_model == QLatin1String("34026P");
        for (int ch = 0; ch < points; ++ch)
            add(IoTable::AO, base + ch, ch, range(rangeCode(mixed ? ch + 6 : ch)), mixed ? ch + 6 : ch);
    }
}

// A count of zero or less shows "-".
QString pointsCell(int count) { return count > 0 ? QString::number(count) : kNone; }

void SlotRows::summaryRow()
{
    const std::size_t i = std::size_t(m_slot);
    // Cells 0 and 1 hold the slot and the module; the other cells keep their defaults until the
    // loop fills them.
    SummaryRow row{QString::number(m_slot), m_module};
    const std::pair<const state::PerSlot<state::Integer> *, const state::PerSlot<state::Integer> *> areas[] = {
        {&m_s.DIStart, &m_s.DICount}, {&m_s.DOStart, &m_s.DOCount}, {&m_s.AIStart, &m_s.AICount},
        {&m_s.AOStart, &m_s.AOCount}};
    for (IoTable table : kIoTables) {
        const auto [starts, counts] = areas[std::size_t(table)];
        // Each area fills an address cell and a points cell from column 2 + 2 * table. For
        // example, AI, third in areas, fills cells 6 and 7, in the same order as the summary
        // headers.
        const std::size_t cell = 2 + 2 * std::size_t(table);
        // The points of an area whose count is not known are neither placed nor counted.
        if (countsUnknown(table))
            continue;
        // An address at or past the gap comes out blank while its point count still shows.
        row[cell] = addressCell(m_gaps, table, (*starts)[i], (*counts)[i]);
        row[cell + 1] = pointsCell((*counts)[i]);
    }
    m_tables.addSummaryRow(std::move(row));
}

// Works like SlotRows::add, but takes the module, slot and channel texts as given, for rows that
// belong to no slot; it sets no range channel.
IoTableRow fixedRow(const Gaps &gaps, IoTable table, int offset, const QString &module, const QString &slot,
                    const QString &channel, const QString &comment)
{
    IoTableRow row{offset, AddressLabel(offset), module, slot, channel, QString(), comment, QString(), QString(), {}};
    settleAddress(row, gaps, table);
    return row;
}

} // namespace

void addSlotRows(IoTables &tables, const ControllerState &s, const RangeTexts &rangeText,
                 const catalogue::AddressLayout &layout, int slot)
{
    // An unused or absent slot adds no rows and no summary row.
    if (!s.isUsedSlot(slot) || !s.SlotPresent[std::size_t(slot)])
        return;
    SlotRows rows(tables, s, rangeText, layout.unknown, slot);
    const std::size_t i = std::size_t(slot);
    // Indexed by the table's enum value, so the order DI, DO, AI, AO must match kIoTables and the
    // areas in summaryRow.
    const std::pair<int, void (SlotRows::*)()> kinds[] = {
        {s.DICount[i], &SlotRows::diRows}, {s.DOCount[i], &SlotRows::doRows},
        {s.AICount[i], &SlotRows::aiRows}, {s.AOCount[i], &SlotRows::aoRows}};
    for (IoTable table : kIoTables) {
        const auto [count, build] = kinds[std::size_t(table)];
        // A slot holding the unknown value shows the reason row even when its count is 0; a known
        // count of 0 adds nothing.
        if (rows.countsUnknown(table))
            rows.addUnknownPoints(table);
        else if (count > 0)
            (rows.*build)();
    }
    // Every present slot gets a summary row, even when all its counts are zero.
    rows.summaryRow();
}

void addTrailingRows(IoTables &tables, const ControllerState &s, const catalogue::AddressLayout &layout)
{
    // Clamped to kSlotCount, so a larger TotalSlot never indexes past the state's per-slot arrays.
    const int slotCount = std::min<int>(s.TotalSlot, state::kSlotCount);

    // DI counters: one clear coil and one counter register each, in slot and channel order.
    if (s.ModbusLibVersionNum >= state::version::kModbusDiCountersAndFreeze) {
        // placed numbers the counters across all slots, so each counter's coil and register sit at
        // the same distance from doBase and aiBase. For example, slot 1 counting channels 0 and 3
        // and slot 4 counting channel 2 give coils doBase, doBase+1 and doBase+2. Slot 4's summary
        // then shows doBase+2 with 1 point.
        int placed = 0;
        for (int slot = 0; slot < slotCount; ++slot) {
            const std::vector<int> channels = diCounterChannels(s, slot);
            const QString module = QStringLiteral("Q-") + s.ModuleName[std::size_t(slot)];
            const QString slotText = QString::number(slot);
            if (layout.unknownDiCounters && layout.unknownDiCounters->slot == slot) {
                // Which channels count is not known: one row in each table says why.
                for (IoTable table : {IoTable::DO, IoTable::AI})
                    tables.addRow(table, unknownPointsRow(module, slot, *layout.unknownDiCounters));
                // This summary row marks DI and AO as "-" and leaves the DO and AI cells blank.
                tables.addSummaryRow(SummaryRow{slotText, module, kNone, kNone, QString(), QString(), QString(),
                                                QString(), kNone, kNone});
                // placed still advances by the channels diCounterChannels returned, so the slots
                // after it keep the same offsets.
                placed += int(channels.size());
                continue;
            }
            if (channels.empty())
                continue;
            const int first = placed;
            for (int ch : channels) {
                const QString channel = QString::number(ch);
                tables.addRow(IoTable::DO, fixedRow(layout.unknown, IoTable::DO, layout.doBase + placed, module, slotText, channel,
                                                    QStringLiteral("Clear Counter")));
                tables.addRow(IoTable::AI, fixedRow(layout.unknown, IoTable::AI, layout.aiBase + placed, module, slotText, channel,
                                                    QStringLiteral("[40] Low Speed Counter")));
                ++placed;
            }
            const QString points = QString::number(channels.size());
            // The DO and AI cells each show the address of the slot's first counter, with the
            // number of counting channels as points.
            tables.addSummaryRow(SummaryRow{slotText, module, kNone, kNone,
                                            addressCell(layout.unknown, IoTable::DO, layout.doBase + first, 1), points,
                                            addressCell(layout.unknown, IoTable::AI, layout.aiBase + first, 1), points, kNone, kNone});
        }
    }

    const QString all = QStringLiteral("ALL");
    static const char *const updateTimes[3] = {"I/O Update Time(Current)", "I/O Update Time(Max.)",
                                               "I/O Update Time(Min.)"};
    // Three AI registers at updateTimeAi, +1 and +2 hold the current, maximum and minimum update
    // times.
    for (int i = 0; i < 3; ++i)
        tables.addRow(IoTable::AI, fixedRow(layout.unknown, IoTable::AI, layout.updateTimeAi + i, QLatin1String(updateTimes[i]), all,
                                            kNone, QStringLiteral("ms")));
    tables.addRow(IoTable::DO, fixedRow(layout.unknown, IoTable::DO, layout.resetCoil, QStringLiteral("Reset I/O update time"), all,
                                        kNone, QStringLiteral("1=Reset I/O update time.")));

    if (layout.onlineBits) {
        for (int slot = 0; slot < slotCount; ++slot) {
            const std::size_t i = std::size_t(slot);
            // One on-line bit per slot at DITotal + slot, whether the slot is present or not; an
            // absent slot shows "-" as its module.
            tables.addRow(IoTable::DI,
                          fixedRow(layout.unknown, IoTable::DI, s.DITotal + slot,
                                   s.SlotPresent[i] ? QStringLiteral("Q-") + s.ModuleName[i] : kNone,
                                   QString::number(slot), QStringLiteral("All"),
                                   QStringLiteral("On Line =1 / Off Line =0")));
        }
        // The Status row counts TotalSlot as stored, while the rows above stop at slotCount.
        tables.addSummaryRow(SummaryRow{all, QStringLiteral("Status"), addressCell(layout.unknown, IoTable::DI, s.DITotal, 1),
                                        QString::number(s.TotalSlot), kNone, kNone, kNone, kNone, kNone,
                                        kNone});
    }
}

void buildIoTableRows(IoTables &tables, const ControllerState &s, const RangeTexts &rangeText,
                      const catalogue::AddressLayout &layout)
{
    // All slot rows come first and the trailing rows after them, in every table.
    const int slotCount = std::min<int>(s.TotalSlot, state::kSlotCount);
    for (int slot = 0; slot < slotCount; ++slot)
        addSlotRows(tables, s, rangeText, layout, slot);
    addTrailingRows(tables, s, layout);
}

} // namespace rigwell::io_tables
