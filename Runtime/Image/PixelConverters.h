#pragma once
// Span routines: converters that turn a run of pixels from one format into another, and the
// scalers of the blitters. Twelve 8-bit-channel layouts plus Luminance8 meet through ARGB32; the
// eight float and half layouts meet the integer world only through ARGB32.
#include <cstdint>
#include "Runtime/Image/TextureFormat.h"

// The job of one span routine.
struct BlitSpan
{
    void* destination;
    // The source span; for scalers the upper source row.
    const void* source;
    // Scalers only: the lower source row.
    const void* source2;
    // Destination pixels.
    uint64_t count;
    // Scalers only: 16.16 fixed-point column position and step. 64-bit so that rows of 32768
    // pixels and more are stepped exactly.
    uint64_t x;
    uint64_t xStep;
    // Scalers only: fraction of the source row position; the low 16 bits for the integer
    // scalers, a float in [0, 1) for the float scalers.
    uint32_t yFraction;
    float yFractionFloat;
};

typedef void (*SpanFunction)(const BlitSpan& span);

enum SpanFunctionKind : int32_t
{
    kSpanConvert = 0,
    kSpanScalePoint = 1,
    kSpanScaleBilinear = 2,
};

// Convert: the direct routine for the pair, null when there is none. Point: the scaler for the
// first format's pixel size (1 to 4 bytes). Bilinear: the integer scaler of the first format's
// channel layout, null for ARGB1555 and formats without a converter slot.
SpanFunction GetSpanFunction(TextureFormat first, TextureFormat second, SpanFunctionKind kind);
// The float bilinear scaler of a half or float format, null for any other.
SpanFunction GetFloatBilinearScaler(TextureFormat format);
// Whether the integer converters know the format (the twelve 8-bit layouts and Luminance8).
bool HasIntegerConverterSlot(TextureFormat format);

// Shares of 0.299, 0.587 and 0.114 of each byte value, built at compile time so that concurrent
// first blits never race to build it.
struct LuminanceShares
{
    uint8_t red, green, blue, unused;
};
extern const LuminanceShares LuminanceTable[256];

// A converter between two formats: one routine, or two through an ARGB32 intermediate that is
// reused across spans and grows only when a longer span arrives.
class PixelConverter
{
public:
    // Integer formats: direct when the table holds a routine, otherwise through ARGB32.
    PixelConverter(TextureFormat source, TextureFormat destination);
    ~PixelConverter();
    PixelConverter(const PixelConverter&) = delete;
    PixelConverter& operator=(const PixelConverter&) = delete;
    PixelConverter(PixelConverter&& other);

    // False when a pair has no routine; such a converter never converts.
    bool IsValid() const { return m_First != nullptr && (!m_TwoStage || m_Second != nullptr); }
    bool IsTwoStage() const { return m_TwoStage; }
    uint32_t GetIntermediateCapacity() const { return m_Capacity; }

    void ConvertSpan(void* destination, const void* source, uint32_t count);

private:
    friend PixelConverter MakeIntegerToFloatConverter(TextureFormat, TextureFormat);
    friend PixelConverter MakeFloatToIntegerConverter(TextureFormat, TextureFormat);
    friend PixelConverter MakeFloatToFloatConverter(TextureFormat, TextureFormat);
    PixelConverter(bool twoStage, SpanFunction first, SpanFunction second);

    bool m_TwoStage = false;
    SpanFunction m_First = nullptr;
    SpanFunction m_Second = nullptr;
    uint8_t* m_Intermediate = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_IntermediateBytesPerPixel = 4;
};

// ARGB32 to the float format, through ARGB32 first when the integer format is another one.
PixelConverter MakeIntegerToFloatConverter(TextureFormat integerFormat, TextureFormat floatFormat);
// The float format to ARGB32, then on to the integer format when it is another one.
PixelConverter MakeFloatToIntegerConverter(TextureFormat floatFormat, TextureFormat integerFormat);
// Between two different half or float formats: always one direct routine.
PixelConverter MakeFloatToFloatConverter(TextureFormat source, TextureFormat destination);
