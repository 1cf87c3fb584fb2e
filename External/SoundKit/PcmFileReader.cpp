// The kit's own reader of WAV and AIFF PCM files, and the bank container's directory.
#include "External/SoundKit/Decoders.h"

#include <cmath>
#include <cstring>

namespace SoundKit::Internal
{
namespace
{
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]); }

// The 80-bit extended float of AIFF's sample rate.
double Extended(const uint8_t* p)
{
    int exponent = ((p[0] & 0x7f) << 8) | p[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | p[2 + i];
    if (exponent == 0 && mantissa == 0)
        return 0.0;
    double value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) ? -value : value;
}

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

Result Fill(const uint8_t* data, size_t dataBytes, size_t claimedBytes, int channels, int rate, SoundFormat format, bool bigEndian,
    bool signed8, Decoded* out)
{
    if (channels < 1 || channels > 16 || rate < 1000 || rate > 384000 || format == SOUND_FORMAT_NONE)
    {
        LogError("Unsupported PCM layout: %d channels at %d Hz", channels, rate);
        return ERR_FORMAT;
    }
    if (claimedBytes > dataBytes)
        LogError("The sample data claims %zu bytes but the file holds %zu: playing the bytes present", claimedBytes, dataBytes);
    size_t frameBytes = size_t(BytesPerSample(format)) * size_t(channels);
    size_t frames = std::min(claimedBytes, dataBytes) / frameBytes;
    if (frames > 0xffffffffu / 2)
        return ERR_MEMORY;
    out->samples.resize(frames * size_t(channels));
    ConvertToFloat(data, format, bigEndian, frames * size_t(channels), out->samples.data());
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

bool ConvertToFloat(const uint8_t* in, SoundFormat format, bool bigEndian, size_t samples, float* out)
{
    switch (format)
    {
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
                std::memcpy(&value, &raw, sizeof(value));
                out[i] = std::isfinite(value) ? value : 0.0f;
            }
            return true;
        default: return false;
    }
}

Result DecodeWav(ByteRange bytes, Decoded* out)
{
    if (bytes.size < 12 || std::memcmp(bytes.data, "RIFF", 4) != 0 || std::memcmp(bytes.data + 8, "WAVE", 4) != 0)
        return ERR_FORMAT;
    size_t at = 12;
    int channels = 0, rate = 0, bits = 0;
    bool isFloat = false, haveFormat = false;
    while (at + 8 <= bytes.size)
    {
        const uint8_t* chunk = bytes.data + at;
        size_t size = Le32(chunk + 4);
        size_t left = bytes.size - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (size < 16 || size > left)
            {
                LogError("WAV format chunk of %zu bytes does not fit the file", size);
                return ERR_FILE_BAD;
            }
            uint16_t tag = Le16(chunk + 8);
            channels = Le16(chunk + 10);
            rate = int(Le32(chunk + 12));
            bits = Le16(chunk + 22);
            if (tag == 0xfffe && size >= 40)
                tag = Le16(chunk + 32);  // the extensible header's sub-format
            if (tag != 1 && tag != 3)
            {
                LogError("WAV sample encoding %u is not PCM", unsigned(tag));
                return ERR_FORMAT;
            }
            isFloat = tag == 3;
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
            {
                LogError("WAV data chunk comes before its format chunk");
                return ERR_FILE_BAD;
            }
            return Fill(chunk + 8, left, size, channels, rate, FormatFor(bits, isFloat), false, false, out);
        }
        if (size > left)
            break;
        at += 8 + size + (size & 1);
    }
    LogError("WAV file without sample data");
    return ERR_FILE_BAD;
}

Result DecodeAiff(ByteRange bytes, Decoded* out)
{
    if (bytes.size < 12 || std::memcmp(bytes.data, "FORM", 4) != 0 ||
        (std::memcmp(bytes.data + 8, "AIFF", 4) != 0 && std::memcmp(bytes.data + 8, "AIFC", 4) != 0))
        return ERR_FORMAT;
    size_t at = 12;
    int channels = 0, rate = 0, bits = 0;
    bool haveCommon = false, isFloat = false, littleEndian = false;
    while (at + 8 <= bytes.size)
    {
        const uint8_t* chunk = bytes.data + at;
        size_t size = Be32(chunk + 4);
        size_t left = bytes.size - at - 8;
        if (std::memcmp(chunk, "COMM", 4) == 0)
        {
            if (size < 18 || size > left)
            {
                LogError("AIFF common chunk of %zu bytes does not fit the file", size);
                return ERR_FILE_BAD;
            }
            channels = Be16(chunk + 8);
            bits = Be16(chunk + 14);
            double extended = Extended(chunk + 16);
            rate = extended > 0.0 && extended < 1e6 ? int(extended) : 0;
            if (size >= 22)
            {
                const uint8_t* compression = chunk + 26;
                if (std::memcmp(compression, "fl32", 4) == 0 || std::memcmp(compression, "FL32", 4) == 0)
                    isFloat = true;
                else if (std::memcmp(compression, "sowt", 4) == 0)
                    littleEndian = true;
                else if (std::memcmp(compression, "NONE", 4) != 0)
                {
                    LogError("AIFF compression '%.4s' is not supported", reinterpret_cast<const char*>(compression));
                    return ERR_FORMAT;
                }
            }
            haveCommon = true;
        }
        else if (std::memcmp(chunk, "SSND", 4) == 0)
        {
            if (!haveCommon || left < 8)
            {
                LogError("AIFF sound chunk without its common chunk");
                return ERR_FILE_BAD;
            }
            size_t offset = Be32(chunk + 8);
            if (offset > left - 8 || size < 8)
                return ERR_FILE_BAD;
            return Fill(chunk + 16 + offset, left - 8 - offset, size - 8 - std::min(offset, size - 8), channels, rate,
                FormatFor(bits, isFloat), !littleEndian, true, out);
        }
        if (size > left)
            break;
        at += 8 + size + (size & 1);
    }
    LogError("AIFF file without sample data");
    return ERR_FILE_BAD;
}

bool IsBank(ByteRange bytes)
{
    return bytes.size >= 4 && std::memcmp(bytes.data, "SKBK", 4) == 0;
}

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
    if (count == 0 || count > (bytes.size - 12) / 8)
    {
        LogError("Sound bank claims %u sub-sounds, more than its %zu bytes can hold", count, bytes.size);
        return ERR_FILE_BAD;
    }
    entries->resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        BankEntry& entry = (*entries)[i];
        entry.offset = Le32(bytes.data + 12 + 8 * size_t(i));
        entry.size = Le32(bytes.data + 16 + 8 * size_t(i));
        if (entry.offset > bytes.size || entry.size > bytes.size - entry.offset)
        {
            LogError("Sound bank sub-sound %u lies outside the bank", i);
            return ERR_FILE_BAD;
        }
    }
    return OK;
}
}
