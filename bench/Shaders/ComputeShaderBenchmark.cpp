// Compute shaders and UTF-16 text against their references, in one run:
// - 100,000 SetFloat + Dispatch pairs through a compute shader against the same device calls made
//   directly (constant-buffer update, resource update, dispatch), both on the recording device.
//   Goal: at most 1.5x the direct calls' time.
// - 1 MB of mixed-script UTF-8 into a UTF16String against glibc iconv to UTF-16. Goal: at most 1x
//   iconv's time.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Runtime/Core/Encoding/UTF16String.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Times two pairs of code paths in one process and prints each pair's time ratio at the end. main
// builds one ComputeSetup and keeps it in s_Compute; both compute loops use its recording device,
// one through the shader object, the other with device calls made by hand. The two text loops
// convert the same string, held by Text(). The setup has to exist before the benchmarks run, and
// the ratios can be taken only after them. The address of s_Program is the program handle on both
// sides; its value is not used.
int s_Program = 0;

struct ComputeSetup
{
    ComputeSetup()
    {
        testclasses::EnsureObjectModel();
        if (GetGraphicsCapsPtr() == nullptr)
            CreateGraphicsCapsInstance();
        // ORed in, so capabilities that were already set stay set.
        GetGraphicsCaps().shaderCaps |= GraphicsCaps::kShaderFeatureCompute;
        // The variant below carries the same renderer number in targetRenderer; change the two
        // together.
        device.SetRenderer(21);
        device.answers.CreateComputeProgram = [](const ComputeProgramCode&) { return ComputeProgramHandle{&s_Program}; };
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        scale = FastPropertyName::FromName("scale");
        shader = NewObject<ComputeShader>();
        ComputeShaderVariant& variant = shader->GetVariants().emplace_back();
        variant.targetRenderer = 21;
        ComputeShaderKernel& kernel = variant.kernels.emplace_back();
        kernel.name = FastPropertyName::FromName("CSMain");
        // The kernel refers to its constant buffer by name, so "Globals" here has to match the
        // name given to the variant's buffer below.
        kernel.cbs.push_back(ComputeShaderResource{FastPropertyName::FromName("Globals"), FastPropertyName(), 0, ComputeBufferCounter()});
        kernel.outBuffers.push_back(ComputeShaderResource{FastPropertyName::FromName("buf"), FastPropertyName(), 0, ComputeBufferCounter()});
        ComputeShaderCB& buffer = variant.constantBuffers.emplace_back();
        buffer.name = FastPropertyName::FromName("Globals");
        buffer.byteSize = 16;
        buffer.params.push_back(ComputeShaderParam{scale, 0, 0, 0, 1, 1});
        // Runs once the variant, its kernel and its buffer layout are filled in, and before the
        // first parameter is set.
        shader->AwakeFromLoad(kDidLoadFromDisk);
        shader->SetBufferParam(0, FastPropertyName::FromName("buf"), 1);

        // The hand-made counterpart of the shader's layout: one buffer of 16 bytes, like byteSize
        // above. data points at a member of this same object, so a copied ComputeSetup would still
        // refer to the bytes of the first one.
        direct.count = 1;
        direct.ids[0] = 1;
        direct.sizes[0] = 16;
        direct.bindings[0] = 0;
        direct.data = directBytes;
        ComputeImageResource& image = resources.images.emplace_back();
        image.id = 1;
    }

    RecordingGfxDevice device;
    ComputeShader* shader = nullptr;
    FastPropertyName scale;
    ComputeConstantBufferSet direct;
    uint8_t directBytes[16] = {};
    ComputeResourceBindings resources;
};

// A pointer rather than a static object, so that construction waits until main has run the runtime
// initializers.
ComputeSetup* s_Compute = nullptr;

void BM_ComputeShaderSetFloatDispatch(benchmark::State& state)
{
    float value = 1.0f;
    for (auto _ : state)
    {
        s_Compute->shader->SetValueParam(s_Compute->scale, 4, &value);
        s_Compute->shader->DispatchComputeShader(0, 1, 1, 1);
        // Both compute loops drop the recorded calls in each iteration, which keeps the recording
        // short and puts the same clearing step on both sides.
        s_Compute->device.ClearCalls();
        value += 1.0f;
    }
}

void BM_DirectDeviceCalls(benchmark::State& state)
{
    float value = 1.0f;
    ComputeProgramHandle program{&s_Program};
    for (auto _ : state)
    {
        memcpy(s_Compute->directBytes, &value, 4);
        // With count at 1, bit 0 is the only one needed. It is set inside the loop so that each
        // update starts with it set, whatever the previous call left there.
        s_Compute->direct.dirtyMask = 1;
        s_Compute->device.UpdateComputeConstantBuffers(s_Compute->direct);
        s_Compute->device.UpdateComputeResources(s_Compute->resources);
        s_Compute->device.DispatchComputeProgram(program, 1, 1, 1);
        s_Compute->device.ClearCalls();
        value += 1.0f;
    }
}

BENCHMARK(BM_ComputeShaderSetFloatDispatch);
BENCHMARK(BM_DirectDeviceCalls);

// About 1 MB of text: ASCII, Latin, Cyrillic, Greek and CJK runs.
std::string MixedText()
{
    // A hex escape runs on through every hex digit that follows, so a letter from a to f straight
    // after one would be swallowed. Here a space, another escape or a "v" ends each of them.
    const char* pieces[] = {"The quick brown fox ", "caf\xC3\xA9 na\xC3\xAFve ", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ",
                            "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5 ", "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA "};
    std::string text;
    // The size is checked before each append. One round of the five pieces is 70 bytes, so 14,979
    // rounds give 1,048,530, and the next three pieces (20, 13 and 13) bring it to exactly
    // 1,048,576, where the loop stops.
    for (size_t i = 0; text.size() < (1u << 20); ++i)
        text += pieces[i % 5];
    return text;
}

const std::string& Text()
{
    static const std::string s_Text = MixedText();
    return s_Text;
}

void BM_UTF16StringFromUTF8(benchmark::State& state)
{
    for (auto _ : state)
    {
        UTF16String text(Text().c_str(), kMemUTF16String);
        benchmark::DoNotOptimize(text.GetText());
    }
}

void BM_IconvToUTF16(benchmark::State& state)
{
    // Naming the byte order in "UTF-16LE" keeps iconv from writing a byte-order mark.
    iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    for (auto _ : state)
    {
        // Two output bytes per input byte are enough for any valid UTF-8: one byte becomes 2, two
        // or three bytes become 2, and four become 4.
        const size_t room = Text().size() * 2;
        char* output = static_cast<char*>(malloc(room));
        // iconv advances both pointers and lowers both counts, so all four are set afresh in each
        // iteration.
        char* in = const_cast<char*>(Text().data());
        size_t inLeft = Text().size();
        char* out = output;
        size_t outLeft = room;
        iconv(converter, &in, &inLeft, &out, &outLeft);
        benchmark::DoNotOptimize(output);
        free(output);
    }
    iconv_close(converter);
}

BENCHMARK(BM_UTF16StringFromUTF8);
BENCHMARK(BM_IconvToUTF16);

void PrintGoal(const BenchRatioReporter& reporter, const std::string& ours, const std::string& reference, double goal)
{
    reporter.TimeRatio(ours, reference, TimeGoal::AtMost(goal));
}
}

int main(int argc, char** argv)
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    s_Compute = new ComputeSetup();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names have to match the registered function names, since the reporter looks the results
    // up by them.
    PrintGoal(reporter, "BM_ComputeShaderSetFloatDispatch", "BM_DirectDeviceCalls", 1.5);
    PrintGoal(reporter, "BM_UTF16StringFromUTF8", "BM_IconvToUTF16", 1.0);
    benchmark::Shutdown();
    return 0;
}
