#pragma once
// Values derived from a camera's clip planes that shaders read.
#include "Runtime/Math/Vector4f.h"

// "_ZBufferParams": with x = 1 - far/near and y = far/near, (x, y, x/far, y/far), or
// (-x, 1, -x/far, 1/far) on a device with reversed depth. A zero plane counts as 1 in the
// divisions so that no value becomes infinite.
Vector4f CalculateZBufferParams(float nearPlane, float farPlane, bool reversedDepth);
