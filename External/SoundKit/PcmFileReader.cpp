// The kit's own reader of WAV and AIFF PCM files, and the bank container's directory.
#include "External/SoundKit/Decoders.h"

#include <cmath>
#include <cstring>

namespace SoundKit::Internal
{
namespace
{
// The bytes are joined by shifts, so the result does not depend on the host's byte order and `p`
// needs no alignment. The caller must have checked that the bytes exist.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]); }

// The 80-bit extended float of AIFF's sample rate.
double Extended(const uint8_t* p)
{
    // The top bit of the first byte is the sign, so it is masked off here and applied at the end.
    int exponent = ((p[0] & 0x7f) << 8) | p[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | p[2 + i];
    if (exponent == 0 && mantissa == 0)
        return 0.0;
    // The mantissa carries its integer bit explicitly, hence the extra 63. For 48000 Hz the bytes
    // are 40 0E BB 80 and zeros: the exponent is 16398, the mantissa 48000 * 2^48, and the scale
    // 2^(16398 - 16383 - 63) = 2^-48 gives 48000.
    double value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) ? -value : value;
}

// A depth without a matching format, such as 12-bit integers or 64-bit floats, becomes
// SOUND_FORMAT_NONE, which Fill refuses.
SoundFormat FormatFor(int bits, bool isFloat)
{
    if (isFloat)
        return bits == 32 ? SOUND_FORMAT_PCMFLOAT : SOUND_FORMAT_NONE;
    switch (bits)
    {
        case 8: return SOUND_FORMAT_PCM8;
        case 16: return SOUND_FORMAT_PCM16;
        case 24: return SOUND_FORMAT_PCM24;
        case 32: return SOUND_FORMAT_PCM32;
        default: return SOUND_FORMAT_NONE;
    }
}

// Converts the samples into `out`, taking the smaller of the claimed and the present byte counts
// and dropping a partial last frame. 16-bit stereo that claims 1000 bytes with 402 present has
// 4-byte frames, so 100 frames are kept and 2 bytes ignored.
Result Fill(const uint8_t* data, size_t dataBytes, size_t claimedBytes, int channels, int rate, SoundFormat format, bool bigEndian,
    bool signed8, Decoded* out)
{
    // Refusing SOUND_FORMAT_NONE and zero channels here also keeps `frameBytes` above zero for the
    // division below.
    if (channels < 1 || channels > 16 || rate < 1000 || rate > 384000 || format == SOUND_FORMAT_NONE)
    {
        LogError("Unsupported PCM layout: %d channels at %d Hz", channels, rate);
        return ERR_FORMAT;
    }
    if (claimedBytes > dataBytes)
        LogError("The sample data claims %zu bytes but the file holds %zu: playing the bytes present", claimedBytes, dataBytes);
    size_t frameBytes = size_t(BytesPerSample(format)) * size_t(channels);
    size_t frames = std::min(claimedBytes, dataBytes) / frameBytes;
    // Keeps the count well within the uint32_t that `out->frames` is set from.
    if (frames > 0xffffffffu / 2)
        return ERR_MEMORY;
    out->samples.resize(frames * size_t(channels));
    ConvertToFloat(data, format, bigEndian, frames * size_t(channels), out->samples.data());
    // ConvertToFloat reads 8-bit data as unsigned, so its result is overwritten here. Byte 0x40
    // came out as (64 - 128) / 128 = -0.5 and becomes 64 / 128 = 0.5.
    if (format == SOUND_FORMAT_PCM8 && signed8)
        for (size_t i = 0; i < frames * size_t(channels); ++i)  // AIFF's 8-bit samples are signed
            out->samples[i] = float(int8_t(data[i])) / 128.0f;
    out->channels = channels;
    out->sampleRate = rate;
    out->frames = uint32_t(frames);
    out->format = format;
    out->bits = BytesPerSample(format) * 8;
    return OK;
}
}

// Zero marks a format without a fixed sample width; callers must rule it out before dividing by
// the result.
int BytesPerSample(SoundFormat format)
{
    switch (format)
    {
        case SOUND_FORMAT_PCM8: return 1;
        case SOUND_FORMAT_PCM16: return 2;
        case SOUND_FORMAT_PCM24: return 3;
        case SOUND_FORMAT_PCM32:
        case SOUND_FORMAT_PCMFLOAT: return 4;
        default: return 0;
    }
}

// `samples` counts single values, not frames: `in` must hold that many times
// BytesPerSample(format) bytes and `out` that many floats. Integers are divided by half their
// range, so the lowest value becomes -1. An unsupported format answers false and leaves `out`
// untouched.
bool ConvertToFloat(const uint8_t* in, SoundFormat format, bool bigEndian, size_t samples, float* out)
{
    switch (format)
    {
        // Unsigned with its middle at 128: byte 0 gives -1, 128 gives 0 and 255 gives about 0.992.
        case SOUND_FORMAT_PCM8:
            for (size_t i = 0; i < samples; ++i)
                out[i] = float(int(in[i]) - 128) / 128.0f;
            return true;
        case SOUND_FORMAT_PCM16:
            for (size_t i = 0; i < samples; ++i)
                out[i] = float(int16_t(bigEndian ? Be16(in + 2 * i) : Le16(in + 2 * i))) / 32768.0f;
            return true;
        case SOUND_FORMAT_PCM24:
            for (size_t i = 0; i < samples; ++i)
            {
                const uint8_t* p = in + 3 * i;
                // The three bytes go to the top of the word so that the sample's sign bit becomes
                // the word's; the shift right by 8 then extends the sign. Little-endian FF FF FF
                // becomes 0xFFFFFF00, which is -256, and then -1.
                uint32_t raw = bigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8)
                                         : (uint32_t(p[2]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[0]) << 8);
                out[i] = float(int32_t(raw) >> 8) / 8388608.0f;
            }
            return true;
        case SOUND_FORMAT_PCM32:
            for (size_t i = 0; i < samples; ++i)
                out[i] = float(double(int32_t(bigEndian ? Be32(in + 4 * i) : Le32(in + 4 * i))) / 2147483648.0);
            return true;
        case SOUND_FORMAT_PCMFLOAT:
            for (size_t i = 0; i < samples; ++i)
            {
                uint32_t raw = bigEndian ? Be32(in + 4 * i) : Le32(in + 4 * i);
                float value;
                // Copies the bit pattern, since the word already holds the float's encoding; a
                // cast would convert the number instead.
                std::memcpy(&value, &raw, sizeof(value));
                // A NaN would spread through every sum it enters, so non-finite samples become
                // silence. Finite values beyond 1 are kept as they are.
                out[i] = std::isfinite(value) ? value : 0.0f;
            }
            return true;
        default: return false;
    }
}

namespace
{
// One chunk of a RIFF or IFF file: its declared size may exceed the bytes left after its header.
struct Chunk
{
    // Four characters without a terminator, pointing into the file's bytes: compare them with
    // memcmp.
    const uint8_t* id;
    const uint8_t* body;
    size_t size;
    // The bytes really present from `body` to the end of the file; reads must be bounded by this
    // as well as by `size`.
    size_t left;
};

// Visits the chunks after the 12-byte file header until the visitor answers true (then true) or
// the chunks run out (false). A chunk that claims more bytes than are left is the last one.
template <class Visit>
bool ForEachChunk(ByteRange bytes, bool bigEndian, Visit visit)
{
    // The loop condition guarantees a whole 8-byte chunk header, so the subtraction that gives
    // `left` cannot wrap.
    size_t at = 12;
    while (at + 8 <= bytes.size)
    {
        const uint8_t* header = bytes.data + at;
        Chunk chunk{header, header + 8, bigEndian ? Be32(header + 4) : Le32(header + 4), bytes.size - at - 8};
        if (visit(chunk))
            return true;
        if (chunk.size > chunk.left)
            break;
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a 5-byte chunk
        // at 12 puts the next one at 12 + 8 + 5 + 1 = 26.
        at += 8 + chunk.size + (chunk.size & 1);
    }
    return false;
}
}

Result DecodeWav(ByteRange bytes, Decoded* out)
{
    if (bytes.size < 12 || std::memcmp(bytes.data, "RIFF", 4) != 0 || std::memcmp(bytes.data + 8, "WAVE", 4) != 0)
        return ERR_FORMAT;
    int channels = 0, rate = 0, bits = 0;
    bool isFloat = false, haveFormat = false;
    // The visitor stops the walk by answering true, so any stop that sets no result of its own
    // reports a bad file.
    Result result = ERR_FILE_BAD;
    bool finished = ForEachChunk(bytes, false, [&](const Chunk& chunk) {
        if (std::memcmp(chunk.id, "fmt ", 4) == 0)
        {
            if (chunk.size < 16 || chunk.size > chunk.left)
            {
                LogError("WAV format chunk of %zu bytes does not fit the file", chunk.size);
                return true;
            }
            uint16_t tag = Le16(chunk.body);
            channels = Le16(chunk.body + 2);
            // A rate too large for an int turns negative here and is refused by Fill.
            rate = int(Le32(chunk.body + 4));
            bits = Le16(chunk.body + 14);
            // The sub-format is a 16-byte GUID at offset 24, hence the 40 bytes, and its first two
            // bytes hold the ordinary tag. In a shorter chunk the tag stays 0xfffe and is refused
            // below.
            if (tag == 0xfffe && chunk.size >= 40)
                tag = Le16(chunk.body + 24);  // the extensible header's sub-format
            // Tag 1 is integer PCM and 3 is IEEE float.
            if (tag != 1 && tag != 3)
            {
                LogError("WAV sample encoding %u is not PCM", unsigned(tag));
                result = ERR_FORMAT;
                return true;
            }
            isFloat = tag == 3;
            haveFormat = true;
            return false;
        }
        if (std::memcmp(chunk.id, "data", 4) != 0)
            return false;
        if (!haveFormat)
            LogError("WAV data chunk comes before its format chunk");
        else
            result = Fill(chunk.body, chunk.left, chunk.size, channels, rate, FormatFor(bits, isFloat), false, false, out);
        // The walk ends at the first data chunk, whether or not it could be used.
        return true;
    });
    if (!finished)
        LogError("WAV file without sample data");
    return result;
}

Result DecodeAiff(ByteRange bytes, Decoded* out)
{
    if (bytes.size < 12 || std::memcmp(bytes.data, "FORM", 4) != 0 ||
        (std::memcmp(bytes.data + 8, "AIFF", 4) != 0 && std::memcmp(bytes.data + 8, "AIFC", 4) != 0))
        return ERR_FORMAT;
    int channels = 0, rate = 0, bits = 0;
    bool haveCommon = false, isFloat = false, littleEndian = false;
    Result result = ERR_FILE_BAD;
    bool finished = ForEachChunk(bytes, true, [&](const Chunk& chunk) {
        if (std::memcmp(chunk.id, "COMM", 4) == 0)
        {
            // The 18 bytes are the channel count (2), frame count (4), sample bits (2) and
            // extended rate (10). The frame count is not read, as Fill derives it from the sound
            // chunk's size.
            if (chunk.size < 18 || chunk.size > chunk.left)
            {
                LogError("AIFF common chunk of %zu bytes does not fit the file", chunk.size);
                return true;
            }
            channels = Be16(chunk.body);
            bits = Be16(chunk.body + 6);
            double extended = Extended(chunk.body + 8);
            // The range is tested before the cast because converting a double that does not fit an
            // int is undefined; the 0 used instead is refused by Fill.
            rate = extended > 0.0 && extended < 1e6 ? int(extended) : 0;
            // Only the longer AIFC form of this chunk has a compression type; without one the
            // samples are big-endian integers.
            if (chunk.size >= 22)
            {
                const uint8_t* compression = chunk.body + 18;
                if (std::memcmp(compression, "fl32", 4) == 0 || std::memcmp(compression, "FL32", 4) == 0)
                    isFloat = true;
                else if (std::memcmp(compression, "sowt", 4) == 0)
                    littleEndian = true;
                else if (std::memcmp(compression, "NONE", 4) != 0)
                {
                    LogError("AIFF compression '%.4s' is not supported", reinterpret_cast<const char*>(compression));
                    result = ERR_FORMAT;
                    return true;
                }
            }
            haveCommon = true;
            return false;
        }
        if (std::memcmp(chunk.id, "SSND", 4) != 0)
            return false;
        // The sound chunk starts with 8 bytes of its own, an offset and a block size. Both sizes
        // are checked because both have 8 subtracted below and would wrap.
        if (!haveCommon || chunk.left < 8 || chunk.size < 8)
        {
            LogError("AIFF sound chunk without its common chunk");
            return true;
        }
        size_t offset = Be32(chunk.body);
        // The offset must lie within the claimed and the present bytes: with size 108, left 50 and
        // offset 60, 60 exceeds 42 and the file is reported bad.
        if (offset > chunk.left - 8 || offset > chunk.size - 8)
            return true;
        result = Fill(chunk.body + 8 + offset, chunk.left - 8 - offset, chunk.size - 8 - offset, channels, rate,
            FormatFor(bits, isFloat), !littleEndian, true, out);
        return true;
    });
    if (!finished)
        LogError("AIFF file without sample data");
    return result;
}

bool IsBank(ByteRange bytes)
{
    return bytes.size >= 4 && std::memcmp(bytes.data, "SKBK", 4) == 0;
}

// The header is the 4-byte mark, a version and a count, followed by 8 bytes per entry. On failure
// `entries` may be partly filled and must not be used.
Result ReadBankDirectory(ByteRange bytes, Vec<BankEntry>* entries)
{
    if (!IsBank(bytes))
        return ERR_FORMAT;
    if (bytes.size < 12 || Le32(bytes.data + 4) != 1)
    {
        LogError("Sound bank header is truncated or of an unknown version");
        return ERR_FILE_BAD;
    }
    uint32_t count = Le32(bytes.data + 8);
    // Bounds the count by the file's size before the resize: a bank of 100 bytes can list at most
    // (100 - 12) / 8 = 11 entries.
    if (count == 0 || count > (bytes.size - 12) / 8)
    {
        LogError("Sound bank claims %u sub-sounds, more than its %zu bytes can hold", count, bytes.size);
        return ERR_FILE_BAD;
    }
    entries->resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        BankEntry& entry = (*entries)[i];
        // Entry `i` has its offset at 12 + 8i and its size at 16 + 8i, so entry 2 is read from 28
        // and 32.
        entry.offset = Le32(bytes.data + 12 + 8 * size_t(i));
        entry.size = Le32(bytes.data + 16 + 8 * size_t(i));
        // The size is compared with what remains after the offset, because adding the two could
        // overflow.
        if (entry.offset > bytes.size || entry.size > bytes.size - entry.offset)
        {
            LogError("Sound bank sub-sound %u lies outside the bank", i);
            return ERR_FILE_BAD;
        }
    }
    return OK;
}
}
