// One frame of the OpenVR device's own work (the compositor's poses for 8 devices converted into
// the node tables, the tables handed over and read, and the two eye submissions) against the
// client library's calls that frame makes, made directly; and the node-name hash against the
// hash library called directly.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <xxhash.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "Modules/VR/Providers/OpenVR/OpenVRProvider.h"
#include "Modules/VR/Providers/OpenVR/OpenVRProviderState.h"
#include "Modules/VR/VRDevice.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "bench/BenchRatioReporter.h"

namespace
{
std::string s_Folder;
VRDeviceCallbacks s_Record;
void* s_Fake = nullptr;
// A made-up handle that must not be dereferenced. It sits in an array because setEyeTexture is
// given the array's address, while the direct benchmark submits the element itself.
void* s_NativeTexture[1] = {reinterpret_cast<void*>(uintptr_t(0x1234))};
TovanVRTrackedObjectInfo s_Nodes[20];

core::string DataFolder()
{
    return core::string(s_Folder.c_str());
}

// Arrays of this cross into the library by pointer, so size and field order must match its own
// record: 48 + 12 + 12 + 4 + 2 bytes, and 2 of padding, make 80.
struct Pose
{
    float matrix[3][4];
    float velocity[3];
    float angularVelocity[3];
    int32_t trackingResult;
    bool poseValid;
    bool deviceConnected;
    uint8_t padding[2];
};

struct Texture
{
    void* handle;
    int32_t type;
    int32_t colorSpace;
};

// Returned by value from a library slot, so its 48 bytes must agree with what the library writes
// back.
struct EyeMatrix
{
    float m[3][4];
};

struct Bounds
{
    float uMin, vMin, uMax, vMax;
};

void BM_OpenVRProviderFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The calls follow the frame's data: poses are fetched and converted, the tables handed
        // over, the nodes read, and the eyes submitted last.
        s_Record.onRenderThreadEvent(kVRRenderEndOfFrame, 0);
        s_Record.onEvent(kVREventBeforeRendering, 0);
        s_Record.getNodeStates(s_Nodes, 20);
        s_Record.onRenderThreadEvent(kVRRenderAfterRendering, 0);
        benchmark::DoNotOptimize(s_Nodes[0].position[0]);
    }
}

// The same library calls in the same order, without the conversion and tables around them.
void BM_FakeLibraryCallsDirect(benchmark::State& state)
{
    // Taken from the provider's state, so both benchmarks call the same function tables.
    const OpenVRApi& api = GetOpenVRProviderState()->api;
    Pose render[16], game[16];
    for (auto _ : state)
    {
        (void)CallOpenVRSlot<int32_t>(api.compositor, 2, static_cast<Pose*>(render), uint32_t(16), static_cast<Pose*>(game), uint32_t(16));
        // With the 8 devices of SetUp, a pass makes 16 connection checks, 8 class queries, 2 eye
        // queries for the headset, 1 query for each of the 2 controllers and 2 text queries for
        // each of the other 5: 38 calls, or 76 in both passes.
        for (int pass = 0; pass < 2; ++pass)
            for (uint32_t index = 0; index < 16; ++index)
            {
                if (!CallOpenVRSlot<bool>(api.system, kOpenVRDeviceConnected, index))
                    continue;
                const int32_t deviceClass = CallOpenVRSlot<int32_t>(api.system, 19, index);
                if (deviceClass == 1)
                    for (int32_t eye = 0; eye < 2; ++eye)
                        benchmark::DoNotOptimize(CallOpenVRSlot<EyeMatrix>(api.system, 4, eye));
                else if (deviceClass == 2)
                    benchmark::DoNotOptimize(CallOpenVRSlot<int32_t>(api.system, 18, index));
                else
                    for (int32_t property : {1001, 1002})
                    {
                        char text[128];
                        benchmark::DoNotOptimize(CallOpenVRSlot<uint32_t>(api.system, 26, index, property, static_cast<char*>(text), uint32_t(sizeof(text)),
                                                                          static_cast<int32_t*>(nullptr)));
                    }
            }
        Texture texture = {s_NativeTexture[0], 1, 0};
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            // Both eyes submit the same texture: eye 0 its left half, u from 0 to 0.5, and eye 1
            // its right half, u from 0.5 to 1.
            Bounds bounds = {eye == 0 ? 0.0f : 0.5f, 0.0f, eye == 0 ? 0.5f : 1.0f, 1.0f};
            (void)CallOpenVRSlot<int32_t>(api.compositor, kOpenVRSubmit, eye, static_cast<const Texture*>(&texture), static_cast<const Bounds*>(&bounds), int32_t(0));
        }
        benchmark::DoNotOptimize(render[0].matrix[0][0]);
    }
}

// An array, not a pointer, so that sizeof gives its length: 30 bytes with the terminator, 29 of
// them hashed.
const char kNodeName[] = "LHB-12345678 S/N LHR-ABCDEF01";

void BM_NodeIdHash(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenVRNodeId(kNodeName, sizeof(kNodeName) - 1));
}

// Same bytes and same seed as BM_NodeIdHash, so the difference is what the wrapper adds.
void BM_XXH32Direct(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH32(kNodeName, sizeof(kNodeName) - 1, kOpenVRNodeIdSeed));
}

bool SetUp()
{
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/openvr-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    s_Folder = pattern;
    std::filesystem::create_directories(s_Folder + "/Plugins");
    std::error_code error;
    // The error_code overload reports a failed copy through error instead of throwing.
    std::filesystem::copy_file(TOVAN_FAKE_OPENVR, s_Folder + "/Plugins/libopenvr_api.so", error);
    if (error)
        return false;
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    SetPlayerDataFolderGetter(&DataFolder);
    SetRendererForPlugins(17);
    (void)RegisterOpenVRDevice();
    // Loading the same file again in one process gives the library already loaded, so the devices
    // set through this handle are the ones the provider sees.
    s_Fake = dlopen((s_Folder + "/Plugins/libopenvr_api.so").c_str(), RTLD_NOW);
    auto setDevice = s_Fake != nullptr
        ? reinterpret_cast<void (*)(int, int32_t, int32_t, int, const float*, const char*, const char*)>(dlsym(s_Fake, "FakeOpenVRSetDevice")) : nullptr;
    if (setDevice == nullptr)
        return false;
    // 8 devices: the headset, two controllers, two tracking references and three trackers.
    const int32_t classes[8] = {1, 2, 2, 4, 4, 3, 3, 3};
    const int32_t roles[8] = {0, 1, 2, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
    {
        // Three rows of four with the position in the last column: device 3 stands at (0.3, 1.5,
        // -0.2).
        const float matrix[12] = {1, 0, 0, 0.1f * i, 0, 1, 0, 1.5f, 0, 0, 1, -0.2f};
        setDevice(i, classes[i], roles[i], 1, matrix, "Model", "Serial");
    }
    // Cleared first, so a callback that the provider does not set stays null.
    std::memset(&s_Record, 0, sizeof(s_Record));
    if (!OpenVRInitialize(&s_Record, true))
        return false;
    // Can only follow OpenVRInitialize, which sets this callback.
    s_Record.setEyeTexture(0, 0, nullptr, 2, nullptr, reinterpret_cast<intptr_t>(s_NativeTexture));
    return true;
}
}

BENCHMARK(BM_OpenVRProviderFrame);
BENCHMARK(BM_FakeLibraryCallsDirect);
BENCHMARK(BM_NodeIdHash);
BENCHMARK(BM_XXH32Direct);

int main(int argc, char** argv)
{
    if (!SetUp())
    {
        printf("The OpenVR device could not be started over the stand-in library\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_OpenVRProviderFrame", "BM_FakeLibraryCallsDirect", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_NodeIdHash", "BM_XXH32Direct", TimeGoal::None("the node id is the library's hash itself"));
    benchmark::Shutdown();
    // Linux keeps a loaded library mapped after its file is deleted, so the folder can go while
    // the library is still open.
    std::filesystem::remove_all(s_Folder);
    return 0;
}
