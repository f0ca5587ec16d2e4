#pragma once

#include "core/io_tables/io_tables.h"
#include "core/state/controller_state.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <vector>

// What the address-mapping report and the data log's header share: the head's title
// and module line, the summary block, the tables' titles, the fixed-width field and the date and
// time texts. Lines are returned without line ends; `crlfLines` ends each with CR LF.
namespace rigwell::files {

// Line 1 of both heads.
inline const QString kReportTitle = QStringLiteral("Address reference mapping of Modbus TCP");

// A text in a field of `width` characters: cut to its first `width` characters or followed by
// blanks up to them.
QString field(const QString &text, int width);

// The module line (line 3 of both heads): for each slot from 0 to TotalSlot - 1 that holds a
// module, "Q-", its model (the slot button's text, which is ModuleName), "(Slot", the slot and
// ") + ", all on one line; empty when no slot holds a module.
QString moduleLine(const state::ControllerState &s);

// The summary block: title, heading, rule, one line per summary row (ten fields of 6, 16, 12, 7,
// 12, 7, 12, 7, 12, 7 characters) and the closing line. No lines when the summary has no rows.
QStringList summaryBlock(const std::vector<io_tables::SummaryRow> &summary);

// "[DI mapping]  (1xxxx)", "[DO mapping]  (0xxxx)", "[AI mapping]  (3xxxx)", "[AO mapping]  (4xxxx)".
QString tableTitle(io_tables::IoTable table);

// The date and time texts of the heads: the locale's short date, and its long time without a
// time-zone name (as a desktop shows the time of day, "3:04:05 PM" or "15:04:05").
QString shortDateText(const QDate &date);
QString longTimeText(const QTime &time);

// The lines as UTF-8 text, each ended by CR LF.
QByteArray crlfLines(const QStringList &lines);

} // namespace rigwell::files
