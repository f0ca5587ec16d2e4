// The block upload: the block format on its own, then KelvixAPI against the fake controller OS's
// block mode over UDP on 127.0.0.1 (and a pty pair where the serial side differs).
#include "core/maintenance/block_upload.h"
#include "core/maintenance/kelvix_api.h"
#include "core/platform/wait.h"

#include "fake_controller/fake_os_server.h"
#include "fake_controller/fake_os_state.h"
#include "fake_controller/fake_os_upload.h"
#include "support/core_fixture.h"
#include "support/pty_pair.h"
#include "support/test_address.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace rigwell;
using namespace rigwell::maintenance;
using rigwell::fake::FakeOsServer;
using rigwell::fake::FakeOsState;

namespace {

// A fixed date: its fields appear in the golden header, with the year stored as 2026 − 1980 = 46.
const QDateTime kDate(QDate(2026, 8, 28), QTime(13, 5, 9));

// --- The block format ---------------------------------------------------------------------

TEST(BlockFormat, GoldenHeaderBlock)
{
    const QByteArray block = headerBlock(QStringLiteral("FIRMWARE.EXE"), 0x012345, kDate);
    // 258 bytes of header plus the 2-byte CRC over them.
    ASSERT_EQ(block.size(), 260);
    // Length 29, the name, byte 14 = 0, length LE32, year-1980, month, day, hour, minute, second.
    EXPECT_EQ(block.left(31).toHex(),
              QByteArray("1d004649524d574152452e45584500452301002e0008001c000d0005000900"));
    // Everything from byte 31 up to byte 257 is zero padding.
    EXPECT_EQ(block.mid(31, 227), QByteArray(227, '\0'));
    // CRC-16/XMODEM of bytes 0-257, high byte first (worked out apart from this code).
    EXPECT_EQ(block.right(2).toHex(), QByteArray("f7fa"));
}

TEST(BlockFormat, NameField)
{
    const struct
    {
        const char *name;
        // A name longer than 12 characters keeps its last 12.
        QByteArray field;   // bytes 2-13
    } cases[] = {
        {"ABCDEFGH.IJK", "ABCDEFGH.IJK"},                        // 12 characters: whole
        {"ABCFIRMWARE.EXE", "FIRMWARE.EXE"},                     // 15: the first 3 dropped
        {"A.BIN", QByteArray("A.BIN") + QByteArray(7, '\0')},    // 5: zeros behind
    };
    for (const auto &c : cases) {
        const QByteArray block = headerBlock(QLatin1String(c.name), 1, kDate);
        EXPECT_EQ(block.mid(2, 12), c.field) << c.name;
        // Byte 14 is zero whatever the name.
        EXPECT_EQ(block.at(14), '\0') << c.name;
    }
}

TEST(BlockFormat, BlockCountsAndTheLastDataBlock)
{
    struct Case
    {
        qint64 length;
        int blocks;
        int lastPayload;
    };
    // A file takes the header plus ceil(length / 256) data blocks: 257 bytes take 1 + 2 = 3
    // blocks, with 1 byte in the last. Block index 0 is the header, so the last data block has
    // index blocks − 1.
    for (const Case &c : {Case{1, 2, 1}, Case{256, 2, 256}, Case{257, 3, 1}, Case{512, 3, 256}}) {
        EXPECT_EQ(blockCount(c.length), c.blocks) << c.length;
        QByteArray file(c.length, '\x5A');
        const QByteArray last = dataBlock(file, c.blocks - 1);
        // The first two bytes hold the payload length, low byte first.
        EXPECT_EQ(quint8(last.at(0)) | quint8(last.at(1)) << 8, c.lastPayload) << c.length;
        EXPECT_EQ(last.mid(2, c.lastPayload), QByteArray(c.lastPayload, '\x5A'));
        // The unused part of the 256-byte payload is filled with zeros.
        EXPECT_EQ(last.mid(2 + c.lastPayload, 256 - c.lastPayload), QByteArray(256 - c.lastPayload, '\0'));
        // Like the header, a data block ends with the CRC of its first 258 bytes, high byte first.
        EXPECT_EQ(fake::crc16Xmodem(QByteArrayView(last).first(258)),
                  quint16(quint8(last.at(258)) << 8 | quint8(last.at(259))));
    }
}

TEST(BlockFormat, ProgressTexts)
{
    // 2 of 5 shows 50 % and 4 of 5 shows 100 %, as 2/4 and 4/4 would. A current of 0 shows no
    // number, only " %".
    EXPECT_EQ(percentText(uploadRatio(0, 0)), QStringLiteral(" %"));
    EXPECT_EQ(percentText(uploadRatio(0, 5)), QStringLiteral(" %"));
    EXPECT_EQ(percentText(uploadRatio(2, 5)), QStringLiteral("50 %"));
    EXPECT_EQ(percentText(uploadRatio(4, 5)), QStringLiteral("100 %"));
    EXPECT_EQ(uploadingText(QStringLiteral("/x/a.bin"), 12), QStringLiteral("Uploading /x/a.bin, Size: 12 bytes."));
}

// --- The transfer against the fake ------------------------------------------------------------

struct UploadRig
{
    UploadRig()
    {
        // English texts make the result strings match the literals in the tests.
        core.language.ReCoverEnglishINI();
        // Waits that use the default limit give up after 3 s, so a broken transfer cannot hang the
        // test.
        core.abort.setDefaultLimitMs(3000);
        // The client gets both a socket and a port; each test picks its link with Connect or
        // OpenCOM.
        client.Init_UDP(socket);
        client.Init(serialPort);
        // Short pauses keep the tests quick; 300 ms is how long a UDP block waits for its answer.
        UploadTimes times;
        times.udpAnswerMs = 300;
        times.afterLoadMs = 20;
        times.afterImageCommandMs = 20;
        times.beforeActivateMs = 20;
        times.promptPollMs = 400;
        times.promptPollPauseMs = 20;
        client.setUploadTimes(times);
    }

    bool connectUdp()
    {
        // The time-out is set before Connect, so the connect exchange uses it too.
        client.setTimeout(100);
        return client.Connect(rigwell::testing::ipAddress("127.0.0.1"));
    }

    // Writes the file into the program folder and stamps its modification time, which the header
    // carries and the fake stores as the file's date.
    QString file(const QString &name, const QByteArray &data, const QDateTime &date = kDate)
    {
        const QString path = QDir(fixture.programFolder()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        setDate(path, date);
        return path;
    }
    static void setDate(const QString &path, const QDateTime &date)
    {
        // setFileTime needs an open file, so it is opened read-write without truncating it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(date, QFileDevice::FileModificationTime));
    }
    static QByteArray bytes(int n)
    {
        // Fills with i·7+3, wrapping in char, so every position is told apart and no file is all
        // zeros.
        QByteArray data(n, '\0');
        for (int i = 0; i < n; ++i)
            data[i] = char(i * 7 + 3);
        return data;
    }
    bool waitUntil(const std::function<bool()> &condition)
    {
        // Polls every 10 ms because the conditions waited on change without a signal.
        platform::Wait wait(core.abort);
        QTimer poll;
        poll.start(10);
        wait.wakeOn(&poll, &QTimer::timeout);
        return wait.until(condition, 3000) == platform::WaitResult::Replied;
    }
    // Drops the first logged command, the one sent by Connect.
    QList<QByteArray> commandsAfterConnect() const { return os.commands.mid(1); }
    fake::FakeOsUpload &blocks() { return server.upload(); }

    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    FakeOsState os;
    FakeOsServer server{os};
    // Members are initialised in order, so the server listens on a system-chosen port before the
    // client below reads udpPort().
    bool listening = server.listenUdp(QHostAddress::LocalHost, 0);
    QUdpSocket socket;
    QSerialPort serialPort;
    KelvixAPI client{core, 0, server.udpPort(), QHostAddress(QHostAddress::LocalHost)};
};

struct Upload : ::testing::Test, UploadRig
{
};

TEST_F(Upload, FilesOfOneTwoAndThreeBlocksArriveWhole)
{
    ASSERT_TRUE(connectUdp());
    for (const auto &[length, total] : {std::pair{1, 2}, {256, 2}, {257, 3}}) {
        const QString name = QStringLiteral("F%1.BIN").arg(length);
        // The fake's counter runs across files, so each file is measured as a difference.
        const int before = blocks().blocksReceived;
        EXPECT_EQ(client.UpLoadFile(file(name, bytes(length))),
                  QStringLiteral("Upload finished, upload totally %1 blocks.").arg(total));
        EXPECT_EQ(blocks().blocksReceived - before, total);
        EXPECT_EQ(client.TotalBlock(), total);
        // CurrentBlock ends on the index of the last block, total − 1.
        EXPECT_EQ(client.CurrentBlock(), total - 1);
        ASSERT_FALSE(blocks().stored.isEmpty());
        EXPECT_EQ(blocks().stored.last().name, name);
        EXPECT_EQ(blocks().stored.last().data, bytes(length));
        EXPECT_EQ(blocks().stored.last().date, kDate);
    }
    EXPECT_TRUE(blocks().faults.isEmpty()) << qPrintable(blocks().faults.join(u'|'));
    // "load", then the prompt poll, per file; the stored files show in the disk list.
    EXPECT_EQ(commandsAfterConnect(), (QList<QByteArray>{"load", "", "load", "", "load", ""}));
    const auto list = client.GetFileList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3);
    EXPECT_EQ(list->at(2).Name, QStringLiteral("F257.BIN"));
    EXPECT_EQ(list->at(2).Size, 257);
}

TEST_F(Upload, TwoNaksAreResentAThirdFails)
{
    ASSERT_TRUE(connectUdp());
    // The next two blocks are answered with a NAK and each is resent: 3 blocks plus 2 resends make
    // 5 received.
    blocks().nakBlocks = 2;
    EXPECT_EQ(client.UpLoadFile(file(QStringLiteral("A.BIN"), bytes(300))),
              QStringLiteral("Upload finished, upload totally 3 blocks."));
    EXPECT_EQ(blocks().blocksReceived, 5);

    // The third NAK of the data block 2 (of 3) ends the upload.
    QObject::connect(&blocks(), &fake::FakeOsUpload::blockReceived, &blocks(), [this](int index, int) {
        if (index == 1 && blocks().nakBlocks == 0 && blocks().blocksReceived < 20)
            blocks().nakBlocks = 3;
    });
    EXPECT_EQ(client.UpLoadFile(file(QStringLiteral("B.BIN"), bytes(300))),
              QStringLiteral("Upload error on 2 of 3 blocks."));
}

// One answer per block: a copy of an ACK is dropped, never taken as the next block's answer; when
// a copy and another answer arrive together nothing tells which one is the block's, and the
// upload fails rather than report a file the controller did not take whole.
TEST(UploadAnswers, EachAnswerCountsForOneBlockOnly)
{
    using Repeat = fake::FakeOsUpload::AnswerRepeat;
    // 1000 bytes take 1 + ceil(1000/256) = 5 blocks. In the last case, a repeated ACK and the NAK
    // of block 2 wait side by side, and the upload fails on block 3 of 5.
    const struct
    {
        const char *name;
        Repeat repeat;
        int nakIndex;   // the first copy of this block is NAKed; -1 none
        QString result;
    } cases[] = {
        {"copies at once", Repeat::AtOnce, -1, QStringLiteral("Upload finished, upload totally 5 blocks.")},
        {"copies before the next answer", Repeat::BeforeNext, -1,
         QStringLiteral("Upload finished, upload totally 5 blocks.")},
        {"copies at once, block 2 NAKed", Repeat::AtOnce, 2, QStringLiteral("Upload finished, upload totally 5 blocks.")},
        {"a copy in front of the NAK of block 2", Repeat::BeforeNext, 2,
         QStringLiteral("Upload error on 3 of 5 blocks.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case, so no repeat mode or NAK carries over.
        UploadRig t;
        ASSERT_TRUE(t.connectUdp());
        t.blocks().answerRepeat = c.repeat;
        bool naked = false;
        QObject::connect(&t.blocks(), &fake::FakeOsUpload::blockReceived, &t.blocks(), [&](int index, int) {
            // exchange() makes sure only the first arrival of nakIndex gets the NAK; with -1 no
            // index matches.
            if (index == c.nakIndex && !std::exchange(naked, true))
                t.blocks().nakBlocks = 1;
        });
        const QByteArray data = UploadRig::bytes(1000);
        EXPECT_EQ(t.client.UpLoadFile(t.file(QStringLiteral("D.BIN"), data)), c.result);
        // A finished upload leaves exactly one stored file with the data whole.
        if (upload_text::isFinished(c.result)) {
            ASSERT_EQ(t.blocks().stored.size(), 1);
            EXPECT_EQ(t.blocks().stored.at(0).data, data);
        }
    }
}

// The same over the serial port, where the answers share one byte stream.
TEST(UploadAnswers, OverTheSerialPortEachAnswerCountsForOneBlockOnly)
{
    using Repeat = fake::FakeOsUpload::AnswerRepeat;
    // Matches the UDP cases with block 2 NAKed: copies sent at once still finish, while a copy in
    // front of the NAK fails on block 3 of 5.
    for (const auto &[repeat, result] : {std::pair{Repeat::AtOnce, QStringLiteral("Upload finished, upload totally 5 blocks.")},
                                         std::pair{Repeat::BeforeNext, QStringLiteral("Upload error on 3 of 5 blocks.")}}) {
        SCOPED_TRACE(int(repeat));
        UploadRig t;
        rigwell::testing::PtyPair pty;
        if (!pty.start())
            GTEST_SKIP() << "socat is needed for the serial link";
        // The fake listens on end B and the client opens end A.
        ASSERT_TRUE(t.server.openSerial(pty.endB())) << qPrintable(t.server.errorString());
        t.client.setCommPort(pty.endA());
        t.client.setTimeout(300);
        ASSERT_TRUE(t.client.OpenCOM());
        t.blocks().answerRepeat = repeat;
        bool naked = false;
        QObject::connect(&t.blocks(), &fake::FakeOsUpload::blockReceived, &t.blocks(), [&](int index, int) {
            if (index == 2 && !std::exchange(naked, true))
                t.blocks().nakBlocks = 1;
        });
        const QByteArray data = UploadRig::bytes(1000);
        EXPECT_EQ(t.client.UpLoadFile(t.file(QStringLiteral("S.BIN"), data)), result);
        if (upload_text::isFinished(result)) {
            ASSERT_EQ(t.blocks().stored.size(), 1);
            EXPECT_EQ(t.blocks().stored.at(0).data, data);
        }
    }
}

TEST_F(Upload, NoAnswerIsATimeout)
{
    ASSERT_TRUE(connectUdp());
    // Block index 1 gets no answer: the result is a timeout on block 2 of 3, and only the header
    // and that block were received.
    QObject::connect(&blocks(), &fake::FakeOsUpload::blockReceived, &blocks(), [this](int index, int) {
        if (index == 1)
            blocks().silentBlocks = 1;
    });
    EXPECT_EQ(client.UpLoadFile(file(QStringLiteral("A.BIN"), bytes(300))),
              QStringLiteral("Timeout on 2 of 3 blocks.Please retry."));
    // No retry after a time-out.
    EXPECT_EQ(blocks().blocksReceived, 2);
}

TEST_F(Upload, ZeroBytesOverUdpAreNoAnswer)
{
    ASSERT_TRUE(connectUdp());
    // Two zero bytes go in front of every answer; over UDP they are not taken as an answer, so 10
    // bytes still finish in 2 blocks.
    blocks().answerPrefix = QByteArray(2, '\0');
    EXPECT_EQ(client.UpLoadFile(file(QStringLiteral("A.BIN"), bytes(10))),
              QStringLiteral("Upload finished, upload totally 2 blocks."));
}

TEST_F(Upload, ALinkClosedAtTheHeaderOrADataBlock)
{
    ASSERT_TRUE(connectUdp());
    // After DisConnect, UploadFileData finds the port closed before it sends anything.
    client.DisConnect();
    EXPECT_EQ(client.UploadFileData(file(QStringLiteral("A.BIN"), bytes(10))), QStringLiteral("Port not open."));

    ASSERT_TRUE(connectUdp());
    QObject::connect(&blocks(), &fake::FakeOsUpload::blockReceived, &blocks(), [this](int index, int) {
        // Closing the socket when block index 1 arrives leaves its answer unread, which gives
        // "Connection error."
        if (index == 1)
            socket.close();
    });
    EXPECT_EQ(client.UpLoadFile(file(QStringLiteral("A.BIN"), bytes(10))), QStringLiteral("Connection error."));
}

TEST_F(Upload, CancelDuringLoadSendsNoBlock)
{
    ASSERT_TRUE(connectUdp());
    bool cancelled = false;
    // Cancels on the first "load", before any block is sent.
    QObject::connect(&os, &FakeOsState::commandReceived, &os, [&](const QByteArray &line) {
        if (line == "load" && !cancelled) {
            cancelled = true;
            client.CancelUpload();
        }
    });
    EXPECT_EQ(client.UpLoadFile(file(QStringLiteral("A.BIN"), bytes(600))), QStringLiteral("Upload cancel"));
    EXPECT_EQ(blocks().blocksReceived, 0);
    EXPECT_EQ(commandsAfterConnect().first(), QByteArray("load"));
    // The next upload starts without the old request.
    EXPECT_EQ(client.UpLoadFile(file(QStringLiteral("A.BIN"), bytes(600))),
              QStringLiteral("Upload finished, upload totally 4 blocks."));
}

TEST_F(Upload, CancelOnTheLastBlockWinsOverItsAck)
{
    ASSERT_TRUE(connectUdp());
    // The cancel lands as the last block arrives; its ACK follows, but the result is still the
    // cancel, and all 4 blocks were received.
    QObject::connect(&blocks(), &fake::FakeOsUpload::blockReceived, &blocks(), [this](int index, int total) {
        if (index == total - 1)
            client.CancelUpload();
    });
    EXPECT_EQ(client.UpLoadFile(file(QStringLiteral("A.BIN"), bytes(600))), QStringLiteral("Upload cancel"));
    EXPECT_EQ(blocks().blocksReceived, 4);
}

TEST_F(Upload, FilesTheHeaderCannotDescribeAreRefusedBeforeLoad)
{
    ASSERT_TRUE(connectUdp());
    const QString big = file(QStringLiteral("BIG.BIN"), QByteArray());
    // One byte past the limit; the date is set again after the resize.
    ASSERT_TRUE(QFile::resize(big, kMaxUploadLength + 1));
    setDate(big, kDate);
    const struct
    {
        QString path;
        QString result;
    } cases[] = {
        {big, QStringLiteral("File did not upload, it is larger than 8388096 bytes !")},
        {file(QStringLiteral("OLD.BIN"), bytes(5), QDateTime(QDate(1979, 12, 31), QTime(23, 0))),
         QStringLiteral("File did not upload, its date is not within 1980 to 2235 !")},
        {QDir(fixture.programFolder()).filePath(QStringLiteral("MISSING.BIN")),
         QStringLiteral("File did not upload, it cannot be read !")},
        {fixture.programFolder(), QStringLiteral("File did not upload, it cannot be read !")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(client.UpLoadFile(c.path), c.result) << qPrintable(c.path);
    // None of these files got as far as a command.
    EXPECT_TRUE(commandsAfterConnect().isEmpty());
    // The longest file the counters allow passes the check.
    ASSERT_TRUE(QFile::resize(big, kMaxUploadLength));
    setDate(big, kDate);
    // readUploadFile returns UploadFile for an accepted file; the refusals above come as its other
    // alternative.
    EXPECT_TRUE(std::holds_alternative<UploadFile>(readUploadFile(big)));
}

TEST_F(Upload, AnEmptyFileSendsLoadAndThePollButNoBlock)
{
    ASSERT_TRUE(connectUdp());
    // An empty file is refused only after "load" and the poll have gone out.
    EXPECT_EQ(client.UpLoadFile(file(QStringLiteral("E.BIN"), QByteArray())),
              QStringLiteral("File did not upload, the size is 0 byte !"));
    EXPECT_EQ(blocks().blocksReceived, 0);
    ASSERT_GE(commandsAfterConnect().size(), 2);
    EXPECT_EQ(commandsAfterConnect().mid(0, 2), (QList<QByteArray>{"load", ""}));
}

TEST_F(Upload, OsImageIsActivatedOnlyWhenItArrivedWhole)
{
    ASSERT_TRUE(connectUdp());
    // 700 bytes take 1 + 3 = 4 blocks; "bios1" follows the finished upload.
    EXPECT_EQ(client.UpLoadOSImage(file(QStringLiteral("OS.IMG"), bytes(700))),
              QStringLiteral("Upload finished, upload totally 4 blocks.\r\nWait about 10 sec and check Information."));
    EXPECT_EQ(commandsAfterConnect(), (QList<QByteArray>{"upload", "bios1"}));
    ASSERT_EQ(blocks().stored.size(), 1);
    EXPECT_EQ(blocks().stored.at(0).command, QByteArray("upload"));

    os.commands.clear();
    // Three NAKs on the header fail the upload on block 1 of 4, and then "bios1" is never sent.
    blocks().nakBlocks = 3;
    EXPECT_EQ(client.UpLoadOSImage(file(QStringLiteral("OS.IMG"), bytes(700))),
              QStringLiteral("Upload error on 1 of 4 blocks.\r\nWait about 10 sec and check Information."));
    EXPECT_EQ(os.commands, (QList<QByteArray>{"upload"}));
}

// Disk A ("load") and disk B ("loadb") take a file the same way: the same blocks and result
// texts, the prompt poll after every result, and the file on its own disk.
TEST_F(Upload, DiskAAndDiskBUploadsEndAlike)
{
    os.diskB = 2;
    ASSERT_TRUE(connectUdp());
    struct Member
    {
        const char *command;
        QString (KelvixAPI::*upload)(const QString &);
        int disk;
    };
    // The block that gets no answer, once.
    int silentAt = -1;
    // Silences the answer to block silentAt once, then clears silentAt so later blocks are
    // answered.
    QObject::connect(&blocks(), &fake::FakeOsUpload::blockReceived, &os, [&](int index, int) {
        if (index == silentAt) {
            blocks().silentBlocks = 1;
            silentAt = -1;
        }
    });
    struct Ending
    {
        const char *name;
        std::function<void()> arrange;
        qint64 length;
        QString result;
        int blocksSent;
    };
    // Third NAK: the header and its two resends make 3 blocks sent. No answer: blocks 0, 1 and 2
    // are sent, and the last one times out as 3 of 3.
    const Ending endings[] = {
        {"whole", [] {}, 300, QStringLiteral("Upload finished, upload totally 3 blocks."), 3},
        {"third NAK", [this] { blocks().nakBlocks = 3; }, 300, QStringLiteral("Upload error on 1 of 3 blocks."), 3},
        {"no answer", [&] { silentAt = 2; },
         300, QStringLiteral("Timeout on 3 of 3 blocks.Please retry."), 3},
        {"empty file", [] {}, 0, QStringLiteral("File did not upload, the size is 0 byte !"), 0},
    };
    for (const Member &m : {Member{"load", &KelvixAPI::UpLoadFile, 0}, Member{"loadb", &KelvixAPI::UploadFileB, 1}}) {
        for (const Ending &e : endings) {
            SCOPED_TRACE(std::string(m.command) + ", " + e.name);
            // Fake state is reset per case, so the counts and lists below cover this upload only.
            os.commands.clear();
            os.files.clear();
            blocks().stored.clear();
            e.arrange();
            const int before = blocks().blocksReceived;
            const QString path = file(QStringLiteral("DATA.BIN"), bytes(int(e.length)));
            EXPECT_EQ((client.*m.upload)(path), e.result);
            EXPECT_EQ(blocks().blocksReceived - before, e.blocksSent);
            // The poll follows the command after every ending, errors and the empty file included.
            EXPECT_EQ(os.commands, (QList<QByteArray>{m.command, ""}));
            const bool whole = e.result.startsWith(QStringLiteral("Upload finished"));
            ASSERT_EQ(os.files.size(), whole ? 1 : 0);
            if (whole) {
                EXPECT_EQ(os.files.at(0).disk, m.disk);
                ASSERT_EQ(blocks().stored.size(), 1);
                EXPECT_EQ(blocks().stored.at(0).command, QByteArray(m.command));
                EXPECT_EQ(blocks().stored.at(0).data, bytes(300));
                const auto list = client.GetFileList();
                ASSERT_TRUE(list);
                ASSERT_EQ(list->size(), 1);
                // The listing names the disk by letter: 'A' + 0 or 'A' + 1.
                EXPECT_EQ(list->at(0).Name, QStringLiteral("DATA.BIN (Disk %1)").arg(QChar(u'A' + m.disk)));
            }
        }
        // A file the header cannot describe is refused before the command.
        os.commands.clear();
        EXPECT_EQ((client.*m.upload)(QDir(fixture.programFolder()).filePath(QStringLiteral("NONE.BIN"))),
                  QStringLiteral("File did not upload, it cannot be read !"));
        EXPECT_TRUE(os.commands.isEmpty());
    }
}

// Over the serial port every received byte is an answer: 0x00 and 0x01 are bytes, not "no
// answer" or "link closed".
TEST_F(Upload, SerialTakesTheFirstByteWhateverItIs)
{
    rigwell::testing::PtyPair pty;
    if (!pty.start())
        GTEST_SKIP() << "socat is needed for the serial link";
    ASSERT_TRUE(server.openSerial(pty.endB())) << qPrintable(server.errorString());
    // Longer than the client's reply time to "load", shorter than the pause between the cases.
    server.blockSilenceMs = 500;
    client.setCommPort(pty.endA());
    client.setTimeout(300);
    ASSERT_TRUE(client.OpenCOM());
    // 513 bytes take 1 + 3 = 4 blocks.
    EXPECT_EQ(client.UpLoadFile(file(QStringLiteral("S.BIN"), bytes(513))),
              QStringLiteral("Upload finished, upload totally 4 blocks."));
    ASSERT_EQ(blocks().stored.size(), 1);
    EXPECT_EQ(blocks().stored.at(0).data, bytes(513));

    for (const char first : {'\x00', '\x01'}) {
        // The fake leaves the block mode of the failed upload before the next one starts.
        ASSERT_TRUE(waitUntil([this] { return !blocks().isActive(); }));
        // A single 0x00 or 0x01 comes ahead of the header's answer; the client takes it as that
        // answer and not as an ACK, so the upload fails on block 1 of 2.
        blocks().answerPrefix = QByteArray(1, first);
        EXPECT_EQ(client.UpLoadFile(file(QStringLiteral("S.BIN"), bytes(10))),
                  QStringLiteral("Upload error on 1 of 2 blocks."))
            << int(first);
    }
}

// A controller in a thread of its own answers every block at once, so the answers are taken on
// the socket without the event loop. Zero bytes and NAKs are read as through the event loop, and
// the event loop still gets its turn: a timer of the window cancels a long upload.
class FakeOsThread : public QThread
{
public:
    ~FakeOsThread() override
    {
        // Ends the event loop and joins the thread before the object goes. If the server never
        // listened, exec never ran and wait() returns once run() is done.
        quit();
        wait();
    }
    quint16 start()
    {
        QThread::start();
        // Spins until run() has set the port; a port of 0 means the fake could not listen.
        while (!m_ready)
            QThread::msleep(1);
        return m_port;
    }
    // Runs `step` on the fake's thread, with its block upload.
    void onFake(const std::function<void(fake::FakeOsUpload &)> &step)
    {
        // The step runs on the fake's thread while this thread blocks, so the by-reference
        // captures stay valid. It must not be called from the fake's own thread, and only after
        // start().
        QMetaObject::invokeMethod(m_server, [&] { step(m_server->upload()); }, Qt::BlockingQueuedConnection);
    }

protected:
    void run() override
    {
        // The server lives on run()'s stack, so its objects belong to this thread and are gone
        // when run() returns.
        FakeOsState os;
        FakeOsServer server(os);
        m_server = &server;
        m_port = server.listenUdp(QHostAddress::LocalHost, 0) ? server.udpPort() : 0;
        // m_ready is stored after m_server and m_port, so a reader that sees it true also sees
        // both.
        m_ready = true;
        if (m_port != 0)
            exec();
    }

private:
    std::atomic<bool> m_ready{false};
    std::atomic<quint16> m_port{0};
    FakeOsServer *m_server = nullptr;
};

TEST(UploadToAFastController, TakesEveryAnswerAndStillServesTheWindow)
{
    rigwell::testing::CoreFixture fixture;
    CoreContext &core = *fixture.core;
    core.language.ReCoverEnglishINI();
    core.abort.setDefaultLimitMs(3000);
    FakeOsThread fake;
    // 0 means the fake's server did not listen.
    const quint16 port = fake.start();
    ASSERT_NE(port, 0);
    QUdpSocket socket;
    KelvixAPI client{core, 0, port, QHostAddress(QHostAddress::LocalHost)};
    client.Init_UDP(socket);
    UploadTimes times;
    times.afterLoadMs = 20;
    times.promptPollMs = 400;
    times.promptPollPauseMs = 20;
    client.setUploadTimes(times);
    client.setTimeout(300);
    ASSERT_TRUE(client.Connect(rigwell::testing::ipAddress("127.0.0.1")));
    // Unlike UploadRig::file, this sets no file date.
    const auto write = [&](const QString &name, int length) {
        const QString path = QDir(fixture.programFolder()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray data(length, '\0');
        for (int i = 0; i < length; ++i)
            data[i] = char(i * 7 + 3);
        f.write(data);
        return std::pair{path, data};
    };

    // Zero bytes in front of each answer, and two NAKs.
    fake.onFake([](fake::FakeOsUpload &upload) {
        upload.answerPrefix = QByteArray(2, '\0');
        upload.nakBlocks = 2;
    });
    // 300 payloads plus the header make 301 blocks.
    const auto [path, data] = write(QStringLiteral("A.BIN"), 300 * kBlockPayload);
    EXPECT_EQ(client.UpLoadFile(path), QStringLiteral("Upload finished, upload totally 301 blocks."));
    QByteArray stored;
    // Reads the stored data and clears the prefix on the fake's thread.
    fake.onFake([&](fake::FakeOsUpload &upload) {
        if (!upload.stored.isEmpty())
            stored = upload.stored.last().data;
        upload.answerPrefix.clear();
    });
    EXPECT_EQ(stored, data);

    // A long upload: the window's timer runs meanwhile and cancels it from block 500 on.
    const int total = blockCount(16000 * kBlockPayload);
    QTimer windowTimer;
    // The timer can fire only if the upload lets the event loop run; from block 500 on it cancels.
    QObject::connect(&windowTimer, &QTimer::timeout, [&] {
        if (client.CurrentBlock() >= 500)
            client.CancelUpload();
    });
    windowTimer.start(5);
    EXPECT_EQ(client.UpLoadFile(write(QStringLiteral("B.BIN"), 16000 * kBlockPayload).first),
              QStringLiteral("Upload cancel"));
    // The cancel came at or after block 500 and before the last block.
    EXPECT_GE(client.CurrentBlock(), 500);
    EXPECT_LT(client.CurrentBlock(), total - 1);
}

} // namespace
