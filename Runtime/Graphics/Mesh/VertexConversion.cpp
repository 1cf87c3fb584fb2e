#include "Runtime/Graphics/Mesh/VertexConversion.h"
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <immintrin.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ProcessorFeatures.h"
#include "Runtime/Image/HalfFloat.h"

namespace
{
enum ConversionKind
{
    kConversionUnsupported,
    kConversionCopy,
    kConversionValue,
    kConversionCast,
};

bool IsFloatFamily(uint32_t format) { return format <= kChannelFormatSNorm8; }
bool IsInteger(uint32_t format) { return format >= kChannelFormatUInt8 && format <= kChannelFormatSInt32; }

ConversionKind GetConversionKind(uint32_t from, uint32_t to)
{
    if (from == to)
        return from < kChannelFormatCount ? kConversionCopy : kConversionUnsupported;
    if (IsInteger(from) && IsInteger(to))
        return kConversionCast;
    if (!IsFloatFamily(from) || !IsFloatFamily(to))
        return kConversionUnsupported;
    // The byte formats convert only through Float and Float16, never among each other.
    const bool fromBytes = from >= kChannelFormatColor, toBytes = to >= kChannelFormatColor;
    return fromBytes && toBytes ? kConversionUnsupported : kConversionValue;
}


// The binary16 nearest to v, ties to even; for building the byte tables (|v| < 2).
uint16_t DoubleToHalfNearestEven(double v)
{
    const uint16_t sign = v < 0 ? 0x8000 : 0;
    const double a = std::fabs(v);
    if (a < std::ldexp(1.0, -14))
        return uint16_t(sign | uint16_t(std::nearbyint(std::ldexp(a, 24))));
    int e = 0;
    const double f = std::frexp(a, &e);  // a = f * 2^e, f in [0.5, 1)
    int q = int(std::nearbyint(f * 2048.0));
    if (q == 2048)
    {
        q = 1024;
        ++e;
    }
    return uint16_t(sign | uint16_t((e - 1 + 15) << 10) | uint16_t(q - 1024));
}

struct HalfTables
{
    uint16_t unorm8[256];
    uint16_t snorm8[256];
    HalfTables()
    {
        for (int b = 0; b < 256; ++b)
        {
            unorm8[b] = DoubleToHalfNearestEven(b / 255.0);
            snorm8[b] = DoubleToHalfNearestEven(int8_t(uint8_t(b)) / 127.0);
        }
    }
};

const HalfTables& GetHalfTables()
{
    static const HalfTables tables;
    return tables;
}

// Clamped with the SSE min and max so that random data costs no mispredicted branches; maxss
// answers its second operand (0) for a NaN.
inline uint8_t FloatToUNorm8(float x)
{
    const __m128 clamped = _mm_min_ss(_mm_max_ss(_mm_set_ss(x), _mm_setzero_ps()), _mm_set_ss(1.0f));
    return uint8_t(_mm_cvtss_f32(clamped) * 255.0f + 0.5f);
}

// FloatToUNorm8 of four lanes at once, the same operations lane by lane (maxps also answers its
// second operand for a NaN lane); the results are 0 to 255 in 32-bit lanes.
inline __m128i FloatsToUNorm8Lanes(__m128 x)
{
    const __m128 clamped = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

// Float x 4 into four normalised bytes (colours): a vertex is one load and one conversion, four
// vertices are packed to bytes together.
void ConvertFloat4ToUNorm8x4(uint32_t count, const uint8_t* src, uint32_t srcStep, uint8_t* dst, uint32_t dstStep)
{
    uint32_t v = 0;
    for (; v + 4 <= count; v += 4, src += 4 * size_t(srcStep), dst += 4 * size_t(dstStep))
    {
        const __m128i a = FloatsToUNorm8Lanes(_mm_loadu_ps(reinterpret_cast<const float*>(src)));
        const __m128i b = FloatsToUNorm8Lanes(_mm_loadu_ps(reinterpret_cast<const float*>(src + srcStep)));
        const __m128i c = FloatsToUNorm8Lanes(_mm_loadu_ps(reinterpret_cast<const float*>(src + 2 * size_t(srcStep))));
        const __m128i d = FloatsToUNorm8Lanes(_mm_loadu_ps(reinterpret_cast<const float*>(src + 3 * size_t(srcStep))));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        if (dstStep == 4)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), bytes);
            continue;
        }
        uint32_t words[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words), bytes);
        for (uint32_t i = 0; i < 4; ++i)
            std::memcpy(dst + i * size_t(dstStep), &words[i], 4);
    }
    for (; v < count; ++v, src += srcStep, dst += dstStep)
    {
        const __m128i lanes = FloatsToUNorm8Lanes(_mm_loadu_ps(reinterpret_cast<const float*>(src)));
        const uint32_t word = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(lanes, lanes), lanes)));
        std::memcpy(dst, &word, 4);
    }
}

uint8_t FloatToSNorm8(float x)
{
    if (x != x)
        return 0;  // NaN has no integer value; zero rather than undefined conversion
    if (x < -1.0f)
        return uint8_t(int8_t(-127));
    if (x > 1.0f)
        return 127;
    const float y = x * 127.0f + 0.5f;
    const int value = y >= 0.0f ? int(y) : int(y - 0.99999994f);
    return uint8_t(int8_t(value));
}

// Reads component format `from` as a float (the byte formats as their normalised value).
float ReadAsFloat(uint32_t from, const uint8_t* p)
{
    switch (from)
    {
    case kChannelFormatFloat: { float f; std::memcpy(&f, p, 4); return f; }
    case kChannelFormatFloat16: { uint16_t h; std::memcpy(&h, p, 2); return HalfToFloat(h); }
    case kChannelFormatSNorm8: return float(int8_t(*p)) * (1.0f / 127.0f);
    default: return float(*p) / 255.0f;
    }
}

void WriteValue(uint32_t from, uint32_t to, const uint8_t* src, uint8_t* dst)
{
    if (to == kChannelFormatFloat16 && (from == kChannelFormatColor || from == kChannelFormatUNorm8 || from == kChannelFormatSNorm8))
    {
        const uint16_t h = from == kChannelFormatSNorm8 ? GetHalfTables().snorm8[*src] : GetHalfTables().unorm8[*src];
        std::memcpy(dst, &h, 2);
        return;
    }
    const float f = ReadAsFloat(from, src);
    switch (to)
    {
    case kChannelFormatFloat: std::memcpy(dst, &f, 4); break;
    case kChannelFormatFloat16: { const uint16_t h = FloatToHalf(f); std::memcpy(dst, &h, 2); break; }
    case kChannelFormatSNorm8: *dst = FloatToSNorm8(f); break;
    default: *dst = FloatToUNorm8(f); break;
    }
}

void WritePaddedDefault(uint32_t to, bool isPositionW, uint8_t* dst)
{
    const uint32_t size = GetVertexFormatSize(to);
    if (!isPositionW)
    {
        std::memset(dst, 0, size);
        return;
    }
    const float one = 1.0f;
    const uint16_t halfOne = 0x3C00;
    switch (to)
    {
    case kChannelFormatFloat: std::memcpy(dst, &one, 4); break;
    case kChannelFormatFloat16: std::memcpy(dst, &halfOne, 2); break;
    case kChannelFormatSNorm8: *dst = 127; break;
    default: *dst = 255; break;
    }
}

int64_t ReadInteger(uint32_t from, const uint8_t* p)
{
    switch (from)
    {
    case kChannelFormatUInt8: return *p;
    case kChannelFormatSInt8: return int8_t(*p);
    case kChannelFormatUInt16: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case kChannelFormatSInt16: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case kChannelFormatUInt32: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    default: { int32_t v; std::memcpy(&v, p, 4); return v; }
    }
}

void WriteInteger(uint32_t to, int64_t value, uint8_t* p)
{
    // Integer assignment keeps the low bits of the (sign- or zero-extended) value.
    const uint32_t low = uint32_t(uint64_t(value));
    std::memcpy(p, &low, GetVertexFormatSize(to));
}

template<uint32_t Size>
void CopyUnits(uint32_t count, const uint8_t* src, uint32_t srcStep, uint8_t* dst, uint32_t dstStep, uint32_t copyBytes, uint32_t zeroBytes)
{
    for (uint32_t v = 0; v < count; ++v, src += srcStep, dst += dstStep)
    {
        for (uint32_t b = 0; b < copyBytes; b += Size)
            std::memcpy(dst + b, src + b, Size);
        if (zeroBytes != 0)
            std::memset(dst + copyBytes, 0, zeroBytes);
    }
}

// The common whole-channel sizes get a copy of fixed length the compiler turns into moves.
template<uint32_t Bytes>
void CopyFixed(uint32_t count, const uint8_t* src, uint32_t srcStep, uint8_t* dst, uint32_t dstStep)
{
    for (uint32_t v = 0; v < count; ++v, src += srcStep, dst += dstStep)
        std::memcpy(dst, src, Bytes);
}

// When the last-level cache's size cannot be read, destinations of at least this many bytes are
// taken not to fit in it.
const uint64_t kDefaultLastLevelCacheBytes = 8 * 1024 * 1024;

// The size of the largest data cache of the first processor, from the kernel's cache description
// (the C library's answer is the processor's raw report, which virtual machines often inflate).
uint64_t ReadLastLevelCacheBytes()
{
    uint64_t largest = 0;
    for (int index = 0; index < 8; ++index)
    {
        char path[80];
        std::snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu0/cache/index%d/size", index);
        FILE* file = std::fopen(path, "r");
        if (file == nullptr)
            break;
        unsigned long long value = 0;
        char unit = 0;
        const int fields = std::fscanf(file, "%llu%c", &value, &unit);
        std::fclose(file);
        if (fields < 1)
            continue;
        const uint64_t bytes = fields == 2 && (unit == 'K' || unit == 'k') ? value << 10 : fields == 2 && (unit == 'M' || unit == 'm') ? value << 20 : value;
        if (bytes > largest)
            largest = bytes;
    }
    if (largest == 0)
    {
        const long reported = sysconf(_SC_LEVEL3_CACHE_SIZE);
        largest = reported > 0 ? uint64_t(reported) : kDefaultLastLevelCacheBytes;
    }
    return largest;
}

// Set by tests on their own thread while conversion jobs may read it.
std::atomic<uint64_t> s_StreamingStoreMinBytesOverride{0};

// Destinations the last-level cache can hold are written through it, where the next reader (the
// upload, the next conversion) finds them; only larger ones are written around the cache, as they
// would evict everything else and streaming stores fetch no lines from memory before writing them.
uint64_t StreamingStoreMinBytes()
{
    static const uint64_t s_LastLevelCacheBytes = ReadLastLevelCacheBytes();
    const uint64_t forced = s_StreamingStoreMinBytesOverride.load(std::memory_order_relaxed);
    return forced != 0 ? forced : s_LastLevelCacheBytes;
}

// Four elements in the lanes x, y, z of a, b, c, d become the 48 packed bytes of p, q, r.
inline void PackFloat3x4(__m128 a, __m128 b, __m128 c, __m128 d, __m128& p, __m128& q, __m128& r)
{
    p = _mm_shuffle_ps(a, _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 2)), _MM_SHUFFLE(2, 0, 1, 0));  // ax ay az bx
    q = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 2, 1));                                              // by bz cx cy
    r = _mm_shuffle_ps(_mm_shuffle_ps(c, d, _MM_SHUFFLE(0, 0, 2, 2)), d, _MM_SHUFFLE(2, 1, 2, 0));  // cz dx dy dz
}

// Steps of four twelve-byte elements while one more element follows the step (see below); v, src
// and dst advance past the elements copied. Streaming stores need a 16-byte aligned destination.
template<bool Streaming>
void CopyTwelveByteSteps(uint32_t& v, uint32_t count, const uint8_t*& src, size_t step, uint8_t*& dst)
{
    for (; v + 4 < count; v += 4, src += 4 * step, dst += 48)
    {
        if constexpr (Streaming)
        {
            // Asking for the source lines a few steps ahead, past the cache levels the copy does
            // not need, keeps more reads in flight than the hardware's own prefetching alone (a
            // prefetch past the source's end is harmless: it never faults).
            _mm_prefetch(reinterpret_cast<const char*>(src) + 512, _MM_HINT_NTA);
            _mm_prefetch(reinterpret_cast<const char*>(src) + 576, _MM_HINT_NTA);
        }
        __m128 p, q, r;
        PackFloat3x4(_mm_loadu_ps(reinterpret_cast<const float*>(src)), _mm_loadu_ps(reinterpret_cast<const float*>(src + step)),
                     _mm_loadu_ps(reinterpret_cast<const float*>(src + 2 * step)), _mm_loadu_ps(reinterpret_cast<const float*>(src + 3 * step)), p, q, r);
        if constexpr (Streaming)
        {
            _mm_stream_ps(reinterpret_cast<float*>(dst), p);
            _mm_stream_ps(reinterpret_cast<float*>(dst + 16), q);
            _mm_stream_ps(reinterpret_cast<float*>(dst + 32), r);
        }
        else
        {
            _mm_storeu_ps(reinterpret_cast<float*>(dst), p);
            _mm_storeu_ps(reinterpret_cast<float*>(dst + 16), q);
            _mm_storeu_ps(reinterpret_cast<float*>(dst + 32), r);
        }
    }
}

// Twelve-byte elements (a Float x 3 channel) from any stride into packed ones, four per step. Each
// element is read as one 16-byte load: its four extra bytes end before the next element does (for
// a stride of at least 4), so only the last element is left to the plain copy and nothing past
// the source is read.
void CopyTwelveBytesToPacked(uint32_t count, const uint8_t* src, uint32_t srcStep, uint8_t* dst)
{
    uint32_t v = 0;
    const size_t step = srcStep;
    if (srcStep >= 4 && uint64_t(count) * 12 >= StreamingStoreMinBytes() && (uintptr_t(dst) & 3) == 0)
    {
        // At most three elements bring the destination to a 16-byte boundary.
        for (; v < count && (uintptr_t(dst) & 15) != 0; ++v, src += step, dst += 12)
            std::memcpy(dst, src, 12);
        CopyTwelveByteSteps<true>(v, count, src, step, dst);
        _mm_sfence();
    }
    else if (srcStep >= 4)
        CopyTwelveByteSteps<false>(v, count, src, step, dst);
    CopyFixed<12>(count - v, src, srcStep, dst, 12);
}

void CopySameFormat(uint32_t count, const ChannelInfo& s, const uint8_t* src, uint32_t srcStep, const ChannelInfo& d, uint8_t* dst, uint32_t dstStep)
{
    const uint32_t size = GetVertexFormatSize(s.format);
    const uint32_t n = size * s.dimension, m = size * d.dimension;
    const uint32_t copyBytes = m > n ? n : m, zeroBytes = m > n ? m - n : 0;
    // Both sides packed with nothing dropped or added: the channel is one run of bytes.
    if (zeroBytes == 0 && copyBytes != 0 && srcStep == copyBytes && dstStep == copyBytes)
    {
        std::memcpy(dst, src, size_t(count) * copyBytes);
        return;
    }
    if (zeroBytes == 0 && (copyBytes == 4 || copyBytes == 8 || copyBytes == 12 || copyBytes == 16))
    {
        switch (copyBytes)
        {
        case 4: CopyFixed<4>(count, src, srcStep, dst, dstStep); return;
        case 8: CopyFixed<8>(count, src, srcStep, dst, dstStep); return;
        case 12:
            if (dstStep == 12)
                CopyTwelveBytesToPacked(count, src, srcStep, dst);
            else
                CopyFixed<12>(count, src, srcStep, dst, dstStep);
            return;
        default: CopyFixed<16>(count, src, srcStep, dst, dstStep); return;
        }
    }
    if (copyBytes % 4 == 0)
        CopyUnits<4>(count, src, srcStep, dst, dstStep, copyBytes, zeroBytes);
    else if (copyBytes % 2 == 0)
        CopyUnits<2>(count, src, srcStep, dst, dstStep, copyBytes, zeroBytes);
    else
        CopyUnits<1>(count, src, srcStep, dst, dstStep, copyBytes, zeroBytes);
}

// Float sources are the hot value conversions of uploads: one tight loop per destination format,
// with the padded components written from bytes prepared once.
template<uint32_t DstSize, class Encode>
void ConvertFromFloat(uint32_t count, uint32_t common, uint32_t destDimension, const uint8_t* padding, const uint8_t* src, uint32_t srcStep,
                      uint8_t* dst, uint32_t dstStep, Encode encode)
{
    for (uint32_t v = 0; v < count; ++v, src += srcStep, dst += dstStep)
    {
        for (uint32_t k = 0; k < common; ++k)
        {
            float f;
            std::memcpy(&f, src + 4 * k, 4);
            encode(f, dst + k * DstSize);
        }
        for (uint32_t k = common; k < destDimension; ++k)
            std::memcpy(dst + k * DstSize, padding + k * DstSize, DstSize);
    }
}

// One vertex through the exponent table, for the values the F16C path cannot round alike.
template<uint32_t Common, uint32_t DestDimension>
__attribute__((noinline)) void ConvertVertexToHalfByTable(const uint8_t* padding, const uint8_t* src, uint8_t* dst)
{
    for (uint32_t k = 0; k < Common; ++k)
    {
        float f;
        std::memcpy(&f, src + 4 * k, 4);
        const uint16_t h = FloatToHalf(f);
        std::memcpy(dst + 2 * k, &h, 2);
    }
    for (uint32_t k = Common; k < DestDimension; ++k)
        std::memcpy(dst + 2 * k, padding + 2 * k, 2);
}

// Ties away from zero with the F16C instruction: adding half of the dropped mantissa bits to the
// float's bits and truncating rounds halfway cases up on the magnitude (the sign bit is untouched,
// as no usable value carries into it). That holds where the result is a normal half (and for
// zero); a vertex with any other component takes the table conversion. The padded components
// ride in the same lanes as the floats of their halves (0 and 1 convert exactly), so a vertex is
// one conversion and one store.
struct HalfRoundingConstants
{
    __m128i magnitudeMask = _mm_set1_epi32(0x7FFFFFFF);
    __m128i lowest = _mm_set1_epi32(0x38800000 - 1);   // 2^-14, the smallest normal half
    __m128i highest = _mm_set1_epi32(0x477FF000);      // 65520 rounds to infinity
    __m128i halfDropped = _mm_set1_epi32(0x1000);
};

template<uint32_t DestDimension>
__attribute__((target("f16c,sse4.1"))) inline void StoreHalves(__m128i packed, uint8_t* dst)
{
    if constexpr (DestDimension == 4)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), packed);
    else
    {
        const uint64_t halves = uint64_t(_mm_cvtsi128_si64(packed));
        std::memcpy(dst, &halves, 2 * DestDimension);
    }
}

// Four lanes from one 16-byte load, those past the channel replaced by the padding.
template<uint32_t Common>
__attribute__((target("f16c,sse4.1"))) inline __m128i LoadLanes(const uint8_t* src, __m128 paddedLanes)
{
    const __m128 loaded = _mm_loadu_ps(reinterpret_cast<const float*>(src));
    if constexpr (Common == 4)
        return _mm_castps_si128(loaded);
    else
        return _mm_castps_si128(_mm_blend_ps(loaded, paddedLanes, (0xF << Common) & 0xF));
}

// Four usable lanes to halves, ties away from zero.
__attribute__((target("f16c,sse4.1"))) inline __m128i RoundToHalves(__m128i bits, const HalfRoundingConstants& k)
{
    return _mm_cvtps_ph(_mm_castsi128_ps(_mm_add_epi32(bits, k.halfDropped)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// One vertex, read component by component: a packed source array may end right after it.
template<uint32_t Common, uint32_t DestDimension>
__attribute__((target("f16c,sse4.1"))) inline void ConvertVertexToHalfF16C(const HalfRoundingConstants& k, const float* padded, const uint8_t* padding,
                                                                          const uint8_t* src, uint8_t* dst)
{
    // Copies in registers: the rare fallback below reads the source again, so that nothing of the
    // common path goes through the stack.
    float values[4] = {padded[0], padded[1], padded[2], padded[3]};
    for (uint32_t c = 0; c < Common; ++c)
        std::memcpy(&values[c], src + 4 * c, 4);
    const __m128i bits = _mm_castps_si128(_mm_setr_ps(values[0], values[1], values[2], values[3]));
    const __m128i magnitude = _mm_and_si128(bits, k.magnitudeMask);
    const __m128i normal = _mm_and_si128(_mm_cmpgt_epi32(magnitude, k.lowest), _mm_cmplt_epi32(magnitude, k.highest));
    const __m128i usable = _mm_or_si128(normal, _mm_cmpeq_epi32(magnitude, _mm_setzero_si128()));
    if (__builtin_expect(_mm_movemask_ps(_mm_castsi128_ps(usable)) == 0xF, 1))
    {
        const __m128 rounded = _mm_castsi128_ps(_mm_add_epi32(bits, k.halfDropped));
        StoreHalves<DestDimension>(_mm_cvtps_ph(rounded, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), dst);
        return;
    }
    ConvertVertexToHalfByTable<Common, DestDimension>(padding, src, dst);
}

// Four vertices per step where each can be read as one 16-byte load. The lanes past the channel
// take the padding; all sixteen lanes are tested at once (magnitude - 1 wraps a zero to the top, so
// one unsigned minimum and one maximum bound them), and a packed destination of four halves takes
// two stores. A step whose vertices are not all usable goes vertex by vertex. The component counts
// are template arguments so that the per-vertex loads stay separate lanes.
template<uint32_t Common, uint32_t DestDimension>
__attribute__((target("f16c,sse4.1"))) void ConvertFloatToHalfF16C(uint32_t count, const uint8_t* padding, const uint8_t* src, uint32_t srcStep,
                                                                  uint8_t* dst, uint32_t dstStep)
{
    static_assert(Common >= 1 && Common <= DestDimension && DestDimension <= 4, "a vertex converts at most four components");
    const HalfRoundingConstants k;
    alignas(16) float padded[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t c = Common; c < DestDimension; ++c)
    {
        uint16_t h;
        std::memcpy(&h, padding + 2 * c, 2);
        padded[c] = HalfToFloat(h);
    }
    // A 16-byte load at a vertex reads 16 - 4 x Common bytes past its channel; enough vertices
    // must follow the last one of a step for those bytes to lie inside the source.
    const uint32_t overRead = 16 - 4 * Common;
    const uint32_t following = overRead == 0 ? 0 : srcStep == 0 ? count : (overRead + srcStep - 1) / srcStep;
    const size_t step = srcStep;
    uint32_t v = 0;
    if (following < count)
    {
        const __m128 paddedLanes = _mm_load_ps(padded);
        const __m128i one = _mm_set1_epi32(1);
        const bool packedDestination = DestDimension == 4 && dstStep == 8;
        for (; v + 3 + following < count; v += 4, src += 4 * step, dst += 4 * size_t(dstStep))
        {
            const __m128i b0 = LoadLanes<Common>(src, paddedLanes), b1 = LoadLanes<Common>(src + step, paddedLanes);
            const __m128i b2 = LoadLanes<Common>(src + 2 * step, paddedLanes), b3 = LoadLanes<Common>(src + 3 * step, paddedLanes);
            const __m128i m0 = _mm_and_si128(b0, k.magnitudeMask), m1 = _mm_and_si128(b1, k.magnitudeMask);
            const __m128i m2 = _mm_and_si128(b2, k.magnitudeMask), m3 = _mm_and_si128(b3, k.magnitudeMask);
            const __m128i low = _mm_min_epu32(_mm_min_epu32(_mm_sub_epi32(m0, one), _mm_sub_epi32(m1, one)),
                                              _mm_min_epu32(_mm_sub_epi32(m2, one), _mm_sub_epi32(m3, one)));
            const __m128i high = _mm_max_epi32(_mm_max_epi32(m0, m1), _mm_max_epi32(m2, m3));
            const __m128i usable = _mm_and_si128(_mm_cmpeq_epi32(_mm_max_epu32(low, k.lowest), low), _mm_cmplt_epi32(high, k.highest));
            if (__builtin_expect(_mm_movemask_ps(_mm_castsi128_ps(usable)) != 0xF, 0))
            {
                for (uint32_t i = 0; i < 4; ++i)
                    ConvertVertexToHalfF16C<Common, DestDimension>(k, padded, padding, src + i * step, dst + i * size_t(dstStep));
                continue;
            }
            const __m128i h0 = RoundToHalves(b0, k), h1 = RoundToHalves(b1, k), h2 = RoundToHalves(b2, k), h3 = RoundToHalves(b3, k);
            if (packedDestination)
            {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi64(h0, h1));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_unpacklo_epi64(h2, h3));
            }
            else
            {
                StoreHalves<DestDimension>(h0, dst);
                StoreHalves<DestDimension>(h1, dst + dstStep);
                StoreHalves<DestDimension>(h2, dst + 2 * size_t(dstStep));
                StoreHalves<DestDimension>(h3, dst + 3 * size_t(dstStep));
            }
        }
    }
    for (; v < count; ++v, src += step, dst += dstStep)
        ConvertVertexToHalfF16C<Common, DestDimension>(k, padded, padding, src, dst);
}

// One instantiation per pair of component counts, common <= destination <= 4.
template<uint32_t Common>
void ConvertFloatToHalfF16CTo(uint32_t count, uint32_t destDimension, const uint8_t* padding, const uint8_t* src, uint32_t srcStep,
                              uint8_t* dst, uint32_t dstStep)
{
    switch (destDimension)
    {
    case 1: if constexpr (Common <= 1) ConvertFloatToHalfF16C<Common, 1>(count, padding, src, srcStep, dst, dstStep); break;
    case 2: if constexpr (Common <= 2) ConvertFloatToHalfF16C<Common, 2>(count, padding, src, srcStep, dst, dstStep); break;
    case 3: if constexpr (Common <= 3) ConvertFloatToHalfF16C<Common, 3>(count, padding, src, srcStep, dst, dstStep); break;
    default: ConvertFloatToHalfF16C<Common, 4>(count, padding, src, srcStep, dst, dstStep); break;
    }
}

bool s_UseF16C = true;

// The F16C instructions are VEX-encoded: they need the operating system's AVX state as well.
bool CpuHasF16C()
{
    const ProcessorFeatureFlags& features = GetProcessorFeatureFlags();
    return s_UseF16C && features.f16c && features.avx && features.sse41;
}

bool ConvertFloatSource(uint32_t count, int channel, const ChannelInfo& s, const uint8_t* src, uint32_t srcStep, const ChannelInfo& d, uint8_t* dst, uint32_t dstStep)
{
    if (s.format != kChannelFormatFloat)
        return false;
    const uint32_t common = s.dimension < d.dimension ? s.dimension : d.dimension;
    uint8_t padding[16] = {};
    const uint32_t dstSize = GetVertexFormatSize(d.format);
    for (uint32_t k = common; k < d.dimension; ++k)
        WritePaddedDefault(d.format, channel == kShaderChannelVertex && k == 3, padding + k * dstSize);
    switch (d.format)
    {
    case kChannelFormatFloat16:
        if (CpuHasF16C() && common >= 1 && d.dimension <= 4)
        {
            switch (common)
            {
            case 1: ConvertFloatToHalfF16CTo<1>(count, d.dimension, padding, src, srcStep, dst, dstStep); break;
            case 2: ConvertFloatToHalfF16CTo<2>(count, d.dimension, padding, src, srcStep, dst, dstStep); break;
            case 3: ConvertFloatToHalfF16CTo<3>(count, d.dimension, padding, src, srcStep, dst, dstStep); break;
            default: ConvertFloatToHalfF16CTo<4>(count, d.dimension, padding, src, srcStep, dst, dstStep); break;
            }
            return true;
        }
        ConvertFromFloat<2>(count, common, d.dimension, padding, src, srcStep, dst, dstStep, [](float f, uint8_t* out) {
            const uint16_t h = FloatToHalf(f);
            std::memcpy(out, &h, 2);
        });
        return true;
    case kChannelFormatColor:
    case kChannelFormatUNorm8:
        if (common == 4 && d.dimension == 4)
        {
            ConvertFloat4ToUNorm8x4(count, src, srcStep, dst, dstStep);
            return true;
        }
        ConvertFromFloat<1>(count, common, d.dimension, padding, src, srcStep, dst, dstStep, [](float f, uint8_t* out) { *out = FloatToUNorm8(f); });
        return true;
    case kChannelFormatSNorm8:
        ConvertFromFloat<1>(count, common, d.dimension, padding, src, srcStep, dst, dstStep, [](float f, uint8_t* out) { *out = FloatToSNorm8(f); });
        return true;
    default:
        return false;
    }
}

void ConvertValues(uint32_t count, int channel, const ChannelInfo& s, const uint8_t* src, uint32_t srcStep, const ChannelInfo& d, uint8_t* dst, uint32_t dstStep, bool cast)
{
    const uint32_t srcSize = GetVertexFormatSize(s.format), dstSize = GetVertexFormatSize(d.format);
    const uint32_t common = s.dimension < d.dimension ? s.dimension : d.dimension;
    for (uint32_t v = 0; v < count; ++v, src += srcStep, dst += dstStep)
    {
        for (uint32_t k = 0; k < common; ++k)
        {
            if (cast)
                WriteInteger(d.format, ReadInteger(s.format, src + k * srcSize), dst + k * dstSize);
            else
                WriteValue(s.format, d.format, src + k * srcSize, dst + k * dstSize);
        }
        for (uint32_t k = common; k < d.dimension; ++k)
        {
            if (cast)
                std::memset(dst + k * dstSize, 0, dstSize);
            else
                WritePaddedDefault(d.format, channel == kShaderChannelVertex && k == 3, dst + k * dstSize);
        }
    }
}
}

void ConvertVertexChannels(uint32_t vertexCount, uint32_t channelMask,
                           const StreamInfo* sourceStreams, const ChannelInfo* sourceChannels, const uint8_t* sourceData,
                           const StreamInfo* destStreams, const ChannelInfo* destChannels, uint8_t* destData)
{
    if (sourceData == nullptr || destData == nullptr)
        return;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& s = sourceChannels[c];
        const ChannelInfo& d = destChannels[c];
        const StreamInfo& sourceStream = sourceStreams[s.stream];
        const StreamInfo& destStream = destStreams[d.stream];
        const uint8_t* src = sourceData + sourceStream.offset + s.offset;
        uint8_t* dst = destData + destStream.offset + d.offset;
        switch (GetConversionKind(s.format, d.format))
        {
        case kConversionCopy:
            CopySameFormat(vertexCount, s, src, sourceStream.stride, d, dst, destStream.stride);
            break;
        case kConversionValue:
            if (!ConvertFloatSource(vertexCount, c, s, src, sourceStream.stride, d, dst, destStream.stride))
                ConvertValues(vertexCount, c, s, src, sourceStream.stride, d, dst, destStream.stride, false);
            break;
        case kConversionCast:
            ConvertValues(vertexCount, c, s, src, sourceStream.stride, d, dst, destStream.stride, GetConversionKind(s.format, d.format) == kConversionCast);
            break;
        case kConversionUnsupported:
            ErrorStringFormat("Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)", s.format, d.format, s.dimension, d.dimension);
            break;
        }
    }
}

void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& dest)
{
    ConvertVertexChannels(vertexCount, channelMask, source.GetStreams(), source.GetChannels(), source.GetData(), dest.GetStreams(), dest.GetChannels(), dest.GetData());
}

void SetVertexConversionF16CForTests(bool enabled)
{
    s_UseF16C = enabled;
}

void SetVertexConversionStreamingMinBytesForTests(uint64_t bytes)
{
    s_StreamingStoreMinBytesOverride.store(bytes, std::memory_order_relaxed);
}

void FillVertexChannelDefaults(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, VertexData& record)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        uint8_t* base = record.GetChannelPointer(c);
        if ((channelMask & (1u << c)) == 0 || base == nullptr)
            continue;
        const ChannelInfo& info = record.GetChannel(c);
        const uint32_t size = GetVertexFormatSize(info.format) * info.dimension;
        const uint32_t stride = record.GetChannelStride(c);
        const int value = c == kShaderChannelColor ? 0xFF : 0x00;
        for (uint32_t v = firstVertex; v < firstVertex + vertexCount; ++v)
            std::memset(base + size_t(v) * stride, value, size);
    }
}

namespace
{
// Vertex k of `to` becomes vertex indices[k] of `from`; an index past the old count gives a
// zeroed vertex. Every byte of the stream's vertices is written. Strides of whole words get a
// copy of known size, which the compiler turns into a few moves instead of a library call per
// vertex.
template<size_t Words>
void GatherWords(uint8_t* to, const uint8_t* from, const uint32_t* indices, uint32_t count, uint32_t oldCount)
{
    const size_t stride = Words * 4;
    for (uint32_t k = 0; k < count; ++k)
    {
        if (indices[k] < oldCount)
            std::memcpy(to + size_t(k) * stride, from + size_t(indices[k]) * stride, stride);
        else
            std::memset(to + size_t(k) * stride, 0, stride);
    }
}

void GatherStrides(uint8_t* to, const uint8_t* from, uint32_t stride, const uint32_t* indices, uint32_t count, uint32_t oldCount)
{
    typedef void (*Gather)(uint8_t*, const uint8_t*, const uint32_t*, uint32_t, uint32_t);
    static const Gather kByWords[] = {
        nullptr, GatherWords<1>, GatherWords<2>, GatherWords<3>, GatherWords<4>, GatherWords<5>, GatherWords<6>,
        GatherWords<7>, GatherWords<8>, GatherWords<9>, GatherWords<10>, GatherWords<11>, GatherWords<12>,
        GatherWords<13>, GatherWords<14>, GatherWords<15>, GatherWords<16>,
    };
    const uint32_t words = stride / 4;
    if (stride % 4 == 0 && words < sizeof(kByWords) / sizeof(kByWords[0]) && kByWords[words] != nullptr)
    {
        kByWords[words](to, from, indices, count, oldCount);
        return;
    }
    for (uint32_t k = 0; k < count; ++k)
    {
        if (indices[k] < oldCount)
            std::memcpy(to + size_t(k) * stride, from + size_t(indices[k]) * stride, stride);
        else
            std::memset(to + size_t(k) * stride, 0, stride);
    }
}
}

void RemapVertexDataChannels(const uint32_t* indices, uint32_t count, VertexData& record)
{
    VertexData remapped;
    remapped.SetOwnerLabel(record.GetOwnerLabel());
    StreamMasks streamMasks;
    record.GetStreamMasks(streamMasks);
    ChannelFormats formats;
    ExtractChannelFormats(record, formats);
    remapped.UpdateLayout(count, record.GetChannelMask(), 0, streamMasks, formats);
    // The gather below writes every vertex of every stream; without old data the block is zeroed.
    if (count != 0)
    {
        if (record.GetData() != nullptr)
            remapped.AllocateBlockForFullWrite();
        else
            remapped.AllocateBlock();
    }
    // Both records share one layout, so each vertex moves stream by stream as whole strides.
    const uint8_t* oldData = record.GetData();
    uint8_t* newData = remapped.GetData();
    int presentChannels = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        presentChannels += record.GetChannel(c).dimension != 0 ? 1 : 0;
    const uint32_t oldCount = record.GetVertexCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (indices[i] >= oldCount)
        {
            for (int c = 0; c < presentChannels; ++c)
                ErrorString("Index out of range in RemapVertexDataChannels()");
        }
    }
    if (oldData != nullptr && newData != nullptr)
    {
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& oldStream = record.GetStream(s);
            if (oldStream.channelMask != 0)
                GatherStrides(newData + remapped.GetStream(s).offset, oldData + oldStream.offset, oldStream.stride, indices, count, oldCount);
        }
    }
    VertexData::Swap(remapped, record);
    remapped.Deallocate();
}

void SwapVertexDataEndianness(VertexData& record)
{
    uint8_t* data = record.GetData();
    if (data == nullptr)
        return;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = record.GetStream(s);
        if (stream.stride == 0)
            continue;
        for (uint32_t v = 0; v < record.GetVertexCount(); ++v)
        {
            uint8_t* vertex = data + stream.offset + size_t(v) * stream.stride;
            uint32_t position = 0;
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                if ((stream.channelMask & (1u << c)) == 0)
                    continue;
                const ChannelInfo& info = record.GetChannel(c);
                const uint32_t size = GetVertexFormatSize(info.format);
                if (info.format == kChannelFormatFloat || info.format == kChannelFormatFloat16)
                    for (uint32_t k = 0; k < info.dimension; ++k)
                    {
                        uint8_t* component = vertex + position + k * size;
                        for (uint32_t b = 0; b < size / 2; ++b)
                        {
                            const uint8_t t = component[b];
                            component[b] = component[size - 1 - b];
                            component[size - 1 - b] = t;
                        }
                    }
                position += size * info.dimension;
            }
        }
    }
}
