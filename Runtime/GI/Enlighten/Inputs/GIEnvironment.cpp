/*
 * Captures the scene's ambient lighting as a linear float cube and hashes the inputs of that
 * capture. CaptureGIEnvironment chooses between a rendered skybox, three ambient colours and one
 * flat colour, and the face converters write the first two into the cube. ComputeEnvironmentHash
 * makes the same choice over the same settings, so a new input to the capture has to be added to
 * the hash too, or a change in it goes unnoticed.
 */
#include "Runtime/GI/Enlighten/Inputs/GIEnvironment.h"
#include <cmath>
#include <cstring>
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/Environment/SkyboxAmbientProbe.h"
#include "Runtime/Camera/Environment/SkyboxCubeCapture.h"
#include "Runtime/GI/Enlighten/Inputs/GIContentHashes.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
const int32_t kAmbientSkybox = 0;
const int32_t kAmbientTrilight = 1;
const int32_t kFaceCount = 6;

// Null settings, an unset material ID and a material that does not resolve all come out as null,
// so callers need one test only.
Material* ResolvedSkybox(const RenderSettings* settings)
{
    return settings != nullptr && settings->GetSkyboxMaterialID() != kInstanceIDNone ? settings->GetSkyboxMaterial() : nullptr;
}

// Only the colour channels are linearised; alpha passes through as it is.
void LinearColor(const ColorRGBAf& c, float out[4])
{
    out[0] = GIGammaToLinear(c.r);
    out[1] = GIGammaToLinear(c.g);
    out[2] = GIGammaToLinear(c.b);
    out[3] = c.a;
}

// Clamps first, since converting an out-of-range float to a byte is undefined, then rounds to
// nearest: 0.5 gives 127.5 + 0.5 = 128.
uint8_t ToByte(float v)
{
    const float clamped = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return uint8_t(clamped * 255.0f + 0.5f);
}

// The face offset comes from the image's own size, so the image has to match the cube's face size
// and out has to hold all six faces. Face 2 of a 4 x 4 cube starts at float 2 * 4 * 4 * 4 = 128.
template<class ReadChannel>
void ConvertFace(const ImageReference& image, int32_t face, float* out, bool gammaSource, float intensity, ReadChannel read)
{
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    float* texel = out + size_t(face) * size_t(width) * size_t(height) * 4;
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* row = image.GetRowPtr(y);
        for (int32_t x = 0; x < width; ++x, texel += 4)
        {
            for (int32_t c = 0; c < 3; ++c)
            {
                // Channel 0 is alpha in the A, R, G, B layout, so colour channels 0 to 2 are read
                // as 1 to 3.
                const float v = read(row, x, c + 1);
                // Intensity always scales the gamma-encoded value. A linear source is therefore
                // encoded first and decoded after the scaling, so that both kinds of source react
                // to intensity in the same way.
                texel[c] = gammaSource ? GIGammaToLinear(v * intensity) : GIGammaToLinear(GILinearToGamma(v) * intensity);
            }
            texel[3] = 1.0f;
        }
    }
}
}

float GIGammaToLinear(float value)
{
    return GammaToLinearSpace(value);
}

// Uses the sRGB curve below 1 and a plain 1/2.2 power above it, so bright values are not clipped.
// For example 0.001 gives 0.01292, 0.5 about 0.735 and 4.0 about 1.88; negative input gives 0.
float GILinearToGamma(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return 12.92f * value;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.4166667f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 0.45454547f);
}

void FillCubeWithColor(const ColorRGBAf& color, int32_t n, float* out)
{
    float linear[4];
    LinearColor(color, linear);
    const size_t texels = size_t(kFaceCount) * size_t(n) * size_t(n);
    for (size_t i = 0; i < texels; ++i)
        memcpy(out + i * 4, linear, sizeof(linear));
}

void ConvertCubeFaceRGBA8(const ImageReference& image, int32_t face, float* out, bool gammaSource, float intensity)
{
    ConvertFace(image, face, out, gammaSource, intensity, [](const uint8_t* row, int32_t x, int32_t c) { return row[x * 4 + c] / 255.0f; });
}

void ConvertCubeFaceFloat(const ImageReference& image, int32_t face, float* out, bool gammaSource, float intensity)
{
    // Red sits first in an RGBA float image and second in an ARGB one.
    const int32_t shift = image.GetFormat() == TextureFormat::RGBAFloat ? -1 : 0;
    // The channel arrives as 1 to 3 and shift moves it to 0 to 2 for RGBA. Red of texel 2 is at
    // byte (8 + 1) * 4 = 36 in an ARGB row and at (8 + 0) * 4 = 32 in an RGBA one.
    ConvertFace(image, face, out, gammaSource, intensity, [shift](const uint8_t* row, int32_t x, int32_t c) {
        float v;
        // Copied bytewise because the row is a byte pointer, which should not be read through as a
        // float.
        memcpy(&v, row + (size_t(x) * 4 + size_t(c + shift)) * sizeof(float), sizeof(v));
        return v;
    });
}

// The callback captures nothing and reaches out and intensity through the user pointer. That
// pointer refers to a local, so it is valid only while this call lasts. Each face says whether it
// holds floats or bytes and whether it is gamma encoded, which selects the converter.
bool RenderSkyboxToCube(Material& skybox, int32_t n, float* out, float intensity)
{
    if (out == nullptr || n < 1)
        return false;
    struct Conversion
    {
        float* out;
        float intensity;
    } conversion{out, intensity};
    // A face that could not be read is converted from what the image held.
    return CaptureSkyboxCubeFaces(skybox, n, TextureFormat::ARGB32, [](const SkyboxCubeFace& face, void* userData) {
        const Conversion& into = *static_cast<const Conversion*>(userData);
        if (face.floatFace)
            ConvertCubeFaceFloat(face.image, face.face, into.out, face.gammaSource, into.intensity);
        else
            ConvertCubeFaceRGBA8(face.image, face.face, into.out, face.gammaSource, into.intensity);
    }, &conversion);
}

// Without render settings the mode is -1 and the cube is filled with zeros, which still counts as
// success. A skybox that fails to render returns false directly and does not fall back to the flat
// colour.
bool CaptureGIEnvironment(int32_t n, float* out)
{
    if (out == nullptr || n < 1)
        return false;
    RenderSettings* settings = GetRenderSettingsPtr();
    const int32_t mode = settings != nullptr ? settings->GetAmbientMode() : -1;
    if (mode == kAmbientSkybox)
    {
        // When no skybox resolves, control leaves the whole if chain and ends at the flat fill
        // below.
        if (Material* skybox = ResolvedSkybox(settings))
            return RenderSkyboxToCube(*skybox, n, out, settings->GetAmbientIntensity());
    }
    else if (mode == kAmbientTrilight)
    {
        // One image serves all six faces, so each face has to be converted before the next one
        // overwrites it. Going through bytes limits the ambient colours to 0 to 1.
        Image image(n, n, TextureFormat::ARGB32);
        // In face order the equator colour covers the four sides, the sky colour +Y and the ground
        // colour -Y.
        const ColorRGBAf* faceColors[kFaceCount] = {&settings->GetAmbientEquatorColor(), &settings->GetAmbientEquatorColor(),
                                                    &settings->GetAmbientSkyColor(),     &settings->GetAmbientGroundColor(),
                                                    &settings->GetAmbientEquatorColor(), &settings->GetAmbientEquatorColor()};
        for (int32_t face = 0; face < kFaceCount; ++face)
        {
            const ColorRGBAf& c = *faceColors[face];
            // Bytes in A, R, G, B order.
            const uint8_t argb[4] = {ToByte(c.a), ToByte(c.r), ToByte(c.g), ToByte(c.b)};
            for (int32_t y = 0; y < n; ++y)
            {
                uint8_t* row = image.GetRowPtr(y);
                for (int32_t x = 0; x < n; ++x)
                    memcpy(row + x * 4, argb, sizeof(argb));
            }
            ConvertCubeFaceRGBA8(image, face, out, true, 1.0f);
        }
        return true;
    }
    FillCubeWithColor(settings != nullptr ? settings->GetAmbientSkyColor() : ColorRGBAf(0, 0, 0, 0), n, out);
    return true;
}

// The sun direction is mixed in, so turning the sun changes the hash even when the material stays
// the same. The material may be null here, as ComputeSkyboxIntensityHash passes on whatever it
// resolved.
Hash128 ComputeSkyboxHash(const Material* skybox)
{
    const Vector3f sun = GetSkyboxSunDirection();
    Hash128 h = ComputeMaterialHash(skybox);
    const Hash128 zero;
    const Hash128 direction = HashQuantizedVector3(sun);
    return HashCombine(h, zero, direction);
}

// Intensity is hashed for a skybox only, since the other two captures do not apply it. Without
// settings the result is a default hash.
Hash128 ComputeEnvironmentHash()
{
    RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return Hash128();
    const int32_t mode = settings->GetAmbientMode();
    Material* skybox = mode == kAmbientSkybox ? ResolvedSkybox(settings) : nullptr;
    Hash128 h;
    if (skybox != nullptr)
    {
        h = ComputeSkyboxHash(skybox);
        HashAppendValue(h, settings->GetAmbientIntensity());
    }
    else if (mode == kAmbientTrilight)
    {
        const ColorRGBAf* colors[3] = {&settings->GetAmbientSkyColor(), &settings->GetAmbientEquatorColor(), &settings->GetAmbientGroundColor()};
        for (const ColorRGBAf* c : colors)
        {
            float linear[4];
            LinearColor(*c, linear);
            HashAppend(h, linear, sizeof(linear));
        }
    }
    else
    {
        const ColorRGBAf& sky = settings->GetAmbientSkyColor();
        // A black sky adds nothing whatever its alpha, leaving the mode and version to make up the
        // hash.
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
        {
            float linear[4];
            LinearColor(sky, linear);
            HashAppend(h, linear, sizeof(linear));
        }
    }
    // The mode sets apart equal colours that come from different modes, such as a flat sky colour
    // and a skybox mode with no material.
    HashAppendValue(h, float(mode));
    // Changing this constant changes the hash even when the settings stay the same.
    const int32_t version = 201512230;
    HashAppendValue(h, version);
    return h;
}

// Ignores the ambient mode, unlike ComputeEnvironmentHash, and still gives a hash when there is no
// skybox or no settings.
Hash128 ComputeSkyboxIntensityHash()
{
    RenderSettings* settings = GetRenderSettingsPtr();
    Hash128 h = ComputeSkyboxHash(ResolvedSkybox(settings));
    HashAppendValue(h, settings != nullptr ? settings->GetAmbientIntensity() : 0.0f);
    return h;
}

Hash128 ComputeSkyboxReflectionHash()
{
    RenderSettings* settings = GetRenderSettingsPtr();
    Material* skybox = ResolvedSkybox(settings);
    // A resolved skybox also proves that settings is not null, which the resolution read below
    // relies on.
    if (skybox == nullptr)
        return Hash128();
    Hash128 resolution;
    HashAppendValue(resolution, settings->GetDefaultReflectionResolution());
    Hash128 h = ComputeSkyboxHash(skybox);
    HashAppend(h, resolution.bytes, sizeof(resolution.bytes));
    return h;
}
