/*
 * Binds a controller's tag file to the shared iniTemp and moves Tag and Description cells between
 * that file and IoTables. OpenTagFile and ClearTagFile go through bind, which names the file by
 * address and writes the template when the file is missing or must be replaced. An empty file name
 * means no file is bound, and every read and write checks for it. ReadTags reads all four sections
 * inside one ReadSession. commitTableEdit changes the row's cell before it tries the file write.
 */
#include "core/io_tables/tag_file.h"

#include "core/app/core_context.h"
#include "core/io_tables/io_table_model.h"
#include "core/io_tables/io_tables.h"
#include "core/platform/text_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace rigwell::io_tables {

namespace {
const QString kFolder = QStringLiteral("tag_setting");

// Row (1-based) and column of a case-folded key "row<n>_col7" or "row<n>_col8" with n written as
// QString::number writes it (no sign, no leading zero), as only those keys match a key read;
// 0 for any other key.
int tagRowOf(QStringView key, int *column)
{
    // The shortest key that can match is "row", one digit and "_col7": nine characters.
    if (!key.startsWith(u"row") || key.size() < 9)
        return 0;
    const QStringView tail = key.right(5);
    if (tail == u"_col7")
        *column = 7;
    else if (tail == u"_col8")
        *column = 8;
    else
        return 0;
    // Takes everything between "row" and the five-character tail: "row12_col8" gives "12", so row
    // 12 and column 8.
    const QStringView digits = key.mid(3, key.size() - 8);
    // Allowing at most nine digits keeps the parsed row within int.
    if (digits.size() > 9 || digits.front() == u'0')
        return 0;
    int row = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
        row = row * 10 + (c.unicode() - u'0');
    }
    return row;
}
} // namespace

QString TagFile::templateText()
{
    QStringList lines{QStringLiteral("[Main]"), QStringLiteral("IP=")};
    for (io_tables::IoTable table : io_tables::kIoTables) {
        lines << QLatin1Char('[') + io_tables::tagSection(table) + QLatin1Char(']');
        for (int n = 1; n <= kTemplateRows; ++n) {
            lines << QStringLiteral("ROW%1_COL7=").arg(n);
            lines << QStringLiteral("ROW%1_COL8=").arg(n);
        }
    }
    // The extra CR LF ends the last line as well.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString TagFile::tagFilePath(const platform::IpAddress &address) const
{
    return m_ctx.paths.resolve(kFolder + QLatin1Char('/') + address.toString() + QStringLiteral(".ini"));
}

bool TagFile::OpenTagFile(const std::optional<platform::IpAddress> &address)
{
    if (!address) {
        // An empty file name is the unbound state that ReadTableTags and commitTableEdit test for.
        m_ctx.iniTemp.setFileName(QString());
        return false;
    }
    return bind(*address, false);
}

bool TagFile::ClearTagFile(const std::optional<platform::IpAddress> &address)
{
    if (!address) {
        m_ctx.reportStatus(QStringLiteral(" Tag file not cleared: no controller is connected or loaded."));
        return false;
    }
    return bind(*address, true);
}

std::vector<io_tables::TagCells> TagFile::ReadTableTags(io_tables::IoTable table, int rows) const
{
    // Sized to the requested rows, and empty for a negative count, so an unbound file or an empty
    // section still yields one empty cell per row.
    std::vector<io_tables::TagCells> cells(std::size_t(std::max(rows, 0)));
    if (m_ctx.iniTemp.FileName().isEmpty() || rows <= 0)
        return cells;
    m_ctx.iniTemp.ForEachKey(io_tables::tagSection(table), [&cells, rows](const QString &key, QStringView value) {
        int column = 0;
        const int row = tagRowOf(key, &column);
        // Keys that do not parse, or that lie past the table's row count, are dropped. When two
        // keys name the same cell, the one visited last wins.
        if (row < 1 || row > rows)
            return;
        io_tables::TagCells &cell = cells[std::size_t(row - 1)];
        (column == 7 ? cell.Tag : cell.Description) = value.toString();
    });
    return cells;
}

void TagFile::ReadTags(io_tables::IoTables &tables) const
{
    // The session stays alive across all four ReadTableTags calls that readTableTags makes.
    const ini::IniFile::ReadSession session(m_ctx.iniTemp);
    tables.readTableTags(
        [this](io_tables::IoTable table, int rows) { return ReadTableTags(table, rows); });
}

bool TagFile::commitTableEdit(io_tables::IoTables &tables, io_tables::IoTable table, int row, int column,
                              const QString &text)
{
    using io_tables::MappingColumns;
    const QString section = io_tables::tagSection(table);
    // Only the Tag and Description columns are stored; any other column is refused without a
    // status report.
    if (column != MappingColumns::Tag && column != MappingColumns::Description)
        return false;
    // The table may have been rebuilt smaller while the editor was open.
    if (row < 0 || row >= tables.rowCount(table)) {
        m_ctx.reportStatus(QStringLiteral(" Tag of %1 row %2 ignored: the table has %3 rows.")
                               .arg(section)
                               .arg(row + 1)
                               .arg(tables.rowCount(table)));
        return false;
    }
    // The cell changes before the file write, so the view shows the new text even when saving
    // fails below.
    if (column == MappingColumns::Tag)
        tables.setTag(table, row, text);
    else
        tables.setDescription(table, row, text);

    // Both indexes become 1-based here: row 4 gives key ROW5.
    const QString key = QStringLiteral("ROW%1_COL%2").arg(row + 1).arg(column + 1);
    if (m_ctx.iniTemp.FileName().isEmpty()) {
        m_ctx.reportStatus(QStringLiteral(" Tag of %1 %2 not saved: no tag file is open (connect to a "
                                          "controller or load a settings file first).")
                               .arg(section, key));
        return false;
    }
    if (!m_ctx.iniTemp.WriteKey(section, key, text)) {
        m_ctx.reportStatus(QStringLiteral(" Tag of %1 %2 not saved: %3")
                               .arg(section, key, m_ctx.iniTemp.lastError()));
        return false;
    }
    return true;
}

bool TagFile::bind(const platform::IpAddress &address, bool rewrite)
{
    const QString folder = m_ctx.paths.resolve(kFolder);
    const QString path = tagFilePath(address);
    // The file is bound before any write, so bind returns true even when creating the folder or
    // writing the template fails.
    m_ctx.iniTemp.setFileName(path);
    if (rewrite || !QFileInfo::exists(path)) {
        // In the file's write turn, as every tag write: a file another instance made meanwhile
        // (and perhaps wrote a tag into) is kept; only Clear Tag replaces one.
        QString error;
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(folder))
            error = QStringLiteral("cannot create the folder %1").arg(folder);
        else if (!m_ctx.iniTemp.WriteWhole(templateText().toUtf8(), !rewrite))
            error = m_ctx.iniTemp.lastError();
        // Still bound: reads give empty cells and each later write reports its own failure.
        if (!error.isEmpty())
            m_ctx.reportStatus(QStringLiteral(" Tag file %1 not written: %2").arg(path, error));
    }
    return true;
}

} // namespace rigwell::io_tables
