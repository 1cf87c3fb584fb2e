/*
 * Turns a skybox material into nine spherical-harmonic coefficients per colour channel.
 * ComputeSkyboxAmbientProbe clears the probe and asks the cube capture for 64-pixel faces; for
 * each face that could be read, the callback unpacks the image into floats and adds it to the
 * probe. The probe and the reused float buffer travel through the callback's user data, since a
 * plain function pointer can't capture them. The faces are summed independently, so their order
 * doesn't matter, but the probe must be cleared before the first.
 */
#include "Runtime/Camera/Environment/SkyboxAmbientProbe.h"
#include <cmath>
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/Environment/SkyboxCubeCapture.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
// Used both for the capture and for unpacking: FaceToFloats loops over this size without asking
// the image for its own, so the two must stay equal.
const int kFaceSize = 64;
const float kPi = 3.14159265358979f;
// Each band's normalisation and convolution, in coefficient order.
const float kCoefficientFactors[9] = {0.282095f, -0.325735f, 0.325735f, -0.325735f, 0.273137f, -0.273137f, 0.078848f, -0.273137f, 0.136569f};

// Red, green and blue of an RGBA image as floats; 8-bit faces are scaled to 0..1, so a sky
// rendered where half floats are missing still lights the scene.
void FaceToFloats(const ImageReference& image, bool floatFace, dynamic_array<float>& rgb)
{
    // Left uninitialised because the loops write all 64 · 64 · 3 = 12288 floats. The texel at x =
    // 3, y = 2 starts at (2 · 64 + 3) · 3 = 393; alpha is dropped.
    rgb.resize_uninitialized(size_t(kFaceSize) * kFaceSize * 3);
    for (int y = 0; y < kFaceSize; ++y)
    {
        const uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < kFaceSize; ++x)
        {
            float* out = &rgb[(size_t(y) * kFaceSize + x) * 3];
            if (floatFace)
            {
                const float* rgba = reinterpret_cast<const float*>(row) + x * 4;
                out[0] = rgba[0];
                out[1] = rgba[1];
                out[2] = rgba[2];
            }
            else
            {
                const uint8_t* rgba = row + x * 4;
                out[0] = rgba[0] / 255.0f;
                out[1] = rgba[1] / 255.0f;
                out[2] = rgba[2] / 255.0f;
            }
        }
    }
}
}

void GetCubeFaceBasis(int face, Vector3f& a, Vector3f& b, Vector3f& c)
{
    static const float kBases[6][9] = {
        {0, 0, -1, 0, -1, 0, -1, 0, 0}, {0, 0, 1, 0, -1, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 0, -1, 0},
        {1, 0, 0, 0, 0, -1, 0, 1, 0},   {1, 0, 0, 0, -1, 0, 0, 0, -1}, {-1, 0, 0, 0, -1, 0, 0, 0, 1},
    };
    // An index outside 0..5 falls back to face 0 rather than reading past the table. For face 0
    // the direction v·A + u·B − C comes to (1, −u, −v), so its centre looks along +X and its first
    // rows look up.
    const float* basis = kBases[face >= 0 && face < 6 ? face : 0];
    a = Vector3f(basis[0], basis[1], basis[2]);
    b = Vector3f(basis[3], basis[4], basis[5]);
    c = Vector3f(basis[6], basis[7], basis[8]);
}

float SkyboxValueToLinear(float value)
{
    // Negative values take this linear branch, so pow is not given a negative base. Further on,
    // 0.5 comes out as about 0.214 and 2.0 as about 4.59.
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value > 1.0f)
        return std::pow(value, 2.2f);
    return 1.0f;
}

void AddCubeFaceToProbe(const float* texels, int size, int pixelStride, int face, bool linearize, SphericalHarmonicsL2& probe)
{
    // A size of 1 would divide by zero in the step below.
    if (texels == nullptr || size < 2)
        return;
    Vector3f a, b, c;
    GetCubeFaceBasis(face, a, b, c);
    // Samples sit at texel centres: for size 64 the step is 2/64 = 0.03125 and the start
    // −0.984375, so the last one lands on +0.984375.
    const float step = 2.0f * (1.0f - 1.0f / float(size)) / float(size - 1);
    const float start = 1.0f / float(size) - 1.0f;
    double sums[27] = {};
    double totalWeight = 0;
    for (int row = 0; row < size; ++row)
    {
        const float u = float(row) * step + start;
        for (int column = 0; column < size; ++column)
        {
            const float v = float(column) * step + start;
            const float q = 1.0f + u * u + v * v;
            // A texel's solid angle falls with the cube of its distance from the origin: q is 1 at
            // the face centre, giving 4, and nears 3 at a corner, giving about 0.77. The constant
            // 4 cancels out in the division by totalWeight.
            const float weight = 4.0f / (q * std::sqrt(q));
            Vector3f d = a * v + b * u - c;
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            d = d * (1.0f / length);
            // The probe stores the odd terms of y and x negated, as a directional light's
            // projection does, and the factors below carry the matching negative signs: with
            // plain polynomials a sky lit towards −X would be evaluated brightest towards +X.
            const float basis[9] = {0.282095f,
                                    0.488603f * -d.y,
                                    0.488603f * d.z,
                                    0.488603f * -d.x,
                                    1.092548f * d.x * d.y,
                                    1.092548f * -d.y * d.z,
                                    0.946175f * (d.z * d.z - 1.0f / 3.0f),
                                    1.092548f * -d.x * d.z,
                                    0.546274f * (d.x * d.x - d.y * d.y)};
            const float* texel = texels + (size_t(row) * size + column) * pixelStride;
            for (int channel = 0; channel < 3; ++channel)
            {
                const float value = linearize ? SkyboxValueToLinear(texel[channel]) : texel[channel];
                for (int k = 0; k < 9; ++k)
                    sums[channel * 9 + k] += double(weight * value * basis[k]);
            }
            totalWeight += weight;
        }
    }
    SphericalHarmonicsL2 faceProbe;
    for (int channel = 0; channel < 3; ++channel)
    {
        for (int k = 0; k < 9; ++k)
            faceProbe.sh[channel * 9 + k] = float(sums[channel * 9 + k]) * kCoefficientFactors[k];
    }
    // Whatever the face size, the weights are rescaled to sum to 4π/6, so that six faces together
    // cover the sphere once.
    probe.AddWeighted(faceProbe, float(4.0 * kPi / (totalWeight * 6.0)));
}

bool ComputeSkyboxAmbientProbe(Material* material, SphericalHarmonicsL2& probe)
{
    probe.Clear();
    if (material == nullptr)
        return false;
    struct Accumulation
    {
        SphericalHarmonicsL2& probe;
        dynamic_array<float> rgb;
    } accumulation{probe, dynamic_array<float>(kMemTempAlloc)};
    return CaptureSkyboxCubeFaces(*material, kFaceSize, TextureFormat::RGBA32, [](const SkyboxCubeFace& face, void* userData) {
        Accumulation& into = *static_cast<Accumulation*>(userData);
        // A face that could not be read adds nothing.
        if (!face.read)
            return;
        FaceToFloats(face.image, face.floatFace, into.rgb);
        AddCubeFaceToProbe(into.rgb.data(), kFaceSize, 3, face.face, face.gammaSource, into.probe);
    }, &accumulation);
}
