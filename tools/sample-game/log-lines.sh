# Sourced by the run command and the sample game's tests.
# unexpected_log_lines FILE...: prints the lines of a run's log and output that are neither the
# engine's start-up lines nor the game's own: its warnings and errors, and the complaints of the
# libraries it uses. A clean run prints none.
unexpected_log_lines() {
    cat "$@" | awk '
        # The device lists its extensions on one long line that the log breaks into pieces.
        /^ GL_/ { extensions = 1 }
        extensions && /^OPENGL LOG: / { extensions = 0 }
        extensions { next }
        /^[[:space:]]*$/ { next }
        /^\(Filename: .* Line: -?[0-9]+\)$/ { next }
        # The start-up lines.
        /^Found path: / || /^Mono path\[[0-9]+\] = '\''/ || /^Mono config path = '\''/ { next }
        /^PlayerPrefs - Creating folder: / { next }
        /^Desktop is [0-9]+ x [0-9]+ @ [0-9]+ Hz$/ || /^New context 0x[0-9a-f]+ created with attributes:$/ { next }
        /^Initialize engine version: / || /^Forcing GfxDevice: / || /^GfxDevice: creating device client; threaded=[01]$/ { next }
        /^NullGfxDevice:$/ || /^    (Version|Renderer|Vendor): / { next }
        /^(Renderer|Vendor|Version|GLES): / || /^OPENGL LOG: Creating OpenGL / { next }
        /^Begin MonoManager ReloadAssembly$/ || /^- Completed reload, in +[0-9.]+ seconds$/ { next }
        /^Default vsync count [0-9]+$/ || /^requesting resize [0-9]+ x [0-9]+$/ || /^resizing window to [0-9]+ x [0-9]+$/ { next }
        /^UnloadTime: [0-9.]+ ms$/ { next }
        # Realtime GI sizes its solver threads when a scene with realtime lightmaps loads, and
        # each of those threads announces itself.
        /^Setting up [0-9]+ worker threads for Enlighten\.$/ || /^  Thread -> id: [0-9a-f]+ -> priority: [0-9]+ $/ { next }
        # The analytics session the player starts for every run.
        /^Analytics session [0-9]+ started$/ { next }
        # SDL names its file-writing sound driver when a test chooses it.
        /^CRITICAL: You are using the SDL disk i\/o audio driver!$/ || /^CRITICAL:  Writing to file \[.*\]\.$/ { next }
        # The sound output the game opened; "No sound" where the machine has no device.
        /^AudioManager: Using [^:]+: / { next }
        # The game: its scripts name themselves first.
        /^Level[0-9]+Script: / { next }
        /^Ball (t=-?[0-9.]+ y=-?[0-9.]+|hit [A-Za-z]+|capture pos=[-0-9.,]+)$/ { next }
        /^Arm ((rest|capture) tip=|t=-?[0-9.]+ tip=|baked=)[-0-9.,]+$/ { next }
        /^Particles (capture )?n=[0-9]+$/ || /^P (capture )?age=[0-9.]+ pos=[-0-9.,]+$/ { next }
        /^Tone from the bundle sounds: tone, [0-9]+ Hz, [0-9]+ channel$/ { next }
        /^UI quad pos=[-0-9.,]+ size=[0-9.,]+ material=[A-Za-z\/]+$/ || /^Text rect x=[-0-9.]+ y=[-0-9.]+ w=[0-9.]+ h=[0-9.]+ text=Tovan$/ { next }
        /^Sprite (t=-?[0-9.]+ y=-?[0-9.]+|hit [A-Za-z]+)$/ { next }
        /^Agent (t=-?[0-9.]+ pos=[-0-9.,]+|arrived t=[0-9.]+|capture pos=[-0-9.,]+)$/ { next }
        { print }
    '
}
