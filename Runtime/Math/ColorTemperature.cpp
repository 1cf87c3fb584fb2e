/*
 * Evaluates ratios of quadratics in thousands of kelvin, with red fixed at 1 below 6570 K and blue
 * fixed at 1 above it; outside 1000 to 40000 K the colour is constant.
 */
#include "Runtime/Math/ColorTemperature.h"

// A rational fit per channel, in single precision throughout so that the colours reproduce
// exactly.
namespace
{
float ClampUnit(float v)
{
    // NaN fails both comparisons and is returned unchanged.
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float BlueOfTemperature(float t)
{
    return ClampUnit((348.963f - 523.53f * t + 183.62f * t * t) / (2848.82f - 214.52f * t + 78.8614f * t * t));
}

const float kWarmCoolBoundary = 6.57f;
}

ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin)
{
    // The green constant is the warm fit below evaluated at t = 1.
    if (kelvin < 1000.0f)
        return ColorRGBAf(1.0f, 0.041611645f, BlueOfTemperature(1.0f), 1.0f);
    if (kelvin > 40000.0f)
        return ColorRGBAf(0.32911316f, 0.50275207f, 1.0f, 1.0f);

    const float t = kelvin / 1000.0f;
    if (t < kWarmCoolBoundary)
    {
        const float g = ClampUnit((414.271f * t - 399.809f + 111.543f * t * t) / (164.143f * t + 2779.24f + 84.7356f * t * t));
        return ColorRGBAf(1.0f, g, BlueOfTemperature(t), 1.0f);
    }
    const float r = ClampUnit((0.216422f * t + 1.35651f + 0.000633715f * t * t) / (0.918711f * t - 3.24223f));
    const float g = ClampUnit((734.616f * t + 1370.38f + 0.689955f * t * t) / (1699.87f * t - 4625.69f));
    // Exactly on the boundary blue still comes from the fit, about 0.998 instead of 1.
    const float b = t == kWarmCoolBoundary ? BlueOfTemperature(t) : 1.0f;
    return ColorRGBAf(r, g, b, 1.0f);
}
