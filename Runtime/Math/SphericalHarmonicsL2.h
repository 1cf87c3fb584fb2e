#pragma once
// Third-order (bands 0 to 2) real spherical harmonics for red, green and blue: nine coefficients
// per channel, red first (channel k starts at 9·k). The basis normalization and the
// clamped-cosine convolution are folded in when light is added, so a channel's value in the unit
// direction (x, y, z) is the plain polynomial
//   k0 + k1·y + k2·z + k3·x + k4·x·y + k5·y·z + k6·(3z² − 1) + k7·x·z + k8·(x² − y²).
// 27 contiguous floats, so adding and blending probes are single loops. Stored as 27 "float"
// fields "sh[ 0]" ... "sh[26]" (the index padded to two characters), 108 bytes with no count.
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct Vector3f;
struct ColorRGBAf;
struct SphericalHarmonicsL1;

struct SphericalHarmonicsL2
{
    static const int kCoefficientCount = 27;
    static const int kShaderConstantCount = 28;
    float sh[kCoefficientCount];

    void Clear();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Adds the colour to coefficient 0 of each channel (alpha unused).
    void AddAmbientLight(const ColorRGBAf& color);
    // A light from the unit direction (not normalized here) with the colour's r, g, b.
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    // Seven four-component vectors: Ar, Ag, Ab = (k3, k1, k2, k0 − k6) per channel; Br, Bg, Bb =
    // (k4, k5, 3·k6, k7) per channel; C = (k8 of red, green, blue, 1).
    void GetShaderConstants(float out[kShaderConstantCount]) const;
    // out[i] = the probe in direction i with alpha 1; nothing for a count of 0 or less.
    void Evaluate(const Vector3f* directions, int count, ColorRGBAf* out) const;
    // Per channel: k0 = constant, k1 = 2·y term, k2 = 2·z term, k3 = 2·x term, k4..k8 = 0.
    void SetFromL1(const SphericalHarmonicsL1& l1);
    static SphericalHarmonicsL2 FromL1(const SphericalHarmonicsL1& l1);
    void AddL1Weighted(const SphericalHarmonicsL1& l1, float weight);

    DECLARE_SERIALIZE_BLITTABLE(SphericalHarmonicsL2)
};

template<class TransferFunction>
void SphericalHarmonicsL2::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[kCoefficientCount] = {
        "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
        "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
        "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
    for (int i = 0; i < kCoefficientCount; ++i)
        transfer.Transfer(sh[i], kNames[i]);
}
