#!/usr/bin/env python3
"""A loopback relay that impairs the datagrams between two games, for the network tests.

    impairing_relay.py --target-port PORT --port-file FILE [--loss PERCENT] [--delay MS]
        [--reorder PERCENT] [--garbage COUNT] [--seed N] [--lifetime SECONDS] [--bind ADDRESS]

It binds a UDP socket on the loopback address (its port goes to FILE once bound) and forwards
every datagram it receives there to the target port on the same address. Each sender gets a
socket of its own towards the target, so that the target sees one peer per sender, and what the
target answers on that socket goes back to the sender. Both directions are impaired alike:
  --loss      drops this percentage of the datagrams;
  --delay     holds every datagram this many milliseconds;
  --reorder   holds this percentage of the datagrams for a second delay (at least 1 ms) more,
              so that those sent after them overtake them.
With --garbage, once the first datagram has come, COUNT datagrams of random bytes (1 to 1400 of
them) go to the target from a further socket, spread over about a second.
Only loopback addresses are used. It runs until stopped (SIGTERM), or for at most --lifetime
seconds, and then prints what it did on stderr.
"""
import argparse
import heapq
import os
import random
import select
import signal
import socket
import sys
import time

LOOPBACK = ("127.0.0.1", "::1")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--target-port", type=int, required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--loss", type=float, default=0.0)
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--reorder", type=float, default=0.0)
    parser.add_argument("--garbage", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--lifetime", type=float, default=300.0)
    args = parser.parse_args()
    if args.bind not in LOOPBACK:
        sys.exit("impairing_relay: only loopback addresses are used")
    if not 0 <= args.loss <= 100 or not 0 <= args.reorder <= 100 or args.delay < 0 or args.garbage < 0:
        sys.exit("impairing_relay: loss and reorder are percentages, delay and garbage not negative")
    family = socket.AF_INET6 if ":" in args.bind else socket.AF_INET
    target = (args.bind, args.target_port)
    chance = random.Random(args.seed)

    front = socket.socket(family, socket.SOCK_DGRAM)
    front.bind((args.bind, 0))
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write(str(front.getsockname()[1]))
    os.replace(temporary, args.port_file)

    towards_target = {}  # sender address -> its socket towards the target
    sender_of = {}       # that socket -> the sender address
    due = []             # (time, order, socket, bytes, address)
    counts = {"forwarded": 0, "dropped": 0, "reordered": 0, "garbage": 0}
    order = 0
    garbage_left = args.garbage
    garbage_socket = None
    garbage_next = 0.0
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))

    def impair(sock, data, address, now):
        nonlocal order
        if chance.uniform(0, 100) < args.loss:
            counts["dropped"] += 1
            return
        hold = args.delay / 1000.0
        if chance.uniform(0, 100) < args.reorder:
            hold += max(args.delay, 1.0) / 1000.0
            counts["reordered"] += 1
        order += 1
        heapq.heappush(due, (now + hold, order, sock, data, address))

    deadline = time.monotonic() + args.lifetime
    while not stopping and time.monotonic() < deadline:
        now = time.monotonic()
        wait = 0.05
        if due:
            wait = min(wait, max(0.0, due[0][0] - now))
        if garbage_left:
            wait = min(wait, max(0.0, garbage_next - now))
        try:
            readable, _, _ = select.select([front] + list(sender_of), [], [], wait)
        except InterruptedError:
            continue
        now = time.monotonic()
        for sock in readable:
            try:
                data, source = sock.recvfrom(65535)
            except OSError:
                continue
            if sock is front:
                if source[0] not in LOOPBACK:
                    continue
                if source not in towards_target:
                    back = socket.socket(family, socket.SOCK_DGRAM)
                    back.bind((args.bind, 0))
                    towards_target[source] = back
                    sender_of[back] = source
                    if garbage_left and garbage_socket is None:
                        garbage_socket = socket.socket(family, socket.SOCK_DGRAM)
                        garbage_socket.bind((args.bind, 0))
                        garbage_next = now
                impair(towards_target[source], data, target, now)
            elif source == target:
                impair(front, data, sender_of[sock], now)
        while due and due[0][0] <= now:
            _, _, sock, data, address = heapq.heappop(due)
            try:
                sock.sendto(data, address)
                counts["forwarded"] += 1
            except OSError:
                counts["dropped"] += 1
        if garbage_socket is not None and garbage_left and now >= garbage_next:
            # About a second for all of them, in bursts of ten.
            for _ in range(min(10, garbage_left)):
                garbage_socket.sendto(bytes(chance.getrandbits(8) for _ in range(chance.randint(1, 1400))), target)
                garbage_left -= 1
                counts["garbage"] += 1
            garbage_next = now + 10.0 / max(args.garbage, 1)
    sys.stderr.write("impairing_relay: %(forwarded)d forwarded, %(dropped)d dropped, %(reordered)d held back, "
                     "%(garbage)d garbage datagrams\n" % counts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
