/*
 * Keeps the format choice in one plain static that starts as RGB9e5, so a read before
 * SelectGIOutputFormat runs gives 22 whatever the device supports.
 */
#include "Runtime/GI/Enlighten/Runtime/GIOutputFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
int32_t s_GIOutputFormat = kGIOutputFormatRGB9e5;
}

int32_t GetGIOutputFormat() { return s_GIOutputFormat; }
void SetGIOutputFormat(int32_t format) { s_GIOutputFormat = format; }

void SelectGIOutputFormat()
{
    s_GIOutputFormat = GetGraphicsCaps().textureFormatSupport[kGIOutputFormatRGB9e5] ? kGIOutputFormatRGB9e5 : kGIOutputFormatRGBM;
}

bool IsGIOutputRGB9e5() { return s_GIOutputFormat == kGIOutputFormatRGB9e5; }
