// Warm-up on the GL device over Mesa's software renderer: a packed shader with three keyword
// variants of its forward pass, one made at load; warming a collection that lists all three links
// only the programs of the two missing variants and draws every listed one, and a second warm-up
// links none. Runs in a child (process-wide device records).
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/ShaderVariantCollection.h"
#include "Runtime/ShaderRuntime/ShaderWarmup.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/CountingGL.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "tools/shaderpack/ShaderPack.h"

namespace warmupgl
{
const char kThreeVariants[] = R"({
    "name": "Test/WarmupVariants",
    "properties": [
        {"name": "_MainTex", "description": "Base", "type": "texture", "default": "white", "dimension": 2},
        {"name": "_Color", "description": "Tint", "type": "color", "value": [1, 1, 1, 1]}
    ],
    "subShaders": [{"passes": [
        {"name": "FORWARD", "tags": {"LightMode": "ForwardBase"}, "program": "Unlit.glsl",
         "state": {"zTest": 8, "zWrite": 0, "cull": 0},
         "variants": [[], ["FOG_LINEAR"], ["FOG_EXP2"]]}
    ]}]
})";

ShaderKeywordSet Keywords(const char* name)
{
    ShaderKeywordSet set;
    const char* names[1] = {name};
    KeywordSetFromNames(names, name != nullptr ? 1 : 0, set);
    return set;
}

int WarmTheMissingVariants(GfxDeviceGLES& device)
{
    shaderpack::PackedShader packed;
    GLES_CHILD_CHECK(shaderpack::PackShaderDescription(kThreeVariants, shaderpack::GetShaderSourceFolder(), packed), 20);
    Shader* shader = glpixeltest::ReadBackPackedShader(packed);
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 21);

    // Loading made the variant without keywords.
    ShaderVariantCollection* collection = NewObject<ShaderVariantCollection>();
    collection->AddVariant(shader, kPassTypeForwardBase, Keywords(nullptr));
    collection->AddVariant(shader, kPassTypeForwardBase, Keywords("FOG_LINEAR"));
    collection->AddVariant(shader, kPassTypeForwardBase, Keywords("FOG_EXP2"));

    // A packed GL pass names its program in both the vertex and the fragment slot; the two slots
    // share it, so each of the two variants not made yet is linked once.
    CountingGL counting(device.GetApi());
    WarmUpVariantCollection(*collection);
    GLES_CHILD_CHECK(counting.CountOf("glLinkProgram") == 2, 23);
    GLES_CHILD_CHECK(counting.CountOf("glCompileShader") == 2 * 2, 26);
    // One degenerate strip per variant, so that the driver finishes each program.
    GLES_CHILD_CHECK(counting.CountOf("glDrawArrays") == 3, 27);
    GLES_CHILD_CHECK(collection->IsWarmedUp(), 24);
    counting.Reset();
    WarmUpVariantCollection(*collection);
    GLES_CHILD_CHECK(counting.CountOf("glLinkProgram") == 0, 25);

    DestroySingleObject(collection);
    DestroySingleObject(shader);
    return 0;
}

// Exit codes: 0 passed (or no pbuffer to draw into), 11 device Init failed, 20 and above a check.
int RunOnEgl()
{
    EnsureShaderRuntime();
    testclasses::EnsureObjectModel();
    InstallPooledBufferLayerGLES();
    InstallGpuProgramGLESFactory();
    InstallProgramValuesWriter();
    InstallVertexFormatDeviceHooks();
    SetActiveColorSpaceQuery([] { return int32_t(kGammaColorSpace); });
    int result = 0;
    {
        DeviceOnEgl run(EglContextApi::DesktopCore45);
        if (!run.Ready() || !run.egl.HasSurface())
            return 0;
        ConsoleCapture quiet;
        if (!run.device->Init(12))
            return 11;
        SetRealGfxDevice(run.device);
        SetGfxDevice(run.device);
        SetThreadGfxDevice(run.device);
        CreateDefaultPassContext();
        result = WarmTheMissingVariants(*run.device);
        DestroyDefaultPassContext();
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    DestroyBufferManagerGLES();
    return result;
}
}

TEST(ShaderWarmupOnSoftwareRenderer, ACollectionLinksOnlyTheVariantsNotMadeYet)
{
    ChildResult result = RunInChild([]() { return warmupgl::RunOnEgl(); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
