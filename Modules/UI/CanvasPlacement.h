#pragma once
// The size a screen-space canvas covers on a display.
#include <cstdint>
#include "Runtime/Math/Vector2f.h"

// Pixels: the recorded size of a display the display table knows (index above 0); the screen's
// current size for display 0 and every other index.
Vector2f GetDisplaySize(int32_t display);
