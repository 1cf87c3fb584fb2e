// The WebM reader's decoding of a 720p, 300-frame VP8 file (made by ffmpeg at start) into planes
// and into RGBA, against a bare libvpx decode loop over the same frame bytes; and the YCbCr to
// RGBA converter at 1080p against libyuv's I420ToABGR (bytes R, G, B, A), with 641-wide frames
// reported for the scalar tail.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <libyuv.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include "Modules/Video/Conversion/YCbCrToRGBAConverter.h"
#include "Modules/Video/Media/MkvReaderAdapter.h"
#include "Modules/Video/Media/VideoMediaByteSource.h"
#include "Modules/Video/Media/VideoMediaDescription.h"
#include "Modules/Video/Media/WebMFileIndex.h"
#include "Modules/Video/Media/WebMMediaReader.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// The ffmpeg command below spells out the same three numbers, so a change here has to be made
// there too.
const int kWidth = 1280, kHeight = 720, kFrames = 300;

struct Movie
{
    std::vector<uint8_t> file;
    // The video frames' bytes, for the bare decode loop.
    std::vector<std::vector<uint8_t>> frames;
};

// Loads the movie on first use and returns the same object afterwards. On failure `frames` stays
// empty, and the benchmarks skip themselves when the count is not 300.
const Movie& TheMovie()
{
    static Movie movie;
    // The guard looks at the file's bytes: if making or reading the file failed, the next call
    // tries again, but a file that was read and could not be indexed is not tried twice.
    if (!movie.file.empty())
        return movie;
    // Writable, because mkdtemp puts the real name in place of the X's.
    char folder[] = "/tmp/webm-bench-XXXXXX";
    if (!mkdtemp(folder))
        return movie;
    const std::string command = std::string("python3 ") + TOVAN_VIDEO_FIXTURE_SCRIPT + " --only a.webm --fast --no-reference --width 1280 --height 720 --frames 300 " + folder;
    if (std::system(command.c_str()) != 0)
        return movie;
    const std::string path = std::string(folder) + "/a.webm";
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            movie.file.insert(movie.file.end(), buffer, buffer + n);
        std::fclose(f);
    }
    // The bytes are in memory by now and the readers below work from them, so the file and then
    // its emptied folder can go at once.
    std::remove(path.c_str());
    std::remove(folder);
    WebMFileIndex index;
    {
        // The reader is needed only while the index is built. The index is declared outside this
        // scope because its records are used after it.
        MkvReaderAdapter reader;
        VideoMediaBufferSource* s = TOVAN_NEW(VideoMediaBufferSource, kMemVideo)();
        s->Assign(movie.file.data(), movie.file.size());
        reader.SetSource(s);
        if (index.Build(reader) != kWebMIndexOk)
            return movie;
    }
    const WebMTrackRecord* video = index.FindVideoTrack();
    for (const WebMBlockRecord& block : index.blocks)
    {
        // Without a video track every block is skipped and `frames` stays empty.
        if (!video || block.track != video->number)
            continue;
        for (uint32_t f = 0; f < block.frameCount; ++f)
        {
            // A block's frames follow one another in the index, so block.firstFrame + f finds
            // each; the range is an offset and a length within the whole file.
            const WebMFrameRange& range = index.frames[block.firstFrame + f];
            movie.frames.emplace_back(movie.file.begin() + range.position, movie.file.begin() + range.position + range.size);
        }
    }
    return movie;
}

// The reference for all three reader variants. It decodes only: there is no container to parse, no
// copy into images and no color conversion.
void BM_BareVpxDecode(benchmark::State& state)
{
    const Movie& movie = TheMovie();
    if (movie.frames.size() != kFrames)
    {
        state.SkipWithError("the 720p fixture could not be made");
        return;
    }
    for (auto _ : state)
    {
        // A new decoder for each pass, since VP8 frames refer to earlier ones and the pass starts
        // again at the first.
        vpx_codec_ctx_t decoder;
        vpx_codec_dec_cfg_t config = {1, kWidth, kHeight};
        vpx_codec_dec_init(&decoder, vpx_codec_vp8_dx(), &config, 0);
        for (const std::vector<uint8_t>& frame : movie.frames)
        {
            vpx_codec_decode(&decoder, frame.data(), static_cast<unsigned int>(frame.size()), nullptr, 0);
            vpx_codec_iter_t iterator = nullptr;
            // The result points to an image the decoder owns; fetching it copies no pixels.
            benchmark::DoNotOptimize(vpx_codec_get_frame(&decoder, &iterator));
        }
        vpx_codec_destroy(&decoder);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The file's Vorbis track is decoded as the frames are read unless `kWithAudio` is false (the
// track disabled, as a player without audio output would), which is what the bare loop compares.
template<bool kToRGBA, bool kWithAudio>
void BM_ReaderDecode(benchmark::State& state)
{
    const Movie& movie = TheMovie();
    if (movie.frames.size() != kFrames)
    {
        state.SkipWithError("the 720p fixture could not be made");
        return;
    }
    // Chroma is stored at half the width and height, 640x360 here. The images are made once, so
    // their allocation is not timed.
    Image y(kWidth, kHeight, TextureFormat::Alpha8), u(kWidth / 2, kHeight / 2, TextureFormat::Alpha8), v(kWidth / 2, kHeight / 2, TextureFormat::Alpha8);
    Image rgba(kWidth, kHeight, TextureFormat::RGBA32);
    for (auto _ : state)
    {
        // Each pass opens a new reader to start from the first frame, so opening the file is part
        // of the measured time.
        WebMMediaReader reader;
        reader.OpenBytes(core::string("bench.webm"), movie.file.data(), movie.file.size(), nullptr);
        // Set before the first decode call, so that the choice holds for the whole pass.
        reader.SetAudioTrackEnabled(0, kWithAudio);
        int decoded = 0;
        // The count is tested first, so no call is made after the 300th frame; a call that fails
        // ends the loop early.
        while (decoded < kFrames && (kToRGBA ? reader.DecodeToRGBA(&rgba, nullptr) : reader.DecodeToPlanes(&y, &u, &v, nullptr)))
            ++decoded;
        // A pass that stopped early did less work and would look too fast, so it is reported as an
        // error instead of a time.
        if (decoded != kFrames)
            state.SkipWithError("the reader stopped early");
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// Input planes and output buffer for the two converters. Chroma sizes round up so that odd
// pictures keep their last column and row: a width of 641 gives 321 chroma samples per row.
struct Planes
{
    int width, height;
    std::vector<uint8_t> y, u, v, rgba;
    // Members are initialized in the order they are declared, so `u` already has its size when `v`
    // copies it.
    explicit Planes(int w, int h) : width(w), height(h), y(static_cast<size_t>(w) * h), u(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2)), v(u.size()), rgba(static_cast<size_t>(w) * h * 4)
    {
        // A fixed seed gives both converters identical input in every run. The top byte of each
        // state is used, as the low bits of such a generator repeat quickly; the first sample is
        // 1015568748 >> 24 = 60.
        uint32_t seed = 1;
        for (std::vector<uint8_t>* plane : {&y, &u, &v})
            for (uint8_t& s : *plane)
                s = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    }
};

void BM_ConvertToRGBA(benchmark::State& state)
{
    // The two arguments are the width and height given at registration.
    Planes p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    YCbCrToRGBAConverter converter;
    converter.luma = p.y.data();
    converter.cb = p.u.data();
    converter.cr = p.v.data();
    converter.lumaStride = p.width;
    // Rows are packed without padding, so the stride is the rounded-up chroma width, as in Planes.
    converter.cbStride = converter.crStride = (p.width + 1) / 2;
    for (auto _ : state)
    {
        // The third value is the output stride in bytes: 2,564 for a width of 641.
        converter.Convert({p.width, p.height, p.width * 4, p.rgba.data()});
        benchmark::DoNotOptimize(p.rgba.data());
    }
}

// Same planes, sizes and strides as the converter's benchmark, so only the conversion code
// differs.
void BM_LibyuvI420ToABGR(benchmark::State& state)
{
    Planes p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        libyuv::I420ToABGR(p.y.data(), p.width, p.u.data(), (p.width + 1) / 2, p.v.data(), (p.width + 1) / 2, p.rgba.data(), p.width * 4, p.width, p.height);
        benchmark::DoNotOptimize(p.rgba.data());
    }
}
} // namespace

BENCHMARK(BM_BareVpxDecode)->Unit(benchmark::kMillisecond);
// The explicit names replace the template's spelling, and main looks the results up by them.
BENCHMARK(BM_ReaderDecode<false, false>)->Name("BM_ReaderDecodeToPlanes")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderDecode<true, false>)->Name("BM_ReaderDecodeToRGBA")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderDecode<false, true>)->Name("BM_ReaderDecodeToPlanesWithAudio")->Unit(benchmark::kMillisecond);
// The arguments become part of the name, as in "/1920/1080". A width of 641 leaves one pixel over
// after steps of 16 or 32.
BENCHMARK(BM_ConvertToRGBA)->Args({1920, 1080})->Args({641, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibyuvI420ToABGR)->Args({1920, 1080})->Args({641, 1080})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reader has to reach 80% of the bare loop's rate: 800 frames a second where the loop
    // manages 1,000. Both sides report 300 items per pass, which makes the rates comparable.
    reporter.Bandwidth("BM_ReaderDecodeToPlanes", "BM_BareVpxDecode", FractionGoal::AtLeast(0.8));
    reporter.Bandwidth("BM_ReaderDecodeToRGBA", "BM_BareVpxDecode", FractionGoal::AtLeast(0.8));
    reporter.Bandwidth("BM_ReaderDecodeToPlanesWithAudio", "BM_BareVpxDecode",
                       FractionGoal::None("the reader also decodes the file's 10 s of stereo Vorbis, which the bare loop does not"));
    reporter.TimeRatio("BM_ConvertToRGBA/1920/1080", "BM_LibyuvI420ToABGR/1920/1080", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_ConvertToRGBA/641/1080", "BM_LibyuvI420ToABGR/641/1080", TimeGoal::None("the scalar tail of 641-wide rows, reported for scale"));
    benchmark::Shutdown();
    return 0;
}
