// The per-camera tree renderer over mesh trees: which trees are near meshes, fading ones or
// billboards for the tree, billboard and cross-fade distances; the near trees' shader values and
// shadows; zero-scale trees; the light slots; cell meshes dropped on a colour-space change; the
// far billboards of straddling cells; instance renderers in pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>
#include "Modules/Terrain/Component/Terrain.h"
#include "Modules/Terrain/Component/TerrainManager.h"
#include "Modules/Terrain/Details/Tests/DetailTestSupport.h"
#include "Modules/Terrain/Rendering/PatchIndexStrips.h"
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/SceneCullingFilters.h"
#include "Runtime/Camera/SceneCullingInputs.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindAsset.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"
#include "Modules/Terrain/Trees/Tree.h"
#include "Modules/Terrain/Trees/TreeIntermediateRenderers.h"
#include "Modules/Wind/WindManager.h"
#include "Runtime/Graphics/Billboards/BillboardAsset.h"
#include "Runtime/Graphics/Billboards/BillboardRenderer.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace detailtest
{
namespace
{
int32_t s_ColorSpace = kGammaColorSpace;
int32_t TestColorSpace() { return s_ColorSpace; }

float FloatOf(const ShaderPropertySheet* sheet, const char* name)
{
    const int32_t index = sheet != nullptr ? sheet->Find(FastPropertyName::FromName(name), kShaderPropFloat) : -1;
    return index >= 0 ? sheet->GetFloatAt(index) : -99.0f;
}

Vector4f VectorOf(const ShaderPropertySheet* sheet, const char* name)
{
    const int32_t index = sheet != nullptr ? sheet->Find(FastPropertyName::FromName(name), kShaderPropVector) : -1;
    return index >= 0 ? sheet->GetVectorAt(index) : Vector4f(-99.0f, -99.0f, -99.0f, -99.0f);
}
} // namespace

class TreeRendererTest : public DetailTest
{
protected:
    void SetUp() override
    {
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        DetailTest::SetUp();
        SetActiveColorSpaceQuery(&TestColorSpace);
        s_ColorSpace = kGammaColorSpace;
        trees = &data->GetTreeDatabase();
        const PrototypeMeshDesc trunk = Trunk();
        dynamic_array<TreePrototype> prototypes(1, kMemTempAlloc);
        prototypes[0].prefab = PPtr<GameObject>(NewPrototypeObject(trunk));
        trees->GetPrototypesForWrite() = prototypes;
        trees->RefreshPrototypes();
        ASSERT_EQ(trees->GetPrototypeRecords()[0].kind, kTreePrototypeMesh);
        // The camera stands at the terrain's middle looking everywhere.
        camera.position = Vector3f(50.0f, 1.0f, 50.0f);
        camera.worldToClip = BoxToClip(Vector3f(-1000.0f, -1000.0f, -1000.0f), Vector3f(1000.0f, 1000.0f, 1000.0f));
        camera.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
    }
    void TearDown() override
    {
        renderer.reset();
        SetActiveColorSpaceQuery(nullptr);
        DetailTest::TearDown();
    }
    // A clip transform whose frustum is the box.
    static Matrix4x4f BoxToClip(const Vector3f& min, const Vector3f& max)
    {
        Matrix4x4f m;
        m.SetIdentity();
        for (int axis = 0; axis < 3; ++axis)
        {
            const float half = 0.5f * (max[axis] - min[axis]);
            m.Get(axis, axis) = 1.0f / half;
            m.Get(axis, 3) = -(0.5f * (max[axis] + min[axis])) / half;
        }
        return m;
    }
    // A tree at horizontal distance d from the camera along +x.
    void PlantAt(float distance, float scale = 1.0f, float dz = 0.0f)
    {
        TreeInstance tree;
        tree.position = Vector3f((camera.position.x + distance) / terrainSize.x, 0.0f, (camera.position.z + dz) / terrainSize.z);
        tree.widthScale = tree.heightScale = scale;
        tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        trees->GetInstances().push_back(tree);
    }
    TreeRenderer& Make()
    {
        renderer.reset(TOVAN_NEW(TreeRenderer, kMemTerrain)(*trees, Vector3f(0.0f, 0.0f, 0.0f)));
        return *renderer;
    }
    // A tree 2 high and 1 wide standing on its origin.
    static PrototypeMeshDesc Trunk()
    {
        PrototypeMeshDesc trunk;
        trunk.positions = {{-0.5f, 0.0f, -0.5f}, {0.5f, 2.0f, 0.5f}, {0.5f, 0.0f, -0.5f}};
        trunk.indices = {0, 1, 2};
        return trunk;
    }
    static GameObject* NewLODGroupPrefab(LODGroup*& group)
    {
        GameObject* prefab = NewObject<GameObject>();
        prefab->AppendComponent(NewObject<Transform>());
        group = NewObject<LODGroup>();
        prefab->AppendComponent(group);
        return prefab;
    }
    // A billboard renderer on a child of the prefab, showing a 2 x 2 asset.
    BillboardRenderer* NewBillboardChild(GameObject& prefab, BillboardAsset*& asset)
    {
        GameObject* child = NewObject<GameObject>();
        child->AppendComponent(NewObject<Transform>());
        (void)child->QueryComponent<Transform>()->SetParent(prefab.QueryComponent<Transform>());
        BillboardRenderer* billboard = NewObject<BillboardRenderer>();
        child->AppendComponent(billboard);
        asset = NewObject<BillboardAsset>();
        asset->SetWidth(2.0f);
        asset->SetHeight(2.0f);
        billboard->SetBillboard(asset->GetInstanceID());
        return billboard;
    }
    // The group's levels, level i ending at screen height 0.5 / (i + 1), as the prototype of the
    // terrain's trees.
    void UseLODGroupPrototype(GameObject& prefab, LODGroup& group, const std::vector<std::vector<Renderer*>>& levels)
    {
        dynamic_array<LOD> lods(levels.size(), kMemTempAlloc);
        for (size_t i = 0; i < levels.size(); ++i)
        {
            lods[i].screenRelativeHeight = 0.5f / float(i + 1);
            for (Renderer* member : levels[i])
            {
                LODRenderer entry;
                entry.renderer = PPtr<Renderer>(member);
                lods[i].renderers.push_back(entry);
            }
        }
        group.SetLODs(lods.data(), int32_t(levels.size()));
        dynamic_array<TreePrototype> prototypes(1, kMemTempAlloc);
        prototypes[0].prefab = PPtr<GameObject>(&prefab);
        trees->GetPrototypesForWrite() = prototypes;
        trees->RefreshPrototypes();
    }
    struct RendererDeleter
    {
        void operator()(TreeRenderer* r) const { TOVAN_DELETE(r, kMemTerrain); }
    };
    void Render(float treeDistance, float billboardDistance, float crossFade, Light* const* lights = nullptr, size_t lightCount = 0)
    {
        renderer->Render(camera, lights, lightCount, 0, 3, treeDistance, billboardDistance, crossFade);
    }
    bool IsNear(int64_t index) const
    {
        for (int64_t near : renderer->GetNearList())
            if (near == index)
                return true;
        return false;
    }
    const ShaderPropertySheet* SheetOf(int32_t instance) const { return renderer->GetMeshTreeRenderer(instance)->GetInstanceProperties(); }

    TreeDatabase* trees = nullptr;
    TreeRenderCamera camera;
    std::unique_ptr<TreeRenderer, RendererDeleter> renderer;
};

TEST_F(TreeRendererTest, DistancesSortTreesIntoNearFadingAndBillboards)
{
    // Trees at 5, 15 (the middle of the band), 20 (the full-billboard distance), 25 and 35.
    for (float d : {5.0f, 15.0f, 20.0f, 25.0f, 35.0f})
        PlantAt(d);
    Make();
    ASSERT_TRUE(renderer->IsBound());
    ASSERT_NE(renderer->GetCellTree(), nullptr);

    struct Case
    {
        const char* name;
        float treeDistance, billboardDistance, crossFade;
        std::vector<bool> near;
        size_t billboards;
    };
    const Case cases[] = {
        // b = 10, f = 10, e = 20: the tree exactly at e is a billboard, not a near tree.
        {"band", 30.0f, 10.0f, 10.0f, {true, true, false, false, false}, 2},
        // A negative band is none: e = b = 10.
        {"negative band", 30.0f, 10.0f, -5.0f, {true, false, false, false, false}, 3},
        // A billboard distance past the tree distance starts billboards there: none drawn.
        {"billboards beyond trees", 30.0f, 50.0f, 10.0f, {true, true, true, true, false}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Render(c.treeDistance, c.billboardDistance, c.crossFade);
        for (size_t i = 0; i < c.near.size(); ++i)
            EXPECT_EQ(IsNear(int64_t(i)), c.near[i]) << "tree " << i;
        EXPECT_EQ(renderer->GetIndividualBillboards().size(), c.billboards);
    }

    // Fades: at d = e - f / 2 the fade is 0.5; with no band every near tree is opaque.
    Render(30.0f, 10.0f, 10.0f);
    const ShaderPropertySheet* middle = SheetOf(1);
    EXPECT_NEAR(FloatOf(middle, "_SquashAmount"), 0.5f + 0.04f * 0.5f, 1e-5f);
    EXPECT_EQ(renderer->GetMeshTreeRenderer(1)->GetCastShadows(), 0);
    EXPECT_FALSE(renderer->GetMeshTreeRenderer(1)->GetReceiveShadows());
    EXPECT_NEAR(TreeRenderer::ComputeCrossFade(15.0f, 20.0f, 10.0f), 0.5f, 1e-6f);
    Render(30.0f, 10.0f, -5.0f);
    const ShaderPropertySheet* opaque = SheetOf(0);
    EXPECT_EQ(FloatOf(opaque, "_SquashAmount"), 1.0f);
    EXPECT_EQ(renderer->GetMeshTreeRenderer(0)->GetCastShadows(), 1);
    EXPECT_TRUE(renderer->GetMeshTreeRenderer(0)->GetReceiveShadows());
    const Vector4f scale = VectorOf(opaque, "_TreeInstanceScale");
    EXPECT_EQ(scale.x, 1.0f);
    EXPECT_EQ(scale.w, 1.0f);
    // White on white lightmap: (255 × 256) >> 8 = 255.
    EXPECT_NEAR(VectorOf(opaque, "_TreeInstanceColor").x, 1.0f, 1e-6f);
}

TEST_F(TreeRendererTest, ZeroScaleTreesKeepARendererButAreNeverVisible)
{
    PlantAt(5.0f, 1.0f);
    PlantAt(6.0f, 0.0f);
    Make();
    for (int32_t i = 0; i < 2; ++i)
        ASSERT_NE(renderer->GetMeshTreeRenderer(i), nullptr);
    EXPECT_FALSE(renderer->GetMeshTreeNode(0)->GetFlag(kTreeNodeNeverVisibleBit));
    EXPECT_TRUE(renderer->GetMeshTreeNode(1)->GetFlag(kTreeNodeNeverVisibleBit));
    // Growing the tree makes it visible again.
    trees->GetInstances()[1].widthScale = trees->GetInstances()[1].heightScale = 2.0f;
    renderer->UpdateTreeInstance(1);
    EXPECT_FALSE(renderer->GetMeshTreeNode(1)->GetFlag(kTreeNodeNeverVisibleBit));
    EXPECT_NEAR(renderer->GetMeshTreeRenderer(1)->GetRendererData().worldBounds.m_Extent.y, 2.0f, 1e-5f);

    // The near trees reach a renderer scene's arrays after what they held.
    Render(30.0f, 20.0f, 5.0f);
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    nodes.push_back(SceneNode::Make(nullptr, 0));
    bounds.push_back(AABB());
    renderer->AppendSceneNodes(nodes, bounds);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1].renderer, renderer->GetMeshTreeRenderer(0));
    EXPECT_EQ(nodes[2].renderer, renderer->GetMeshTreeRenderer(1));
    EXPECT_EQ(nodes[1].layer, 3);
    EXPECT_EQ(renderer->GetMeshTreeRenderer(0)->GetLayer(), 3);
}

TEST_F(TreeRendererTest, OnlyTheFirstFourDirectionalLightsFillTheLightSlots)
{
    const bool madeContext = GetDefaultPassContextPtr() == nullptr;
    if (madeContext)
        CreateDefaultPassContext();
    PlantAt(5.0f);
    Make();
    std::vector<GameObject*> objects;
    Light* lights[5];
    for (int i = 0; i < 5; ++i)
    {
        objects.push_back(CreateGameObject("Sun", "Transform", "Light", nullptr));
        lights[i] = objects.back()->QueryComponent<Light>();
        lights[i]->GetLightData().m_FinalColor = ColorRGBAf(float(i + 1), 0.0f, 0.0f, 1.0f);
    }
    Render(30.0f, 20.0f, 5.0f, lights, 5);
    const ShaderPropertySheet& globals = *GetDefaultPassContext().properties;
    const int32_t colors = globals.Find(FastPropertyName::FromName("_TerrainTreeLightColors"), kShaderPropVector);
    ASSERT_GE(colors, 0);
    EXPECT_EQ(ShaderPropertySheet::GetArraySize(globals.GetDescriptor(colors)), 4);
    const Vector4f* values = reinterpret_cast<const Vector4f*>(globals.GetValueData() + ShaderPropertySheet::GetOffset(globals.GetDescriptor(colors)));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(values[i].x, float(i + 1));
    // A light facing +z shines along -z.
    const int32_t directions = globals.Find(FastPropertyName::FromName("_TerrainTreeLightDirections"), kShaderPropVector);
    ASSERT_GE(directions, 0);
    const Vector4f* toward = reinterpret_cast<const Vector4f*>(globals.GetValueData() + ShaderPropertySheet::GetOffset(globals.GetDescriptor(directions)));
    EXPECT_NEAR(toward[0].z, -1.0f, 1e-6f);
    EXPECT_EQ(toward[0].w, 0.0f);

    // Two lights leave the other slots zero.
    Render(30.0f, 20.0f, 5.0f, lights, 2);
    EXPECT_EQ(values[2].x, 0.0f);
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroyObjectChecked(*it);
    if (madeContext)
        DestroyDefaultPassContext();
}

TEST_F(TreeRendererTest, FarCellsKeepTheirMeshUntilUnusedOrTheColourSpaceChanges)
{
    // A far group of trees beyond the full-billboard distance: one cell, drawn as one mesh.
    for (int i = 0; i < 10; ++i)
        PlantAt(40.0f, 1.0f, float(i) * 0.1f);
    trees->GetInstances()[0].color = ColorRGBA32(128, 128, 128, 255);
    Make();
    Render(45.0f, 10.0f, 5.0f);
    ASSERT_EQ(renderer->GetDrawnCells().size(), 1u);
    TreeBillboardCell& cell = *renderer->GetDrawnCells()[0];
    ASSERT_NE(cell.mesh, nullptr);
    const InstanceID first = cell.mesh->GetInstanceID();
    EXPECT_EQ(ReadColors(*cell.mesh)[0].r, 128);
    EXPECT_TRUE(renderer->GetNearList().empty());
    // Kept while drawn in consecutive frames.
    Render(45.0f, 10.0f, 5.0f);
    EXPECT_EQ(cell.mesh->GetInstanceID(), first);
    // Rebuilt with linear colours after the colour space changes.
    s_ColorSpace = kLinearColorSpace;
    Render(45.0f, 10.0f, 5.0f);
    ASSERT_NE(cell.mesh, nullptr);
    EXPECT_NE(cell.mesh->GetInstanceID(), first);
    EXPECT_LT(ReadColors(*cell.mesh)[0].r, 64);
    // A frame that does not reach the cell drops its mesh.
    Render(30.0f, 10.0f, 5.0f);
    EXPECT_TRUE(renderer->GetDrawnCells().empty());
    EXPECT_EQ(cell.mesh, nullptr);
    EXPECT_EQ(cell.useFlag, 0);
}

TEST_F(TreeRendererTest, AFarTreeOutsideTheFrustumInAStraddlingCellIsNotDrawn)
{
    // One cell holding a near tree, a far one in view and a far one behind the camera's box.
    PlantAt(5.0f);
    PlantAt(25.0f);
    PlantAt(-25.0f);
    Make();
    camera.worldToClip = BoxToClip(Vector3f(40.0f, -100.0f, -100.0f), Vector3f(200.0f, 100.0f, 200.0f));
    Render(30.0f, 10.0f, 5.0f);
    EXPECT_TRUE(IsNear(0));
    EXPECT_FALSE(IsNear(1));
    EXPECT_FALSE(IsNear(2));
    ASSERT_EQ(renderer->GetIndividualBillboards().size(), 1u);
    EXPECT_EQ(renderer->GetIndividualBillboards()[0], 1);
    ASSERT_EQ(renderer->GetIndividualBillboardMeshes().size(), 1u);
}

TEST_F(TreeRendererTest, ARendererReleasedBeforeTheDrawLivesUntilTheFrameEnds)
{
    PlantAt(5.0f);
    Make();
    Render(30.0f, 10.0f, 5.0f);
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    renderer->AppendSceneNodes(nodes, bounds);
    ASSERT_EQ(nodes.size(), 1u);
    // Released with its node still queued: the node's renderer stays readable until the frame's
    // end frees it.
    ReleaseTreeRendererAtFrameEnd(renderer.release(), 7);
    ReleaseTreeRendererAtFrameEnd(nullptr, 7);
    EXPECT_EQ(GetReleasedTreeRendererCount(), 1u);
    // Later culls of the same rendered frame keep it; the first of the next frame frees it.
    FreeTreeRenderersReleasedBefore(7);
    EXPECT_EQ(GetReleasedTreeRendererCount(), 1u);
    EXPECT_EQ(nodes[0].renderer->GetMaterialCount(), 1);
    FreeTreeRenderersReleasedBefore(8);
    EXPECT_EQ(GetReleasedTreeRendererCount(), 0u);
    Make();
    ReleaseTreeRendererAtFrameEnd(renderer.release(), 8);
    FreeReleasedTreeRenderers();
    EXPECT_EQ(GetReleasedTreeRendererCount(), 0u);
}

TEST_F(TreeRendererTest, WithoutMeshTreeInstancesThereIsNoCellTree)
{
    Make();
    EXPECT_TRUE(renderer->IsBound());
    EXPECT_EQ(renderer->GetCellTree(), nullptr);
    Render(30.0f, 10.0f, 5.0f);
    EXPECT_TRUE(renderer->GetNearList().empty());
    // An instance added later builds the tree and gets its renderer.
    PlantAt(5.0f);
    renderer->AddTreeInstance();
    ASSERT_NE(renderer->GetCellTree(), nullptr);
    ASSERT_NE(renderer->GetMeshTreeRenderer(0), nullptr);
    Render(30.0f, 10.0f, 5.0f);
    EXPECT_TRUE(IsNear(0));
    // A database without any usable prototype binds nothing.
    trees->GetPrototypesForWrite().clear();
    trees->RefreshPrototypes();
    Make();
    EXPECT_FALSE(renderer->IsBound());
    Render(30.0f, 10.0f, 5.0f);
}

TEST_F(TreeRendererTest, IndividualBillboardsPastOneMeshGoIntoMoreMeshes)
{
    // A ring of trees alternating just inside and just outside e = 20: the cells that straddle it
    // give their far trees as individual billboards, more than one 16-bit mesh holds.
    const int32_t count = 2 * (kMaxTreeBillboardMeshQuads + 4000);
    for (int32_t i = 0; i < count; ++i)
    {
        const float angle = 6.2831853f * float(i) / float(count);
        const float radius = i % 2 == 0 ? 19.0f : 21.0f;
        TreeInstance tree;
        tree.position = Vector3f((camera.position.x + radius * std::cos(angle)) / terrainSize.x, 0.0f, (camera.position.z + radius * std::sin(angle)) / terrainSize.z);
        tree.widthScale = tree.heightScale = 1.0f;
        tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        trees->GetInstances().push_back(tree);
    }
    Make();
    Render(30.0f, 15.0f, 5.0f);
    const size_t billboards = renderer->GetIndividualBillboards().size();
    ASSERT_GT(billboards, size_t(kMaxTreeBillboardMeshQuads));
    ASSERT_LE(billboards, size_t(2 * kMaxTreeBillboardMeshQuads));
    const dynamic_array<Mesh*>& meshes = renderer->GetIndividualBillboardMeshes();
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0]->GetVertexCount(), uint32_t(4 * kMaxTreeBillboardMeshQuads));
    EXPECT_EQ(meshes[1]->GetVertexCount(), uint32_t(4 * (billboards - kMaxTreeBillboardMeshQuads)));
    // Every index of the second mesh stays within its own vertices.
    dynamic_array<uint32_t, 16> indices(kMemTempAlloc);
    meshes[1]->GetTriangles(indices);
    uint32_t highest = 0;
    for (uint32_t index : indices)
        highest = std::max(highest, index);
    EXPECT_EQ(highest + 1, meshes[1]->GetVertexCount());
    EXPECT_EQ(renderer->GetNearList().size(), size_t(count / 2));
}

TEST_F(TreeRendererTest, LODGroupTreesGetOneRendererPerDistinctPrefabRendererAndOneBillboard)
{
    CreateWindManager();
    InitializeSpeedTreeWind();
    SpeedTreeWindAsset* wind = NewObject<SpeedTreeWindAsset>();
    wind->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Levels {a, b}, {b}, {c}, {billboard}: three distinct mesh renderers, b in two levels.
    const PrototypeMeshDesc trunk = Trunk();
    LODGroup* group = nullptr;
    GameObject* prefab = NewLODGroupPrefab(group);
    Renderer* members[3];
    for (Renderer*& member : members)
    {
        GameObject* level = NewPrototypeObject(trunk);
        (void)level->QueryComponent<Transform>()->SetParent(prefab->QueryComponent<Transform>());
        member = level->QueryComponent<MeshRenderer>();
    }
    Tree* tree = NewObject<Tree>();
    members[0]->GetGameObject().AppendComponent(tree);
    tree->SetSpeedTreeWindAsset(wind->GetInstanceID());
    Material* windy = Material::CreateMaterial(nullptr, 0);
    windy->GetSavedProperties().m_Floats[FastPropertyName::FromName("_WindQuality")] = 1.0f;
    members[0]->SetMaterial(MaterialReference::FromInstanceID(windy->GetInstanceID()), 0);
    BillboardAsset* asset = nullptr;
    BillboardRenderer* billboard = NewBillboardChild(*prefab, asset);
    asset->SetMaterial(MaterialReference::FromInstanceID(windy->GetInstanceID()));
    UseLODGroupPrototype(*prefab, *group, {{members[0], members[1]}, {members[1]}, {members[2]}, {billboard}});
    ASSERT_EQ(trees->GetPrototypeRecords()[0].kind, kTreePrototypeLODGroup);
    PlantAt(5.0f);
    PlantAt(8.0f, 0.0f);
    Make();
    // No mesh trees: no cells, and still every LOD tree reaches the scene.
    EXPECT_EQ(renderer->GetCellTree(), nullptr);
    ASSERT_EQ(renderer->GetLODTreeNodes().size(), 2u * (3u + 1u));
    const uint8_t masks[4] = {1, 3, 4, 1 << 3};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const SceneNode& node = renderer->GetLODTreeNodes()[i];
        EXPECT_EQ(node.lodMask, masks[i]);
        EXPECT_EQ(node.lodDataSetSelector, uint32_t(renderer->GetLODGroupStore().GetManagerID()));
        EXPECT_EQ(node.GetLODGroupIndex(), 1u);
        EXPECT_FALSE(node.GetFlag(kTreeNodeNeverVisibleBit));
        EXPECT_TRUE(renderer->GetLODTreeNodes()[4 + i].GetFlag(kTreeNodeNeverVisibleBit));
    }
    EXPECT_EQ(renderer->GetFirstLODTreeNode(1), 4);
    Render(30.0f, 10.0f, 5.0f);
    EXPECT_TRUE(renderer->GetNearList().empty());
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    renderer->AppendSceneNodes(nodes, bounds);
    EXPECT_EQ(nodes.size(), 8u);
    EXPECT_EQ(nodes[0].layer, 3);

    // One wind record per instance; it is updated once per frame, and a record skipped for a frame
    // restarts its phases.
    ASSERT_EQ(renderer->GetWindRecords().size(), 2u);
    EXPECT_NE(renderer->GetWindRecords()[0].meshSheet, nullptr);
    EXPECT_NE(renderer->GetWindRecords()[0].billboardSheet, nullptr);
    const TreeWindSheet first = renderer->UpdateWindInstance(0, false);
    EXPECT_EQ(first.sheet, renderer->GetWindRecords()[0].meshSheet);
    EXPECT_EQ(renderer->GetWindRecords()[0].flags & 1, 1);
    EXPECT_EQ(renderer->UpdateWindInstance(0, true).sheet, renderer->GetWindRecords()[0].billboardSheet);
    EXPECT_EQ(renderer->UpdateWindInstance(-1, false).sheet, nullptr);
    renderer->AppendSceneNodes(nodes, bounds);
    EXPECT_EQ(renderer->GetWindRecords()[0].flags, 0);
    EXPECT_EQ(renderer->GetWindRecords()[0].previousFlags & 1, 1);

    // The prepare step hands the LOD renderers the record's mesh sheet, the billboard its own.
    std::vector<int32_t> visible;
    for (int32_t i = 0; i < 4; ++i)
        visible.push_back(i);
    std::vector<uint8_t> done(nodes.size(), 0);
    SetWorldPlayingThisFrame(true);
    renderer->PrepareVisibleRenderers(nodes.data(), visible.data(), visible.size(), done.data());
    SetWorldPlayingThisFrame(false);
    EXPECT_EQ(done[0], 1);
    const TreeLODIntermediateRenderer& windyLevel = *static_cast<TreeLODIntermediateRenderer*>(nodes[0].renderer);
    EXPECT_FALSE(windyLevel.HasNoWind());
    EXPECT_EQ(windyLevel.GetRendererData().customProperties, renderer->GetWindRecords()[0].meshSheet);
    const TreeLODIntermediateRenderer& calmLevel = *static_cast<TreeLODIntermediateRenderer*>(nodes[1].renderer);
    EXPECT_TRUE(calmLevel.HasNoWind());
    EXPECT_EQ(calmLevel.GetRendererData().customProperties, nullptr);
    const TreeBillboardIntermediateRenderer& far = *static_cast<TreeBillboardIntermediateRenderer*>(nodes[3].renderer);
    EXPECT_EQ(far.GetRendererData().customProperties, renderer->GetWindRecords()[0].billboardSheet);
    EXPECT_EQ(far.GetWidth(), 1.0f);

    // The zero-scale tree grown to 2: visible, its renderers' bounds and its billboard follow.
    trees->GetInstances()[1].widthScale = trees->GetInstances()[1].heightScale = 2.0f;
    renderer->UpdateTreeInstance(1);
    for (size_t i = 4; i < 8; ++i)
        EXPECT_FALSE(renderer->GetLODTreeNodes()[i].GetFlag(kTreeNodeNeverVisibleBit)) << i;
    const TreeLODIntermediateRenderer& grown = *static_cast<TreeLODIntermediateRenderer*>(renderer->GetLODTreeNodes()[4].renderer);
    EXPECT_NEAR(grown.GetRendererData().worldBounds.m_Extent.y, 2.0f, 1e-4f);
    EXPECT_EQ(static_cast<TreeBillboardIntermediateRenderer*>(renderer->GetLODTreeNodes()[7].renderer)->GetHeight(), 2.0f);

    renderer.reset();
    // The level objects belong to the fixture.
    for (Renderer* member : members)
        (void)member->GetGameObject().QueryComponent<Transform>()->SetParent(nullptr);
    DestroyObjectChecked(tree);
    DestroyObjectChecked(prefab);
    DestroySingleObject(asset);
    DestroySingleObject(windy);
    DestroySingleObject(wind);
    CleanupSpeedTreeWind();
    DestroyWindManager();
}

// The trees of a Terrain component as the terrain manager culls them for a camera: the set's tree
// renderer, the distance and render-flag gates, the scene nodes and prepared flags, the LOD group
// store culling consults, and a flush while the nodes are queued.
class TerrainTreeCullTest : public TreeRendererTest
{
protected:
    void SetUp() override
    {
        TreeRendererTest::SetUp();
        EnsureShaderRuntime();
        CreateQuadTreeNodeRendererPool();
        InitPatchIndexStripCache();
        if (GetLODGroupManager() == nullptr)
        {
            InitializeLODGroupManager();
            ownsLODManager = true;
        }
        CreateTerrainManager();
        cameraObject = NewObject<GameObject>();
        terrainObject = NewObject<GameObject>();
        terrainObject->AppendComponent(NewObject<Transform>());
        terrain = NewObject<Terrain>();
        terrainObject->AppendComponent(terrain);
        terrain->SetTerrainData(data->GetInstanceID());
    }
    void TearDown() override
    {
        GetPerCameraRendererScenes()->ClearAllScenes();
        DestroySingleObject(terrainObject);
        DestroySingleObject(cameraObject);
        FreeReleasedTreeRenderers();
        DestroyTerrainManager();
        if (ownsLODManager)
            CleanupLODGroupManager();
        CleanupPatchIndexStripCache();
        DestroyQuadTreeNodeRendererPool();
        TreeRendererTest::TearDown();
    }
    ScriptableCullingParameters Camera() const
    {
        ScriptableCullingParameters record = ScriptableCullingParameters();
        record.cullingParameters.lodParameters.cameraPosition = camera.position;
        record.cullingParameters.lodParameters.fieldOfView = 60.0f;
        record.cullingParameters.lodParameters.cameraPixelHeight = 128;
        record.cullingParameters.cullingMatrix = camera.worldToClip;
        record.cullingParameters.cullingMask = 0xFFFFFFFFu;
        record.cullingParameters.sceneMask = ~uint64_t(0);
        record.cameraProperties.viewDir = camera.viewDirection;
        record.cameraProperties.cameraNear = 0.3f;
        record.cameraProperties.coreCameraValues.cullingMask = 0xFFFFFFFFu;
        record.cameraProperties.coreCameraValues.instanceID = cameraObject->GetInstanceID();
        return record;
    }
    TerrainCameraKey Key() const { return TerrainCameraKey{0xFFFFFFFFu, cameraObject->GetInstanceID()}; }
    RendererScene& Scene() { return GetPerCameraRendererScenes()->GetOrCreate(cameraObject->GetInstanceID()); }
    // One frame's cull of the terrain and its trees into the camera's scene; the tree nodes added.
    uint32_t CullTrees()
    {
        GetPerCameraRendererScenes()->ClearAllScenes();
        TerrainManager& manager = *GetTerrainManager();
        manager.CullAllTerrains(Camera());
        const uint32_t before = Scene().GetIntermediateNodeCount();
        manager.AddTreesToRendererScene(Key(), Scene().GetIntermediateNodeArray(), Scene().GetIntermediateBoundsArray());
        return Scene().GetIntermediateNodeCount() - before;
    }

    GameObject* cameraObject = nullptr;
    GameObject* terrainObject = nullptr;
    Terrain* terrain = nullptr;
    bool ownsLODManager = false;
};

TEST_F(TerrainTreeCullTest, TheSetsTreeRendererDrawsNearTreesOnlyWhenTheTerrainAsksForTrees)
{
    PlantAt(5.0f);
    terrainObject->Activate();
    terrain->SetTreeLODBiasMultiplier(2.0f);
    EXPECT_EQ(CullTrees(), 1u);
    ASSERT_EQ(terrain->GetCameraRendererCount(), 1u);
    TreeRenderer* trees = terrain->GetCameraRenderersAt(0).trees;
    ASSERT_NE(trees, nullptr);
    EXPECT_EQ(trees->GetTreeLODBiasMultiplier(), 2.0f);
    terrain->SetTreeLODBiasMultiplier(0.5f);
    EXPECT_EQ(trees->GetTreeLODBiasMultiplier(), 0.5f);
    EXPECT_EQ(GetTerrainManager()->GetPreparedFlags().size(), Scene().GetIntermediateNodeCount());

    struct Case
    {
        const char* name;
        float treeDistance;
        int32_t renderFlags;
        bool drawTrees;
        uint32_t nodes;
    };
    const Case cases[] = {
        {"the smallest tree distance", 0.001f, 7, true, 0},
        {"just past it", 0.002f, 7, true, 0},
        {"trees left out of the render flags", 5000.0f, 5, true, 0},
        {"trees and foliage off", 5000.0f, 7, false, 0},
        {"the defaults", 5000.0f, 7, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        terrain->SetTreeDistance(c.treeDistance);
        terrain->SetEditorRenderFlags(c.renderFlags);
        terrain->SetDrawTreesAndFoliage(c.drawTrees);
        EXPECT_EQ(CullTrees(), c.nodes);
    }

    // A change of the tree instances reaches the renderer at the next cull.
    PlantAt(6.0f);
    terrain->OnTerrainChanged(2);
    EXPECT_EQ(CullTrees(), 2u);
}

TEST_F(TerrainTreeCullTest, AFlushBetweenCullAndDrawKeepsTheQueuedTreesUntilTheNextFrame)
{
    PlantAt(5.0f);
    terrainObject->Activate();
    ASSERT_EQ(CullTrees(), 1u);
    const SceneNode queued = Scene().GetIntermediateNodes()[Scene().GetIntermediateNodeCount() - 1];
    terrain->Flush();
    EXPECT_EQ(terrain->GetCameraRendererCount(), 0u);
    EXPECT_EQ(GetReleasedTreeRendererCount(), 1u);
    // The queued node's renderer is still whole for the draw.
    EXPECT_EQ(queued.renderer->GetMaterialCount(), 1);

    // Visible indices past the prepared flags (a shadow cull's lists) are ignored.
    TerrainManager& manager = *GetTerrainManager();
    const uint32_t nodeCount = Scene().GetIntermediateNodeCount();
    int32_t indices[3] = {int32_t(nodeCount - 1), int32_t(nodeCount + 1000), -1};
    VisibleIndexList lists[kCullSourceRangeCount];
    lists[kCullSourceCameraIntermediate].indices = indices;
    lists[kCullSourceCameraIntermediate].size = 3;
    lists[kCullSourceCameraIntermediate].capacity = 3;
    RendererCullingSources sources;
    sources.ranges[kCullSourceCameraIntermediate].nodes = Scene().GetIntermediateNodes();
    sources.ranges[kCullSourceCameraIntermediate].bounds = Scene().GetIntermediateBounds();
    sources.ranges[kCullSourceCameraIntermediate].count = nodeCount;
    CullingContext context;
    context.visible = lists;
    context.sources = &sources;
    SetWorldPlayingThisFrame(true);
    manager.PrepareVisibleTreeRenderers(context);
    SetWorldPlayingThisFrame(false);
    ASSERT_EQ(manager.GetPreparedFlags().size(), size_t(nodeCount));
    EXPECT_EQ(manager.GetPreparedFlags()[nodeCount - 1], 1);

    // The frame's clear, then the next frame's first cull frees it.
    GetPerCameraRendererScenes()->ClearAllScenes();
    FreeTreeRenderersReleasedBefore(1);
    EXPECT_EQ(GetReleasedTreeRendererCount(), 0u);
    EXPECT_EQ(CullTrees(), 1u) << "a new set draws the tree again";
}

TEST_F(TerrainTreeCullTest, ATreeLODGroupReachesTheManagersCullingConsults)
{
    const PrototypeMeshDesc trunk = Trunk();
    LODGroup* group = nullptr;
    GameObject* prefab = NewLODGroupPrefab(group);
    GameObject* level = NewPrototypeObject(trunk);
    (void)level->QueryComponent<Transform>()->SetParent(prefab->QueryComponent<Transform>());
    // A mesh level, then a billboard level, which gives the group its bounds.
    BillboardAsset* asset = nullptr;
    BillboardRenderer* billboard = NewBillboardChild(*prefab, asset);
    UseLODGroupPrototype(*prefab, *group, {{level->QueryComponent<MeshRenderer>()}, {billboard}});
    ASSERT_EQ(trees->GetPrototypeRecords()[0].kind, kTreePrototypeLODGroup);
    PlantAt(5.0f);
    terrainObject->Activate();

    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    CollectLODGroupManagers(cameraObject->GetInstanceID(), managers);
    ASSERT_GE(managers.size(), 2u);
    EXPECT_EQ(managers[1], nullptr) << "no set yet";
    EXPECT_EQ(CullTrees(), 2u) << "the mesh level and the billboard level";
    LODGroupManager& store = terrain->GetCameraRenderersAt(0).trees->GetLODGroupStore();
    EXPECT_EQ(store.GetManagerID(), 1);
    CollectLODGroupManagers(cameraObject->GetInstanceID(), managers);
    ASSERT_GE(managers.size(), 3u);
    EXPECT_EQ(managers[0], GetLODGroupManager());
    EXPECT_EQ(managers[1], &store);
    EXPECT_EQ(managers[2], nullptr);
    // Another camera has no set: only the global manager.
    CollectLODGroupManagers(terrainObject->GetInstanceID(), managers);
    EXPECT_EQ(managers[1], nullptr);

    // Two more terrains over the same trees give the camera a store each. Whatever ids the stores
    // have (past what 16 bits hold too: the managers held here push the next ids there), the
    // camera's cull keeps every store's level nodes by that store's masks: near the tree its mesh
    // level alone, farther off its billboard alone.
    std::vector<std::unique_ptr<LODGroupManager>> held;
    do
        held.push_back(std::make_unique<LODGroupManager>(kMemRenderer));
    while (held.back()->GetManagerID() < 0xFFFF);
    GameObject* others[2];
    for (GameObject*& other : others)
    {
        other = NewObject<GameObject>();
        other->AppendComponent(NewObject<Transform>());
        Terrain* otherTerrain = NewObject<Terrain>();
        other->AppendComponent(otherTerrain);
        otherTerrain->SetTerrainData(data->GetInstanceID());
        other->Activate();
    }
    const Vector3f treePosition = camera.position + Vector3f(5.0f, 0.0f, 0.0f);
    struct Case
    {
        const char* name;
        float distance;
        uint8_t shownLevels;
    };
    const Case cases[] = {
        {"near", 0.5f, 1},
        {"past the mesh level", 2.5f, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        camera.position = treePosition - Vector3f(c.distance, 0.0f, 0.0f);
        ASSERT_EQ(CullTrees(), 6u);
        // The camera's masks are evaluated afresh for the new position.
        ForgetCameraLODData(cameraObject->GetInstanceID());
        CullResults* cull = CreateCullResults();
        cull->cullingParameters = Camera().cullingParameters;
        GatherSceneCullingInputs(CameraCullingKey{0xFFFFFFFFu, cameraObject->GetInstanceID(), true}, *cull);
        SceneCullingParameters parameters;
        InitSceneCullingParameters(cull->cullingParameters, parameters);
        UseCullLODMasks(*cull, parameters);
        // Per store (the nodes' selector): the levels of the nodes the cull keeps.
        std::map<uint32_t, uint8_t> shown;
        const SceneNode* nodes = Scene().GetIntermediateNodes();
        for (uint32_t i = 0; i < Scene().GetIntermediateNodeCount(); ++i)
        {
            if (nodes[i].GetLODGroupIndex() == 0)
                continue;
            uint8_t& levels = shown[nodes[i].lodDataSetSelector];
            if (IsNodeCullable(nodes[i], parameters))
                levels |= nodes[i].lodMask;
        }
        EXPECT_EQ(shown.size(), 3u);
        EXPECT_GT(shown.rbegin()->first, 0xFFFFu);
        for (const auto& [selector, levels] : shown)
            EXPECT_EQ(int(levels), int(c.shownLevels)) << "the store of id " << selector;
        DestroyCullResults(cull);
    }
    for (GameObject* other : others)
    {
        other->Deactivate(kNormalDeactivate);
        DestroySingleObject(other);
    }
    terrainObject->Deactivate(kNormalDeactivate);
    // The level object goes with the fixture's prototype objects.
    (void)level->QueryComponent<Transform>()->SetParent(nullptr);
    DestroySingleObject(billboard->GetGameObjectPtr());
    DestroySingleObject(prefab);
    DestroySingleObject(asset);
}
} // namespace detailtest
