/*
 * Computes the four numbers with which shaders turn depth-buffer values into distances, arranged
 * by the depth direction of the device.
 */
#include "Runtime/Camera/CameraRender/CameraShaderValues.h"

Vector4f CalculateZBufferParams(float nearPlane, float farPlane, bool reversedDepth)
{
    const float inverseNear = nearPlane == 0.0f ? 1.0f : 1.0f / nearPlane;
    const float inverseFar = farPlane == 0.0f ? 1.0f : 1.0f / farPlane;
    const float x = 1.0f - farPlane * inverseNear;
    const float y = farPlane * inverseNear;
    // Near 1 and far 100 give (99, 1, 0.99, 0.01).
    if (reversedDepth)
        return Vector4f(-x, 1.0f, -x * inverseFar, inverseFar);
    return Vector4f(x, y, x * inverseFar, y * inverseFar);
}
