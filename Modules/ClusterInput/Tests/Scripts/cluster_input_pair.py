#!/usr/bin/env python3
"""Runs a master and a slave player of one game on 127.0.0.1 and checks that a custom cluster input
the master's script sets reaches the slave in the next frame.

    cluster_input_pair.py --player P --builder B --runtime R --assembly A --tools T --cluster-scripts S

The game (laid out by T/make-test-game.sh) runs the script ClusterInputPairRun of A. For frames 10 to
100 both logs must hold the same line "C <frame> <frame - 1> 0". The player processes are those of
the cluster renderer's runs (S/cluster_run.py), bounded in time and stopped by their ids.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

C_LINE = re.compile(r"^C (\d+) (\S+) (\S+)$")


def custom_lines(node):
    lines = {}
    for line in node.lines():
        match = C_LINE.match(line)
        if match:
            lines[int(match.group(1))] = line
    return lines


def main():
    parser = argparse.ArgumentParser()
    for option in ("--player", "--builder", "--runtime", "--assembly", "--tools", "--cluster-scripts"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    sys.path.insert(0, args.cluster_scripts)
    import cluster_run as run

    root = tempfile.mkdtemp(prefix="cluster-input-pair-")
    try:
        game = os.path.join(root, "game")
        os.makedirs(game)
        made = subprocess.run(["bash", os.path.join(args.tools, "make-test-game.sh"), game, args.player, args.builder, args.runtime,
                               "ClusterInputPairRun", args.assembly, "nographics"])
        if made.returncode != 0:
            print("error: the game could not be laid out", file=sys.stderr)
            return 2
        address = "127.0.0.1:%d" % run.free_udp_port()
        master = run.Node(root, "master", ["-server", "1", address])
        slave = run.Node(root, "slave", ["-client", "0", address, "*:*"])
        try:
            master.finish()
            slave.finish()
        finally:
            master.stop()
            slave.stop()
        ours, theirs = custom_lines(master), custom_lines(slave)
        for frame in range(10, 101):
            expected = "C %d %d 0" % (frame, frame - 1)
            if not run.check(ours.get(frame) == expected and theirs.get(frame) == expected,
                             "frame %d: master '%s', slave '%s', expected '%s'" % (frame, ours.get(frame), theirs.get(frame), expected)):
                break
        if run.failures:
            for failure in run.failures:
                print("error: " + failure, file=sys.stderr)
            for name in sorted(os.listdir(root)):
                if name.endswith(".log"):
                    print("---- %s ----" % name, file=sys.stderr)
                    with open(os.path.join(root, name), errors="replace") as log:
                        sys.stderr.write(log.read())
            return 1
        print("cluster input pair: every check holds")
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
