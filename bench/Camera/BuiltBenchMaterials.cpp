/*
 * Builds real materials for benchmarks on a recording device that the first call creates and makes
 * current. Each call then loads its own one-pass shader and hands back the materials' instance ids
 * in creation order.
 */
#include "bench/Camera/BuiltBenchMaterials.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace benchmaterials
{
std::vector<int32_t> MakeBuiltMaterials(int count)
{
    // A function-local static runs its initializer once, on the first call, and nothing here
    // deletes the device, so it can outlive the materials made on it.
    static RecordingGfxDevice* s_Device = [] {
        shaderruntimetests::EnsureShaderObjectModel();
        (void)shaderruntimetests::InstallErrorShader();
        RecordingGfxDevice* device = new RecordingGfxDevice();
        SetGfxDevice(device);
        SetThreadGfxDevice(device);
        return device;
    }();
    (void)s_Device;
    Shader* shader = shaderruntimetests::MakeLoadedShader("BenchMaterials/Plain", {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc()}}});
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        // Building the shared data once is what makes it current for the job-safe fills.
        if (SharedMaterialData* data = material->AcquireSharedMaterialData())
            data->Release();
        ids.push_back(material->GetInstanceID());
    }
    return ids;
}
}
