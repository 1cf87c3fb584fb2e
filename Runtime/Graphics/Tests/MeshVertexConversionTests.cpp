/*
 * Checks the mesh vertex converter by building small packed or interleaved buffers, converting
 * them and comparing the bytes with hand-worked values or an independent reference. Packed cases
 * wrap both arrays in VertexData views and go through CopyVertexChannels; strided cases hand
 * stream and channel tables straight to ConvertVertexChannels. Half results are judged against
 * ReferenceHalf, and GuardedBytes turns an access past a block into a fault. The F16C switch and
 * the streaming threshold keep their setting after the call that changes them, so each test that
 * alters one sets it again before the next case. The last tests cover remapping, defaults and byte
 * order on whole VertexData blocks.
 */
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <memory>
#include <cstring>
#include <random>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>
#include "Runtime/Graphics/Mesh/VertexConversion.h"
#include "Runtime/Image/HalfFloat.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Converts `count` vertices of one channel from a packed source array to a packed destination.
template<class Src, class Dst>
void ConvertOneChannel(int channel, ChannelFormat from, const Src* source, ChannelFormat to, Dst* dest, uint32_t count)
{
    VertexData sourceView, destView;
    // The view takes a mutable pointer, so the const has to be cast away here; the array is then
    // passed on in the source position of the copy.
    VertexData::InitSingleChannelView(sourceView, const_cast<Src*>(source), count, channel, from);
    VertexData::InitSingleChannelView(destView, dest, count, channel, to);
    // The mask has just the bit of this channel, matching the one channel that both views
    // describe.
    CopyVertexChannels(count, 1u << channel, sourceView, destView);
}

// binary16 by double arithmetic, halfway cases away from zero on the magnitude.
uint16_t ReferenceHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    // NaN keeps its sign and the top ten mantissa bits, with 0x100 forced on. Without that bit,
    // 0x7F800001, whose top ten bits are zero, would become 0x7C00, an infinity; with it the
    // result is 0x7D00.
    if (std::isnan(value))
        return uint16_t(sign | 0x7C00 | 0x100 | ((bits >> 13) & 0x3FF));
    const double a = std::fabs(double(value));
    // The largest finite half is 65504 and the next step would be 65536, so 65520 is the midpoint.
    // Halfway goes away from zero, hence >= and not >: 65520 becomes infinity while 65519.996
    // still rounds to 65504.
    if (a >= 65520.0)
        return uint16_t(sign | 0x7C00);
    // Below 2^-14 a half counts in units of 2^-24, so the scaled and rounded magnitude is the bit
    // pattern itself. 2^-25 scales to 0.5 and gives 1, 2^-26 scales to 0.25 and gives 0. A value
    // that rounds up to 1024 yields 0x0400, which is already the encoding of 2^-14, so no carry is
    // needed. Zero takes this branch too and keeps its sign.
    if (a < std::ldexp(1.0, -14))
        return uint16_t(sign | uint16_t(std::floor(std::ldexp(a, 24) + 0.5)));
    int e = 0;
    // frexp returns a mantissa in [0.5, 1), one power of two below the form used here, which is
    // why the exponent is lowered by one afterwards.
    std::frexp(a, &e);
    e -= 1;  // a = m * 2^e with m in [1, 2)
    // The significand becomes an integer from 1024 to 2048. For 1 + 2^-11 it is 1024.5, which
    // rounds to 1025 and encodes as 0x3C01; rounding ties to even would give 0x3C00. A float's 24
    // significant bits fit in a double with room for the added 0.5, so nothing is lost before
    // floor.
    double r = std::floor(std::ldexp(a, -e) * 1024.0 + 0.5);
    // Rounding up to 2048 means the next power of two, so the significand restarts at 1024 and the
    // exponent takes the carry. The exponent cannot pass 15 here, because magnitudes from 65520
    // upwards have already returned.
    if (r == 2048.0)
    {
        r = 1024.0;
        ++e;
    }
    return uint16_t(sign | uint16_t((e + 15) << 10) | uint16_t(r - 1024.0));
}

// Puts all channels into stream 0, so the tests using it can work out byte offsets within one
// interleaved vertex.
const StreamMasks kMeshConversionStreams = {kChannelMaskAll, 0, 0, 0};

// size bytes followed by slack bytes and then an inaccessible page: touching anything past them
// faults, so a conversion that reads or writes beyond its block fails the test.
class GuardedBytes
{
public:
    // Rounds size plus slack up to whole pages, adds one guard page and places the data so that
    // the slack ends exactly where the guard begins. With 4096-byte pages, size 100 and slack 8,
    // 8192 bytes are mapped, the guard starts at 4096 and Data() is at 3988. The address alignment
    // therefore follows from size plus slack, which some tests use on purpose. With both zero,
    // Data() points at the guard page itself, so even one byte touched there faults.
    GuardedBytes(size_t size, size_t slack = 0)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_Mapped = (size + slack + page - 1) / page * page + page;
        void* base = mmap(nullptr, m_Mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // A failed mapping leaves m_Base null, which the destructor reads as nothing to unmap.
        if (base == MAP_FAILED)
            return;
        m_Base = static_cast<uint8_t*>(base);
        mprotect(m_Base + m_Mapped - page, page, PROT_NONE);
        m_Data = m_Base + m_Mapped - page - slack - size;
    }
    ~GuardedBytes()
    {
        if (m_Base != nullptr)
            munmap(m_Base, m_Mapped);
    }
    // A copy would unmap the same pages a second time, so copying is ruled out.
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    uint8_t* Data() const { return m_Data; }

private:
    uint8_t* m_Base = nullptr;
    uint8_t* m_Data = nullptr;
    size_t m_Mapped = 0;
};

// One channel from a stream of the given stride (the channel at channelOffset in each vertex)
// into a destination stream, packed unless destStride says otherwise.
void ConvertStridedChannel(int channel, ChannelFormat from, const uint8_t* source, uint32_t stride, uint32_t channelOffset, ChannelFormat to,
                           uint8_t* dest, uint32_t count, uint32_t destStride = 0)
{
    // The stride is stored in a byte, so callers must stay at or below 255. The stream itself
    // begins at offset 0; the position of the channel inside the vertex goes into the channel
    // entry below.
    StreamInfo sourceStreams[kMaxVertexStreams] = {{1u << channel, 0, uint8_t(stride)}};
    // Component size times component count, for example 2 * 4 = 8 bytes for Float16 x 4. It is
    // used only when destStride is 0.
    const uint32_t packed = GetVertexFormatSize(to.format) * to.dimension;
    StreamInfo destStreams[kMaxVertexStreams] = {{1u << channel, 0, uint8_t(destStride != 0 ? destStride : packed)}};
    ChannelInfo sourceChannels[kShaderChannelCount] = {};
    ChannelInfo destChannels[kShaderChannelCount] = {};
    sourceChannels[channel] = ChannelInfo{0, uint8_t(channelOffset), from.format, from.dimension};
    destChannels[channel] = ChannelInfo{0, 0, to.format, to.dimension};
    ConvertVertexChannels(count, 1u << channel, sourceStreams, sourceChannels, source, destStreams, destChannels, dest);
}

// Copies the bit pattern unchanged, which is how the tables get particular NaN payloads and
// denormals that no ordinary literal spells out.
float FloatFromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Turns the F16C conversion off for one scope.
struct PortableHalves
{
    PortableHalves() { SetVertexConversionF16CForTests(false); }
    // Sets the switch to true whatever it was before, so these scopes do not nest: an inner one
    // would turn F16C back on for the rest of the outer one.
    ~PortableHalves() { SetVertexConversionF16CForTests(true); }
};
}

TEST(MeshVertexConversion, PositionWidenedByCopyGetsZeroAndByValueGetsOne)
{
    const float position[3] = {1.5f, -2.0f, 3.25f};
    // Filled with 9 so that the expected zero in w must have been written by the conversion.
    float asFloat4[4] = {9, 9, 9, 9};
    ConvertOneChannel(kShaderChannelVertex, {kChannelFormatFloat, 3}, position, {kChannelFormatFloat, 4}, asFloat4, 1);
    EXPECT_EQ(asFloat4[3], 0.0f);
    uint16_t asHalf4[4] = {};
    // Here the format changes as well as the width, and the missing w of a position becomes 1.0,
    // which is 0x3C00 as a half. The Float to Float widening above leaves 0 instead; the two
    // results differ by design of the test, so neither should be taken as the general padding
    // rule.
    ConvertOneChannel(kShaderChannelVertex, {kChannelFormatFloat, 3}, position, {kChannelFormatFloat16, 4}, asHalf4, 1);
    EXPECT_EQ(asHalf4[0], 0x3E00);
    EXPECT_EQ(asHalf4[3], 0x3C00);
    const float uv[2] = {0.25f, 0.5f};
    // Filled with 1 to show that z and w are written. A texture coordinate gets zero in both, so
    // the padding with one is tied to the position channel.
    uint16_t uvHalf4[4] = {1, 1, 1, 1};
    ConvertOneChannel(kShaderChannelTexCoord0, {kChannelFormatFloat, 2}, uv, {kChannelFormatFloat16, 4}, uvHalf4, 1);
    EXPECT_EQ(uvHalf4[2], 0);
    EXPECT_EQ(uvHalf4[3], 0);
}

TEST(MeshVertexConversion, FloatToNormalisedBytes)
{
    // Two vertices of three components. The scale is 127 and halves round away from zero: 0.5
    // gives 63.5 and then 64, -0.5 gives -64, and -0.25 gives -31.75 and then -32. -1 maps to
    // -127, not -128. Elements 3 and 7 of the result are the padded fourth components.
    const float normals[6] = {0.0f, 1.0f, -1.0f, 0.5f, -0.25f, -0.5f};
    int8_t snorm[8] = {};
    ConvertOneChannel(kShaderChannelNormal, {kChannelFormatFloat, 3}, normals, {kChannelFormatSNorm8, 4}, snorm, 2);
    const int8_t expected[8] = {0, 127, -127, 0, 64, -32, -64, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(snorm[i], expected[i]) << i;

    // Out-of-range colours clamp to 255 and 0 instead of wrapping, and 0.5 * 255 = 127.5 rounds up
    // to 128.
    const float colour[4] = {1.5f, -0.2f, 0.5f, 1.0f};
    uint8_t bytes[4] = {};
    ConvertOneChannel(kShaderChannelColor, {kChannelFormatFloat, 4}, colour, {kChannelFormatColor, 4}, bytes, 1);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 128);
    EXPECT_EQ(bytes[3], 255);

    const uint8_t back[4] = {255, 0, 51, 128};
    float asFloat[4];
    ConvertOneChannel(kShaderChannelColor, {kChannelFormatColor, 4}, back, {kChannelFormatFloat, 4}, asFloat, 1);
    EXPECT_EQ(asFloat[0], 1.0f);
    EXPECT_EQ(asFloat[2], 51.0f / 255.0f);
    // -128 / 127 is about -1.00787 and is not clamped to -1. Halves between 1 and 2 are 1/1024
    // apart, so the nearest is 1032/1024 = 1.0078125.
    const int8_t minimum[1] = {-128};
    uint16_t minimumHalf[1];
    ConvertOneChannel(kShaderChannelTexCoord0, {kChannelFormatSNorm8, 1}, minimum, {kChannelFormatFloat16, 1}, minimumHalf, 1);
    EXPECT_EQ(HalfToFloat(minimumHalf[0]), -1.0078125f);
}

TEST(MeshVertexConversion, IntegerCasts)
{
    struct Case { uint8_t from; uint8_t to; int64_t value; uint32_t expected; };
    // The rows cover zero extension (0xFFFF stays 65535), sign extension (-1 becomes 0xFFFFFFFF,
    // -2 becomes 0xFFFE) and narrowing that keeps the low bits: 300 is 0x12C, so 0x2C = 44 is left
    // rather than a saturated 255.
    const Case cases[] = {
        {kChannelFormatUInt16, kChannelFormatSInt32, 0xFFFF, 65535u},
        {kChannelFormatSInt16, kChannelFormatUInt32, -1, 0xFFFFFFFFu},
        {kChannelFormatSInt32, kChannelFormatUInt8, 300, 44u},
        {kChannelFormatSInt8, kChannelFormatSInt16, -2, 0xFFFEu},
    };
    for (const Case& c : cases)
    {
        uint8_t source[4] = {};
        // Copying the first bytes of this word gives the value in the narrower source type, which
        // relies on little-endian order.
        const uint32_t low = uint32_t(uint64_t(c.value));
        std::memcpy(source, &low, GetVertexFormatSize(c.from));
        // The destination has two components and starts as 0xAA, so a zero found after the first
        // component shows that the padding was written.
        uint8_t dest[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        ConvertOneChannel(kShaderChannelTexCoord1, {c.from, 1}, source, {c.to, 2}, dest, 1);
        // Starts at zero because narrow formats fill just the low bytes before the 32-bit
        // comparison.
        uint32_t result = 0;
        std::memcpy(&result, dest, GetVertexFormatSize(c.to));
        EXPECT_EQ(result, c.expected) << int(c.from) << " to " << int(c.to);
        EXPECT_EQ(dest[GetVertexFormatSize(c.to)], 0) << "the padded component is zero";
    }
}

TEST(MeshVertexConversion, UnsupportedPairLogsOnceAndLeavesDestination)
{
    LogCapture log;
    // Two vertices, so a message logged for each vertex would give a count of 2 instead of the
    // expected 1. The pair is refused even though both formats hold four single bytes.
    const uint8_t colours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t dest[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ConvertOneChannel(kShaderChannelColor, {kChannelFormatColor, 4}, colours, {kChannelFormatUNorm8, 4}, dest, 2);
    EXPECT_EQ(log.Count("Unsupported conversion of vertex data (format 2 to 3, dimensions 4 to 4)"), 1u) << log.All();
    for (uint8_t b : dest)
        EXPECT_EQ(b, 9);
}

TEST(MeshVertexConversion, FloatToHalfMatchesReferenceRounding)
{
    std::vector<float> values = {65504.0f, 65519.996f, 65520.0f, -65520.0f, std::ldexp(1.0f, -25), std::ldexp(1.0f, -26),
                                 std::ldexp(1.0f, -24) * 1.5f, std::ldexp(1.0f, -14), 1.0f + std::ldexp(1.0f, -11), 0.0f, -0.0f,
                                 INFINITY, -INFINITY};
    uint32_t nanBits = 0x7FC12345u;
    float nan;
    std::memcpy(&nan, &nanBits, 4);
    values.push_back(nan);
    std::mt19937 random(1234);
    // As float bits this range runs from 2^-31 to 2^17, so the draws include values that round to
    // zero, subnormal halves, normal halves and overflow. It never sets the top bit, so the sign
    // comes from a separate draw.
    std::uniform_int_distribution<uint32_t> exponentBits(0x30000000u, 0x48000000u);
    for (int i = 0; i < 1000000; ++i)
    {
        uint32_t bits = exponentBits(random) | (random() & 0x80000000u);
        float f;
        std::memcpy(&f, &bits, 4);
        values.push_back(f);
    }
    size_t mismatches = 0;
    // Short-circuiting makes the counter advance on mismatches only. The first four are printed
    // and the rest just counted, which keeps a broken conversion from flooding the output.
    for (float v : values)
        if (FloatToHalf(v) != ReferenceHalf(v) && ++mismatches < 5)
            ADD_FAILURE() << "value " << v << ": " << FloatToHalf(v) << " vs " << ReferenceHalf(v);
    EXPECT_EQ(mismatches, 0u);
    // These literals pin the midpoints without ReferenceHalf, so a mistake shared by both
    // functions would still show.
    EXPECT_EQ(FloatToHalf(std::ldexp(1.0f, -25)), 1);
    EXPECT_EQ(FloatToHalf(65520.0f), 0x7C00);
    EXPECT_EQ(FloatToHalf(nan), 0x7C00 | 0x100 | ((nanBits >> 13) & 0x3FF));
}

TEST(MeshVertexConversion, ChannelConversionToHalvesRoundsAsTheScalarReference)
{
    // Whole vertices go through the converter's fast path; every component must match.
    std::vector<float> values;
    std::mt19937 random(99);
    std::uniform_int_distribution<uint32_t> bitsOf(0x30000000u, 0x48000000u);
    for (int i = 0; i < 300000; ++i)
    {
        uint32_t bits = bitsOf(random) | (random() & 0x80000000u);
        // Clears the 13 mantissa bits that a normal half drops and sets the highest of them, which
        // is the exact midpoint: 0x3F801000 is 1 + 2^-11 and must give 0x3C01. As 7 and 3 share no
        // factor, these cases fall on x, y and z in turn.
        if (i % 7 == 0)
            bits = (bits & 0xFFFFE000u) | 0x1000u;  // an exact halfway case
        float f;
        std::memcpy(&f, &bits, 4);
        values.push_back(f);
    }
    for (float special : {0.0f, -0.0f, 65504.0f, 65520.0f, std::ldexp(1.0f, -14), std::ldexp(1.0f, -25), INFINITY})
        values.push_back(special);
    // The array is read as vertices of three floats, so it is topped up to a multiple of three:
    // 300007 values become 300009, or 100003 vertices.
    while (values.size() % 3 != 0)
        values.push_back(1.0f);
    const uint32_t vertexCount = uint32_t(values.size() / 3);
    std::vector<uint16_t> halves(size_t(vertexCount) * 4);
    ConvertOneChannel(kShaderChannelNormal, {kChannelFormatFloat, 3}, values.data(), {kChannelFormatFloat16, 4}, halves.data(), vertexCount);
    size_t mismatches = 0;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        for (uint32_t k = 0; k < 3; ++k)
            if (halves[4 * v + k] != ReferenceHalf(values[3 * v + k]) && ++mismatches < 5)
                ADD_FAILURE() << "value " << values[3 * v + k] << ": " << halves[4 * v + k] << " vs " << ReferenceHalf(values[3 * v + k]);
        ASSERT_EQ(halves[4 * v + 3], 0) << "a normal pads with zero";
    }
    EXPECT_EQ(mismatches, 0u);
}

// Every pair of source and destination widths, from packed and strided sources, with the F16C
// instructions and without: each vertex writes exactly its own halves (nothing past the last one
// is touched, nothing past the source is read), pads the position's w with one and anything else
// with zero, and every value of the table, the ones the fast path cannot round among them
// (subnormal halves, overflow, infinities, NaNs, float denormals), matches the reference in every
// component and in a step of four vertices as well as in the last vertex.
TEST(MeshVertexConversion, HalvesOfEveryWidthPairFillOnlyTheirOwnBytes)
{
    const float edges[] = {
        0.5f, -1.25f, 3.0f, 0.125f, 0.0f, -0.0f, 2.0f, 7.5f, 1.0f, -3.0f, 0.75f, 100.0f,
        std::ldexp(1.0f, -20),                                   // a subnormal half
        std::ldexp(1.0f, -25),                                   // rounds up to the smallest subnormal
        std::nextafter(std::ldexp(1.0f, -25), 0.0f),             // rounds to zero
        std::ldexp(1.0f, -24) * 1.5f, -std::ldexp(1.0f, -24) * 2.5f,  // subnormal halfway cases
        std::ldexp(1.0f, -14) - std::ldexp(1.0f, -25),           // halfway between the largest subnormal and 2^-14
        std::nextafter(std::ldexp(1.0f, -14), 0.0f), std::ldexp(1.0f, -14),
        1.0f + std::ldexp(1.0f, -11), -(1.0f + 3 * std::ldexp(1.0f, -11)),  // normal halfway cases
        65504.0f, 65519.996f, 65520.0f, -65520.0f, 1e10f, FLT_MAX, INFINITY, -INFINITY,
        FloatFromBits(0x7FC12345u), FloatFromBits(0x7F800001u), FloatFromBits(0xFFC00000u),  // quiet, signalling, negative NaN
        FloatFromBits(0x00000001u), FloatFromBits(0x80012345u),  // float denormals
        0.1f, -0.333f, 1000.0f, -2048.5f};
    // Ordinary values around one edge value: the steps of four vertices without it take the fast
    // path, the one holding it does not, and the last vertex is converted alone.
    const uint32_t vertexCount = 13;
    // Multiples of 0.25 from -3 to 9.75, which halves hold exactly. They differ for each vertex
    // and component, so a swapped lane or vertex cannot pass unnoticed.
    auto ordinary = [](uint32_t v, uint32_t k) { return float(v * 4 + k) * 0.25f - 3.0f; };
    for (bool portable : {false, true})
        for (int channel : {int(kShaderChannelVertex), int(kShaderChannelTexCoord0)})
            for (uint8_t from = 1; from <= 4; ++from)
                for (uint8_t to = 1; to <= 4; ++to)
                    for (uint32_t stride : {uint32_t(4 * from), 32u})
                    {
                        SCOPED_TRACE(testing::Message() << (portable ? "portable" : "F16C") << ", channel " << channel << ", " << int(from) << " to "
                                                        << int(to) << ", stride " << stride);
                        std::unique_ptr<PortableHalves> scope(portable ? new PortableHalves : nullptr);
                        // Ends at the last component of the last vertex, not at a full stride.
                        // With three floats and stride 32 that is 12 * 32 + 12 = 396 bytes, and
                        // the guard page follows directly, so loading a fourth float there faults.
                        const size_t sourceSize = size_t(vertexCount - 1) * stride + 4 * from;
                        GuardedBytes source(sourceSize);
                        const size_t destSize = size_t(vertexCount) * to * 2;
                        // The 8 slack bytes let a small overrun be reported by the marker check at
                        // the end of the loop, where a larger one faults.
                        GuardedBytes dest(destSize, 8);
                        for (float edge : edges)
                            for (uint32_t lane = 0; lane < from; ++lane)
                                for (uint32_t at : {0u, 5u, 6u, 7u, 12u})
                                {
                                    // The gaps between strided vertices read as floats of about
                                    // 0.747, so a gap taken for a component gives neither of the
                                    // padding values.
                                    std::memset(source.Data(), 0x3F, sourceSize);
                                    for (uint32_t v = 0; v < vertexCount; ++v)
                                        for (uint32_t k = 0; k < from; ++k)
                                        {
                                            const float value = v == at && k == lane ? edge : ordinary(v, k);
                                            std::memcpy(source.Data() + size_t(v) * stride + 4 * k, &value, 4);
                                        }
                                    std::memset(dest.Data(), 0xAB, destSize + 8);
                                    ConvertStridedChannel(channel, {kChannelFormatFloat, from}, source.Data(), stride, 0, {kChannelFormatFloat16, to},
                                                          dest.Data(), vertexCount);
                                    for (uint32_t v = 0; v < vertexCount; ++v)
                                        for (uint32_t k = 0; k < to; ++k)
                                        {
                                            // Only the fourth component of the position pads with
                                            // one. For a one-component position widened to four, y
                                            // and z are still 0.
                                            const uint16_t padded = channel == kShaderChannelVertex && k == 3 ? 0x3C00 : 0;
                                            const uint16_t expected = k >= from ? padded : ReferenceHalf(v == at && k == lane ? edge : ordinary(v, k));
                                            uint16_t half;
                                            std::memcpy(&half, dest.Data() + 2 * (size_t(v) * to + k), 2);
                                            // Compares bit patterns, so -0.0 must come out as
                                            // 0x8000 and NaN payloads count too, neither of which
                                            // a float comparison would check.
                                            ASSERT_EQ(half, expected) << "edge " << edge << " in component " << lane << " of vertex " << at << ": vertex " << v
                                                                      << ", component " << k;
                                        }
                                    for (size_t i = destSize; i < destSize + 8; ++i)
                                        ASSERT_EQ(dest.Data()[i], 0xAB) << "written past the last vertex";
                                }
                    }
}

// Float x 4 colours into four bytes, packed and interleaved, with values around every edge of
// the rule (clamping, NaN, the rounding boundaries) in every lane and in steps of four vertices as
// well as in the last ones; the bytes between destination vertices are left alone.
TEST(MeshVertexConversion, FloatColoursToBytesFollowTheRuleInEveryLane)
{
    const float values[] = {0.0f, -0.0f, 1.0f, 0.5f, -0.2f, 1.5f, std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 0.0f), 0.5f / 255.0f,
                            std::nextafter(0.5f / 255.0f, 0.0f), 1.5f / 255.0f, 127.5f / 255.0f, std::nextafter(127.5f / 255.0f, 0.0f), INFINITY,
                            -INFINITY, FloatFromBits(0x7FC00000u), FloatFromBits(0xFFC00001u), FLT_MAX, -FLT_MAX, FloatFromBits(1), 0.25f, 0.75f,
                            0.1f, 0.9f, 0.333f};
    const uint32_t valueCount = sizeof(values) / sizeof(values[0]);
    auto rule = [](float x) {
        // Written as !(x > 0) because comparisons with NaN are false: NaN lands on 0 here, while a
        // test for x < 0 would let it through to the integer cast.
        const float clamped = !(x > 0.0f) ? 0.0f : x > 1.0f ? 1.0f : x;
        const float scaled = clamped * 255.0f;
        // Adding 0.5 and truncating rounds the non-negative value, so 127.5 gives 128. The sum
        // stays within 255.5, which fits the cast.
        return uint8_t(scaled + 0.5f);
    };
    for (int format : {int(kChannelFormatColor), int(kChannelFormatUNorm8)})
        for (uint32_t destStride : {4u, 12u})
            for (uint32_t count : {1u, 3u, 4u, 11u, 29u})
            {
                SCOPED_TRACE(testing::Message() << "format " << format << ", stride " << destStride << ", " << count << " vertices");
                std::vector<float> source(size_t(count) * 4);
                for (size_t i = 0; i < source.size(); ++i)
                    source[i] = values[(i * 7 + i / 5) % valueCount];
                // With stride 12, eight bytes follow each colour; the 0x5A marker shows whether
                // they were written.
                std::vector<uint8_t> dest(size_t(count) * destStride, 0x5A);
                ConvertStridedChannel(kShaderChannelColor, {kChannelFormatFloat, 4}, reinterpret_cast<const uint8_t*>(source.data()), 16, 0,
                                      {uint8_t(format), 4}, dest.data(), count, destStride);
                for (uint32_t v = 0; v < count; ++v)
                {
                    for (uint32_t k = 0; k < 4; ++k)
                        ASSERT_EQ(dest[size_t(v) * destStride + k], rule(source[4 * v + k])) << "value " << source[4 * v + k] << ", vertex " << v;
                    for (uint32_t k = 4; k < destStride; ++k)
                        ASSERT_EQ(dest[size_t(v) * destStride + k], 0x5A) << "vertex " << v;
                }
            }
}

// Same-format copies of a Float x 3 channel out of streams of any stride into a packed block,
// from counts below one step of the wide copy to counts that take the path around the cache
// (with the destination at every 4-byte alignment and at an odd address), and the same large
// blocks through the cache: every element is copied, nothing past the source is read and nothing
// past the destination written.
TEST(MeshVertexConversion, TwelveByteCopiesFromAnyStride)
{
    // 0 keeps the last-level cache's size, which the large blocks stay below.
    struct Case { uint32_t stride; uint32_t channelOffset; uint32_t count; uint32_t destSlack; uint64_t streamingMinBytes; };
    std::vector<Case> cases;
    // Small counts around the width of a wide step. The channel sits at offset 4 where the stride
    // has room for it: with stride 16 it fills bytes 4 to 15, while stride 12 leaves no space for
    // an offset.
    for (uint32_t stride : {12u, 16u, 20u, 32u, 44u})
        for (uint32_t count : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 13u})
            cases.push_back({stride, stride >= 16 ? 4u : 0u, count, 0, 0});
    // 200000 * 12 is 2.4 million bytes, above the threshold of 1 << 20. Each extra vertex moves
    // the end-aligned destination by 12 bytes, so the four counts give addresses of 0, 4, 8 and 12
    // modulo 16.
    for (uint32_t stride : {12u, 32u})
        for (uint32_t count : {200000u, 200001u, 200002u, 200003u})
            cases.push_back({stride, 0, count, 0, 1u << 20});
    // One byte of slack moves the destination to an odd address, since the block itself has an
    // even size.
    cases.push_back({32, 8, 200000, 1, 1u << 20});
    cases.push_back({32, 4, 200003, 1, 0});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stride " << c.stride << ", offset " << c.channelOffset << ", " << c.count << " vertices, slack " << c.destSlack
                                        << ", streaming from " << c.streamingMinBytes);
        SetVertexConversionStreamingMinBytesForTests(c.streamingMinBytes);
        // A count of zero is handled apart because count - 1 would wrap to a huge unsigned number.
        const size_t sourceSize = c.count == 0 ? 1 : c.channelOffset + size_t(c.count - 1) * c.stride + 12;
        GuardedBytes source(sourceSize);
        for (size_t i = 0; i < sourceSize; ++i)
            source.Data()[i] = uint8_t(i * 7 + i / 251);
        const size_t destSize = size_t(c.count) * 12;
        GuardedBytes dest(destSize, c.destSlack);
        std::memset(dest.Data(), 0xCD, destSize + c.destSlack);
        ConvertStridedChannel(kShaderChannelVertex, {kChannelFormatFloat, 3}, source.Data(), c.stride, c.channelOffset, {kChannelFormatFloat, 3},
                              dest.Data(), c.count);
        // Put back to 0 before the checks, so the low threshold does not reach later cases or
        // tests.
        SetVertexConversionStreamingMinBytesForTests(0);
        size_t mismatches = 0;
        for (uint32_t v = 0; v < c.count; ++v)
            if (std::memcmp(dest.Data() + size_t(v) * 12, source.Data() + c.channelOffset + size_t(v) * c.stride, 12) != 0 && ++mismatches < 5)
                ADD_FAILURE() << "vertex " << v;
        EXPECT_EQ(mismatches, 0u);
        for (size_t i = destSize; i < destSize + c.destSlack; ++i)
            EXPECT_EQ(dest.Data()[i], 0xCD) << "written past the last vertex";
    }
}

TEST(MeshVertexConversion, HalfToFloatIsExact)
{
    for (uint32_t h = 0; h < 0x10000; ++h)
    {
        const float f = HalfToFloat(uint16_t(h));
        // Converting a NaN back forces bit 0x100 on, so a NaN half without that bit could not
        // return unchanged. All other patterns, both zeros and infinities included, must survive
        // the round trip.
        if (std::isnan(f))
            continue;
        ASSERT_EQ(FloatToHalf(f), h) << h;
    }
    // Fixes the absolute scale, since a round trip alone would also pass if both directions were
    // off in matching ways.
    EXPECT_EQ(HalfToFloat(1), std::ldexp(1.0f, -24));
}

TEST(MeshVertexConversion, RemapReordersAndReportsBadIndices)
{
    VertexData data;
    // The stride is 16: three position floats in bytes 0 to 11 and the colour in bytes 12 to 15.
    // The raw offsets below depend on this layout.
    data.Resize(3, kChannelMaskVertex | kChannelMaskColor, 0, kMeshConversionStreams, GetDefaultChannelFormats());
    for (uint32_t v = 0; v < 3; ++v)
    {
        float* p = reinterpret_cast<float*>(data.GetData() + v * 16);
        p[0] = float(v + 1);
        data.GetData()[v * 16 + 12] = uint8_t(10 + v);
    }
    LogCapture log;
    // Index 7 lies outside the three vertices. The vertex it should fill comes out zeroed, both in
    // x at byte 32 and in the colour at byte 44, while the other two are still remapped.
    const uint32_t indices[3] = {2, 0, 7};
    RemapVertexDataChannels(indices, 3, data);
    // One bad index gives two messages here, with two channels held in a single stream.
    EXPECT_EQ(log.Count("Index out of range in RemapVertexDataChannels()"), 2u);
    ASSERT_EQ(data.GetVertexCount(), 3u);
    EXPECT_EQ(reinterpret_cast<float*>(data.GetData())[0], 3.0f);
    EXPECT_EQ(reinterpret_cast<float*>(data.GetData() + 16)[0], 1.0f);
    EXPECT_EQ(reinterpret_cast<float*>(data.GetData() + 32)[0], 0.0f);
    EXPECT_EQ(data.GetData()[12], 12);
    EXPECT_EQ(data.GetData()[44], 0);
    data.Deallocate();
}

TEST(MeshVertexConversion, RemapMovesEveryStream)
{
    // Positions in stream 0, colours in stream 2: each vertex moves in both.
    const StreamMasks streams = {kChannelMaskVertex, 0, kChannelMaskColor, 0};
    VertexData data;
    data.Resize(3, kChannelMaskVertex | kChannelMaskColor, 0, streams, GetDefaultChannelFormats());
    for (uint32_t v = 0; v < 3; ++v)
    {
        const float x = float(v + 1);
        std::memcpy(data.GetChannelPointer(kShaderChannelVertex) + v * data.GetChannelStride(kShaderChannelVertex), &x, 4);
        data.GetChannelPointer(kShaderChannelColor)[v * data.GetChannelStride(kShaderChannelColor)] = uint8_t(10 + v);
    }
    // The second output needs old vertex 0, whose place the first output takes, so copying within
    // the block in index order would lose it. Expected x values are 3 and 1, colours 12 and 10.
    // The shorter index list also shrinks the vertex count from 3 to 2.
    const uint32_t indices[2] = {2, 0};
    RemapVertexDataChannels(indices, 2, data);
    ASSERT_EQ(data.GetVertexCount(), 2u);
    for (uint32_t v = 0; v < 2; ++v)
    {
        float x;
        std::memcpy(&x, data.GetChannelPointer(kShaderChannelVertex) + v * data.GetChannelStride(kShaderChannelVertex), 4);
        EXPECT_EQ(x, float(indices[v] + 1)) << v;
        EXPECT_EQ(data.GetChannelPointer(kShaderChannelColor)[v * data.GetChannelStride(kShaderChannelColor)], 10 + indices[v]) << v;
    }
    data.Deallocate();
}

TEST(MeshVertexConversion, DefaultsAndByteOrder)
{
    VertexData data;
    // The stride is 28: position at 0, normal at 12 and colour at 24.
    data.Resize(2, kChannelMaskVertex | kChannelMaskNormal | kChannelMaskColor, 0, kMeshConversionStreams, GetDefaultChannelFormats());
    std::memset(data.GetData(), 0x11, data.GetDataSize());
    // Fills one vertex starting at vertex 1. The colour default is 0xFF and the normal default 0;
    // the 0x11 background shows what the call left alone.
    FillVertexChannelDefaults(1, 1, kChannelMaskNormal | kChannelMaskColor, data);
    const uint8_t* second = data.GetData() + data.GetStream(0).stride;
    EXPECT_EQ(second[24], 0xFF);
    EXPECT_EQ(second[12], 0x00);
    EXPECT_EQ(second[0], 0x11) << "position not in the mask";
    EXPECT_EQ(data.GetData()[24], 0x11) << "first vertex untouched";

    for (uint32_t i = 0; i < 28; ++i)
        data.GetData()[i] = uint8_t(i);
    SwapVertexDataEndianness(data);
    // Each group of four bytes in the six floats is reversed, while the colour bytes 24 to 27 stay
    // in place because they are single-byte components.
    const uint8_t expected[28] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 19, 18, 17, 16, 23, 22, 21, 20, 24, 25, 26, 27};
    EXPECT_EQ(std::memcmp(data.GetData(), expected, 28), 0);
    data.Deallocate();
}
