/*
 * Drives FakeOsState, the fake controller's text command shell, one line at a time and checks each
 * reply's bytes, the state the commands change and the disk listing. The last test starts the
 * built fake controller program and reads a listing from it over UDP. Replies are compared after
 * their parts are joined, which is how a client receives them.
 */
#include "fake_controller/fake_os_state.h"
#include "support/pty_pair.h"

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace rigwell::fake;

namespace {

QByteArray reply(FakeOsState &os, const QByteArray &line)
{
    const FakeOsState::Answer answer = os.answer(line);
    // The parts are concatenated with no separator, giving the reply as one byte stream.
    return answer.parts.join();
}

TEST(FakeOs, RepliesEchoThenBodyThenPrompt)
{
    FakeOsState os;
    // Even an empty line gets the line end and the prompt.
    EXPECT_EQ(reply(os, ""), QByteArray("\r\nA:\\>"));
    EXPECT_EQ(reply(os, "mask"), QByteArray("mask\r\nMask=255.0.0.0\r\nA:\\>"));
    // An invalid date is answered with a message and leaves os.date at its initial value.
    EXPECT_EQ(reply(os, "date 13/45/2026"), QByteArray("date 13/45/2026\r\nInvalid date\r\nA:\\>"));
    EXPECT_EQ(os.date, QDate(2026, 8, 28));
    EXPECT_EQ(reply(os, "time 07:08:09"), QByteArray("time 07:08:09\r\nCurrent time is 07:08:09\r\nA:\\>"));
    EXPECT_TRUE(os.answer("reset").restart);
    // Every answered line is logged, the empty one included: "", mask, date, time and reset make
    // five.
    EXPECT_EQ(os.commands.size(), 5);
}

TEST(FakeOs, ListingLinesAndPieces)
{
    FakeOsState os;
    const QDateTime stamp(QDate(2026, 1, 2), QTime(3, 4, 5));
    os.files = {{QStringLiteral("A.BIN"), 1234567, stamp, 0}, {QStringLiteral("B.BIN"), 5, stamp, 1}};
    EXPECT_EQ(FakeOsState::fileLine(1, os.files.at(0)).size(), 68);
    // One disk: the echo, one line per file, the count, the free space and the prompt.
    EXPECT_EQ(reply(os, "dir").split('\r').size(), 5);
    // With disk B on, B.BIN (whose last field is 1) is listed under its own header, and the piece
    // count grows to 10.
    os.diskB = 1;
    const QByteArray two = reply(os, "dir");
    EXPECT_EQ(two.split('\r').size(), 10);
    // Disk B's free space is 64 KiB less B.BIN's 5 bytes.
    EXPECT_TRUE(two.contains("\r\nFree space=" + QByteArray::number(64 * 1024 - 5) + " bytes\r\n"));
    // Clearing disk B removes B.BIN and leaves only A.BIN.
    reply(os, "delb /y");
    EXPECT_EQ(os.files.size(), 1);
}

TEST(FakeControllerProgram, ServesTheControllerOsOverUdp)
{
    QProcess program;
    program.start(QStringLiteral(FAKE_CONTROLLER_PROGRAM),
                  {QStringLiteral("--os-udp"), QStringLiteral("0"), QStringLiteral("--os-two-disks")});
    QString ready;
    ASSERT_TRUE(rigwell::testing::waitForReadyLine(program, QStringLiteral("ready"), 10000, &ready));
    const qsizetype at = ready.indexOf(QStringLiteral("os-udp="));
    ASSERT_GE(at, 0);
    // The serving port is read from the ready line: the text after "os-udp=" (7 characters), up to
    // the next space.
    const quint16 port = ready.mid(at + 7).section(QLatin1Char(' '), 0, 0).toUShort();
    QUdpSocket socket;
    ASSERT_TRUE(socket.bind(QHostAddress::LocalHost, 0));
    socket.writeDatagram("dir\r", QHostAddress::LocalHost, port);
    QDeadlineTimer deadline(5000);
    // Polls in 50 ms steps for up to 5 s; the assert below fails if no datagram ever arrives.
    while (!socket.hasPendingDatagrams() && !deadline.hasExpired())
        socket.waitForReadyRead(50);
    ASSERT_TRUE(socket.hasPendingDatagrams());
    const QByteArray listing = socket.receiveDatagram().data();
    EXPECT_TRUE(listing.startsWith("dir\r\nDisk A:\r\n"));
    EXPECT_TRUE(listing.contains("AUTOEXEC.BAT"));
    EXPECT_TRUE(listing.contains("\r\nDisk B:\r\n"));
    EXPECT_TRUE(listing.endsWith("A:\\>"));
    program.kill();
    program.waitForFinished(3000);
}

} // namespace
