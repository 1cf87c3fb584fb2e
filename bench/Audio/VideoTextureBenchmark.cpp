// The video textures' conversions at 720p into a texture's image against libyuv's I420ToARGB and
// YUY2ToARGB over the same frames; and a 640 x 360 Theora movie played through a MovieTexture
// (demultiplexing, decoding, conversion) against a bare libtheora decode loop over the same file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <libyuv.h>
#include <ogg/ogg.h>
#include <theora/theora.h>
#include "Modules/Audio/Video/MovieTexture.h"
#include "Modules/Audio/Video/WebCamTexture.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Compares two colour conversions and one movie player with library code doing the same work on
// the same input. The input is made on first use and kept for the whole run: noise frames from
// TheFrames, a texture from Target, and the file's bytes from TheMovie. Each benchmark fetches its
// input before its timed loop, so making it is not measured. The conversions are judged by time
// and the movie by its share of the bare decoder's throughput, both from the fastest repetition.
const int kWidth = 1280, kHeight = 720;

struct Frames
{
    std::vector<uint8_t> y, u, v, yuyv;
    // The planes are 921,600 bytes for y, 230,400 each for u and v, and 1,843,200 for yuyv. v
    // takes its size from u, so u must stay declared before v.
    Frames() : y(size_t(kWidth) * kHeight), u(size_t(kWidth / 2) * (kHeight / 2)), v(u.size()), yuyv(size_t(kWidth) * kHeight * 2)
    {
        // A fixed seed gives the same bytes in every run. The sequence continues from plane to
        // plane, and the top 8 bits are taken because the low bits of such a generator repeat
        // quickly; the first byte is 60.
        uint32_t seed = 1;
        for (std::vector<uint8_t>* plane : {&y, &u, &v, &yuyv})
            for (uint8_t& s : *plane)
                s = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    }
};

const Frames& TheFrames()
{
    static Frames frames;
    return frames;
}

// A texture whose image takes the conversions ("ARGB 32 bit", as libyuv's ARGB).
WebCamTexture& Target()
{
    // Made once and shared by both texture conversions, each of which overwrites the image, so
    // neither may depend on the other's result.
    static WebCamTexture* texture = nullptr;
    if (texture == nullptr)
    {
        playertests::EnsurePlayerObjectModel();
        texture = NewObject<WebCamTexture>();
        texture->Reset();
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        texture->InitVideoMemory(kWidth, kHeight);
    }
    return *texture;
}

void BM_ConvertYCbCr420(benchmark::State& state)
{
    const Frames& f = TheFrames();
    WebCamTexture& texture = Target();
    YCbCrFrame frame;
    frame.y = f.y.data();
    frame.cb = f.u.data();
    frame.cr = f.v.data();
    frame.width = kWidth;
    frame.height = kHeight;
    // Strides are bytes per row: 1280 for y and 640 for each chroma plane, which is halved in both
    // directions.
    frame.yStride = kWidth;
    frame.uvStride = kWidth / 2;
    for (auto _ : state)
    {
        texture.ConvertYCbCr420(frame);
        benchmark::DoNotOptimize(texture.GetImageBuffer());
    }
}

void BM_LibyuvI420ToARGB(benchmark::State& state)
{
    const Frames& f = TheFrames();
    // Allocated outside the loop so that only the conversion is timed, as the texture's image also
    // exists beforehand.
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        libyuv::I420ToARGB(f.y.data(), kWidth, f.u.data(), kWidth / 2, f.v.data(), kWidth / 2, out.data(), kWidth * 4, kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ConvertYUYV(benchmark::State& state)
{
    const Frames& f = TheFrames();
    WebCamTexture& texture = Target();
    for (auto _ : state)
    {
        // Only a pointer is passed, so the buffer has to match the size Target gave the texture:
        // 1280 x 720 at 2 bytes a pixel.
        texture.ConvertYUYV(f.yuyv.data());
        benchmark::DoNotOptimize(texture.GetImageBuffer());
    }
}

void BM_LibyuvYUY2ToARGB(benchmark::State& state)
{
    const Frames& f = TheFrames();
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        libyuv::YUY2ToARGB(f.yuyv.data(), kWidth * 2, out.data(), kWidth * 4, kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
}

// A 640 x 360 Theora file of 100 frames (pictures only), made by ffmpeg at start.
const std::vector<uint8_t>& TheMovie()
{
    // Kept after the first success. A failure leaves it empty, so the next caller tries again and
    // callers must check for empty.
    static std::vector<uint8_t> movie;
    if (!movie.empty())
        return movie;
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/movie-bench-XXXXXX";
    if (!mkdtemp(folder))
        return movie;
    const std::string command = std::string("python3 ") + TOVAN_MOVIE_FIXTURE_SCRIPT + " --size 640x360 --frames 100 " + folder + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
    {
        if (FILE* f = std::fopen((std::string(folder) + "/v.ogv").c_str(), "rb"))
        {
            uint8_t buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
                movie.insert(movie.end(), buffer, buffer + n);
            std::fclose(f);
        }
    }
    // Runs whether or not the script succeeded; by now the movie is in memory and the folder is no
    // longer needed.
    std::system((std::string("rm -rf ") + folder).c_str());
    return movie;
}

// Pages into the stream, packets into the decoder, every picture out: the least a player does.
void BM_BareTheoraDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& movie = TheMovie();
    if (movie.empty())
    {
        state.SkipWithError("the movie could not be made");
        return;
    }
    int frames = 0;
    for (auto _ : state)
    {
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        // The whole file goes in at once, so pageout returning 0 means the end of the data and not
        // a wait for more.
        char* buffer = ogg_sync_buffer(&sync, long(movie.size()));
        std::memcpy(buffer, movie.data(), movie.size());
        ogg_sync_wrote(&sync, long(movie.size()));
        ogg_stream_state stream;
        theora_info info;
        theora_comment comment;
        theora_state decoder;
        theora_info_init(&info);
        theora_comment_init(&comment);
        bool found = false, ready = false;
        int headers = 0;
        ogg_page page;
        while (ogg_sync_pageout(&sync, &page) > 0)
        {
            // The stream takes its serial number from the first page. A page with another serial
            // is refused by pagein and skipped below.
            if (!found)
            {
                ogg_stream_init(&stream, ogg_page_serialno(&page));
                found = true;
            }
            if (ogg_stream_pagein(&stream, &page) != 0)
                continue;
            ogg_packet packet;
            while (ogg_stream_packetout(&stream, &packet) > 0)
            {
                // A Theora stream opens with three header packets. The decoder can be set up only
                // after the third, when info is complete; if that fails, ready stays false and no
                // picture is counted.
                if (headers < 3)
                {
                    theora_decode_header(&info, &comment, &packet);
                    if (++headers == 3)
                        ready = theora_decode_init(&decoder, &info) == 0;
                    continue;
                }
                yuv_buffer picture;
                if (ready && theora_decode_packetin(&decoder, &packet) == 0 && theora_decode_YUVout(&decoder, &picture) == 0)
                {
                    benchmark::DoNotOptimize(picture.y);
                    ++frames;
                }
            }
        }
        // decoder and stream are cleared only if they were initialised, since both start as
        // uninitialised memory.
        if (ready)
            theora_clear(&decoder);
        if (found)
            ogg_stream_clear(&stream);
        theora_comment_clear(&comment);
        theora_info_clear(&info);
        ogg_sync_clear(&sync);
    }
    // frames adds up over all iterations: 10 iterations of 100 pictures in 2 seconds give 500.
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

// The same file as a stored movie texture played to its end, the clock half a frame further each
// player frame so that every picture is decoded, converted and uploaded.
void BM_MovieTextureDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& movie = TheMovie();
    if (movie.empty())
    {
        // The reporter ignores runs with an error, so without a movie the throughput line is not
        // printed.
        state.SkipWithError("the movie could not be made");
        return;
    }
    playertests::EnsurePlayerObjectModel();
    playertests::ScopedFakeTimeManagerClock fake(1.0);
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    SetManagerInContext(kTimeManagerSlot, time);
    int frames = 0;
    for (auto _ : state)
    {
        MovieTexture* texture = NewObject<MovieTexture>();
        texture->Reset();
        texture->SetMovieData(movie.data(), movie.size());
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        texture->Play();
        // The step limit ends the loop even if playback never stops. Two steps a picture need
        // about 200 for 100 pictures, well under 1000.
        for (int step = 0; step < 1000 && texture->IsPlaying(); ++step)
        {
            fake.clock.Advance(0.05);
            UpdateVideoTextures();
            // Counts only the steps that brought a new picture, as the clock moves just half a
            // frame each time.
            frames += texture->DidUpdateThisFrame() ? 1 : 0;
        }
        DestroySingleObject(texture);
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    // The slot is emptied before the manager is destroyed, so the context never holds a dangling
    // pointer.
    SetManagerInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
}
} // namespace

BENCHMARK(BM_ConvertYCbCr420)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibyuvI420ToARGB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertYUYV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibyuvYUY2ToARGB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTheoraDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieTextureDecode)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A ratio equal to the goal still counts as met: 300 us against 200 us is 1.5 and passes.
    reporter.TimeRatio("BM_ConvertYCbCr420", "BM_LibyuvI420ToARGB", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_ConvertYUYV", "BM_LibyuvYUY2ToARGB", TimeGoal::AtMost(1.5));
    // Both decode the same 100 pictures an iteration: frames a second in the ratio of their times.
    reporter.Bandwidth("BM_MovieTextureDecode", "BM_BareTheoraDecode", FractionGoal::AtLeast(0.9));
    benchmark::Shutdown();
    return 0;
}
