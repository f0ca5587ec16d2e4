// The read-back over TCP against a Modbus server we did not write (pymodbus), preloaded with the
// same blocks as the fake controller: the state must come out the same.
#include "read_back_rig.h"
#include "support/pty_pair.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace rigwell;
using namespace rigwell::testing;

namespace {

// A block is a two-element JSON array: the first address, then the array of values stored from
// there.
QJsonArray block(int first, const QJsonArray &values)
{
    return QJsonArray{first, values};
}

// Coils go under "co" as 1 or 0 and registers under "hr" as plain ints; quint16 widened to int
// stays in 0 to 65535, so no value turns negative in the JSON.
QByteArray preloadJson(const BlockValues &v)
{
    QJsonArray doPowerOn, doSafe, aoPowerOn, aoSafe;
    for (bool b : v.doPowerOn)
        doPowerOn.append(b ? 1 : 0);
    for (bool b : v.doSafe)
        doSafe.append(b ? 1 : 0);
    for (quint16 r : v.aoPowerOn)
        aoPowerOn.append(int(r));
    for (quint16 r : v.aoSafe)
        aoSafe.append(int(r));
    const QJsonObject tables{{QStringLiteral("co"), QJsonArray{block(320, doPowerOn), block(576, doSafe)}},
                             {QStringLiteral("hr"), QJsonArray{block(320, aoPowerOn), block(384, aoSafe)}}};
    return QJsonDocument(tables).toJson();
}

} // namespace

TEST(PymodbusReadBack, SameStateAsFromTheFakeController)
{
    MappingRig rig;
    const BlockValues values = BlockValues::pattern();
    const QString preload = rig.fixture.programFolder() + QStringLiteral("/preload.json");
    {
        // The inner scope closes the file, flushing the JSON before the server process reads it.
        QFile file(preload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(preloadJson(values));
    }
    const quint16 port = freeTcpPort();
    QProcess server;
    // The server's stderr passes straight to the test's output, while stdout stays readable for
    // the READY line.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(RIGWELL_TEST_SOURCE_DIR "/preloaded_modbus_server.py"), QStringLiteral("--port"),
                  QString::number(port), QStringLiteral("--unit"), QStringLiteral("3"), QStringLiteral("--preload"),
                  preload});
    // The server gets up to 15000 ms to print READY; without it no connection is tried and the
    // test stops here.
    ASSERT_TRUE(waitForReadyLine(server, QStringLiteral("READY"), 15000));

    // Points the rig's TCP link at the local server on the chosen port, with a console that always
    // reports itself connected.
    rig.tcp.setModbusPort(port);
    rig.tcp.setAddressTextSource([] { return QStringLiteral("127.0.0.1"); });
    rig.tcp.setConsoleConnectedSource([] { return true; });
    rig.setSlots(readBackModels());
    rig.s.CommunicationMode = state::kModeOnlineEthernet;
    setSentinels(rig.s);
    rig.mapping.RebuildAddressMapping();

    // The read-back happens inside RebuildAddressMapping, so its status text and the state are
    // checked right after it; an empty status means no error was reported.
    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
    expectReadBack(rig.s, values);

    // The link is closed before the server so the server is not stopped under an open connection;
    // a server that does not exit within 5000 ms is killed and then reaped.
    rig.ctx.Modbus.CloseLink();
    server.closeWriteChannel();
    if (!server.waitForFinished(5000))
        server.kill();
    server.waitForFinished(3000);
}
