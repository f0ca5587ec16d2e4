#!/usr/bin/python3
"""pymodbus server for the Modbus master tests: TCP, RTU or ASCII, 0-based addresses.

Prints "READY" once it serves. Commands on stdin, one per line, answered on stdout:
  get <co|di|hr|ir> <address> <count>   ->  values <v> <v> ...
  set <co|di|hr|ir> <address> <v> ...   ->  ok
The server ends when stdin closes.
"""
import argparse
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.ascii_framer import ModbusAsciiFramer
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import ModbusSerialServer, ModbusTcpServer

SIZE = 3000
# Function code that selects each table in the slave context.
TABLES = {"co": 1, "di": 2, "hr": 3, "ir": 4}


def make_context():
    slave = ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, [0] * SIZE),
        di=ModbusSequentialDataBlock(0, [0] * SIZE),
        hr=ModbusSequentialDataBlock(0, [0] * SIZE),
        ir=ModbusSequentialDataBlock(0, [0] * SIZE),
        zero_mode=True,
    )
    return ModbusServerContext(slaves=slave, single=True)


def answer(context, line):
    words = line.split()
    if len(words) < 3 or words[0] not in ("get", "set") or words[1] not in TABLES:
        return "error " + line.strip()
    slave = context[0]
    function = TABLES[words[1]]
    address = int(words[2])
    if words[0] == "get":
        values = slave.getValues(function, address, int(words[3]))
        return "values " + " ".join(str(int(v)) for v in values)
    slave.setValues(function, address, [int(v) for v in words[3:]])
    return "ok"


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=("tcp", "rtu", "ascii"), required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--device", default="")
    args = parser.parse_args()

    context = make_context()
    if args.mode == "tcp":
        server = ModbusTcpServer(context, framer=ModbusSocketFramer, address=("127.0.0.1", args.port))
        task = asyncio.create_task(server.serve_forever())
        await server.serving
    else:
        framer = ModbusRtuFramer if args.mode == "rtu" else ModbusAsciiFramer
        server = ModbusSerialServer(context, framer=framer, port=args.device, baudrate=9600)
        await server.start()
        if server.transport is None:
            print("cannot open " + args.device, flush=True)
            return
        task = asyncio.create_task(server.serve_forever())

    finished = asyncio.Event()
    loop = asyncio.get_running_loop()

    def on_stdin():
        line = sys.stdin.readline()
        if not line:
            loop.remove_reader(sys.stdin.fileno())
            finished.set()
            return
        print(answer(context, line), flush=True)

    loop.add_reader(sys.stdin.fileno(), on_stdin)
    print("READY", flush=True)
    await finished.wait()
    task.cancel()
    await server.shutdown()


if __name__ == "__main__":
    asyncio.run(main())
