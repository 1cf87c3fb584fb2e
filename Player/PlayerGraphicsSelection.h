#pragma once
// The player's part in choosing the graphics device: the command line's forcing options are read
// before the window opens, the window's graphics context is prepared for the forced renderer or
// the build's list, and engine graphics initialisation then creates the chosen device.
// Threads: main thread only.
#include <cstdint>

// The back-end creators device selection calls: the OpenGL device and master context, and the
// Vulkan probe. A row of the engine's wiring list.
void InstallPlayerGfxBackEnds();
void RemovePlayerGfxBackEnds();

// Reads the forcing options; with no graphics the forced renderer becomes the null device. Routes
// the player's device creation through the engine's selection.
void SelectStartupRenderer(bool noGraphics);
// The renderer the window and the display table are prepared for before any device exists: the
// forced one, else OpenGL core.
int32_t GetSelectedRenderer();

enum StartupContextResult : int32_t
{
    kStartupContextReady = 0,
    kStartupForcedRendererUnsupported = 1,
    kStartupNoSupportedRenderer = 2,
};
// Prepares the graphics context for the window: the forced renderer only, else each of the build
// settings' renderers in order (nothing to prepare without build settings). The failures are
// logged as errors here; the caller ends the process.
[[nodiscard]] StartupContextResult PrepareStartupGraphicsContext(void* window);

// Once the engine's graphics exist, with a window: the OpenGL context is made current and the
// default vsync is set; a Vulkan device needs an X11 window (false when it has none).
[[nodiscard]] bool PrepareWindowForStartupDevice();
