# Sourced by the sample game's window and capture tests, which define fail (counting $failures)
# and $work.
source "$(dirname "${BASH_SOURCE[0]}")/clean-log-check.sh"

# check_core_device_run NAME STATUS: run NAME ended with STATUS. It must have ended with 0, forced
# the OpenGL core device, created an OpenGL 4.5 core context and logged nothing but a clean run's
# lines; its log and output are printed when it did not.
check_core_device_run() {
    local name="$1" status="$2"
    local before=$failures
    [ "$status" -eq 0 ] || fail "$name: the game exited with $status"
    grep -qxF "Forcing GfxDevice: OpenGL Core" "$work/$name.log" || fail "$name: the OpenGL core device was not forced"
    grep -qE '^OPENGL LOG: Creating OpenGL 4\.5 graphics device ; Context level  <OpenGL 4\.5> ; Context handle -?[0-9]+$' \
        "$work/$name.log" || fail "$name: no OpenGL 4.5 core device was created"
    check_clean_log "$name" "$work/$name.log" "$work/$name.out"
    if [ "$failures" -ne "$before" ]; then cat "$work/$name.log" "$work/$name.out"; fi
}
