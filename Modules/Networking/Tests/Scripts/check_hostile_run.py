"""Checks the server's log of the hostile client's run: each refusal of the server is one line."""
import re
import sys

# What the server says when it refuses each thing the client tried.
REFUSALS = [
    ("the state update for a view the client does not own",
     r"State update for view SceneID: 1 Level Prefix: 0 from 127\.0\.0\.1:\d+, which does not own it, was ignored"),
    ("the instantiation carrying the server's view id 1",
     r"Network\.Instantiate from 127\.0\.0\.1:\d+ refused: view id AllocatedID: 1 is not the sender's"),
    ("the removal of player 0's buffered calls",
     r"Remove RPCs command from 127\.0\.0\.1:\d+ for player 0 refused: a client can only remove its own RPCs"),
    ("the buffered calls beyond the cap",
     r"RPC 'Flood' of player 1 was not buffered: the player already has 4096 buffered RPCs"),
    ("the destruction of the server's clone",
     r"Network\.Destroy of view AllocatedID: 1 from 127\.0\.0\.1:\d+ refused: a client can only destroy its own views"),
]


def main(server_log, *_):
    with open(server_log, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    failed = False
    for what, pattern in REFUSALS:
        count = sum(1 for line in lines if re.fullmatch(pattern, line))
        if count != 1:
            print(f"error: {what} was refused with {count} lines, not one: {pattern}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
