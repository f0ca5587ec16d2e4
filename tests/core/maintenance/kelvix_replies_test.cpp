/*
 * Checks the free functions that turn a Kelvix controller's command replies (ip, date, time,
 * disksize, dir, ver, diag, setcom, alias, mac) into values, and the two that write a date and a
 * time as command text. Most tests are tables of raw reply text with the expected result, each row
 * checked in a loop that prints the reply on failure. Listing replies are built from pieces joined
 * by CR, where each piece after the echo starts with LF, so the text has CRLF line ends and the
 * tests count pieces between CRs. An empty reply stands for a silent controller.
 */
#include "core/maintenance/kelvix_replies.h"

#include <gtest/gtest.h>

using namespace rigwell::maintenance;

namespace {

// One "dir" file line as the listing pieces it: the LF of the line end before it, then 68
// characters.
QString fileLine(const char *name, const char *date, const char *size)
{
    // The prefix "\n  1)" is 5 characters, the name is padded to 12 and the size right-aligned in
    // 7, so a 19-character date gives 43 characters, e.g. "\n  1)AUTOEXEC.BAT2026/08/28 09:30:00
    // 112"; a name over 12 characters is not cut and pushes the rest along.
    QString line = QStringLiteral("\n  1)") + QString::fromLatin1(name).leftJustified(12, u' ')
                   + QString::fromLatin1(date) + QString::fromLatin1(size).rightJustified(7, u' ');
    // The blanks bring the line to kFileLineLength, the length by which file lines are recognised;
    // a longer line stays as it is, since leftJustified does not truncate by default.
    return line.leftJustified(int(kFileLineLength), u' ');
}

QString joined(const QStringList &lines)
{
    // Joining with CR after pieces that start with LF gives CRLF line ends, e.g. {"dir",
    // "\nA:\\>"} becomes "dir\r\nA:\\>".
    return lines.join(QLatin1Char('\r'));
}

TEST(KelvixReplies, AnAddressOnlyWhenTheReplyHoldsItWhole)
{
    // A value only where the reply holds it whole: behind the echo's line end, up to the next CR.
    const struct
    {
        const char *reply;
        // std::nullopt marks a reply that must yield no address.
        std::optional<QString> value;
    } table[] = {
        {"ip\r\nIP=10.0.0.5\r\nA:\\>", QStringLiteral("10.0.0.5")},
        {"", std::nullopt},
        {"ip\r\nno value here\r\nA:\\>", std::nullopt},
        {"IP2=1.2.3.4\r\nA:\\>", std::nullopt},          // "=" only on the echo's line
        {"no line end, x=1.2.3.4", std::nullopt},
        {"ip2\r\nIP2=1.2.3.4", std::nullopt},              // no CR after the value: cut
        {"a\r\n=\r\n", std::nullopt},                     // empty
        {"ip\r\nIP= 10.0.0.5 \r\nMask=1\r", QStringLiteral("10.0.0.5")},
    };
    // The last row shows that the value is trimmed of blanks and ends at the first CR, so the
    // later "Mask=1" line is never read.
    for (const auto &row : table)
        EXPECT_EQ(readAddressReply(QString::fromLatin1(row.reply)), row.value) << row.reply;
}

TEST(KelvixReplies, DateAndTimeOnlyWhenWhole)
{
    // An empty optional, used by every row that must give no date.
    const std::optional<QDate> noDate;
    const struct
    {
        const char *reply;
        std::optional<QDate> date;
    } dates[] = {
        {"date\r\nCurrent date is 2026/12/14 (Mon)\r\nA:\\>", QDate(2026, 12, 14)},
        {"date\r\nCurrent date is 12/14/2026 (Mon)\r\nA:\\>", QDate(2026, 12, 14)},
        {"Date is 2027-2-3 (Wed)", QDate(2027, 2, 3)},
        {"", noDate},
        {"date\r\nCurrent date is tomorrow (Mon)\r\n", noDate},
        {"date\r\nCurrent date is 2026/13/40 (Mon)\r\n", noDate},
        {"date\r\nCurrent date is 2026/12/14\r\nA:\\>", noDate},      // no "("
        {"date\r\n(Mon) is 2026/12/14\r\n", noDate},                 // "(" before the date
        {"date\r\n2026/12/14 (Mon)\r\n", noDate},                    // no "is"
    };
    // The rows show that the year may come first or last, with "/" or "-" and unpadded month and
    // day, that the date must lie between an "is" and a "(", and that an impossible date such as
    // month 13 gives no value.
    for (const auto &row : dates)
        EXPECT_EQ(readDateReply(QString::fromLatin1(row.reply)), row.date) << row.reply;

    // `midnight` is default-constructed and so holds no time; every row using it expects no value,
    // not 00:00.
    const std::optional<QTime> midnight;
    const struct
    {
        const char *reply;
        std::optional<QTime> time;
    } times[] = {
        {"time\r\nCurrent time is 13:05:09\r\nA:\\>", QTime(13, 5, 9)},
        {"time\r\nTime is 7:08\r\n", QTime(7, 8)},
        {"", midnight},
        {"time\r\nCurrent time is 25:61:00\r\n", midnight},
        {"time\r\nCurrent time is 13:05:09", midnight},   // no CR after the "is"
        {"time\r\n13:05:09\r\n", midnight},
    };
    // Seconds are optional ("7:08" gives 07:08:00), out-of-range fields give no value, and the
    // time needs an "is" before it and a CR after it.
    for (const auto &row : times)
        EXPECT_EQ(readTimeReply(QString::fromLatin1(row.reply)), row.time) << row.reply;
}

TEST(KelvixReplies, DiskSizeDigitsAndDefaults)
{
    using Sizes = std::array<qint16, 3>;
    // Each size is one digit: the first right after "A=", the second right after "B=", the third
    // one place past the reserve's "=", which skips the blank in "Reserve= 1". So "A=x B=12
    // Reserve=1" gives {0, 1, 0}: x is no digit, only the 1 of 12 is read, and the place past
    // "Reserve=" lies beyond the 1.
    EXPECT_EQ(parseDiskSizeReply(QStringLiteral("disksize\r\nDisk A=6, Disk B=2, Reserve= 1\r\n>")),
              (Sizes{6, 2, 1}));
    // An empty or partial reply leaves each unread size at 0 rather than failing.
    EXPECT_EQ(parseDiskSizeReply(QString()), (Sizes{0, 0, 0}));
    EXPECT_EQ(parseDiskSizeReply(QStringLiteral("Disk A=6")), (Sizes{6, 0, 0}));
    // The character behind each marker must be a digit.
    EXPECT_EQ(parseDiskSizeReply(QStringLiteral("A=x B=12 Reserve=1")), (Sizes{0, 1, 0}));
}

TEST(KelvixReplies, FileListOneDisk)
{
    // Six pieces: the echo, two file lines, the count, the free space and the prompt; only the two
    // pieces of file-line length become entries.
    const QString reply = joined({QStringLiteral("dir"),
                                  fileLine("AUTOEXEC.BAT", "2026/08/28 09:30:00", "112"),
                                  fileLine("MY FILE.EXE", "2026/08/29 10:00:01", "181234"),
                                  QStringLiteral("\n    2 file(s)"),
                                  QStringLiteral("\nFree space=211870 bytes"),
                                  QStringLiteral("\nA:\\>")});
    const auto files = parseFileListReply(reply);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 2);
    EXPECT_EQ(files->at(0).Name, QStringLiteral("AUTOEXEC.BAT"));
    EXPECT_EQ(files->at(0).Size, 112);
    EXPECT_EQ(files->at(0).Date, QDateTime(QDate(2026, 8, 28), QTime(9, 30, 0)));
    EXPECT_EQ(files->at(1).Name, QStringLiteral("MYFILE.EXE"));   // blanks removed
    EXPECT_EQ(files->at(1).Size, 181234);

    // The same text feeds the free-space reader; with no "Disk B:" piece disk B's space stays -1,
    // while disk A takes the single "Free space=" value.
    const auto free = parseFreeSpaceReply(reply);
    ASSERT_TRUE(free);
    EXPECT_EQ(free->FreeSpaceA, 211870);
    EXPECT_EQ(free->FreeSpaceB, -1);
}

TEST(KelvixReplies, FileListTwoDisksNamesTheDisk)
{
    // Nine pieces, as a two-disk listing needs; each "Disk A:"/"Disk B:" piece names the files
    // after it, added in brackets without the colon, and the free-space piece after each disk goes
    // to that disk.
    const QString reply = joined({QStringLiteral("dir"),
                                  fileLine("EARLY.TXT", "2026/01/02 03:04:05", "1"),
                                  QStringLiteral("\nDisk A:"),
                                  fileLine("A.BIN", "2026/01/02 03:04:05", "10"),
                                  QStringLiteral("\nFree space=100 bytes"),
                                  QStringLiteral("\nDisk B:"),
                                  fileLine("B.BIN", "2026/01/02 03:04:05", "20"),
                                  QStringLiteral("\nFree space=200 bytes"),
                                  QStringLiteral("\nA:\\>")});
    const auto files = parseFileListReply(reply);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 3);
    EXPECT_EQ(files->at(0).Name, QStringLiteral("EARLY.TXT ()"));   // before any disk line
    EXPECT_EQ(files->at(1).Name, QStringLiteral("A.BIN (Disk A)"));
    EXPECT_EQ(files->at(2).Name, QStringLiteral("B.BIN (Disk B)"));
    EXPECT_EQ(files->at(2).Size, 20);

    const auto free = parseFreeSpaceReply(reply);
    ASSERT_TRUE(free);
    EXPECT_EQ(free->FreeSpaceA, 100);
    EXPECT_EQ(free->FreeSpaceB, 200);
}

TEST(KelvixReplies, FileLinesAreKnownByTheirLengthAlone)
{
    const QString line = fileLine("A.BIN", "2026/01/02 03:04:05", "10");
    // The copy cut by one character and the copy with one extra blank differ from kFileLineLength,
    // so only the exact third copy becomes an entry, though all three hold the same text; the
    // lowercase "free space" and the bare ">" prompt do not stop the parse.
    const QString reply = joined({QStringLiteral("dir"), line.left(68), line + QLatin1Char(' '), line,
                                  QStringLiteral("\nfree space=5 bytes"), QStringLiteral(">")});
    const auto files = parseFileListReply(reply);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1);
    EXPECT_EQ(files->at(0).Name, QStringLiteral("A.BIN"));
    // The last piece (the prompt) is never a file line, whatever its length.
    const auto last = parseFileListReply(joined({QStringLiteral("dir"), QStringLiteral("\n1"),
                                                 QStringLiteral("\n2"), QStringLiteral("\n3"), line}));
    // Here the only piece of file-line length is the fifth and last, so the listing has no file
    // lines and yields the kNoFileInList entry.
    ASSERT_TRUE(last);
    EXPECT_EQ(last->at(0).Name, QLatin1String(kNoFileInList));
}

TEST(KelvixReplies, NoFileInListAndUnreadableListings)
{
    const QString line = fileLine("A.BIN", "2026/01/02 03:04:05", "10");
    // An empty reply and a zero-file listing of only four pieces both give one kNoFileInList entry
    // of size 0 rather than no value.
    const char *const noFile[] = {"", "dir\r\n    0 file(s)\r\nFree space=5 bytes\r\nA:\\>"};
    for (const char *reply : noFile) {
        const auto files = parseFileListReply(QString::fromLatin1(reply));
        ASSERT_TRUE(files) << reply;
        ASSERT_EQ(files->size(), 1) << reply;
        EXPECT_EQ(files->at(0).Name, QLatin1String(kNoFileInList));
        EXPECT_EQ(files->at(0).Size, 0);
    }
    // Fewer than 5 pieces (one disk) or 9 (two disks): no list, even with a file line in it.
    EXPECT_EQ(parseFileListReply(joined({QStringLiteral("dir"), line, QStringLiteral("x"),
                                         QStringLiteral(">")}))->at(0).Name,
              QLatin1String(kNoFileInList));
    // The "Disk A" piece makes this a two-disk listing of eight pieces, one short of nine, so its
    // file line is ignored.
    EXPECT_EQ(parseFileListReply(joined({QStringLiteral("dir"), QStringLiteral("Disk A"), line,
                                         QStringLiteral("f"), QStringLiteral("Disk B"),
                                         QStringLiteral("c"), QStringLiteral("f"), QStringLiteral(">")}))
                  ->at(0).Name,
              QLatin1String(kNoFileInList));

    // "someday, some time." has the date's 19 characters, so the line keeps the file-line length
    // and is read as a file line; its date cannot be read, and the whole listing then gives no
    // value.
    const QString badDate = fileLine("A.BIN", "someday, some time.", "10");
    EXPECT_FALSE(parseFileListReply(joined({QStringLiteral("dir"), badDate, QStringLiteral("c"),
                                            QStringLiteral("f"), QStringLiteral(">")})));
}

// An empty reply reads as 0 for both disks, while a one-disk listing leaves B at -1; the marker
// matches in any letter case, a "Disk B:" line sends the value to B, and the number needs a "="
// before it and a blank after it and must fit in qint32 (99999999999 is over 2147483647), or the
// reply is unreadable.
TEST(KelvixReplies, FreeSpaceValues)
{
    const struct
    {
        const char *reply;
        bool readable;
        qint32 a;
        qint32 b;
    } table[] = {
        {"", true, 0, 0},
        {"dir\r\nFREE SPACE=42 bytes\r\n", true, 42, -1},
        {"dir\r\nDisk B:\r\nFree space=7 bytes\r\n", true, 0, 7},
        {"dir\r\nFree space=42\r\n", false, 0, 0},          // no blank after the value
        {"dir\r\nFree space=lots bytes\r\n", false, 0, 0},
        {"dir\r\nFree space: 42 bytes\r\n", false, 0, 0},  // no "="
        {"dir\r\nFree space=99999999999 bytes\r\n", false, 0, 0},
    };
    for (const auto &row : table) {
        const auto free = parseFreeSpaceReply(QString::fromLatin1(row.reply));
        // Fields are compared only for readable rows, so the zeros in unreadable rows are never
        // checked.
        ASSERT_EQ(bool(free), row.readable) << row.reply;
        if (free) {
            EXPECT_EQ(free->FreeSpaceA, row.a) << row.reply;
            EXPECT_EQ(free->FreeSpaceB, row.b) << row.reply;
        }
    }
}

TEST(KelvixReplies, CommandTextsOfDateAndTime)
{
    // The date is month/day/year and the time 24-hour, each field padded to two digits.
    EXPECT_EQ(osDateText(QDate(2027, 2, 3)), QStringLiteral("02/03/2027"));
    EXPECT_EQ(osTimeText(QTime(19, 8, 9)), QStringLiteral("19:08:09"));
}

// The information list's readers, one table of replies each.
using Items = QList<std::pair<QString, QString>>;

// Turns the InfoItem list into name/value pairs so that QList equality compares both fields of
// every item, in order.
Items itemsOf(const QList<InfoItem> &items)
{
    Items pairs;
    for (const InfoItem &item : items)
        pairs.append({item.Name, item.Value});
    return pairs;
}

TEST(KelvixReplies, VerInformationFromTheThirdPieceOnWithThePromptFirst)
{
    const struct
    {
        const char *name;
        const char *reply;
        Items items;
    } table[] = {
        {"whole",
         "ver\r\n\r\nKelvix 2.1.4 NOR_VEL for Q-3500E Ver 1.08 build 0828\r\nOS id= 3500\r\n"
         "[CPU=AM186ES] 40 MHz\r\nSRAM:512K\r\nFlash Memory:2048K\r\nSerial number=KX-42\r\nA:\\>",
         {{"Prompt", "A:\\>"}, {"OS", "2.1.4"}, {"Hardware", "Q-3500E"}, {"Build", "1.08 0828"},
          {"OS Type", "0x3500"}, {"CPU", "AM186ES"}, {"SRAM", "512"}, {"Flash Memory", "2048"},
          {"Serial number", "KX-42"}}},
        // The first two pieces are never read, whatever they hold.
        {"banner in the second piece", "ver\r\nKelvix 2.1 NOR_VEL for X Ver 1\r\nOS id=1\r\nA:\\>",
         {{"Prompt", "A:\\>"}, {"OS Type", "0x1"}}},
        // The value markers in any letter case; the value ends at the first "K" after them.
        {"memory markers", "ver\r\n\r\nSRAM m: 64 KB\r\nFlash Memory y:1K2K\r\n",
         {{"SRAM", "64"}, {"Flash Memory", "1"}}},
        // Lines without their value's marker or end: empty or the rest of the line, never a fault.
        {"cut lines", "ver\r\n\r\nNOR_VEL\r\nOS id\r\nSRAM\r\n[CPU=486\r\nSerial number",
         {{"OS", ""}, {"Hardware", ""}, {"Build", ""}, {"OS Type", "0x"}, {"SRAM", ""}, {"CPU", "486"},
          {"Serial number", ""}}},
        // Control characters never reach a value; the prompt stays first, the later one wins.
        {"control characters", "ver\r\n\r\n>\r\nSerial number=\x01K\tX\x7f\r\nC:\\>",
         {{"Prompt", "C:\\>"}, {"Serial number", "K X"}}},
        {"silent", "", {}},
    };
    // In the whole row one banner line yields OS, Hardware and Build, Build joining the Ver and
    // build numbers, "OS id= 3500" becomes "0x3500", the CPU lies between "[CPU=" and "]", and the
    // memory sizes stop at their "K"; items follow the reply's line order after the prompt, the
    // tab in the serial number becomes the blank of "K X", and a silent reply gives no items, not
    // even a prompt.
    for (const auto &row : table)
        EXPECT_EQ(itemsOf(parseVerInfo(QString::fromLatin1(row.reply))), row.items) << row.name;
}

TEST(KelvixReplies, DiagSetcomAliasAndMacValues)
{
    const struct
    {
        const char *reply;
        Items items;
    } diag[] = {
        {"diag\r\nInit* pin is OFF (initial mode when ON)\r\nSlot number=8\r\nLast reset by [Power on]\r\nA:\\>",
         {{"Init* pin", "OFF"}, {"Slot number", "8"}, {"Reset by", "[Power on]"}}},
        // "is" of another line does not count; no "(" or no "[": the rest of the line or nothing.
        {"This is diag\r\nInit* pin is ON\r\nReset by watchdog\r\n",
         {{"Init* pin", "ON"}, {"Slot number", ""}, {"Reset by", ""}}},
        {"", {{"Init* pin", ""}, {"Slot number", ""}, {"Reset by", ""}}},
    };
    // Every reply gives the same three items, with empty values where a line is absent; the Init*
    // pin value lies between "is" and "(", the slot number follows "=", and the reset cause keeps
    // its brackets.
    for (const auto &row : diag)
        EXPECT_EQ(itemsOf(parseDiagInfo(QString::fromLatin1(row.reply))), row.items) << row.reply;

    const struct
    {
        const char *reply;
        const char *value;
    } setcom[] = {
        {"setcom 1\r\nCOM1 is: 115200,N,8,1\r\nA:\\>", "115200,N,8,1"},
        {"setcom 1\r\nInvalid COM port\r\nis: x\r\nA:\\>", ""},   // only the second line counts
        {"COM1 is: 9600", ""},
        {"", ""},
    };
    // The value after "is: " is read only from the second piece, so a one-line reply or a value on
    // a third line gives an empty string.
    for (const auto &row : setcom)
        EXPECT_EQ(parseSetcomReply(QString::fromLatin1(row.reply)), QLatin1String(row.value)) << row.reply;

    // The value follows the "=" of the second line and runs to the next CR or the end of the
    // reply; a line without "=" gives an empty string.
    EXPECT_EQ(parseNamedValueReply(QStringLiteral("alias\r\nAlias=Pump 1\r\nA:\\>")), QStringLiteral("Pump 1"));
    EXPECT_EQ(parseNamedValueReply(QStringLiteral("mac\r\nMAC=00:0D:E0:12:34:56")), QStringLiteral("00:0D:E0:12:34:56"));
    EXPECT_EQ(parseNamedValueReply(QStringLiteral("alias\r\nnone\r\nA:\\>")), QString());
}

TEST(KelvixReplies, DiskSizeForTheInformationListNeedsThreeDigits)
{
    using Sizes = std::optional<std::array<qint16, 3>>;
    const struct
    {
        const char *reply;
        Sizes sizes;
    } table[] = {
        {"disksize\r\nDisk A=6, Disk B=2, Reserve= 1 (x64 KB)\r\nA:\\>", std::array<qint16, 3>{6, 2, 1}},
        {"", std::array<qint16, 3>{0, 0, 0}},   // a silent controller
        {"disksize\r\nDisk A=6, Disk B=x, Reserve= 1\r\n", std::nullopt},
        {"disksize\r\nDisk A=6, Disk B=2\r\n", std::nullopt},   // no "e="
        {"disksize\r\nDisk A=6, Disk B=2, Reserve=1", std::nullopt},   // the skipped place holds the digit
        {"Bad command or file name\r\nA:\\>", std::nullopt},
    };
    // Unlike parseDiskSizeReply, a reply that is not empty must hold all three digits where
    // expected or there is no value; only the empty reply gives zeros. The third digit is read one
    // place past "e=", so "Reserve=1" fails.
    for (const auto &row : table)
        EXPECT_EQ(parseDiskSizeDigits(QString::fromLatin1(row.reply)), row.sizes) << row.reply;
}

} // namespace
