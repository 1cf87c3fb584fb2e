// Bulk data and display lists through the threaded device client, in one run:
//   - texture uploads of 1 MiB (copied inline into the 8 MB ring) and 16 MiB (streamed through
//     it in 4096-byte chunks) into a device that copies the pixels, in bytes per second, against
//     memcpy of the same bytes; goals: inline at least 0.5x memcpy, streamed at least 0.3x;
//   - the replay of a recorded 50-command display list with 10 patched values against issuing
//     the same 50 commands again; goal: the replay costs at most half.
// Times are real time on the main thread with the worker keeping up (every run ends with a fence).
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/Interface/DisplayList.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const size_t kLargestUpload = 16u << 20;

// Copies every upload into its own texture memory, as a device that keeps the pixels does.
class CopyingDevice : public NullGfxDevice
{
public:
    CopyingDevice() : m_Texture(kLargestUpload) {}
    void UploadTexture2D(TextureID, const TextureUploadDesc& upload) override
    {
        memcpy(m_Texture.data(), upload.data, size_t(upload.dataSize));
    }

private:
    std::vector<uint8_t> m_Texture;
};

GfxDevice* CreateCopyingDevice(int32_t, uint32_t)
{
    return TOVAN_NEW(CopyingDevice, kMemGfxDevice)();
}

struct ThreadedClient
{
    GfxDevice* device;
    ThreadedClient()
    {
        CreateGraphicsCapsInstance();
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        SetBackEndFactory(&CreateCopyingDevice);
        InstallProgramValuesWriter();
        device = CreateGfxDeviceClient(17, kGfxCreateThreaded);
    }
    ~ThreadedClient()
    {
        Finish();
        TOVAN_DELETE(device, kMemGfxDevice);
        SetBackEndFactory(nullptr);
        SetWriteProgramValuesHook(nullptr);
        DestroyGraphicsCapsInstance();
    }
    void Finish() { device->WaitOnCpuFence(device->InsertCpuFence()); }
};

void RunUpload(benchmark::State& state, size_t size)
{
    ThreadedClient client;
    std::vector<uint8_t> pixels(size, 0x5a);
    TextureUploadDesc upload = TextureUploadDesc();
    upload.dimension = 2;
    upload.data = pixels.data();
    upload.dataSize = size;
    for (auto _ : state)
        client.device->UploadTexture2D(3, upload);
    client.Finish();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void RunMemcpy(benchmark::State& state, size_t size)
{
    std::vector<uint8_t> source(size, 0x5a), destination(size);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_InlineUpload1MiB(benchmark::State& state) { RunUpload(state, 1u << 20); }
BENCHMARK(BM_InlineUpload1MiB)->UseRealTime();
void BM_Memcpy1MiB(benchmark::State& state) { RunMemcpy(state, 1u << 20); }
BENCHMARK(BM_Memcpy1MiB)->UseRealTime();
void BM_StreamedUpload16MiB(benchmark::State& state) { RunUpload(state, 16u << 20); }
BENCHMARK(BM_StreamedUpload16MiB)->UseRealTime();
void BM_Memcpy16MiB(benchmark::State& state) { RunMemcpy(state, 16u << 20); }
BENCHMARK(BM_Memcpy16MiB)->UseRealTime();

// Ten passes whose float comes from the sheet, each followed by four commands without values.
struct FiftyCommands
{
    static const int kPasses = 10;
    GpuProgram program;
    GpuProgramParameters parameters;
    PassStageEntry entry{};
    GpuProgramShaderPass pass;
    ShaderPropertySheet sheet{kMemShader};

    FiftyCommands()
    {
        parameters.AddVectorParameter("_Tint", 0, 0, 0, 1, -1, nullptr);
        (void)parameters.FinalizeParameters();
        program.stage = 0;
        entry = PassStageEntry{&program, &parameters};
        pass.stages[0] = &entry;
        sheet.SetFloat(FastPropertyName::FromName("_Tint"), 0.5f, kShaderPropFlagNone);
    }
    void Issue(GfxDevice& device)
    {
        for (int i = 0; i < kPasses; ++i)
        {
            device.SetShadersMainThread(pass, &sheet, nullptr);
            device.SetViewport(RectInt{0, 0, 64 + i, 64});
            device.SetScissorRect(RectInt{0, 0, 32, 32});
            device.DrawProcedural(0, 3, 1);
            device.DisableScissor();
        }
    }
};

void BM_ReissueFiftyCommands(benchmark::State& state)
{
    ThreadedClient client;
    FiftyCommands commands;
    for (auto _ : state)
        commands.Issue(*client.device);
    client.Finish();
}
BENCHMARK(BM_ReissueFiftyCommands)->UseRealTime();

void BM_ReplayFiftyCommands(benchmark::State& state)
{
    ThreadedClient client;
    FiftyCommands commands;
    DisplayList* list = nullptr;
    (void)client.device->BeginRecording();
    commands.Issue(*client.device);
    if (!client.device->EndRecording(&list, &commands.sheet) || list == nullptr)
    {
        state.SkipWithError("the list was not handed out");
        return;
    }
    for (auto _ : state)
        list->Call(&commands.sheet);
    client.Finish();
    list->Release();
}
BENCHMARK(BM_ReplayFiftyCommands)->UseRealTime();
}

int main(int argc, char** argv)
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Bandwidth("BM_InlineUpload1MiB/real_time", "BM_Memcpy1MiB/real_time", FractionGoal::AtLeast(0.5));
    reporter.Bandwidth("BM_StreamedUpload16MiB/real_time", "BM_Memcpy16MiB/real_time", FractionGoal::AtLeast(0.3));
    reporter.TimeRatio("BM_ReplayFiftyCommands/real_time", "BM_ReissueFiftyCommands/real_time", TimeGoal::AtMost(0.5));
    benchmark::Shutdown();
    return 0;
}
