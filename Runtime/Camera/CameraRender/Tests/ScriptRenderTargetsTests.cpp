/*
 * Follows script render buffers through the steps that make them the device's targets: resolve the
 * handle, validate the set, take the pending load and store actions, then bind. A handle pairs an
 * instance ID with a surface pointer, and resolving yields a null surface when the two no longer
 * match a living texture. Validation returns an error code for bad combinations, while binding can
 * still refuse a set that validated. Pending actions are kept on the surfaces themselves, so they
 * have to be taken before the bind that uses them.
 */
#include "Runtime/Camera/CameraRender/ScriptRenderTargets.h"
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Testing/LogCapture.h"

namespace camerarendertest
{
class ScriptRenderTargetsTest : public CameraRenderTest
{
protected:
    ResolvedRenderBuffer Color(RenderTexture* texture) { return ResolveRenderBuffer({texture->GetInstanceID(), texture->GetColorSurface()}, *device); }
    ResolvedRenderBuffer Depth(RenderTexture* texture) { return ResolveRenderBuffer({texture->GetInstanceID(), texture->GetDepthSurface()}, *device); }
    // Instance ID 0 together with a back buffer surface denotes the screen, which has no render
    // texture behind it.
    ResolvedRenderBuffer ScreenColor() { return ResolveRenderBuffer({0, device->GetBackBufferColorSurface()}, *device); }
    ResolvedRenderBuffer ScreenDepth() { return ResolveRenderBuffer({0, device->GetBackBufferDepthSurface()}, *device); }
};

TEST_F(ScriptRenderTargetsTest, ValidationErrors)
{
    RenderTexture* a = NewRenderTexture(16, 16, kFormatARGB32);
    RenderTexture* b = NewRenderTexture(16, 16, kFormatARGB32);
    // Default-constructed, it stands for a buffer that failed to resolve.
    const ResolvedRenderBuffer none;
    struct Case { const char* name; std::vector<ResolvedRenderBuffer> colors; ResolvedRenderBuffer depth; RenderTargetError error; };
    // Some rows fix which error wins. A texture colour followed by an unresolved one gives
    // kBadColor, not kMixedColor, and an unresolved depth gives kBadDepth instead of a complaint
    // about mixing screen and texture.
    const Case cases[] = {
        {"no colours", {}, Depth(a), RenderTargetError::kEmptyColor},
        {"no depth", {Color(a)}, none, RenderTargetError::kBadDepth},
        {"colour from a texture, depth from the screen", {Color(a)}, ScreenDepth(), RenderTargetError::kDepthScreenColorTexture},
        {"colour from the screen, depth from a texture", {ScreenColor()}, Depth(a), RenderTargetError::kColorScreenDepthTexture},
        {"mixed colours", {Color(a), ScreenColor()}, Depth(a), RenderTargetError::kMixedColor},
        {"missing second colour", {Color(a), none}, Depth(a), RenderTargetError::kBadColor},
        {"two textures", {Color(a), Color(b)}, Depth(a), RenderTargetError::kNone},
        {"the screen", {ScreenColor()}, ScreenDepth(), RenderTargetError::kNone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // For the row without colours the vector's data pointer may be null, so validation has to
        // go by the count of 0 before reading an element.
        EXPECT_EQ(c.error, ValidateRenderTargets(c.colors.data(), int32_t(c.colors.size()), c.depth));
    }
    // Compared in full, so changing the wording of this message breaks the test.
    EXPECT_STREQ("Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture",
                 RenderTargetErrorMessage(RenderTargetError::kDepthScreenColorTexture));
}

TEST_F(ScriptRenderTargetsTest, NineColoursValidateAndBindEight)
{
    std::vector<ResolvedRenderBuffer> colors;
    for (int i = 0; i < 8; ++i)
        colors.push_back(Color(NewRenderTexture(8, 8, kFormatARGB32)));
    colors.push_back(ResolvedRenderBuffer());  // a ninth, bad one, is never looked at
    const ResolvedRenderBuffer depth = Depth(NewRenderTexture(8, 8, kFormatARGB32));
    ASSERT_EQ(RenderTargetError::kNone, ValidateRenderTargets(colors.data(), 9, depth));
    // The count stays 9 in all three calls, so validating, taking actions and binding each have to
    // stop at eight by themselves. Reading index 8 would meet the unresolved buffer.
    const RenderTargetActions actions = TakePendingActions(colors.data(), 9, depth);
    ASSERT_TRUE(BindRenderTargets(colors.data(), 9, depth, actions, 0, -1, 0));
    EXPECT_EQ(8, device->GetActiveRenderTargetCount());
}

// A buffer the script kept from a released or destroyed texture must not reach its old surface.
TEST_F(ScriptRenderTargetsTest, StaleBuffersResolveToNothing)
{
    RenderTexture* released = NewRenderTexture(16, 16, kFormatARGB32);
    // The handle is copied while the surface still exists, then the texture releases it. The
    // texture object and its ID live on, so finding the object is not enough to accept the
    // pointer.
    const ScriptRenderBuffer keptFromReleased{released->GetInstanceID(), released->GetColorSurface()};
    released->Release();
    EXPECT_EQ(nullptr, ResolveRenderBuffer(keptFromReleased, *device).surface);

    RenderTexture* destroyed = NewRenderTexture(16, 16, kFormatARGB32);
    const ScriptRenderBuffer keptFromDestroyed{destroyed->GetInstanceID(), destroyed->GetColorSurface()};
    // Drops the fixture's entry for the texture made just above, so that it is not destroyed a
    // second time at the end. This relies on that texture being the last one added.
    owned.pop_back();
    DestroySingleObject(destroyed);
    EXPECT_EQ(nullptr, ResolveRenderBuffer(keptFromDestroyed, *device).surface);

    RenderTexture* other = NewRenderTexture(16, 16, kFormatARGB32);
    // The ID belongs to a living texture but the address is made up. It has to be compared with
    // the texture's surfaces and not read through.
    const ScriptRenderBuffer forged{other->GetInstanceID(), reinterpret_cast<void*>(uintptr_t(0x1000))};
    EXPECT_EQ(nullptr, ResolveRenderBuffer(forged, *device).surface) << "a pointer that is none of the texture's surfaces";
    EXPECT_EQ(other, Color(other).owner);
}

TEST_F(ScriptRenderTargetsTest, MemorylessColourWithoutActionsKeepsTheTargets)
{
    RenderTexture* texture = NewRenderTexture(16, 16, kFormatARGB32);
    // The ordinary target comes first and the memoryless one second, so the message must name
    // index 1, the position in the array.
    ResolvedRenderBuffer colors[2] = {Color(NewRenderTexture(16, 16, kFormatARGB32)), Color(texture)};
    colors[1].surface->flags |= kSurfaceCreateMemoryless;
    colors[1].surface->loadAction = 0;
    // Pending store action 1 is moved into the returned actions and the surface goes back to 0,
    // which is why the bind below works from the actions and not from the surface.
    colors[1].surface->storeAction = 1;
    const ResolvedRenderBuffer depth = Depth(texture);
    const RenderTargetActions actions = TakePendingActions(colors, 2, depth);
    EXPECT_EQ(0, colors[1].surface->storeAction) << "pending actions are reset as they are taken";
    // A refused bind must leave the previous targets in place, so the count is noted beforehand.
    const int before = device->GetActiveRenderTargetCount();
    LogCapture log;
    EXPECT_FALSE(BindRenderTargets(colors, 2, depth, actions, 0, -1, 0));
    EXPECT_TRUE(log.Contains("Memoryless color RenderBuffer with index 1 can't be used with load/store action.")) << log.All();
    EXPECT_EQ(before, device->GetActiveRenderTargetCount());
    // Takes back just the bit set above, so the texture reaches the fixture's teardown with its
    // original flags.
    colors[1].surface->flags &= ~uint32_t(kSurfaceCreateMemoryless);
}
}
