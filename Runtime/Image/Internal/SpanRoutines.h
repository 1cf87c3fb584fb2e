#pragma once
// The span routines behind GetSpanFunction and the converter factories, by family.
#include "Runtime/Image/PixelConverters.h"

namespace SpanRoutines
{
// Float and half layouts (null for any other format).
SpanFunction ARGB32ToFloat(TextureFormat floatFormat);
SpanFunction FloatToARGB32(TextureFormat floatFormat);
SpanFunction FloatToFloat(TextureFormat source, TextureFormat destination);
// Integer scalers: by pixel size (1 to 4 bytes), and by channel layout.
SpanFunction PointScaler(int bytesPerPixel);
SpanFunction IntegerBilinearScaler(TextureFormat format);
}
