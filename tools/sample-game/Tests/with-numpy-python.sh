#!/usr/bin/env bash
# Runs a Python 3 script with the first Python 3 that has numpy: Debian's python3-numpy serves
# /usr/bin/python3 where another python3 comes first on the PATH.
# Usage: with-numpy-python.sh SCRIPT ARGUMENT...
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c "import numpy" > /dev/null 2>&1; then
        exec "$candidate" "$@"
    fi
done
echo "FAIL: no Python 3 with numpy (tools/install-deps.sh installs python3-numpy)"
exit 1
