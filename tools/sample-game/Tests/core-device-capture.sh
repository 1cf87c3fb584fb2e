# Sourced by the sample game's OpenGL core capture tests, which define fail (counting $failures)
# and $work.
source "$(dirname "${BASH_SOURCE[0]}")/core-device-run-check.sh"

if command -v xvfb-run >/dev/null 2>&1; then
    display=(xvfb-run -a -s "-screen 0 640x480x24")
else
    echo "xvfb-run is missing: the game runs on SDL's offscreen driver (EGL)"
    display=(env SDL_VIDEODRIVER=offscreen)
fi

# capture NAME FOLDER OPTION...: one run on Mesa's software renderer in a 320 x 240 window with its
# own prefs folder (the screen options write prefs); the log goes to $work/NAME.log, the capture
# to $work/NAME.png.
capture() {
    local name="$1" folder="$2"
    shift 2
    mkdir -p "$work/$name-config"
    (cd "$work" && XDG_CONFIG_HOME="$work/$name-config" LIBGL_ALWAYS_SOFTWARE=1 timeout 120 "${display[@]}" \
        "$folder/SampleGame" -force-glcore "$@" -screen-width 320 -screen-height 240 -screen-fullscreen 0 \
        -capture "$work/$name.png" -logfile "$work/$name.log" > "$work/$name.out" 2>&1)
    check_core_device_run "$name" "$?"
}
