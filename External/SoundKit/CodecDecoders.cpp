// Compressed formats through Debian's libraries, each reading the sound's bytes from memory.
#include "External/SoundKit/Decoders.h"

#include <FLAC/stream_decoder.h>
#include <algorithm>
#include <cstring>
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>
#include "Runtime/Core/Utilities/BoundedByteReader.h"

namespace SoundKit::Internal
{
namespace
{
// A decoded sound is held whole, so what its bytes may claim is bounded: any sound may hold 2^24
// samples (64 MiB of floats, about three minutes of 48 kHz stereo), a larger one 64 samples per
// byte of its source, and none more than 2^28 samples (1 GiB). A sound that states a longer
// length is refused with one error before anything is decoded; one that states none stops
// decoding at the bound, with the same error.
constexpr size_t kMaxSamples = size_t(1) << 28;
constexpr size_t kSamplesForAnySource = size_t(1) << 24;
constexpr size_t kSamplesPerSourceByte = 64;

size_t HeldSampleBudget(size_t sourceBytes)
{
    const size_t bySize = sourceBytes > kMaxSamples / kSamplesPerSourceByte ? kMaxSamples : sourceBytes * kSamplesPerSourceByte;
    return std::min(kMaxSamples, std::max(kSamplesForAnySource, bySize));
}

// False, with the error, for a sound whose stated length (frames x channels) is past the budget.
bool StatedLengthFits(const char* kind, double frames, int channels, size_t sourceBytes)
{
    const size_t budget = HeldSampleBudget(sourceBytes);
    const double samples = frames * double(channels);
    if (samples >= 0.0 && samples <= double(budget))
        return true;
    LogError("The %s sound of %zu bytes states %.0f samples; at most %zu are held for it, so it is refused", kind, sourceBytes, samples, budget);
    return false;
}

// The sound's bytes as the codec libraries pull them: as much of a request as the sound still holds.
using SourceReader = BoundedByteReader<false>;

SourceReader ReaderOver(ByteRange bytes)
{
    return SourceReader(bytes.data, bytes.data + bytes.size);
}

size_t TakeFromSource(SourceReader& reader, void* buffer, size_t wanted)
{
    const size_t take = size_t(std::min<uint64_t>(wanted, reader.Left()));
    reader.ReadBytes(buffer, take);
    return take;
}

size_t VorbisRead(void* buffer, size_t size, size_t count, void* source)
{
    const size_t take = TakeFromSource(*static_cast<SourceReader*>(source), buffer, size * count);
    return size ? take / size : 0;
}

int VorbisSeek(void* source, ogg_int64_t offset, int whence)
{
    SourceReader* reader = static_cast<SourceReader*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(reader->Offset()) : ogg_int64_t(reader->Size());
    ogg_int64_t target = base + offset;
    if (target < 0 || !reader->Seek(uint64_t(target)))
        return -1;
    return 0;
}

long VorbisTell(void* source) { return long(static_cast<SourceReader*>(source)->Offset()); }

bool SameLayout(const vorbis_info* link, int channels, int sampleRate)
{
    return link != nullptr && link->channels == channels && link->rate == long(sampleRate);
}

// Decoding stops at the sound's budget (see HeldSampleBudget).
bool Append(Decoded* out, const float* samples, size_t count, size_t budget)
{
    if (out->samples.size() + count > budget)
    {
        LogError("The sound decodes to more than the %zu samples held for its bytes, so it is refused", budget);
        return false;
    }
    out->samples.insert(out->samples.end(), samples, samples + count);
    return true;
}
}

Result DecodeVorbis(ByteRange bytes, Decoded* out)
{
    if (bytes.size < 4 || std::memcmp(bytes.data, "OggS", 4) != 0)
        return ERR_FORMAT;
    SourceReader reader = ReaderOver(bytes);
    OggVorbis_File file;
    ov_callbacks callbacks{VorbisRead, VorbisSeek, nullptr, VorbisTell};
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0)
    {
        LogError("The Ogg stream holds no readable Vorbis audio");
        return ERR_FORMAT;
    }
    // Opening a chained stream reads ahead through its links and leaves the decoder in the last
    // one; the sound starts at the first link.
    if (ov_streams(&file) > 1 && ov_raw_seek(&file, 0) != 0)
        LogError("The chained Ogg stream cannot go back to its first link");
    vorbis_info* info = ov_info(&file, 0);
    out->channels = info ? info->channels : 0;
    out->sampleRate = info ? int(info->rate) : 0;
    Result result = out->channels > 0 && out->channels <= 16 ? OK : ERR_FORMAT;
    const size_t budget = HeldSampleBudget(bytes.size);
    // The stream's stated length (every link's) is known before anything is decoded.
    const ogg_int64_t statedFrames = ov_pcm_total(&file, -1);
    if (result == OK && statedFrames > 0 && !StatedLengthFits("Vorbis", double(statedFrames), out->channels, bytes.size))
        result = ERR_MEMORY;
    Vec<float> frame;
    while (result == OK)
    {
        float** pcm = nullptr;
        int section = 0;
        long got = ov_read_float(&file, &pcm, 4096, &section);
        if (got == 0)
            break;
        if (got < 0)
        {
            if (got == OV_HOLE)
                continue;
            LogError("Vorbis stream is corrupt (%ld); keeping the audio decoded so far", got);
            break;
        }
        // A chained stream may change its layout from one link to the next; the sound has the
        // first link's, so a link laid out otherwise ends it (its pcm has other channels).
        if (!SameLayout(ov_info(&file, section), out->channels, out->sampleRate))
        {
            LogError("The Vorbis stream changes its channels or rate at link %d; keeping the audio decoded before it", section);
            break;
        }
        frame.resize(size_t(got) * size_t(out->channels));
        for (long i = 0; i < got; ++i)
            for (int c = 0; c < out->channels; ++c)
                frame[size_t(i) * size_t(out->channels) + size_t(c)] = pcm[c][i];
        if (!Append(out, frame.data(), frame.size(), budget))
            result = ERR_MEMORY;
    }
    ov_clear(&file);
    if (result == OK)
    {
        out->frames = uint32_t(out->samples.size() / size_t(out->channels));
        out->format = SOUND_FORMAT_PCMFLOAT;
        out->bits = 32;
    }
    return result;
}

namespace
{
struct FlacContext
{
    SourceReader reader;
    Decoded* out;
    bool failed;
    int bits;
    size_t budget;
};

FLAC__StreamDecoderReadStatus FlacRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    FlacContext* context = static_cast<FlacContext*>(data);
    const size_t take = TakeFromSource(context->reader, buffer, *bytes);
    *bytes = take;
    return take == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus FlacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* data)
{
    FlacContext* context = static_cast<FlacContext*>(data);
    Decoded* out = context->out;
    int channels = int(frame->header.channels);
    if (out->channels == 0)
    {
        out->channels = channels;
        out->sampleRate = int(frame->header.sample_rate);
        context->bits = int(frame->header.bits_per_sample);
    }
    if (channels != out->channels || context->bits < 4 || context->bits > 32)
    {
        context->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    double scale = 1.0 / double(uint64_t(1) << (context->bits - 1));
    size_t base = out->samples.size();
    size_t count = size_t(frame->header.blocksize) * size_t(channels);
    if (base + count > context->budget)
    {
        LogError("The sound decodes to more than the %zu samples held for its bytes, so it is refused", context->budget);
        context->failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    out->samples.resize(base + count);
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
        for (int c = 0; c < channels; ++c)
            out->samples[base + size_t(i) * size_t(channels) + size_t(c)] = float(double(buffer[c][i]) * scale);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void*)
{
    LogError("FLAC stream error: %s", FLAC__StreamDecoderErrorStatusString[status]);
}
}

Result DecodeFlac(ByteRange bytes, Decoded* out)
{
    if (bytes.size < 4 || std::memcmp(bytes.data, "fLaC", 4) != 0)
        return ERR_FORMAT;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (!decoder)
        return ERR_MEMORY;
    FlacContext context{ReaderOver(bytes), out, false, 0, HeldSampleBudget(bytes.size)};
    Result result = ERR_FILE_BAD;
    if (FLAC__stream_decoder_init_stream(decoder, FlacRead, nullptr, nullptr, nullptr, nullptr, FlacWrite, nullptr, FlacError, &context) ==
        FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        // The stream information states the length (0: unknown) before any frame is decoded.
        bool finished = FLAC__stream_decoder_process_until_end_of_metadata(decoder);
        const FLAC__uint64 statedFrames = FLAC__stream_decoder_get_total_samples(decoder);
        const unsigned statedChannels = FLAC__stream_decoder_get_channels(decoder);
        if (finished && statedFrames > 0 && !StatedLengthFits("FLAC", double(statedFrames), int(std::max(statedChannels, 1u)), bytes.size))
        {
            context.failed = true;
            finished = false;
        }
        else
            finished = FLAC__stream_decoder_process_until_end_of_stream(decoder);
        if (!context.failed && out->channels > 0 && (finished || !out->samples.empty()))
            result = OK;
        FLAC__stream_decoder_finish(decoder);
    }
    FLAC__stream_decoder_delete(decoder);
    if (result == OK)
    {
        out->frames = uint32_t(out->samples.size() / size_t(out->channels));
        out->format = context.bits <= 8 ? SOUND_FORMAT_PCM8 : context.bits <= 16 ? SOUND_FORMAT_PCM16 : context.bits <= 24 ? SOUND_FORMAT_PCM24 : SOUND_FORMAT_PCM32;
        out->bits = context.bits;
    }
    else
        LogError("The FLAC stream could not be decoded");
    return result;
}

Result DecodeMpeg(ByteRange bytes, Decoded* out)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle)
        return ERR_MEMORY;
    // Gapless: the encoder's delay and padding are cut, so the sound has its source's length.
    mpg123_param(handle, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
    mpg123_format_none(handle);
    static const long kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (long rate : kRates)
        mpg123_format(handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    Result result = ERR_FORMAT;
    if (mpg123_open_feed(handle) == MPG123_OK && mpg123_feed(handle, bytes.data, bytes.size) == MPG123_OK)
    {
        // The whole sound is fed at once, so the decoder knows its true end for gapless trimming.
        mpg123_set_filesize(handle, off_t(bytes.size));
        const size_t budget = HeldSampleBudget(bytes.size);
        unsigned char buffer[16384];
        for (;;)
        {
            size_t done = 0;
            int status = mpg123_read(handle, buffer, sizeof(buffer), &done);
            if (status == MPG123_NEW_FORMAT)
            {
                long rate;
                int channels, encoding;
                mpg123_getformat(handle, &rate, &channels, &encoding);
                if (out->channels != 0 && out->channels != channels)
                    break;
                out->channels = channels;
                out->sampleRate = int(rate);
                result = OK;
                continue;
            }
            if (done > 0 && out->channels > 0 && !Append(out, reinterpret_cast<const float*>(buffer), done / sizeof(float), budget))
            {
                result = ERR_MEMORY;
                break;
            }
            if (status == MPG123_NEED_MORE || status == MPG123_DONE)
                break;
            if (status != MPG123_OK)
            {
                if (out->samples.empty())
                    result = ERR_FORMAT;
                break;
            }
        }
    }
    mpg123_delete(handle);
    if (result == OK && (out->channels <= 0 || out->samples.empty()))
        result = ERR_FORMAT;
    if (result == OK)
    {
        out->frames = uint32_t(out->samples.size() / size_t(out->channels));
        out->format = SOUND_FORMAT_PCM16;
        out->bits = 16;
    }
    return result;
}

Result DecodeModule(ByteRange bytes, int sampleRate, Decoded* out)
{
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data, bytes.size, openmpt_log_func_silent, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!module)
        return ERR_FORMAT;
    // A module plays through once. It states its own length, so one longer than its budget is
    // refused before a single frame is rendered.
    openmpt_module_set_repeat_count(module, 0);
    const double seconds = openmpt_module_get_duration_seconds(module);
    if (!(seconds >= 0.0) || !StatedLengthFits("tracker module", seconds * double(sampleRate), 2, bytes.size))
    {
        openmpt_module_destroy(module);
        return ERR_MEMORY;
    }
    const size_t budget = HeldSampleBudget(bytes.size);
    out->channels = 2;
    out->sampleRate = sampleRate;
    float buffer[2 * 4096];
    Result result = OK;
    for (;;)
    {
        size_t got = openmpt_module_read_interleaved_float_stereo(module, int32_t(sampleRate), 4096, buffer);
        if (got == 0)
            break;
        if (!Append(out, buffer, got * 2, budget))
        {
            result = ERR_MEMORY;
            break;
        }
    }
    openmpt_module_destroy(module);
    if (result == OK)
    {
        out->frames = uint32_t(out->samples.size() / 2);
        out->format = SOUND_FORMAT_PCMFLOAT;
        out->bits = 32;
    }
    return result;
}
}
