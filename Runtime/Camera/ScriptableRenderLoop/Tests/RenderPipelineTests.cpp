// The pipeline hand-off without a script runtime: no pipeline is active and no default material
// comes from it; the culls a render call made go with its context; a camera rendered on request
// hands its cull callback on (to a native pipeline standing in for the managed one) and, with no
// pipeline at all, draws nothing. The player runs of a script pipeline show its renders.
#include <gtest/gtest.h>
#include "Runtime/Camera/CameraRender/CameraStandaloneRender.h"
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptCull.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderPipeline.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Fixture for tests that make render contexts or cameras; it adds the copy shader to what the
// shared camera fixture sets up.
class RenderPipelineTest : public camerarendertest::CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        (void)NewShader("Hidden/BlitCopyWithDepth", 1);
    }
};
}

TEST_F(RenderPipelineTest, WithoutAScriptRuntimeNoPipelineIsActive)
{
    // A material without a shader is enough here: the settings take an instance ID, and the test
    // needs only some existing object set as the pipeline asset.
    Material* asset = Material::CreateMaterial(nullptr, 0);
    owned.push_back(asset->GetInstanceID());
    graphicsSettings->SetCustomRenderPipeline(asset->GetInstanceID());
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
    graphicsSettings->SetCustomRenderPipeline(kInstanceIDNone);
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
}

TEST_F(RenderPipelineTest, DefaultMaterialsAreNullWithoutAnAssetAndOutsideTheKinds)
{
    LogCapture log;
    // The loop runs one past each end, from -1 to the count itself, so both neighbours of the
    // valid kinds are asked for as well as every valid kind.
    for (int32_t kind = -1; kind <= kPipelineDefaultMaterialCount; ++kind)
        EXPECT_EQ(GetPipelineDefaultMaterial(kind), nullptr) << kind;
    EXPECT_TRUE(log.Entries().empty()) << "callers fall back silently";
}

TEST_F(RenderPipelineTest, CullsNeverReleasedByTheScriptGoWithTheContext)
{
    // Declared outside the block so that the handle value outlives the context and can be resolved
    // again afterwards.
    CullResultsHandle handle;
    {
        ScriptableRenderContext context;
        CullResults* cull = CreateCullResults();
        handle = RegisterCullResultsHandle(cull);
        // The context's list holds the cull from here on. Nothing in the test releases it, so the
        // failed resolve below can only come from the context's destruction.
        context.GetCullResults().Append(cull, handle);
        CullResultsHandleStatus status;
        EXPECT_EQ(ResolveCullResultsHandle(handle, status), cull);
    }
    CullResultsHandleStatus status;
    EXPECT_EQ(ResolveCullResultsHandle(handle, status), nullptr);
    EXPECT_EQ(status, kCullResultsHandleInvalid);
}

TEST_F(RenderPipelineTest, ARenderCallWithoutAScriptRuntimeRendersNothing)
{
    Camera* camera = NewCamera(false);
    // Drops the calls recorded while the camera was made, so the count below covers only the two
    // render calls.
    device->ClearCalls();
    RenderCamerasWithPipeline(&camera, 1, nullptr, nullptr);
    // An empty request, a null array with count 0, must also pass through without touching a
    // camera.
    RenderCamerasWithPipeline(nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(device->Count("DrawBuffers"), 0u);
}

TEST_F(RenderPipelineTest, TheBlitMaterialIsMadeOnceFromItsShader)
{
    {
        // This context is gone before the material is looked up, which shows that the material
        // outlives the context that was there first.
        ScriptableRenderContext first;
    }
    Material* material = GetRenderContextBlitMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetHideFlags(), 61u);
    ScriptableRenderContext second;
    EXPECT_EQ(GetRenderContextBlitMaterial(), material);
}

namespace
{
struct PipelineHandOff
{
    uint32_t count = 0;
    Camera* camera = nullptr;
    void* cullCallback = nullptr;
    void* cullCallbackData = nullptr;
};
PipelineHandOff s_HandOff;

void RecordHandOff(Camera* const* cameras, uint32_t count, ScriptableRenderContext& context)
{
    // The first camera is read only when the count is above zero, so an empty call records null
    // instead of reading past the array.
    s_HandOff = PipelineHandOff{count, count > 0 ? cameras[0] : nullptr, context.GetCullCallback(), context.GetCullCallbackData()};
}
}

TEST_F(RenderPipelineTest, ACameraRenderedOnRequestHandsItsCullCallbackToThePipeline)
{
    Camera* camera = NewCamera(false);
    SetNativeRenderPipelineForTests(&RecordHandOff);
    // Only the addresses of these two matter. They differ, so a swap of callback and data on the
    // way to the context would fail the test.
    int function = 0, data = 0;
    PipelineCullCallback callback{&function, &data};
    struct Case
    {
        PipelineCullCallback* given;
        void* cullCallback;
        void* cullCallbackData;
    };
    // The null case runs second, so a callback left over from the first render would show up as a
    // non-null pointer.
    const Case cases[] = {{&callback, &function, &data}, {nullptr, nullptr, nullptr}};
    for (const Case& c : cases)
    {
        // Reset before each render, so the count of 1 proves that this case reached the pipeline
        // and is not the previous case's record.
        s_HandOff = PipelineHandOff();
        GuardedCustomRenderWithPipeline(*camera, GetDefaultPassContext(), kCameraRenderSetupViewport, &RenderCamerasWithActivePipeline, c.given);
        EXPECT_EQ(s_HandOff.count, 1u);
        EXPECT_EQ(s_HandOff.camera, camera);
        EXPECT_EQ(s_HandOff.cullCallback, c.cullCallback);
        EXPECT_EQ(s_HandOff.cullCallbackData, c.cullCallbackData);
    }
    SetNativeRenderPipelineForTests(nullptr);
}

TEST_F(RenderPipelineTest, ACameraRenderedOnRequestThroughThePipelineDrawsNothingWithoutAScriptRuntime)
{
    Camera* camera = NewCamera(false);
    int function = 0, data = 0;
    PipelineCullCallback callback{&function, &data};
    // With and without a callback, since neither path may draw when there is no pipeline to
    // receive it.
    PipelineCullCallback* const given[] = {&callback, nullptr};
    for (PipelineCullCallback* c : given)
    {
        device->ClearCalls();
        GuardedCustomRenderWithPipeline(*camera, GetDefaultPassContext(), kCameraRenderSetupViewport, &RenderCamerasWithActivePipeline, c);
        EXPECT_EQ(device->Count("DrawBuffers"), 0u);
    }
}
