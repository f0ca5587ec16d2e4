// EEPROM backup and restore through the service program: the reply readers on their own, then
// RunEEP, DumpAllEEPROM and WriteEEPROM against the fake controller OS over UDP on 127.0.0.1. The
// upload of the service program is a stand-in that succeeds or fails.
#include "core/maintenance/eeprom_backup.h"
#include "core/maintenance/kelvix_api.h"
#include "core/platform/wait.h"

#include "fake_controller/fake_os_server.h"
#include "fake_controller/fake_os_state.h"
#include "support/core_fixture.h"
#include "support/file_size_limit.h"
#include "support/pty_pair.h"
#include "support/test_address.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace rigwell;
using namespace rigwell::maintenance;
using rigwell::fake::FakeOsEeprom;
using rigwell::fake::FakeOsServer;
using rigwell::fake::FakeOsState;

namespace {

QString block(int b)
{
    return QString::fromLatin1(FakeOsEeprom::initialBlock(b));
}

// --- Reply readers ---------------------------------------------------------------------------

TEST(EepromReplies, VerGivesTheOsIdAndTheWordAfterFor)
{
    const VerInfo info = parseVerReply(QStringLiteral(
        "ver\r\nKelvix NOR_VEL 2.1.4 for Q-3500E build 2026/08/28\r\nOS id= 3500 \r\nSRAM:512K\r\nA:\\>"));
    EXPECT_EQ(info.osId, QStringLiteral("3500"));
    EXPECT_EQ(info.modelWord, QStringLiteral("Q-3500E"));

    // A later matching line wins; a banner without "for" gives no model word.
    const VerInfo later = parseVerReply(QStringLiteral("OS id=1\rNOR_VEL for 4988E x\rOS id=2\rNOR_VEL none"));
    EXPECT_EQ(later.osId, QStringLiteral("2"));
    EXPECT_EQ(later.modelWord, QStringLiteral("4988E"));
    EXPECT_EQ(parseVerReply(QString()).osId, QString());
}

TEST(EepromReplies, BlockCountIsTwoHexDigitsBehindTheEcho)
{
    const struct
    {
        const char *reply;
        std::optional<int> count;
    } cases[] = {
        {"blocknum\r\n08\r\nEEP>", 8},
        {"blocknum\r\n40\r\nEEP>", 64},
        {"blocknum\r\n10\r\nEEP>", 16},
        {"blocknum\r\nfF", 255},
        {"blocknum\r\n00", 0},
        {"blocknum\r\n8\r\n", std::nullopt},
        {"blocknum\r\nx8", std::nullopt},
        {"blocknum\r\n0", std::nullopt},
        {"08", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseBlockCount(QString::fromLatin1(c.reply)), c.count) << c.reply;
}

TEST(EepromReplies, BlockTextIsTheWhole512CharactersBehindItsOwnNumber)
{
    const QString text = block(3);
    EXPECT_EQ(eepromBlockText(QStringLiteral("3\r\n3.") + text + QStringLiteral("\r\nEEP>"), 3), text);
    // Longer than a block: the first 512 characters.
    EXPECT_EQ(eepromBlockText(QStringLiteral("3.") + text + QStringLiteral("ABCD"), 3), text);
    // Behind a reply for another block, its own line still counts.
    EXPECT_EQ(eepromBlockText(QStringLiteral("2\r\n2.") + block(2) + QStringLiteral("\r\n3.") + text, 3), text);

    const QString shortReply = QStringLiteral("3\r\n3.") + text.left(511) + QStringLiteral("\r\nEEP>");
    const struct
    {
        QString reply;
        int block;
    } cases[] = {
        {QString(), 3},
        {QStringLiteral("3\r\n") + text, 3},
        {shortReply, 3},
        {QStringLiteral("3\r\n3."), 3},
        {QStringLiteral("2\r\n2.") + block(2) + QStringLiteral("\r\nEEP>"), 3},   // another block's
        {QStringLiteral("13\r\n13.") + text + QStringLiteral("\r\nEEP>"), 3},     // "3." inside "13."
    };
    for (const auto &c : cases)
        EXPECT_FALSE(eepromBlockText(c.reply, c.block)) << qPrintable(c.reply.left(20));
}

TEST(EepromReplies, BlockSevenTakesTheControllersCharacters417To460)
{
    const QString file(512, u'F');
    // The reply: echo, "7." and the controller's block, whose characters 417..460 are '1'.
    QString controller(512, u'0');
    controller.replace(416, 44, QString(44, u'1'));
    const QString reply = QStringLiteral("7\r\n7.") + controller + QStringLiteral("\r\nEEP>");
    const std::optional<QString> line = spliceBlockSeven(file, reply);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), 512);
    EXPECT_EQ(line->left(416), QString(416, u'F'));
    EXPECT_EQ(line->mid(416, 44), QString(44, u'1'));
    EXPECT_EQ(line->mid(460), QString(52, u'F'));

    EXPECT_TRUE(spliceBlockSeven(file, reply.left(465)));
    EXPECT_FALSE(spliceBlockSeven(file, reply.left(464)));
    EXPECT_FALSE(spliceBlockSeven(file, QString()));
}

TEST(EepromReplies, BlockSevenRuleByModelWord)
{
    EXPECT_TRUE(usesBlockSevenRule(QStringLiteral("Q-3500E")));
    EXPECT_TRUE(usesBlockSevenRule(QStringLiteral("q-3500e2")));
    EXPECT_TRUE(usesBlockSevenRule(QStringLiteral("4988E")));
    EXPECT_FALSE(usesBlockSevenRule(QStringLiteral("Q3500")));
    EXPECT_FALSE(usesBlockSevenRule(QStringLiteral("4988")));
    EXPECT_FALSE(usesBlockSevenRule(QString()));
}

TEST(EepromReplies, WriteCountsOnlyByItsOwnEchoAndOk)
{
    const struct
    {
        const char *reply;
        int block;
        bool error;
    } cases[] = {
        {"write 4.ABCD\r\nOk\r\nEEP>", 4, false},
        {"write 4.ABCD\r\nError\r\nEEP>", 4, true},
        {"", 4, true},
        {"Unknown command", 4, true},                 // no echo: no reply of its own
        {"write 3.ABCD\r\nOk\r\nEEP>", 4, true},    // another block's
        {"write 14.ABCD\r\nOk\r\nEEP>", 1, true},   // "write 1" is not "write 14"
        {"write 4.ABOk", 4, true},                   // "Ok" inside the echo is no answer
        {"write 4.ABCD\r\nOk\r\n", 4, false},        // no prompt: the line behind the echo
        // No prompt, and a copy of block 3's reply behind block 4's refusal.
        {"write 4.ABCD\r\nError\r\nwrite 3.ABCD\r\nOk\r\n", 4, true},
        // This block's echo, then another block's reply with its "Ok".
        {"write 4.ABCD\r\nwrite 3.ABCD\r\nOk\r\nEEP>", 4, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isWriteError(QString::fromLatin1(c.reply), c.block), c.error) << c.reply;
}

TEST(EepromReplies, RestoreEntriesByBlockCount)
{
    EXPECT_EQ(restoreBlockEntries(8), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(restoreBlockEntries(64), (QList<int>{8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(restoreBlockEntries(16).size(), 16);
    EXPECT_EQ(restoreBlockEntries(16).first(), 0);
    EXPECT_EQ(restoreBlockEntries(16).last(), 15);
    EXPECT_EQ(restoreBlockEntries(3), (QList<int>{0, 1, 2}));
    EXPECT_TRUE(restoreBlockEntries(0).isEmpty());
    EXPECT_TRUE(restoreBlockEntries(-1).isEmpty());
}

TEST(EepromReplies, FileLinesAndTheCheckOfChosenBlocks)
{
    const QString a(512, u'A');
    const QByteArray bytes = a.toLatin1() + "\r\n" + QByteArray(511, 'B') + "\r\n" + a.toLatin1() + "\n"
                             + QByteArray(300, 'C') + '\r' + QByteArray(211, 'C') + "\r\n" + a.toLatin1();
    const QList<QString> lines = eepromFileLines(bytes);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], a);
    EXPECT_EQ(lines[4], a);   // the last line needs no line end
    EXPECT_EQ(firstUnwritableBlock(lines, 0, 0), std::nullopt);
    EXPECT_EQ(firstUnwritableBlock(lines, 0, 2), 1);   // 511 characters
    EXPECT_EQ(firstUnwritableBlock(lines, 2, 2), std::nullopt);
    EXPECT_EQ(firstUnwritableBlock(lines, 3, 3), 3);   // 512 characters with a CR among them
    EXPECT_EQ(firstUnwritableBlock(lines, 4, 5), 5);   // no line
    EXPECT_TRUE(eepromFileLines(QByteArray()).isEmpty());
}

// --- Against the fake controller OS ---------------------------------------------------------

// The client on the fake over UDP, with short times and a stand-in upload.
struct Rig
{
    Rig()
    {
        core.language.ReCoverEnglishINI();
        client.Init_UDP(socket);
        client.Init(serialPort);
        EepromTimes times;
        times.settleMs = 1;
        times.startMs = 1;
        times.runReplyMs = kReplyMs;
        times.blockReplyMs = kBlockReplyMs;
        client.setEepromTimes(times);
        client.setServiceUpload([this](const QString &path) {
            uploads << path;
            return uploadSucceeds;
        });
        // The stand-in sends no blocks, so the OS must not wait for any after "loadr".
        os.scripted.insert("loadr", {"loadr\r\nA:\\>"});
        program = QDir(fixture.programFolder()).filePath(QStringLiteral("EEP/3500/romkit.exe"));
        QDir().mkpath(QFileInfo(program).absolutePath());
        writeFile(program, "service program");
        backup = QDir(fixture.programFolder()).filePath(QStringLiteral("backup.eep"));
    }

    bool connect()
    {
        client.setTimeout(kReplyMs);
        const bool connected = listening && client.Connect(rigwell::testing::ipAddress("127.0.0.1"));
        os.commands.clear();
        return connected;
    }

    // The same over a pty pair, with reply times a relay through socat leaves room for.
    bool connectSerial()
    {
        if (!pty.start() || !server.openSerial(pty.endB()))
            return false;
        EepromTimes times;
        times.settleMs = 1;
        times.startMs = 1;
        times.runReplyMs = 400;
        times.blockReplyMs = 300;
        client.setEepromTimes(times);
        client.setCommPort(pty.endA());
        client.setTimeout(400);
        const bool connected = client.OpenCOM();
        os.commands.clear();
        return connected;
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
        file.write(bytes);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A backup file whose block b holds `lines[b]`.
    void writeBackup(const QList<QByteArray> &lines)
    {
        QByteArray bytes;
        for (const QByteArray &line : lines)
            bytes += line + "\r\n";
        writeFile(backup, bytes);
    }
    // Blocks that differ from everything in the fake's EEPROM.
    static QList<QByteArray> otherBlocks(int count)
    {
        QList<QByteArray> lines;
        for (int b = 0; b < count; ++b)
            lines << FakeOsEeprom::initialBlock(b + 100);
        return lines;
    }
    QList<QByteArray> writes() const
    {
        QList<QByteArray> heads;
        for (const QByteArray &c : os.commands) {
            if (c.startsWith("write "))
                heads << c.left(c.indexOf('.'));
        }
        return heads;
    }

    static constexpr int kReplyMs = 150;
    static constexpr int kBlockReplyMs = 120;

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    rigwell::testing::PtyPair pty;
    FakeOsState os;
    FakeOsServer server{os};
    bool listening = server.listenUdp(QHostAddress::LocalHost, 0);
    QUdpSocket socket;
    QSerialPort serialPort;
    KelvixAPI client{core, 0, server.udpPort(), QHostAddress(QHostAddress::LocalHost)};
    QStringList uploads;
    bool uploadSucceeds = true;
    QString program;
    QString backup;
};

struct EepromOnFake : ::testing::Test, Rig
{
    void SetUp() override { ASSERT_TRUE(connect()) << qPrintable(server.errorString()); }
};

TEST_F(EepromOnFake, RunEEPStartsTheProgramAndLeavesTheBlockReplyTime)
{
    EXPECT_EQ(client.RunEEP(), 8);
    EXPECT_EQ(os.commands, (QList<QByteArray>{"ver", "loadr", "runr", "blocknum"}));
    EXPECT_EQ(uploads, QStringList{program});
    EXPECT_TRUE(os.eeprom.running);
    EXPECT_EQ(client.Timeout(), kBlockReplyMs);
}

TEST_F(EepromOnFake, RunEEPSendsNothingMoreAfterAFailedUpload)
{
    uploadSucceeds = false;
    EXPECT_LT(client.RunEEP(), 0);
    EXPECT_EQ(os.commands, (QList<QByteArray>{"ver", "loadr"}));
    EXPECT_EQ(client.Timeout(), kReplyMs);
}

TEST_F(EepromOnFake, RunEEPAsksForNoProgramItCannotFind)
{
    // No program file for the OS id; an OS id that is no plain name is not looked up at all; no
    // OS id; no upload to send the program with.
    os.scripted.insert("ver", {"ver\r\nKelvix NOR_VEL 2.1.4 for Q3500 build\r\nOS id=4000\r\nA:\\>"});
    EXPECT_LT(client.RunEEP(), 0);
    os.scripted.insert("ver", {"ver\r\nOS id=..\r\nA:\\>"});
    EXPECT_LT(client.RunEEP(), 0);
    os.scripted.insert("ver", {"ver\r\nA:\\>"});
    EXPECT_LT(client.RunEEP(), 0);
    os.scripted.remove("ver");
    client.setServiceUpload({});
    EXPECT_LT(client.RunEEP(), 0);
    EXPECT_EQ(os.commands, (QList<QByteArray>{"ver", "ver", "ver", "ver"}));
    EXPECT_TRUE(uploads.isEmpty());
}

TEST_F(EepromOnFake, BackupOfEightBlocks)
{
    const QString result = client.DumpAllEEPROM(backup);
    EXPECT_EQ(result, QStringLiteral("EEPROM file successfully saved to: ") + backup
                          + QStringLiteral(" , Size=4112 bytes."));
    const QByteArray bytes = readFile(backup);
    ASSERT_EQ(bytes.size(), 4112);
    // Line b is the controller's block b, in order, each ended by CR LF.
    for (int b = 0; b < 8; ++b) {
        EXPECT_EQ(bytes.mid(b * 514, 512), os.eeprom.blocks[b]) << b;
        EXPECT_EQ(bytes.mid(b * 514 + 512, 2), QByteArray("\r\n")) << b;
    }
    EXPECT_EQ(os.commands, (QList<QByteArray>{"ver", "loadr", "runr", "blocknum", "0", "1", "2", "3", "4",
                                              "5", "6", "7", "quit"}));
    EXPECT_FALSE(os.eeprom.running);
}

// Each case fails the backup, keeps the file that was there and ends as `lastCommand` says.
TEST(EepromOnFakeCases, BackupFailures)
{
    struct Case
    {
        const char *name;
        std::function<void(Rig &)> arrange;
        QByteArray lastCommand;
        std::optional<rlim_t> diskRoom = std::nullopt;   // bytes a file may hold: a full disk
    };
    const Case cases[] = {
        // Every block read, the disk takes none or only a part of the file.
        {"full disk", [](Rig &) {}, "quit", 0},
        {"disk full part-way", [](Rig &) {}, "quit", 1000},
        {"no blocks", [](Rig &t) { t.os.eeprom.blocks.clear(); }, "quit"},
        {"count unreadable",
         [](Rig &t) { t.os.scripted.insert("blocknum", {"blocknum\r\n??\r\nEEP>"}); }, "quit"},
        {"empty block", [](Rig &t) { t.os.scripted.insert("3", {}); }, "quit"},
        {"short block",
         [](Rig &t) {
             t.os.eeprom.shortReadBlock = 2;
             t.os.eeprom.shortLength = 511;
         },
         "quit"},
        {"short block 7",
         [](Rig &t) {
             t.os.eeprom.shortReadBlock = 7;
             t.os.eeprom.shortLength = 459;   // the reply holds 464 characters before its line end
         },
         "quit"},
        {"block without dot", [](Rig &t) { t.os.scripted.insert("5", {QByteArray(600, 'A')}); }, "quit"},
        {"upload fails", [](Rig &t) { t.uploadSucceeds = false; }, "loadr"},
        {"no program", [](Rig &t) { QFile::remove(t.program); }, "ver"},
        {"folder missing",
         [](Rig &t) { t.backup = QDir(t.fixture.programFolder()).filePath(QStringLiteral("none/x.eep")); },
         "quit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        ASSERT_TRUE(t.connect());
        Rig::writeFile(t.backup, "old");
        c.arrange(t);
        QString result;
        {
            std::optional<rigwell::testing::FileSizeLimit> full;
            if (c.diskRoom)
                full.emplace(*c.diskRoom);
            result = t.client.DumpAllEEPROM(t.backup);
        }
        // A file that was not written says so and names it.
        const bool readWhole = c.diskRoom || QByteArray(c.name) == "folder missing";
        if (readWhole) {
            EXPECT_TRUE(result.startsWith(QStringLiteral("EEPROM file saved error.\r\n%1 was not written (").arg(t.backup)))
                << qPrintable(result);
        } else {
            EXPECT_EQ(result, QStringLiteral("EEPROM file saved error."));
        }
        EXPECT_EQ(Rig::readFile(t.backup), QFileInfo::exists(t.backup) ? QByteArray("old") : QByteArray());
        ASSERT_FALSE(t.os.commands.isEmpty());
        EXPECT_EQ(t.os.commands.last(), c.lastCommand);
        EXPECT_EQ(t.os.commands.count("quit"), c.lastCommand == "quit" ? 1 : 0);
        t.server.close();
    }
}

// Restore of blocks 3..7: on the models with the block-7 rule the controller keeps its own
// characters 417..460 of block 7 (the fake refuses a write that changes them); on the others
// block 7 is written as the file holds it.
TEST(EepromOnFakeCases, RestoreBlocksThreeToSevenWithTheBlockSevenRule)
{
    const struct
    {
        const char *model;
        bool rule;
    } cases[] = {{"Q-3500E", true}, {"4988E", true}, {"Q3500", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        Rig t;
        ASSERT_TRUE(t.connect());
        t.os.model = QString::fromLatin1(c.model);
        t.os.eeprom.protectBlockSeven = c.rule;
        const QList<QByteArray> file = Rig::otherBlocks(8);
        t.writeBackup(file);
        const QList<QByteArray> before = t.os.eeprom.blocks;

        ASSERT_EQ(t.client.RunEEP(), 8);
        t.os.commands.clear();
        EXPECT_EQ(t.client.WriteEEPROM(t.backup, 3, 7),
                  QStringLiteral("Blocks 3 to 7 successfully written to the EEPROM."));

        EXPECT_EQ(t.writes(), (QList<QByteArray>{"write 3", "write 4", "write 5", "write 6", "write 7"}));
        EXPECT_EQ(t.os.commands.contains("7"), c.rule);   // the controller's block 7 read first
        EXPECT_EQ(t.os.commands.last(), QByteArray("quit"));
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(t.os.eeprom.blocks[b], before[b]) << b;
        for (int b = 3; b < 7; ++b)
            EXPECT_EQ(t.os.eeprom.blocks[b], file[b]) << b;
        QByteArray expected7 = file[7];
        if (c.rule)
            expected7.replace(416, 44, before[7].mid(416, 44));
        EXPECT_EQ(t.os.eeprom.blocks[7], expected7);
        EXPECT_FALSE(t.os.eeprom.running);
        t.server.close();
    }
}

TEST_F(EepromOnFake, FailedWriteOfBlockFourStopsAndQuits)
{
    writeBackup(otherBlocks(8));
    os.eeprom.failWriteBlock = 4;
    ASSERT_EQ(client.RunEEP(), 8);
    os.commands.clear();
    EXPECT_EQ(client.WriteEEPROM(backup, 3, 7), QStringLiteral("Write error on block4\r\nBlock 3 was written."));
    EXPECT_EQ(writes(), (QList<QByteArray>{"write 3", "write 4"}));
    EXPECT_EQ(os.eeprom.written, QList<int>{3});
    EXPECT_EQ(os.commands.last(), QByteArray("quit"));
    EXPECT_FALSE(os.eeprom.running);
}

TEST_F(EepromOnFake, EmptyWriteReplyIsAFailure)
{
    const QList<QByteArray> file = otherBlocks(8);
    writeBackup(file);
    ASSERT_EQ(client.RunEEP(), 8);
    os.scripted.insert("write 2." + file[2], {});
    // No answer: block 2 may have been written, and the result says so.
    EXPECT_EQ(client.WriteEEPROM(backup, 1, 3), QStringLiteral("Write error on block2\r\nBlock 1 was written.\r\nBlock 2 "
                                                               "got no answer of its own: it may have been written."));
    EXPECT_EQ(os.eeprom.written, QList<int>{1});
    EXPECT_EQ(os.commands.last(), QByteArray("quit"));
}

TEST_F(EepromOnFake, ShortBlockSevenReplyWritesNoBlockSeven)
{
    os.model = QStringLiteral("Q-3500E");
    writeBackup(otherBlocks(8));
    ASSERT_EQ(client.RunEEP(), 8);
    // 464 characters, and 470 whose last ones are the reply's end.
    os.scripted.insert("7", {"7\r\n7." + os.eeprom.blocks[7].left(459)});
    EXPECT_EQ(client.WriteEEPROM(backup, 6, 7), QStringLiteral("Write error on block7\r\nBlock 6 was written."));
    EXPECT_EQ(os.eeprom.written, QList<int>{6});
    EXPECT_EQ(os.commands.last(), QByteArray("quit"));

    ASSERT_EQ(client.RunEEP(), 8);
    os.scripted.insert("7", {"7\r\n7." + os.eeprom.blocks[7].left(459) + "\r\nEEP>"});
    EXPECT_EQ(client.WriteEEPROM(backup, 7, 7), QStringLiteral("Write error on block7\r\nNo block was written."));
    EXPECT_EQ(os.eeprom.written, QList<int>{6});
    EXPECT_EQ(os.eeprom.blocks[7], FakeOsEeprom::initialBlock(7));
}

// A backup of a controller with another block count is refused before any block is written:
// its blocks would land where this controller keeps other settings. "quit" still ends the program.
TEST_F(EepromOnFake, RestoreRefusesABackupWhoseBlockCountDiffers)
{
    for (int count : {9, 7, 64}) {
        SCOPED_TRACE(count);
        writeBackup(otherBlocks(count));
        ASSERT_EQ(client.RunEEP(), 8);
        os.commands.clear();
        EXPECT_EQ(client.WriteEEPROM(backup, 3, 6), blockCountMismatchText(count, 8));
        EXPECT_EQ(os.commands, QList<QByteArray>{"quit"});
        EXPECT_FALSE(os.eeprom.running);
    }
    EXPECT_TRUE(os.eeprom.written.isEmpty());
    EXPECT_TRUE(blockCountMismatchText(9, 8).contains(QStringLiteral("9 blocks, the controller 8")));

    writeBackup(otherBlocks(8));
    ASSERT_EQ(client.RunEEP(), 8);
    EXPECT_EQ(client.WriteEEPROM(backup, 3, 6), blocksWrittenText(3, 6));
    EXPECT_EQ(os.eeprom.written, (QList<int>{3, 4, 5, 6}));
}

// The window closes (Stop) while the service program starts, after "runr": the program is ended
// with "quit" rather than left running on the controller.
TEST(EepromOnFakeCases, StopAfterRunrEndsTheServiceProgram)
{
    for (const bool duringStart : {true, false}) {
        SCOPED_TRACE(duringStart);
        Rig t;
        ASSERT_TRUE(t.connect());
        EepromTimes times;
        times.settleMs = 1;
        times.startMs = duringStart ? 3000 : 1;
        times.runReplyMs = Rig::kReplyMs;
        times.blockReplyMs = Rig::kBlockReplyMs;
        t.client.setEepromTimes(times);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const QByteArray seen = duringStart ? QByteArray("runr") : QByteArray("blocknum");
            if (t.os.commands.contains(seen)) {
                poll.stop();
                t.client.Stop();
            }
        });
        poll.start(2);
        t.client.RunEEP();
        ASSERT_TRUE(t.client.isStopped());
        platform::Wait wait(t.core.abort);
        QTimer tick;
        tick.start(5);
        wait.wakeOn(&tick, &QTimer::timeout);
        EXPECT_EQ(wait.until([&] { return t.os.commands.contains("quit"); }, 2000), platform::WaitResult::Replied);
        EXPECT_EQ(t.os.commands.count("quit"), 1);
        EXPECT_FALSE(t.os.eeprom.running);
    }

    // Stopped before "runr", or after the program was ended: nothing more is sent.
    Rig t;
    ASSERT_TRUE(t.connect());
    t.uploadSucceeds = false;
    EXPECT_LT(t.client.RunEEP(), 0);
    t.client.Stop();
    platform::Wait wait(t.core.abort);
    QTimer tick;
    tick.start(5);
    wait.wakeOn(&tick, &QTimer::timeout);
    wait.until([] { return false; }, 100);
    EXPECT_FALSE(t.os.commands.contains("quit"));
}

// Nothing is written unless every chosen block has its 512-character line; "quit" still ends
// the program.
TEST_F(EepromOnFake, RestoreChecksTheFileFirst)
{
    QList<QByteArray> shortLine = otherBlocks(8);
    shortLine[6].chop(1);
    const struct
    {
        const char *name;
        QList<QByteArray> lines;
        int from;
        int to;
        QString result;
    } cases[] = {
        {"five lines", otherBlocks(5), 3, 7, unwritableBlockText(5)},
        {"short line", shortLine, 3, 7, unwritableBlockText(6)},
        {"reversed", otherBlocks(8), 5, 3, badBlockRangeText(5, 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeBackup(c.lines);
        ASSERT_EQ(client.RunEEP(), 8);
        os.commands.clear();
        EXPECT_EQ(client.WriteEEPROM(backup, qint16(c.from), qint16(c.to)), c.result);
        EXPECT_EQ(os.commands, QList<QByteArray>{"quit"});
    }
    EXPECT_TRUE(os.eeprom.written.isEmpty());

    os.commands.clear();
    ASSERT_EQ(client.RunEEP(), 8);
    const QString missing = QDir(fixture.programFolder()).filePath(QStringLiteral("missing.eep"));
    EXPECT_EQ(client.WriteEEPROM(missing, 1, 1), unreadableEepromFileText(missing));
    EXPECT_EQ(os.commands.last(), QByteArray("quit"));
}

// --- Write of a whole backup file ----------------------------------------------------------

// Every line from block 0 up, as the file holds it: block 7 too on a model with the block-7 rule
// (the controller's block 7 is not read); "quit" after the settle time.
TEST_F(EepromOnFake, WriteAllWritesEveryLineFromBlockZero)
{
    EepromTimes times;
    times.settleMs = 250;
    times.startMs = 1;
    times.runReplyMs = kReplyMs;
    times.blockReplyMs = kBlockReplyMs;
    client.setEepromTimes(times);
    os.model = QStringLiteral("Q-3500E");
    const QList<QByteArray> file = otherBlocks(8);
    writeBackup(file);
    ASSERT_EQ(client.RunEEP(), 8);
    os.commands.clear();
    QElapsedTimer sinceLastWrite;
    qint64 quitAfterMs = -1;
    QObject::connect(&os, &FakeOsState::commandReceived, &os, [&](const QByteArray &line) {
        if (line.startsWith("write "))
            sinceLastWrite.start();
        else if (line == "quit")
            quitAfterMs = sinceLastWrite.elapsed();
    });

    EXPECT_EQ(client.WriteAllEEPROM(backup), QStringLiteral("Write all successfully."));
    EXPECT_EQ(writes(), (QList<QByteArray>{"write 0", "write 1", "write 2", "write 3", "write 4", "write 5",
                                           "write 6", "write 7"}));
    EXPECT_EQ(os.commands.size(), 9);   // the writes and "quit", no read of block 7
    EXPECT_EQ(os.commands.last(), QByteArray("quit"));
    EXPECT_EQ(os.eeprom.blocks, file);
    EXPECT_FALSE(os.eeprom.running);
    // The last write's reply time and the settle time lie between it and "quit".
    EXPECT_GE(quitAfterMs, kBlockReplyMs + 250 - 20);
}

// A refused write ends the run at that line, counted from 1; "quit" ends the program on every
// path, and the blocks behind the failed one are not sent.
TEST(EepromOnFakeCases, WriteAllStopsAtTheFirstFailedLine)
{
    const struct
    {
        const char *name;
        std::function<void(Rig &, const QList<QByteArray> &)> arrange;
        QString result;
        QList<int> written;
    } cases[] = {
        {"block 0 refused", [](Rig &t, const QList<QByteArray> &) { t.os.eeprom.failWriteBlock = 0; },
         QStringLiteral("Write error on 1\r\nNo block was written."), {}},
        {"block 4 refused", [](Rig &t, const QList<QByteArray> &) { t.os.eeprom.failWriteBlock = 4; },
         QStringLiteral("Write error on 5\r\nBlocks 0 to 3 were written."), {0, 1, 2, 3}},
        {"no reply to block 7",
         [](Rig &t, const QList<QByteArray> &file) { t.os.scripted.insert("write 7." + file[7], {}); },
         QStringLiteral("Write error on 8\r\nBlocks 0 to 6 were written.\r\nBlock 7 got no answer of its own: it may "
                        "have been written."),
         {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        ASSERT_TRUE(t.connect());
        const QList<QByteArray> file = Rig::otherBlocks(8);
        t.writeBackup(file);
        ASSERT_EQ(t.client.RunEEP(), 8);
        c.arrange(t, file);
        EXPECT_EQ(t.client.WriteAllEEPROM(t.backup), c.result);
        EXPECT_EQ(t.os.eeprom.written, c.written);
        EXPECT_EQ(t.writes().size(), c.written.size() + 1);
        EXPECT_EQ(t.os.commands.last(), QByteArray("quit"));
        EXPECT_FALSE(t.os.eeprom.running);
        t.server.close();
    }
}

// Nothing is written unless every line is a whole block; "quit" still ends the program.
TEST_F(EepromOnFake, WriteAllChecksTheWholeFileFirst)
{
    QList<QByteArray> shortLast = otherBlocks(8);
    shortLast[7].chop(1);
    QList<QByteArray> withCr = otherBlocks(3);
    withCr[1][100] = '\r';
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString result;
    } cases[] = {
        {"short last line", shortLast.join("\r\n") + "\r\n", unwritableBlockText(7)},
        {"CR inside a line", withCr.join("\r\n") + "\r\n", unwritableBlockText(1)},
        {"empty file", QByteArray(), unwritableBlockText(0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(backup, c.bytes);
        ASSERT_EQ(client.RunEEP(), 8);
        os.commands.clear();
        EXPECT_EQ(client.WriteAllEEPROM(backup), c.result);
        EXPECT_EQ(os.commands, QList<QByteArray>{"quit"});
    }
    const QString missing = QDir(fixture.programFolder()).filePath(QStringLiteral("missing.eep"));
    ASSERT_EQ(client.RunEEP(), 8);
    os.commands.clear();
    EXPECT_EQ(client.WriteAllEEPROM(missing), unreadableEepromFileText(missing));
    EXPECT_EQ(os.commands, QList<QByteArray>{"quit"});
    EXPECT_TRUE(os.eeprom.written.isEmpty());
}

// --- Replies paired by block ----------------------------------------------------------------

// Whether `line` reads a block ("3") or writes one ("write 3.<text>").
bool isBlockRead(const QByteArray &line)
{
    return !line.isEmpty() && line.size() <= 2 && std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool isBlockWrite(const QByteArray &line)
{
    return line.startsWith("write ");
}

// A block's reply is the one that names it: a copy of the block before it that lands in its
// reply time is dropped; a block whose own reply came too late fails the backup and the old file
// stays.
TEST(EepromOnFakeCases, BackupTakesEachBlockFromItsOwnReply)
{
    const struct
    {
        const char *name;
        std::function<FakeOsState::ReplyTiming(const QByteArray &)> timing;
        bool saved;
    } cases[] = {
        {"every block repeated", [](const QByteArray &l) { return FakeOsState::ReplyTiming{false, isBlockRead(l)}; }, true},
        {"every block late", [](const QByteArray &l) { return FakeOsState::ReplyTiming{isBlockRead(l), false}; }, false},
        {"block 7 late", [](const QByteArray &l) { return FakeOsState::ReplyTiming{l == "7", false}; }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        ASSERT_TRUE(t.connect());
        Rig::writeFile(t.backup, "old");
        t.os.replyTiming = c.timing;
        const QString result = t.client.DumpAllEEPROM(t.backup);
        if (c.saved) {
            EXPECT_EQ(result, eepromSavedText(t.backup, 8 * 514));
            EXPECT_EQ(Rig::readFile(t.backup), t.os.eeprom.blocks.join("\r\n") + "\r\n");
        } else {
            EXPECT_EQ(result, kEepromSavedError);
            EXPECT_EQ(Rig::readFile(t.backup), QByteArray("old"));
        }
        EXPECT_EQ(t.os.commands.last(), QByteArray("quit"));
        t.server.close();
    }
}

// A refused block is never counted as written because a copy of the block before's "Ok" came in
// its reply time; nor is a block whose reply came late. The result says which blocks were written.
TEST(EepromOnFakeCases, RestoreCountsABlockOnlyByItsOwnReply)
{
    const auto repeatedWrites = [](const QByteArray &l) { return FakeOsState::ReplyTiming{false, isBlockWrite(l)}; };
    const struct
    {
        const char *name;
        bool all;   // WriteAllEEPROM, else WriteEEPROM of blocks 1..7
        int refused;
        std::function<FakeOsState::ReplyTiming(const QByteArray &)> timing;
        QString result;
        QList<int> written;
    } cases[] = {
        {"chosen blocks, 4 refused", false, 4, repeatedWrites,
         QStringLiteral("Write error on block4\r\nBlocks 1 to 3 were written."), {1, 2, 3}},
        {"chosen blocks, all repeated", false, -1, repeatedWrites, blocksWrittenText(1, 7), {1, 2, 3, 4, 5, 6, 7}},
        {"chosen blocks, 5 late", false, -1,
         [](const QByteArray &l) { return FakeOsState::ReplyTiming{l.startsWith("write 5."), false}; },
         QStringLiteral("Write error on block5\r\nBlocks 1 to 4 were written.\r\nBlock 5 got no answer of its own: it "
                        "may have been written."),
         {1, 2, 3, 4, 5}},
        {"whole file, 4 refused", true, 4, repeatedWrites,
         QStringLiteral("Write error on 5\r\nBlocks 0 to 3 were written."), {0, 1, 2, 3}},
        {"whole file, all repeated", true, -1, repeatedWrites, kWriteAllDone, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        ASSERT_TRUE(t.connect());
        t.writeBackup(Rig::otherBlocks(8));
        ASSERT_EQ(t.client.RunEEP(), 8);
        t.os.eeprom.failWriteBlock = c.refused;
        t.os.replyTiming = c.timing;
        EXPECT_EQ(c.all ? t.client.WriteAllEEPROM(t.backup) : t.client.WriteEEPROM(t.backup, 1, 7), c.result);
        EXPECT_EQ(t.os.eeprom.written, c.written);
        EXPECT_EQ(t.os.commands.last(), QByteArray("quit"));
        t.server.close();
    }
}

// A restore whose answer to one block is lost (the block stored, its reply late) says which blocks
// are confirmed, that this one may be written, and sends no block behind it; for every block of
// both restores at the first, a middle and the last block (the first one's lost answer was said
// as "No block was written" before).
TEST(EepromOnFakeCases, RestoreSaysWhichBlocksAreConfirmedAndWhichUnknown)
{
    for (const bool all : {false, true}) {
        const int from = all ? 0 : 1;
        for (const int lost : {from, 4, 7}) {
            SCOPED_TRACE(std::string(all ? "whole file, block " : "blocks 1 to 7, block ") + std::to_string(lost));
            Rig t;
            ASSERT_TRUE(t.connect());
            t.writeBackup(Rig::otherBlocks(8));
            ASSERT_EQ(t.client.RunEEP(), 8);
            const QByteArray line = "write " + QByteArray::number(lost) + '.';
            t.os.replyTiming = [line](const QByteArray &l) { return FakeOsState::ReplyTiming{l.startsWith(line), false}; };
            const QString result = all ? t.client.WriteAllEEPROM(t.backup) : t.client.WriteEEPROM(t.backup, 1, 7);
            const QString confirmed = lost == from ? QStringLiteral("No block was confirmed.")
                                                   : writtenBlocksText(from, lost - 1);
            EXPECT_EQ(result, (all ? writeAllErrorText(lost + 1) : writeErrorText(lost)) + QStringLiteral("\r\n")
                                  + confirmed + QStringLiteral("\r\n") + unansweredBlockText(lost));
            QList<int> stored;
            for (int b = from; b <= lost; ++b)
                stored << b;
            EXPECT_EQ(t.os.eeprom.written, stored);
            EXPECT_EQ(t.os.commands.last(), QByteArray("quit"));
            t.server.close();
        }
    }
}

// The cases, over UDP and serial: a service program that sends no prompt, block 4 refused
// and a copy of block 3's reply with its "Ok" right behind the refusal; and a reply to block 4
// that carries its echo but block 3's reply and "Ok" behind it. Block 4 is not counted written.
TEST(EepromOnFakeCases, RestoreCountsABlockOnlyByTheLineBehindItsOwnEcho)
{
    const auto copyBehindNext = [](const QByteArray &l) { return FakeOsState::ReplyTiming{false, false, l.startsWith("write 3.")}; };
    const struct
    {
        const char *name;
        bool all;
        bool serial;
        bool otherOk;   // block 4 answered with its echo and block 3's reply, else refused
    } cases[] = {
        {"chosen blocks, UDP, copy behind", false, false, false},
        {"whole file, UDP, copy behind", true, false, false},
        {"chosen blocks, serial, copy behind", false, true, false},
        {"whole file, serial, copy behind", true, true, false},
        {"chosen blocks, UDP, another block's Ok", false, false, true},
        {"chosen blocks, serial, another block's Ok", false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        if (c.serial) {
            if (!t.connectSerial()) {
                GTEST_SKIP() << "socat is needed for the serial link";
            }
        } else {
            ASSERT_TRUE(t.connect());
        }
        const QList<QByteArray> file = Rig::otherBlocks(8);
        t.writeBackup(file);
        ASSERT_EQ(t.client.RunEEP(), 8);
        t.os.eeprom.sendsPrompt = false;
        if (c.otherOk) {
            t.os.scripted.insert("write 4." + file[4], {"write 4." + file[4] + "\r\nwrite 3." + file[3] + "\r\nOk\r\nEEP>"});
        } else {
            t.os.eeprom.failWriteBlock = 4;
            t.os.replyTiming = copyBehindNext;
        }
        const QString result = c.all ? t.client.WriteAllEEPROM(t.backup) : t.client.WriteEEPROM(t.backup, 1, 7);
        // Refused, or with no answer line of its own: then it may have been written.
        EXPECT_EQ(result, (c.all ? QStringLiteral("Write error on 5\r\nBlocks 0 to 3 were written.")
                                 : QStringLiteral("Write error on block4\r\nBlocks 1 to 3 were written."))
                              + (c.otherOk ? QStringLiteral("\r\n") + unansweredBlockText(4) : QString()));
        EXPECT_FALSE(t.os.eeprom.written.contains(4));
        EXPECT_EQ(t.writes().last(), QByteArray("write 4"));   // nothing after the failed block
        t.server.close();
    }
}

// The block-7 rule takes the controller's characters from the reply to "7", never from a copy of
// block 6's reply that lands in its reply time.
TEST_F(EepromOnFake, BlockSevenRuleReadsBlockSevenFromItsOwnReply)
{
    os.model = QStringLiteral("Q-3500E");
    os.eeprom.protectBlockSeven = true;
    const QList<QByteArray> file = otherBlocks(8);
    writeBackup(file);
    const QByteArray kept = os.eeprom.blocks[7].mid(416, 44);
    ASSERT_EQ(client.RunEEP(), 8);
    os.replyTiming = [](const QByteArray &l) { return FakeOsState::ReplyTiming{false, l.startsWith("write 6.")}; };
    EXPECT_EQ(client.WriteEEPROM(backup, 5, 7), blocksWrittenText(5, 7));
    EXPECT_EQ(os.eeprom.blocks[7].mid(416, 44), kept);
    EXPECT_EQ(os.eeprom.blocks[7].left(416), file[7].left(416));
}

// The write of a whole file checks its block count as the restore of chosen blocks does, before
// anything is sent.
TEST_F(EepromOnFake, WriteAllRefusesABackupWhoseBlockCountDiffers)
{
    for (int count : {9, 64, 7}) {
        SCOPED_TRACE(count);
        writeBackup(otherBlocks(count));
        ASSERT_EQ(client.RunEEP(), 8);
        os.commands.clear();
        EXPECT_EQ(client.WriteAllEEPROM(backup), blockCountMismatchText(count, 8));
        EXPECT_EQ(os.commands, QList<QByteArray>{"quit"});
    }
    EXPECT_TRUE(os.eeprom.written.isEmpty());
}

} // namespace
