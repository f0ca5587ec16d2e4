#!/usr/bin/python3
"""pymodbus TCP server that serves a fixed Modbus map on 127.0.0.1, 0-based addresses.

The map file holds one line per item:
  unit <id>              the only unit id answered
  <di|co|ir|hr> <v> ...  the area's values from address 0; reads past its end are refused
Prints "READY" once it serves and ends when stdin closes.
"""
import argparse
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import ModbusTcpServer


def read_map(path):
    unit = 1
    areas = {"di": [], "co": [], "ir": [], "hr": []}
    with open(path, encoding="ascii") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "unit":
                unit = int(words[1])
            else:
                areas[words[0]] = [int(v) for v in words[1:]]
    return unit, areas


def block(values):
    # pymodbus needs one value at least; an empty area starts past the last address instead.
    return ModbusSequentialDataBlock(0, values) if values else ModbusSequentialDataBlock(0x10000, [0])


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--map", required=True)
    parser.add_argument("--port", type=int, required=True)
    args = parser.parse_args()

    unit, areas = read_map(args.map)
    slave = ModbusSlaveContext(di=block(areas["di"]), co=block(areas["co"]), ir=block(areas["ir"]),
                               hr=block(areas["hr"]), zero_mode=True)
    context = ModbusServerContext(slaves={unit: slave}, single=False)
    server = ModbusTcpServer(context, framer=ModbusSocketFramer, address=("127.0.0.1", args.port))
    task = asyncio.create_task(server.serve_forever())
    await server.serving

    finished = asyncio.Event()
    loop = asyncio.get_running_loop()

    def on_stdin():
        if not sys.stdin.readline():
            loop.remove_reader(sys.stdin.fileno())
            finished.set()

    loop.add_reader(sys.stdin.fileno(), on_stdin)
    print("READY", flush=True)
    await finished.wait()
    task.cancel()
    await server.shutdown()


if __name__ == "__main__":
    asyncio.run(main())
