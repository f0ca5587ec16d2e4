// The read-back over TCP against a Modbus server we did not write (pymodbus), preloaded with the
// same blocks as the fake controller: the state must come out the same.
#include "support/writable_state.h"
#include "read_back_rig.h"
#include "support/peer_process.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>
#include "support/test_address.h"

using namespace rigwell;
using namespace rigwell::testing;

namespace {

// The Modbus tests' pymodbus server: "set <table> <address> <values...>" on stdin, "ok" back.
class PymodbusServer
{
public:
    bool start(quint16 port)
    {
        return m_process.startPymodbus(QStringLiteral(RIGWELL_TEST_SOURCE_DIR "/../modbus/modbus_server.py"),
                                       {QStringLiteral("--mode"), QStringLiteral("tcp"), QStringLiteral("--port"),
                                        QString::number(port)});
    }

    template <typename Values>
    bool set(const char *table, int address, const Values &values)
    {
        QString line = QStringLiteral("set %1 %2").arg(QLatin1String(table)).arg(address);
        for (auto v : values)
            line += u' ' + QString::number(int(v));
        return m_process.command(line) == QStringLiteral("ok");
    }

private:
    PeerProcess m_process;
};

} // namespace

TEST(PymodbusReadBack, SameStateAsFromTheFakeController)
{
    const BlockValues values = BlockValues::pattern();
    const quint16 port = freeTcpPort();
    PymodbusServer server;
    ASSERT_TRUE(server.start(port));
    ASSERT_TRUE(server.set("co", 320, values.doPowerOn));
    ASSERT_TRUE(server.set("co", 576, values.doSafe));
    ASSERT_TRUE(server.set("hr", 320, values.aoPowerOn));
    ASSERT_TRUE(server.set("hr", 384, values.aoSafe));

    MappingRig rig;
    rig.tcp.setModbusPort(port);
    rig.ctx.session.IPText = QStringLiteral("127.0.0.1");
    rigwell::testing::writable(rig.ctx).ConnectedAddress = rigwell::testing::loopbackAddress();
    rig.tcp.setConsoleConnected(true);
    rig.setSlots(readBackModels());
    rig.session.CommunicationMode = state::kModeOnlineEthernet;
    setSentinels(rig.s);
    rig.mapping.RebuildAddressMapping();

    EXPECT_TRUE(rig.ctx.status.text().isEmpty()) << rig.ctx.status.text().toStdString();
    expectReadBack(rig.s, values);
    rig.ctx.Modbus.CloseLink();
}
