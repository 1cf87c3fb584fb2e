#pragma once
// The player's choice of graphics device at start-up.
//
// DEVICE SELECTION PENDING: choosing the device from the command line's forcing options and the
// build settings' renderer list, and preparing its context for the window, belong to the
// graphics device layer, which is not there yet. Until it is, the player runs on the null
// device stand-in (Runtime/Player/PlayerGfxDevice.h). This file is the one place to call the
// selection from once it exists; nothing else in the start-up sequence depends on how it works.
#include <cstdint>

const int32_t kNullDeviceRenderer = 4;
const int32_t kOpenGLCoreRenderer = 17;

// Reads the forcing options; with no graphics the forced renderer becomes the null device.
void SelectStartupRenderer(bool noGraphics);
// The forced renderer kind, -1 when none was forced.
int32_t GetForcedRenderer();
// The renderer the window and the display table are prepared for.
int32_t GetSelectedRenderer();
// The OpenGL level the window's context attributes are set from (0: the default).
int32_t GetRequestedGLLevel();

enum GraphicsContextResult : int32_t
{
    kGraphicsContextReady = 0,
    kForcedRendererUnsupported = 1,
    kNoSupportedRenderer = 2,
};
// Prepares the graphics context for the window: the forced renderer only, else each of the
// build settings' renderers in order.
[[nodiscard]] GraphicsContextResult CreateGraphicsContextForStartupRenderer();

// Once the engine's graphics exist, with a window: attaches the OpenGL context and sets the
// default vsync, or checks that a Vulkan device has an X11 window (false when it has not).
[[nodiscard]] bool PrepareWindowForStartupDevice();
