// libFuzzer target: a WebM file from memory opened by the reader, then a walk over its frames
// into planes and RGBA with the audio taken after each, a seek, a skip and a rewind. Whatever the
// bytes, the reader may not read past them, allocate by an unchecked size or feed a NaN to an
// integer conversion. Seeds: the test fixtures made by ffmpeg (make_webm_fixtures.py --seeds).
#include <cstdint>
#include "Modules/Video/Media/VideoMediaDescription.h"
#include "Modules/Video/Media/WebMMediaReader.h"
#include "Runtime/Image/ImageReference.h"

namespace
{
// Pictures larger than this are decoded without being copied out.
const uint64_t kMaxFuzzPixels = 1u << 20;
const int kMaxFuzzFrames = 48;

void TakeAudio(WebMMediaReader& reader, dynamic_array<float>& samples)
{
    const uint16_t tracks = reader.GetDescription()->GetAudioTrackCount();
    for (uint16_t t = 0; t < tracks; ++t)
        (void)reader.TakeAudioSamples(t, samples);
}

void Walk(WebMMediaReader& reader)
{
    uint32_t w = 0, h = 0;
    reader.GetDescription()->GetSize(w, h);
    const bool copyOut = w > 0 && h > 0 && static_cast<uint64_t>(w) * h <= kMaxFuzzPixels;
    Image y(copyOut ? static_cast<int>(2 * w) : 0, copyOut ? static_cast<int>(h) : 0, TextureFormat::Alpha8);
    Image u(copyOut ? static_cast<int>((w + 1) / 2) : 0, copyOut ? static_cast<int>((h + 1) / 2) : 0, TextureFormat::Alpha8);
    Image v(copyOut ? static_cast<int>((w + 1) / 2) : 0, copyOut ? static_cast<int>((h + 1) / 2) : 0, TextureFormat::Alpha8);
    Image rgba(copyOut ? static_cast<int>(w) : 0, copyOut ? static_cast<int>(h) : 0, TextureFormat::RGBA32);
    dynamic_array<float> samples(kMemTempAlloc);
    for (int f = 0; f < kMaxFuzzFrames; ++f)
    {
        VideoFrameInfo info;
        const bool decoded = (f & 1) ? reader.DecodeToRGBA(&rgba, &info) : reader.DecodeToPlanes(copyOut ? &y : nullptr, &u, &v, &info);
        TakeAudio(reader, samples);
        if (!decoded)
            break;
    }
    (void)reader.SeekToFrame(reader.GetFrameCount() / 2);
    (void)reader.SkipFrames(3);
    (void)reader.SeekToTime(reader.GetLength() * 0.25);
    (void)reader.DecodeToRGBA(&rgba, nullptr);
    (void)reader.Rewind();
    (void)reader.DecodeToPlanes(&y, &u, &v, nullptr);
    TakeAudio(reader, samples);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlainVideoMediaDescription request;
    // Half the inputs ask for split alpha, which changes the output size.
    request.SetAlphaLayout(size > 0 && (data[size - 1] & 1) ? kVideoAlphaSplit : kVideoAlphaNone);
    WebMMediaReader reader;
    if (reader.OpenBytes(core::string("fuzz.webm"), data, size, &request))
        Walk(reader);
    (void)reader.Close();
    return 0;
}
