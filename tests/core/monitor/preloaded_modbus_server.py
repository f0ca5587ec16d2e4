#!/usr/bin/python3
"""pymodbus TCP server on 127.0.0.1 with blocks preloaded from a JSON file, 0-based addresses.

The JSON file maps a table (co, di, hr, ir) to a list of [first address, [values...]].
Prints "READY" once it serves; ends when stdin closes.
"""
import argparse
import asyncio
import json
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import ModbusTcpServer

SIZE = 2000
TABLES = {"co": 1, "di": 2, "hr": 3, "ir": 4}


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--unit", type=int, required=True)
    parser.add_argument("--preload", required=True)
    args = parser.parse_args()

    slave = ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, [0] * SIZE),
        di=ModbusSequentialDataBlock(0, [0] * SIZE),
        hr=ModbusSequentialDataBlock(0, [0] * SIZE),
        ir=ModbusSequentialDataBlock(0, [0] * SIZE),
        zero_mode=True,
    )
    with open(args.preload, encoding="utf-8") as f:
        for table, blocks in json.load(f).items():
            for first, values in blocks:
                slave.setValues(TABLES[table], first, values)
    context = ModbusServerContext(slaves={args.unit: slave}, single=False)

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
