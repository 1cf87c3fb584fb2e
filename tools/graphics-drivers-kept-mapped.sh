# Sourced by the scripts that play a game on Mesa's software drivers. kept_mapped_drivers ICD_FILE
# prints, joined by ':' for a player's LD_PRELOAD, the drivers such a run loads and lets go again:
# the Vulkan driver ICD_FILE names (the loader unloads it with each instance, the start-up probe's
# and the device's) and Mesa's DRI driver (closed with the last GL display or context). What a
# driver keeps for its lifetime is held by its own globals; once it is unmapped, the leak checker
# of a sanitized player reports it as leaked from an unknown module, which no suppression can
# name. Preloaded, a driver stays mapped to the exit and its globals are scanned like any other.
kept_mapped_drivers() {
    local icd_file="$1" drivers=() library
    library="$(sed -n 's/.*"library_path"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' "$icd_file" 2>/dev/null | head -n 1)"
    if [ -n "$library" ] && [ -r "$library" ]; then drivers+=("$library"); fi
    for library in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so; do
        if [ -r "$library" ]; then drivers+=("$library"); fi
    done
    local IFS=:
    echo "${drivers[*]}"
}
