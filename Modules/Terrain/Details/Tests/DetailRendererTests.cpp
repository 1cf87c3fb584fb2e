// The per-camera detail renderer with the per-frame renderers it hands to the camera's scene
// read back: which patches draw per render mode, the shader values of each mode, the materials'
// shaders, the mesh cache kept or collected as the camera moves, and the reload of dirty patches.
#include <algorithm>
#include <cmath>
#include <set>
#include "Modules/Terrain/Component/Terrain.h"
#include "Modules/Terrain/Details/DetailRenderer.h"
#include "Modules/Terrain/Details/Tests/DetailTestSupport.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace detailtest
{
namespace
{
// Indexed by render mode: billboard grass, vertex-lit, waving grass. The test of the materials'
// shaders relies on this order.
const char* const kShaderNames[3] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass",
};
const char kMissingShaders[] = "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.";

// Points to the fixture's renderer without owning it. A test sets it once the renderer exists, and
// TearDown clears it before the renderer goes.
DetailRenderer* s_Reloading = nullptr;
}

// Stands in for the terrain component: a change of detail layers reloads the renderer's dirty
// patches at once, as the terrain does for all its cameras.
class DetailReloadingUser : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(DetailReloadingUser, Component)
public:
    using Super::Super;
    static void InitializeClass()
    {
        // Registered for the type, so any object of this class that receives the message ends up
        // in Reload.
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnTerrainChanged, &Reload, nullptr);
    }

private:
    static void Reload(Object*, int32_t, MessageData& data)
    {
        // Messages without bit 16 are ignored, and so are those that arrive while no renderer is
        // set, as when a test fills its first patches.
        if (s_Reloading != nullptr && (data.intValue & 16) != 0)
            s_Reloading->ReloadDirtyDetails();
    }
};
IMPLEMENT_OBJECT_CLASS(DetailReloadingUser, {.persistentTypeID = kFirstTestPersistentTypeID + 25201, .callbacks = {.initialize = DetailReloadingUser::InitializeClass}})

class DetailRendererTest : public DetailTest
{
protected:
    // Puts the mapper and its three shaders in place before any test calls MakeRenderer, which
    // looks them up. The detail resolution is changed here too, so the patches that tests fill
    // afterwards belong to the finer grid.
    void SetUp() override
    {
        DetailTest::SetUp();
        shaderruntimetests::EnsureShaderObjectModel();
        CreateMeshIntermediateRendererPool();
        mapper = NewObject<ScriptMapper>();
        SetManagerInContext(kScriptMapperSlot, mapper);
        for (const char* name : kShaderNames)
            RegisterShader(name);
        grass = NewTexture(4, 4, ColorRGBA32(0, 255, 0, 255));
        // Sixteen patches of 6.25 units a side.
        ASSERT_TRUE(details->SetDetailResolution(16, 8));
        cameraObject = NewObject<GameObject>();
        cameraObject->AppendComponent(NewObject<Transform>());
        camera = NewObject<Camera>();
        camera->Reset();
        cameraObject->AppendComponent(camera);
        camera->SetAspect(1.0f);
        camera->SetNear(0.1f);
        // Further than the terrain's diagonal of about 141, so the far plane does not hide patches
        // and the detail distance alone decides.
        camera->SetFar(500.0f);
    }
    // Takes things down in reverse order of use: the reload pointer, the renderer, the scenes that
    // list intermediate renderers, then their pool. The objects they refer to follow.
    void TearDown() override
    {
        s_Reloading = nullptr;
        renderer.reset();
        ClearScenes();
        DestroyMeshIntermediateRendererPool();
        DestroyGameObjectHierarchy(*cameraObject);
        // Empties the slot before the mapper is destroyed, so that nothing can find a dead one
        // there.
        SetManagerInContext(kScriptMapperSlot, nullptr);
        DestroySingleObject(mapper);
        for (Shader* shader : shaders)
            DestroySingleObject(shader);
        DetailTest::TearDown();
    }
    // Builds the smallest shader that serves here: one subshader with one pass and a _MainTex
    // property. The serialized form has to be complete before the two awake calls, and the shader
    // goes into `shaders` so that TearDown can destroy it.
    void RegisterShader(const char* name)
    {
        Shader* shader = NewObject<Shader>();
        shaderruntimetests::FillSerializedShader(*shader->GetSerializedForm(), name, {shaderruntimetests::SubShaderDesc({shaderruntimetests::PassDesc()})});
        SerializedTextureProperty white;
        white.m_DefaultName = "white";
        white.m_TexDim = 2;
        shader->GetSerializedForm()->m_PropInfo.AddTexture("_MainTex", "Atlas", dynamic_array<core::string>(kMemTempAlloc), white);
        // The threaded step comes before the main-thread step, as in an ordinary load.
        shader->AwakeFromLoadThreaded();
        shader->AwakeFromLoad(kDidLoadFromDisk);
        mapper->AddShader(*shader);
        shaders.push_back(shader);
    }
    // The camera at `position`, looking along +x.
    void PlaceCamera(const Vector3f& position)
    {
        Transform* transform = cameraObject->QueryComponent<Transform>();
        // Half of a quarter turn, about 0.785. The quaternion (0, sin, 0, cos) of it turns the
        // forward direction from +z to +x.
        const float half = 0.5f * 3.14159265f * 0.5f;
        transform->SetPositionAndRotation(position, Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
    }
    void MakeRenderer() { renderer = std::make_unique<DetailRenderer>(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f)); }
    // Lists what Render added for this camera since the last ClearScenes. The pointers belong to
    // the scene, so a list must not be used after the scenes are cleared. A camera without a scene
    // simply has nothing drawn.
    std::vector<MeshIntermediateRenderer*> Drawn()
    {
        std::vector<MeshIntermediateRenderer*> out;
        RendererScene* scene = GetPerCameraRendererScenes()->Find(camera->GetInstanceID());
        if (scene == nullptr)
            return out;
        for (uint32_t i = 0; i < scene->GetIntermediateNodeCount(); ++i)
            out.push_back(static_cast<MeshIntermediateRenderer*>(scene->GetIntermediateNodes()[i].renderer));
        return out;
    }
    // Tests call this between two renders, so that Drawn reports the second one alone.
    void ClearScenes()
    {
        GetRendererScene().Clear();
        GetPerCameraRendererScenes()->ClearAllScenes();
    }
    // Counts cache entries over all modes, including those that remember an empty patch, so the
    // number can exceed what is drawn.
    size_t EntryCount() const
    {
        size_t n = 0;
        for (int32_t mode = 0; mode < kDetailRenderModeCount; ++mode)
            n += renderer->GetPatchRenders(mode).size();
        return n;
    }
    // Layers 0, 1 and 2 of the three render modes, each a quad or triangle prototype.
    void ThreeModes()
    {
        // Layer n has render mode n, which lets the tests use one number for both.
        PrototypeMeshDesc triangle;
        triangle.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
        triangle.indices = {0, 1, 2};
        SetPrototypes({QuadPrototype(grass, kDetailGrassBillboard), MeshPrototype(NewPrototypeObject(triangle, grass), kDetailVertexLit),
                       QuadPrototype(grass, kDetailGrass)});
    }

    ScriptMapper* mapper = nullptr;
    std::vector<Shader*> shaders;
    Texture2D* grass = nullptr;
    GameObject* cameraObject = nullptr;
    Camera* camera = nullptr;
    std::unique_ptr<DetailRenderer> renderer;
};

TEST_F(DetailRendererTest, OnlyVisibleNonEmptyPatchesOfTheWindowDrawPerRenderMode)
{
    ThreeModes();
    // Patch (1, 1) holds every mode, (2, 1) waving grass only, (1, 2) nothing; (12, 1) lies past
    // the distance, (0, 1) behind the camera.
    for (int32_t layer = 0; layer < 3; ++layer)
        FillPatch(1, 1, layer, 1);
    FillPatch(2, 1, 2, 1);
    FillPatch(12, 1, 2, 1);
    FillPatch(0, 1, 2, 1);
    // With patches of 6.25 units, (8, 9) lies in patch (1, 1). Patch (2, 1) begins 4.5 units
    // ahead, patch (12, 1) begins 67 units ahead, and patch (0, 1) ends at x = 6.25.
    PlaceCamera(Vector3f(8.0f, 1.0f, 9.0f));
    MakeRenderer();
    renderer->Render(*camera, 5, false, 10.0f, 1.0f);

    std::set<std::pair<int32_t, int32_t>> drawnPatches[3];
    for (MeshIntermediateRenderer* drawn : Drawn())
    {
        ASSERT_NE(drawn->GetMesh(), nullptr);
        EXPECT_EQ(drawn->GetLayer(), 5);
        EXPECT_EQ(drawn->GetCastShadows(), 0);
        EXPECT_TRUE(drawn->GetReceiveShadows());
        EXPECT_EQ(drawn->GetLightmapIndex(kBakedLightmap), -1);
        for (int32_t mode = 0; mode < 3; ++mode)
            for (const auto& [key, entry] : renderer->GetPatchRenders(mode))
                if (entry.mesh == drawn->GetMesh())
                {
                    EXPECT_EQ(drawn->GetMaterialID(0), renderer->GetMaterial(mode)->GetInstanceID());
                    drawnPatches[mode].insert({entry.px, entry.py});
                }
    }
    const std::set<std::pair<int32_t, int32_t>> center = {{1, 1}}, grassPatches = {{1, 1}, {2, 1}};
    EXPECT_EQ(drawnPatches[kDetailGrassBillboard], center);
    EXPECT_EQ(drawnPatches[kDetailVertexLit], center);
    EXPECT_EQ(drawnPatches[kDetailGrass], grassPatches);
    // One billboard, one vertex-lit and two grass patches. The sets above would hide a patch drawn
    // twice; this count would not.
    EXPECT_EQ(Drawn().size(), 4u);
    // Without collecting, every non-empty patch of the terrain has its three entries, the empty
    // pairs cached as empty.
    EXPECT_EQ(renderer->GetPatchRenders(kDetailGrass).size(), 4u);
    // Entries are keyed by px + 16 × py, so patch (12, 1) has key 28.
    const DetailPatchRender& far = renderer->GetPatchRenders(kDetailGrass).at(12 + 16 * 1);
    // The mesh of a patch out of range is built and kept all the same; only its visibility is off.
    EXPECT_NE(far.mesh, nullptr);
    EXPECT_FALSE(far.visible);
    const DetailPatchRender& noBillboards = renderer->GetPatchRenders(kDetailGrassBillboard).at(2 + 16 * 1);
    // The patch has grass but no billboards. Being marked as built as well as empty tells this
    // result apart from an entry not yet worked on.
    EXPECT_TRUE(noBillboards.empty);
    EXPECT_TRUE(noBillboards.built);
}

TEST_F(DetailRendererTest, EachModeGetsItsWaveDistanceAndCameraValues)
{
    ThreeModes();
    for (int32_t layer = 0; layer < 3; ++layer)
        FillPatch(1, 1, layer, 1);
    details->m_WavingGrassSpeed = 0.25f;
    details->m_WavingGrassAmount = 0.5f;
    details->m_WavingGrassTint = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    PlaceCamera(Vector3f(8.0f, 1.0f, 9.0f));
    MakeRenderer();
    // 3 is the baked index. The realtime index 0xFFFF stands for none and comes back as -1 below.
    renderer->SetLightmapIndices(3, 0xFFFF);
    renderer->SetLightmapScaleOffsets(Vector4f(0.5f, 0.5f, 0.25f, 0.0f), Vector4f(1, 1, 0, 0));
    renderer->Render(*camera, 0, false, 8.0f, 1.0f);
    const std::vector<MeshIntermediateRenderer*> drawn = Drawn();
    // One patch with all three layers filled gives one renderer for each mode.
    ASSERT_EQ(drawn.size(), 3u);
    const FastPropertyName wave = FastPropertyName::FromName("_WaveAndDistance");
    const FastPropertyName position = FastPropertyName::FromName("_CameraPosition");
    const FastPropertyName tint = FastPropertyName::FromName("_WavingTint");
    const FastPropertyName distance = FastPropertyName::FromName("_maxDistanceSqr");
    for (MeshIntermediateRenderer* r : drawn)
    {
        const ShaderPropertySheet* sheet = r->GetOwnProperties();
        ASSERT_NE(sheet, nullptr);
        // The sheet does not name the mode, so it is recognised by the material.
        const bool vertexLit = r->GetMaterialID(0) == renderer->GetMaterial(kDetailVertexLit)->GetInstanceID();
        const Vector4f w = sheet->GetVectorAt(sheet->Find(wave, kShaderPropVector));
        // The last component is the squared distance, 8 × 8 = 64. The third is 3 for both grass
        // modes but 0 for vertex-lit patches.
        EXPECT_EQ(w, Vector4f(renderer->GetWaveTime(), 0.1f, vertexLit ? 0.0f : 3.0f, 64.0f));
        const Vector4f p = sheet->GetVectorAt(sheet->Find(position, kShaderPropVector));
        // The camera's position, with the inverse of the squared distance in the fourth component.
        EXPECT_EQ(p, Vector4f(8.0f, 1.0f, 9.0f, 1.0f / 64.0f));
        EXPECT_EQ(sheet->GetFloatAt(sheet->Find(distance, kShaderPropFloat)), 64.0f);
        // Find returns -1 for a property that is absent, so this checks only that the tint was
        // set, not its value.
        EXPECT_NE(sheet->Find(tint, kShaderPropVector), -1);
        EXPECT_EQ(r->GetLightmapIndex(kBakedLightmap), 3);
        EXPECT_EQ(r->GetLightmapScaleOffset(kBakedLightmap), Vector4f(0.5f, 0.5f, 0.25f, 0.0f));
        EXPECT_EQ(r->GetLightmapIndex(kRealtimeLightmap), -1);
    }
    for (int32_t mode = 0; mode < 3; ++mode)
        EXPECT_STREQ(renderer->GetMaterial(mode)->GetShader()->GetName(), kShaderNames[mode]);
}

TEST_F(DetailRendererTest, MissingShadersFallBackWithOneError)
{
    // The mapper has to be gone before the renderer is made, since the shaders are looked up
    // during construction. No Render is needed for the error to appear.
    SetManagerInContext(kScriptMapperSlot, nullptr);
    LogCapture log;
    MakeRenderer();
    EXPECT_EQ(log.Count(kMissingShaders), 1u);
    // Three shaders are missing, yet there is one error in total and not one for each.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    // Puts the mapper back, so that TearDown starts from the state that SetUp left.
    SetManagerInContext(kScriptMapperSlot, mapper);
}

TEST_F(DetailRendererTest, CollectingFreesTheColumnThatLeftTheWindowAfterDrawingItOnceMore)
{
    // Billboards 30 wide: their bounds reach the camera from patches outside the window.
    DetailPrototype wide = QuadPrototype(grass, kDetailGrassBillboard);
    wide.minWidth = wide.maxWidth = 30.0f;
    SetPrototypes({wide});
    // Fills one column more than the first window holds, so that column 5 can show that patches
    // outside it get no entry.
    for (int32_t px = 0; px < 6; ++px)
        FillPatch(px, 0, 0, 1);
    MakeRenderer();
    // Centre patch 2: columns 0 to 4 make the window.
    PlaceCamera(Vector3f(9.375f, 1.0f, 3.0f));
    // 9.375 / 6.25 = 1.5 gives centre 2, and the window reaches two patches to each side. The
    // third argument turns collecting on.
    renderer->Render(*camera, 0, true, 5.0f, 1.0f);
    // A reference to the renderer's own map, so the checks after the second render see its new
    // contents.
    const DetailRenderer::PatchRenderMap& billboards = renderer->GetPatchRenders(kDetailGrassBillboard);
    ASSERT_EQ(billboards.size(), 5u);
    ASSERT_TRUE(billboards.at(4).visible);
    // Has to be read before the scenes are cleared, as the list of renderers is gone afterwards.
    const size_t drawnBefore = Drawn().size();
    ClearScenes();
    // One patch back: column 4 leaves the window; it is drawn with its last visibility, then freed.
    PlaceCamera(Vector3f(3.125f, 1.0f, 3.0f));
    // 3.125 / 6.25 = 0.5 gives centre 1. The window would be -1 to 3, and the terrain's edge cuts
    // it to 0 to 3, which leaves four entries.
    renderer->Render(*camera, 0, true, 5.0f, 1.0f);
    EXPECT_EQ(billboards.size(), 4u);
    EXPECT_EQ(billboards.count(4), 0u);
    // Column 4 was still drawn in this frame although its entry is gone, so the number has not
    // fallen.
    EXPECT_EQ(Drawn().size(), drawnBefore);
    // The renderer added for it forgot the mesh freed after it.
    const std::vector<MeshIntermediateRenderer*> drawn = Drawn();
    EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(), [](MeshIntermediateRenderer* r) { return r->GetMesh() == nullptr; }), 1);
}

TEST_F(DetailRendererTest, ALayerChangeOverOnePatchRebuildsOnlyItsEntries)
{
    ThreeModes();
    for (int32_t px = 1; px < 3; ++px)
        for (int32_t layer = 0; layer < 3; ++layer)
            FillPatch(px, 1, layer, 1);
    GameObject* user = NewObject<GameObject>();
    user->AppendComponent(NewObject<DetailReloadingUser>());
    user->Activate();
    // As a user of the terrain data, the object is sent the change messages that lead to Reload.
    data->AddUser(user);
    users.push_back(user);
    PlaceCamera(Vector3f(8.0f, 1.0f, 9.0f));
    MakeRenderer();
    // Set only now, so the fills above reloaded nothing. From here on a layer change reaches this
    // renderer.
    s_Reloading = renderer.get();
    renderer->Render(*camera, 0, false, 10.0f, 1.0f);
    // Two patches with three modes each.
    ASSERT_EQ(EntryCount(), 6u);
    const Mesh* untouched = renderer->GetPatchRenders(kDetailGrass).at(1 + 16).mesh;
    // The reload runs within this call, by way of the change message, so the entries can be
    // checked without another Render.
    FillPatch(2, 1, 2, 2);
    // All three entries of patch (2, 1) are dropped, although only its grass layer changed. The
    // three of patch (1, 1) stay.
    EXPECT_EQ(EntryCount(), 3u);
    // The same mesh pointer shows that the other patch was kept and not rebuilt to the same
    // content.
    EXPECT_EQ(renderer->GetPatchRenders(kDetailGrass).at(1 + 16).mesh, untouched);
    EXPECT_EQ(renderer->GetPatchRenders(kDetailGrass).count(2 + 16), 0u);
    ClearScenes();
    renderer->Render(*camera, 0, false, 10.0f, 1.0f);
    EXPECT_EQ(EntryCount(), 6u);
    // 64 cells with 2 instances each, so the rebuilt mesh holds the new layer and not the old 64.
    EXPECT_EQ(InstanceCount(renderer->GetPatchRenders(kDetailGrass).at(2 + 16).mesh, 4), 128);
}

TEST_F(DetailRendererTest, ATerrainsDensityChangeDropsItsSetsPatchesButTheSameValueKeepsThem)
{
    SetPrototypes({QuadPrototype(grass, kDetailGrass)});
    FillPatch(1, 1, 0, 1);
    PlaceCamera(Vector3f(8.0f, 1.0f, 9.0f));
    GameObject* go = NewObject<GameObject>();
    go->AppendComponent(NewObject<Transform>());
    Terrain* terrain = NewObject<Terrain>();
    go->AppendComponent(terrain);
    terrain->SetTerrainData(data->GetInstanceID());
    // The second argument asks for the set to be created if the terrain has none yet for this
    // camera.
    TerrainCameraRenderers* set = terrain->GetCameraRenderers(TerrainCameraKey{0xFFFFFFFFu, camera->GetInstanceID()}, true);
    ASSERT_NE(set, nullptr);
    set->details->Render(*camera, 0, false, 10.0f, 1.0f);
    ASSERT_EQ(set->details->GetPatchRenders(kDetailGrass).size(), 1u);
    // Neither call changes the stored density, 1.5 being cut to 1, so the cached patches must
    // survive both.
    terrain->SetDetailObjectDensity(1.0f);
    terrain->SetDetailObjectDensity(1.5f);
    EXPECT_EQ(set->details->GetPatchRenders(kDetailGrass).size(), 1u) << "1.5 stores the 1 already held";
    // Meshes are built for one density: byte 1 gives 64 instances at 1 but only 32 at 0.5. A real
    // change therefore has to drop them all.
    terrain->SetDetailObjectDensity(0.5f);
    EXPECT_TRUE(set->details->GetPatchRenders(kDetailGrass).empty());
    // The scene still lists renderers that use this terrain's meshes, so it is emptied before the
    // terrain is destroyed.
    ClearScenes();
    DestroyGameObjectHierarchy(*go);
    FreeReleasedTreeRenderers();
}

TEST_F(DetailRendererTest, ATerrainWithoutExtentOrDetailResolutionDrawsNothing)
{
    ThreeModes();
    FillPatch(1, 1, 2, 1);
    PlaceCamera(Vector3f(8.0f, 1.0f, 9.0f));
    MakeRenderer();
    // A zero width, a negative depth and a NaN width. Comparisons such as NaN <= 0 are false, so a
    // check for NaN has to be met in a different way from the other two.
    for (const Vector3f& size : {Vector3f(0.0f, 10.0f, 100.0f), Vector3f(100.0f, 10.0f, -1.0f), Vector3f(NAN, 10.0f, 100.0f)})
    {
        data->GetHeightmap().SetSize(size);
        renderer->Render(*camera, 0, false, 10.0f, 1.0f);
        EXPECT_EQ(Drawn().size(), 0u);
        // Not even empty entries may be cached, as patches cannot be placed without a valid size.
        EXPECT_EQ(EntryCount(), 0u);
    }
    // The valid size comes back first, so that in the last render only the detail resolution of 0
    // can stop the drawing.
    data->GetHeightmap().SetSize(terrainSize);
    ASSERT_TRUE(details->SetDetailResolution(0, 8));
    renderer->Render(*camera, 0, false, 10.0f, 1.0f);
    EXPECT_EQ(Drawn().size(), 0u);
    // Three renders in the loop and one after it: the frame counter also advances when nothing is
    // drawn.
    EXPECT_EQ(renderer->GetRenderFrame(), 4);
}
}
