#!/usr/bin/env python3
"""The test device server of the VRPNLite client layer (Modules/ClusterInput/VRPNLite).

    vrpnlite_server.py --bind 127.0.0.1 --port 0 --port-file <file> [--device NAME]
                       [--analog-channels N] [--button B=S] [--tracker-sensor S]
                       [--interval SECONDS] [--lifetime SECONDS] [--exit-with-parent]

Serves one device (default "Joystick") over TCP on the loopback address. A client subscribes
with one frame (32-bit little-endian length, then kind 1, a device-kind byte of 1 analog,
2 button or 3 tracker, a 16-bit little-endian name length and the name); the server then sends
that kind's report at once and again every interval while the client stays:
  analog   kind 2, int32 channel count, float64 channel i = i * 0.5 (N channels, default 40)
  button   kind 3, int32 button, int32 state (default button 3 in state 2)
  tracker  kind 4, int32 sensor, float64 position (1.5, -2, 3.25), float64 orientation
           (0, 0.6, 0, 0.8) (default sensor 2)
A subscription for another device name gets nothing. The port goes to the port file once the
server listens. It serves until stopped (SIGTERM), for at most --lifetime seconds when given, or,
with --exit-with-parent, until the process that started it is gone.
"""
import argparse
import os
import socket
import struct
import sys
import threading
import time

TRACKER_POSITION = (1.5, -2.0, 3.25)
TRACKER_ORIENTATION = (0.0, 0.6, 0.0, 0.8)


def frame(payload):
    return struct.pack("<I", len(payload)) + payload


def report(kind, args):
    if kind == 1:
        count = args.analog_channels
        return frame(struct.pack("<Bi", 2, count) + struct.pack("<%dd" % count, *[i * 0.5 for i in range(count)]))
    if kind == 2:
        button, state = args.button
        return frame(struct.pack("<Bii", 3, button, state))
    if kind == 3:
        return frame(struct.pack("<Bi", 4, args.tracker_sensor) + struct.pack("<3d", *TRACKER_POSITION)
                     + struct.pack("<4d", *TRACKER_ORIENTATION))
    return None


def read_exactly(connection, size):
    data = b""
    while len(data) < size:
        chunk = connection.recv(size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def serve_client(connection, args):
    try:
        header = read_exactly(connection, 4)
        if header is None:
            return
        (length,) = struct.unpack("<I", header)
        if length < 4 or length > 4096:
            return
        payload = read_exactly(connection, length)
        if payload is None or payload[0] != 1:
            return
        kind = payload[1]
        (name_length,) = struct.unpack("<H", payload[2:4])
        name = payload[4:4 + name_length].decode("utf-8", "replace")
        if name != args.device:
            connection.recv(1)  # wait for the client to leave
            return
        message = report(kind, args)
        if message is None:
            return
        while True:
            connection.sendall(message)
            time.sleep(args.interval)
    except OSError:
        pass
    finally:
        connection.close()


def parse_button(text):
    button, _, state = text.partition("=")
    return int(button), int(state)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--device", default="Joystick")
    parser.add_argument("--analog-channels", type=int, default=40)
    parser.add_argument("--button", type=parse_button, default=(3, 2))
    parser.add_argument("--tracker-sensor", type=int, default=2)
    parser.add_argument("--interval", type=float, default=0.1)
    parser.add_argument("--lifetime", type=float, default=0.0)
    parser.add_argument("--exit-with-parent", action="store_true")
    args = parser.parse_args()
    if not args.bind.startswith("127.") and args.bind not in ("localhost", "::1"):
        sys.exit("vrpnlite_server.py serves the loopback only")
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.bind, args.port))
    listener.listen(16)
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write("%d\n" % listener.getsockname()[1])
    os.replace(temporary, args.port_file)
    if args.exit_with_parent:
        parent = os.getppid()

        def watch_parent():
            while os.getppid() == parent:
                time.sleep(0.5)
            os._exit(0)

        threading.Thread(target=watch_parent, daemon=True).start()
    if args.lifetime > 0:
        threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    while True:
        connection, _ = listener.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=serve_client, args=(connection, args), daemon=True).start()


if __name__ == "__main__":
    main()
