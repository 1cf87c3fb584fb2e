// Custom render textures and their update manager on the recording device: zone arrays and
// batches, wrapping, the shader-pass check, the update and initialisation lists, which faces and
// slices are drawn, dependency order (cycles included) and the second buffer's lifetime.
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/CustomRenderTexture.h"
#include "Runtime/Graphics/Texture/CustomRenderTextureManager.h"
#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/TovanPropertySheet.h"
#include "Runtime/Testing/Graphics/RenderTextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
using shaderruntimetests::PassDesc;
using shaderruntimetests::SubShaderDesc;

// One draw of the manager: the bound face and slice, and the vertices drawn.
struct Draw
{
    // Face and slice come from the last target binding, since the draw callback itself is told
    // neither.
    int face;
    int slice;
    int vertices;
};

// Fixture that joins two device callbacks into a list of draws. Binding a target stores its face
// and slice in bound, and a procedural draw then appends an entry with that pair and its vertex
// count. Tests run frames through RunFrame and read draws afterwards.
class CustomRenderTextureTest : public rttest::RenderTextureTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, because the steps below use its device. The
        // manager is created after the device and the default pass context are in place.
        RenderTextureTest::SetUp();
        shaderruntimetests::EnsureShaderObjectModel();
        errorShader = shaderruntimetests::InstallErrorShader();
        SetThreadGfxDevice(device);
        CreateDefaultPassContext();
        CreateCustomRenderTextureManager();
        // Only the target set last matters here: a later draw is recorded against it, however many
        // draws share that binding.
        device->answers.SetRenderTargetsImpl = [this](const RenderSurfaceSetup& setup) { bound = {setup.cubemapFace, setup.depthSlice}; };
        device->answers.DrawProcedural = [this](int, int vertices, int) { draws.push_back({bound.first, bound.second, vertices}); };
        // One sub-shader with two passes makes 0 and 1 the valid pass numbers. The tests rely on 5
        // being out of range.
        twoPassShader = shaderruntimetests::MakeLoadedShader("Test/TwoPasses", {SubShaderDesc{{PassDesc(), PassDesc()}}});
    }
    void TearDown() override
    {
        // Textures are looked up by ID rather than by pointer, because a test may already have
        // destroyed one itself, as the volume slice test does. They go before the materials they
        // use, and the materials go before their shader.
        for (InstanceID id : tracked)
            if (Object* object = FindObjectInIdMap(id))
                DestroySingleObject(object);
        tracked.clear();
        for (Material* material : materials)
            DestroySingleObject(material);
        DestroySingleObject(twoPassShader);
        // From here the global state of SetUp is taken down in reverse order, with the device
        // pointer cleared before the base fixture finishes.
        DestroyCustomRenderTextureManager();
        DestroyDefaultPassContext();
        shaderruntimetests::UninstallErrorShader();
        SetThreadGfxDevice(nullptr);
        RenderTextureTest::TearDown();
    }

    Material* NewMaterial()
    {
        // The fixture owns the material and destroys it in TearDown, so a test must not delete it.
        materials.push_back(Material::CreateMaterial(twoPassShader, 0));
        return materials.back();
    }

    // An awakened (and so registered) texture with an update material.
    CustomRenderTexture* NewCustom(int width = 64, int height = 64, int dimension = kTexDim2D, int depth = 1, const char* name = "crt")
    {
        // Size, dimension, depth and material are set before the awake call, so the texture is
        // already complete when it registers with the manager. Tracking it leaves its destruction
        // to TearDown.
        CustomRenderTexture* texture = NewObject<CustomRenderTexture>();
        texture->SetName(name);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDimension(dimension);
        texture->SetVolumeDepth(depth);
        texture->SetMaterial(NewMaterial());
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        Track(texture);
        return texture;
    }

    void RunFrame()
    {
        // Cleared first, so that draws afterwards holds this frame's draws and nothing older. The
        // true passed to Update marks a new frame; with false the manager treats the call as part
        // of the same frame.
        draws.clear();
        GetCustomRenderTextureManager()->Update(true);
    }

    Shader* errorShader = nullptr;
    Shader* twoPassShader = nullptr;
    std::vector<Material*> materials;
    // Starts with face -1, which is no cube face, so a draw made before any binding would stand
    // out in the list.
    std::pair<int, int> bound{-1, 0};
    std::vector<Draw> draws;
};

// A zone of equal size on three axes and without rotation. The default pass of -1 stands for the
// texture's own shader pass.
UpdateZoneInfo Zone(float x, float y, float z, float size, int pass = -1, bool needSwap = false)
{
    return UpdateZoneInfo{Vector3f(x, y, z), Vector3f(size, size, size), 0.0f, pass, needSwap};
}

TEST_F(CustomRenderTextureTest, ZonesBecomeBatchesOfAtMostSixteen)
{
    CustomRenderTexture* texture = NewCustom(256, 128);
    texture->SetUpdateZoneSpace(kCRTZoneSpacePixel);
    // No zones were given, so one zone covering the whole texture is built. In pixel space its
    // centre is 128, 64 and its size 256 by 128, while depth keeps a centre of 0.5 and a size of
    // 1.
    texture->BuildUpdateZoneArrays();
    ASSERT_EQ(texture->GetZoneCenters().size(), 1u);
    EXPECT_EQ(texture->GetZoneCenters()[0], Vector4f(128.0f, 64.0f, 0.5f, 0.0f));
    EXPECT_EQ(texture->GetZoneSizesAndRotations()[0], Vector4f(256.0f, 128.0f, 1.0f, 0.0f));
    ASSERT_EQ(texture->GetZoneBatches().size(), 1u);
    EXPECT_EQ(texture->GetZoneBatches()[0].pass, -1);

    struct Case
    {
        std::vector<UpdateZoneInfo> zones;
        std::vector<int> batchSizes;
    };
    // With the texture on pass 1, a zone with pass -1 counts as pass 1. In the second case below
    // the first two zones therefore share a batch, and the zone with pass 2 starts another.
    texture->SetShaderPass(1);
    // A batch ends when it is full, when the pass changes or when a zone asks for a swap. Twenty
    // equal zones give 16 and 4; in the last case both zones have the same pass, but the second
    // one's swap flag still splits them.
    const Case cases[] = {
        {std::vector<UpdateZoneInfo>(20, Zone(10, 10, 0, 4)), {16, 4}},
        {{Zone(1, 1, 0, 1, -1), Zone(1, 1, 0, 1, 1), Zone(1, 1, 0, 1, 2)}, {2, 1}},
        {{Zone(1, 1, 0, 1), Zone(1, 1, 0, 1, -1, true)}, {1, 1}},
    };
    for (const Case& c : cases)
    {
        texture->SetUpdateZones(c.zones.data(), int(c.zones.size()));
        texture->BuildUpdateZoneArrays();
        std::vector<int> sizes;
        for (const UpdateZoneBatch& batch : texture->GetZoneBatches())
            sizes.push_back(batch.zoneCount);
        EXPECT_EQ(sizes, c.batchSizes);
    }

    // Twenty zones: one draw of 96 vertices and one of 24.
    const std::vector<UpdateZoneInfo> twenty(20, Zone(10, 10, 0, 4));
    texture->SetUpdateZones(twenty.data(), 20);
    texture->SetUpdateMode(kCRTUpdateOnDemand);
    // This frame uses up the update that a new texture gets by itself, so the next frame shows the
    // requested one alone.
    RunFrame();
    texture->Update(1);
    RunFrame();
    ASSERT_EQ(draws.size(), 2u);
    // A zone is drawn as two triangles, six vertices: 16 * 6 = 96 here and 4 * 6 = 24 for the
    // rest.
    EXPECT_EQ(draws[0].vertices, 96);
    EXPECT_EQ(draws[1].vertices, 24);
}

TEST_F(CustomRenderTextureTest, ZonesOverAnEdgeRepeatOnTheOppositeSide)
{
    CustomRenderTexture* texture = NewCustom(256, 128);
    texture->SetWrapUpdateZones(true);
    // Zones are in normalised space here. A size of 0.2 around 0.95 spans 0.85 to 1.05, so the
    // zone crosses the far edge in both x and y and needs three copies: one shifted in x, one in y
    // and one in both.
    const UpdateZoneInfo corner = Zone(0.95f, 0.95f, 0.5f, 0.2f);
    texture->SetUpdateZones(&corner, 1);
    texture->BuildUpdateZoneArrays();
    // The shifted centres are written as a subtraction because they are compared as floats: 0.95f
    // - 1.0f rounds to a different value than the literal -0.05f.
    const std::vector<Vector4f> expected = {Vector4f(0.95f, 0.95f, 0.5f, 0), Vector4f(0.95f - 1.0f, 0.95f, 0.5f, 0),
                                            Vector4f(0.95f, 0.95f - 1.0f, 0.5f, 0), Vector4f(0.95f - 1.0f, 0.95f - 1.0f, 0.5f, 0)};
    ASSERT_EQ(texture->GetZoneCenters().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(texture->GetZoneCenters()[i], expected[i]) << i;
        // The copies keep the index of the zone they came from, so all four carry 0.
        EXPECT_EQ(texture->GetZonePrimitiveIDs()[i], 0.0f);
    }
    // Pixel space: inside the texture, no copy.
    texture->SetUpdateZoneSpace(kCRTZoneSpacePixel);
    // Wrapping is still on, but the zone spans 118 to 138 in x and 54 to 74 in y, well inside 256
    // by 128.
    const UpdateZoneInfo middle = Zone(128, 64, 0, 20);
    texture->SetUpdateZones(&middle, 1);
    texture->BuildUpdateZoneArrays();
    EXPECT_EQ(texture->GetZoneCenters().size(), 1u);
}

TEST_F(CustomRenderTextureTest, MissingPassIsReplacedByPassZero)
{
    CustomRenderTexture* texture = NewCustom();
    LogCapture log;
    // The material has passes 0 and 1, so 5 is refused. The name in the message is the default one
    // from NewCustom.
    texture->SetShaderPass(5);
    EXPECT_TRUE(log.Contains("Trying to set a non existing pass 5 on material"));
    EXPECT_TRUE(log.Contains("for Custom Render Texture crt. Setting pass to 0 instead."));
    EXPECT_EQ(texture->GetShaderPass(), 0u);
    texture->SetShaderPass(1);
    EXPECT_EQ(texture->GetShaderPass(), 1u);
}

TEST_F(CustomRenderTextureTest, RequestedUpdatesRunInTheNextFrameOnly)
{
    CustomRenderTexture* texture = NewCustom();
    texture->SetUpdateMode(kCRTUpdateOnDemand);
    RunFrame();   // the first frame's own update (its dependencies were rebuilt)
    RunFrame();
    EXPECT_TRUE(draws.empty());
    // Requests add up within a frame: 3 + 0 gives three updates, and the negative count must not
    // take one away. A 2D texture with a single zone makes one draw per update.
    texture->Update(3);
    texture->Update(0);
    texture->Update(-1);
    RunFrame();
    EXPECT_EQ(draws.size(), 3u);
    draws.clear();
    GetCustomRenderTextureManager()->Update(false);   // same frame: nothing
    EXPECT_TRUE(draws.empty());
    RunFrame();
    EXPECT_TRUE(draws.empty());
    // A frame with nothing to initialise or update leaves the bound target alone.
    const size_t bindings = device->Count("SetRenderTargetsImpl");
    RunFrame();
    EXPECT_EQ(device->Count("SetRenderTargetsImpl"), bindings);
}

TEST_F(CustomRenderTextureTest, CubeFacesFollowTheMaskWhileInitialisationCoversAll)
{
    CustomRenderTexture* texture = NewCustom(32, 32, kTexDimCUBE);
    texture->SetUpdateMode(kCRTUpdateOnDemand);
    RunFrame();
    // The mask holds one bit per face: 5 is binary 101, which selects faces 0 and 2.
    texture->SetCubemapFaceMask(5);
    texture->Update(1);
    RunFrame();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].face, 0);
    EXPECT_EQ(draws[1].face, 2);

    size_t clears = device->Count("Clear");
    texture->Initialize();
    RunFrame();
    // The mask is still 5, yet six faces are cleared, since initialisation does not look at it.
    EXPECT_EQ(device->Count("Clear") - clears, 6u);
}

TEST_F(CustomRenderTextureTest, VolumeSlicesComeFromTheZonesAndStayInsideTheVolume)
{
    struct Case
    {
        float size;
        int first, last;
    };
    // The zone is centred at 0.5 in a volume of 16 slices. A size of 0.25 spans 0.375 to 0.625,
    // which is 6 to 10 in slices, so 6 to 9 are drawn. The huge size is limited to 0 to 15. For a
    // size that is not a number, first lies after last, so the expected list stays empty.
    const Case cases[] = {{0.25f, 6, 9}, {1e9f, 0, 15}, {std::numeric_limits<float>::quiet_NaN(), 8, 7}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        CustomRenderTexture* texture = NewCustom(16, 16, kTexDim3D, 16);
        texture->SetUpdateMode(kCRTUpdateOnDemand);
        const UpdateZoneInfo zone = Zone(0.5f, 0.5f, 0.5f, c.size);
        texture->SetUpdateZones(&zone, 1);
        // A single frame is enough, as the draws examined are those of the new texture's own first
        // update.
        RunFrame();
        std::vector<int> slices;
        for (const Draw& draw : draws)
            slices.push_back(draw.slice);
        std::vector<int> expected;
        for (int s = c.first; s <= c.last; ++s)
            expected.push_back(s);
        EXPECT_EQ(slices, expected);
        // Destroyed within the loop, so that the next case's frame does not include this texture.
        // TearDown then no longer finds its ID and skips it.
        DestroySingleObject(texture);
    }
}

TEST_F(CustomRenderTextureTest, SampledTexturesUpdateFirstAndCyclesStayListed)
{
    CustomRenderTexture* a = NewCustom(8, 8, kTexDim2D, 1, "a");
    CustomRenderTexture* b = NewCustom(8, 8, kTexDim2D, 1, "b");
    const FastPropertyName sampled = FastPropertyName::FromName("_Sampled");
    // The texture is written straight into the material's saved properties, so the dependency
    // lists have to be rebuilt by hand before sorting.
    b->GetMaterialRef()->GetSavedProperties().m_TexEnvs[sampled].m_Texture = PPtr<Texture>(a);
    a->RebuildDependencies();
    b->RebuildDependencies();
    dynamic_array<CustomRenderTexture*> list;
    // The list starts in the wrong order, with the sampling texture ahead of the sampled one, so
    // the sort has to swap them.
    list.push_back(b);
    list.push_back(a);
    CustomRenderTextureManager::SortByDependencies(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], b);

    // A samples B as well: a cycle, kept in list order, every entry kept.
    a->GetMaterialRef()->GetSavedProperties().m_TexEnvs[sampled].m_Texture = PPtr<Texture>(b);
    a->RebuildDependencies();
    list.clear();
    // The list holds three entries of b and two of a. The sort must end despite the cycle and
    // neither merge duplicates nor drop entries.
    for (CustomRenderTexture* texture : {b, a, b, a, b})
        list.push_back(texture);
    CustomRenderTextureManager::SortByDependencies(list);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(std::count(list.begin(), list.end(), a), 2);
    EXPECT_EQ(list[0], b);
    a->SetUpdateMode(kCRTUpdateOnDemand);
    b->SetUpdateMode(kCRTUpdateOnDemand);
    RunFrame();
    a->Update(1);
    b->Update(1);
    RunFrame();
    // One draw per texture: the cycle neither blocks an update nor runs one twice.
    EXPECT_EQ(draws.size(), 2u);
}

TEST_F(CustomRenderTextureTest, SecondBufferIsNamedInitialisedTwiceAndDestroyedWhenDropped)
{
    // Counting what exists beforehand keeps the final check independent of render textures made
    // elsewhere. The custom texture is found by this search too, which accounts for the + 1 at the
    // end.
    dynamic_array<Object*, 16> before;
    Object::FindObjectsOfType(RenderTexture::GetTypeStatic(), before);
    CustomRenderTexture* texture = NewCustom(16, 16, kTexDim2D, 1, "water");
    texture->SetUpdateMode(kCRTUpdateOnDemand);
    texture->SetDoubleBuffered(true);
    RunFrame();
    RenderTexture* second = texture->GetSecondBuffer();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName(), "water_2");
    EXPECT_EQ(second->GetHideFlags(), 61u);
    EXPECT_EQ(texture->GetUpdateTarget(), second);

    size_t clears = device->Count("Clear");
    texture->Initialize();
    RunFrame();
    // One clear for the texture and one for its second buffer.
    EXPECT_EQ(device->Count("Clear") - clears, 2u);

    // The ID is taken while the buffer is alive, because the pointer must not be used once the
    // buffer has been dropped.
    const InstanceID secondID = second->GetInstanceID();
    texture->SetDoubleBuffered(false);
    RunFrame();
    EXPECT_EQ(texture->GetSecondBuffer(), nullptr);
    EXPECT_EQ(FindObjectInIdMap(secondID), nullptr);
    dynamic_array<Object*, 16> after;
    Object::FindObjectsOfType(RenderTexture::GetTypeStatic(), after);
    EXPECT_EQ(after.size(), before.size() + 1);   // only the texture itself
}

// The blit texture shares this fixture's shaders and device; the screen is a fake of settable size.
class FakeScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    // Static, so the test can change the size without a pointer to the instance that the factory
    // makes.
    static int width, height;
};
int FakeScreen::width = 800;
int FakeScreen::height = 600;

TEST_F(CustomRenderTextureTest, LowerResBlitMakesOneTextureAndOneMaterialAndFollowsTheScreen)
{
    // The factory is a pair of functions, one to create the screen manager and one to delete it,
    // and has to be set before CreateScreenManager.
    SetScreenManagerFactory({[]() -> ScreenManager* { return new FakeScreen(); }, [](ScreenManager* screen) { delete screen; }});
    ASSERT_TRUE(CreateScreenManager());
    // The mapper with the copy shader is put in place before the first setup, which has to come up
    // with a material.
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    Shader* copy = shaderruntimetests::MakeLoadedShader("Hidden/BlitCopy", {SubShaderDesc{{PassDesc()}}});
    mapper->AddShader(*copy);

    (void)SetupLowerResBlit();
    // Both pointers are kept across a change of screen size, to show that the second setup reuses
    // the objects and does not make new ones.
    LowerResBlitTexture* texture = GetLowerResBlitTexture();
    Material* material = GetLowerResBlitMaterial();
    ASSERT_NE(material, nullptr);
    FakeScreen::width = 640;
    FakeScreen::height = 480;
    (void)SetupLowerResBlit();
    EXPECT_EQ(GetLowerResBlitTexture(), texture);
    EXPECT_EQ(GetLowerResBlitMaterial(), material);
    EXPECT_EQ(texture->GetDimension(), kTexDim2D);
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    ImageReference image;
    EXPECT_FALSE(texture->ExtractImage(image, kImageBlitCopy, false, 0));
    EXPECT_EQ(texture->GetDataWidth(), 640);
    // The texel size is the inverse of the new screen size, 640 by 480, although the texture was
    // made at 800 by 600.
    EXPECT_EQ(texture->GetTexelSize().x, 1.0f / 640.0f);
    EXPECT_EQ(texture->GetTexelSize().y, 1.0f / 480.0f);

    const size_t deletes = device->Count("DeleteTexture");
    // Releases the device's side alone: one device texture is deleted while the texture object
    // stays the same.
    ReleaseLowerResBlitDeviceTexture();
    EXPECT_EQ(device->Count("DeleteTexture"), deletes + 1);
    EXPECT_EQ(GetLowerResBlitTexture(), texture);

    // The blit objects go first, while their shader still exists. The mapper leaves its slot
    // before it is destroyed, so the context does not keep a dangling pointer, and the screen
    // manager is released while the factory still holds its delete function.
    CleanupLowerResBlit();
    SetManagerInContext(kScriptMapperSlot, nullptr);
    DestroySingleObject(mapper);
    DestroySingleObject(copy);
    ReleaseScreenManager();
    SetScreenManagerFactory({nullptr, nullptr});
}
}
