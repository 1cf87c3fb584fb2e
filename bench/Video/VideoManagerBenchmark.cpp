// The video manager's frame with 16 players of a 720p clip (made by ffmpeg at start), each
// presenting into a render texture of the clip's size, one decoding thread a playback, the time
// manager's clock advanced one frame a frame; against the same 16 playbacks driven directly
// through the playback interface (update, then present into the same textures) in the same run.
// Both sides count the process's CPU time: decoding threads and the software renderer alike. Also
// the late pass composing 16 intermediate textures into half-size targets, in microseconds a
// player. Runs on the GL device over Mesa's software renderer (the players decode through the
// shader's passes).
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Player/VideoManager.h"
#include "Modules/Video/Player/VideoPlayer.h"
#include "Modules/Video/Playback/VideoDecodePasses.h"
#include "Modules/Video/Playback/VideoMediaOutput.h"
#include "Modules/Video/Playback/VideoMediaPlayback.h"
#include "Modules/Video/Playback/VideoPlaybackEntryPoints.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kWidth = 1280, kHeight = 720, kClipFrames = 60, kPlayers = 16;

class OneThreadEachHooks final : public VideoThreadHooks
{
public:
    // Allows as many decoding threads as there are playbacks, so none has to share one.
    int32_t GetMaxThreadCount() override { return kPlayers; }
    void OnThreadStarted(const char*) override {}
    void OnThreadStopped() override {}
};

// Returns the path of the new clip, or an empty string when a step fails; RunBenchmarks then stops
// with status 22 before a player is made.
std::string MakeClip()
{
    // A writable array and not a literal, because mkdtemp puts the real name in place of the X's.
    char folder[] = "/tmp/video-manager-bench-XXXXXX";
    if (!mkdtemp(folder))
        return std::string();
    const std::string command = std::string("python3 ") + TOVAN_VIDEO_FIXTURE_SCRIPT + " --only a.webm --fast --no-reference --width " + std::to_string(kWidth) +
                                " --height " + std::to_string(kHeight) + " --frames " + std::to_string(kClipFrames) + " " + folder;
    // The folder also has to be a confinement root before the clip in it can be used; if either
    // step fails there is no clip.
    if (std::system(command.c_str()) != 0 || !AddConfinementRoot(folder))
        return std::string();
    return std::string(folder) + "/a.webm";
}

// Holds what the player loop would otherwise provide: clock, jobs, files, time manager and video
// manager. One instance serves all three benchmarks, so time runs on from one to the next.
struct Engine
{
    playertests::ScopedFakeTimeManagerClock clock;
    OneThreadEachHooks hooks;
    TimeManager* time = nullptr;
    std::string clip;
    double now = 0.0;

    Engine()
    {
        SetMainThreadId();
        CreateJobSystem(2);
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        time = NewObject<TimeManager>();
        SetManagerInContext(kTimeManagerSlot, time);
        time->ResetTime();
        // The hooks are a member, so their address stays good until the static Engine goes at
        // process exit, after ShutdownPlaybacks.
        SetVideoThreadHooks(&hooks);
        if (GetVideoManager() == nullptr)
            CreateVideoManager();
        clip = MakeClip();
    }
    // No player loop runs here, so the loading loops and the frame loops have to run the main
    // thread's queued jobs themselves.
    void Jobs() { GetBackgroundJobQueue()->ExecuteMainThreadJobs(); }
    // Thirty calls make one second for the players, however long the frames really take, so a slow
    // machine decodes the same frames as a fast one.
    void NextFrame()
    {
        now += 1.0 / 30.0;
        clock.clock.Set(now);
    }
    // The decoding threads work meanwhile; the wait sleeps and costs no CPU.
    static void WaitForFrames(const std::vector<VideoPlayback*>& playbacks)
    {
        for (VideoPlayback* playback : playbacks)
        {
            // The cast is unchecked, so the list may hold only VideoMediaPlayback objects. One
            // without an output is passed over.
            VideoMediaOutput* output = static_cast<VideoMediaPlayback*>(playback)->GetOutput();
            double earliest = 0.0;
            // Sleeps 50 microseconds between looks, at most 20000 times, so about a second or more
            // for one playback. When that runs out, the frame goes on without an error.
            for (int i = 0; i < 20000 && output != nullptr && !output->GetEarliestReadyTime(&earliest); ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
};
Engine* s_Engine = nullptr;

// Counts the calling thread alone: neither its sleeps nor the work of other threads add to it.
// Only the difference of two readings means anything.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The size has to be set before Create, which builds the texture from it. Returns null when Create
// fails.
RenderTexture* NewTarget(int width, int height)
{
    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(width);
    target->SetHeight(height);
    return target->Create() ? target : nullptr;
}

// 16 looping players into targets of the size, prepared and playing.
struct Players
{
    std::vector<GameObject*> objects;
    std::vector<VideoPlayer*> players;
    std::vector<RenderTexture*> targets;

    // Returns even if some player never got ready, so each user has to check AllPrepared before
    // timing.
    Players(int targetWidth, int targetHeight)
    {
        for (int i = 0; i < kPlayers; ++i)
        {
            GameObject* go = CreateGameObject("Video", "Transform", "VideoPlayer", nullptr);
            VideoPlayer* player = go->QueryComponent<VideoPlayer>();
            RenderTexture* target = NewTarget(targetWidth, targetHeight);
            objects.push_back(go);
            targets.push_back(target);
            player->SetPlayOnAwake(false);
            player->SetRenderMode(kRenderToTargetTexture);
            player->SetTargetTexture(target);
            player->SetLooping(true);
            player->SetAudioOutputMode(kAudioOutputNone);
            player->SetUrl(core::string(s_Engine->clip.c_str()));
            // Play comes after the target and the URL are set, and does not wait for the clip to
            // open; the loop below brings the players to the playing state.
            player->Play();
            players.push_back(player);
        }
        // Up to 200000 rounds with a sleep of 100 microseconds, at least 20 seconds before it
        // gives up. Both calls are needed in each round, as opening a clip moves on through main
        // thread jobs and manager updates.
        for (int i = 0; i < 200000 && !AllPrepared(); ++i)
        {
            s_Engine->Jobs();
            GetVideoManager()->Update();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    // The players go before the textures they draw into. The rounds at the end run work still
    // queued by the destruction, so that it does not fall into the next benchmark's time.
    ~Players()
    {
        for (GameObject* go : objects)
            DestroyObjectChecked(go);
        for (RenderTexture* target : targets)
            DestroySingleObject(target);
        for (int i = 0; i < 3; ++i)
        {
            s_Engine->Jobs();
            UpdatePlaybacks();
        }
    }
    bool AllPrepared() const
    {
        for (VideoPlayer* player : players)
            if (!player->IsPrepared() || !player->IsPlaying())
                return false;
        return true;
    }
    // The pointers still belong to the players and are good only while this Players object lives.
    std::vector<VideoPlayback*> Playbacks() const
    {
        std::vector<VideoPlayback*> playbacks;
        for (VideoPlayer* player : players)
            playbacks.push_back(player->GetPlayback());
        return playbacks;
    }
};

void BM_ManagerUpdateWith16Players(benchmark::State& state)
{
    Players players(kWidth, kHeight);
    if (!players.AllPrepared())
    {
        state.SkipWithError("the players did not prepare");
        return;
    }
    const std::vector<VideoPlayback*> playbacks = players.Playbacks();
    for (auto _ : state)
    {
        s_Engine->NextFrame();
        // Inside the timed loop on purpose: waiting costs wall time, but the comparison is by CPU
        // time, to which a sleeping thread adds next to nothing. It also makes sure that a decoded
        // frame is there for the update.
        Engine::WaitForFrames(playbacks);
        GetVideoManager()->Update();
        s_Engine->Jobs();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Direct16Playbacks(benchmark::State& state)
{
    std::vector<VideoPlayback*> playbacks;
    std::vector<RenderTexture*> targets;
    for (int i = 0; i < kPlayers; ++i)
    {
        VideoPlayback* playback = CreateUrlPlayback(core::string(s_Engine->clip.c_str()), true, nullptr, nullptr, nullptr, nullptr);
        // Leaves the list short of 16, which makes ready false below.
        if (playback == nullptr)
            break;
        playback->SetLooping(true);
        playbacks.push_back(playback);
        targets.push_back(NewTarget(kWidth, kHeight));
    }
    bool ready = playbacks.size() == size_t(kPlayers);
    for (int i = 0; ready && i < 200000; ++i)
    {
        bool all = true;
        // The same kind of wait as in Players, but asking each playback for its buffered frames,
        // since there is no player to ask.
        for (VideoPlayback* playback : playbacks)
            all = all && playback->HasEnoughFramesBuffered();
        if (all)
            break;
        s_Engine->Jobs();
        UpdatePlaybacks();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // No return here: the playbacks and targets already made still have to be destroyed below.
    if (!ready)
        state.SkipWithError("the playbacks did not open");
    for (VideoPlayback* playback : playbacks)
        playback->Play();
    for (auto _ : state)
    {
        if (!ready)
            break;
        s_Engine->NextFrame();
        Engine::WaitForFrames(playbacks);
        // The update comes before presenting, so that each playback has moved to the new clock
        // time when its frame is drawn. Waiting and jobs stand where the manager's benchmark has
        // them, which leaves the manager's own work as the difference.
        UpdatePlaybacks();
        for (size_t i = 0; i < playbacks.size(); ++i)
        {
            int64_t index = -1;
            benchmark::DoNotOptimize(playbacks[i]->PresentCurrentFrame(targets[i], &index));
        }
        s_Engine->Jobs();
    }
    // The same order as in ~Players: playbacks, their targets, then three rounds for the work left
    // in the queues.
    for (VideoPlayback* playback : playbacks)
        DestroyPlayback(playback);
    for (RenderTexture* target : targets)
        DestroySingleObject(target);
    for (int i = 0; i < 3; ++i)
    {
        s_Engine->Jobs();
        UpdatePlaybacks();
    }
    state.SetItemsProcessed(state.iterations());
}

// Targets of half the clip's size: frames go through the pool's textures and the late pass
// composes each into its target. Only that pass is timed.
void BM_LateComposePassWith16Players(benchmark::State& state)
{
    // 640 by 360, while the clip is 1280 by 720; at the clip's own size the frames would not need
    // the composing pass.
    Players players(kWidth / 2, kHeight / 2);
    if (!players.AllPrepared())
    {
        state.SkipWithError("the players did not prepare");
        return;
    }
    const std::vector<VideoPlayback*> playbacks = players.Playbacks();
    double seconds = 0.0, cpuSeconds = 0.0;
    for (auto _ : state)
    {
        // The update has to run before the pass, as it brings the frames that the pass composes,
        // but its cost is kept out of the timing.
        state.PauseTiming();
        s_Engine->NextFrame();
        Engine::WaitForFrames(playbacks);
        GetVideoManager()->Update();
        s_Engine->Jobs();
        state.ResumeTiming();
        // The wall clock is started first and read last, so its span encloses the CPU reading.
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        GetVideoManager()->UpdateTargetTextures();
        cpuSeconds += ThreadCpuSeconds() - cpuStart;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Wall time includes waiting for the software renderer to finish the frame's decode passes;
    // the main thread's CPU time is the pass's own cost.
    const double calls = double(state.iterations() * kPlayers);
    // Averaged over iterations times 16 players: 0.08 s in 100 iterations is 80000 / 1600 = 50
    // microseconds a player.
    state.counters["us_per_player"] = benchmark::Counter(seconds * 1e6 / calls);
    state.counters["cpu_us_per_player"] = benchmark::Counter(cpuSeconds * 1e6 / calls);
}

// Runs once the GL device is up. Each failed step has its own status (20 for the shader file, 21
// for the decode shader, 22 for the clip), which tells them apart in the exit code.
int RunBenchmarks(GfxDeviceGLES&)
{
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    Shader* shader = glpixeltest::LoadPackedShader("VideoDecode.json");
    if (shader == nullptr)
        return 20;
    mapper->AddShader(*shader);
    // Materials are dropped and set up again only after the mapper holds the shader, so that they
    // are built from it; the check below depends on this order.
    ReleaseVideoDecodeMaterials();
    InitVideoComposite();
    if (!IsVideoDecodeShaderAvailable())
        return 21;
    // Built here and not at namespace scope, because its constructor creates engine objects and
    // the video manager, which have to wait for main's setup.
    static Engine engine;
    s_Engine = &engine;
    if (engine.clip.empty())
        return 22;
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // MeasureProcessCPUTime adds "/process_time" to a benchmark's name, so the suffix has to be
    // part of both strings. The goal lets the manager cost at most a tenth more than the bare
    // playbacks.
    reporter.TimeRatio("BM_ManagerUpdateWith16Players/process_time", "BM_Direct16Playbacks/process_time", TimeGoal::AtMost(1.1));
    ShutdownPlaybacks();
    ReleaseVideoDecodeMaterials();
    return 0;
}
} // namespace

BENCHMARK(BM_ManagerUpdateWith16Players)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Direct16Playbacks)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
// Registered without process CPU time: this one measures with its own clocks and takes no part in
// the ratio.
BENCHMARK(BM_LateComposePassWith16Players)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The object models are set up before the GL run starts, since RunBenchmarks creates engine
    // objects from its first line.
    shaderruntimetests::EnsureShaderObjectModel();
    playertests::EnsurePlayerObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    const int status = cameragltest::RunOnSoftwareGL(options, RunBenchmarks);
    benchmark::Shutdown();
    return status;
}
