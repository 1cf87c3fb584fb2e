#!/usr/bin/env python3
"""Runs players of one game as a rendering cluster on 127.0.0.1 and checks their logs.

    cluster_run.py --scenario alone|pair|trio --player P --builder B --runtime R --assembly A --tools T

The game (laid out by T/make-test-game.sh) runs the script ClusterFrameLog of A, which logs
"F <frameCount> <Random.value> <Time.time>" each frame. Scenarios:
  alone  one player without a role option: the script sees master, disconnected and index -1, and
         setting the index changes nothing; no argument list and no "ClusterReady" are logged.
  pair   "-server 1 127.0.0.1:<port>" and "-client 0 127.0.0.1:<port> *:*": the F lines of frames 10
         to 100 and the frame of a delayed call are the same in both logs, both logs hold the argument
         list and "ClusterReady", and
         once the master has quit the slave times out and its script sees isDisconnected.
  trio   "-server 2" with two slaves: the master passes no frame before the second slave is there;
         the second slave is killed once the master is past frame 50, the master reports the
         acknowledgement time-out once with one client left, and the first slave stays in step.
Every player runs in batch mode without graphics, with its own configuration folder, bounded in
time; all are stopped by their process ids when the run ends. Exits 0 when every check holds.
--slow (the sanitizer builds, whose frames may take far longer) gives the pair's nodes time-outs of
ten times the defaults and the trio's longer ones, passed as the options' time-out values, so that
no slow frame trips one.
"""
import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

RUN_BOUND_S = 240
ACK_TIMEOUT_TEXT = "Server timed out waiting for client's acknowledgement. Waited : "
SLAVE_TIMEOUT = re.compile(r"^Client timed out waiting for server's data\. Waited : \d+ milliseconds\.$")
F_LINE = re.compile(r"^F (\d+) (\S+) (\S+)$")

failures = []
# Milliseconds added to a role option as its time-out value: none keeps the defaults.
timeouts = {"master": [], "slave": []}


def with_timeout(options, role):
    if not timeouts[role]:
        return options
    # The master's third value is not read; its fourth is the acknowledgement time-out.
    return options + (["-"] if role == "master" else []) + timeouts[role]


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Node:
    def __init__(self, root, name, options, quit_frame=None):
        self.name = name
        self.log = os.path.join(root, name + ".log")
        home = os.path.join(root, name + "-home")
        os.makedirs(os.path.join(home, "config"), exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"))
        if quit_frame is not None:
            env["TOVAN_CLUSTER_QUIT_FRAME"] = str(quit_frame)
        args = [os.path.join(root, "game", "Game"), "-batchmode", "-nographics"] + options + [
            "-logfile", self.log, "-test-quit-after-frames", "1000000"]
        self.out = open(self.log + ".out", "w")
        self.process = subprocess.Popen(args, cwd=os.path.join(root, "game"), env=env, stdout=self.out, stderr=subprocess.STDOUT)

    def lines(self):
        try:
            with open(self.log, errors="replace") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def frames(self):
        frames = {}
        for line in self.lines():
            match = F_LINE.match(line)
            if match:
                frames[int(match.group(1))] = line
        return frames

    def wait_for(self, predicate, bound_s=RUN_BOUND_S):
        deadline = time.monotonic() + bound_s
        while time.monotonic() < deadline:
            if predicate(self.lines()):
                return True
            if self.process.poll() is not None:
                return predicate(self.lines())
            time.sleep(0.01)
        return False

    def finish(self, expect_clean=True):
        try:
            status = self.process.wait(timeout=RUN_BOUND_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
            check(False, f"{self.name}: still running after {RUN_BOUND_S} s")
        self.out.close()
        if expect_clean:
            check(status == 0, f"{self.name}: exit status {status}")
            exceptions = [line for line in self.lines() if re.match(r"^[A-Za-z_.]*Exception(: |$)", line)]
            check(not exceptions, f"{self.name}: script exception {exceptions[:1]}")
        return status

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not self.out.closed:
            self.out.close()


def check_role_lines(node):
    lines = node.lines()
    check("Cluster Renderer Log : ARG list" in lines, f"{node.name}: no argument list")
    check("ClusterReady" in lines, f"{node.name}: no ClusterReady")


def check_same_frames(master, slave, first, last):
    ours, theirs = master.frames(), slave.frames()
    for frame in range(first, last + 1):
        if not check(frame in ours and frame in theirs, f"frame {frame} missing in {master.name} or {slave.name}"):
            return
        if not check(ours[frame] == theirs[frame], f"frame {frame}: {master.name} '{ours[frame]}', {slave.name} '{theirs[frame]}'"):
            return


def check_same_delayed_call(master, slave):
    ours = [line for line in master.lines() if line.startswith("delayed call in frame ")]
    theirs = [line for line in slave.lines() if line.startswith("delayed call in frame ")]
    check(len(ours) == 1 and ours == theirs, f"delayed call: {master.name} {ours}, {slave.name} {theirs}")


def check_lost_master(slave):
    lines = slave.lines()
    timed_out = [i for i, line in enumerate(lines) if SLAVE_TIMEOUT.match(line)]
    if check(len(timed_out) == 1, f"{slave.name}: {len(timed_out)} receive time-outs"):
        check("isDisconnected True" in lines[timed_out[0]:], f"{slave.name}: the script never saw isDisconnected")


def run_alone(root, port):
    node = Node(root, "alone", [])
    node.finish()
    lines = node.lines()
    check("node -1 master True disconnected True" in lines, "alone: script view " + str([l for l in lines if l.startswith("node")]))
    check("on its own: node -1" in lines, "alone: setting the node index changed it")
    check("Cluster Renderer Log : ARG list" not in lines and "ClusterReady" not in lines, "alone: role lines without a role")


def run_pair(root, port):
    master = Node(root, "master", with_timeout(["-server", "1", f"127.0.0.1:{port}"], "master"))
    slave = Node(root, "slave", with_timeout(["-client", "0", f"127.0.0.1:{port}", "*:*"], "slave"))
    try:
        master.finish()
        slave.finish()
    finally:
        master.stop()
        slave.stop()
    for node in (master, slave):
        check_role_lines(node)
    check("node -1 master True disconnected False" in master.lines(), "master: script view")
    check("node 0 master False disconnected False" in slave.lines(), "slave: script view")
    check_same_frames(master, slave, 10, 100)
    check_same_delayed_call(master, slave)
    check_lost_master(slave)


def run_trio(root, port):
    address = f"127.0.0.1:{port}"
    # The master waits 3 s for acknowledgements, so that only the killed slave misses one on a
    # loaded machine. The frame after the loss comes only once that wait has run out: the slaves
    # wait longer for it.
    ack_wait, slave_wait = ("10000", "20000") if timeouts["master"] else ("3000", "10000")
    master = Node(root, "master", ["-server", "2", address, "-", ack_wait], quit_frame=300)
    nodes = [master]
    try:
        first = Node(root, "slave1", ["-client", "1", address, "*:*", slave_wait])
        nodes.append(first)
        check(first.wait_for(lambda lines: "ClusterReady" in lines), "slave1: never ready")
        # Time for the first slave to connect: the master must still be in its first frame.
        time.sleep(2.0)
        check(not master.frames(), "master: passed a frame with one of two slaves")
        second = Node(root, "slave2", ["-client", "2", address, "*:*", slave_wait])
        nodes.append(second)
        check(master.wait_for(lambda lines: any(line.startswith("F 50 ") for line in lines)), "master: never reached frame 50")
        second.stop()
        master.finish()
        first.finish()
    finally:
        for node in nodes:
            node.stop()
    reported = [line for line in master.lines() if line.startswith(ACK_TIMEOUT_TEXT)]
    if check(len(reported) == 1, f"master: {len(reported)} acknowledgement time-outs"):
        check(reported[0].endswith("milliseconds and left : 1 clients"), "master: " + reported[0])
    check_same_frames(master, first, 10, 300)
    check_lost_master(first)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True, choices=["alone", "pair", "trio"])
    parser.add_argument("--player", required=True)
    parser.add_argument("--builder", required=True)
    parser.add_argument("--runtime", required=True)
    parser.add_argument("--assembly", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--slow", action="store_true")
    args = parser.parse_args()
    if args.slow:
        timeouts["master"] = ["10000"]
        timeouts["slave"] = ["10000"]
    root = tempfile.mkdtemp(prefix="cluster-run-")
    try:
        game = os.path.join(root, "game")
        os.makedirs(game)
        made = subprocess.run(["bash", os.path.join(args.tools, "make-test-game.sh"), game, args.player, args.builder, args.runtime,
                               "ClusterFrameLog", args.assembly, "nographics"])
        if made.returncode != 0:
            print("error: the game could not be laid out", file=sys.stderr)
            return 2
        {"alone": run_alone, "pair": run_pair, "trio": run_trio}[args.scenario](root, free_udp_port())
        if failures:
            for failure in failures:
                print("error: " + failure, file=sys.stderr)
            for name in sorted(os.listdir(root)):
                if name.endswith(".log") or name.endswith(".log.out"):
                    print(f"---- {name} ----", file=sys.stderr)
                    with open(os.path.join(root, name), errors="replace") as log:
                        sys.stderr.write(log.read())
            return 1
        print(f"cluster run {args.scenario}: every check holds")
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
