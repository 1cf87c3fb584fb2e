// libFuzzer target: a compute shader read from arbitrary bytes, through the streamed reader (in
// either byte order) or the type-tree reader against the class's own tree, then awoken on a
// recording device and driven: every declared value set with a large payload, every kernel bound
// and dispatched. Whatever the bytes, nothing writes past the runtime state.
#include <cstring>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

using fuzzsupport::FuzzInput;

namespace
{
// Only the address matters: it makes a non-null program handle, and the value is not used here.
int s_Program = 0;

// Built on the first call and kept for the whole run, so every input shares one device. The object
// model is set up first, and the device is then installed both as the general device and as this
// thread's.
RecordingGfxDevice& Device()
{
    static RecordingGfxDevice* s_Device = nullptr;
    if (s_Device == nullptr)
    {
        shaderruntimetests::EnsureShaderObjectModel();
        s_Device = new RecordingGfxDevice();
        s_Device->SetRenderer(21);
        // Program creation gets the same non-null handle whatever code a kernel carries, so
        // arbitrary bytes need not compile to get past this step.
        s_Device->answers.CreateComputeProgram = [](const ComputeProgramCode&) { return ComputeProgramHandle{&s_Program}; };
        SetGfxDevice(s_Device);
        SetThreadGfxDevice(s_Device);
        GetGraphicsCaps().shaderCaps |= GraphicsCaps::kShaderFeatureCompute;
    }
    return *s_Device;
}

// The Device() call comes before the tree is generated because it sets up the object model. The
// tree is built once and reused by every input that takes the type-tree road.
const TypeTree& ComputeShaderTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        Device();
        s_Tree = fuzzsupport::NewOwnTypeTree<ComputeShader>();
    }
    return *s_Tree;
}

FastPropertyName Named(const char* text)
{
    return FastPropertyName::FromName(text);
}

// Builds one small, consistent variant for mutations to start from: its renderer matches the
// device's, and its kernel names the resources that Drive sets.
void WriteComputeShaderSeeds(const char* folder)
{
    ComputeShaderTree();
    ComputeShader* shader = NewObject<ComputeShader>();
    shader->SetName("Seed");
    ComputeShaderVariant& variant = shader->GetVariants().emplace_back();
    variant.targetRenderer = 21;
    variant.resourcesResolved = true;
    ComputeShaderKernel& kernel = variant.kernels.emplace_back();
    kernel.name = Named("CSMain");
    kernel.cbs.push_back(ComputeShaderResource{Named("Globals"), Named("Globals"), 0, ComputeBufferCounter()});
    kernel.textures.push_back(ComputeShaderResource{Named("tex"), Named(""), 1, ComputeBufferCounter()});
    kernel.builtinSamplers.push_back(ComputeShaderBuiltinSampler{3, 1});
    kernel.inBuffers.push_back(ComputeShaderResource{Named("source"), Named(""), 2, ComputeBufferCounter{0, 0}});
    kernel.outBuffers.push_back(ComputeShaderResource{Named("buf"), Named(""), 3, ComputeBufferCounter()});
    const char code[] = "#version 430\nvoid main() {}\n";
    // The last byte of the array is the string's terminating zero, which is left out of the stored
    // code.
    kernel.code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + sizeof(code) - 1);
    kernel.threadGroupSize[0] = 64;
    ComputeShaderCB& buffer = variant.constantBuffers.emplace_back();
    buffer.name = Named("Globals");
    // The params fill the buffer exactly: scale takes bytes 0 to 3, weights 4 elements of 16 bytes
    // from 16 to 79, and m 4 components of 4 bytes from 80 to 95.
    buffer.byteSize = 96;
    buffer.params.push_back(ComputeShaderParam{Named("scale"), 0, 0, 0, 1, 1});
    buffer.params.push_back(ComputeShaderParam{Named("weights"), 0, 16, 4, 1, 1});
    buffer.params.push_back(ComputeShaderParam{Named("m"), 0, 80, 0, 1, 4});
    fuzzsupport::WriteObjectSeeds(folder, "compute", *shader);
    DestroySingleObject(shader);
}

void Drive(ComputeShader& shader)
{
    // Each param is offered all 4096 bytes whatever it declares, far more than the 4 that a single
    // scalar such as the seed's scale occupies.
    static uint8_t s_Payload[4096];
    ComputeShaderVariant& variant = shader.GetActiveVariant();
    for (const ComputeShaderCB& buffer : variant.constantBuffers)
    {
        for (const ComputeShaderParam& param : buffer.params)
            shader.SetValueParam(param.name, int32_t(sizeof(s_Payload)), s_Payload);
    }
    // Runs one index past each end on purpose: with one kernel state the indices are -1, 0 and 1,
    // so rejected indices are exercised too.
    for (int32_t kernel = -1; kernel <= shader.GetKernelStateCount(); ++kernel)
    {
        shader.SetTextureParam(kernel, Named("tex"), 1, 2);
        shader.SetBufferParam(kernel, Named("buf"), 1);
        shader.DispatchComputeShader(kernel, 1, 1, 1);
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteComputeShaderSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ComputeShaderTree();
    FuzzInput input(data, size);
    // Bit 0 picks the reader and bit 1 the byte order: 0 is streamed, 1 is the type tree, and 2
    // and 3 are the same two with the order flag set.
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    ComputeShader* shader = NewObject<ComputeShader>();
    if ((choice & 1) != 0)
        fuzzsupport::ReadObjectWithTree(*shader, ComputeShaderTree(), bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    else
        fuzzsupport::ReadObjectStreamed(*shader, bytes, kIgnoreHierarchyLinks, (choice & 2) != 0);
    shader->AwakeFromLoad(kDidLoadFromDisk);
    Drive(*shader);
    // Fewer kernel states than stored kernels is acceptable; more would mean states without a
    // kernel behind them.
    FUZZ_CHECK(shader->GetKernelStateCount() <= int32_t(shader->GetActiveVariant().kernels.size()));
    shader->MainThreadCleanup();
    DestroySingleObject(shader);
    // The device outlives the input, so its recorded calls would otherwise pile up from run to
    // run.
    Device().ClearCalls();
    return 0;
}
