// The image-effect chain on the recording device: temporaries between effects with their HDR
// formats, a destination equal to the source, and a chain that cannot get a temporary.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoopState.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/CameraRender/ImageEffectChain.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/LogCapture.h"

namespace camerarendertest
{
namespace
{
struct EffectCall
{
    RenderTexture* source;
    RenderTexture* destination;
};
// The effect callback is a plain function with no user data, so the calls are collected at file
// level. SetUp empties the list so that tests do not see each other's entries.
std::vector<EffectCall> s_EffectCalls;

// It draws nothing, so any draw that a test counts comes from the chain's own copies and not from
// the effect.
void RecordEffect(Component*, RenderTexture* source, RenderTexture* destination)
{
    s_EffectCalls.push_back(EffectCall{source, destination});
}

ImageEffectEntry Effect(bool transformsToLDR)
{
    // The component is null because the callback ignores it; the forward loop test sets one
    // itself.
    return ImageEffectEntry{nullptr, &RecordEffect, uint8_t(transformsToLDR ? 1 : 0), 0};
}

}

class ImageEffectChainTest : public CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        s_EffectCalls.clear();
        graphicsSettings->GetActiveTierSettings().useHDR = true;
        graphicsSettings->GetActiveTierSettings().hdrMode = 1;
        // The chain copies pictures with this shader. Without it the copies would draw nothing and
        // the draw counts below would fail.
        NewShader("Hidden/BlitCopy", 1);
    }
};

// The middle effect is flagged, so the path is the half-float source, an HDR temporary, an LDR
// temporary, then the destination. Each effect reads what the one before it wrote, and the last
// needs no temporary because it writes straight into the destination.
TEST_F(ImageEffectChainTest, HdrChainTurnsLdrAfterTheFlaggedEffectAndEndsInTheDestination)
{
    RenderTexture* source = NewRenderTexture(32, 32, kFormatHalf);
    RenderTexture* destination = NewRenderTexture(32, 32, kFormatARGB32);
    dynamic_array<ImageEffectEntry> effects(kMemTempAlloc);
    effects.push_back(Effect(false));
    effects.push_back(Effect(true));
    effects.push_back(Effect(false));
    RenderImageEffects(GetDefaultPassContext(), source, destination, effects);
    ASSERT_EQ(s_EffectCalls.size(), 3u);
    EXPECT_EQ(s_EffectCalls[0].source, source);
    EXPECT_TRUE(IsHDRRenderTextureFormat(s_EffectCalls[0].destination->GetColorFormat()));
    EXPECT_STREQ(s_EffectCalls[0].destination->GetName(), "ImageEffects Temp");
    EXPECT_EQ(s_EffectCalls[1].source, s_EffectCalls[0].destination);
    EXPECT_FALSE(IsHDRRenderTextureFormat(s_EffectCalls[1].destination->GetColorFormat()));
    EXPECT_EQ(s_EffectCalls[2].destination, destination);
    EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 0) << "every temporary went back";
}

TEST_F(ImageEffectChainTest, EffectWritingIntoItsOwnSourceGoesThroughATemporary)
{
    RenderTexture* target = NewRenderTexture(32, 32, kFormatARGB32);
    dynamic_array<ImageEffectEntry> effects(kMemTempAlloc);
    effects.push_back(Effect(false));
    // An effect cannot read and write one texture at the same time, so the chain gives it a
    // temporary and copies the result back. The effect itself draws nothing, so the single draw
    // counted is that copy.
    RenderImageEffects(GetDefaultPassContext(), target, target, effects);
    ASSERT_EQ(s_EffectCalls.size(), 1u);
    EXPECT_NE(s_EffectCalls[0].destination, target);
    EXPECT_EQ(DrawCount(), 1u) << "the temporary is copied back";
    EXPECT_EQ(RenderTexture::GetActive(0), target);
    EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 0);
}

TEST_F(ImageEffectChainTest, NoEffectsCopiesUnlessTheDestinationIsTheSource)
{
    RenderTexture* source = NewRenderTexture(32, 32, kFormatARGB32);
    RenderTexture* destination = NewRenderTexture(32, 32, kFormatARGB32);
    dynamic_array<ImageEffectEntry> none(kMemTempAlloc);
    // With no effects and one texture on both sides the picture is already in place. The count is
    // not reset afterwards, so the 1 expected next comes wholly from the second call.
    RenderImageEffects(GetDefaultPassContext(), source, source, none);
    EXPECT_EQ(DrawCount(), 0u);
    RenderImageEffects(GetDefaultPassContext(), source, destination, none);
    EXPECT_EQ(DrawCount(), 1u);
}

TEST_F(ImageEffectChainTest, MissingTemporaryEndsTheChainWithOneWarningAndCopiesThePicture)
{
    // Without a current camera the pool cannot size a screen temporary for the back buffer.
    RenderTexture* destination = NewRenderTexture(32, 32, kFormatARGB32);
    dynamic_array<ImageEffectEntry> effects(kMemTempAlloc);
    // Two effects are needed here: the first must hand its picture to the second through a
    // temporary, whereas a lone effect could write directly into the destination.
    effects.push_back(Effect(false));
    effects.push_back(Effect(false));
    // The warning is logged once per process: an earlier test may have logged it already.
    ClearLogMessageOnceSet();
    LogCapture log;
    // Two frames separate what happens once from what happens every time: the warning appears
    // once, while the grab that stands in for the effects is made in both frames.
    for (int frame = 0; frame < 2; ++frame)
        RenderImageEffects(GetDefaultPassContext(), nullptr, destination, effects);
    EXPECT_TRUE(s_EffectCalls.empty()) << "no effect renders into the back buffer by accident";
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u) << log.All();
    EXPECT_EQ(device->Count("GrabIntoRenderTexture"), 2u) << "the back buffer's picture reaches the destination";
}
}

namespace camerarendertest
{
TEST_F(ImageEffectChainTest, FinalEffectsOfTheLastCameraGoFromTheIntermediateIntoItsTarget)
{
    Camera* camera = NewCamera();
    RenderTexture* target = NewRenderTexture(64, 64, kFormatARGB32);
    camera->SetTargetTexture(target);
    RenderManagerSetCurrentCamera(camera);
    CameraStackInfo stack;
    stack.cameras.push_back(camera->GetInstanceID());
    stack.flags = kStackImageEffects;
    stack.key.rect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    stack.key.targetTexture = target;
    // The state is set up twice from one stack to show what picks the target. With a target
    // texture in the key it draws there; with that entry cleared it uses an intermediate, although
    // the camera still has its own target texture.
    CameraStackRenderingState state;
    state.Init();
    // An 8-bit target with effects: drawn straight into the target texture.
    state.InitFromStack(stack, true);
    state.SetCurrentCamera(camera);
    ASSERT_EQ(state.GetTargetType(), kStackTargetTexture);
    stack.key.targetTexture = nullptr;
    // Init puts the state back to its start before it is filled again from the changed stack.
    state.Init();
    state.InitFromStack(stack, true);
    state.SetCurrentCamera(camera);
    ASSERT_EQ(state.GetTargetType(), kStackTargetIntermediate);

    ImageEffectList effects;
    effects.Add(Effect(false));
    // The last effect writes into the camera's target, and the returned texture tells the caller
    // where the finished picture is.
    RenderTexture* finalTarget = RenderFinalImageEffects(GetDefaultPassContext(), &effects, state);
    ASSERT_EQ(s_EffectCalls.size(), 1u);
    EXPECT_NE(s_EffectCalls[0].source, nullptr);
    EXPECT_EQ(s_EffectCalls[0].source, state.GetCurrentTarget(1)) << "the stack's intermediate";
    EXPECT_EQ(s_EffectCalls[0].destination, target);
    EXPECT_EQ(finalTarget, target);
    // The intermediate belongs to the state's temporaries, so it is given back only after the
    // checks that compare against it.
    state.ReleaseTemporaries();
    RenderManagerSetCurrentCamera(nullptr);
}
}

namespace camerarendertest
{
// An effect marked opaque works on the stack's intermediate in the middle of the frame, so its
// result must end up in that same texture for later drawing to continue on it.
TEST_F(ImageEffectChainTest, ForwardLoopRunsOpaqueEffectsOnTheStacksIntermediate)
{
    Camera* camera = NewCamera();
    ImageEffectEntry opaque = Effect(false);
    opaque.component = camera;
    opaque.opaque = 1;
    AddImageEffect(*camera, opaque);
    ASSERT_NE(GetImageEffects(*camera), nullptr);

    RenderManager::Create();
    CameraStackInfo stack;
    stack.cameras.push_back(camera->GetInstanceID());
    stack.flags = kStackImageEffects;
    stack.key.rect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    CameraStackRenderingState state;
    state.Init();
    state.InitFromStack(stack, true);
    state.SetCurrentCamera(camera);
    // The manager is handed the address of a local state, through which the stage finds the
    // stack's target. It must be cleared again before the state goes out of scope.
    GetRenderManager().SetCurrentCamera(camera, &state);

    RunImageEffectStage(camera, true);
    RenderTexture* intermediate = state.GetStackTargetTexture();
    ASSERT_NE(intermediate, nullptr);
    ASSERT_EQ(s_EffectCalls.size(), 1u);
    EXPECT_EQ(s_EffectCalls[0].source, intermediate);
    EXPECT_NE(s_EffectCalls[0].destination, intermediate) << "written through a temporary, then copied back";
    // The temporary must not stay bound as the camera's target, or whatever is drawn next would
    // miss the intermediate.
    EXPECT_EQ(camera->GetCurrentTargetTexture(), intermediate);

    state.ReleaseTemporaries();
    // The camera and state are detached while the manager still exists, and only then is the
    // manager created by this test destroyed.
    GetRenderManager().SetCurrentCamera(nullptr, nullptr);
    RenderManager::Destroy();
}
}
