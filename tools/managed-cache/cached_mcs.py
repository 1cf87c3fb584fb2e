#!/usr/bin/env python3
"""Runs the C# compiler, reusing an assembly it compiled before from the same inputs.

Usage: cached_mcs.py MCS ARGUMENT...

The assemblies do not depend on the native build's flavour: the test command's three build folders
compile the same sources with the same options, and each compile starts the compiler's runtime
anew (about a third of a CPU second). When TOVAN_MCS_CACHE names a folder, an assembly is kept
there under a key of the compiler's identity and everything it is given: each option as written,
for each source or reference its contents, never its path (the build folders differ), and the
output's file name, which names the assembly. A later compile with the same key copies the kept
assembly instead. Without the variable, or for a command whose outputs or inputs are not all known
here (debug symbols, documentation, library search folders, packages, response files), the
compiler simply runs.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

# Part of every key: a change to what goes into the key makes every older entry a miss.
KEY_FORMAT = b"cached-mcs 1\n"

# Options whose value is a file the compiler reads (after the colon).
FILE_OPTIONS = ("-r:", "-reference:", "/r:", "/reference:", "-resource:", "-res:", "-linkresource:",
                "-linkres:", "-keyfile:", "-win32res:", "-win32icon:", "-addmodule:")
# Options that name more outputs than the assembly, or more inputs than the command shows.
UNCACHED_OPTIONS = ("-debug", "/debug", "-doc:", "/doc:", "-lib:", "/lib:", "-pkg:", "-sdk:", "-recurse:")


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as handle:
        for block in iter(lambda: handle.read(1 << 20), b""):
            digest.update(block)
    return digest.digest()


def compiler_identity(mcs):
    """The compiler script's bytes and the size and time of the compiler it starts."""
    identity = hashlib.sha256()
    real = os.path.realpath(mcs)
    identity.update(real.encode())
    with open(real, "rb") as handle:
        script = handle.read(1 << 16)
    identity.update(script)
    for word in script.split():
        if word.endswith(b".exe") and os.path.isfile(word):
            status = os.stat(word)
            identity.update(b"%s %d %d" % (word, status.st_size, status.st_mtime_ns))
    return identity.digest()


def cache_key(mcs, arguments):
    """(key, output path), or None when this command is not cached."""
    key = hashlib.sha256(KEY_FORMAT)
    key.update(compiler_identity(mcs))
    output = None
    for argument in arguments:
        lowered = argument.lower()
        if lowered.startswith(UNCACHED_OPTIONS):
            return None
        if lowered.startswith(("-out:", "/out:")):
            output = argument[5:]
            continue
        key.update(b"\0")
        prefix = next((option for option in FILE_OPTIONS if lowered.startswith(option)), None)
        if prefix is not None:
            names = argument[len(prefix):]
            key.update(prefix.encode())
            for name in names.split(","):
                # A bare assembly name (mscorlib.dll) is looked up by the compiler: its text is the key.
                if os.path.isfile(name):
                    key.update(b"file " + file_digest(name))
                elif "=" in name or os.sep in name:
                    # An aliased reference (Alias=path.dll) or a path not there: its bytes are unknown.
                    return None
                else:
                    key.update(b"name " + name.encode())
            continue
        if argument.startswith("@"):
            # A response file may name further inputs: its words are not followed here.
            return None
        if os.path.isfile(argument):
            key.update(b"source " + file_digest(argument))
            continue
        key.update(b"option " + argument.encode())
    if not output:
        return None
    # The assembly takes its name from the output file's.
    key.update(b"\0output " + os.path.basename(output).encode())
    return key.hexdigest(), output


def copy_through_rename(source, destination):
    """Copies so that no reader ever sees a half-written file at <destination>."""
    folder = os.path.dirname(os.path.abspath(destination))
    handle, temporary = tempfile.mkstemp(prefix=".cached-mcs-", dir=folder)
    os.close(handle)
    try:
        shutil.copyfile(source, temporary)
        # The temporary file is private to its maker; an assembly is read like any built file.
        os.chmod(temporary, 0o644)
        os.replace(temporary, destination)
    except OSError:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def main(argv):
    if len(argv) < 2:
        sys.stderr.write("usage: cached_mcs.py MCS ARGUMENT...\n")
        return 2
    mcs, arguments = argv[1], argv[2:]
    folder = os.environ.get("TOVAN_MCS_CACHE", "")
    found = cache_key(mcs, arguments) if folder else None
    if found is None:
        return subprocess.call([mcs] + arguments)
    key, output = found
    kept = os.path.join(folder, key + ".assembly")
    if os.path.isfile(kept):
        try:
            copy_through_rename(kept, output)
            return 0
        except OSError as error:
            sys.stderr.write("cached_mcs.py: could not copy the kept assembly %s (%s); compiling\n" % (kept, error))
    status = subprocess.call([mcs] + arguments)
    if status == 0 and os.path.isfile(output):
        try:
            os.makedirs(folder, exist_ok=True)
            copy_through_rename(output, kept)
        except OSError as error:
            # The assembly is built; only the next flavour's reuse of it is lost.
            sys.stderr.write("cached_mcs.py: could not keep %s in %s (%s)\n" % (output, folder, error))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
