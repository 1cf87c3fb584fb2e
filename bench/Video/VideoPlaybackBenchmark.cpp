// The playback engine presenting a 720p, 300-frame VP8 clip (made by ffmpeg at start) frame by
// frame: one decoding thread, RGBA output into a texture, the time manager's clock advanced one
// frame per presentation; against a bare libvpx decode loop with libyuv's I420ToABGR on the same
// frames. Both sides count the process's CPU time (the engine decodes on its own thread). Also
// the audio ring's writes with wraps against memcpy of the same bytes, and the scheduler's pick
// among 32 playing playbacks with a full history.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <libyuv.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include "Modules/Audio/AudioSampleRingBuffer.h"
#include "Modules/Video/Media/MkvReaderAdapter.h"
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Media/VideoMediaByteSource.h"
#include "Modules/Video/Media/WebMFileIndex.h"
#include "Modules/Video/Playback/VideoMediaOutput.h"
#include "Modules/Video/Playback/VideoMediaPlayback.h"
#include "Modules/Video/Playback/VideoPlaybackManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// The decode checks, the loop over presentations and the items count all rest on these. At the 30
// frames a second used below, 300 frames last 10 s.
const int kWidth = 1280, kHeight = 720, kFrames = 300;

// Holds the engine to one decoding thread, to match the bare loop, whose decoder configuration
// also asks for one. A higher limit would let the engine spread its work in a way the reference
// can't.
class OneThreadHooks final : public VideoThreadHooks
{
public:
    int32_t GetMaxThreadCount() override { return 1; }
    void OnThreadStarted(const char*) override {}
    void OnThreadStopped() override {}
};

// A clip that could not be made keeps `frames` empty, so users compare the frame count with the
// one they asked for instead of checking an error. `path` serves the engine, which opens the file
// itself; `frames` holds copies of the compressed video frames for the bare loop.
struct Clip
{
    std::string folder;
    std::string path;
    std::vector<uint8_t> file;
    std::vector<std::vector<uint8_t>> frames;
};

// The folders the clips were made in, removed with their files when the run ends.
std::vector<std::string>& MadeFolders()
{
    // MakeClip adds to this list and main walks it at the end.
    static std::vector<std::string> folders;
    return folders;
}

// Makes a clip of the size with ffmpeg into a folder that stays for the run.
Clip MakeClip(int width, int height, int frames)
{
    Clip clip;
    // mkdtemp writes the folder's real name over the X's, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/video-playback-bench-XXXXXX";
    if (!mkdtemp(folder))
        return clip;
    clip.folder = folder;
    // Recorded before the script runs, so the folder is removed at the end even if making the clip
    // fails.
    MadeFolders().push_back(clip.folder);
    const std::string command = std::string("python3 ") + TOVAN_VIDEO_FIXTURE_SCRIPT + " --only a.webm --fast --no-reference --width " + std::to_string(width) +
                                " --height " + std::to_string(height) + " --frames " + std::to_string(frames) + " " + folder;
    if (std::system(command.c_str()) != 0)
        return clip;
    clip.path = clip.folder + "/a.webm";
    if (FILE* f = std::fopen(clip.path.c_str(), "rb"))
    {
        uint8_t buffer[65536];
        size_t n;
        // Only the `n` bytes just read are appended, since the last read is usually short; a read
        // of 0 bytes ends the loop.
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            clip.file.insert(clip.file.end(), buffer, buffer + n);
        std::fclose(f);
    }
    WebMFileIndex index;
    MkvReaderAdapter reader;
    VideoMediaBufferSource* source = TOVAN_NEW(VideoMediaBufferSource, kMemVideo)();
    source->Assign(clip.file.data(), clip.file.size());
    reader.SetSource(source);
    // On an index error the clip still has its path and bytes but no frames, which the callers'
    // count check catches.
    if (index.Build(reader) != kWebMIndexOk)
        return clip;
    const WebMTrackRecord* video = index.FindVideoTrack();
    // Blocks of other tracks, such as audio, are skipped. A block may carry several frames, stored
    // next to each other in the index: with firstFrame 40 and frameCount 2, ranges 40 and 41 are
    // copied.
    for (const WebMBlockRecord& block : index.blocks)
        if (video && block.track == video->number)
            for (uint32_t f = 0; f < block.frameCount; ++f)
            {
                // The position counts from the start of the file, so it can be applied to the
                // loaded bytes directly.
                const WebMFrameRange& range = index.frames[block.firstFrame + f];
                clip.frames.emplace_back(clip.file.begin() + range.position, clip.file.begin() + range.position + range.size);
            }
    return clip;
}

// Made on the first call and kept, so ffmpeg runs once however many benchmarks or iterations use
// the clip. The benchmarks call this before their timed loops.
const Clip& The720pClip()
{
    static Clip clip = MakeClip(kWidth, kHeight, kFrames);
    return clip;
}

// Opened by 32 playbacks at once. Engine::Open also asks for its folder, so the 720p benchmark
// makes this clip too, while its timing is paused.
const Clip& TheSmallClip()
{
    static Clip clip = MakeClip(64, 48, 30);
    return clip;
}

// The engine as a player runs it, for the benchmarks' lifetime: objects, a null device, the job
// system, a time manager over a clock the benchmark moves, files confined to the clips' folders.
struct Engine
{
    // Members are built before the constructor's body runs, so the replaced clock is already there
    // when the time manager is created and reset.
    playertests::ScopedFakeTimeManagerClock clock;
    OneThreadHooks hooks;
    TimeManager* time = nullptr;

    // The order matters: the object model comes before any NewObject, the caps instance before its
    // fields are written, and the file system factory before CreateFileSystem.
    Engine()
    {
        playertests::EnsurePlayerObjectModel();
        CreateGraphicsCapsInstance();
        // A device of today: any texture size is taken as it is (no scaling before upload).
        GetGraphicsCaps().npotSupport = 2;
        GetGraphicsCaps().maxTextureSize = 16384;
        SetGfxDevice(TOVAN_NEW(NullGfxDevice, kMemGfxDevice)());
        SetMainThreadId();
        CreateJobSystem(2);
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        time = NewObject<TimeManager>();
        SetManagerInContext(kTimeManagerSlot, time);
        time->ResetTime();
        // Only the address is passed on, so the hooks have to outlive the playbacks. They are a
        // member of the static engine, which lives until after main has called ShutdownPlaybacks.
        SetVideoThreadHooks(&hooks);
    }
    // Both engine benchmarks share this one instance, built by whichever asks first; the globals
    // set in the constructor are therefore set once.
    static Engine& Get()
    {
        static Engine engine;
        return engine;
    }
    // One step of the main thread. Queued main-thread jobs run first, so the playback update that
    // follows sees their results in the same step. Nothing else here runs those jobs, which is why
    // waiting code has to keep calling this.
    void Frame()
    {
        GetBackgroundJobQueue()->ExecuteMainThreadJobs();
        UpdatePlaybacks();
    }
    // Blocks until the playback is ready. Returns null if a folder could not be added as a root,
    // if no playback was created, or if its status turned nonzero before it was ready.
    VideoMediaPlayback* Open(const Clip& clip)
    {
        // Evaluated on the first call only, so the roots are added once and a failure holds for
        // the rest of the run.
        static bool rooted = AddConfinementRoot(The720pClip().folder.c_str()) && AddConfinementRoot(TheSmallClip().folder.c_str());
        if (!rooted)
            return nullptr;
        VideoPlayback* playback = CreateClipPlayback(core::string(clip.path.c_str()), core::string(), 0, 0, 6, false, false, nullptr, nullptr, nullptr, nullptr);
        // The loop has to pump frames itself, because the caller is the main thread and nobody
        // else would run its jobs.
        while (playback && !playback->IsReady() && playback->GetStatus() == 0)
        {
            Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The cast is unchecked: it relies on CreateClipPlayback making a VideoMediaPlayback for
        // these arguments.
        return playback && playback->IsReady() ? static_cast<VideoMediaPlayback*>(playback) : nullptr;
    }
};

// Each iteration opens the clip anew, presents all its frames and destroys the playback; only the
// presenting part is timed.
void BM_PlaybackPresentsEveryFrame(benchmark::State& state)
{
    const Clip& clip = The720pClip();
    if (clip.frames.size() != kFrames)
    {
        state.SkipWithError("the 720p fixture could not be made");
        return;
    }
    Engine& engine = Engine::Get();
    // One texture serves all iterations, so its creation is not in the measured time.
    Texture2D* target = NewObject<Texture2D>();
    if (!target->InitTexture(kWidth, kHeight, TextureFormat::RGBA32, 0, 1, 1))
    {
        state.SkipWithError("no target texture");
        return;
    }
    int64_t presented = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Back to zero for each new playback; otherwise the second iteration would open its clip
        // with the clock still at 299 / 30 = 9.97 s.
        engine.clock.clock.Set(0.0);
        VideoMediaPlayback* playback = engine.Open(clip);
        if (!playback)
        {
            state.SkipWithError("the clip did not open");
            break;
        }
        playback->Play();
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // The division is in floating point, so frame 45 sets the clock to 1.5 s. Whole-number
            // division would hold it still for 30 frames at a time.
            engine.clock.clock.Set(frame / 30.0);
            // Only the call's result matters, namely whether a frame is ready; the time it writes
            // here is not used.
            double earliest = 0.0;
            // The decoding thread works meanwhile; waiting sleeps and costs no CPU.
            while (!playback->GetOutput()->GetEarliestReadyTime(&earliest))
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            int64_t index = -1;
            // Counts only calls that did present, so a skipped frame shows up in the counter
            // below.
            presented += playback->PresentCurrentFrame(target, &index) ? 1 : 0;
            // The per-frame update stays inside the timing, as it is part of what the engine costs
            // a player.
            engine.Frame();
        }
        state.PauseTiming();
        DestroyPlayback(playback);
        // Main-thread jobs still queued after the playback is destroyed get run here, outside the
        // timing and before the next clip opens.
        for (int i = 0; i < 3; ++i)
            engine.Frame();
        state.ResumeTiming();
    }
    DestroySingleObject(target);
    // The average per iteration: 300 means that no frame was missed, and a lower value that the
    // time was measured over less work.
    state.counters["presented"] = benchmark::Counter(double(presented) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The reference: the same compressed frames, decoded and converted on the calling thread with
// nothing around them.
void BM_BareDecodeAndConvert(benchmark::State& state)
{
    const Clip& clip = The720pClip();
    if (clip.frames.size() != kFrames)
    {
        state.SkipWithError("the 720p fixture could not be made");
        return;
    }
    // The cast comes first so the product is computed as size_t: 1280 * 720 * 4 = 3,686,400 bytes,
    // allocated once outside the timing.
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        // VP8 frames build on earlier ones, so every pass starts with a new decoder at the clip's
        // first frame. Its setup and teardown are timed here.
        vpx_codec_ctx_t decoder;
        vpx_codec_dec_cfg_t config = {1, kWidth, kHeight};
        vpx_codec_dec_init(&decoder, vpx_codec_vp8_dx(), &config, 0);
        for (const std::vector<uint8_t>& frame : clip.frames)
        {
            vpx_codec_decode(&decoder, frame.data(), static_cast<unsigned int>(frame.size()), nullptr, 0);
            vpx_codec_iter_t iterator = nullptr;
            // A compressed frame may yield no image to show, and is then not converted. The
            // strides come from the decoder, as its rows can be longer than the picture is wide.
            if (vpx_image_t* image = vpx_codec_get_frame(&decoder, &iterator))
                libyuv::I420ToABGR(image->planes[0], image->stride[0], image->planes[1], image->stride[1], image->planes[2], image->stride[2],
                                   rgba.data(), kWidth * 4, kWidth, kHeight);
            benchmark::DoNotOptimize(rgba.data());
        }
        vpx_codec_destroy(&decoder);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// 6-channel blocks of 1000 frames (24,000 bytes) into a 1 MiB ring: every 44th write wraps.
constexpr uint32_t kRingBytes = 1u << 20;
constexpr uint32_t kChannels = 6;
// A block is 6,000 floats. 43 blocks take 1,032,000 of the ring's 1,048,576 bytes, so the 44th
// runs over the end.
constexpr uint32_t kBlockFrames = 1000;

void BM_RingWriteWithWraps(benchmark::State& state)
{
    AudioSampleRingBuffer ring;
    ring.Allocate(kRingBytes);
    std::vector<float> block(kBlockFrames * kChannels, 0.5f);
    for (auto _ : state)
    {
        // The size passed is in samples over all channels, 6,000 here, not in frames.
        benchmark::DoNotOptimize(ring.Write(block.data(), uint32_t(block.size()), kChannels));
        // The reader keeps up: everything written is taken at once.
        ring.readPosition.store(ring.writePosition.load());
    }
    ring.Free();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size() * sizeof(float)));
}

// The reference for the ring: the same bytes into a buffer of the same size, but without positions
// shared with a reader.
void BM_MemcpyOfTheBlocks(benchmark::State& state)
{
    std::vector<uint8_t> ring(kRingBytes);
    std::vector<float> block(kBlockFrames * kChannels, 0.5f);
    const size_t bytes = block.size() * sizeof(float);
    size_t at = 0;
    for (auto _ : state)
    {
        // A block that would not fit starts over at the front instead of being split, so each
        // iteration is one memcpy. After 43 blocks, 1,032,000 + 24,000 exceeds 1,048,576 and `at`
        // returns to 0.
        if (at + bytes > ring.size())
            at = 0;
        std::memcpy(ring.data() + at, block.data(), bytes);
        benchmark::DoNotOptimize(ring.data());
        at += bytes;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Times one scheduling decision, with the claim undone each time so that all 32 playbacks stay
// candidates.
void BM_PickNextAmong32(benchmark::State& state)
{
    const Clip& clip = TheSmallClip();
    Engine& engine = Engine::Get();
    std::vector<VideoMediaPlayback*> playbacks;
    for (int i = 0; i < 32; ++i)
        if (VideoMediaPlayback* playback = engine.Open(clip))
        {
            playback->SetLooping(true);
            playbacks.push_back(playback);
        }
    VideoPlaybackManager* manager = GetVideoPlaybackManager();
    if (playbacks.size() != 32 || !manager)
    {
        state.SkipWithError("the playbacks did not open");
        return;
    }
    // The benchmark picks alone: no thread decodes, so every playback keeps room for frames.
    manager->StopWorkers(true);
    // Playing starts only after the workers have stopped, so none of them can claim a playback or
    // fill its output first.
    for (VideoMediaPlayback* playback : playbacks)
        playback->Play();
    // Only the claim's identity matters: no thread runs behind it.
    VideoDecodeWorker* worker = reinterpret_cast<VideoDecodeWorker*>(&playbacks);
    // Clearing `worker` gives the claim back. Without that, each pick would leave one playback
    // fewer to choose from.
    auto pick = [&] {
        VideoMediaPlayback* chosen = manager->PickNext(worker);
        if (chosen)
            chosen->worker.store(nullptr);
        return chosen;
    };
    // Fills the history before timing starts, so the first timed pick costs as much as the later
    // ones. It relies on picks making the history longer.
    while (manager->GetHistoryLength() < VideoPlaybackManager::kHistoryPerPlayback * 32)
        pick();
    for (auto _ : state)
        benchmark::DoNotOptimize(pick());
    for (VideoMediaPlayback* playback : playbacks)
        DestroyPlayback(playback);
    for (int i = 0; i < 3; ++i)
        engine.Frame();
}
} // namespace

// MeasureProcessCPUTime counts all threads, where the default would count only the calling one and
// miss the decoding. It also adds "/process_time" to the names, which main has to repeat.
BENCHMARK(BM_PlaybackPresentsEveryFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_BareDecodeAndConvert)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_RingWriteWithWraps);
BENCHMARK(BM_MemcpyOfTheBlocks);
BENCHMARK(BM_PickNextAmong32)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Ratios are taken from CPU time, so the sleeps while waiting for a frame don't count against
    // the engine.
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The engine may use up to 1.3 times the reference's CPU time: 520 ms where the bare loop
    // takes 400 ms.
    reporter.TimeRatio("BM_PlaybackPresentsEveryFrame/process_time", "BM_BareDecodeAndConvert/process_time", TimeGoal::AtMost(1.3));
    reporter.Bandwidth("BM_RingWriteWithWraps", "BM_MemcpyOfTheBlocks", FractionGoal::None("the ring's copy with its frame checks and wraps, reported for scale"));
    // Playbacks go first, while their files still exist and the static engine with its hooks is
    // still alive.
    ShutdownPlaybacks();
    for (const std::string& folder : MadeFolders())
    {
        // The file has to go before its folder, since remove only deletes an empty directory.
        std::remove((folder + "/a.webm").c_str());
        std::remove(folder.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
