#!/usr/bin/env python3
"""The test relay server of the network transport's relayed connections.

    relay_server.py --bind 127.0.0.1 --port 0 --port-file <file> [--lifetime SECONDS]

Serves UDP on the loopback address. The datagrams it understands:
  type 5, 27 bytes (00 00 05, tag 00 01 01 00, network id, source id, node id, connection id):
      with connection id 0 a host registers: it gets the next relay id, answered as A = B = id;
      otherwise a host's connection asks for its ids: it gets the next relay id as B, and A is the
      id of the first host registered with the same network id (0 when there is none);
      the answer is 00 00 05, error 0, the connection id, A, B (big-endian, 10 bytes).
  type 6 (5 bytes) and type 7 (5 bytes): an unregistration and a keep-alive, taken silently.
  anything else must start with a relay prefix (sender's id, receiver's id, big-endian, the
      sender's id not 0): it goes on without the prefix to the address known for the receiver's
      id. A datagram without a prefix, or for an unknown id, is dropped and counted on stderr.
The port goes to the port file once the server is bound. It serves until stopped (SIGTERM), or
for at most --lifetime seconds when given.
"""
import argparse
import os
import socket
import struct
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--lifetime", type=float, default=0.0)
    args = parser.parse_args()

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((args.bind, args.port))
    sock.settimeout(0.2)
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as out:
        out.write(str(sock.getsockname()[1]))
    os.replace(temporary, args.port_file)

    addresses = {}   # relay id -> address
    hosts = {}       # network id bytes -> relay id of the first host registered with it
    next_id = 7
    dropped = 0
    deadline = time.monotonic() + args.lifetime if args.lifetime > 0 else None
    while deadline is None or time.monotonic() < deadline:
        try:
            data, sender = sock.recvfrom(2048)
        except socket.timeout:
            continue
        if len(data) >= 3 and data[0] == 0 and data[1] == 0 and data[2] in (5, 6, 7):
            if data[2] == 5 and len(data) == 27 and data[3:7] == b"\x00\x01\x01\x00":
                network = data[7:15]
                (connection,) = struct.unpack(">H", data[25:27])
                relay_id = next_id
                next_id += 1
                addresses[relay_id] = sender
                if connection == 0:
                    hosts.setdefault(network, relay_id)
                    peer = relay_id
                else:
                    peer = hosts.get(network, 0)
                sock.sendto(struct.pack(">HBBHHH", 0, 5, 0, connection, peer, relay_id), sender)
            continue
        if len(data) < 4 or data[0:2] == b"\x00\x00":
            dropped += 1
            print("relay_server: dropped {} datagrams without a relay prefix".format(dropped), file=sys.stderr, flush=True)
            continue
        (receiver,) = struct.unpack(">H", data[2:4])
        if receiver in addresses:
            sock.sendto(data[4:], addresses[receiver])
        else:
            dropped += 1
            print("relay_server: dropped a datagram for unknown relay id {}".format(receiver), file=sys.stderr, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
