#!/usr/bin/env bash
# Runs a Python 3 script with the first Python 3 that has numpy: Debian's python3-numpy serves
# /usr/bin/python3 where another python3 comes first on the PATH.
# Usage: with-numpy-python.sh SCRIPT ARGUMENT...
# Each candidate is only asked whether it finds numpy, not made to import it: the import costs
# about a sixth of a processor second, and the script imports it again anyway.
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c "import importlib.util, sys; sys.exit(importlib.util.find_spec('numpy') is None)" > /dev/null 2>&1; then
        exec "$candidate" "$@"
    fi
done
echo "FAIL: no Python 3 with numpy (tools/install-deps.sh installs python3-numpy)"
exit 1
