#!/usr/bin/env python3
"""A scripted UDP peer for the network transport's tests.

It binds a socket on a loopback address, writes its port to --port-file, plays one case from the
table below against the transport host at --target-port and appends every datagram it receives to
--record as one line of hex. Only loopback addresses are accepted, for binding and as the target.
The owner stops it by its process id; it also stops by itself after --lifetime seconds.

With --user (repeatable), once the host's acceptance ping names the host's connection, the peer
sends each given hex string as one user packet behind its own header (the host's connection id,
packet ids counting from 1, the peer's session), in order: the first of them establishes the
connection, the others are the crafted packets a test needs.
"""
import argparse
import os
import socket
import struct
import sys
import time

LOOPBACK = ("127.0.0.1", "::1")
CURRENT_VERSION = bytes([0x01, 0x00, 0x03, 0x00])
LEGACY_VERSION = bytes([0x00, 0x01, 0x00, 0x01])
UNKNOWN_VERSION = bytes([0x01, 0x00, 0x02, 0x00])
SESSION = bytes([0x35, 0x9b])
OWN_ID = 7
RELAYED_OWN_ID = 0x0011
RELAYED_PEER_ID = 0x0022


def connect_request(version, checksum):
    # connection id 0, type 1, packet id, session as its bytes, own id, peer id 0, version, checksum
    return struct.pack(">HBH", 0, 1, 1) + SESSION + struct.pack(">HH", OWN_ID, 0) + version + checksum


def relayed_connect_request(version, checksum):
    # type 2: the request of type 1 followed by the requester's relay id, the host's relay id and
    # the network id
    request = connect_request(version, checksum)
    return request[:2] + bytes([2]) + request[3:] + struct.pack(">HH", RELAYED_OWN_ID, RELAYED_PEER_ID) + bytes(8)


def disconnect(own_id, peer_id, session):
    return struct.pack(">HBH", 0, 3, 0) + session + struct.pack(">HH", own_id, peer_id) + CURRENT_VERSION[::-1] + bytes([0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--case", required=True)
    parser.add_argument("--target-port", type=int, default=0)
    parser.add_argument("--checksum", default="00000000", help="the host's channel checksum as its wire bytes, hex")
    parser.add_argument("--record", default=None)
    parser.add_argument("--lifetime", type=float, default=30.0)
    parser.add_argument("--user", action="append", default=[], help="a user packet after its header, hex")
    args = parser.parse_args()
    if args.bind not in LOOPBACK:
        sys.exit("udp_peer: only loopback addresses are used")
    family = socket.AF_INET6 if ":" in args.bind else socket.AF_INET
    sock = socket.socket(family, socket.SOCK_DGRAM)
    sock.bind((args.bind, args.port))
    sock.settimeout(0.05)
    target = (args.bind, args.target_port)
    checksum = bytes.fromhex(args.checksum)
    record = open(args.record, "a") if args.record else None
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write(str(sock.getsockname()[1]))
    os.replace(temporary, args.port_file)

    def send(data, through=sock):
        through.sendto(data, target)

    if args.case == "silent":
        pass
    elif args.case == "bad-version":
        send(connect_request(UNKNOWN_VERSION, checksum))
    elif args.case == "bad-checksum":
        send(connect_request(CURRENT_VERSION, bytes(b ^ 0xFF for b in checksum)))
    elif args.case == "current":
        send(connect_request(CURRENT_VERSION, checksum))
    elif args.case == "relayed":
        send(relayed_connect_request(CURRENT_VERSION, checksum))
    elif args.case in ("legacy", "spoofed-disconnect"):
        send(connect_request(LEGACY_VERSION, checksum[::-1]))
    else:
        sys.exit("udp_peer: unknown case " + args.case)

    deadline = time.monotonic() + args.lifetime
    spoofed = False
    users_sent = False
    while time.monotonic() < deadline:
        try:
            data, source = sock.recvfrom(4096)
        except socket.timeout:
            continue
        if args.target_port and source[1] != args.target_port:
            continue
        if record:
            record.write(data.hex() + "\n")
            record.flush()
        if args.user and not users_sent and len(data) == 27 and data[2] == 4:
            host_id = struct.unpack(">H", data[7:9])[0]
            for packet_id, body in enumerate(args.user, start=1):
                send(struct.pack(">HH", host_id, packet_id) + SESSION + bytes.fromhex(body))
                time.sleep(0.01)
            users_sent = True
        if args.case == "spoofed-disconnect" and not spoofed and len(data) == 27 and data[2] == 4:
            # The acceptance ping names the host's connection and session: a disconnect for it is
            # sent from a second loopback port, which the host must ignore.
            host_id = struct.unpack(">H", data[7:9])[0]
            other = socket.socket(family, socket.SOCK_DGRAM)
            other.bind((args.bind, 0))
            send(disconnect(OWN_ID, host_id, SESSION), other)
            other.close()
            spoofed = True
    return 0


if __name__ == "__main__":
    sys.exit(main())
