// Modbus replies through the master's receive path, for TCP, RTU and ASCII framing. A master
// opens its link and defines one request; the link's device is swapped for a sink, so the request
// goes nowhere, and the input arrives through the link's received() signal as the reply. No bytes
// go over a socket or a line.
//
// Input: framing, function, unit, quantity (2 bytes), split point, then the reply bytes, which
// arrive in two parts cut at the split point.

#include "fuzz_support.h"

#include "core/modbus/modbus_link.h"
#include "core/modbus/modbus_master.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>

#include <array>
#include <cstdlib>
#include <memory>
#include <fcntl.h>

using namespace rigwell;
using namespace rigwell::modbus;

namespace {

// Takes what the master writes and gives nothing back.
class Sink final : public QIODevice
{
public:
    Sink() { open(QIODevice::WriteOnly); }
    int writes = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        ++writes;
        return size;
    }
};

// Runs the event loop until `done` or `limitMs` passed: an RTU request waits for line silence
// before it goes out, and results are handed out from the event loop.
template <typename Done>
void processUntil(Done done, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
}

// Reaches the link's protected device and state to put the sink under an open link.
struct LinkAccess : ModbusLink
{
    static void takeOver(ModbusLink *link, QIODevice *device)
    {
        (link->*&LinkAccess::attach)(device);
        (link->*&LinkAccess::setState)(State::Ready);
    }
};

// A serial link needs a device that opens as a terminal: the far end of a pty pair, one for the
// RTU master and one for the ASCII master (a port is locked while open).
QString ptyNames[2];

constexpr std::array<quint8, 8> kFunctions = {ReadCoils, ReadDiscreteInputs, ReadHoldingRegisters,
                                              ReadInputRegisters, WriteSingleCoil, WriteSingleRegister,
                                              WriteMultipleCoils, WriteMultipleRegisters};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initialize();
    for (QString &name : ptyNames) {
        const int pty = posix_openpt(O_RDWR | O_NOCTTY);
        if (pty < 0 || grantpt(pty) != 0 || unlockpt(pty) != 0) {
            fprintf(stderr, "no pty\n");
            abort();
        }
        name = QString::fromLocal8Bit(ptsname(pty)); // the pty stays open until the process ends
    }
    return 0;
}

// Opens `master` on the sink: TCP towards nobody (the attempt is dropped at once), serial on the
// pty.
static ModbusLink *openOnSink(ModbusMaster &master, Framing framing, QIODevice &sink)
{
    if (framing == Framing::Tcp) {
        master.IPOctet1 = 127;
        master.IPOctet4 = 1;
        master.TcpPort = 9;
    } else {
        master.ComPort = 1;
        master.SerialDevice = ptyNames[framing == Framing::Rtu ? 0 : 1];
        master.AsciiMode = framing == Framing::Ascii ? 1 : 0;
        master.BaudIndex = 11; // 115200: the shortest line silence before each RTU request
    }
    if (!master.OpenLink())
        abort(); // the harness is broken, not the parser
    ModbusLink *link = master.findChild<ModbusLink *>();
    if (framing == Framing::Tcp)
        link->stop();
    LinkAccess::takeOver(link, &sink);
    return link;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6)
        return 0;
    const Framing framing = std::array{Framing::Tcp, Framing::Rtu, Framing::Ascii}[data[0] % 3];
    const quint8 function = kFunctions[data[1] % kFunctions.size()];
    const int unit = data[2];
    const int quantity = ((data[3] << 8) | data[4]) % (isBitFunction(function) ? 2100 : 260);
    const QByteArray reply = fuzz::bytes(data + 6, size - 6);
    const qsizetype split = reply.isEmpty() ? 0 : data[5] % (reply.size() + 1);

    // TCP: a fresh master each time, so the transaction ids start at 1. Serial: one master per
    // framing for the whole run (opening a port takes a lock file each time); its state is reset
    // below as a lost link resets it.
    static Sink sink;
    static ModbusMaster serialMasters[2];
    static ModbusLink *serialLinks[2] = {};
    std::unique_ptr<ModbusMaster> tcpMaster;
    ModbusMaster *master = nullptr;
    ModbusLink *link = nullptr;
    if (framing == Framing::Tcp) {
        tcpMaster = std::make_unique<ModbusMaster>();
        master = tcpMaster.get();
        link = openOnSink(*master, framing, sink);
    } else {
        const int i = framing == Framing::Rtu ? 0 : 1;
        master = &serialMasters[i];
        if (!serialLinks[i])
            serialLinks[i] = openOnSink(*master, framing, sink);
        link = serialLinks[i];
    }

    switch (function) {
    case ReadCoils: master->DefineReadCoils(0, unit, 0, quantity, 0); break;
    case ReadDiscreteInputs: master->DefineReadDiscreteInputs(0, unit, 0, quantity, 0); break;
    case ReadHoldingRegisters: master->DefineReadHoldingRegisters(0, unit, 0, quantity, 0); break;
    case ReadInputRegisters: master->DefineReadInputRegisters(0, unit, 0, quantity, 0); break;
    case WriteSingleCoil: master->DefineWriteCoil(0, unit, quantity, 0); break;
    case WriteSingleRegister: master->DefineWriteRegister(0, unit, quantity, 0); break;
    case WriteMultipleCoils: master->DefineWriteCoils(0, unit, 0, quantity, 0); break;
    default: master->DefineWriteRegisters(0, unit, 0, quantity, 0); break;
    }
    for (int i = 0; i < quantity; ++i) {
        master->setRegisterValue(0, i, i * 3);
        master->setCoilValue(0, i, i % 3 == 0);
    }
    int results = 0;
    QObject scope; // ends both connections with this input
    QObject::connect(master, &ModbusMaster::ResultOk, &scope, [&](int handle) {
        ++results;
        for (int i = 0; i < quantity; ++i)
            (void)(qint64(master->RegisterValue(handle, i)) + master->CoilValue(handle, i) + qint64(master->LongValue(handle, i / 2)));
    });
    QObject::connect(master, &ModbusMaster::ResultError, &scope, [&](int, int) { ++results; });

    const int writesBefore = sink.writes;
    master->RunRequest(0);
    processUntil([&] { return sink.writes != writesBefore || results != 0; }, 100);
    emit link->received(reply.left(split));
    emit link->received(reply.mid(split));
    emit link->lost(); // ends a run still waiting and drops the bytes kept
    processUntil([&] { return results != 0; }, 1000);
    QCoreApplication::processEvents();
    if (results != 1)
        abort(); // exactly one event per run
    return 0;
}
