/*
 * Converts float samples to and from packed integer or float samples in a byte buffer.
 * StorePcmValues and LoadPcmValues both take the size of one value from PcmBytesPerValue, turn the
 * byte count into a count of whole values and hand the loop to a template chosen by byte width.
 * Both directions scale by the same power of two, so an integer code that is loaded and stored
 * again comes back unchanged. No state is kept between calls.
 */
#include "Modules/Audio/sound/SoundPcmConversion.h"

#include <bit>
#include <cstring>

using namespace SoundKit;

namespace
{
// x × 2^(bits-1), truncated toward zero and held within the format's codes.
int32_t ToCode(float x, float scale, int32_t lowest, int32_t highest)
{
    const float scaled = x * scale;
    // Only NaN differs from itself. It would fail both range tests below and reach the integer
    // cast, which is undefined for it.
    if (scaled != scaled)
        return 0;
    if (scaled <= float(lowest))
        return lowest;
    // In PCM16 a value of 1.0 scales to 32768, one above the highest code, and is held at 32767;
    // 0.5 gives 16384.
    if (scaled >= float(highest))
        return highest;
    return int32_t(scaled);
}

template<int kBytes>
void StoreCodes(const float* values, uint8_t* out, size_t count)
{
    constexpr int32_t kHighest = (1 << (8 * kBytes - 1)) - 1;
    constexpr float kScale = float(kHighest) + 1.0f;
    for (size_t i = 0; i < count; ++i, out += kBytes)
    {
        // The unsigned copy keeps the two's complement bits, so the shifts write the low byte
        // first on any host: -2 in PCM24 becomes FE FF FF.
        const uint32_t code = uint32_t(ToCode(values[i], kScale, -kHighest - 1, kHighest));
        for (int b = 0; b < kBytes; ++b)
            out[b] = uint8_t(code >> (8 * b));
    }
}

template<int kBytes>
void LoadCodes(const uint8_t* in, float* values, size_t count)
{
    constexpr float kStep = 1.0f / float(1u << (8 * kBytes - 1));
    if constexpr (kBytes == 2 && std::endian::native == std::endian::little)
    {
        // Whole 16-bit loads: the loop vectorises, where byte assembly does not.
        for (size_t i = 0; i < count; ++i)
        {
            int16_t code;
            std::memcpy(&code, in + 2 * i, sizeof(code));
            values[i] = float(code) * kStep;
        }
        return;
    }
    // For three bytes the shift is 8: FE FF FF assembles to 0x00FFFFFE, moves up to 0xFFFFFE00 and
    // comes back down as -2.
    constexpr int kShift = 32 - 8 * kBytes;
    for (size_t i = 0; i < count; ++i, in += kBytes)
    {
        uint32_t code = 0;
        for (int b = 0; b < kBytes; ++b)
            code |= uint32_t(in[b]) << (8 * b);
        // Shifting the top byte's sign bit into bit 31 and back extends the sign.
        values[i] = float(int32_t(code << kShift) >> kShift) * kStep;
    }
}
} // namespace

uint32_t PcmBytesPerValue(SoundFormat format)
{
    switch (format)
    {
        case SOUND_FORMAT_PCM8: return 1;
        case SOUND_FORMAT_PCM16: return 2;
        case SOUND_FORMAT_PCM24: return 3;
        case SOUND_FORMAT_PCMFLOAT: return 4;
        default: return 0;
    }
}

size_t StorePcmValues(SoundFormat format, const float* values, void* out, size_t bytes)
{
    const uint32_t size = PcmBytesPerValue(format);
    if (size == 0 || !out)
        return 0;
    // The division drops a partial value at the end: 7 bytes of PCM16 take 3 values and the last
    // byte stays untouched.
    const size_t count = bytes / size;
    uint8_t* target = static_cast<uint8_t*>(out);
    switch (format)
    {
        case SOUND_FORMAT_PCM8: StoreCodes<1>(values, target, count); break;
        case SOUND_FORMAT_PCM16: StoreCodes<2>(values, target, count); break;
        case SOUND_FORMAT_PCM24: StoreCodes<3>(values, target, count); break;
        // Only PCMFLOAT gets here, because formats of size 0 have already returned.
        default: std::memcpy(target, values, count * sizeof(float)); break;
    }
    return count;
}

size_t LoadPcmValues(SoundFormat format, const void* in, size_t bytes, float* values)
{
    const uint32_t size = PcmBytesPerValue(format);
    if (size == 0 || !in)
        return 0;
    const size_t count = bytes / size;
    const uint8_t* source = static_cast<const uint8_t*>(in);
    switch (format)
    {
        case SOUND_FORMAT_PCM8: LoadCodes<1>(source, values, count); break;
        case SOUND_FORMAT_PCM16: LoadCodes<2>(source, values, count); break;
        case SOUND_FORMAT_PCM24: LoadCodes<3>(source, values, count); break;
        default: std::memcpy(values, source, count * sizeof(float)); break;
    }
    return count;
}
