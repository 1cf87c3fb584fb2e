/*
 * Expands the format table into constant rows and finds the row of a format code. The short macros
 * turn the table's column words into initialisers and are undefined right after use. An index
 * built at compile time maps each code to its row, so Find is a range check and one array read.
 * GetPixelFormatDesc builds on Find and falls back to the RGBA32 layout.
 */
#include "Runtime/Image/Internal/TextureFormatRows.h"

namespace TextureFormatRows
{
namespace
{
// The mask is `bits` ones moved up by `shift`: 5 bits at 11 give 31 << 11, or 0xF800. Zero bits
// give an empty mask. `bits` must stay below 32, the width of the shifted value.
constexpr PixelChannelDesc Channel(int32_t bits, int32_t shift)
{
    return {bits, shift, int32_t(((1u << bits) - 1u) << shift)};
}

// Each storage word expands to four initialisers, the kind and three numbers, so every variant
// must keep that count to stay in step with Row.
#define PIXELS Storage::kPixels, 0, 0, 0
#define BLOCK(edge, bytes) Storage::kBlocks, edge, bytes, 0
#define BITS(bits, minWidth, minHeight) Storage::kBitsPerPixel, bits, minWidth, minHeight
#define CRUNCHED Storage::kCrunched, 0, 0, 0
#define FA kAlpha
#define FF kFloat
#define FH kHalf
#define FX kHDR
#define FC kCompressed
#define FK kCrunched
#define FP kHeld
#define F4 kRegionBlock4
#define M4x4 kMip4x4
#define M8x8 kMip8x8
#define M16x8 kMip16x8
#define CH(bits, shift) Channel(bits, shift)
#define DESC(half, bytes, a, r, g, b) true, PixelFormatDesc{half, bytes, {0, 0, 0}, a, r, g, b, {0, 0, 0, 0, 0, 0, 0}}
#define NODESC false, PixelFormatDesc{}

struct CodedRow
{
    int32_t code;
    Row row;
};

constexpr CodedRow kRows[] = {
#define TEXTURE_FORMAT(code, name, displayName, kindName, bytes, storage, flags, desc) \
    {code, {displayName, kindName, bytes, storage, uint32_t(flags), desc}},
#include "Runtime/Image/TextureFormatTable.inc"
#undef TEXTURE_FORMAT
};

#undef PIXELS
#undef BLOCK
#undef BITS
#undef CRUNCHED
#undef FA
#undef FF
#undef FH
#undef FX
#undef FC
#undef FK
#undef FP
#undef F4
#undef M4x4
#undef M8x8
#undef M16x8
#undef CH
#undef DESC
#undef NODESC

// Codes 1..63 by index, then the three internal codes from 1000.
constexpr int kLowCodes = 64;
constexpr int kInternalFirst = 1000;
constexpr int kInternalCount = 3;

struct Index
{
    const Row* low[kLowCodes];
    const Row* internal[kInternalCount];
};

// The index starts zeroed, so codes without a row stay null. A new internal code needs
// kInternalCount raised with it, or the write falls outside the array.
constexpr Index BuildIndex()
{
    Index index{};
    for (const CodedRow& r : kRows)
    {
        if (r.code < kLowCodes)
            index.low[r.code] = &r.row;
        else
            index.internal[r.code - kInternalFirst] = &r.row;
    }
    return index;
}

constexpr Index kIndex = BuildIndex();
}

const Row* Find(TextureFormat format)
{
    int32_t code = int32_t(format);
    if (code >= 0 && code < kLowCodes)
        return kIndex.low[code];
    if (code >= kInternalFirst && code < kInternalFirst + kInternalCount)
        return kIndex.internal[code - kInternalFirst];
    return nullptr;
}
}

const PixelFormatDesc& GetPixelFormatDesc(TextureFormat format)
{
    const TextureFormatRows::Row* row = TextureFormatRows::Find(format);
    if (row != nullptr && row->hasDesc)
        return row->desc;
    // The result is dereferenced unchecked: the table must keep an RGBA32 row with a layout.
    return TextureFormatRows::Find(TextureFormat::RGBA32)->desc;
}
