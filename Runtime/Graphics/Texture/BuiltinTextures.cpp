/*
 * Builds a fixed set of small textures in memory and publishes their ids to shader binding tables.
 * CreateBuiltinTextures does its work once: it produces hidden texture objects, initialises them,
 * fills them through ForEachTexel or direct pixel writes, and then updates or applies them. The
 * pointers stay in s_Builtins and the default ids in s_DefaultTextureIds, from which
 * FillDefaultTexEnvs copies them into binding records. SetBuiltinShaderTextures has to follow,
 * since it reads the finished set, and it can be called again to rebind a device. The tables are
 * plain statics without a lock.
 */
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ShaderPropertyLookup.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/CubemapArray.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// The shader code's dimension names; its header repeats the texture dimension enumeration that
// the texture settings already declare, so only the function is named here.
const char* GetTextureDimensionName(int32_t dimension);

namespace
{
// Dimension values index the default tables directly, so this must stay one above the highest
// dimension value.
const int kBuiltinDimensionCount = kTexDimCubeArray + 1;
// The two flag sets differ only in bit 64. Textures made by CreateFilledTexture2D get 125; the
// cubes, arrays, volumes and both dither masks get 61.
const uint32_t kBuiltinHideFlags = 125;
const uint32_t kBuiltinOtherClassHideFlags = 61;
const int32_t kBuiltinWrapClamp = 1;
const int32_t kBuiltinLinear = 0;
const int32_t kBuiltinSRGB = 1;
const int kDitherPatternCount = 16;

// Holds plain pointers to the created objects. A pointer stays null when its texture depends on a
// capability the device lacks, so readers of the 3D and array members must expect null.
struct BuiltinTextureSet
{
    Texture2D* normalMap = nullptr;
    Texture2D* white = nullptr;
    Texture2D* black = nullptr;
    Texture2D* randomRotation = nullptr;
    Texture2D* red = nullptr;
    Texture2D* grey = nullptr;
    Texture2D* grayscaleRamp = nullptr;
    Texture2D* halo = nullptr;
    Texture2D* attenuation = nullptr;
    Cubemap* blackCube = nullptr;
    Texture2D* default2D = nullptr;
    Texture3D* default3D = nullptr;
    Texture2DArray* default2DArray = nullptr;
    CubemapArray* defaultCubeArray = nullptr;
    Cubemap* defaultCube = nullptr;
    Texture2D* ditherMask2D = nullptr;
    Texture3D* ditherMask3D = nullptr;
    Texture2D* nhxRoughness = nullptr;
    // Set at the start of creation, not at its end, so it tells that creation has begun.
    bool created = false;
};

BuiltinTextureSet s_Builtins;
// An id of 0 means no texture. The entry for dimension "none" is not written and keeps 0, as do
// those of dimensions the device does not support.
int32_t s_DefaultTextureIds[kBuiltinDimensionCount] = {};
// FillDefaultTexEnvs later overwrites the id, dimension and reserved fields; the other fields keep
// these start values.
BuiltinTextureEnv s_DefaultTexEnvs[kBuiltinDimensionCount] = {
    {0, 0, 1, 0, -1}, {0, 0, 1, 0, -1}, {0, 0, 1, 0, -1}, {0, 0, 1, 0, -1}, {0, 0, 1, 0, -1}, {0, 0, 1, 0, -1}, {0, 0, 1, 0, -1},
};

// The random-rotation table's own xorshift-128 generator, seeded with 0 at program start.
struct RotationGenerator
{
    // The four words must not all be 0, because Next would then return 0 forever. With x at 0 the
    // first call has t = 0 and returns w ^ (w >> 19) = 0x714AC516.
    uint32_t x = 0;
    uint32_t y = 1;
    uint32_t z = 0x6C078966u;
    uint32_t w = 0x714ACB3Fu;

    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};
// The state carries on from call to call, so filling a second rotation table would give different
// texels from the first.
RotationGenerator s_RotationGenerator;

// Rows top to bottom of the 16 dither patterns; pattern 15 - k is the complement of pattern k.
const char* const kDitherPatterns[kDitherPatternCount][4] = {
    {"0000", "0000", "0000", "0000"}, {"1000", "0000", "0000", "0000"}, {"1000", "0000", "0010", "0000"},
    {"1000", "0000", "1010", "0000"}, {"1010", "0000", "1010", "0000"}, {"1010", "0100", "1010", "0000"},
    {"1010", "0100", "1010", "0001"}, {"1010", "0100", "1010", "0101"}, {"0101", "1011", "0101", "1010"},
    {"0101", "1011", "0101", "1110"}, {"0101", "1011", "0101", "1111"}, {"0101", "1111", "0101", "1111"},
    {"0111", "1111", "0101", "1111"}, {"0111", "1111", "1101", "1111"}, {"0111", "1111", "1111", "1111"},
    {"1111", "1111", "1111", "1111"},
};

// The bytes are written in the channel order of RGBA32. A null texel is accepted because
// ForEachTexel still makes its visits when the texture has no writable data.
void WriteTexel4(uint8_t* texel, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (texel == nullptr)
        return;
    texel[0] = r;
    texel[1] = g;
    texel[2] = b;
    texel[3] = a;
}

void WriteTexel16(uint8_t* texel, uint32_t value)
{
    if (texel == nullptr)
        return;
    // Keeps the low 16 bits and copies them in the machine's own byte order; memcpy avoids
    // assuming that the byte pointer is aligned for a 16-bit store.
    const uint16_t v = uint16_t(value);
    memcpy(texel, &v, sizeof(v));
}

// 127 / 255 is about 0.498, the step just below the middle of the range, so x and y are near zero
// once the range is read as -1 to 1, and z is at its maximum.
void NormalMapTexel(Texture2D&, uint8_t* t, int, int, int, int) { WriteTexel4(t, 127, 127, 255, 255); }
void WhiteTexel(Texture2D&, uint8_t* t, int, int, int, int) { WriteTexel4(t, 255, 255, 255, 255); }
void BlackTexel(Texture2D&, uint8_t* t, int, int, int, int) { WriteTexel4(t, 0, 0, 0, 0); }
// Alpha is 0 here, unlike the white texture, so a shader that reads alpha from the red texture
// gets 0.
void RedTexel(Texture2D&, uint8_t* t, int, int, int, int) { WriteTexel4(t, 255, 0, 0, 0); }
void GreyTexel(Texture2D&, uint8_t* t, int, int, int, int) { WriteTexel4(t, 127, 127, 127, 127); }
// 128 is one step above GreyTexel. The default cube, arrays and volume use the same 128 in all
// four channels, so an unset property reads the same value whatever its dimension.
void DefaultTexel(Texture2D&, uint8_t* t, int, int, int, int) { WriteTexel4(t, 128, 128, 128, 128); }

void GrayscaleRampTexel(Texture2D&, uint8_t* t, int x, int, int, int)
{
    // The cast fits the 256-column ramp exactly, with column 200 storing 200. In a wider texture
    // it would wrap, column 256 starting again at 0.
    const uint8_t v = uint8_t(x);
    WriteTexel4(t, v, v, v, v);
}

uint8_t UnitToByte(float v) { return uint8_t(int(255.0f * std::clamp(v, 0.0f, 1.0f) + 0.5f)); }

void RandomRotationTexel(Texture2D&, uint8_t* t, int, int, int, int)
{
    // The low 23 bits are scaled by about 2^-23 to a fraction of a turn and then to radians. The
    // generator advances even when the texel is null, so the sequence does not depend on whether
    // data is present.
    const uint32_t bits = s_RotationGenerator.Next() & 0x7FFFFFu;
    const float angle = float(bits) * 1.1920930e-7f * 6.2831855f;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const uint8_t r = UnitToByte(0.5f * c + 0.5f);
    // Stores the rotation matrix (c, -s, s, c) in r, g, b, a, with -1 to 1 mapped onto 0 to 1. An
    // angle of 0 gives 255, 128, 128, 255.
    WriteTexel4(t, r, UnitToByte(0.5f - 0.5f * s), UnitToByte(0.5f * s + 0.5f), r);
}

void HaloTexel(Texture2D&, uint8_t* t, int x, int y, int width, int height)
{
    if (t == nullptr)
        return;
    const int hw = width / 2;
    const int hh = height / 2;
    // The half-texel offset makes the falloff symmetric for even sizes: at width 64, columns 31
    // and 32 give -0.0156 and 0.0156.
    const float u = (float(x - hw) + 0.5f) / float(hw);
    const float v = (float(y - hh) + 0.5f) / float(hh);
    // This is the squared distance from the centre, so no square root is needed. In the 64 x 64
    // halo the middle texels store 255, the middle of the left edge 8, and the corners, where d is
    // about 1.94, store 0.
    const float d = u * u + v * v;
    *t = d > 1.0f ? 0 : uint8_t(int((1.0f - d) * 255.0f + 0.5f));
}

// The engine's light attenuation over the normalised distance t.
float AttenuationCurve(float t)
{
    // From here to 1 the curve is also multiplied by a linear fade. The divisor 0.35999995 is 1
    // minus this value, so the factor is 1 at the start and 0 at the end, and both joins are
    // continuous.
    const float kFadeStart = 0.64000005f;
    if (t < kFadeStart)
        return 1.0f / (1.0f + 25.0f * t);
    // At t = 0.82 the base 1 / 21.5 = 0.0465 is halved by the fade to about 0.023.
    if (t <= 1.0f)
        return 1.0f / (1.0f + 25.0f * t) * (1.0f - (t - kFadeStart) / 0.35999995f);
    return 0.0f;
}

float AttenuationValue(int x, int width)
{
    // The texture is clamped, so lookups beyond its end read the last column, which must therefore
    // be exactly 0. The curve alone would leave a trace there: at width 1024, column 1023 would
    // round to 7 in 16 bits.
    if (x >= width - 1)
        return 0.0f;
    return AttenuationCurve(float(x) / float(width));
}

void AttenuationTexel8(Texture2D&, uint8_t* t, int x, int, int width, int)
{
    // Column 0 has the value 1.0 and stores 255. The curve stays within 0 to 1, so the rounded
    // result fits the byte.
    if (t != nullptr)
        *t = uint8_t(int(AttenuationValue(x, width) * 255.0f + 0.5f));
}

void AttenuationTexel16(Texture2D&, uint8_t* t, int x, int, int width, int)
{
    // The null check is left to WriteTexel16, so the value is computed even when there is nowhere
    // to store it.
    WriteTexel16(t, uint32_t(int(AttenuationValue(x, width) * 65535.0f + 0.5f)));
}

// The specular lookup over N.H (columns) and roughness (rows), sRGB-encoded. A column's N.H and a
// row's roughness terms do not depend on the other coordinate: the fill computes each once.
float SpecularColumnTerm(int x, int width)
{
    // The fourth root gives the columns near N.H = 1, where highlights change fastest, more
    // resolution: at width 256, column 128 already stands for about 0.84. A shader must therefore
    // look up with N.H to the fourth power. The width must be at least 2.
    return std::pow(float(x) / float(width - 1), 0.25f);
}

// r is the row's position from 0 to just under 1, and n is the specular exponent derived from it;
// n falls as r rises.
struct SpecularRowTerms
{
    float r;
    float n;
};

SpecularRowTerms SpecularRowTermsOf(int y, int height)
{
    // Subtracting 0.5 keeps r below 1 in the last row: for 64 rows it is 63 / 63.5 = 0.992.
    const float r = float(y) / (float(height) - 0.5f);
    // The log's argument lies between 0.03 and 0.998, so the log is finite and not 0, and the
    // division is defined. The log is negative, but squaring e removes the sign. For 64 rows the
    // exponent runs from about 3 million in row 0 to about 1.12 in row 63.
    const float e = 10.0f / std::log2((1.0f - r) * 0.968f + 0.03f);
    return SpecularRowTerms{r, e * e * 0.25f};
}

float SpecularLookupValue(float nh, SpecularRowTerms row, int x, int width)
{
    const float n = row.n;
    // Normalised Blinn-Phong, (n + 2) / 2 pi times N.H to the power n, scaled down to fit the
    // texture. Narrow highlights still exceed 1, so the clamp has to come before the encoding.
    float value = (n + 2.0f) / 6.2831855f * std::pow(nh, n) / 445.72195f;
    value = std::clamp(value, 0.0f, 1.0f);
    // Applies the sRGB curve. In the last row and column of a 256 x 64 table the value is 0.00111,
    // which takes the linear branch, becomes 0.0144 and is stored as 4 in 8 bits.
    value = value <= 0.0031308f ? 12.92f * value : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
    // Fades the last column towards 0 in the smoothest rows, after the encoding. With 64 rows this
    // touches rows 0 to 3: row 0 becomes 0 and row 1 keeps about 0.315 of its value, 80 in 8 bits.
    if (row.r <= 0.05f && x >= width - 1)
        value *= row.r / 0.05f;
    return value;
}

// The top level's texels, rows outer: visit(texel, x, y, width, height) for each, the texel's
// address null without writable data. Texels lie the format's size apart, masked by stepMask.
template<class Visit>
void ForEachTexel(Texture2D& texture, int stepMask, Visit visit)
{
    SharedTextureData* data = texture.GetWritableTextureData();
    // The format of the writable data wins over the texture's own, because the step must match the
    // bytes actually walked.
    const TextureFormat format = data != nullptr ? data->format : texture.GetTextureFormat();
    // A mask of ~0 keeps the full texel size, while ~1 clears the lowest bit so that 16-bit
    // writers advance by an even number of bytes. Rows are taken to follow each other without
    // padding.
    const int step = GetBytesFromTextureFormat(format) & stepMask;
    uint8_t* texel = data != nullptr ? data->data.data() : nullptr;
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The visit is made even with a null texel, so visitors must check the pointer, and a
            // visitor with state, such as the random rotation, still runs once per texel.
            visit(texel, x, y, width, height);
            if (texel != nullptr)
                texel += step;
        }
}

// The whole top level, one or two bytes a texel.
void FillSpecularLookup(Texture2D& texture, bool sixteenBit)
{
    dynamic_array<float> columns(kMemTempAlloc);
    // A negative width is treated as 0, so the cast to size_t cannot turn it into a huge
    // allocation.
    columns.resize_uninitialized(size_t(std::max(texture.GetDataWidth(), 0)));
    for (int x = 0; x < int(columns.size()); ++x)
        columns[size_t(x)] = SpecularColumnTerm(x, int(columns.size()));
    SpecularRowTerms row{};
    ForEachTexel(texture, sixteenBit ? ~1 : ~0, [&](uint8_t* texel, int x, int y, int width, int height) {
        // Relies on ForEachTexel starting each row at x = 0. If columns became the outer loop,
        // most texels would use the terms of the wrong row. For 256 x 64 the row terms are
        // computed 64 times, not 16384.
        if (x == 0)
            row = SpecularRowTermsOf(y, height);
        if (texel == nullptr)
            return;
        const float value = SpecularLookupValue(columns[size_t(x)], row, x, width);
        if (sixteenBit)
            WriteTexel16(texel, uint32_t(int(value * 65535.0f + 0.5f)));
        else
            *texel = uint8_t(int(value * 255.0f + 0.5f));
    });
}

// Produced as scripts produce them: reset, awakened as made from code, hidden and never saved.
template<class T>
T* ProduceBuiltin(uint32_t hideFlags)
{
    // The object has no size or pixels at this point. Creators return it even when InitTexture
    // fails, so a failed built-in is an unnamed, unfilled object and not a null pointer.
    T* texture = NewObject<T>(kMemBaseObject);
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(hideFlags);
    return texture;
}

void ClampAndApply(Texture& texture)
{
    GLTextureSettings& settings = texture.GetSettingsForWriting();
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kBuiltinWrapClamp;
    // Must follow the wrap writes, so that what is applied includes the clamp modes.
    texture.ApplySettings();
}

Cubemap* CreateBuiltinCube(const char* name, const ColorRGBA32& color)
{
    Cubemap* cube = ProduceBuiltin<Cubemap>(kBuiltinOtherClassHideFlags);
    // One texel per face and six faces. On failure the name, colour and wrap steps are skipped and
    // the bare object is returned.
    if (!cube->InitTexture(1, 1, TextureFormat::RGBA32, 0, 6, -1))
        return cube;
    cube->SetColorSpaceNoApply(kBuiltinSRGB);
    cube->SetName(name);
    for (int face = 0; face < 6; ++face)
    {
        ImageReference view;
        // A face whose image cannot be obtained is left out, while the others are still cleared.
        if (cube->GetWriteImageReference(view, face, 0))
            view.ClearImage(color, 3);
    }
    // Comes after all the faces are written, so that one update covers the whole cube.
    cube->UpdateImageDataDontTouchMipmap();
    ClampAndApply(*cube);
    return cube;
}

Texture2DArray* CreateBuiltinTexture2DArray(const char* name, const ColorRGBA32& color)
{
    Texture2DArray* array = ProduceBuiltin<Texture2DArray>(kBuiltinOtherClassHideFlags);
    if (!array->InitTexture(1, 1, 1, TextureFormat::RGBA32, false))
        return array;
    array->SetColorSpaceNoApply(kBuiltinSRGB);
    array->SetName(name);
    // One colour is enough, since the array has a single 1 x 1 slice.
    array->SetPixels32(1, &color, 0, 0);
    array->Apply(false);
    return array;
}

CubemapArray* CreateBuiltinCubemapArray(const char* name, const ColorRGBA32& color)
{
    CubemapArray* array = ProduceBuiltin<CubemapArray>(kBuiltinOtherClassHideFlags);
    if (!array->InitTexture(1, 1, 1, TextureFormat::RGBA32, false))
        return array;
    array->SetColorSpaceNoApply(kBuiltinSRGB);
    array->SetName(name);
    // A single cube in the array still has six faces, and each is written separately before the
    // one Apply.
    for (int face = 0; face < 6; ++face)
        array->SetPixels32(1, &color, face, 0, 0);
    array->Apply(false);
    return array;
}

Texture3D* CreateBuiltinTexture3D(const char* name, const ColorRGBA32& color)
{
    Texture3D* volume = ProduceBuiltin<Texture3D>(kBuiltinOtherClassHideFlags);
    if (!volume->InitTexture(1, 1, 1, TextureFormat::RGBA32, false))
        return volume;
    volume->SetColorSpaceNoApply(kBuiltinSRGB);
    volume->SetName(name);
    volume->SetPixels32(1, &color, 0);
    volume->Apply(false);
    return volume;
}

// The 2D mask's bytes as 16 slices of 4 x 4, slice k holding pattern k.
Texture3D* CreateDitherMask3D()
{
    Texture3D* mask = ProduceBuiltin<Texture3D>(kBuiltinOtherClassHideFlags);
    if (!mask->InitTexture(4, 4, kDitherPatternCount, TextureFormat::Alpha8, false))
        return mask;
    mask->SetName("TovanDitherMask3D");
    GLTextureSettings& settings = mask->GetSettingsForWriting();
    settings.m_FilterMode = 0;
    settings.m_Aniso = 0;
    // The slices lie one after another, so a single running pointer covers all 4 * 4 * 16 = 256
    // bytes. The loop order, pattern, row, column, must match that layout.
    uint8_t* out = mask->GetWritablePixelData();
    for (int pattern = 0; pattern < kDitherPatternCount; ++pattern)
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                *out++ = kDitherPatterns[pattern][row][column] == '1' ? 255 : 0;
    mask->Apply(false);
    return mask;
}

Texture2D* CreateDitherMask2D()
{
    Texture2D* mask = ProduceBuiltin<Texture2D>(kBuiltinOtherClassHideFlags);
    // The patterns are stacked in a 4 x 64 image, pattern k taking rows 4k to 4k + 3, so pattern 5
    // starts at row 20.
    if (!mask->InitTexture(4, 4 * kDitherPatternCount, TextureFormat::Alpha8, 0, 1, -1))
        return mask;
    mask->SetName("TovanDitherMask2D");
    GLTextureSettings& settings = mask->GetSettingsForWriting();
    settings.m_FilterMode = 0;
    settings.m_Aniso = 0;
    mask->ApplySettings();
    SharedTextureData* data = mask->GetWritableTextureData();
    uint8_t* out = data != nullptr ? data->data.data() : nullptr;
    for (int pattern = 0; pattern < kDitherPatternCount && out != nullptr; ++pattern)
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                *out++ = kDitherPatterns[pattern][row][column] == '1' ? 255 : 0;
    mask->UpdateImageDataDontTouchMipmap();
    return mask;
}

int32_t TextureIdOf(const Texture* texture) { return texture != nullptr ? int32_t(texture->GetTextureID()) : 0; }

// A binding whose declared dimension is neither "any" nor the texture's own is reported and
// kept as it is.
void CheckBindingDimension(const BuiltinTextureEnv& env, const char* propertyName)
{
    // Despite its name, this field is read here as the dimension the property declares.
    const int32_t declared = env.multiplier;
    // A record with neither an id nor a dimension counts as unbound and is not reported. A
    // dimension without an id does count as bound.
    const bool bound = env.textureID != 0 || env.dimension != 0;
    if (bound && declared != kTexDimAny && declared != env.dimension)
        ErrorStringFormat("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                          GetTextureDimensionName(env.dimension), GetTextureDimensionName(declared), propertyName);
}

void FillDefaultTexEnvs()
{
    for (int dimension = 0; dimension < kBuiltinDimensionCount; ++dimension)
    {
        BuiltinTextureEnv& env = s_DefaultTexEnvs[dimension];
        // The id is copied, so later changes to the id table do not reach the records. An
        // unsupported dimension gets id 0 but still records its dimension.
        env.textureID = s_DefaultTextureIds[dimension];
        env.dimension = dimension;
        CheckBindingDimension(env, "default TexEnvs");
        env.reserved = 0;
    }
}
}

void FillTextureWithFunction(Texture2D& texture, BuiltinTexelFunction function)
{
    // The full texel size is the step, so the function may write all bytes of a texel, but no
    // more.
    ForEachTexel(texture, ~0, [&](uint8_t* texel, int x, int y, int width, int height) { function(texture, texel, x, y, width, height); });
}

void FillTextureWithFunction16(Texture2D& texture, BuiltinTexelFunction function)
{
    ForEachTexel(texture, ~1, [&](uint8_t* texel, int x, int y, int width, int height) { function(texture, texel, x, y, width, height); });
}

namespace
{
// A built-in texture whose top level fill(texture) writes.
template<class Fill>
Texture2D* CreateFilledTexture2D(const char* name, int width, int height, TextureFormat format, int32_t colorSpace, bool mipmaps, Fill fill)
{
    Texture2D* texture = ProduceBuiltin<Texture2D>(kBuiltinHideFlags);
    // When this fails, fill is not called and the object comes back without a name or pixels.
    if (!texture->InitTexture(width, height, format, mipmaps ? kTextureCreateMipMaps : 0, 1, -1))
        return texture;
    texture->SetColorSpaceNoApply(colorSpace);
    texture->SetName(name);
    // Not applied here; callers that also need clamping use ClampAndApply on the returned texture.
    texture->GetSettingsForWriting().m_Aniso = 0;
    fill(*texture);
    // fill writes the top level alone, so a texture with mipmaps takes the full update. Of the
    // textures made here, the red one asks for it.
    if (mipmaps)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

Texture2D* CreateSpecularLookupTexture(bool sixteenBit)
{
    const char* name = "TovanNHxRoughness";
    // Both variants are marked linear although the stored values are already sRGB-encoded, so
    // sampling hands the encoded value to the shader unchanged.
    if (sixteenBit)
        return CreateFilledTexture2D(name, 256, 64, TextureFormat::Alpha16, kBuiltinLinear, false,
                                     [](Texture2D& texture) { FillSpecularLookup(texture, true); });
    return CreateFilledTexture2D(name, 256, 64, TextureFormat::Alpha8, kBuiltinLinear, false,
                                 [](Texture2D& texture) { FillSpecularLookup(texture, false); });
}
}

Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format, BuiltinTexelFunction function,
                                  int32_t colorSpace, bool mipmaps)
{
    return CreateFilledTexture2D(name, width, height, format, colorSpace, mipmaps,
                                 [function](Texture2D& texture) { FillTextureWithFunction(texture, function); });
}

Texture2D* CreateBuiltinTexture2D16(const char* name, int width, int height, BuiltinTexelFunction function)
{
    return CreateFilledTexture2D(name, width, height, TextureFormat::Alpha16, kBuiltinLinear, false,
                                 [function](Texture2D& texture) { FillTextureWithFunction16(texture, function); });
}

void CreateBuiltinTextures()
{
    BuiltinTextureSet& b = s_Builtins;
    if (b.created)
        return;
    // Set before any work, so a repeated call returns at once and does not replace objects whose
    // ids are already bound.
    b.created = true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Decides the precision of both the attenuation and the specular lookup; without Alpha16
    // support they fall back to 8 bits at the same size.
    const bool alpha16 = caps.textureFormatSupport[int32_t(TextureFormat::Alpha16)];

    // The normal map holds directions and the later tables hold computed numbers, so they are
    // linear; the plain colours are sRGB.
    b.normalMap = CreateBuiltinTexture2D("TovanNormalMap", 4, 4, TextureFormat::RGBA32, NormalMapTexel, kBuiltinLinear, false);
    b.white = CreateBuiltinTexture2D("TovanWhite", 4, 4, TextureFormat::RGBA32, WhiteTexel, kBuiltinSRGB, false);
    b.black = CreateBuiltinTexture2D("TovanBlack", 4, 4, TextureFormat::RGBA32, BlackTexel, kBuiltinSRGB, false);
    b.randomRotation = CreateBuiltinTexture2D("TovanRandomRotation", 16, 16, TextureFormat::RGBA32, RandomRotationTexel, kBuiltinLinear, false);
    b.red = CreateBuiltinTexture2D("TovanRed", 4, 4, TextureFormat::RGBA32, RedTexel, kBuiltinSRGB, true);
    b.grey = CreateBuiltinTexture2D("TovanGrey", 4, 4, TextureFormat::RGBA32, GreyTexel, kBuiltinSRGB, false);

    b.grayscaleRamp = CreateBuiltinTexture2D("TovanGrayscaleRamp", 256, 2, TextureFormat::RGBA32, GrayscaleRampTexel, kBuiltinLinear, false);
    b.halo = CreateBuiltinTexture2D("TovanHalo", 64, 64, TextureFormat::Alpha8, HaloTexel, kBuiltinLinear, false);
    // The creators return an object even when initialising fails, which is why the result is
    // dereferenced without a null test.
    ClampAndApply(*b.grayscaleRamp);
    ClampAndApply(*b.halo);

    b.attenuation = alpha16 ? CreateBuiltinTexture2D16("TovanAttenuation", 1024, 1, AttenuationTexel16)
                            : CreateBuiltinTexture2D("TovanAttenuation", 1024, 1, TextureFormat::Alpha8, AttenuationTexel8, kBuiltinLinear, false);
    ClampAndApply(*b.attenuation);

    b.blackCube = CreateBuiltinCube("TovanBlackCube", ColorRGBA32(0, 0, 0, 0));

    b.default2D = CreateBuiltinTexture2D("TovanDefault2D", 16, 16, TextureFormat::RGBA32, DefaultTexel, kBuiltinSRGB, false);
    s_DefaultTextureIds[kTexDim2D] = TextureIdOf(b.default2D);
    const ColorRGBA32 defaultColor(128, 128, 128, 128);
    // Without the capability the pointer stays null and the id 0, and a lookup for that dimension
    // reports no texture.
    if (caps.has3DTextures)
    {
        b.default3D = CreateBuiltinTexture3D("TovanDefault3D", defaultColor);
        s_DefaultTextureIds[kTexDim3D] = TextureIdOf(b.default3D);
    }
    if (DeviceSupportsTexture2DArrays(caps))
    {
        b.default2DArray = CreateBuiltinTexture2DArray("TovanDefault2DArray", defaultColor);
        s_DefaultTextureIds[kTexDim2DArray] = TextureIdOf(b.default2DArray);
    }
    if (DeviceSupportsCubemapArrays(caps))
    {
        b.defaultCubeArray = CreateBuiltinCubemapArray("TovanDefaultCubeArray", defaultColor);
        s_DefaultTextureIds[kTexDimCubeArray] = TextureIdOf(b.defaultCubeArray);
    }
    b.defaultCube = CreateBuiltinCube("TovanDefaultCube", defaultColor);
    s_DefaultTextureIds[kTexDimCUBE] = TextureIdOf(b.defaultCube);

    // The record of dimension "any" keeps id 0: its id is copied only below.
    FillDefaultTexEnvs();

    b.ditherMask2D = CreateDitherMask2D();
    if (caps.has3DTextures)
        b.ditherMask3D = CreateDitherMask3D();

    b.nhxRoughness = CreateSpecularLookupTexture(alpha16);
    ClampAndApply(*b.nhxRoughness);

    // Done after FillDefaultTexEnvs, so the two tables differ on purpose: an id lookup for "any"
    // gives the 2D default, while its binding record holds 0.
    s_DefaultTextureIds[kTexDimAny] = s_DefaultTextureIds[kTexDim2D];
    // Registered once the table is complete, so the function cannot hand out an id that is still
    // missing.
    SetDefaultTextureIdFunction(&GetDefaultTextureIDForDimension);
    // Last, because it reads the whole set; a texture created after this call would be bound as id
    // 0.
    SetBuiltinShaderTextures();
}

void SetBuiltinShaderTextures()
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    const BuiltinTextureSet& b = s_Builtins;
    // The position in this list is the parameter's index, used both for the device's array and for
    // the name in the error message, so the order must match the device's. Index 16, for instance,
    // is the 3D dither mask. The same texture may fill several places.
    const Texture* const bound[] = {
        b.white, b.black, b.red, b.grey, b.grey, b.grayscaleRamp, b.grayscaleRamp, b.normalMap, b.blackCube,
        b.black, b.black, b.black, b.white, b.black, b.black, b.black,
        GetDitherMaskTexture3D(), b.ditherMask2D, b.randomRotation, b.nhxRoughness, b.blackCube,
    };
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    for (int index = 0; index < int(sizeof(bound) / sizeof(bound[0])); ++index)
    {
        BuiltinTextureEnv& env = values.textures[index];
        env.textureID = TextureIdOf(bound[index]);
        // A texture that was not created gives id 0 and dimension 0, which CheckBindingDimension
        // treats as unbound, so a device without 3D textures causes no error here.
        env.dimension = bound[index] != nullptr ? bound[index]->GetDimension() : 0;
        // Marks the values as modified after each binding is written.
        values.changed = 1;
        CheckBindingDimension(env, GetBuiltinTextureName(index));
        env.reserved = 0;
    }
}

Texture2D* GetBuiltinWhiteTexture() { return s_Builtins.white; }
Texture2D* GetBuiltinBlackTexture() { return s_Builtins.black; }
int32_t GetBuiltinBlackTextureID() { return TextureIdOf(s_Builtins.black); }
Cubemap* GetBuiltinBlackCubeTexture() { return s_Builtins.blackCube; }
int32_t GetBuiltinBlackCubeTextureID() { return TextureIdOf(s_Builtins.blackCube); }
Texture2D* GetBuiltinAttenuationTexture() { return s_Builtins.attenuation; }
Texture2D* GetBuiltinHaloTexture() { return s_Builtins.halo; }
Texture2D* GetDitherMaskTexture2D() { return s_Builtins.ditherMask2D; }
Texture3D* GetDitherMaskTexture3D() { return s_Builtins.ditherMask3D; }
Texture3D* GetBuiltinDefaultTexture3D() { return s_Builtins.default3D; }

int32_t GetDefaultTextureIDForDimension(int32_t dimension)
{
    // Both ends are tested because the value is signed: -1 and 7 return 0 and do not read outside
    // the table.
    if (dimension < 0 || dimension >= kBuiltinDimensionCount)
        return 0;
    return s_DefaultTextureIds[dimension];
}

const BuiltinTextureEnv* GetDefaultTexEnvForDimension(int32_t dimension)
{
    // The result points into the static table, so it is not null even for a bad dimension, and
    // callers must not free it.
    if (dimension < 0 || dimension >= kBuiltinDimensionCount)
        return &s_DefaultTexEnvs[kTexDimNone];
    return &s_DefaultTexEnvs[dimension];
}
