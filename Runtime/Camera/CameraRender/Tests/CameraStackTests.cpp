// Camera stacks: grouping of neighbouring cameras by key, the target decision of a stack, and
// the built-in temporary textures a stack shares and returns.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace camerarendertest
{
namespace
{

// Each test builds cameras or a stack by hand and checks what the stack code makes of them.
// StacksOf turns cameras into an ordered list of instance IDs for BuildCameraStacks, so the order
// of the arguments decides which cameras are neighbours. A rendering state goes through Init first
// and, where a stack is given, InitFromStack, before it is asked for a target type or temporaries.
// Temporaries come from one shared pool, so tests that take them also see that they go back. The
// last tests reach the same states through the render manager and through a scope object.
dynamic_array<CameraStackInfo> StacksOf(std::initializer_list<Camera*> cameras)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (Camera* camera : cameras)
        ids.push_back(camera->GetInstanceID());
    dynamic_array<CameraStackInfo> stacks(kMemTempAlloc);
    BuildCameraStacks(ids.data(), uint32_t(ids.size()), stacks);
    return stacks;
}
}

class CameraStackTest : public CameraRenderTest
{
};

TEST_F(CameraStackTest, OnlyNeighboursWithEqualKeysShareAStack)
{
    Camera* a = NewCamera();
    Camera* b = NewCamera();
    Camera* c = NewCamera();
    // The right half of the screen gives b another key than a and c. The keys then run k1, k2, k1,
    // and a and c stay apart although theirs are equal, because a stack is a run of neighbours and
    // not a set of equal keys.
    b->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(StacksOf({a, b, c}).size(), 3u) << "k1, k2, k1";
    b->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // With b back at the full rectangle the order is k1, k1, k2, so a and b form the first stack
    // and c the second.
    c->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    const dynamic_array<CameraStackInfo> two = StacksOf({a, b, c});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].cameras.size(), 2u);

    // One bit apart is another rectangle.
    float width = 1.0f;
    uint32_t bits;
    std::memcpy(&bits, &width, sizeof(bits));
    // Taking one from the bit pattern of 1.0f gives the next smaller float, about 0.99999994. The
    // two stacks expected below show that rectangles are compared exactly: a tolerance would join
    // c to a and b.
    --bits;
    std::memcpy(&width, &bits, sizeof(bits));
    c->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, width, 1.0f));
    EXPECT_EQ(StacksOf({a, b, c}).size(), 2u);
}

TEST_F(CameraStackTest, DisabledCamerasAreLeftOut)
{
    Camera* a = NewCamera();
    Camera* b = NewCamera();
    Camera* c = NewCamera();
    b->SetEnabled(false);
    // The disabled camera gets a key of its own on purpose. If it were only left out of the result
    // but still ended a run, a and c would land in two stacks; one stack of two shows that it is
    // skipped before keys are compared.
    b->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    const dynamic_array<CameraStackInfo> stacks = StacksOf({a, b, c});
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_EQ(stacks[0].cameras.size(), 2u);
}

TEST_F(CameraStackTest, TargetTypeFollowsTheStackFlagsAndTarget)
{
    RenderTexture* plain = NewRenderTexture(64, 64, kFormatARGB32);
    RenderTexture* multisampled = NewRenderTexture(64, 64, kFormatARGB32, 4);
    struct Case
    {
        const char* what;
        uint32_t flags;
        RenderTexture* target;
        int32_t type;
    };
    // Image effects, MSAA and HDR each lead to an intermediate target here, with or without a
    // texture. A deferred stack needs one only when its target is multisampled; with antialiasing
    // 1 it draws straight into the texture. With no flags the null or non-null target alone
    // chooses between back buffer and texture.
    const Case cases[] = {
        {"effects and MSAA, no target", kStackImageEffects | kStackMSAA, nullptr, kStackTargetIntermediate},
        {"nothing", 0, nullptr, kStackTargetBackBuffer},
        {"MSAA alone", kStackMSAA, nullptr, kStackTargetIntermediate},
        {"deferred, target with antialiasing 4", kStackDeferred, multisampled, kStackTargetIntermediate},
        {"deferred, target with antialiasing 1", kStackDeferred, plain, kStackTargetTexture},
        {"HDR into an 8-bit target", kStackHDR, plain, kStackTargetIntermediate},
        {"target, no flags", 0, plain, kStackTargetTexture},
    };
    for (const Case& c : cases)
    {
        // The stack lists no cameras, so the decision can rest only on its flags and key. A fresh
        // state for each case keeps one row from influencing the next.
        CameraStackInfo stack;
        stack.flags = c.flags;
        stack.key.rect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        stack.key.targetTexture = c.target;
        CameraStackRenderingState state;
        state.Init();
        state.InitFromStack(stack, true);
        EXPECT_EQ(state.GetTargetType(), c.type) << c.what;
    }
}

TEST_F(CameraStackTest, MultisamplingNeedsQualityAntiAliasingAndAForwardStack)
{
    Camera* camera = NewCamera();
    camera->SetAllowMSAA(true);
    camera->SetAllowHDR(false);
    // The capability is switched on so that the quality level is the one condition that changes
    // between the checks.
    GetGraphicsCaps().hasMultisampledRenderTargets = true;
    quality->GetLevelsForEditing()[size_t(quality->GetQualityLevel())].antiAliasing = 0;
    // StacksOf builds the stacks anew on each call, so the flags reflect the quality level as
    // edited just before.
    EXPECT_EQ(StacksOf({camera})[0].flags & kStackMSAA, 0u);
    quality->GetLevelsForEditing()[size_t(quality->GetQualityLevel())].antiAliasing = 4;
    EXPECT_NE(StacksOf({camera})[0].flags & kStackMSAA, 0u);
    EXPECT_EQ(GetQualityAntiAliasingSamples(), 4);
    // Sample counts are capped: a level asking for 16 is reported as 8, while 4 above passes
    // unchanged.
    quality->GetLevelsForEditing()[size_t(quality->GetQualityLevel())].antiAliasing = 16;
    EXPECT_EQ(GetQualityAntiAliasingSamples(), 8);
}

TEST_F(CameraStackTest, BuiltinTemporariesAreSharedUntilReleased)
{
    CameraStackRenderingState state;
    state.Init();
    RenderTexture* first = state.GetTemporaryBuiltinRT(kBuiltinRTDepthNormals, 64, 64, 2, kFormatARGB32, 0, 1, 0, 1);
    ASSERT_NE(first, nullptr);
    // An equal second request returns the texture already held in that slot instead of taking
    // another from the pool.
    EXPECT_EQ(state.GetTemporaryBuiltinRT(kBuiltinRTDepthNormals, 64, 64, 2, kFormatARGB32, 0, 1, 0, 1), first);
    EXPECT_EQ(state.FindTemporaryBuiltinRT(kBuiltinRTDepthNormals), first);
    state.ReleaseTemporaries();
    EXPECT_EQ(state.FindTemporaryBuiltinRT(kBuiltinRTDepthNormals), nullptr);
    // The count belongs to the whole pool and not to this state, so a texture left unreleased by
    // another test would show up here too. That is why tests taking temporaries end with a
    // release.
    EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 0);
    // Releasing empties the slots but does not end the state; the same type can be requested
    // again.
    EXPECT_NE(state.GetTemporaryBuiltinRT(kBuiltinRTDepthNormals, 64, 64, 2, kFormatARGB32, 0, 1, 0, 1), nullptr);
    state.ReleaseTemporaries();
}

TEST_F(CameraStackTest, CurrentTargetTypeIsTheBoundTextureAndNeverCached)
{
    RenderTexture* bound = NewRenderTexture(32, 32, kFormatARGB32);
    RenderTexture::SetActive(bound);
    CameraStackRenderingState state;
    state.Init();
    // The request asks for 8x8 but gets the bound 32x32 texture, so for this type the size and
    // format arguments have no effect.
    EXPECT_EQ(state.GetTemporaryBuiltinRT(kBuiltinRTCurrentTarget, 8, 8, 0, kFormatARGB32, 0, 1, 0, 1), bound);
    // The slot stays empty, so the state keeps no pointer to a texture it did not take from the
    // pool, and a later change of the active target cannot leave a stale one behind.
    EXPECT_EQ(state.temporaries[kBuiltinRTCurrentTarget], nullptr);
    RenderTexture::SetActive(nullptr);
}

TEST_F(CameraStackTest, PoolRefusalWarnsAndLaterCallsTryAgain)
{
    CameraStackRenderingState state;
    state.Init();
    {
        LogCapture log;
        // Antialiasing 0 is a request the pool refuses.
        EXPECT_EQ(state.GetTemporaryBuiltinRT(kBuiltinRTLightBuffer, 64, 32, 2, kFormatARGB32, 0, 1, 0, 0), nullptr);
        // The message repeats the request: 64x32, colour format 0 for kFormatARGB32 and depth
        // format 2.
        EXPECT_TRUE(log.Contains("Failed to create temporary builtin render texture (type 8 size 64x32 color format 0 depth format 2)")) << log.All();
    }
    // The same slot with antialiasing 1 now succeeds, so a refusal is not remembered as the slot's
    // result.
    EXPECT_NE(state.GetTemporaryBuiltinRT(kBuiltinRTLightBuffer, 64, 32, 2, kFormatARGB32, 0, 1, 0, 1), nullptr);
    state.ReleaseTemporaries();
}

TEST_F(CameraStackTest, FirstCameraClearingOnlyDepthNeedsTheTargetCopied)
{
    Camera* camera = NewCamera();
    CameraStackInfo stack;
    stack.cameras.push_back(camera->GetInstanceID());
    // Image effects put the stack on an intermediate target, the case in which earlier contents of
    // the real target may have to be carried over.
    stack.flags = kStackImageEffects;
    stack.key.rect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    CameraStackRenderingState state;
    state.Init();
    state.InitFromStack(stack, true);
    state.SetCurrentCamera(camera);
    // Clearing only depth keeps the colours already in the target, so they must be copied in
    // first. A solid colour overwrites them and no copy is needed. The flags change after
    // SetCurrentCamera, so the answer is read from the camera at the time of the call.
    camera->SetClearFlags(kCameraClearDepth);
    EXPECT_TRUE(state.NeedsTargetCopy());
    camera->SetClearFlags(kCameraClearSolidColor);
    EXPECT_FALSE(state.NeedsTargetCopy());
}
}

namespace camerarendertest
{
TEST_F(CameraStackTest, RenderManagerRangesCoverSkippedCamerasWithoutSplittingStacks)
{
    Camera* a = NewCamera();
    Camera* gone = NewCamera();
    Camera* b = NewCamera();
    Camera* c = NewCamera();
    gone->SetEnabled(false);
    gone->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    c->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    const InstanceID ids[4] = {a->GetInstanceID(), gone->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()};
    dynamic_array<CameraStack> ranges(kMemTempAlloc);
    // Ranges index the original list, disabled entries included. The first covers a, gone and b as
    // first 0, count 3; c has another rectangle and gets first 3, count 1. The other key of the
    // disabled camera must not split the first range.
    SplitCameraListIntoStacks(ids, 4, ranges);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].first, 0u);
    EXPECT_EQ(ranges[0].count, 3u);
    EXPECT_EQ(ranges[1].first, 3u);
    EXPECT_EQ(ranges[1].count, 1u);

    // The call takes the first range, with the disabled camera still inside it. The first and last
    // camera are a and b, the enabled ones at its ends.
    CameraStackRenderingState* state = BeginCameraStackRendering(ids, 3, true);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->firstCamera, a);
    EXPECT_EQ(state->lastCamera, b);
    // This temporary is not released by hand, so the pool count below depends on
    // EndCameraStackRendering returning it.
    EXPECT_NE(state->GetTemporaryBuiltinRT(kBuiltinRTReflections, 16, 16, 0, kFormatARGB32, 0, 1, 0, 1), nullptr);
    EndCameraStackRendering(state);
    EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 0) << "the stack's temporaries went back";
}
}

namespace camerarendertest
{
TEST_F(CameraStackTest, ScopeRendersAloneAndPutsTheManagersStateBack)
{
    Camera* outer = NewCamera();
    Camera* camera = NewCamera();
    RenderManager::Create();
    CameraStackRenderingState outerState;
    outerState.Init();
    // An outer camera and state are published first, so that the scope has something other than
    // null to put back.
    GetRenderManager().SetCurrentCamera(outer, &outerState);
    {
        // The inner braces end the scope's lifetime before the checks that follow, because
        // restoring the manager and returning the light buffer taken inside both happen on its
        // destruction.
        CameraStackScope scope(*camera);
        EXPECT_EQ(GetCurrentCameraStackState(), &scope.GetState());
        EXPECT_EQ(GetRenderManager().GetCurrentCameraID(), camera->GetInstanceID());
        EXPECT_EQ(scope.GetState().GetTargetType(), kStackTargetBackBuffer);
        EXPECT_TRUE(scope.GetState().IsLastCamera());
        EXPECT_NE(scope.GetState().GetTemporaryBuiltinRT(kBuiltinRTLightBuffer, 16, 16, 0, kFormatARGB32, 0, 1, 0, 1), nullptr);
    }
    EXPECT_EQ(GetCurrentCameraStackState(), &outerState);
    EXPECT_EQ(GetRenderManager().GetCurrentCameraID(), outer->GetInstanceID());
    EXPECT_EQ(GetTempRenderTexturePool()->GetTakenCount(), 0);
    // The manager points at the local outerState, so that pointer is cleared before the manager is
    // destroyed.
    GetRenderManager().SetCurrentCamera(nullptr, nullptr);
    RenderManager::Destroy();
}

TEST_F(CameraStackTest, DestroyedTargetTextureLeavesThePublishedStack)
{
    RenderManager::Create();
    RenderTexture* target = NewRenderTexture(32, 32, kFormatARGB32);
    CameraStackRenderingState state;
    state.Init();
    state.SetTargetTexture(target);
    // Publishing the state is what lets the destruction of a texture reach it. Without the reset
    // of its key, the state would keep a dangling pointer to the destroyed target.
    GetRenderManager().SetCurrentCamera(nullptr, &state);
    DestroySingleObject(target);
    EXPECT_EQ(state.key.targetTexture, nullptr);
    GetRenderManager().SetCurrentCamera(nullptr, nullptr);
    RenderManager::Destroy();
}
}
