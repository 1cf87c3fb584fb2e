// The runtime manager's systems and atlases over systems written to disk: registration with
// their output rectangles, the solve reaching the atlas texture, the emission turned off, the
// atlas uses, refused rectangles and the GI texture kinds.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/GI/Enlighten/EnlightenServices.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Runtime/GIRuntimeInputs.h"
#include "Runtime/GI/Enlighten/Runtime/GITextures.h"
#include "Runtime/GI/Enlighten/Tests/GITestScene.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Scene/Lightmaps/GISettings.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/GI/Enlighten/Runtime/GIOutputFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"

using gitest::HashOf;

namespace
{
// 0x3C00 is 1.0 as a half float: sign 0, biased exponent 15, which stands for 2^0, and an empty
// mantissa.
const uint16_t kHalfOne = 0x3C00;

// Textures without a device; the output format as on a device without shared-exponent textures
// unless asked.
void UseTextureCaps(bool rgb9e5)
{
    // The order matters: the flag is written after the reset and before the selection, so that the
    // format is chosen from the value asked for. A test may call this again to change the format
    // half way, as the texture kinds test does.
    texturetest::EnsureTextureEnvironment();
    texturetest::ResetTextureCaps();
    GetGraphicsCaps().textureFormatSupport[kGIOutputFormatRGB9e5] = rgb9e5;
    SelectGIOutputFormat();
}

// Renders every system with one grey albedo and one emission level.
class SceneInputs final : public IGIRuntimeInputs
{
public:
    // A clock that moves 1000 ns per call whatever the real time is, so a millisecond passes after
    // 1000 calls and the results don't hang on the speed of the machine.
    uint64_t NowNanoseconds() override { return now += 1000; }
    int32_t RealtimeGICPUUsage() override { return 0; }
    int32_t ProcessorCount() override { return 1; }
    const GISettings* Settings() override { return &settings; }
    int32_t DirectionalMode() override { return 0; }
    const EnlightenSceneMapping* SceneMapping() override { return mapping; }
    core::string ScenePath(int32_t) override { return core::string(); }
    // Stands in for drawing the system: it writes straight into the two input buffers that the
    // data store keeps for it. It returns false, having written nothing, while the manager pointer
    // is unset, the system is not in the store or one of its buffers is absent.
    bool RenderSystemInputs(EnlightenRuntimeManager&, const Hash128& system) override
    {
        RadiosityData* data = manager != nullptr ? manager->GetDataStore().FindSystemData(system) : nullptr;
        if (data == nullptr || data->GetAlbedoTextureData() == nullptr || data->GetEmissiveTextureData() == nullptr)
            return false;
        int32_t width = 0, height = 0;
        data->GetTextureSize(&width, &height);
        // Four bytes per texel, all 128, so the grey is 128/255, about 0.5, and the alpha gets the
        // same value. The cast comes first so that the product is computed as size_t.
        memset(data->GetAlbedoTextureData(), 128, static_cast<size_t>(width) * height * 4);
        // Emission is four halves per texel. Every fourth value (i = 3, 7, 11...) is the alpha and
        // stays at 1.0, even when the emission of the colour channels is set to 0.
        for (int32_t i = 0; i < width * height * 4; ++i)
            data->GetEmissiveTextureData()[i] = (i % 4) == 3 ? kHalfOne : emission;
        return true;
    }
    // Hands the request straight back to the manager, which works from the albedo that
    // RenderSystemInputs wrote.
    bool IssueAlbedoUpdate(EnlightenRuntimeManager& owner, const Hash128& system) override { return owner.IssueSystemAlbedo(system); }

    uint64_t now = 0;
    GISettings settings;
    const EnlightenSceneMapping* mapping = nullptr;
    // Filled in by SetUp, because the manager is constructed from these inputs and so can't be
    // known when they are made.
    EnlightenRuntimeManager* manager = nullptr;
    // The raw bits of a half, not a number to scale: 0 is 0.0 and kHalfOne is 1.0. A change shows
    // only after the system is rendered again.
    uint16_t emission = kHalfOne;
};

// A test lists its systems with AddSystem, which writes the files and extends the mapping, then
// calls Load, then Converge to run the solve, and reads the result with MeanLuminance. Changes to
// the mapping after Load reach the manager only through another call that takes the mapping.
class GIRuntimeSystemsTest : public LocalDiskFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because Folder() is built on its directory. The services are
        // installed before a test can load anything.
        LocalDiskFixture::SetUp();
        UseTextureCaps(false);
        InstallEnlightenServices();
        // Both pointers refer to members of this fixture, so they are valid for as long as the
        // manager that reads through them.
        inputs.mapping = &mapping;
        inputs.manager = &manager;
        manager.synchronousMode = true;
    }
    void TearDown() override
    {
        // The reverse of SetUp: the manager lets go of its systems while the services are still
        // installed, and the files go last. The manager object itself is destroyed only with the
        // fixture.
        manager.Clear();
        RemoveEnlightenServices();
        LocalDiskFixture::TearDown();
    }
    core::string Folder() const { return Engine(At("GI")); }
    // One system of w x h output texels at (x, y) in the atlas of the given size.
    void AddSystem(const Hash128& hash, int32_t width, int32_t height, int32_t x, int32_t y, const Hash128& atlas, int32_t atlasSize,
                   uint32_t clusters = 4)
    {
        // ASSERT_TRUE returns from this helper only. After a failed write the mapping is
        // unchanged, the failure is recorded and the calling test goes on.
        ASSERT_TRUE(gitest::WriteSystem(Folder(), hash, width, height, clusters));
        int32_t atlasIndex = -1;
        // Atlases are told apart by hash. A second system naming a known atlas joins its entry,
        // and its atlasSize argument is then ignored.
        for (size_t i = 0; i < mapping.GetSystemAtlases().size(); ++i)
            if (mapping.GetSystemAtlases()[i].atlasHash == atlas)
                atlasIndex = static_cast<int32_t>(i);
        if (atlasIndex < 0)
        {
            EnlightenSystemAtlasInformation information;
            information.atlasSize = atlasSize;
            information.atlasHash = atlas;
            // Taken before the system is pushed below, so it is the index that system is about to
            // get: 0 in an empty mapping.
            information.firstSystemId = static_cast<int32_t>(mapping.GetSystems().size());
            mapping.GetSystemAtlases().push_back(information);
            atlasIndex = static_cast<int32_t>(mapping.GetSystemAtlases().size() - 1);
        }
        EnlightenSystemInformation system;
        system.atlasIndex = atlasIndex;
        system.atlasOffsetX = x;
        system.atlasOffsetY = y;
        // One hash serves as both input and radiosity system, matching the single set of files
        // written above.
        system.inputSystemHash = hash;
        system.radiositySystemHash = hash;
        mapping.GetSystems().push_back(system);
    }
    // The first argument is the time budget in milliseconds. 1000 is ample for these small
    // systems, so one call is expected to finish and return true.
    bool Load() { return manager.LoadSystemsTimeSliced(1000, Folder(), mapping, 0); }
    // Runs updates until the manager is converged and both queues are empty. The loop can leave at
    // frame 3 at the earliest, so at least four updates run and a state left over from before a
    // change can't end it at once. After 50 updates it returns without reporting anything, so the
    // caller has to check the outcome itself.
    void Converge()
    {
        for (int frame = 0; frame < 50; ++frame)
        {
            manager.Update();
            if (frame > 2 && manager.IsConverged() && manager.PendingRender().empty() && manager.PendingApply().empty())
                return;
        }
    }
    // The mean of the RGBM-decoded luminance over a rectangle of the irradiance atlas.
    double MeanLuminance(const Hash128& system, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        // A missing texture gives -1, which no texel can produce, so it can't be mistaken for the
        // 0 of a dark rectangle.
        Texture2D* texture = manager.GetAtlasTexture(system, 0);
        if (texture == nullptr || texture->GetTextureData() == nullptr)
            return -1.0;
        const SharedTextureData& data = *texture->GetTextureData();
        double sum = 0;
        for (int32_t row = y; row < y + height; ++row)
            for (int32_t column = x; column < x + width; ++column)
            {
                // Rows follow each other at the atlas width, not the rectangle's, with four bytes
                // per texel. In an atlas 8 wide, texel (2, 2) starts at byte (2 * 8 + 2) * 4 = 72.
                const uint8_t* texel = data.data.data() + (static_cast<size_t>(row) * data.width + column) * 4;
                // The alpha is a shared multiplier with a range of 8: 255 gives 8.0 and 32 gives
                // about 1.0. The luminance weights add up to 1, so a white texel with alpha 32
                // counts as about 1.0.
                const double scale = texel[3] / 255.0 * 8.0;
                sum += (0.2126 * texel[0] + 0.7152 * texel[1] + 0.0722 * texel[2]) / 255.0 * scale;
            }
        return sum / (width * height);
    }

    // The manager has to stay the last member: it is constructed from inputs, and being destroyed
    // first it never outlives the inputs and the mapping it was given.
    SceneInputs inputs;
    EnlightenSceneMapping mapping;
    EnlightenRuntimeManager manager{inputs};
};
}  // namespace

TEST(GISceneFolder, IsBesideTheSceneUnderGI)
{
    // The file name loses its extension and becomes a folder of its own below GI, so scenes in the
    // same directory don't mix their data.
    EXPECT_STREQ(GetSceneGIFolder(core::string("Assets/Levels/Forest.scene")).c_str(), "Assets/Levels/GI/Forest");
}

// The visible path: an emissive system's output reaches its rectangle of the irradiance atlas,
// and turning the emission off makes it fall.
TEST_F(GIRuntimeSystemsTest, EmissionReachesTheAtlasAndFallsWhenTurnedOff)
{
    const Hash128 wall = HashOf(10, 1);
    const Hash128 atlas = HashOf(99, 1);
    // The rectangle covers texels 2 to 5 both ways, which leaves a border two texels wide that
    // must stay black.
    AddSystem(wall, 4, 4, 2, 2, atlas, 8);
    ASSERT_TRUE(Load());
    EXPECT_EQ(manager.RegisteredSystemCount(), 1u);
    Texture2D* irradiance = manager.GetAtlasTexture(wall, 0);
    ASSERT_NE(irradiance, nullptr);
    // The name carries the atlas size and the encoding. It is RGBM because SetUp turned the
    // shared-exponent format off.
    EXPECT_STREQ(irradiance->GetName(), "Tovan GI (8x8) Irradiance RGBM");
    Converge();
    ASSERT_TRUE(manager.IsConverged());
    const double lit = MeanLuminance(wall, 2, 2, 4, 4);
    EXPECT_GT(lit, 0.0);
    // Outside the system's rectangle nothing is written.
    EXPECT_EQ(MeanLuminance(wall, 0, 0, 8, 2), 0.0);

    // The member is read only when the system is rendered, so without queuing the render the atlas
    // would keep its lit content.
    inputs.emission = 0;
    manager.QueueSystemRender(wall);
    Converge();
    // The limit is a fifth of the lit value rather than exact black, so the test accepts a small
    // remainder.
    EXPECT_LT(MeanLuminance(wall, 2, 2, 4, 4), 0.2 * lit);
}

TEST_F(GIRuntimeSystemsTest, TwoSystemsShareTheirAtlasAndItsUses)
{
    const Hash128 atlas = HashOf(99, 2);
    // The two rectangles, 0 to 3 and 4 to 7 in both directions, meet only at a corner, so both fit
    // one 8 x 8 atlas.
    AddSystem(HashOf(11, 1), 4, 4, 0, 0, atlas, 8);
    AddSystem(HashOf(12, 1), 4, 4, 4, 4, atlas, 8);
    ASSERT_TRUE(Load());
    GIAtlasTextureSet* set = manager.FindAtlasTextureSet(atlas);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(manager.AtlasTextureSetCount(), 1u);
    // Each registered system holds two uses of its set, so two systems make 4.
    EXPECT_EQ(set->useCount.load(), 4);

    // Releasing a set in use keeps it, textures and record.
    LogCapture log;
    EXPECT_FALSE(manager.ReleaseAtlasTextureSet(atlas));
    EXPECT_TRUE(log.Contains("Attempting to release atlas texture that is in use. Cannot release texture."));
    EXPECT_EQ(manager.FindAtlasTextureSet(atlas), set);

    // Keeps entry 0, the system 11, and drops 12, so that the mapping agrees with the required
    // list built below.
    mapping.GetSystems().resize_uninitialized(1);
    // The list must be in sorted order, and Append adds at the end. With a single hash the order
    // holds by itself.
    GISortedVector<Hash128> required{kMemDefault};
    required.Append(HashOf(11, 1));
    manager.SyncRegisteredSystems(required, true, mapping);
    // The removal travels to the update manager as a command, so the count is read only after a
    // flush and an update. It falls from 4 to 2, and the set remains because system 11 still uses
    // it.
    manager.GetUpdateManager()->FlushCommands();
    manager.Update();
    EXPECT_EQ(set->useCount.load(), 2);
    EXPECT_NE(manager.GetAtlasTexture(HashOf(11, 1), 0), nullptr);
}

TEST_F(GIRuntimeSystemsTest, ASystemOutsideItsAtlasOrWithoutCoreIsRefusedAndTheOthersContinue)
{
    const Hash128 atlas = HashOf(99, 3);
    AddSystem(HashOf(13, 1), 4, 4, 6, 0, atlas, 8);  // reaches x = 10 in an 8-texel atlas
    AddSystem(HashOf(14, 1), 4, 4, 0, 0, atlas, 8);
    // A system the mapping lists but whose files do not exist.
    EnlightenSystemInformation missing = mapping.GetSystems()[1];
    // The copy keeps the atlas and offset of system 14, so its rectangle fits. Only the hashes
    // change, and with no files behind them it is refused for its data and not for its place.
    missing.inputSystemHash = missing.radiositySystemHash = HashOf(15, 1);
    mapping.GetSystems().push_back(missing);
    // The capture starts before Load because the messages come from it. A hash prints its bytes
    // from the lowest of the first word, so HashOf(13, 1) shows up as 0d, seven zero bytes, 01 and
    // seven more zero bytes.
    LogCapture log;
    // Refused systems don't fail the load: it still returns true, and one of the three listed
    // systems ends up registered.
    ASSERT_TRUE(Load());
    EXPECT_TRUE(log.Contains("does not fit its atlas of 8 texels"));
    EXPECT_TRUE(log.Contains("Failed to allocate system solution space."));
    EXPECT_TRUE(log.Contains("RadiosityData is missing."));
    // The refused system's atlas entry names it as missing in the renderers' texture table.
    EXPECT_TRUE(log.Contains("GI output for inputsystem: 0d000000000000000100000000000000 (0d000000000000000100000000000000) is missing."));
    EXPECT_EQ(manager.RegisteredSystemCount(), 1u);
    // Pending commands have to be carried out before the uses are counted. Only the two uses of
    // system 14 remain.
    manager.GetUpdateManager()->FlushCommands();
    manager.Update();
    // The refused system gave back its uses.
    EXPECT_EQ(manager.FindAtlasTextureSet(atlas)->useCount.load(), 2);
    Converge();
    EXPECT_GT(MeanLuminance(HashOf(14, 1), 0, 0, 4, 4), 0.0);
}

// The budget left after loading must be at least a millisecond: with none, the load is never
// finished, even with nothing to load.
TEST_F(GIRuntimeSystemsTest, ALoadWithoutBudgetNeverFinishes)
{
    AddSystem(HashOf(17, 1), 4, 4, 0, 0, HashOf(99, 7), 8);
    // The system is registered here first, so the calls below have nothing new to load and their
    // results depend on the budget alone.
    ASSERT_TRUE(Load());
    manager.SuspendUpdates();
    EXPECT_FALSE(manager.LoadSystemsTimeSliced(0, Folder(), mapping, 0));
    EXPECT_TRUE(manager.IsSuspended());
    // Finishing the load is what lifts the suspension: the call with a budget of 0 left it in
    // place, the one with 8 ends it.
    EXPECT_TRUE(manager.LoadSystemsTimeSliced(8, Folder(), mapping, 0));
    EXPECT_FALSE(manager.IsSuspended());
}

TEST_F(GIRuntimeSystemsTest, ARequiredSetEqualToTheRegisteredOneSendsNothing)
{
    AddSystem(HashOf(16, 1), 4, 4, 0, 0, HashOf(99, 4), 8);
    ASSERT_TRUE(Load());
    Converge();
    // Read after convergence, when no render is outstanding, so any later step of the generation
    // could come only from the sync below.
    const int32_t inputGeneration = manager.GetInputGeneration();
    GISortedVector<Hash128> required{kMemDefault};
    required.Append(HashOf(16, 1));
    manager.SyncRegisteredSystems(required, true, mapping);
    EXPECT_EQ(manager.RegisteredSystemCount(), 1u);
    EXPECT_TRUE(manager.PendingRender().empty());
    EXPECT_EQ(manager.GetInputGeneration(), inputGeneration);
}

TEST(GITextures, KindsGiveTheirNameFormatEncodingAndFilter)
{
    // This test has no fixture, so it sets the capabilities itself before it creates a texture.
    UseTextureCaps(false);
    Texture2D* albedo = CreateGITexture(64, 32, kGITextureAlbedo);
    ASSERT_NE(albedo, nullptr);
    EXPECT_STREQ(albedo->GetName(), "Tovan GI (64x32) Albedo");
    EXPECT_EQ(static_cast<int32_t>(albedo->GetTextureFormat()), 4);
    EXPECT_EQ(albedo->GetColorSpace(), 1);
    EXPECT_EQ(albedo->GetWrapModeU(), 1);
    EXPECT_EQ(albedo->GetFilterMode(), 0);
    ASSERT_NE(albedo->GetTextureData(), nullptr);
    const SharedTextureData& texels = *albedo->GetTextureData();
    size_t nonZero = 0;
    // A new texture must start out black: all 64 * 32 * 4 = 8192 bytes are checked, alpha
    // included.
    for (size_t i = 0; i < static_cast<size_t>(64 * 32 * 4); ++i)
        nonZero += texels.data[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    // The caller owns what CreateGITexture returns, so each texture in this test is destroyed once
    // it has been checked.
    DestroySingleObject(albedo);

    Texture2D* directionality = CreateGITexture(16, 16, kGITextureDirectionality);
    EXPECT_STREQ(directionality->GetName(), "Tovan GI (16x16) Directionality RGBM");
    EXPECT_EQ(directionality->GetUsageMode(), 2);
    EXPECT_EQ(directionality->GetColorSpace(), 0);
    EXPECT_NE(directionality->GetFilterMode(), 0);
    DestroySingleObject(directionality);

    Texture2D* rgbm = CreateGITexture(8, 8, kGITextureIrradiance);
    EXPECT_STREQ(rgbm->GetName(), "Tovan GI (8x8) Irradiance RGBM");
    EXPECT_EQ(static_cast<int32_t>(rgbm->GetTextureFormat()), 4);
    EXPECT_EQ(rgbm->GetUsageMode(), 2);
    DestroySingleObject(rgbm);
    // The format is chosen when the texture is created, so after this switch the same kind and
    // size give another name, format and usage mode.
    UseTextureCaps(true);
    Texture2D* rgb9e5 = CreateGITexture(8, 8, kGITextureIrradiance);
    EXPECT_STREQ(rgb9e5->GetName(), "Tovan GI (8x8) Irradiance RGB9e5");
    EXPECT_EQ(static_cast<int32_t>(rgb9e5->GetTextureFormat()), 22);
    EXPECT_EQ(rgb9e5->GetUsageMode(), 0);
    EXPECT_EQ(rgb9e5->GetColorSpace(), 0);
    DestroySingleObject(rgb9e5);

    LogCapture log;
    // 8 is a kind the function doesn't handle. It logs that once and still returns a texture,
    // whose name ends after the size.
    Texture2D* unknown = CreateGITexture(8, 8, 8);
    EXPECT_EQ(log.Count("Explicitly handle all the GI texture types in BuildSystemTexture."), 1u);
    EXPECT_STREQ(unknown->GetName(), "Tovan GI (8x8)");
    DestroySingleObject(unknown);
}

namespace
{
// The callback is a plain function without a context argument, so the count has to be a global. It
// outlives a test and must be set to zero before use.
int s_ProbesChanged = 0;
void CountProbesChanged() { ++s_ProbesChanged; }
}

// Probe sets write at their first probe in the light-probe set; one that would write past the
// probe output is refused, one the set does not list is skipped silently.
TEST_F(GIRuntimeSystemsTest, ProbeSetsWriteIntoTheirPlaceOfTheProbeOutput)
{
    // The hash has to be (1, 1): WriteProbeSet ties its probes to the GUID {1, 1}, and WriteSystem
    // takes a system's GUID from the words of its hash. With another hash the probes would have no
    // light to pick up.
    const Hash128 lit = HashOf(1, 1);  // the system the probes see
    AddSystem(lit, 4, 4, 0, 0, HashOf(99, 5), 8);
    const Hash128 inside = HashOf(50, 1), pastTheEnd = HashOf(51, 1), unlisted = HashOf(52, 1);
    // All three sets get files and a mapping entry, so they differ only in what the light-probe
    // data says about them.
    for (const Hash128& set : {inside, pastTheEnd, unlisted})
    {
        ASSERT_TRUE(gitest::WriteProbeSet(Folder(), set, 3));
        mapping.GetProbesets().push_back(set);
    }
    LightProbes* probes = NewObject<LightProbes>();
    LightProbeData& data = probes->GetDataForEditing();
    // The number of positions sets the size of the probe output, here 4.
    data.m_Positions.resize_initialized(4, Vector3f(0, 0, 0));
    // A set's last probe has to stay within the output: 1 + 3 = 4 just fits, while 2 + 3 = 5
    // passes the end and that set is refused as a whole.
    data.m_ProbeSets.push_back(ProbeSetIndex{inside, 1, 3});
    data.m_ProbeSets.push_back(ProbeSetIndex{pastTheEnd, 2, 3});

    GetGlobalCallbacks().didChangeLightProbes.Register(&CountProbesChanged);
    s_ProbesChanged = 0;
    LogCapture log;
    ASSERT_TRUE(manager.LoadSystemsTimeSliced(1000, Folder(), mapping, 0, probes));
    EXPECT_EQ(manager.RegisteredProbeSetCount(), 1u);
    EXPECT_TRUE(log.Contains("beyond the 4 light probes"));
    EXPECT_FALSE(log.Contains(Hash128ToString(unlisted).c_str()));
    // The light probes point at the manager's own array and hold no copy, which is why the pointer
    // is reset at the end of the test.
    EXPECT_EQ(probes->GetRealtimeCoefficients(), &manager.GetProbeOutput());
    Converge();
    EXPECT_GT(s_ProbesChanged, 0);
    const dynamic_array<SphericalHarmonicsL2>& output = manager.GetProbeOutput();
    ASSERT_EQ(output.size(), 4u);
    // No accepted set covers probe 0, so it keeps exact zero, while probes 1 to 3 belong to the
    // accepted set and must receive light.
    EXPECT_EQ(output[0].sh[0], 0.0f);
    for (size_t probe = 1; probe < 4; ++probe)
        EXPECT_GT(output[probe].sh[0] + output[probe].sh[1] + output[probe].sh[2], 0.0f) << probe;
    // The callback list is global, so the function must not stay registered after this test. The
    // probes then drop their pointer to the manager's output before they are destroyed.
    GetGlobalCallbacks().didChangeLightProbes.Unregister(&CountProbesChanged);
    manager.Clear();
    probes->SetRealtimeCoefficients(nullptr);
    DestroySingleObject(probes);
}

// A renderer's emission set by script reaches the output without rendering, in linear space:
// the output is linear in the emission, so gamma 0.5 and 2.0 give 0.214 and 2^2.2 of gamma 1.
TEST_F(GIRuntimeSystemsTest, RendererEmissionIsConvertedToLinearAndReachesTheOutput)
{
    const Hash128 panel = HashOf(20, 1);
    AddSystem(panel, 4, 4, 0, 0, HashOf(99, 6), 8);
    EnlightenRendererInformation renderer;
    // 77 is the id the script call uses, and systemId 0 is the index of the panel in the mapping.
    renderer.renderer = 77;
    renderer.systemId = 0;
    renderer.instanceHash = HashOf(42, 42);  // the material of the written system
    mapping.GetRenderers().push_back(renderer);
    // A system names its renderers as a range, here one entry starting at 0. The lookup index is
    // rebuilt after the list is complete, or the id 77 would not be found.
    mapping.GetSystems()[0].rendererIndex = 0;
    mapping.GetSystems()[0].rendererSize = 1;
    mapping.RebuildRendererIndex();
    // With black rendered inputs, all light measured later must come from SetRendererEmissive. The
    // zero mean after the first Converge confirms that start.
    inputs.emission = 0;
    ASSERT_TRUE(Load());
    Converge();
    EXPECT_EQ(MeanLuminance(panel, 0, 0, 4, 4), 0.0);
    // An id that isn't in the mapping is turned down with false.
    EXPECT_FALSE(manager.SetRendererEmissive(78, ColorRGBAf(1, 1, 1, 1)));

    struct Case
    {
        float gamma;
        double linear;
    };
    ASSERT_TRUE(manager.SetRendererEmissive(77, ColorRGBAf(1, 1, 1, 1)));
    Converge();
    const double one = MeanLuminance(panel, 0, 0, 4, 4);
    ASSERT_GT(one, 0.0);
    // Dividing by the result for gamma 1 cancels the unknown transfer through the system. 0.5
    // follows the sRGB curve, ((0.5 + 0.055) / 1.055)^2.4 = 0.214, while 2.0 is above that curve's
    // range and uses the plain power 2.2, about 4.595. The allowed error is then about 0.009 and
    // 0.097, and 0.005 for black.
    for (const Case& c : {Case{0.5f, 0.2140}, Case{2.0f, std::pow(2.0, 2.2)}, Case{0.0f, 0.0}})
    {
        ASSERT_TRUE(manager.SetRendererEmissive(77, ColorRGBAf(c.gamma, c.gamma, c.gamma, 1)));
        Converge();
        // RGBM keeps 8 bits of the colour and of the scale: about 1 % either way.
        EXPECT_NEAR(MeanLuminance(panel, 0, 0, 4, 4) / one, c.linear, 0.02 * c.linear + 0.005) << c.gamma;
    }
}

// The debug images of a system: the albedo texture is the system's albedo copy byte for byte;
// ten input points make a 3 x 4 image of their input lighting as bytes (a grey sky's 0.5 gives
// 128) and zero past the last point; the irradiance image is the system's rectangle of the atlas; versions
// follow the input and output generations; charting has a size and no texture.
TEST_F(GIRuntimeSystemsTest, DebugImagesCopyTheSystemsDataAndFollowItsGenerations)
{
    const Hash128 system = HashOf(30, 1);
    // The last argument asks for ten clusters, which become the ten input points. The x offset of
    // 4 puts the rectangle in the right half of the atlas, so a copy taken from column 0 would be
    // noticed.
    AddSystem(system, 4, 4, 4, 0, HashOf(99, 30), 8, 10);
    ASSERT_TRUE(Load());
    // A grey sky of 0.5 lights every upward cluster with 0.5.
    std::vector<float> sky(8 * 8 * 24, 0.5f);
    ASSERT_TRUE(manager.SetEnvironmentData(sky.data(), sky.size()));
    Converge();
    RadiosityData* data = manager.GetDataStore().FindSystemData(system);
    ASSERT_NE(data, nullptr);

    Texture2D* albedo = manager.CreateDebugTexture(system, kGITextureAlbedo);
    ASSERT_NE(albedo, nullptr);
    int32_t width = 0, height = 0;
    data->GetTextureSize(&width, &height);
    EXPECT_EQ(albedo->GetDataWidth(), width);
    ASSERT_NE(albedo->GetTextureData(), nullptr);
    ASSERT_GE(albedo->GetTextureData()->data.size(), static_cast<size_t>(width) * height * 4);
    EXPECT_EQ(memcmp(albedo->GetTextureData()->data.data(), data->GetAlbedoTextureData(), static_cast<size_t>(width) * height * 4), 0);
    // The input textures are half the 4 x 4 output in each direction.
    EXPECT_STREQ(albedo->GetName(), "Tovan GI (2x2) Albedo");
    DestroySingleObject(albedo);

    // Ten points don't fill the rectangle: 3 * 4 = 12 leaves two texels over.
    ASSERT_TRUE(manager.GetDebugImageSize(system, kGITextureInputWorkspace, width, height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 4);
    uint32_t points[12];
    // The fill shows which texels were written: the two past the last point have to be set to zero
    // by the call and can't pass by being left alone.
    memset(points, 0xAB, sizeof(points));
    ASSERT_TRUE(manager.GetDebugImageData(system, kGITextureInputWorkspace, points, 12));
    // 0.5 * 255 = 127.5 rounds to 128, or 0x80, in each colour byte, and the alpha is full. The
    // size passed is in texels, not bytes, so 11 is one too few.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(points[i], i < 10 ? 0xFF808080u : 0u) << "texel " << i;
    EXPECT_FALSE(manager.GetDebugImageData(system, kGITextureInputWorkspace, points, 11)) << "a destination too small";

    Texture2D* irradiance = manager.CreateDebugTexture(system, kGITextureIrradiance);
    ASSERT_NE(irradiance, nullptr);
    Texture2D* atlas = manager.GetAtlasTexture(system, 0);
    ASSERT_NE(atlas, nullptr);
    // A row of the debug image is 4 texels, 16 bytes, while the atlas row is 8 texels wide and the
    // rectangle begins at column 4. For y = 1 that compares byte 16 with byte (8 + 4) * 4 = 48.
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(memcmp(irradiance->GetTextureData()->data.data() + y * 16, atlas->GetTextureData()->data.data() + (y * 8 + 4) * 4, 16), 0) << "row " << y;
    DestroySingleObject(irradiance);

    EXPECT_EQ(manager.CreateDebugTexture(system, kGITextureCharting), nullptr);
    EXPECT_TRUE(manager.GetDebugImageSize(system, kGITextureCharting, width, height));
    EXPECT_EQ(manager.CreateDebugTexture(HashOf(31, 1), kGITextureAlbedo), nullptr) << "a system not registered";

    const Hash128 albedoVersion = manager.GetDebugImageVersion(system, kGITextureAlbedo);
    const Hash128 outputVersion = manager.GetDebugImageVersion(system, kGITextureIrradiance);
    EXPECT_NE(albedoVersion, outputVersion);
    // The inputs are the same as before, yet both versions must move: they stand for renders and
    // solves, not for a change of content.
    manager.QueueSystemRender(system);
    Converge();
    EXPECT_NE(manager.GetDebugImageVersion(system, kGITextureAlbedo), albedoVersion);
    EXPECT_NE(manager.GetDebugImageVersion(system, kGITextureIrradiance), outputVersion);
}
