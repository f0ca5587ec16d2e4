#pragma once

#include "core/io_tables/io_tables.h"
#include "core/platform/ip_address.h"

#include <QString>

#include <optional>
#include <vector>

namespace rigwell {
class CoreContext;
}

namespace rigwell::io_tables {

// The tag file of a controller: "tag_setting/<IP>.ini" beside the program, bound to `iniTemp`,
// holding the Tag and Description of every I/O-table row by its position (sections DITable,
// DOTable, AITable, AOTable; keys ROW<n>_COL7 and ROW<n>_COL8). The file is named by an address
// value (the one the controller shown was connected or loaded with), never by text: the one
// address rule decides which names exist.
class TagFile
{
public:
    static constexpr int kTemplateRows = 64;

    explicit TagFile(CoreContext &ctx) : m_ctx(ctx) {}

    // The template a new or cleared tag file gets: "[Main]", "IP=", then per table its section
    // and ROW1_COL7= ... ROW64_COL8=, every line ended by CR LF.
    static QString templateText();

    // Binds `iniTemp` to the tag file of the address, creating the folder and the file from the
    // template when missing, in the file's write turn and only where no file is there at the
    // rename (an existing file, one another instance made meanwhile too, is kept as it is). No address unbinds the tag
    // file, so no tag is shown from or saved to another controller's file. True when a file is
    // bound.
    bool OpenTagFile(const std::optional<platform::IpAddress> &address);
    // Rewrites the tag file of the address with the template and binds it. No address changes
    // nothing (the bound file stays bound) and is reported.
    bool ClearTagFile(const std::optional<platform::IpAddress> &address);

    // The Tag and Description of a table's first `rows` rows from the bound file, in one read
    // of its section: row i gets ROW<i+1>_COL7 and ROW<i+1>_COL8 as key reads would give them.
    // No file bound: every cell is empty.
    std::vector<io_tables::TagCells> ReadTableTags(io_tables::IoTable table, int rows) const;
    // Every table's tags into the tables, looking at the file once; announced by tagsRead.
    void ReadTags(io_tables::IoTables &tables) const;

    // Stores an edited Tag or Description cell (`CommitDITableEdit` ... `CommitAOTableEdit`): the
    // text into the row's cell (the models show it) and into key ROW<row + 1>_COL<column + 1> of
    // the table's section, adding the key when the file lacks it. `row` counts from 0 as the views
    // do, `column` is MappingColumns::Tag or ::Description. A row outside the table is ignored; a
    // write that fails or finds no file bound leaves the cell changed and is reported in the
    // status box. True when the file holds the text.
    bool commitTableEdit(io_tables::IoTables &tables, io_tables::IoTable table, int row, int column,
                         const QString &text);

    // The file's path for an address.
    QString tagFilePath(const platform::IpAddress &address) const;

private:
    bool bind(const platform::IpAddress &address, bool rewrite);

    CoreContext &m_ctx;
};

} // namespace rigwell::io_tables
