#pragma once

#include "core/io_tables/io_tables.h"
#include "core/state/controller_state.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace rigwell {
class CoreContext;
namespace io_tables {
class IoTextTableModel;
}
namespace mapping {
class AddressMapping;
}
} // namespace rigwell

namespace rigwell::files {

// The headers of a table's eight columns as the current language gives them: section
// "SystemSettings", keys Address, Module, Slot, Channel, Value, Comment, then "Tag" and
// "Description", which no language file names.
QStringList languageHeadings(const CoreContext &ctx);
// The horizontal headers a table model carries (what its view shows).
QStringList modelHeadings(const io_tables::IoTextTableModel &model);

// The two exports of the address mapping that a settings file of a slot controller is saved with
// (`SaveProjectFile`), and that the loaded file's Config Text shows:
//  - ExportMappingText: the text report `MappingReport`, after a rebuild of the mapping: the
//    12-line head, the summary block and one block per I/O table that has rows, UTF-8 lines
//    ended by CR LF;
//  - ExportMappingJson: `MappingJson`, the identity, the modules and the four tables as JSON
//    (members in their fixed order, indent 4, a CR LF after it), from the tables as they are.
// Everything comes from the controller state and the I/O tables; the frame's texts from the
// state fields that hold what the frame shows (ControllerCaption, ModbusLibVersionText). The
// address is the one that names the controller (ConnectedAddress), not the text in the box.
// A file is replaced as a whole or not at all; a failure is written to the status box, the old
// file stays, and false is returned (the caller goes on with its next step either way).
class MappingExport
{
public:
    // Column headers of a table, eight texts in column order.
    using HeadingSource = std::function<QStringList(io_tables::IoTable)>;

    MappingExport(CoreContext &ctx, mapping::AddressMapping &mapping);

    // Where the report's column headings come from: the window gives the headers its table models
    // show; without it the current language's texts (languageHeadings).
    void setHeadingSource(HeadingSource source) { m_headings = std::move(source); }
    QStringList headings(io_tables::IoTable table) const;

    bool ExportMappingText(const QString &path);
    bool ExportMappingJson(const QString &path);

    // The report's lines and the JSON text as the exports write them (no rebuild).
    QStringList reportLines() const;
    std::string jsonText() const;

private:
    bool write(const QString &path, const QByteArray &content, const char *what);

    CoreContext &m_ctx;
    mapping::AddressMapping &m_mapping;
    HeadingSource m_headings;
};

// The slot and channel of a DO or AO row whose safe and power-on values the exports write: the
// numbers at the start of its Slot and Channel cells (0 when a cell starts with none, as "ALL"
// and "-" of the update-time rows), the AO channel of the mixed modules 3526 and 34026P moved to
// 6 and 7 where their values are kept. Empty when the slot is not below 8 or the channel not
// below 32 (DO) or 8 (AO), and for the row without address that stands for a slot's points the
// map does not know: such a row is written without the two values.
struct ValueCell
{
    int slot = 0;
    int channel = 0;
};
std::optional<ValueCell> valueCell(const state::ControllerState &s, io_tables::IoTable table,
                                   const io_tables::IoTableRow &row);

} // namespace rigwell::files
