#pragma once
// The texture format realtime GI writes its irradiance output in: 22 (shared-exponent float)
// when the graphics device can sample it, else 4 (RGBA bytes, RGBM-encoded). Chosen once the
// graphics device exists; a change recreates the kit's update manager at the next frame.
#include <cstdint>

const int32_t kGIOutputFormatRGB9e5 = 22;
const int32_t kGIOutputFormatRGBM = 4;

int32_t GetGIOutputFormat();
void SetGIOutputFormat(int32_t format);
// Reads the graphics capabilities' support of format 22.
void SelectGIOutputFormat();
bool IsGIOutputRGB9e5();
