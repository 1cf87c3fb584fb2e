#pragma once
// The size of a window as the X server has it, kept apart from engine headers that Xlib's macros
// would break.
#include <cstdint>

// False when the server cannot tell.
bool ReadX11WindowSize(void* display, uint64_t window, int32_t& width, int32_t& height);
