// What the mapping report and the data log share: the module line of the head, the
// summary block with its fixed columns, the field rule and the CR LF lines.
#include "core/files/report_blocks.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace rigwell;
using io_tables::SummaryRow;

namespace {

// Fills a summary row's cells in the given order; cells not given keep their default text.
SummaryRow row(std::initializer_list<const char *> cells)
{
    SummaryRow r;
    std::size_t i = 0;
    for (const char *c : cells)
        r[i++] = QString::fromLatin1(c);
    return r;
}

} // namespace

TEST(ReportField, PadsOrCutsToWidth)
{
    // Pads with blanks on the right or cuts the tail, so every field is exactly the width.
    EXPECT_EQ(files::field(QStringLiteral("ab"), 5), QStringLiteral("ab   "));
    EXPECT_EQ(files::field(QStringLiteral("abcdefg"), 5), QStringLiteral("abcde"));
    EXPECT_EQ(files::field(QString(), 3), QStringLiteral("   "));
    EXPECT_EQ(files::field(QStringLiteral("abc"), 3), QStringLiteral("abc"));
}

TEST(ModuleLine, PresentSlotsInOrderUpToTotalSlot)
{
    state::ControllerState s;
    s.TotalSlot = 4;
    s.ModuleName[0] = QStringLiteral("3554");
    s.SlotPresent[0] = true;
    s.ModuleName[1] = QStringLiteral("34017"); // not present: left out
    s.ModuleName[3] = QStringLiteral("3580");
    s.SlotPresent[3] = true;
    s.ModuleName[5] = QStringLiteral("3552"); // beyond TotalSlot
    s.SlotPresent[5] = true;
    // Each present slot below TotalSlot gives "Q-<model>(SlotN) + ", the last keeping its trailing
    // " + "; slot 1 has a name but is not present.
    EXPECT_EQ(files::moduleLine(s), QStringLiteral("Q-3554(Slot0) + Q-3580(Slot3) + "));

    s.SlotPresent[0] = false;
    s.SlotPresent[3] = false;
    // With no present slot the line is empty.
    EXPECT_EQ(files::moduleLine(s), QString());

    // Only slots within the tables are read: with slots 0 and 3 no longer present, slots 5 and 8
    // remain.
    s.TotalSlot = 99; // a count from a file is bounded by the slot tables
    s.SlotPresent[8] = true;
    s.ModuleName[8] = QStringLiteral("34040");
    EXPECT_EQ(files::moduleLine(s), QStringLiteral("Q-3552(Slot5) + Q-34040(Slot8) + "));
}

TEST(SummaryBlock, FixedColumnsAndFrame)
{
    const std::vector<SummaryRow> summary{
        row({"0", "Q-3554", "00 [00]", "8", "00 [00]", "8", "-", "-", "-", "-"}),
        row({"1", "Q-", "-", "-", "-", "-", "-", "-", "-", "-"}),
        row({"2", "Q-34017Z-SE-LONGNAME", "10 [0A]", "20", "-", "-", "00 [00]", "20", "-", "-"}),
        row({"ALL", "Status", "18 [12]", "4", "-", "-", "-", "-", "-", "-"}),
    };
    const QStringList lines = files::summaryBlock(summary);
    // Columns are 6 for the slot, 16 for the module and 12 plus 7 for each address and point pair:
    // 6 + 16 + 4 × 19 = 98. The module is cut at 16, so "Q-34017Z-SE-LONGNAME" becomes
    // "Q-34017Z-SE-LONG" and runs into the address.
    const QStringList expected{
        QStringLiteral("=========================================== Summary ==========================================="),
        QStringLiteral("Slot  Module          DI address Point   DO address Point   AI address Point   AO address Point   "),
        QString(96, u'-'),
        QStringLiteral("0     Q-3554          00 [00]     8      00 [00]     8      -           -      -           -      "),
        QStringLiteral("1     Q-              -           -      -           -      -           -      -           -      "),
        QStringLiteral("2     Q-34017Z-SE-LONG10 [0A]     20     -           -      00 [00]     20     -           -      "),
        QStringLiteral("ALL   Status          18 [12]     4      -           -      -           -      -           -      "),
        QString(95, u'='),
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i].toStdString(), expected[i].toStdString()) << i;
    // The frame lines differ from the rows: the top and bottom lines are 95 characters, the rule
    // under the heading 96.
    EXPECT_EQ(lines[0].size(), 95);
    EXPECT_EQ(lines[1].size(), 98);
    for (int i = 3; i < 7; ++i)
        EXPECT_EQ(lines[i].size(), 98) << i;

    // No summary rows give no block at all, not even its frame.
    EXPECT_TRUE(files::summaryBlock({}).isEmpty());
}

TEST(ReportBlocks, TitlesAndCrLfLines)
{
    // Each title names its table and, in parentheses, the address prefix of its rows.
    EXPECT_EQ(files::tableTitle(io_tables::IoTable::DI), QStringLiteral("[DI mapping]  (1xxxx)"));
    EXPECT_EQ(files::tableTitle(io_tables::IoTable::DO), QStringLiteral("[DO mapping]  (0xxxx)"));
    EXPECT_EQ(files::tableTitle(io_tables::IoTable::AI), QStringLiteral("[AI mapping]  (3xxxx)"));
    EXPECT_EQ(files::tableTitle(io_tables::IoTable::AO), QStringLiteral("[AO mapping]  (4xxxx)"));
    // Lines are encoded as UTF-8, so the degree sign takes two bytes, and every line, the last and
    // the empty one too, ends in CR LF.
    EXPECT_EQ(files::crlfLines({QStringLiteral("a"), QString(), QStringLiteral("\u00b0C")}),
              QByteArray("a\r\n\r\n\xc2\xb0" "C\r\n"));
}

TEST(ReportBlocks, DateAndTimeInTheLocaleWithoutTimeZone)
{
    // The default locale is process-wide, so the one in use before is restored at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The US short date has no leading zeros and a two-digit year; the long time is 12-hour with
    // AM/PM and no time zone, the German one 24-hour.
    EXPECT_EQ(files::shortDateText(QDate(2026, 8, 28)), QStringLiteral("8/28/26"));
    EXPECT_EQ(files::longTimeText(QTime(15, 4, 5)), QStringLiteral("3:04:05 PM"))
        << files::longTimeText(QTime(15, 4, 5)).toStdString();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(files::longTimeText(QTime(15, 4, 5)), QStringLiteral("15:04:05"));
    QLocale::setDefault(saved);
}
