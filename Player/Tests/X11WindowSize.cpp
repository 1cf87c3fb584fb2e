/*
 * Asks the X server for a window's current size, leaving the outputs untouched on failure.
 */
#include "Player/Tests/X11WindowSize.h"
#include <X11/Xlib.h>

bool ReadX11WindowSize(void* display, uint64_t window, int32_t& width, int32_t& height)
{
    XWindowAttributes attributes = {};
    // XGetWindowAttributes returns zero on failure.
    if (display == nullptr || window == 0 || XGetWindowAttributes(static_cast<Display*>(display), ::Window(window), &attributes) == 0)
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}
