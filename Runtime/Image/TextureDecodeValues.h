#pragma once
// The four-float decode vector that shaders multiply 8-bit high-range colour by (encoded
// lightmaps, reflection probes, skyboxes), from the texture's usage mode, and four whole-image
// passes over four-float images stored alpha first (ARGBFloat).
#include <cstdint>
#include "Runtime/Math/Vector4f.h"

class ImageReference;

// linear: the texture's colour-space value (1 for sRGB) in a linear project, false in a gamma one.
void GetTextureHDRDecodeValues(Vector4f& out, int usageMode, bool linear);
// The same scaled by an intensity; colorSpace is the project's colour space (1 linear).
void GetTextureHDRDecodeValuesWithIntensity(Vector4f& out, int usageMode, bool linear, int colorSpace, float intensity);

// The gamma-to-linear curve of these passes: sRGB below 1, exactly 1 at 1, power 2.2 above.
float GammaToLinearValue(float value);
float LinearToGammaValue(float value);

// The three converting passes split the rows into jobs and wait for them; without a job system
// they run on the calling thread. The first float (alpha) is left alone by the two gamma passes.
void ConvertFloatImageGammaToLinear(ImageReference& image);
void ConvertFloatImageLinearToGamma(ImageReference& image);
void EncodeFloatImageRGBM(ImageReference& image);
// First float 0, colours halved and limited to 1; on the calling thread.
void EncodeFloatImageHalvedRange(ImageReference& image);

// Row split of the passes: min(rows, 64) jobs; above 63 rows each takes rows / 64 and the first
// also the remainder. Job index of the range [first, end).
uint32_t GetFloatImageJobCount(int rows);
void GetFloatImageJobRows(int rows, uint32_t job, int& first, int& end);
