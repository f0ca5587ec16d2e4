/*
 * Builds two exports of the address mapping from the controller state and the I/O tables: a
 * fixed-width text report and an ordered JSON document. Both walk the four tables in IoTable order
 * and take each table's fixed parts from kLayouts. They add safe and power-on values only for rows
 * that valueCell accepts, reading them through valueTexts. ExportMappingText rebuilds the mapping
 * before formatting, while ExportMappingJson uses the tables as they stand; both hand their bytes
 * to write, which replaces the file atomically and reports a failure to the status box.
 */
#include "core/files/mapping_export.h"

#include "core/app/core_context.h"
#include "core/io_tables/io_table_model.h"
#include "core/files/report_blocks.h"
#include "core/mapping/address_mapping.h"
#include "core/platform/text_files.h"
#include "core/state/controller_state.h"

#include <nlohmann/json.hpp>

#include <array>

namespace rigwell::files {

using io_tables::IoTable;
using io_tables::IoTableRow;
using io_tables::MappingColumns;
using Json = nlohmann::ordered_json;

namespace {

// Upper bounds valueCell applies to the channel: DO channels 0 to 31, AO channels 0 to 7 after the
// mixed-model shift.
constexpr int kDoChannels = 32;
constexpr int kAoChannels = 8;

// The report's fixed parts per table, in IoTable order.
struct TableLayout
{
    const char *headingTail;
    int ruleLength;
    int safeWidth;    // 0: no safe and power-on fields
    int powerOnWidth;
    const char *jsonKey;
    int firstAddress; // "address" of the first row in the JSON export
};
// The entries must follow IoTable order (DI, DO, AI, AO) because layoutOf indexes this array by
// the enum's value. Only DO and AO have nonzero value widths: 16 and 16 for DO, 20 and 24 for AO.
constexpr std::array<TableLayout, io_tables::kIoTableCount> kLayouts{{
    {"                              Tag                    Description", 160, 0, 0, "mapping_di", 10001},
    {"                              Safe Value      PowerOn Value    Tag                    Description", 180,
     16, 16, "mapping_do", 1},
    {"                              Tag                    Description", 160, 0, 0, "mapping_ai", 30001},
    {"                              Safe Value(Decimal) PowerOn Value(Decimal)   Tag                    "
     "Description",
     160, 20, 24, "mapping_ao", 40001},
}};

// No range check: the table must be one of the four kIoTables.
const TableLayout &layoutOf(IoTable table) { return kLayouts[std::size_t(table)]; }
bool hasValues(IoTable table) { return table == IoTable::DO || table == IoTable::AO; }

// The number a cell starts with (after blanks); 0 when it starts with none. Large numbers stop
// growing, so they only ever fail the range checks.
int leadingNumber(const QString &cell)
{
    // Only spaces are skipped, and then ASCII digits are read. Examples: "  12a" gives 12, while
    // "ALL" and "-" give 0. The clamp at 1000000 keeps value * 10 from overflowing int.
    int i = 0;
    while (i < cell.size() && cell[i] == u' ')
        ++i;
    int value = 0;
    // isDigit also accepts non-ASCII digits, so the code check below 128 keeps the subtraction of
    // '0' meaningful.
    for (; i < cell.size() && cell[i].isDigit() && cell[i].unicode() < 128; ++i)
        value = std::min(value * 10 + (cell[i].unicode() - '0'), 1000000);
    return value;
}

bool isMixedModel(const QString &model)
{
    return model == QLatin1String("3526") || model == QLatin1String("34026P");
}

// Safe and power-on value of a row as text (the raw signed value for AO, so 0xFFFF reads -1); an
// empty text for a value a failed read left unknown, so no reader takes it for the controller's.
std::pair<QString, QString> valueTexts(const state::ControllerState &s, IoTable table, ValueCell c)
{
    // text(true) reads the safe value and text(false) the power-on value, so the pair is returned
    // as {safe, powerOn}.
    const auto text = [&](bool safe) {
        const state::Known<state::Integer> v =
            table == IoTable::DO ? s.doValue(safe, c.slot, c.channel) : s.aoValue(safe, c.slot, c.channel);
        return v.known() ? QString::number(*v.value()) : QString();
    };
    return {text(true), text(false)};
}

std::string utf8(const QString &text) { return text.toStdString(); }

} // namespace

QStringList languageHeadings(const CoreContext &ctx)
{
    // Six texts are looked up in section SystemSettings, and two literal ones are appended, giving
    // eight headings in column order.
    static const char *const keys[] = {"Address", "Module", "Slot", "Channel", "Value", "Comment"};
    QStringList headings;
    for (const char *key : keys)
        headings << ctx.Lng_Getkey(QStringLiteral("SystemSettings"), QLatin1String(key));
    headings << QStringLiteral("Tag") << QStringLiteral("Description");
    return headings;
}

QStringList modelHeadings(const io_tables::IoTextTableModel &model)
{
    QStringList headings;
    for (int c = 0; c < model.columnCount(); ++c)
        headings << model.headerData(c, Qt::Horizontal).toString();
    return headings;
}

std::optional<ValueCell> valueCell(const state::ControllerState &s, IoTable table, const IoTableRow &row)
{
    if (!hasValues(table))
        return std::nullopt;
    // The one row that stands for a slot's points whose count the map does not know: no channel.
    if (!row.hasAddress() && row.Channel == QLatin1String("-") && row.Slot != QLatin1String("ALL"))
        return std::nullopt;
    // Example: Slot "3", Channel "5" gives {3, 5}, and Slot "ALL", Channel "-" gives {0, 0}, which
    // then passes both bounds.
    ValueCell c{leadingNumber(row.Slot), leadingNumber(row.Channel)};
    if (c.slot >= state::kMaxSlots)
        return std::nullopt;
    if (table == IoTable::DO)
        return c.channel < kDoChannels ? std::optional(c) : std::nullopt;
    // The AO values of the mixed models are kept from channel 6 on. Row channel 0 reads 6 and row
    // channel 1 reads 7, while row channel 2 becomes 8 and is rejected by the bound below.
    if (isMixedModel(s.ModuleName[std::size_t(c.slot)]))
        c.channel += 6;
    return c.channel < kAoChannels ? std::optional(c) : std::nullopt;
}

MappingExport::MappingExport(CoreContext &ctx, mapping::AddressMapping &mapping) : m_ctx(ctx), m_mapping(mapping) {}

QStringList MappingExport::headings(IoTable table) const
{
    // Padding up to MappingColumns::kCount keeps head[c] in range in reportLines when a heading
    // source returns fewer texts.
    QStringList h = m_headings ? m_headings(table) : languageHeadings(m_ctx);
    while (h.size() < MappingColumns::kCount)
        h << QString();
    return h;
}

QStringList MappingExport::reportLines() const
{
    const state::ControllerState &s = m_ctx.state;
    const io_tables::IoTables &tables = m_mapping.tables();
    const QDateTime now = m_ctx.platform.clock.now();

    QString caption = s.ControllerCaption;
    if (!s.ControllerAlias.isEmpty())
        caption += QStringLiteral("  Alias=") + s.ControllerAlias;
    // These are the twelve head lines of the report, blanks included. Then the summary block
    // follows, and one block for each table that has rows.
    QStringList lines{kReportTitle,
                      caption,
                      moduleLine(s),
                      QString(),
                      QStringLiteral("IP address: ") + platform::addressText(s.ConnectedAddress),
                      QString(),
                      QStringLiteral("Modbus firmware version: ") + m_ctx.session.ModbusLibVersionText,
                      QString(),
                      QStringLiteral("I/O scan lib version: ") + s.IOLibVersion,
                      QStringLiteral("Data: ") + shortDateText(now.date()),
                      QStringLiteral("Time: ") + longTimeText(now.time()),
                      QString()};
    lines << summaryBlock(tables.summary());

    // A table without rows produces no block at all, not even its title.
    for (IoTable table : io_tables::kIoTables) {
        const std::vector<IoTableRow> &rows = tables.rows(table);
        if (rows.empty())
            continue;
        const TableLayout &layout = layoutOf(table);
        const QStringList head = headings(table);
        QString heading;
        // Address through Comment give six headings of 16 characters each. The layout's tail then
        // adds the value, Tag and Description titles.
        for (int c = MappingColumns::Address; c <= MappingColumns::Comment; ++c)
            heading += field(head[c], 16);
        lines << QString() << tableTitle(table) << heading + QLatin1String(layout.headingTail)
              << QString(layout.ruleLength, u'-');

        for (const IoTableRow &row : rows) {
            QString line;
            // Five cells are padded to 15 characters and each is followed by a comma, then the
            // comment is padded to 45. DI and AI never reach the value fields, because hasValues
            // makes valueCell return nothing for them, so their width of 0 is never used.
            for (const QString *cell : {&row.AddressLabel, &row.Module, &row.Slot, &row.Channel, &row.Value})
                line += field(*cell, 15) + u',';
            line += field(row.Comment, 45) + u',';
            if (const auto cell = valueCell(s, table, row)) {
                const auto [safe, powerOn] = valueTexts(s, table, *cell);
                line += field(safe, layout.safeWidth) + u',';
                line += field(powerOn, layout.powerOnWidth) + u',';
            }
            line += field(row.Tag, 23) + u',' + row.Description;
            lines << line;
        }
    }
    return lines;
}

std::string MappingExport::jsonText() const
{
    const state::ControllerState &s = m_ctx.state;
    const io_tables::IoTables &tables = m_mapping.tables();

    Json root = Json::object();
    // ordered_json keeps the members in the order they are written here, so the file's layout is
    // fixed.
    root["device_info"] = Json{{"title", "RigwellConsole - Address reference mapping of Modbus TCP"},
                               {"model", utf8(s.ControllerName)},
                               {"alias", utf8(s.ControllerAlias)},
                               {"protocol", "Modbus TCP"},
                               // Read with the model (COM part, Connect): a file without one names neither.
                               {"net_id", s.ControllerName.isEmpty() ? std::string() : std::to_string(s.NetID)},
                               {"ip_address", utf8(platform::addressText(s.ConnectedAddress))},
                               {"modbus_lib_version", utf8(m_ctx.session.ModbusLibVersionText)},
                               {"io_lib_version", utf8(s.IOLibVersion)}};

    Json modules = Json::array();
    // The clamp keeps SlotPresent and ModuleName indexes inside the per-slot arrays. A TotalSlot
    // of 0 or less writes an empty modules array.
    const int slotCount = std::min<int>(s.TotalSlot, state::kSlotCount);
    for (int slot = 0; slot < slotCount; ++slot) {
        const std::size_t i = std::size_t(slot);
        // A slot that is not present still gets an entry, with an empty name.
        modules.push_back(Json{{"name", s.SlotPresent[i] ? utf8(s.ModuleName[i]) : std::string()}, {"slot", slot}});
    }
    root["modules"] = std::move(modules);

    for (IoTable table : io_tables::kIoTables) {
        const TableLayout &layout = layoutOf(table);
        Json list = Json::array();
        const std::vector<IoTableRow> &rows = tables.rows(table);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const IoTableRow &row = rows[i];
            // The number comes from the row's position, not from its label. For example, AI row i
            // = 2 gives 30003, and DO row i = 0 gives "00001" after padding. A row without an
            // address still advances the count for the rows after it.
            const long long number = layout.firstAddress + static_cast<long long>(i);
            // A row the map does not know the point of has no address here either.
            const QString address = !row.hasAddress()    ? QString()
                                    : table == IoTable::DO ? QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'))
                                                           : QString::number(number);
            Json item{{"address", utf8(address)},
                      {"module", utf8(row.Module)},
                      {"slot", utf8(row.Slot)},
                      {"channel", utf8(row.Channel)},
                      {"comment", utf8(row.Comment)}};
            if (const auto cell = valueCell(s, table, row)) {
                const auto [safe, powerOn] = valueTexts(s, table, *cell);
                item["safe_value"] = utf8(safe);
                item["poweron_value"] = utf8(powerOn);
            }
            item["tag"] = utf8(row.Tag);
            item["description"] = utf8(row.Description);
            list.push_back(std::move(item));
        }
        root[layout.jsonKey] = std::move(list);
    }
    // The dump is indented by 4 spaces and leaves non-ASCII characters as UTF-8. Invalid UTF-8 is
    // replaced rather than throwing.
    return root.dump(4, ' ', false, Json::error_handler_t::replace);
}

bool MappingExport::ExportMappingText(const QString &path)
{
    // The rebuild runs first so the report reflects the current map. ExportMappingJson does no
    // rebuild.
    m_mapping.RebuildAddressMapping();
    return write(path, crlfLines(reportLines()), "text report");
}

bool MappingExport::ExportMappingJson(const QString &path)
{
    QByteArray content = QByteArray::fromStdString(jsonText());
    // dump ends without a line break, so the CR LF is appended here.
    content += "\r\n";
    return write(path, content, "JSON export");
}

bool MappingExport::write(const QString &path, const QByteArray &content, const char *what)
{
    QString error;
    // On failure the status message names the export kind, the path and the error text, and false
    // is returned.
    if (platform::writeFileAtomically(path, content, &error))
        return true;
    m_ctx.reportStatus(QStringLiteral(" Address mapping %1 %2 not written: %3")
                           .arg(QLatin1String(what), path, error));
    return false;
}

} // namespace rigwell::files
