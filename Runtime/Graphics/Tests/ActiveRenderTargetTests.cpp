// Binding render textures and the back buffer as render targets on the recording device: viewport,
// resolves of multisampled textures, load actions, projection flip and clearing contents.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Testing/Graphics/RenderTextureTestSupport.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using rttest::RenderTextureTest;

// Fixture that records every render target setup the code under test sends and then lets the null
// device handle it as usual. A test can therefore check both the request, through setups, and the
// state the device ends up in, through its viewport, its bound surfaces and its recorded calls.
class ActiveRenderTargetTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        // The qualified call bypasses virtual dispatch and runs the base implementation directly,
        // so recording a setup does not replace the normal binding. The copy is stored first,
        // which makes setups.back() the latest request.
        device->answers.SetRenderTargetsImpl = [this](const RenderSurfaceSetup& setup) {
            setups.push_back(setup);
            device->NullGfxDevice::SetRenderTargetsImpl(setup);
        };
    }
    void TearDown() override
    {
        // Unbinding comes before the base teardown because releasing a texture that is still
        // active logs a message and rebinds the back buffer, as the release test below shows.
        RenderTexture::SetActive(nullptr);
        SetBackBufferSize(0, 0);
        RenderTextureTest::TearDown();
    }
    // Starts from the device's current colour record, so only the size changes and properties such
    // as the back-buffer mark are kept.
    void SetBackBufferSize(int width, int height)
    {
        RenderSurfaceBase desc = *device->GetBackBufferColorSurface();
        desc.width = width;
        desc.height = height;
        device->SetBackBufferSurfaces(&desc, nullptr);
    }
    // Only sets the size. The surfaces come into being on Create or on the first bind, which is
    // why tests that touch a surface beforehand call Create themselves, and why a width of 0 is
    // accepted here and fails only later.
    RenderTexture* NewSized(int width, int height)
    {
        RenderTexture* rt = NewRenderTexture();
        rt->SetWidth(width);
        rt->SetHeight(height);
        return rt;
    }
    RectInt Viewport() const { return device->viewport; }
    // A pool that reports an active VR usage; deleted by the test.
    static void TempRenderTexturePoolForXR()
    {
        CreateTempRenderTexturePool();
        GetTempRenderTexturePool()->SetActiveVRUsage(1);
    }
    // Gives the recorded argument as text. With no such call it gives an empty string, which
    // matches neither "true" nor "false", so a missing call fails the comparison.
    std::string LastInvertProjection() const
    {
        std::vector<RecordedCall> calls = device->CallsNamed("SetInvertProjectionMatrix");
        return calls.empty() ? "" : calls.back().arguments;
    }

    // Setups in bind order. Tests clear it when they need to count only the binds made by one
    // operation.
    std::vector<RenderSurfaceSetup> setups;
};

bool SameRect(const RectInt& a, const RectInt& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

TEST_F(ActiveRenderTargetTest, BindingCreatesTheTextureAndSizesTheViewportToTheMip)
{
    RenderTexture* rt = NewSized(512, 256);
    rt->SetMipMap(true);
    ASSERT_TRUE(RenderTexture::SetActive(rt, 2));
    EXPECT_TRUE(rt->IsCreated());
    // Level 2 halves each side twice: 512 becomes 128 and 256 becomes 64.
    EXPECT_TRUE(SameRect(Viewport(), RectInt{0, 0, 128, 64}));
    EXPECT_EQ(setups.back().mipLevel, 2);
    EXPECT_EQ(setups.back().color[0], rt->GetColorSurface());
    EXPECT_EQ(setups.back().depth, rt->GetDepthSurface());
    EXPECT_EQ(RenderTexture::GetActive(0), rt);

    RenderTexture::SetActive(rt, 40);   // clamped to the last level (1 x 1)
    // The larger side decides the number of levels: 512 gives levels 0 to 9. At level 9 the side
    // of 256 would shift down to 0, so it is held at 1.
    EXPECT_EQ(setups.back().mipLevel, 9);
    EXPECT_TRUE(SameRect(Viewport(), RectInt{0, 0, 1, 1}));

    RenderTexture* plain = NewSized(64, 64);
    RenderTexture::SetActive(plain, 3);   // no mipmaps: always level 0
    EXPECT_EQ(setups.back().mipLevel, 0);
    EXPECT_TRUE(SameRect(Viewport(), RectInt{0, 0, 64, 64}));
}

TEST_F(ActiveRenderTargetTest, KeepViewportFlagLeavesItAlone)
{
    // A rectangle that no 64 x 64 bind would produce, so any write to the viewport shows up.
    device->viewport = RectInt{1, 2, 3, 4};
    RenderTexture::SetActive(NewSized(64, 64), 0, -1, 0, kRTBindKeepViewport);
    EXPECT_TRUE(SameRect(Viewport(), RectInt{1, 2, 3, 4}));
}

TEST_F(ActiveRenderTargetTest, BackBufferViewportFollowsTheRenderingCamera)
{
    SetBackBufferSize(1280, 720);
    camera.present = true;
    camera.info.isRendering = true;
    camera.info.normalizedViewport = Rectf(0.25f, 0.5f, 0.5f, 0.5f);
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(setups.back().color[0]->backBuffer);
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    // The normalized rectangle is multiplied by the back-buffer size: x is 0.25 * 1280 = 320, y is
    // 0.5 * 720 = 360, width 640 and height 360.
    EXPECT_TRUE(SameRect(Viewport(), RectInt{320, 360, 640, 360}));
    EXPECT_EQ(LastInvertProjection(), "false");
}

// A threaded device's back-buffer record is made before the window has a size: the viewport comes
// from the size the device answers for the bound target, not from the record's zero.
TEST_F(ActiveRenderTargetTest, BackBufferViewportTakesTheSizeTheDeviceAnswersForARecordWithoutOne)
{
    SetBackBufferSize(0, 0);
    device->answers.GetActiveRenderTargetWidth = [] { return 1280; };
    device->answers.GetActiveRenderTargetHeight = [] { return 720; };
    camera.present = true;
    camera.info.isRendering = true;
    camera.info.normalizedViewport = Rectf(0.25f, 0.5f, 0.5f, 0.5f);
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(SameRect(Viewport(), RectInt{320, 360, 640, 360}));
    // A texture keeps its own size.
    RenderTexture::SetActive(NewSized(64, 32));
    // The camera is still rendering and the device still answers 1280 x 720, yet neither affects
    // the viewport of a texture.
    EXPECT_TRUE(SameRect(Viewport(), RectInt{0, 0, 64, 32}));
}

TEST_F(ActiveRenderTargetTest, TextureThatCannotBeCreatedFallsBackToTheBackBuffer)
{
    // The zero width is detected when the bind tries to create the texture, which logs the error
    // once and binds the back buffer in its place.
    RenderTexture* broken = NewSized(0, 10);
    LogCapture log;
    RenderTexture::SetActive(broken);
    EXPECT_TRUE(setups.back().color[0]->backBuffer);
    EXPECT_EQ(log.Count("RenderTexture.Create failed: width & height must be larger than 0"), 1u);
}

// The resolve belongs to leaving a multisampled texture, not to binding it. The counts are
// cumulative: binding and rebinding leave 0, the explicit flag makes 1, and switching to the other
// texture makes 2. Every later step must keep it at 2.
TEST_F(ActiveRenderTargetTest, SwitchingAwayResolvesAMultisampledTextureOnce)
{
    RenderTexture* msaa = NewSized(64, 64);
    msaa->SetAntiAliasing(4);
    RenderTexture* other = NewSized(64, 64);
    RenderTexture::SetActive(msaa);
    EXPECT_EQ(device->Count("ResolveColorSurface"), 0u);
    RenderTexture::SetActive(msaa);   // staying bound: no resolve
    EXPECT_EQ(device->Count("ResolveColorSurface"), 0u);
    RenderTexture::SetActive(msaa, 0, -1, 0, kRTBindResolveStayingTargets);
    EXPECT_EQ(device->Count("ResolveColorSurface"), 1u);
    RenderTexture::SetActive(other);
    EXPECT_EQ(device->Count("ResolveColorSurface"), 2u);
    RenderTexture::SetActive(nullptr);   // the other is not multisampled
    EXPECT_EQ(device->Count("ResolveColorSurface"), 2u);

    RenderTexture::SetActive(msaa);
    // The multisampled texture is left here too, but the flag suppresses the resolve that the same
    // switch caused earlier.
    RenderTexture::SetActive(other, 0, -1, 0, kRTBindNoResolve);
    EXPECT_EQ(device->Count("ResolveColorSurface"), 2u);

    RenderTexture* unresolved = NewSized(64, 64);
    RenderTextureDesc desc = unresolved->GetRenderTextureDesc();
    desc.antiAliasing = 4;
    // With this flag the texture has no resolved surface to write into, so leaving it must not
    // issue a resolve even though it is multisampled.
    desc.flags |= kRTFlagNoResolvedColorSurface;
    unresolved->SetRenderTextureDesc(desc);
    RenderTexture::SetActive(unresolved);
    RenderTexture::SetActive(other);
    EXPECT_EQ(device->Count("ResolveColorSurface"), 2u);
}

TEST_F(ActiveRenderTargetTest, LoadActionsComeFromTheSurfaceOrAreForced)
{
    RenderTexture* rt = NewSized(32, 32);
    ASSERT_TRUE(rt->Create());
    rt->GetColorSurface()->loadAction = 1;
    rt->GetColorSurface()->storeAction = 3;
    RenderTexture::SetActive(rt);
    EXPECT_EQ(setups.back().colorLoadAction[0], 1);
    EXPECT_EQ(setups.back().colorStoreAction[0], 3);
    // Binding consumes the actions: they move into the setup and the surface goes back to 0, so a
    // later bind does not inherit them.
    EXPECT_EQ(rt->GetColorSurface()->loadAction, 0);
    EXPECT_EQ(rt->GetColorSurface()->storeAction, 0);
    rt->GetColorSurface()->loadAction = 1;
    // The surface asks for load action 1 again, but the don't-care flags win and both colour and
    // depth are sent as 2. The flags themselves also reach the device in the setup.
    RenderTexture::SetActive(rt, 0, -1, 0, kRTBindColorDontCare | kRTBindDepthDontCare | kRTBindDeviceFlag);
    EXPECT_EQ(setups.back().colorLoadAction[0], 2);
    EXPECT_EQ(setups.back().depthLoadAction, 2);
    EXPECT_EQ(setups.back().flags, 1u | 2u | 16u);
}

TEST_F(ActiveRenderTargetTest, FlippableTextureInvertsTheProjection)
{
    RenderTexture* rt = NewSized(32, 32);
    RenderTexture::SetActive(rt);
    EXPECT_EQ(LastInvertProjection(), "true");
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(LastInvertProjection(), "false");
    // The capability is read at each bind, so the same texture that was flipped above is no longer
    // flipped once it is set.
    GetRenderTextureCaps().uvStartsAtTop = true;
    RenderTexture::SetActive(rt);
    EXPECT_EQ(LastInvertProjection(), "false");
}

TEST_F(ActiveRenderTargetTest, ClearContentsOfAnUnboundTextureRestoresTheTargets)
{
    RenderTexture* bound = NewSized(64, 32);
    RenderTexture* cleared = NewSized(16, 16);
    RenderTexture::SetActive(bound);
    // Deliberately not the full 64 x 32 of the bound texture. A restore that merely rebinds the
    // target would reset the viewport to full size and fail the check below.
    device->viewport = RectInt{3, 4, 50, 20};
    device->ClearCalls();
    setups.clear();
    RenderTexture::ClearContents(cleared);
    ASSERT_EQ(device->CallsNamed("Clear").size(), 1u);
    EXPECT_EQ(device->CallsNamed("Clear")[0].arguments.substr(0, 2), "7,");
    // One setup switches to the texture being cleared and the second puts back the earlier colour,
    // depth and level.
    ASSERT_EQ(setups.size(), 2u);
    EXPECT_EQ(setups[0].color[0], cleared->GetColorSurface());
    EXPECT_EQ(setups[1].color[0], bound->GetColorSurface());
    EXPECT_EQ(setups[1].depth, bound->GetDepthSurface());
    EXPECT_EQ(setups[1].mipLevel, 0);
    EXPECT_TRUE(SameRect(Viewport(), RectInt{3, 4, 50, 20}));
    EXPECT_EQ(RenderTexture::GetActive(0), bound);
}

TEST_F(ActiveRenderTargetTest, ClearContentsOfTheBoundTextureOnlyClears)
{
    RenderTexture* rt = NewSized(16, 16);
    RenderTexture::SetActive(rt);
    setups.clear();
    device->ClearCalls();
    RenderTexture::ClearContents(rt);
    EXPECT_EQ(device->Count("Clear"), 1u);
    // The texture is already the target, so no switch and no restore are needed.
    EXPECT_TRUE(setups.empty());
}

// Binding a texture that cannot be created falls back to the back buffer, so clearing after such a
// bind would wipe the screen. The clear has to be dropped before any target changes.
TEST_F(ActiveRenderTargetTest, ClearContentsOfATextureThatCannotBeCreatedLeavesTheScreenAlone)
{
    RenderTexture::SetActive(nullptr);
    RenderTexture* broken = NewSized(0, 16);
    device->ClearCalls();
    setups.clear();
    LogCapture log;
    RenderTexture::ClearContents(broken);
    EXPECT_EQ(device->Count("Clear"), 0u);
    EXPECT_TRUE(setups.empty());
}

TEST_F(ActiveRenderTargetTest, ReleasingTheActiveTextureBindsTheBackBufferFirst)
{
    RenderTexture* rt = NewSized(32, 32);
    RenderTexture::SetActive(rt);
    LogCapture log;
    rt->Release();
    EXPECT_TRUE(log.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    // The back buffer takes over as part of the release, so the device is not left pointing at
    // surfaces that no longer exist.
    EXPECT_TRUE(device->GetActiveRenderColorSurface(0)->backBuffer);
    EXPECT_FALSE(rt->IsCreated());
    // The second half checks the opposite case: releasing a texture that was created but is not
    // bound logs nothing.
    log.Clear();
    RenderTexture* idle = NewSized(32, 32);
    ASSERT_TRUE(idle->Create());
    idle->Release();
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ActiveRenderTargetTest, SeveralSurfacesWithNullsStandingForTheBackBuffer)
{
    RenderTexture* a = NewSized(32, 32);
    ASSERT_TRUE(a->Create());
    RenderSurfaceHandle colors[2] = {a->GetColorSurface(), nullptr};
    RenderTexture* owners[2] = {a, nullptr};
    // The null second colour and the null depth are each replaced by the matching back-buffer
    // surface. The 3 and the 1 are the cubemap face and depth slice, which must arrive in the
    // setup unchanged.
    ASSERT_TRUE(RenderTexture::SetActiveSurfaces(2, colors, nullptr, owners, 0, 3, 1, 0));
    EXPECT_EQ(setups.back().colorCount, 2);
    EXPECT_TRUE(setups.back().color[1]->backBuffer);
    EXPECT_TRUE(setups.back().depth->backBuffer);
    EXPECT_EQ(setups.back().cubemapFace, 3);
    EXPECT_EQ(setups.back().depthSlice, 1);
}
}

namespace
{
struct PixelRectCase
{
    Rectf rect;
    RectInt pixels;
};

// Both edges are rounded and the size is their difference, so rectangles that share an edge also
// share it in pixels. For x 0.4 and width 10.2 the edges 0.4 and 10.6 become 0 and 11, giving
// width 11, whereas rounding the width alone would give 10.
TEST(RectToPixelRect, RoundsTheEdgesNotTheSize)
{
    // The third case shows halves rounding up: 1.5 becomes 2 and 2.5 becomes 3. In the last one
    // the edges -1.2 and -0.8 both become -1, so the width collapses to 0.
    const PixelRectCase cases[] = {
        {Rectf(0.0f, 0.0f, 128.0f, 64.0f), RectInt{0, 0, 128, 64}},
        {Rectf(0.4f, 0.6f, 10.2f, 10.2f), RectInt{0, 1, 11, 10}},
        {Rectf(1.5f, 2.5f, 1.0f, 1.0f), RectInt{2, 3, 1, 1}},
        {Rectf(-1.2f, 0.0f, 0.4f, 0.0f), RectInt{-1, 0, 0, 0}},
    };
    for (const PixelRectCase& c : cases)
    {
        const RectInt r = RectToPixelRect(c.rect);
        EXPECT_TRUE(SameRect(r, c.pixels)) << c.rect.x << " " << c.rect.y << " -> " << r.x << "," << r.y << "," << r.width << "," << r.height;
    }
}
}

namespace
{
// These live at namespace scope so that the hook lambdas, which capture nothing, can reach them.
int s_DroppedSurfaces = 0;
int s_ForgottenTextures = 0;
float s_ViewportScale = 0.5f;

TEST_F(ActiveRenderTargetTest, CamerasDropReleasedSurfacesAndDestroyedTextures)
{
    s_DroppedSurfaces = s_ForgottenTextures = 0;
    GetRenderTextureCameraHooks().dropSurfaceReferences = [](RenderSurfaceHandle) { ++s_DroppedSurfaces; };
    GetRenderTextureCameraHooks().forgetTargetTexture = [](RenderTexture&) { ++s_ForgottenTextures; };
    RenderTexture* rt = NewSized(32, 32);
    rt->SetAntiAliasing(2);
    ASSERT_TRUE(rt->Create());
    rt->Release();
    EXPECT_EQ(s_DroppedSurfaces, 3);   // colour, resolved, depth
    ASSERT_TRUE(rt->Create());
    DestroySingleObject(rt);
    // Destroying the recreated texture drops its three surfaces again, so the count goes from 3 to
    // 6. The texture itself is forgotten only on destruction, hence 1 despite the earlier release.
    EXPECT_EQ(s_DroppedSurfaces, 6);
    EXPECT_EQ(s_ForgottenTextures, 1);
}

TEST_F(ActiveRenderTargetTest, XRViewports)
{
    TempRenderTexturePoolForXR();
    RenderTexture* rt = NewSized(200, 100);
    camera.present = true;
    camera.info.isRendering = true;
    camera.info.pixelRect = Rectf(10.0f, 20.0f, 30.0f, 40.0f);
    // With a VR usage active and a camera rendering, the viewport is the camera's pixel rectangle.
    // Once the camera stops rendering, the same bind gives the full 200 x 100 of the texture.
    RenderTexture::SetActive(rt);
    EXPECT_TRUE(SameRect(Viewport(), RectInt{10, 20, 30, 40}));
    camera.info.isRendering = false;
    RenderTexture::SetActive(rt);
    EXPECT_TRUE(SameRect(Viewport(), RectInt{0, 0, 200, 100}));
    DeleteTempRenderTexturePool();
}

TEST_F(ActiveRenderTargetTest, EyeTextureViewportIsScaledWhenBindingTheBackBuffer)
{
    SetBackBufferSize(400, 300);
    camera.present = true;
    camera.info.isRendering = true;
    GetRenderTextureCameraHooks().vrRenderViewportScale = [] { return s_ViewportScale; };
    RenderTexture* eye = NewSized(64, 64);
    eye->SetEyeTexture(true);
    RenderTexture* owners[1] = {eye};
    RenderSurfaceHandle colors[1] = {nullptr};
    // The colour surface is null, so the back buffer is bound, but its owner is an eye texture.
    // That owner brings in the viewport scale: 400 x 300 times 0.5 is 200 x 150.
    RenderTexture::SetActiveSurfaces(1, colors, nullptr, owners, 0, -1, 0, 0);
    EXPECT_TRUE(SameRect(Viewport(), RectInt{0, 0, 200, 150}));
}
}
