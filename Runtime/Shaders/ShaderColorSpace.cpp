/*
 * Converts one colour component between gamma and linear, using the piecewise sRGB curve on the
 * way back up to 1.
 */
#include "Runtime/Shaders/ShaderColorSpace.h"
#include <cmath>
#include "Runtime/Image/TextureDecodeValues.h"

float SheetGammaToLinear(float x)
{
    return GammaToLinearValue(x);
}

float SheetLinearToGamma(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x <= 0.0031308f)
        return x * 12.92f;
    if (x < 1.0f)
        return 1.055f * powf(x, 0.41666669f) - 0.055f;  // the float just above 1/2.4, as stored colours expect
    if (x == 1.0f)
        return 1.0f;
    // Above 1 the plain power applies: 2 gives about 1.37.
    return powf(x, 0.45454547f);
}
