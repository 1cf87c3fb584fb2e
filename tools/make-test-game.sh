#!/usr/bin/env bash
# Lays out a game for the test build of the player in ROOT (which exists):
#   make-test-game.sh ROOT PLAYER BUILDER RUNTIME_DATA [CLASSES ASSEMBLY [graphics|nographics [BUILDER_OPTION...]]]
# ROOT/Game is PLAYER (a hard link, or a copy on another file system) and ROOT/Game_Data its data folder, written by the data-folder
# BUILDER: the default game, or with CLASSES (comma-separated) one whose first scene's root runs a
# behaviour of each class of ASSEMBLY, the game's "Assembly-CSharp.dll". RUNTIME_DATA holds the
# runtime as the player ships it (Managed/ and MonoBleedingEdge/); its files are linked, not copied.
# "graphics" gives the scripted game the OpenGL core device and the built-in shaders. The
# BUILDER_OPTIONs go to the builder after those (for example "--components Camera,GUILayer").
# TOVAN_TEST_PLUGINS, when set, names native plug-in files (colon-separated) copied into the data
# folder's "Plugins/x86_64", where the game's scripts find them by name.
set -u
if [ $# -ne 4 ] && [ $# -ne 6 ] && { [ $# -lt 7 ] || { [ "$7" != graphics ] && [ "$7" != nographics ]; }; }; then
    echo "usage: $0 ROOT PLAYER BUILDER RUNTIME_DATA [CLASSES ASSEMBLY [graphics|nographics [BUILDER_OPTION...]]]" >&2
    exit 2
fi
root=$1 player=$2 builder=$3 runtime=$4 classes=${5:-} assembly=${6:-} graphics=${7:-}
[ "$graphics" = nographics ] && graphics=
builder_options=("${@:8}")
for file in "$player" "$builder" "$runtime/Managed/mscorlib.dll" ${assembly:+"$assembly"}; do
    if [ ! -f "$file" ]; then
        echo "error: $file is missing" >&2
        exit 2
    fi
done
# Absolute, since the data folder links to them from elsewhere.
runtime=$(realpath "$runtime")
[ -n "$assembly" ] && assembly=$(realpath "$assembly")

data=$root/Game_Data
mkdir -p "$data/Managed" "$data/MonoBleedingEdge/x86_64" || exit 2
# A hard link where the game's folder is on the player's file system: the player finds its data
# folder by the path it was started from, which a link keeps, and a copy of a sanitized player
# (about 190 MB) for each of the many games the tests lay out costs time and disk writes.
ln "$player" "$root/Game" 2>/dev/null || cp "$player" "$root/Game" || exit 2
if [ -n "$classes" ]; then
    "$builder" --scripts "$classes" ${graphics:+--graphics} "${builder_options[@]}" "$data"
else
    "$builder" "$data"
fi || { echo "error: the data folder could not be written" >&2; exit 1; }
echo "scripting-runtime-version=latest" > "$data/boot.config"
# One ln for all of them: a process per file was most of this script's time.
managed=()
for file in "$runtime"/Managed/*; do
    if [ -z "$assembly" ] || [ "${file##*/}" != "Assembly-CSharp.dll" ]; then
        managed+=("$file")
    fi
done
ln -s "${managed[@]}" "$data/Managed/" || exit 2
if [ -n "$assembly" ]; then
    cp "$assembly" "$data/Managed/Assembly-CSharp.dll" || exit 2
fi
ln -s "$runtime/MonoBleedingEdge/etc" "$data/MonoBleedingEdge/etc" || exit 2
ln -s "$runtime/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so" "$data/MonoBleedingEdge/x86_64/" || exit 2
if [ -n "${TOVAN_TEST_PLUGINS:-}" ]; then
    mkdir -p "$data/Plugins/x86_64" || exit 2
    IFS=: read -r -a plugins <<< "$TOVAN_TEST_PLUGINS"
    for plugin in "${plugins[@]}"; do
        cp "$plugin" "$data/Plugins/x86_64/" || { echo "error: the plug-in $plugin could not be copied" >&2; exit 2; }
    done
fi
