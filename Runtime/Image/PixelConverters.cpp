/*
 * Converts runs of pixels between formats and picks the routine for each pair. Small layout types
 * know how to read and write one pixel as an ARGB32 word, and loop templates combine them into
 * span functions, which a compile-time table indexes by source and destination. PixelConverter
 * looks a pair up there; when the pair has no direct routine, it runs two routines with an ARGB32
 * buffer of its own in between. Float and half formats use routines from SpanRoutines and join the
 * integer formats through the same ARGB32 step. The buffer belongs to the converter and is
 * rewritten by each two-stage span, so one converter must not be used by two threads at once.
 */
#include "Runtime/Image/PixelConverters.h"
#include <array>
#include <cstring>
#include <utility>
#include "Runtime/Core/Utilities/ByteSwap.h"
#include "Runtime/Image/Internal/PixelWords.h"
#include "Runtime/Image/Internal/SpanRoutines.h"
#include "Runtime/Image/PixelFormatDesc.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadSanitizer.h"

namespace
{
constexpr LuminanceShares BuildLuminanceShares(int v)
{
    // Single precision, truncated toward zero: the shares of 255 are 76, 149 and 29, so any sum
    // of three shares fits a byte.
    return {uint8_t(float(v) * 0.299f), uint8_t(float(v) * 0.587f), uint8_t(float(v) * 0.114f), 0};
}

// Expands the index pack 0 to 255 into one initialiser per byte value, which lets the whole table
// be a constant expression.
template<int... I>
constexpr auto BuildLuminanceTable(std::integer_sequence<int, I...>)
{
    return std::array<LuminanceShares, sizeof...(I)>{BuildLuminanceShares(I)...};
}

constexpr std::array<LuminanceShares, 256> kLuminanceTable = BuildLuminanceTable(std::make_integer_sequence<int, 256>());
// The shares do not fall as the byte value rises, so the last row bounds the rest: 76 + 149 + 29 =
// 254. A change to the weights or the truncation stops the build here before a sum could wrap in a
// byte.
static_assert(kLuminanceTable[255].red == 76 && kLuminanceTable[255].green == 149 && kLuminanceTable[255].blue == 29);
}

// The declared type is a plain array, which cannot be initialised from a std::array, so the macros
// spell out the 256 elements: L64(64) expands to entries 64 to 127. Since the values are
// constants, the table is ready before any dynamic initialiser runs.
const LuminanceShares LuminanceTable[256] = {
#define L4(i) kLuminanceTable[i], kLuminanceTable[i + 1], kLuminanceTable[i + 2], kLuminanceTable[i + 3]
#define L16(i) L4(i), L4(i + 4), L4(i + 8), L4(i + 12)
#define L64(i) L16(i), L16(i + 16), L16(i + 32), L16(i + 48)
    L64(0), L64(64), L64(128), L64(192)
#undef L64
#undef L16
#undef L4
};

namespace
{
// ---------------------------------------------------------------------------------------------
// Integer layouts. Each reads one pixel into an ARGB32 word (bytes A, R, G, B as a little-endian
// value: A in bits 0-7, R 8-15, G 16-23, B 24-31), widening by bit replication with an absent
// alpha opaque, and writes one from such a word, narrowing by keeping the top bits. A direct
// routine fuses one read and one write, so it rounds exactly like the two stages through
// ARGB32; working on whole words lets the compiler vectorise the loops.

inline uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
// Full scale is kept: 63 becomes 252 | 3 = 255, and 32 becomes 128 | 2 = 130.
inline uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t Widen4(uint32_t v) { return v * 17; }
// The arguments must already fit in 8 bits; nothing is masked, so a larger value would leak into
// the next channel.
inline uint32_t MakeArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a | r << 8 | g << 16 | b << 24; }
inline uint32_t A(uint32_t w) { return w & 0xFF; }
inline uint32_t R(uint32_t w) { return (w >> 8) & 0xFF; }
inline uint32_t G(uint32_t w) { return (w >> 16) & 0xFF; }
inline uint32_t B(uint32_t w) { return w >> 24; }

// The multiplication copies the grey byte into R, G and B: 0x80 reads as 0x808080FF, with the low
// byte as opaque alpha. Writing adds three shares that were truncated separately, so the result
// can fall below the truncated weighted sum: R 3, G 1, B 0 gives 0 + 0 + 0 = 0, although 0.897 +
// 0.587 is 1.484. White is written as 254.
struct Luminance8Layout
{
    static const int kBytes = 1;
    static uint32_t Read(const uint8_t* p) { return 0xFFu | uint32_t(p[0]) * 0x01010100u; }
    static void Write(uint8_t* p, uint32_t w)
    {
        p[0] = uint8_t(LuminanceTable[R(w)].red + LuminanceTable[G(w)].green + LuminanceTable[B(w)].blue);
    }
};
// The byte goes into the alpha bits and the colour bits stay 0.
struct Alpha8Layout
{
    static const int kBytes = 1;
    static uint32_t Read(const uint8_t* p) { return p[0]; }
    static void Write(uint8_t* p, uint32_t w) { p[0] = uint8_t(A(w)); }
};
struct RGB16Layout
{
    static const int kBytes = 2;
    static uint32_t Read(const uint8_t* p)
    {
        uint32_t w = Load16(p);
        return MakeArgb(255, Widen5(w >> 11), Widen6((w >> 5) & 63), Widen5(w & 31));
    }
    // Here and in the other packed writers, shifts bind tighter than |, so the last field needs no
    // parentheses.
    static void Write(uint8_t* p, uint32_t w) { Store16(p, (R(w) >> 3) << 11 | (G(w) >> 2) << 5 | B(w) >> 3); }
};
struct RGB24Layout
{
    static const int kBytes = 3;
    static uint32_t Read(const uint8_t* p) { return MakeArgb(255, p[0], p[1], p[2]); }
    static void Write(uint8_t* p, uint32_t w) { p[0] = uint8_t(R(w)); p[1] = uint8_t(G(w)); p[2] = uint8_t(B(w)); }
};
struct ARGB1555Layout
{
    static const int kBytes = 2;
    static uint32_t Read(const uint8_t* p)
    {
        uint32_t w = Load16(p);
        return MakeArgb((w >> 15) * 255, Widen5((w >> 10) & 31), Widen5((w >> 5) & 31), Widen5(w & 31));
    }
    // One bit of alpha is left, the top one: 128 and above count as opaque, 127 and below as
    // transparent. Reading turns that bit back into 255 or 0.
    static void Write(uint8_t* p, uint32_t w) { Store16(p, (A(w) >> 7) << 15 | (R(w) >> 3) << 10 | (G(w) >> 3) << 5 | B(w) >> 3); }
};
struct ARGB16Layout
{
    static const int kBytes = 2;
    static uint32_t Read(const uint8_t* p)
    {
        uint32_t w = Load16(p);
        return MakeArgb(Widen4(w >> 12), Widen4((w >> 8) & 15), Widen4((w >> 4) & 15), Widen4(w & 15));
    }
    static void Write(uint8_t* p, uint32_t w) { Store16(p, (A(w) >> 4) << 12 | (R(w) >> 4) << 8 | (G(w) >> 4) << 4 | B(w) >> 4); }
};
struct ARGB32Layout
{
    static const int kBytes = 4;
    static uint32_t Read(const uint8_t* p) { return Load32(p); }
    static void Write(uint8_t* p, uint32_t w) { Store32(p, w); }
};
struct BGR24Layout
{
    static const int kBytes = 3;
    static uint32_t Read(const uint8_t* p) { return MakeArgb(255, p[2], p[1], p[0]); }
    static void Write(uint8_t* p, uint32_t w) { p[0] = uint8_t(B(w)); p[1] = uint8_t(G(w)); p[2] = uint8_t(R(w)); }
};
// A and G hold the same byte positions in both orders, so only R and B trade places. The exchange
// is its own inverse, and Read and Write apply the same one.
struct ABGR32Layout
{
    static const int kBytes = 4;
    static uint32_t Read(const uint8_t* p) { uint32_t w = Load32(p); return MakeArgb(A(w), B(w), G(w), R(w)); }
    static void Write(uint8_t* p, uint32_t w) { Store32(p, MakeArgb(A(w), B(w), G(w), R(w))); }
};
struct RGBA16Layout
{
    static const int kBytes = 2;
    static uint32_t Read(const uint8_t* p)
    {
        uint32_t w = Load16(p);
        return MakeArgb(Widen4(w & 15), Widen4(w >> 12), Widen4((w >> 8) & 15), Widen4((w >> 4) & 15));
    }
    static void Write(uint8_t* p, uint32_t w) { Store16(p, (R(w) >> 4) << 12 | (G(w) >> 4) << 8 | (B(w) >> 4) << 4 | A(w) >> 4); }
};
// The bytes B, G, R, A are ARGB32 backwards, so one swap serves both directions.
struct BGRA32Layout
{
    static const int kBytes = 4;
    static uint32_t Read(const uint8_t* p) { return ByteSwap32(Load32(p)); }
    static void Write(uint8_t* p, uint32_t w) { Store32(p, ByteSwap32(w)); }
};
// Alpha moves from the last byte to the first and the colours shift up by one, which is a rotation
// of the word by 8 bits; Write rotates the other way.
struct RGBA32Layout
{
    static const int kBytes = 4;
    static uint32_t Read(const uint8_t* p) { uint32_t w = Load32(p); return (w << 8) | (w >> 24); }
    static void Write(uint8_t* p, uint32_t w) { Store32(p, (w >> 8) | (w << 24)); }
};

// Built twice, for AVX2 and for the baseline, and picked once at load time: the wider vectors
// nearly double the speed of the unpacking converters. Clang cannot clone templates, so its
// builds (the fuzz flavour) keep the baseline only, and so do thread-sanitizer builds, whose
// runtime is not ready when the load-time picker runs.
#if defined(__clang__) || TOVAN_THREAD_SANITIZER
#define TOVAN_AVX2_CLONES
#else
// GCC compiles the function once per listed target and binds calls, as well as the addresses kept
// in the converter table, to the version that suits the processor.
#define TOVAN_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
// Source and destination advance by their own pixel sizes, so the two spans may differ in length
// in bytes. They must not overlap: __restrict promises the compiler that writes do not change
// later reads, and an in-place conversion would break that promise. A count of 0 touches no
// memory.
template<class From, class To>
TOVAN_AVX2_CLONES void ConvertLayouts(const BlitSpan& span)
{
    // Locals and restrict: the span record itself could otherwise alias the pixels, which
    // forces a reload per pixel and keeps the loop from being vectorised.
    const uint8_t* __restrict src = static_cast<const uint8_t*>(span.source);
    uint8_t* __restrict dst = static_cast<uint8_t*>(span.destination);
    const uint64_t count = span.count;
    for (uint64_t i = 0; i < count; ++i)
        To::Write(dst + i * To::kBytes, From::Read(src + i * From::kBytes));
}

// The byte-order changes among the 32-bit layouts are one word operation per pixel.
enum class WordOp
{
    kByteSwap,
    kRotateLeft8,
    kRotateRight8,
    kSwapBytes1And3,
};

// The operation is chosen at compile time, so the loop has no branch per pixel. The same rule
// against overlapping spans holds as in ConvertLayouts.
template<WordOp op>
TOVAN_AVX2_CLONES void ReorderWords(const BlitSpan& span)
{
    const uint8_t* __restrict src = static_cast<const uint8_t*>(span.source);
    uint8_t* __restrict dst = static_cast<uint8_t*>(span.destination);
    const uint64_t count = span.count;
    for (uint64_t i = 0; i < count; ++i)
    {
        uint32_t w;
        // Copying through memcpy allows word access at unaligned addresses and still compiles to a
        // plain load.
        std::memcpy(&w, src + i * 4, 4);
        if constexpr (op == WordOp::kByteSwap)
            w = ByteSwap32(w);
        else if constexpr (op == WordOp::kRotateLeft8)
            w = (w << 8) | (w >> 24);
        else if constexpr (op == WordOp::kRotateRight8)
            w = (w >> 8) | (w << 24);
        else
            w = (w & 0x00FF00FFu) | ((w & 0x0000FF00u) << 16) | ((w & 0xFF000000u) >> 16);
        std::memcpy(dst + i * 4, &w, 4);
    }
}

// Dense indices for the table, since the format values themselves are not used as subscripts. A
// new layout needs a slot before kSlotCount, a case in GetConverterSlot and routines both to and
// from ARGB32, or its two-stage conversions will be invalid.
enum ConverterSlot
{
    kSlotNone,
    kSlotLuminance8,
    kSlotAlpha8,
    kSlotRGB16,
    kSlotRGB24,
    kSlotARGB1555,
    kSlotARGB16,
    kSlotARGB32,
    kSlotBGR24,
    kSlotABGR32,
    kSlotRGBA16,
    kSlotBGRA32,
    kSlotRGBA32,
    kSlotCount
};

ConverterSlot GetConverterSlot(TextureFormat format)
{
    switch (format)
    {
        case TextureFormat::Luminance8: return kSlotLuminance8;
        case TextureFormat::Alpha8: return kSlotAlpha8;
        case TextureFormat::RGB16: return kSlotRGB16;
        case TextureFormat::RGB24: return kSlotRGB24;
        case TextureFormat::ARGB1555: return kSlotARGB1555;
        case TextureFormat::ARGB16: return kSlotARGB16;
        case TextureFormat::ARGB32: return kSlotARGB32;
        case TextureFormat::BGR24: return kSlotBGR24;
        case TextureFormat::ABGR32: return kSlotABGR32;
        case TextureFormat::RGBA16: return kSlotRGBA16;
        case TextureFormat::BGRA32: return kSlotBGRA32;
        case TextureFormat::RGBA32: return kSlotRGBA32;
        default: return kSlotNone;
    }
}

struct ConverterTable
{
    SpanFunction entries[kSlotCount][kSlotCount];
};

// The direct routines; every other pair of two slots goes through ARGB32 in two stages.
constexpr ConverterTable BuildConverterTable()
{
    // Value initialisation sets the table to null, so a pair without an assignment below reads as
    // having no direct routine. That includes a format paired with itself, and the row and column
    // of kSlotNone.
    ConverterTable t{};
    t.entries[kSlotARGB32][kSlotLuminance8] = ConvertLayouts<ARGB32Layout, Luminance8Layout>;
    t.entries[kSlotARGB32][kSlotAlpha8] = ConvertLayouts<ARGB32Layout, Alpha8Layout>;
    t.entries[kSlotARGB32][kSlotRGB16] = ConvertLayouts<ARGB32Layout, RGB16Layout>;
    t.entries[kSlotARGB32][kSlotRGB24] = ConvertLayouts<ARGB32Layout, RGB24Layout>;
    t.entries[kSlotARGB32][kSlotARGB1555] = ConvertLayouts<ARGB32Layout, ARGB1555Layout>;
    t.entries[kSlotARGB32][kSlotARGB16] = ConvertLayouts<ARGB32Layout, ARGB16Layout>;
    t.entries[kSlotARGB32][kSlotBGR24] = ConvertLayouts<ARGB32Layout, BGR24Layout>;
    // Exchanging bytes 1 and 3 turns A, R, G, B into A, B, G, R; the same routine serves the way
    // back.
    t.entries[kSlotARGB32][kSlotABGR32] = ReorderWords<WordOp::kSwapBytes1And3>;
    t.entries[kSlotARGB32][kSlotRGBA16] = ConvertLayouts<ARGB32Layout, RGBA16Layout>;
    t.entries[kSlotARGB32][kSlotBGRA32] = ReorderWords<WordOp::kByteSwap>;
    t.entries[kSlotARGB32][kSlotRGBA32] = ReorderWords<WordOp::kRotateRight8>;

    t.entries[kSlotLuminance8][kSlotRGB16] = ConvertLayouts<Luminance8Layout, RGB16Layout>;
    t.entries[kSlotLuminance8][kSlotRGB24] = ConvertLayouts<Luminance8Layout, RGB24Layout>;
    t.entries[kSlotLuminance8][kSlotARGB16] = ConvertLayouts<Luminance8Layout, ARGB16Layout>;
    t.entries[kSlotLuminance8][kSlotARGB32] = ConvertLayouts<Luminance8Layout, ARGB32Layout>;

    t.entries[kSlotAlpha8][kSlotARGB32] = ConvertLayouts<Alpha8Layout, ARGB32Layout>;

    t.entries[kSlotRGB16][kSlotLuminance8] = ConvertLayouts<RGB16Layout, Luminance8Layout>;
    t.entries[kSlotRGB16][kSlotRGB24] = ConvertLayouts<RGB16Layout, RGB24Layout>;
    t.entries[kSlotRGB16][kSlotARGB16] = ConvertLayouts<RGB16Layout, ARGB16Layout>;
    t.entries[kSlotRGB16][kSlotARGB32] = ConvertLayouts<RGB16Layout, ARGB32Layout>;
    t.entries[kSlotRGB16][kSlotBGR24] = ConvertLayouts<RGB16Layout, BGR24Layout>;

    t.entries[kSlotRGB24][kSlotLuminance8] = ConvertLayouts<RGB24Layout, Luminance8Layout>;
    t.entries[kSlotRGB24][kSlotRGB16] = ConvertLayouts<RGB24Layout, RGB16Layout>;
    t.entries[kSlotRGB24][kSlotARGB16] = ConvertLayouts<RGB24Layout, ARGB16Layout>;
    t.entries[kSlotRGB24][kSlotARGB32] = ConvertLayouts<RGB24Layout, ARGB32Layout>;

    t.entries[kSlotARGB1555][kSlotARGB32] = ConvertLayouts<ARGB1555Layout, ARGB32Layout>;
    t.entries[kSlotARGB1555][kSlotRGBA32] = ConvertLayouts<ARGB1555Layout, RGBA32Layout>;

    t.entries[kSlotARGB16][kSlotLuminance8] = ConvertLayouts<ARGB16Layout, Luminance8Layout>;
    t.entries[kSlotARGB16][kSlotRGB16] = ConvertLayouts<ARGB16Layout, RGB16Layout>;
    t.entries[kSlotARGB16][kSlotRGB24] = ConvertLayouts<ARGB16Layout, RGB24Layout>;
    t.entries[kSlotARGB16][kSlotARGB32] = ConvertLayouts<ARGB16Layout, ARGB32Layout>;
    t.entries[kSlotARGB16][kSlotABGR32] = ConvertLayouts<ARGB16Layout, ABGR32Layout>;

    t.entries[kSlotBGR24][kSlotARGB32] = ConvertLayouts<BGR24Layout, ARGB32Layout>;
    t.entries[kSlotABGR32][kSlotARGB32] = ReorderWords<WordOp::kSwapBytes1And3>;

    t.entries[kSlotRGBA16][kSlotARGB32] = ConvertLayouts<RGBA16Layout, ARGB32Layout>;
    t.entries[kSlotRGBA16][kSlotABGR32] = ConvertLayouts<RGBA16Layout, ABGR32Layout>;

    t.entries[kSlotBGRA32][kSlotARGB32] = ReorderWords<WordOp::kByteSwap>;
    // Rotating left by 8 turns B, G, R, A into A, B, G, R in one step, where the route through
    // ARGB32 would take two passes.
    t.entries[kSlotBGRA32][kSlotABGR32] = ReorderWords<WordOp::kRotateLeft8>;

    t.entries[kSlotRGBA32][kSlotARGB1555] = ConvertLayouts<RGBA32Layout, ARGB1555Layout>;
    t.entries[kSlotRGBA32][kSlotARGB32] = ReorderWords<WordOp::kRotateLeft8>;
    t.entries[kSlotRGBA32][kSlotABGR32] = ReorderWords<WordOp::kByteSwap>;
    return t;
}

constexpr ConverterTable kConverters = BuildConverterTable();

// An unknown format maps to kSlotNone, whose entries are null, so no separate check is needed
// before indexing.
SpanFunction GetConverter(TextureFormat from, TextureFormat to)
{
    return kConverters.entries[GetConverterSlot(from)][GetConverterSlot(to)];
}
}

bool HasIntegerConverterSlot(TextureFormat format)
{
    return GetConverterSlot(format) != kSlotNone;
}

// The second format matters only for kSpanConvert. A null answer there does not mean that the pair
// cannot be converted: RGB24 to BGRA32 has no direct routine, yet PixelConverter handles it in two
// stages.
SpanFunction GetSpanFunction(TextureFormat first, TextureFormat second, SpanFunctionKind kind)
{
    switch (kind)
    {
        case kSpanConvert: return GetConverter(first, second);
        case kSpanScalePoint: return SpanRoutines::PointScaler(GetPixelFormatDesc(first).bytesPerPixel);
        case kSpanScaleBilinear: return SpanRoutines::IntegerBilinearScaler(first);
        default: return nullptr;
    }
}

// Takes the routines as given, null included; the factory functions below depend on IsValid to
// expose a format that had none.
PixelConverter::PixelConverter(bool twoStage, SpanFunction first, SpanFunction second)
    : m_TwoStage(twoStage), m_First(first), m_Second(second)
{
}

PixelConverter::PixelConverter(TextureFormat source, TextureFormat destination)
{
    m_First = GetConverter(source, destination);
    if (m_First != nullptr)
        return;
    // No direct routine was found, so the pair is split at ARGB32. An unknown format leaves one of
    // the two pointers null and the converter invalid. So does ARGB32 to ARGB32, whose table entry
    // is null: callers have to copy such spans themselves.
    m_TwoStage = true;
    m_First = GetConverter(source, TextureFormat::ARGB32);
    m_Second = GetConverter(TextureFormat::ARGB32, destination);
}

// Takes over the buffer; had the other converter kept its pointer, both destructors would free it.
// Its capacity must drop to 0 as well, or a later span on it would skip the allocation and write
// through null. It keeps its routines and can still convert, starting with a new buffer.
PixelConverter::PixelConverter(PixelConverter&& other)
    : m_TwoStage(other.m_TwoStage), m_First(other.m_First), m_Second(other.m_Second), m_Intermediate(other.m_Intermediate),
      m_Capacity(other.m_Capacity), m_IntermediateBytesPerPixel(other.m_IntermediateBytesPerPixel)
{
    other.m_Intermediate = nullptr;
    other.m_Capacity = 0;
}

PixelConverter::~PixelConverter()
{
    if (m_Intermediate != nullptr)
        TOVAN_FREE(kMemNewDelete, m_Intermediate);
}

// An invalid converter returns without touching the destination, so callers that need to know must
// ask IsValid. The source and destination must not overlap, even in two stages when the formats
// have a direct routine and take the single pass.
void PixelConverter::ConvertSpan(void* destination, const void* source, uint32_t count)
{
    if (!IsValid())
        return;
    if (!m_TwoStage)
    {
        m_First(BlitSpan{destination, source, nullptr, count, 0, 0, 0, 0.0f});
        return;
    }
    // The buffer grows but does not shrink: spans of 100, 50 and 200 pixels allocate at the first
    // and the third. The old block is freed, not resized, because nothing in it is needed from one
    // span to the next.
    if (m_Capacity < count)
    {
        if (m_Intermediate != nullptr)
            TOVAN_FREE(kMemNewDelete, m_Intermediate);
        // One pixel more than the span is allocated and cleared, so a read of one pixel beyond the
        // full capacity finds zeros. The addition is done in size_t, since count + 1 in 32 bits
        // would wrap to 0 for the largest count.
        size_t bytes = (size_t(count) + 1) * m_IntermediateBytesPerPixel;
        m_Intermediate = static_cast<uint8_t*>(TOVAN_MALLOC(kMemNewDelete, bytes));
        std::memset(m_Intermediate + size_t(count) * m_IntermediateBytesPerPixel, 0, m_IntermediateBytesPerPixel);
        m_Capacity = count;
    }
    // The order is fixed: the first stage fills the buffer with count ARGB32 pixels, and the
    // second reads exactly those.
    m_First(BlitSpan{m_Intermediate, source, nullptr, count, 0, 0, 0, 0.0f});
    m_Second(BlitSpan{destination, m_Intermediate, nullptr, count, 0, 0, 0, 0.0f});
}

// ARGB32 is tested first because the table has no ARGB32 to ARGB32 routine; going through it would
// leave the first stage null and the converter invalid.
PixelConverter MakeIntegerToFloatConverter(TextureFormat integerFormat, TextureFormat floatFormat)
{
    SpanFunction toFloat = SpanRoutines::ARGB32ToFloat(floatFormat);
    if (integerFormat == TextureFormat::ARGB32)
        return PixelConverter(false, toFloat, nullptr);
    return PixelConverter(true, GetConverter(integerFormat, TextureFormat::ARGB32), toFloat);
}

// The mirror image: the float routine runs first, and a narrower integer format is reached from
// its 8-bit result. Precision beyond 8 bits per channel is already gone by then.
PixelConverter MakeFloatToIntegerConverter(TextureFormat floatFormat, TextureFormat integerFormat)
{
    SpanFunction toARGB32 = SpanRoutines::FloatToARGB32(floatFormat);
    if (integerFormat == TextureFormat::ARGB32)
        return PixelConverter(false, toARGB32, nullptr);
    return PixelConverter(true, toARGB32, GetConverter(TextureFormat::ARGB32, integerFormat));
}

// Stays in a single stage, so values are not squeezed through the 8-bit intermediate. If
// SpanRoutines has no routine for the pair and answers null, IsValid reports it.
PixelConverter MakeFloatToFloatConverter(TextureFormat source, TextureFormat destination)
{
    return PixelConverter(false, SpanRoutines::FloatToFloat(source, destination), nullptr);
}
