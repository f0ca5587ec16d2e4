#pragma once

#include "core/mapping/address_mapping.h"
#include "core/link_serial/serial_link_results.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "support/core_fixture.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

namespace rigwell::fake {
class FakeControllerState;
}

namespace rigwell::testing {

// Processes events until `done` holds or the time is up; true when it held.
bool spinUntil(const std::function<bool()> &done, int timeoutMs);

// The owners of the address map on a test context, wired as the main window wires them.
struct MappingRig
{
    MappingRig();

    // Slot list of the state; a "3550" gets the split FF (8 DI, 8 DO) the fake starts with.
    void setSlots(const QStringList &models);

    CoreFixture fixture;
    CoreContext &ctx;
    state::ControllerState &s;
    state::SessionState &session;
    io_tables::IoTables tables;
    link_ethernet::ModbusTcpLink tcp{ctx};
    link_serial::SerialLinkResults serial{ctx};
    mapping::AddressMapping mapping{ctx, tables, tcp};
};

// Distinct contents of the four power-on and safe blocks (all eight slots), as a controller
// would hold them: 256 coils from 320 and from 576, 64 registers from 320 and from 384.
struct BlockValues
{
    std::vector<bool> doPowerOn, doSafe;
    std::vector<quint16> aoPowerOn, aoSafe;

    static BlockValues pattern();
};
void preload(fake::FakeControllerState &controller, const BlockValues &values);

// The layout of the read-back tests: "3552", "3550" (8 DI, 8 DO), "34017", "3526". Without the
// split module slot 1 holds a "3554" (8 DI, 8 DO at every library version) instead.
QStringList readBackModels(bool splitModule = true);
// Marks channels that the read-back must leave alone.
void setSentinels(state::ControllerState &s);
// Which blocks a run read.
struct BlocksRead
{
    bool doPowerOn = true, doSafe = true, aoPowerOn = true, aoSafe = true;
};
// Checks the state after a read-back of readBackModels(): read blocks hold the served values at
// the channels the rule names, everything else keeps its sentinel.
void expectReadBack(const state::ControllerState &s, const BlockValues &values, BlocksRead read = {});

// A request as the fake controller logged it.
struct LoggedRequest
{
    int function, address, quantity;
    bool operator==(const LoggedRequest &) const = default;
};
std::ostream &operator<<(std::ostream &out, const LoggedRequest &r);
// The requests of unit 3 that touched the fixed blocks (from 316 on), in order.
std::vector<LoggedRequest> readBackRequests(const fake::FakeControllerState &controller);
// The four read-backs of a 4-slot controller, in the order they are read.
extern const std::vector<LoggedRequest> kFourSlotReadBacks;

} // namespace rigwell::testing
