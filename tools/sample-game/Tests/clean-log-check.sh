# Sourced by the sample game's tests, which define fail (counting $failures).
source "$(dirname "${BASH_SOURCE[0]}")/../log-lines.sh"

# check_clean_log NAME FILE...: the files of run NAME (its log and whatever it printed) hold only
# the engine's start-up lines and the game's own lines. Anything else (a warning or an error of the
# engine, a library's complaint) concerns the user and fails the run; such lines are printed.
check_clean_log() {
    local name="$1"
    shift
    local unexpected
    # Named on its own: a slot of the engine's wiring that start-up left empty.
    if grep -h "is empty after start-up" "$@"; then
        fail "$name: the start-up left hook slots empty"
    fi
    unexpected="$(unexpected_log_lines "$@")"
    if [ -n "$unexpected" ]; then
        fail "$name: a clean run logged lines that are neither start-up lines nor the game's:"
        printf '%s\n' "$unexpected"
    fi
}
