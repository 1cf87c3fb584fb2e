// Light probe proxy volumes: grid resolution and bounds, the dirty rules of the setters, the
// manager's records and texture rebuilds, and the probe texture's texels over a probe set read
// from the independent writer's fixture.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Camera/LightProbes/CurrentLightProbes.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/Probes/LightProbeProxyVolumeManager.h"
#include "Runtime/Camera/Probes/Tests/ProbeTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Camera/LightProbeFixture.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace probetest;

namespace
{
// Set by MakeVolumesUsable and destroyed in TearDown; it stays null in tests that run without
// light probes.
LightProbes* s_Probes = nullptr;

// Shared fixture: tests that need built textures call MakeVolumesUsable first, then create volumes
// and renderers and run the manager's Update. The others use volumes alone, or check what Update
// does without probes.
class ProxyVolumeTest : public ProbeTest
{
protected:
    void TearDown() override
    {
        // The probe set stops being the current one before anything is destroyed, and is itself
        // destroyed last, so nothing torn down in between can reach a dead set through the current
        // probes.
        lightprobetest::UseAsCurrentLightProbes(nullptr);
        for (Renderer* renderer : renderers)
            rendertest::DestroyRendererObject(renderer);
        ProbeTest::TearDown();
        if (s_Probes != nullptr)
            DestroySingleObject(s_Probes);
        s_Probes = nullptr;
    }
    // A device and settings under which volumes are used, and the fixture's probes, all with
    // the same coefficients and no mixed lights.
    void MakeVolumesUsable(const SphericalHarmonicsL2& sh)
    {
        // These lines meet the conditions for building volume textures. A test that wants one of
        // them to fail overrides it after this call, as the refused texture test does with
        // npotSupport.
        device->SetRenderer(kGfxRendererOpenGLCore);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.has3DTextures = true;
        caps.npotSupport = 2;
        caps.textureFormatSupport[int32_t(TextureFormat::ARGBFloat)] = true;
        graphicsSettings->GetActiveTierSettings().enableLPPV = true;
        s_Probes = lightprobetest::ReadProbeFixture(lightprobetest::WriteProbeFixture());
        ASSERT_NE(s_Probes, nullptr);
        // One copy per probe. Since all probes are equal, interpolating at any position gives sh
        // back, and the tests can compare texels with it without knowing where the fixture's
        // probes are.
        std::vector<SphericalHarmonicsL2> coefficients(size_t(s_Probes->GetCount()), sh);
        s_Probes->SetBakedCoefficients(coefficients.data(), int32_t(coefficients.size()));
        // Leaves the probes without baked occlusion, which is why the texel test expects 1 in all
        // four occlusion channels.
        s_Probes->ResetBakedLightOcclusion();
        lightprobetest::UseAsCurrentLightProbes(s_Probes);
    }
    // Makes an active renderer that asks for light probes, as a child of parent when one is given.
    // It is parented before activation and recorded for TearDown, so tests must not destroy it
    // themselves.
    rendertest::TestBoxRenderer* NewVolumeRenderer(GameObject* parent)
    {
        rendertest::TestBoxRenderer* renderer = rendertest::NewRendererObject<rendertest::TestBoxRenderer>("Lit");
        renderer->SetLightProbeUsage(2);
        if (parent != nullptr)
            TransformOf(*renderer).SetParent(parent->QueryComponent<Transform>());
        renderer->GetGameObject().Activate();
        renderers.push_back(renderer);
        return renderer;
    }
    LightProbeProxyVolumeManager& Manager() { return *GetLightProbeProxyVolumeManagerPtr(); }
    // The renderers that TearDown destroys.
    std::vector<Renderer*> renderers;
};

// The probe count is size times density, and the result stays within 1 to 32. Ties go up: 6 lies
// between 4 and 8 and gives 8, 12 gives 16. For 10 x 0.25 = 2.5 the expected value is 4, not 2,
// while 8 x 0.25 = 2 stays 2. Zero, negative and NaN sizes fall to 1; huge and infinite ones stop
// at 32.
TEST(ProxyVolumeResolution, AnAxisTakesTheNearestPowerOfTwoOfItsProbeCount)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float size, density;
        uint32_t expected;
    };
    const Case cases[] = {
        {10.0f, 0.25f, 4}, {8.0f, 0.25f, 2}, {0.0f, 0.25f, 1}, {1.0f, 0.25f, 1}, {6.0f, 1.0f, 8},
        {12.0f, 1.0f, 16}, {1e30f, 1.0f, 32}, {-5.0f, 1.0f, 1}, {nan, 1.0f, 1}, {std::numeric_limits<float>::infinity(), 1.0f, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProxyVolumeAxisResolution(c.size, c.density), c.expected) << c.size << " x " << c.density;
}

// Covers two places where the range holds: the resolution computed by UpdateResolution, and the
// stored values after CheckConsistency. Resolutions are kept within 1 to 32, the density within
// 0.01 to 1.
TEST_F(ProxyVolumeTest, CustomResolutionsAndDensityAreKeptInTheirRange)
{
    LightProbeProxyVolume* volume = NewVolume(Vector3f(0, 0, 0));
    volume->SetResolutionMode(kProxyVolumeCustomResolution);
    volume->SetResolutionX(0);
    volume->SetResolutionY(40);
    // The cast wraps -3 to 4294967293, which is then held to the upper limit of 32.
    volume->SetResolutionZ(uint32_t(-3));
    volume->UpdateBounds();
    volume->UpdateResolution();
    uint32_t x, y, z;
    volume->GetResolution(x, y, z);
    EXPECT_EQ(x, 1u);
    EXPECT_EQ(y, 32u);
    EXPECT_EQ(z, 32u) << "a negative script value is a large one";
    volume->SetProbeDensity(3.0f);
    // From here on the getters of the stored settings are read, not the computed resolution.
    volume->CheckConsistency();
    EXPECT_EQ(volume->GetResolutionX(), 1u);
    EXPECT_EQ(volume->GetResolutionY(), 32u);
    EXPECT_EQ(volume->GetProbeDensity(), 1.0f);
    volume->SetProbeDensity(0.001f);
    volume->CheckConsistency();
    EXPECT_EQ(volume->GetProbeDensity(), 0.01f);
    // A stored NaN passes through a clamp unchanged; it takes the lowest density instead.
    volume->SetProbeDensity(std::nanf(""));
    volume->CheckConsistency();
    EXPECT_EQ(volume->GetProbeDensity(), 0.01f);
}

// The expected values assume a new volume's density of 0.25: 10 x 0.25 = 2.5 gives 4, 8 x 0.25 = 2
// gives 2, and 4 x 0.25 = 1 gives 1.
TEST_F(ProxyVolumeTest, AutomaticResolutionFollowsTheCustomBoxAndDensity)
{
    LightProbeProxyVolume* volume = NewVolume(Vector3f(0, 0, 0));
    volume->SetBoundingBoxMode(kProxyVolumeCustomBox);
    volume->SetBoundingBoxSize(Vector3f(10, 8, 4));
    volume->UpdateBounds();
    volume->UpdateResolution();
    uint32_t x, y, z;
    volume->GetResolution(x, y, z);
    EXPECT_EQ(x, 4u);
    EXPECT_EQ(y, 2u);
    EXPECT_EQ(z, 1u);
    // A density above the limit counts as 1 without being stored as such.
    volume->SetProbeDensity(3.0f);
    // The box has not changed, so only the resolution is computed again. At density 1 the counts
    // are 10, 8 and 4, giving 8, 8 and 4. Had 3 been used as it is, z would have 12 probes and
    // give 16.
    volume->UpdateResolution();
    volume->GetResolution(x, y, z);
    EXPECT_EQ(x, 8u);
    EXPECT_EQ(y, 8u);
    EXPECT_EQ(z, 4u);
}

// Probes sit at the centres of grid cells, so for the outer ones to lie on the box the grid must
// reach half a cell beyond it. Four probes over 10 units are 10 / 3 apart, which makes the grid
// 13.33 wide, from -6.67 to 6.67; the first centre is then -6.67 + 1.67 = -5.
TEST_F(ProxyVolumeTest, CellCornersPutTheOuterProbesOnTheBoxAndASingleProbeInTheMiddle)
{
    LightProbeProxyVolume* volume = NewVolume(Vector3f(0, 0, 0));
    volume->SetBoundingBoxMode(kProxyVolumeCustomBox);
    volume->SetBoundingBoxSize(Vector3f(10, 8, 1));
    volume->UpdateBounds();
    volume->UpdateResolution();
    const AABB grid = volume->GetProbeGridBounds();
    uint32_t x, y, z;
    volume->GetResolution(x, y, z);
    // The sums below have 4 cells in x and 1 in z built in, so other resolutions end the test
    // here.
    ASSERT_EQ(x, 4u);
    ASSERT_EQ(z, 1u);
    const float min = grid.m_Center.x - grid.m_Extent.x, size = 2.0f * grid.m_Extent.x;
    EXPECT_FLOAT_EQ(min + 0.5f / 4.0f * size, -5.0f) << "first probe on the face";
    EXPECT_FLOAT_EQ(min + 3.5f / 4.0f * size, 5.0f) << "last probe on the face";
    // With a single cell, half its size from the minimum is the centre whatever the cell's width,
    // so the probe lands in the middle of the box.
    EXPECT_FLOAT_EQ(grid.m_Center.z - grid.m_Extent.z + 0.5f * 2.0f * grid.m_Extent.z, 0.0f) << "one probe: the centre";
}

// In the first mode the local bounds are relative to the volume's object, so their centre is zero
// and only the global bounds show its position. In the world mode the same getter returns world
// coordinates, hence (3, 4, 5).
TEST_F(ProxyVolumeTest, WithoutRenderersTheAutomaticBoxesAreUnitCubes)
{
    LightProbeProxyVolume* volume = NewVolume(Vector3f(3, 4, 5));
    volume->UpdateBounds();
    EXPECT_TRUE(cameratest::Near(volume->GetBoundsLocal().m_Center, Vector3f(0, 0, 0)));
    EXPECT_TRUE(cameratest::Near(volume->GetBoundsLocal().m_Extent, Vector3f(0.5f, 0.5f, 0.5f)));
    EXPECT_TRUE(cameratest::Near(volume->GetBoundsGlobal().m_Center, Vector3f(3, 4, 5)));
    volume->SetBoundingBoxMode(kProxyVolumeAutomaticWorld);
    volume->UpdateBounds();
    EXPECT_TRUE(cameratest::Near(volume->GetBoundsLocal().m_Center, Vector3f(3, 4, 5)));
    EXPECT_TRUE(cameratest::Near(volume->GetBoundsLocal().m_Extent, Vector3f(0.5f, 0.5f, 0.5f)));
    volume->UpdateResolution();
    uint32_t x, y, z;
    volume->GetResolution(x, y, z);
    // An axis never has fewer than one probe, so a sum of 3 means one on each axis.
    EXPECT_EQ(x + y + z, 3u);
}

TEST_F(ProxyVolumeTest, ASetterDirtiesOnlyForANewValueAndUpdateAlways)
{
    LightProbeProxyVolume* volume = NewVolume(Vector3f(0, 0, 0));
    // A new volume starts dirty, so the flag has to be cleared before the setters can be judged.
    volume->SetDirty(false);
    // This and the next two calls pass the values that a new volume already has. If one of those
    // defaults changes, its line here must change too.
    volume->SetProbeDensity(0.25f);
    volume->SetBoundingBoxOrigin(Vector3f(0, 0, 0));
    volume->SetRefreshMode(kProxyVolumeRefreshAutomatic);
    EXPECT_FALSE(volume->IsDirty());
    volume->SetProbeDensity(0.5f);
    EXPECT_TRUE(volume->IsDirty());
}

// A rebuild fills the slot the last one did not; the slots flip only then.
TEST_F(ProxyVolumeTest, ALightProbesChangeRebuildsAutomaticVolumesOnTheNextFrameOnly)
{
    // The coefficients play no part in this test; only the flipping of the texture slots is
    // watched.
    SphericalHarmonicsL2 sh;
    sh.Clear();
    MakeVolumesUsable(sh);
    // The order must match that of Frame::rebuilt, as both are indexed by the same i.
    const int32_t modes[3] = {kProxyVolumeRefreshAutomatic, kProxyVolumeRefreshEveryFrame, kProxyVolumeRefreshViaScripting};
    LightProbeProxyVolume* volumes[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        volumes[i] = NewVolume(Vector3f(0, 0, 0));
        volumes[i]->SetRefreshMode(modes[i]);
    }
    struct Frame
    {
        int32_t notifications;
        bool rebuilt[3];  // automatic, every frame, by script
    };
    const Frame frames[] = {
        {0, {true, true, true}},    // new volumes are dirty
        {0, {false, true, false}},  // nothing changed
        {1, {true, true, false}},   // the probes changed
        {0, {false, true, false}},  // the frame after: not again
        {2, {true, true, false}},   // two changes, one rebuild
    };
    for (size_t f = 0; f < sizeof(frames) / sizeof(frames[0]); ++f)
    {
        // The slot in use is noted before Update, and a different one afterwards is the sign of a
        // rebuild.
        int32_t slots[3];
        for (int32_t i = 0; i < 3; ++i)
            slots[i] = volumes[i]->GetCurrentTextureSlot();
        // The callbacks run before Update and only mark the change. In the last frame two of them
        // must lead to one rebuild: two would flip the slot twice, back to where it was, and the
        // check would fail.
        for (int32_t n = 0; n < frames[f].notifications; ++n)
            GetGlobalCallbacks().didChangeLightProbes.Invoke();
        Manager().Update();
        for (int32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(volumes[i]->GetCurrentTextureSlot() != slots[i], frames[f].rebuilt[i]) << "frame " << f << ", mode " << modes[i];
            // Only a rebuilt volume is required to be no longer dirty.
            EXPECT_FALSE(volumes[i]->IsDirty() && frames[f].rebuilt[i]) << "frame " << f << ", mode " << modes[i];
        }
    }
}

// MakeVolumesUsable is deliberately not called. The manager still lists both volumes in order of
// creation, but builds no textures, and even a renderer below a volume's object gets index -1.
TEST_F(ProxyVolumeTest, WithoutLightProbesEveryVolumeStillGetsARecord)
{
    LightProbeProxyVolume* a = NewVolume(Vector3f(0, 0, 0));
    LightProbeProxyVolume* b = NewVolume(Vector3f(5, 0, 0));
    rendertest::TestBoxRenderer* lit = NewVolumeRenderer(&a->GetGameObject());
    (void)lit;
    Manager().Update();
    EXPECT_FALSE(Manager().IsUsable());
    ASSERT_EQ(Manager().GetRenderDataArray().size(), 2u);
    EXPECT_EQ(a->GetManagerIndex(), 0);
    EXPECT_EQ(b->GetManagerIndex(), 1);
    EXPECT_EQ(a->GetTextureID(0), kInstanceIDNone) << "no texture is built";
    EXPECT_EQ(Manager().GetRenderDataIndex(*lit), -1);
}

// Three cases: a volume on the renderer's own object, an override naming another volume's object,
// and neither of the two, which gives -1.
TEST_F(ProxyVolumeTest, ARendererFindsItsOwnVolumeOrItsOverride)
{
    SphericalHarmonicsL2 sh;
    sh.Clear();
    MakeVolumesUsable(sh);
    LightProbeProxyVolume* first = NewVolume(Vector3f(0, 0, 0));
    LightProbeProxyVolume* second = NewVolume(Vector3f(5, 0, 0));
    rendertest::TestBoxRenderer* own = NewVolumeRenderer(nullptr);
    LightProbeProxyVolume* ownVolume = NewObject<LightProbeProxyVolume>();
    ownVolume->Reset();
    own->GetGameObject().AppendComponent(ownVolume);
    rendertest::TestBoxRenderer* other = NewVolumeRenderer(nullptr);
    // The override takes the id of the game object that carries the volume, not that of the
    // volume.
    other->SetLightProbeVolumeOverride(second->GetGameObject().GetInstanceID());
    rendertest::TestBoxRenderer* none = NewVolumeRenderer(nullptr);
    Manager().Update();
    EXPECT_TRUE(Manager().IsUsable());
    EXPECT_EQ(Manager().GetRenderDataIndex(*own), ownVolume->GetManagerIndex());
    // The second volume created has index 1.
    EXPECT_EQ(Manager().GetRenderDataIndex(*other), 1);
    EXPECT_EQ(Manager().GetRenderDataIndex(*none), -1);
    EXPECT_EQ(first->GetManagerIndex(), 0);
}

TEST_F(ProxyVolumeTest, ANewResolutionReplacesBothTexturesInOneRebuild)
{
    SphericalHarmonicsL2 sh;
    sh.Clear();
    MakeVolumesUsable(sh);
    LightProbeProxyVolume* volume = NewVolume(Vector3f(0, 0, 0));
    volume->SetResolutionMode(kProxyVolumeCustomResolution);
    volume->SetResolutionX(4);
    volume->SetResolutionY(4);
    volume->SetResolutionZ(4);
    Manager().Update();
    // Both ids are kept, since the new resolution has to replace the texture in the slot not in
    // use as well as the current one.
    const InstanceID before[2] = {volume->GetTextureID(0), volume->GetTextureID(1)};
    volume->SetResolutionX(8);
    Manager().Update();
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        EXPECT_NE(volume->GetTextureID(slot), before[slot]);
        PPtr<Texture3D> texture;
        texture.SetInstanceID(volume->GetTextureID(slot));
        ASSERT_NE(texture.Get(), nullptr);
        // The width is four times the x resolution, 8 x 4 = 32: one block for each colour channel
        // and one for occlusion, side by side. Height and depth are the y and z resolutions.
        EXPECT_EQ(texture->GetDataWidth(), 32);
        EXPECT_EQ(texture->GetDataHeight(), 4);
        EXPECT_EQ(texture->GetDepth(), 4);
    }
    const ProbeVolumeData& record = Manager().GetRenderDataArray()[0];
    EXPECT_EQ(record.textureID, uint32_t(volume->GetCurrentTexture()->GetTextureID()));
    // The record holds the reciprocal of the texture's full width, 32, not of the 8 probes along
    // x.
    EXPECT_FLOAT_EQ(record.texelValue, 1.0f / 32.0f);
}

TEST_F(ProxyVolumeTest, TexelsHoldTheInterpolatedCoefficientsInShaderOrder)
{
    // The fill runs in jobs on two workers (32 jobs of 64 probes here).
    const bool madeJobs = !JobSystemExists();
    // Only a job system made by this test is taken down again below; one that was already running
    // is left alone.
    if (madeJobs)
        CreateJobSystem(2);
    // All coefficients differ, from 0.1 in steps of 0.1, so one that is swapped or taken from the
    // wrong channel shows up in the texels.
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        sh.sh[i] = 0.1f * float(i + 1);
    MakeVolumesUsable(sh);
    LightProbeProxyVolume* volume = NewVolume(Vector3f(0, 0, 0));
    volume->SetBoundingBoxMode(kProxyVolumeCustomBox);
    volume->SetBoundingBoxSize(Vector3f(4, 2, 2));
    volume->SetResolutionMode(kProxyVolumeCustomResolution);
    volume->SetResolutionX(16);
    volume->SetResolutionY(16);
    volume->SetResolutionZ(8);
    Manager().Update();
    // The workers are stopped before the first ASSERT, because a failed one returns from the test
    // and would leave them running.
    if (madeJobs)
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    Texture3D* texture = volume->GetCurrentTexture();
    ASSERT_NE(texture, nullptr);
    const float* texels = reinterpret_cast<const float*>(texture->GetPixelData());
    uint32_t resX, resY, resZ;
    volume->GetResolution(resX, resY, resZ);
    ASSERT_EQ(resX * resY * resZ, 2048u);
    for (uint32_t probe = 0; probe < resX * resY * resZ; ++probe)
    {
        // The row counts on through y and then z, since the slices follow one another in memory:
        // row = y + z * resY.
        const uint32_t x = probe % resX, row = probe / resX;
        for (int channel = 0; channel < 3; ++channel)
        {
            // A texture row is 4 * resX texels of four floats, and the channel picks a block in
            // it. Probe 17 with resX 16 has x = 1 and row = 1; for channel 1 its texel starts at
            // float 4 * (64 + 16 + 1) = 324.
            const float* texel = texels + 4 * (4 * resX * row + channel * resX + x);
            const float* c = sh.sh + 9 * channel;
            EXPECT_NEAR(texel[0], c[3], 1e-5f) << channel;
            EXPECT_NEAR(texel[1], c[1], 1e-5f) << channel;
            EXPECT_NEAR(texel[2], c[2], 1e-5f) << channel;
            // The fourth component combines two coefficients, c[0] - c[6]. In channel 0 that is
            // 0.1 - 0.7 = -0.6, so storing c[0] alone would fail. The first three components are
            // c[3], c[1] and c[2], in that order.
            EXPECT_NEAR(texel[3], c[0] - c[6], 1e-5f) << channel;
        }
        // Occlusion is the fourth block of the same row, after the three colour channels.
        const float* occlusion = texels + 4 * (4 * resX * row + 3 * resX + x);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(occlusion[i], 1.0f) << "no mixed lights";
    }
    EXPECT_FALSE(volume->IsDirty());
}

TEST_F(ProxyVolumeTest, ARefusedTextureLeavesTheDefaultRecordAndTheVolumeDirty)
{
    SphericalHarmonicsL2 sh;
    sh.Clear();
    MakeVolumesUsable(sh);
    // This must come after MakeVolumesUsable, which sets the value to 2.
    GetGraphicsCaps().npotSupport = 0;
    LightProbeProxyVolume* volume = NewVolume(Vector3f(0, 0, 0));
    volume->SetResolutionMode(kProxyVolumeCustomResolution);
    // A custom resolution isn't rounded to a power of two, so 3 gives a texture 3 x 4 = 12 wide,
    // the width that the message names.
    volume->SetResolutionX(3);
    LogCapture log;
    Manager().Update();
    EXPECT_TRUE(log.Contains("NPOT Texture3D is not supported (12x2x2)"));
    EXPECT_EQ(volume->GetTextureID(0), kInstanceIDNone);
    // Since the volume stays dirty, the rebuild is still pending rather than counted as done.
    EXPECT_TRUE(volume->IsDirty());
    ProbeVolumeData defaults;
    // Index -1 yields the default record, which is compared with the one that the failed volume
    // has in the array.
    Manager().GetRenderData(-1, defaults);
    ASSERT_EQ(Manager().GetRenderDataArray().size(), 1u);
    EXPECT_EQ(Manager().GetRenderDataArray()[0].textureID, defaults.textureID);
    // Infinite extents are part of the default record, so this too shows that the volume's own
    // bounds were not written.
    EXPECT_TRUE(std::isinf(Manager().GetRenderDataArray()[0].extents.x));
}
}
