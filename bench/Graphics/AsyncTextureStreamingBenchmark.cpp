// On Mesa's software renderer: 256 RGBA32 textures of 256 x 256 streamed from one resource file
// through the asynchronous upload manager with a 2 ms slice per frame, against a synchronous
// pread plus glTexImage2D loop over the same file. Compared in wall time, in one run (goal: at
// least 0.7x the loop's throughput). The longest single frame step is reported as a counter
// (goal: at most the slice plus one upload).
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace
{
// Side length and texture count feed the file writer, the upload requests and the plain loop
// alike, so a change here keeps both sides on the same work.
const int kSide = 256;
const int kCount = 256;
// One texture is 256 * 256 * 4 = 262,144 bytes, so the file holds 64 MiB. The cast comes first so
// the whole product is computed in 64 bits.
const uint64_t kBytes = uint64_t(kSide) * kSide * 4;
const int kSliceMilliseconds = 2;
const int kBufferMegabytes = 16;

// Global because the folder getter is a plain function with no argument to carry state. It stays
// empty until the temporary folder exists, and main relies on that to decide whether there is
// anything to delete.
std::string s_Folder;
core::string DataFolder() { return core::string(s_Folder.c_str()); }

// Setup shared by both benchmarks and kept out of their timing. Each failing step returns early
// and leaves ready false, which both benchmarks test before they touch run or ids.
struct StreamingScene
{
    StreamingScene()
    {
        testclasses::EnsureObjectModel();
        CreateGraphicsCapsInstance();
        char pattern[] = "/tmp/tovan-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        // Stored before the file is opened, so main still removes the folder if fopen fails.
        s_Folder = pattern;
        path = s_Folder + "/textures.resS";
        std::vector<uint8_t> bytes(kBytes);
        FILE* file = fopen(path.c_str(), "wb");
        if (file == nullptr)
            return;
        for (int i = 0; i < kCount; ++i)
        {
            // Texture i is filled with the byte i; with 256 textures the values run from 0 to 255
            // and just fit.
            std::fill(bytes.begin(), bytes.end(), uint8_t(i));
            fwrite(bytes.data(), 1, bytes.size(), file);
        }
        fclose(file);
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        SetPlayerDataFolderGetter(&DataFolder);
        CreateAsyncReadManager();
        run = new DeviceOnEgl(EglContextApi::DesktopCore45);
        // Ready is tested first, so Init is never called on a context that failed to come up.
        if (!run->Ready() || !run->device->Init(12))
            return;
        SetGfxDevice(run->device);
        SetRealGfxDevice(run->device);
        // The ids are made once and reused, so later iterations upload into the same textures
        // again.
        for (int i = 0; i < kCount; ++i)
            ids.push_back(run->device->CreateTextureID());
        ready = GetAsyncUploadManager() != nullptr;
    }

    DeviceOnEgl* run = nullptr;
    std::string path;
    std::vector<TextureID> ids;
    bool ready = false;
};
StreamingScene* s_Scene;

void BM_AsyncUploadManagerStreaming(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device or upload manager");
    AsyncUploadManager& manager = *GetAsyncUploadManager();
    GfxDevice& device = *s_Scene->run->device;
    // Local to one call: the library may call this function several times with different iteration
    // counts, and each call reports its own maximum.
    double longestStep = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            AsyncTextureUploadRequest* command = manager.AcquireUploadCommand();
            command->mainTextureId = s_Scene->ids[i];
            command->path = core::string(s_Scene->path.c_str());
            // Textures lie back to back in the file, so number 3 starts at byte 786,432.
            command->streamOffset = uint64_t(i) * kBytes;
            command->dataSize = kBytes;
            command->imageCount = 1;
            command->width = command->height = kSide;
            command->format = TextureFormat::RGBA32;
            command->packedMipsAndDimension = PackRequestMipsAndDimension(1, 2);
            manager.QueueUploadCommand(command);
        }
        // Each pass stands for one frame: a time-sliced upload step, then a wait for the read in
        // progress. The loop ends when the manager reports no queued requests.
        while (manager.GetQueuedCount() != 0)
        {
            const auto start = std::chrono::steady_clock::now();
            manager.AsyncResourceUpload(device, kSliceMilliseconds, kBufferMegabytes, 0);
            longestStep = std::max(longestStep, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // The wait sits outside the measured step, so disk time does not count towards the
            // longest step. It still counts in the benchmark's wall time.
            manager.WaitForCurrentRead();
        }
        // Both benchmarks end an iteration with glFinish, so GL work still pending is included in
        // the time.
        s_Scene->run->device->GetApi().gl.glFinish();
    }
    state.counters["longest_step_ms"] = longestStep;
}

void BM_PreadTexImage2DLoop(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device or upload manager");
    GLEntryPoints& gl = s_Scene->run->device->GetApi().gl;
    std::vector<uint8_t> pixels(kBytes);
    std::vector<GLuint> names(kCount);
    gl.glGenTextures(kCount, names.data());
    for (auto _ : state)
    {
        const int fd = open(s_Scene->path.c_str(), O_RDONLY);
        for (int i = 0; i < kCount; ++i)
        {
            // pread takes an explicit offset and does not depend on a file position. Anything
            // other than a full 262,144 bytes is reported as an error.
            if (pread(fd, pixels.data(), kBytes, off_t(uint64_t(i) * kBytes)) != ssize_t(kBytes))
                state.SkipWithError("short read");
            gl.glBindTexture(GL_TEXTURE_2D, names[i]);
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        close(fd);
        gl.glFinish();
    }
    gl.glDeleteTextures(kCount, names.data());
    // The direct calls went around the device's texture-unit record: they run last.
}
}

// Benchmarks run in the order they are registered here, which is what keeps the direct GL calls
// last.
BENCHMARK(BM_AsyncUploadManagerStreaming)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadTexImage2DLoop)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The final 0 keeps a value already set in the environment. This has to come before the scene
    // creates the GL device, since the software renderer reads it at start-up.
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    s_Scene = new StreamingScene();
    BenchRatioReporter reporter(BenchClock::kReal);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered ones exactly; UseRealTime is what adds the "/real_time"
    // suffix.
    reporter.Bandwidth("BM_AsyncUploadManagerStreaming/real_time", "BM_PreadTexImage2DLoop/real_time", FractionGoal::AtLeast(0.7));
    benchmark::Shutdown();
    if (!s_Folder.empty())
    {
        // The file goes first because rmdir only removes an empty folder.
        unlink((s_Folder + "/textures.resS").c_str());
        rmdir(s_Folder.c_str());
    }
    return 0;
}
