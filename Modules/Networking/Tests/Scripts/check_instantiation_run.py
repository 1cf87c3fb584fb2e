"""Checks the clients' logs of the instantiation run: each client read the prefab, which it had
never loaded, from its file with its behaviour's script when the instantiation arrived."""
import sys

# What a behaviour read before its script says.
READ_BEFORE_ITS_SCRIPT = (
    "Recursive Serialization is not supported.",
    "The referenced script on this Behaviour is missing!",
)


def main(server_log, *client_logs):
    failed = False
    for path in client_logs:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        for text in READ_BEFORE_ITS_SCRIPT:
            if any(line.startswith(text) for line in lines):
                print(f"error: {path}: the prefab was read before its script: {text}", file=sys.stderr)
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
