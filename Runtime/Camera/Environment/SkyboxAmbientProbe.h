#pragma once
// The ambient probe of a skybox: the sky is rendered into a small render texture once per cube
// face, each face is read back and projected onto the nine spherical-harmonic functions with
// solid-angle weights. Main thread, on the calling thread's device.
#include <cstdint>

class Material;
struct SphericalHarmonicsL2;
struct Vector3f;

// Clears the probe; false without a material, with a device in an invalid state or without a
// render texture to render into (the probe then stays cleared).
bool ComputeSkyboxAmbientProbe(Material* material, SphericalHarmonicsL2& probe);

// The basis of cube face 0..5 (+X, -X, +Y, -Y, +Z, -Z): horizontal axis A, vertical axis B and
// the negated viewing axis C, so that a texel at (column v, row u) in [-1, 1] looks along
// v·A + u·B − C.
void GetCubeFaceBasis(int face, Vector3f& a, Vector3f& b, Vector3f& c);

// Adds one face of size x size texels (red, green, blue at rgb[0..2], pixelStride floats apart)
// to the probe with the face's share of the sphere. linearize converts sRGB-encoded values.
void AddCubeFaceToProbe(const float* texels, int size, int pixelStride, int face, bool linearize, SphericalHarmonicsL2& probe);

// sRGB to linear as the projection uses it: values above 1 (HDR skies) are raised to 2.2.
float SkyboxValueToLinear(float value);
