#!/usr/bin/python3
"""pymodbus serial slave with several stations, for the station search tests.

  station_server.py --mode rtu|ascii --device PATH --units 3,17

Every station holds 3500 in input register 1000 (0-based addresses); requests to other unit ids
get no answer. Prints "READY" once it serves and ends when stdin closes.
"""
import argparse
import asyncio
import logging
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.ascii_framer import ModbusAsciiFramer
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server.async_io import ModbusSerialServer

SIZE = 1100


def station():
    registers = [0] * SIZE
    registers[1000] = 3500
    return ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, [0] * SIZE),
        di=ModbusSequentialDataBlock(0, [0] * SIZE),
        hr=ModbusSequentialDataBlock(0, [0] * SIZE),
        ir=ModbusSequentialDataBlock(0, registers),
        zero_mode=True,
    )


async def main():
    # Requests to other stations are what the search sends most; pymodbus logs each as an error.
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=("rtu", "ascii"), required=True)
    parser.add_argument("--device", required=True)
    parser.add_argument("--units", required=True)
    args = parser.parse_args()

    units = [int(u) for u in args.units.split(",")]
    context = ModbusServerContext(slaves={u: station() for u in units}, single=False)
    framer = ModbusRtuFramer if args.mode == "rtu" else ModbusAsciiFramer
    server = ModbusSerialServer(context, framer=framer, port=args.device, baudrate=115200,
                                ignore_missing_slaves=True)
    await server.start()
    if server.transport is None:
        print("cannot open " + args.device, flush=True)
        return
    task = asyncio.create_task(server.serve_forever())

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
