// The float and half span routines: conversions to and from ARGB32, between float layouts,
// and bilinear scaling.
#include <cstring>
#include "Runtime/Image/HalfFloat.h"
#include "Runtime/Image/Internal/PixelWords.h"
#include "Runtime/Image/Internal/SpanRoutines.h"

namespace
{
// Float and half layouts. Components lie in the order of the name; a component a layout lacks
// reads as 1.0, which becomes 255 on the way to ARGB32.

enum FloatConverterSlot
{
    // The slots index the rows of FloatTables, so they must stay contiguous from 0.
    kFloatSlotRFloat,
    kFloatSlotRGFloat,
    kFloatSlotRGBFloat,
    kFloatSlotRGBAFloat,
    kFloatSlotARGBFloat,
    kFloatSlotRHalf,
    kFloatSlotRGHalf,
    kFloatSlotRGBAHalf,
    // Sizes the tables, so it must follow the last real slot. kFloatSlotNone is negative and must
    // be tested before any indexing.
    kFloatSlotCount,
    kFloatSlotNone = -1
};

// Maps a texture format to its table slot. Whatever has no case here gets kFloatSlotNone, which
// the public getters turn into a null routine.
int GetFloatConverterSlot(TextureFormat format)
{
    switch (format)
    {
        case TextureFormat::RFloat: return kFloatSlotRFloat;
        case TextureFormat::RGFloat: return kFloatSlotRGFloat;
        case TextureFormat::RGBFloat: return kFloatSlotRGBFloat;
        case TextureFormat::RGBAFloat: return kFloatSlotRGBAFloat;
        case TextureFormat::ARGBFloat: return kFloatSlotARGBFloat;
        case TextureFormat::RHalf: return kFloatSlotRHalf;
        case TextureFormat::RGHalf: return kFloatSlotRGHalf;
        case TextureFormat::RGBAHalf: return kFloatSlotRGBAHalf;
        default: return kFloatSlotNone;
    }
}

// Colour channels in the order R, G, B, A.
struct Rgba
{
    float c[4];
};

// kComponents components of 32-bit floats or halves; kOrder[i] is the RGBA channel stored as
// component i.
template<bool kHalfComponents, int kComponents, int... kOrder>
struct FloatLayout
{
    static const int kBytes = kComponents * (kHalfComponents ? 2 : 4);
    // For ARGBFloat this is {3, 0, 1, 2}: the first stored component is alpha, which sits at index
    // 3 of Rgba.
    static constexpr int kChannel[] = {kOrder...};

    // Starts from all ones and overwrites just the stored channels, so an RG pixel (0.2, 0.5)
    // reads as (0.2, 0.5, 1, 1).
    static Rgba Read(const uint8_t* p)
    {
        Rgba c = {{1.0f, 1.0f, 1.0f, 1.0f}};
        for (int i = 0; i < kComponents; ++i)
            c.c[kChannel[i]] = Load(p, i);
        return c;
    }
    // Channels the layout lacks are dropped: writing (0.2, 0.5, 0.7, 1) to an RG layout stores
    // only 0.2 and 0.5.
    static void Write(uint8_t* p, const Rgba& c)
    {
        for (int i = 0; i < kComponents; ++i)
            Store(p, i, c.c[kChannel[i]]);
    }
    static float Load(const uint8_t* p, int i)
    {
        if constexpr (kHalfComponents)
            return HalfToFloat(Load16(p + i * 2));
        float f;
        // Copying the bytes avoids a float access through a byte pointer that may not be aligned
        // for it.
        std::memcpy(&f, p + i * 4, 4);
        return f;
    }
    static void Store(uint8_t* p, int i, float value)
    {
        if constexpr (kHalfComponents)
            Store16(p + i * 2, FloatToHalf(value));
        else
            std::memcpy(p + i * 4, &value, 4);
    }
};

using RFloatLayout = FloatLayout<false, 1, 0>;
using RGFloatLayout = FloatLayout<false, 2, 0, 1>;
using RGBFloatLayout = FloatLayout<false, 3, 0, 1, 2>;
using RGBAFloatLayout = FloatLayout<false, 4, 0, 1, 2, 3>;
using ARGBFloatLayout = FloatLayout<false, 4, 3, 0, 1, 2>;
using RHalfLayout = FloatLayout<true, 1, 0>;
using RGHalfLayout = FloatLayout<true, 2, 0, 1>;
using RGBAHalfLayout = FloatLayout<true, 4, 0, 1, 2, 3>;

// Multiplied by this single-precision constant (bit pattern 0x3B808081), not divided by 255.
const float kByteToFloat = 1.0f / 255.0f;

// Clamps to 0..1 and rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
inline uint8_t FloatToByte(float value)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also gives 0
    // and never reaches the cast.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}

// ARGB32 bytes lie as A, R, G, B, so bytes 1 to 3 fill the colour channels and byte 0 goes to
// alpha. A byte of 255 comes out as exactly 1.0 after single-precision rounding.
template<class To>
void ConvertARGB32ToFloat(const BlitSpan& span)
{
    const uint8_t* src = static_cast<const uint8_t*>(span.source);
    uint8_t* dst = static_cast<uint8_t*>(span.destination);
    for (uint64_t i = 0; i < span.count; ++i, src += 4, dst += To::kBytes)
        To::Write(dst, Rgba{{src[1] * kByteToFloat, src[2] * kByteToFloat, src[3] * kByteToFloat, src[0] * kByteToFloat}});
}

// Values outside 0..1 are lost here, since each channel goes through FloatToByte. An RFloat pixel
// of 0.5 gives the bytes 255, 128, 255, 255.
template<class From>
void ConvertFloatToARGB32(const BlitSpan& span)
{
    const uint8_t* src = static_cast<const uint8_t*>(span.source);
    uint8_t* dst = static_cast<uint8_t*>(span.destination);
    for (uint64_t i = 0; i < span.count; ++i, src += From::kBytes, dst += 4)
    {
        Rgba c = From::Read(src);
        dst[0] = FloatToByte(c.c[3]);
        dst[1] = FloatToByte(c.c[0]);
        dst[2] = FloatToByte(c.c[1]);
        dst[3] = FloatToByte(c.c[2]);
    }
}

// Passes every pixel through Rgba, so one template serves each pair of layouts. Nothing is
// clamped; only storing to halves can narrow the value.
template<class From, class To>
void ConvertFloatLayouts(const BlitSpan& span)
{
    const uint8_t* src = static_cast<const uint8_t*>(span.source);
    uint8_t* dst = static_cast<uint8_t*>(span.destination);
    for (uint64_t i = 0; i < span.count; ++i, src += From::kBytes, dst += To::kBytes)
        To::Write(dst, From::Read(src));
}

// Bilinear scaling of each component independently, in single precision, never clamped.
template<class Layout>
void ScaleSpanBilinearFloat(const BlitSpan& span)
{
    // Both row pointers must be readable even when the vertical fraction is 0, because the lower
    // row is loaded for every pixel. Callers at the last row pass the same row twice.
    const uint8_t* upper = static_cast<const uint8_t*>(span.source);
    const uint8_t* lower = static_cast<const uint8_t*>(span.source2);
    uint8_t* dst = static_cast<uint8_t*>(span.destination);
    // Taken from the channel list, whose length equals the number of stored components.
    const int components = int(sizeof(Layout::kChannel) / sizeof(int));
    float fy = span.yFractionFloat;
    uint64_t x = span.x;
    for (uint64_t i = 0; i < span.count; ++i, x += span.xStep, dst += Layout::kBytes)
    {
        // Positions are 16.16: x = 0x18000 gives column 1 and fx = 0.5, which blends columns 1 and
        // 2 equally.
        uint64_t column = x >> 16;
        float fx = float(x & 0xFFFF) * (1.0f / 65536.0f);
        // With no weight on the right neighbour (the last column among them) it is not read.
        uint64_t next = (x & 0xFFFF) != 0 ? column + 1 : column;
        const uint8_t* a = upper + column * Layout::kBytes;
        const uint8_t* b = upper + next * Layout::kBytes;
        const uint8_t* a2 = lower + column * Layout::kBytes;
        const uint8_t* b2 = lower + next * Layout::kBytes;
        for (int c = 0; c < components; ++c)
        {
            // Blends horizontally in both rows first, then vertically between the two results.
            // Components are handled in storage order, so the scaler needs no channel mapping.
            float top = Layout::Load(a, c) * (1.0f - fx) + Layout::Load(b, c) * fx;
            float bottom = Layout::Load(a2, c) * (1.0f - fx) + Layout::Load(b2, c) * fx;
            Layout::Store(dst, c, top * (1.0f - fy) + bottom * fy);
        }
    }
}

// The single list that ties each slot to its layout. A new format needs an enum slot, a case in
// GetFloatConverterSlot and a line here; without the line its table entries stay null.
template<class F>
constexpr void ForEachFloatLayout(F f)
{
    f.template operator()<kFloatSlotRFloat, RFloatLayout>();
    f.template operator()<kFloatSlotRGFloat, RGFloatLayout>();
    f.template operator()<kFloatSlotRGBFloat, RGBFloatLayout>();
    f.template operator()<kFloatSlotRGBAFloat, RGBAFloatLayout>();
    f.template operator()<kFloatSlotARGBFloat, ARGBFloatLayout>();
    f.template operator()<kFloatSlotRHalf, RHalfLayout>();
    f.template operator()<kFloatSlotRGHalf, RGHalfLayout>();
    f.template operator()<kFloatSlotRGBAHalf, RGBAHalfLayout>();
}

struct FloatTables
{
    SpanFunction fromARGB32[kFloatSlotCount];
    SpanFunction toARGB32[kFloatSlotCount];
    // Indexed by source slot, then destination slot. The diagonal stays null, as no routine is
    // made for a layout to itself.
    SpanFunction floatToFloat[kFloatSlotCount][kFloatSlotCount];
    SpanFunction bilinear[kFloatSlotCount];
};

constexpr FloatTables BuildFloatTables()
{
    // Value initialization makes every entry null, so the entries the loops skip read as no
    // routine.
    FloatTables t{};
    ForEachFloatLayout([&t]<int kFrom, class From>() {
        t.fromARGB32[kFrom] = ConvertARGB32ToFloat<From>;
        t.toARGB32[kFrom] = ConvertFloatToARGB32<From>;
        t.bilinear[kFrom] = ScaleSpanBilinearFloat<From>;
        // The inner walk pairs the outer layout with all eight: 64 pairs, less 8 equal ones, gives
        // 56 conversion routines.
        ForEachFloatLayout([&t]<int kTo, class To>() {
            if constexpr (kFrom != kTo)
                t.floatToFloat[kFrom][kTo] = ConvertFloatLayouts<From, To>;
        });
    });
    return t;
}

// Built as a constant expression, so the getters work even when called during static
// initialization.
constexpr FloatTables kFloatTables = BuildFloatTables();

}

namespace SpanRoutines
{
SpanFunction ARGB32ToFloat(TextureFormat floatFormat)
{
    int slot = GetFloatConverterSlot(floatFormat);
    return slot == kFloatSlotNone ? nullptr : kFloatTables.fromARGB32[slot];
}

SpanFunction FloatToARGB32(TextureFormat floatFormat)
{
    int slot = GetFloatConverterSlot(floatFormat);
    return slot == kFloatSlotNone ? nullptr : kFloatTables.toARGB32[slot];
}

// Null when either format has no slot and also when both are the same, so a caller must handle
// null for equal formats too.
SpanFunction FloatToFloat(TextureFormat source, TextureFormat destination)
{
    int from = GetFloatConverterSlot(source);
    int to = GetFloatConverterSlot(destination);
    return from == kFloatSlotNone || to == kFloatSlotNone ? nullptr : kFloatTables.floatToFloat[from][to];
}
}

// Used by BlitFloatBilinear, which takes null to mean that the format can't be scaled and leaves
// the destination alone.
SpanFunction GetFloatBilinearScaler(TextureFormat format)
{
    int slot = GetFloatConverterSlot(format);
    return slot == kFloatSlotNone ? nullptr : kFloatTables.bilinear[slot];
}
