# Sourced by the sample game's batch and window tests, which define fail (counting $failures).
# check_delayed_calls NAME LOG: the first level's delayed calls on the game clock each reported in
# LOG: the coroutine resumed once per frame for three frames, the 0.1 s wait, the 0.05 s Invoke
# and the destruction delayed by 0.1 s came no earlier than their game time. LOG is printed when
# one is missing.
check_delayed_calls() {
    local name="$1" log="$2"
    local before=$failures
    local rest
    rest="$(cat "$log")"
    for i in 1 2 3; do
        local line="Level0Script: coroutine resumed $i frames after it started: one frame per yield"
        if [[ "$rest" != *"$line"* ]]; then
            fail "$name: missing or out of order: '$line'"
            break
        fi
        rest="${rest#*"$line"}"
    done
    local line
    for line in "Level0Script: WaitForSeconds(0.1) resumed after at least 0.1 s of game time" \
        "Level0Script: Invoke(Ping, 0.05) called after at least 0.05 s of game time" \
        "Level0Script: Destroy(obj, 0.1) removed the object after at least 0.1 s of game time"; do
        grep -qF "$line" "$log" || fail "$name: missing '$line'"
    done
    if [ "$failures" -ne "$before" ]; then cat "$log"; fi
}
