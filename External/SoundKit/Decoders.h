#pragma once
// Decoders: each turns a sound's bytes into interleaved float frames.
#include "External/SoundKit/KitInternal.h"

namespace SoundKit::Internal
{
struct Decoded
{
    Vec<float> samples;
    int channels = 0;
    int sampleRate = 0;
    uint32_t frames = 0;
    SoundFormat format = SOUND_FORMAT_PCMFLOAT;
    int bits = 32;
};

struct ByteRange
{
    const uint8_t* data;
    size_t size;
};

// ERR_FORMAT when the bytes are not of the decoder's kind; ERR_FILE_BAD when they are but broken.
Result DecodeWav(ByteRange bytes, Decoded* out);
Result DecodeAiff(ByteRange bytes, Decoded* out);
Result DecodeVorbis(ByteRange bytes, Decoded* out);
Result DecodeFlac(ByteRange bytes, Decoded* out);
Result DecodeMpeg(ByteRange bytes, Decoded* out);
Result DecodeModule(ByteRange bytes, int sampleRate, Decoded* out);

// Converts `frames` x `channels` samples of `format` to float.
bool ConvertToFloat(const uint8_t* in, SoundFormat format, bool bigEndian, size_t samples, float* out);
int BytesPerSample(SoundFormat format);

// The bank container: "SKBK", version 1, a count, then per sub-sound its offset and size within
// the bank (little-endian 32-bit values), each sub-sound's bytes a sound file of its own.
struct BankEntry
{
    uint32_t offset;
    uint32_t size;
};
bool IsBank(ByteRange bytes);
Result ReadBankDirectory(ByteRange bytes, Vec<BankEntry>* entries);
}
