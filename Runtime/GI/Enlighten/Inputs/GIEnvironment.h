#pragma once
// The environment the GI kit lights systems with: a small cube of six n x n faces of linear
// colour (red, green, blue, 1), faces in the order +X, -X, +Y, -Y, +Z, -Z, captured from the
// scene's ambient settings (the skybox rendered into the faces, three ambient colours, or one flat
// colour), and the hash of everything the cube depends on, so that it is captured and sent again
// only when that changes. Main thread only.
#include <cstdint>
#include "Runtime/Core/Hash/Hash128.h"

class ImageReference;
class Material;
struct ColorRGBAf;

float GIGammaToLinear(float value);
float GILinearToGamma(float value);

// False when out is null or nothing could be captured.
bool CaptureGIEnvironment(int32_t n, float* out);
bool RenderSkyboxToCube(Material& skybox, int32_t n, float* out, float intensity);
// The linearised colour in every texel; the ambient intensity is not applied.
void FillCubeWithColor(const ColorRGBAf& color, int32_t n, float* out);
// One n x n read-back image (A, R, G, B bytes or floats) into face `face` of the cube.
void ConvertCubeFaceRGBA8(const ImageReference& image, int32_t face, float* out, bool gammaSource, float intensity);
void ConvertCubeFaceFloat(const ImageReference& image, int32_t face, float* out, bool gammaSource, float intensity);

Hash128 ComputeEnvironmentHash();
Hash128 ComputeSkyboxHash(const Material* skybox);
Hash128 ComputeSkyboxIntensityHash();
Hash128 ComputeSkyboxReflectionHash();
