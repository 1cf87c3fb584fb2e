#pragma once
// The colour of a black body at a temperature, as lights and scripts use it for their colour
// temperature setting.
#include "Runtime/Math/ColorRGBAf.h"

// Temperature in kelvin; alpha is always 1. Below 1000 K the colour of 1000 K, above 40000 K a
// fixed blue-white.
ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin);
