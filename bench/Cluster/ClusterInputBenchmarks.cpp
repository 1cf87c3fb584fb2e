// The cluster modules' per-frame work, timed in turns against a reference in one run
// (BenchTakingTurns):
//   - the screen bridge's pass over a 1280 x 720 picture in the shared block (the alpha fix the
//     bridge makes after the device wrote the pixels; the device's read-back itself is left out),
//     alone and after a copy of the picture into the block, against memcpy of the same 3,686,400
//     bytes, as a fraction of its throughput;
//   - the device registry's per-frame poll with three remotes (an analog, a button and a tracker
//     device of the test device server on the loopback), reported in microseconds.
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include "Modules/ClusterInput/ClusterInputManager.h"
#include "Modules/ClusterInput/VRPNDeviceRegistry.h"
#include "Modules/ClusterScreenBridge/NScreenBridge.h"
#include "Modules/ClusterScreenBridge/NScreenSharedMem.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/WebTestServer.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const size_t kPicturePixels = 1280 * 720;

struct SharedPicture
{
    SharedPicture() : block(kNScreenPixelBytes, true, NScreenSharedMemoryName(900000 + int32_t(getpid() % 90000))), source(kNScreenPixelBytes, 0x5A)
    {
        opened = block.Open();
        reference.resize(kNScreenPixelBytes);
    }
    NScreenSharedMem block;
    std::vector<uint8_t> source;
    std::vector<uint8_t> reference;
    bool opened = false;
};

void BM_BridgeAlphaPassAgainstMemcpy(benchmark::State& state)
{
    SharedPicture picture;
    if (!picture.opened)
        return state.SkipWithError("no shared block");
    memcpy(picture.block.GetPixels(), picture.source.data(), kNScreenPixelBytes);
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { SetOpaqueAlpha(picture.block.GetPixels(), kPicturePixels); benchmark::ClobberMemory(); },
                  [&] { memcpy(picture.reference.data(), picture.source.data(), kNScreenPixelBytes); benchmark::ClobberMemory(); });
    state.counters["ours_GBps"] = kNScreenPixelBytes / turns.Ours() * 1e-9;
    state.counters["memcpy_GBps"] = kNScreenPixelBytes / turns.Reference() * 1e-9;
    state.counters["fraction"] = turns.Reference() / turns.Ours();
}

void BM_BridgeCopyAndAlphaAgainstMemcpy(benchmark::State& state)
{
    SharedPicture picture;
    if (!picture.opened)
        return state.SkipWithError("no shared block");
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run(
            [&] {
                memcpy(picture.block.GetPixels(), picture.source.data(), kNScreenPixelBytes);
                SetOpaqueAlpha(picture.block.GetPixels(), kPicturePixels);
                benchmark::ClobberMemory();
            },
            [&] { memcpy(picture.reference.data(), picture.source.data(), kNScreenPixelBytes); benchmark::ClobberMemory(); });
    state.counters["fraction"] = turns.Reference() / turns.Ours();
}

void BM_DevicePollThreeRemotes(benchmark::State& state)
{
    WebTestServer server;
    if (!server.Start(TOVAN_VRPNLITE_SERVER, {"--interval", "0.01"}))
        return state.SkipWithError("the test device server did not start");
    testclasses::EnsureObjectModel();
    ClusterInputManager* manager = NewObject<ClusterInputManager>();
    SetManagerInContext(kClusterInputManagerSlot, manager);
    const core::string address(FormatString("127.0.0.1:%d", server.Port()));
    (void)manager->AddInput(core::string("Axis"), core::string("Joystick"), address, 5, int32_t(ClusterInputType::Axis));
    (void)manager->AddInput(core::string("Fire"), core::string("Joystick"), address, 3, int32_t(ClusterInputType::Button));
    (void)manager->AddInput(core::string("Head"), core::string("Joystick"), address, 2, int32_t(ClusterInputType::Tracker));
    CreateVRPNDeviceRegistry();
    VRPNDeviceRegistry& registry = *GetVRPNDeviceRegistry();
    // Connected and reporting before the timing starts.
    for (int i = 0; i < 3000 && manager->GetAddedInputs()[2].m_TrackerRotation.w != 0.8f; ++i)
    {
        registry.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<double> samples;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        registry.Update();
        samples.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["us_per_poll"] = BenchMedian(samples) * 1e6;
    state.counters["remotes"] = double(registry.GetDevices().size());
    DestroyVRPNDeviceRegistry();
    SetManagerInContext(kClusterInputManagerSlot, nullptr);
    DestroySingleObject(manager);
}
} // namespace

BENCHMARK(BM_BridgeAlphaPassAgainstMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeCopyAndAlphaAgainstMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DevicePollThreeRemotes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.CounterBandwidth("BM_BridgeAlphaPassAgainstMemcpy", "fraction", "memcpy of 3,686,400 bytes (1280 x 720, medians)",
                              FractionGoal::AtLeast(0.5));
    reporter.CounterBandwidth("BM_BridgeCopyAndAlphaAgainstMemcpy", "fraction", "memcpy of 3,686,400 bytes (copy then alpha, medians)",
                              FractionGoal::None("reported: a copy in front of the pass, which the device's read-back does in the player"));
    if (const double poll = reporter.Fastest("BM_DevicePollThreeRemotes"); poll > 0.0)
        BenchRatioReporter::PrintAmountLine("BM_DevicePollThreeRemotes", poll, "us per frame's poll with 3 remotes", AmountGoal::None("reported"));
    benchmark::Shutdown();
    return 0;
}
