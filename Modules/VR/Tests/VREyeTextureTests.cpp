// The eye-texture table on the recording device: names, sizes, layouts, sample counts and depth
// of the device and engine textures a provider's description gives, the refusal of descriptions
// no texture can have, the render scale's memory check, and the surface records the graphics
// device hands over and takes back.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Modules/VR/Rendering/VRDistortionPass.h"
#include "Modules/VR/Rendering/VREyeTextureManager.h"
#include "Modules/VR/Tests/VRTestSupport.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Modules/VR/VRSinglePass.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

using namespace vrtests;

namespace
{
// A texture reduced to comparable values, so a test can check a whole table of textures in one
// EXPECT_EQ. The equality and stream operators below serve that: one compares, the other lets a
// failed check print readable shapes.
struct TextureShape
{
    std::string name;
    int width;
    int height;
    int samples;
    int depth;
};

TextureShape ShapeOf(const RenderTexture* texture)
{
    // A null texture gets a shape of its own, with depth -1, so a comparison fails with "(none)"
    // in the output instead of crashing on a missing texture.
    if (texture == nullptr)
        return TextureShape{"(none)", 0, 0, 0, -1};
    return TextureShape{texture->GetName(), texture->GetWidth(), texture->GetHeight(), texture->GetAntiAliasing(), texture->GetDepthFormat()};
}

bool operator==(const TextureShape& a, const TextureShape& b)
{
    return a.name == b.name && a.width == b.width && a.height == b.height && a.samples == b.samples && a.depth == b.depth;
}

std::ostream& operator<<(std::ostream& out, const TextureShape& shape)
{
    return out << shape.name << " " << shape.width << "x" << shape.height << " samples " << shape.samples << " depth " << shape.depth;
}

// Flattens the device sets in swap-chain order: set 0's textures first, then set 1's, in slot
// order within a set. Empty slots are skipped, so the position in the result gives set and eye
// only when both slots of the sets are filled.
std::vector<TextureShape> DeviceTextures(const VREyeTextureManager& manager)
{
    std::vector<TextureShape> out;
    for (size_t i = 0; i < manager.GetDeviceSetCount(); ++i)
        for (const RenderTexture* texture : manager.GetDeviceSet(i).textures)
            if (texture != nullptr)
                out.push_back(ShapeOf(texture));
    return out;
}

// What a provider's setEyeTexture and releaseEyeTexture heard: (set, eye) pairs.
std::vector<std::pair<int32_t, int32_t>> s_Registered;
std::vector<std::pair<int32_t, int32_t>> s_Released;
// Stands in for the provider's callback. It notes only which set and eye were announced, and its 1
// is the result that the surface-record test expects back from RegisterEyeTexture.
int32_t SetEyeTexture(int32_t index, int32_t eye, void*, int32_t, const VREyeTextureSurfaceInfo*, intptr_t)
{
    s_Registered.emplace_back(index, eye);
    return 1;
}
int32_t ReleaseEyeTextureOfProvider(int32_t index, int32_t eye)
{
    s_Released.emplace_back(index, eye);
    return 1;
}

// Fixture for the eye-texture tests. It puts a QualitySettings object into the manager context,
// because anti-aliasing and the sync count influence the textures a device makes, and it unloads
// whatever device a test started.
class VREyeTextures : public VRTest
{
protected:
    void SetUp() override
    {
        VRTest::SetUp();
        quality = NewObject<QualitySettings>();
        quality->Reset();
        SetManagerInContext(kQualitySettingsSlot, quality);
        // With anti-aliasing off, tests that don't change it can expect a sample count of 1.
        quality->SetAntiAliasing(0);
        // The two lists are statics and keep their entries from one test to the next, so they
        // start empty here.
        s_Registered.clear();
        s_Released.clear();
    }
    void TearDown() override
    {
        // Order matters: the device goes first, while the quality settings are still in the
        // context, and the slot is cleared before the object is destroyed so the context never
        // holds a dangling pointer.
        GetVRDeviceManager()->UnloadCurrentDevice();
        SetManagerInContext(kQualitySettingsSlot, nullptr);
        DestroySingleObject(quality);
        VRTest::TearDown();
    }
    // The recording provider with this description, started.
    VRDevice* StartWith(const VREyeTextureDescription& description)
    {
        // The description and callbacks must be in the provider before the device is loaded below,
        // since the eye textures are made from them during startup. The returned device can exist
        // and still be inactive, as with a description that is refused, so callers check IsActive
        // themselves.
        Provider().fill.eyeTextureDescription = description;
        Provider().fill.setEyeTexture = &SetEyeTexture;
        Provider().fill.releaseEyeTexture = &ReleaseEyeTextureOfProvider;
        SetBuildList({"Recorder"});
        Register(RecordingDefinition("Recorder"));
        GetVRDeviceManager()->PreCreateDevice();
        GetVRDeviceManager()->LoadStartupDevice();
        return GetVRDevice();
    }
    VREyeTextureDescription Description(uint32_t layouts, uint32_t width, uint32_t height, uint32_t count, uint32_t flags = 0)
    {
        // Fields not set here stay zero. That includes depthFormat, and a zero there leads to the
        // 24-bit depth and stencil format that the tests expect.
        VREyeTextureDescription d = {};
        d.supportedLayouts = layouts;
        d.width = width;
        d.height = height;
        d.textureCount = count;
        d.flags = flags;
        return d;
    }

    // Created in SetUp and destroyed in TearDown; the manager context only refers to it in
    // between.
    QualitySettings* quality = nullptr;
};
} // namespace

TEST_F(VREyeTextures, TheMockHeadsetGetsOneSeparatePairAtItsOwnSize)
{
    // This test loads a device by name and registers no definition of its own, so the sizes
    // expected below come from that device and not from a description given here.
    SetBuildList({"split"});
    GetVRDeviceManager()->PreCreateDevice();
    GetVRDeviceManager()->LoadStartupDevice();
    VRDevice* vr = GetVRDevice();
    ASSERT_NE(vr, nullptr);
    ASSERT_TRUE(vr->IsActive());
    const VREyeTextureManager* manager = vr->GetEyeTextureManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->UsesEngineTextures());
    EXPECT_EQ(DeviceTextures(*manager), (std::vector<TextureShape>{{"RTDeviceEyeTextureLeft0", 1512, 1680, 1, kDepthFormat24Stencil},
                                                                   {"RTDeviceEyeTextureRight0", 1512, 1680, 1, kDepthFormat24Stencil}}));
    // The frame's set is what cameras render into, one texture per eye.
    vr->BeforeRendering();
    EXPECT_EQ(vr->GetEyeTexture(0), manager->GetDeviceSet(0).textures[0]);
    EXPECT_EQ(vr->GetEyeTexture(1), manager->GetDeviceSet(0).textures[1]);
    EXPECT_EQ(vr->GetEyeTextureDimension(), 2);
}

TEST_F(VREyeTextures, ASwapChainOfThreeSharesOneDepthSurfacePerEye)
{
    // Drops the calls recorded so far, so the surface counts below cover only what starting the
    // device creates.
    device->ClearCalls();
    VRDevice* vr = StartWith(Description(kVRLayoutSeparate, 64, 32, 3));
    ASSERT_NE(vr, nullptr);
    ASSERT_TRUE(vr->IsActive());
    std::vector<std::string> names;
    for (const TextureShape& shape : DeviceTextures(*vr->GetEyeTextureManager()))
        names.push_back(shape.name);
    EXPECT_EQ(names, (std::vector<std::string>{"RTDeviceEyeTextureLeft0", "RTDeviceEyeTextureRight0", "RTDeviceEyeTextureLeft1",
                                               "RTDeviceEyeTextureRight1", "RTDeviceEyeTextureLeft2", "RTDeviceEyeTextureRight2"}));
    // Six colour surfaces but two depth surfaces (one per eye): the other four textures take
    // clones of their eye's.
    EXPECT_EQ(device->Count("CreateRenderColorSurface"), 6u);
    // Three sets of two eyes make six textures. A depth surface per texture would give 6 here;
    // sharing by eye gives 2.
    EXPECT_EQ(device->Count("CreateRenderDepthSurface"), 2u);
    // Frames walk the swap chain.
    vr->BeforeRendering();
    EXPECT_EQ(vr->GetEyeTexture(0)->GetName(), std::string("RTDeviceEyeTextureLeft0"));
    vr->EndOfFrame();
    // After EndOfFrame the next BeforeRendering selects set 1, hence the "1" at the end of the
    // expected name. The frame before it used set 0.
    vr->BeforeRendering();
    EXPECT_EQ(vr->GetEyeTexture(1)->GetName(), std::string("RTDeviceEyeTextureRight1"));
}

TEST_F(VREyeTextures, ADoubleWideRequestOnASeparateDeviceRendersIntoAnEngineTexture)
{
    // Asks for single-pass rendering while the description below offers only separate textures.
    // That mismatch is what makes the manager add an engine texture next to the device's own.
    player->m_StereoRenderingPath = 1;
    quality->SetAntiAliasing(4);
    // The setting of 4 samples is paired with a graphics device that reports multisampled targets,
    // and both are in place before the textures are made.
    GetGraphicsCaps().hasMultisampledRenderTargets = true;
    VRDevice* vr = StartWith(Description(kVRLayoutSeparate, 1000, 800, 1));
    ASSERT_NE(vr, nullptr);
    ASSERT_TRUE(vr->IsActive());
    const VREyeTextureManager* manager = vr->GetEyeTextureManager();
    ASSERT_TRUE(manager->UsesEngineTextures());
    // Two eyes of 1000 pixels make 2000, rounded up to the next multiple of 128: 16 x 128 = 2048.
    // The height stays at 800.
    EXPECT_EQ(ShapeOf(manager->GetEngineSet().textures[0]), (TextureShape{"RTTovanEyeTextureDoubleWide0", 2048, 800, 4, kDepthFormat24Stencil}));
    // Samples and depth belong to the engine texture that cameras render into. The device textures
    // only receive the finished image, so they have one sample and no depth.
    EXPECT_EQ(DeviceTextures(*manager), (std::vector<TextureShape>{{"RTDeviceEyeTextureLeft0", 1000, 800, 1, kDepthFormatNone},
                                                                   {"RTDeviceEyeTextureRight0", 1000, 800, 1, kDepthFormatNone}}));
    // Cameras render both eyes into the one engine texture.
    vr->BeforeRendering();
    EXPECT_EQ(vr->GetEyeTexture(0), manager->GetEngineSet().textures[0]);
    EXPECT_EQ(vr->GetEyeTexture(1), manager->GetEngineSet().textures[0]);
    EXPECT_TRUE(vr->UsesSinglePassLayout());
    // The camera sees the same path: one texture for both eyes.
    EXPECT_TRUE(NewCamera()->IsSinglePassStereo());
}

TEST_F(VREyeTextures, DoubleWideWidthsRoundUpTo128UnlessTheDeviceSaysNot)
{
    struct Case
    {
        uint32_t flags;
        int width;
    };
    // Both cases start from 2 x 1000 = 2000 pixels. Without the flag this becomes 2048; with it
    // the exact 2000 is kept.
    for (const Case& c : {Case{0, 2048}, Case{kVREyeNoDoubleWideAlignment, 2000}})
    {
        player->m_StereoRenderingPath = 1;
        VRDevice* vr = StartWith(Description(kVRLayoutDoubleWide, 1000, 600, 1, c.flags));
        ASSERT_NE(vr, nullptr);
        ASSERT_TRUE(vr->IsActive());
        const RenderTexture* texture = vr->GetEyeTextureManager()->GetDeviceSet(0).textures[0];
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetName(), std::string("RTDeviceEyeTextureDoubleWide0"));
        EXPECT_EQ(texture->GetWidth(), c.width) << "flags " << c.flags;
        // StartWith registers the "Recorder" definition on each pass, so the device is unloaded
        // and the definitions are cleared before the next case.
        GetVRDeviceManager()->UnloadCurrentDevice();
        ClearVRDeviceDefinitions();
    }
}

TEST_F(VREyeTextures, AScaleTheDeviceTexturesFollowNeedsNoEngineTextures)
{
    VRDevice* vr = StartWith(Description(kVRLayoutSeparate, 100, 60, 1));
    ASSERT_NE(vr, nullptr);
    // The new scale shows in the textures after the next BeforeRendering, which is why the manager
    // and its textures are looked up only after that call.
    vr->SetRenderScale(1.5f);
    vr->BeforeRendering();
    const VREyeTextureManager* manager = vr->GetEyeTextureManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->UsesEngineTextures());
    // The scale applies to the device textures themselves: 100 x 1.5 = 150 and 60 x 1.5 = 90. As
    // cameras can render straight into them, they also carry the depth buffer.
    EXPECT_EQ(ShapeOf(manager->GetDeviceSet(0).textures[0]), (TextureShape{"RTDeviceEyeTextureLeft0", 150, 90, 1, kDepthFormat24Stencil}));
}

TEST_F(VREyeTextures, AnUnknownDepthValueFallsBackTo24Bits)
{
    VREyeTextureDescription description = Description(kVRLayoutSeparate, 64, 64, 1);
    description.depthFormat = 7;
    LogCapture console;
    VRDevice* vr = StartWith(description);
    ASSERT_NE(vr, nullptr);
    ASSERT_TRUE(vr->IsActive());
    // Checks for at least one message, not exactly one, so the test does not depend on how often
    // the description is evaluated during startup.
    EXPECT_GE(console.Count("The assigned VR depth buffer format is invalid.  Defaulting to a 24 bit depth buffer."), 1u);
    EXPECT_EQ(vr->GetEyeTextureManager()->GetDeviceSet(0).textures[0]->GetDepthFormat(), kDepthFormat24Stencil);
    // Value 2 is the 16-bit buffer.
    description.depthFormat = 2;
    // A manager on its own is enough here: the depth value is translated by SetDeviceDescription,
    // without a device and before any texture exists.
    VREyeTextureManager manager;
    manager.SetDeviceDescription(description);
    EXPECT_EQ(manager.GetDepthFormat(), kDepthFormat16);
}

TEST_F(VREyeTextures, ADescriptionNoTextureCanHaveStopsRenderingWithOneError)
{
    struct Case
    {
        uint32_t width;
        uint32_t count;
    };
    // One case for each way to fail: a width of 4294967295, which turns into -1 when read as a
    // signed int; a swap chain of 100 sets; and a width of 100000, positive but too large.
    for (const Case& c : {Case{uint32_t(-1), 1}, Case{64, 100}, Case{100000, 1}})
    {
        // A fresh capture for each case, so the count of 1 below belongs to this description
        // alone.
        LogCapture console;
        VRDevice* vr = StartWith(Description(kVRLayoutSeparate, c.width, 64, c.count));
        ASSERT_NE(vr, nullptr);
        EXPECT_FALSE(vr->IsActive()) << c.width << " x " << c.count;
        // The device object still exists after the refusal, but it has no eye-texture manager.
        // Code that reaches for the manager must allow for null.
        EXPECT_EQ(vr->GetEyeTextureManager(), nullptr);
        EXPECT_EQ(console.Count("eye textures need a size of 1 to"), 1u) << console.All();
        GetVRDeviceManager()->UnloadCurrentDevice();
        ClearVRDeviceDefinitions();
    }
}

TEST_F(VREyeTextures, ARenderScaleTheDeviceCannotAffordIsRefused)
{
    VRDevice* vr = StartWith(Description(kVRLayoutSeparate, 1000, 1000, 1));
    ASSERT_NE(vr, nullptr);
    // Set only after the device has started, so the limit affects the scale changes below and not
    // the first textures. At 1000 pixels a side, scale 3 needs 3000 and is over the limit, while
    // scale 2 needs 2000 and fits.
    device->answers.IsRenderTextureSizeSupported = [](int w, int h) { return w <= 2048 && h <= 2048; };
    {
        LogCapture console;
        vr->SetRenderScale(3.0f);
        EXPECT_EQ(console.Count("The Requested Render Scale: 3.000000, is too large. Not enough memory to allocate Eye Textures. "
                                "VRSettings.renderScale reverted to 1.000000."),
                  1u)
            << console.All();
        // A refused scale leaves the one in force untouched, and the message names that value.
        EXPECT_FLOAT_EQ(vr->GetRenderScale(), 1.0f);
    }
    // No scale at all is refused the same way.
    for (float scale : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        LogCapture console;
        vr->SetRenderScale(scale);
        EXPECT_EQ(console.Count("VRSettings.renderScale reverted to 1.000000."), 1u) << scale;
        EXPECT_FLOAT_EQ(vr->GetRenderScale(), 1.0f);
    }
    // Shows that the earlier refusals left the device able to accept a scale that fits.
    vr->SetRenderScale(2.0f);
    EXPECT_FLOAT_EQ(vr->GetRenderScale(), 2.0f);
}

TEST_F(VREyeTextures, SurfaceRecordsReachTheProviderAndAReleasedRecordIsForgotten)
{
    VRDevice* vr = StartWith(Description(kVRLayoutSeparate, 64, 64, 2));
    ASSERT_NE(vr, nullptr);
    const VREyeTextureManager* manager = vr->GetEyeTextureManager();
    // A record as the GL device hands it over: the texture id first.
    uint32_t record[6] = {uint32_t(manager->GetDeviceSet(1).textures[1]->GetTextureID()), 64, 64, 1, 1, 0x4};
    // Starts as false so that the check below proves RegisterEyeTexture wrote to it.
    bool useOwnStorage = false;
    EXPECT_EQ(vr->RegisterEyeTexture(nullptr, record, &useOwnStorage, 0), 1);
    EXPECT_TRUE(useOwnStorage);
    // The record carries only a texture id, yet the provider hears set 1, eye 1: the manager finds
    // the pair by looking for the id among its device textures.
    EXPECT_EQ(s_Registered, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    EXPECT_EQ(vr->ReleaseEyeTexture(record), 1);
    EXPECT_EQ(s_Released, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    // The same address for a surface of no eye texture: nothing goes to the provider.
    record[0] = 999999;
    // The record's address was registered a moment ago. A 0 here shows that the release above
    // removed it, so a reused address is not mistaken for the old eye texture.
    EXPECT_EQ(vr->ReleaseEyeTexture(record), 0);
    EXPECT_EQ(vr->RegisterEyeTexture(nullptr, record, nullptr, 0), 0);
    // Still the single entry from the first release, so the provider was not called a second time.
    EXPECT_EQ(s_Released.size(), 1u);
}

TEST_F(VREyeTextures, TheViewportScaleReachesRenderTexturesWhileTheDeviceRenders)
{
    VRDevice* vr = StartWith(Description(kVRLayoutSeparate, 64, 64, 1));
    ASSERT_NE(vr, nullptr);
    vr->SetViewportScale(0.5f);
    // Render textures read the scale through this hook, so the test asks the hook and not just the
    // device.
    EXPECT_FLOAT_EQ(GetRenderTextureCameraHooks().vrRenderViewportScale(), 0.5f);
    {
        LogCapture log;
        vr->SetViewportScale(std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(log.Count("VRSettings.renderViewportScale reverted to 0.500000."), 1u) << log.All();
        EXPECT_FLOAT_EQ(vr->GetViewportScale(), 0.5f);
    }
    // A new sync count in the quality settings asks for new eye textures: the next frame makes a new set.
    const InstanceID before = vr->GetEyeTextureManager()->GetDeviceSet(0).textures[0]->GetInstanceID();
    // Adding 1 to the current value guarantees a real change, whatever the default sync count is.
    quality->SetVSyncCount(quality->GetCurrent().vSyncCount + 1);
    vr->BeforeRendering();
    ASSERT_NE(vr->GetEyeTextureManager(), nullptr);
    EXPECT_NE(vr->GetEyeTextureManager()->GetDeviceSet(0).textures[0]->GetInstanceID(), before);
    GetVRDeviceManager()->UnloadCurrentDevice();
    // With the device gone, the hook must fall back to full scale, or ordinary render textures
    // would go on using the 0.5 set above.
    EXPECT_FLOAT_EQ(GetRenderTextureCameraHooks().vrRenderViewportScale(), 1.0f);
}

TEST(VREyeTextureRounding, HalvesRoundUpAndScalesAreClamped)
{
    EXPECT_EQ(RoundEyePixels(1000.0f, 1.5f), 1500);
    // 3 x 0.5 = 1.5 becomes 2, and below -5 x 0.5 = -2.5 becomes -3. Halves move away from zero;
    // adding 0.5 and taking the floor would give -2 for the second.
    EXPECT_EQ(RoundEyePixels(3.0f, 0.5f), 2);
    EXPECT_EQ(RoundEyePixels(-5.0f, 0.5f), -3);
    EXPECT_EQ(ChooseEyeTextureLayout(1, 1, false, 0), kVRLayoutDoubleWide);
    EXPECT_EQ(ChooseEyeTextureLayout(1, 3, false, kVREyeLayoutHint), kVRLayoutArray);
    EXPECT_EQ(ChooseEyeTextureLayout(2, 0, true, 0), kVRLayoutArray);
    EXPECT_EQ(ChooseEyeTextureLayout(0, 1, true, 0), kVRLayoutSeparate);
}

namespace
{
// A grid provider whose indices can be made to point past the grid, and a changed flag.
uint32_t s_BadIndex = 0;
bool s_MeshChanged = false;
uint32_t s_GridCalls = 0;
// Fills the vertices row by row, i % columns being the column and i / columns the row, with
// positions and coordinates both running from 0 to 1. The divisions need at least two columns and
// two rows, which the lower bound of VRDistortionGridSide ensures.
bool Grid(int32_t, uint32_t columns, uint32_t rows, float* positions, float* coordinates, uint32_t* indices)
{
    // The grid is asked for once per eye, so an update that builds both meshes adds 2.
    ++s_GridCalls;
    for (uint32_t i = 0; i < columns * rows; ++i)
    {
        positions[2 * i] = coordinates[2 * i] = float(i % columns) / float(columns - 1);
        positions[2 * i + 1] = coordinates[2 * i + 1] = float(i / columns) / float(rows - 1);
    }
    // Six indices per cell, enough for two triangles. The values merely wrap around the vertex
    // count: they are all in range but do not describe a sensible surface, which these tests don't
    // need.
    for (uint32_t k = 0; k < 6 * (columns - 1) * (rows - 1); ++k)
        indices[k] = k % (columns * rows);
    // Zero means no bad index. Otherwise one index in the first cell is replaced, which is enough
    // to spoil the whole mesh.
    if (s_BadIndex != 0)
        indices[5] = s_BadIndex;
    return true;
}
bool MeshChanged()
{
    return s_MeshChanged;
}

class VRDistortion : public VRTest
{
protected:
    void SetUp() override
    {
        VRTest::SetUp();
        // The grid's switches and counter are statics, so they are reset before each test. The
        // callbacks start out zeroed with only the grid set, which leaves distortionMeshChanged
        // null until a test assigns it.
        s_BadIndex = 0;
        s_MeshChanged = false;
        s_GridCalls = 0;
        callbacks = VRDeviceCallbacks{};
        callbacks.getDistortionMesh = &Grid;
    }
    VRDeviceCallbacks callbacks;
};
} // namespace

TEST_F(VRDistortion, GridSidesAreBoundedAndZeroMeansForty)
{
    EXPECT_EQ(VRDistortionGridSide(0), 40u);
    EXPECT_EQ(VRDistortionGridSide(1), 2u);
    // Sides are held between 2 and 256, and 0 selects the default of 40.
    EXPECT_EQ(VRDistortionGridSide(100000), 256u);
    VRDistortionPass pass;
    callbacks.distortionGridColumns = 3;
    callbacks.distortionGridRows = 100000;
    pass.Update(callbacks);
    ASSERT_NE(pass.GetMesh(1), nullptr);
    // 3 columns and 100000 rows become 3 x 256 = 768 vertices. They enclose 2 x 255 cells of six
    // indices each, 3060 in all.
    EXPECT_EQ(pass.GetMesh(1)->GetVertexCount(), 3u * 256u);
    EXPECT_EQ(pass.GetMesh(1)->GetIndexCount(), 6u * 2u * 255u);
    // The right eye's grid covers the right half of the target.
    const AABB& bounds = pass.GetMesh(1)->GetBounds();
    // Center minus extent is the left edge. The provider's x runs from 0 to 1, so edges at 0.5 and
    // 1.0 show that the pass squeezed it into the right half.
    EXPECT_FLOAT_EQ(bounds.m_Center.x - bounds.m_Extent.x, 0.5f);
    EXPECT_FLOAT_EQ(bounds.m_Center.x + bounds.m_Extent.x, 1.0f);
}

TEST_F(VRDistortion, AnIndexPastTheGridDropsTheMeshWithOneError)
{
    VRDistortionPass pass;
    // The default grid has 40 x 40 = 1600 vertices, numbered 0 to 1599, so 1600 is the smallest
    // index out of range.
    s_BadIndex = 1600;
    LogCapture log;
    pass.Update(callbacks);
    EXPECT_EQ(pass.GetMesh(0), nullptr);
    EXPECT_EQ(pass.GetMesh(1), nullptr);
    // Two messages, one for each eye's mesh, as both are built from the same faulty grid.
    EXPECT_EQ(log.Count("refers to vertex 1600 of a 40 x 40 grid; the mesh is not used."), 2u) << log.All();
}

TEST_F(VRDistortion, MeshesAreRebuiltOnlyWhenTheProviderSaysTheyChanged)
{
    VRDistortionPass pass;
    pass.Update(callbacks);
    ASSERT_NE(pass.GetMesh(0), nullptr);
    const InstanceID left = pass.GetMesh(0)->GetInstanceID();
    pass.Update(callbacks);
    EXPECT_EQ(pass.GetMesh(0)->GetInstanceID(), left);
    // Two calls from the first update and none from the second: without a distortionMeshChanged
    // callback, existing meshes are kept.
    EXPECT_EQ(s_GridCalls, 2u);
    callbacks.distortionMeshChanged = &MeshChanged;
    pass.Update(callbacks);
    EXPECT_EQ(s_GridCalls, 2u);
    s_MeshChanged = true;
    pass.Update(callbacks);
    // The callback's true rebuilds both eyes, taking the count from 2 to 4. The new instance id
    // confirms that the mesh was replaced.
    EXPECT_EQ(s_GridCalls, 4u);
    EXPECT_NE(pass.GetMesh(0)->GetInstanceID(), left);
}

namespace
{
// A rendering plug-in that presents eye images itself: it answers query 32 and keeps the requests.
std::vector<VRBlitRequest> s_BlitRequests;
bool AnswersBlitQuery(int32_t query)
{
    return query == 32;
}
void TakeBlitRequest(int32_t eventId, void* data)
{
    // The request is copied, so the checks at the end of the test don't depend on the caller's
    // data outliving the event.
    if (eventId == 6 && data != nullptr)
        s_BlitRequests.push_back(*static_cast<const VRBlitRequest*>(data));
}
} // namespace

TEST_F(VREyeTextures, APluginThatPresentsItselfIsOfferedEachFramesEyeTexture)
{
    VREyeTextureManager manager;
    // Double-wide rendering for a device with separate textures gives this manager both an engine
    // set and a device set. Their different texture ids and layouts let the checks below tell
    // which one was offered.
    manager.SetRenderOptions(kVRLayoutDoubleWide, false, 1);
    manager.SetDeviceDescription(Description(kVRLayoutSeparate, 64, 64, 1));
    ASSERT_TRUE(manager.CreateEyeTextures(1.0f));
    // The copy and the device view work on the sets chosen for the current frame, so this comes
    // after the textures are created and before either is called.
    manager.SelectFrameTextures(0);
    // Without a plug-in that answers, nothing is offered.
    s_BlitRequests.clear();
    // Holds the log output of the copies and draws that follow; nothing is asserted about it.
    LogCapture missingShaders;
    manager.CopyToDeviceTextures();
    EXPECT_TRUE(s_BlitRequests.empty());
    AddRenderingExtension(nullptr, &TakeBlitRequest, &AnswersBlitQuery);
    manager.CopyToDeviceTextures();
    VRDeviceCallbacks callbacks = {};
    const Rectf whole(0.0f, 0.0f, 1.0f, 1.0f);
    // The second argument picks the view: 2 produces the request flagged 1, the right-eye view,
    // and 1 in the next call produces a request without the flag.
    manager.DrawDeviceViewToTarget(callbacks, 2, false, whole, whole, nullptr);
    manager.DrawDeviceViewToTarget(callbacks, 1, false, whole, whole, nullptr);
    // Removed before the assertion, which leaves the test when it fails, so the plug-in cannot
    // stay registered for later tests.
    ResetPluginInterfacesForTests();
    // One request from the copy, although the device set has two textures, and one from each of
    // the two draws.
    ASSERT_EQ(s_BlitRequests.size(), 3u);
    // The carry offers the device set's right eye; the device view the set it shows, flagged for
    // the right-eye view only.
    EXPECT_EQ(s_BlitRequests[0].sourceTextureId, uint32_t(manager.GetDeviceSet(0).textures[1]->GetTextureID()));
    EXPECT_EQ(s_BlitRequests[0].layout, kVRLayoutSeparate);
    EXPECT_EQ(s_BlitRequests[0].flags, 0u);
    EXPECT_EQ(s_BlitRequests[1].sourceTextureId, uint32_t(manager.GetEngineSet().textures[0]->GetTextureID()));
    EXPECT_EQ(s_BlitRequests[1].layout, kVRLayoutDoubleWide);
    EXPECT_EQ(s_BlitRequests[1].flags, 1u);
    EXPECT_EQ(s_BlitRequests[2].flags, 0u);
    EXPECT_EQ(s_BlitRequests[2].destinationSurface, nullptr);
    // No device owns this manager, so the test releases its textures itself.
    manager.ReleaseEyeTextures();
}
