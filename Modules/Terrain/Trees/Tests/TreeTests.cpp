// The tree component: the legacy "_Wind" vector in the tree's own space, SpeedTree wind refused
// without a wind quality, one update per rendered frame, one master per LOD group, and leaving the
// visible list when destroyed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "Modules/Terrain/SpeedTree/SpeedTreeWindAsset.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"
#include "Modules/Terrain/Trees/Tree.h"
#include "Modules/Wind/WindManager.h"
#include "Modules/Wind/WindZone.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupWiring.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"

namespace
{
// Fixture that builds the wind managers and a shared wind asset before a test and dismantles them
// afterwards. The helpers record what they create in `objects` and `materials`, so a test leaves
// cleanup to TearDown unless it destroys something itself.
class TreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terraintest::EnsureObjectModel();
        // TearDown leaves the registry in place, so a later test in the same process finds it and
        // must not initialize it again.
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        CreateWindManager();
        InitializeSpeedTreeWind();
        InstallLODGroupWiring();
        asset = NewObject<SpeedTreeWindAsset>();
        // Oscillator k runs at rate k + 1 throughout its table (1 for the first, 2 for the
        // second), so no rate is zero and no two oscillators run alike. The values go in before
        // AwakeFromLoad.
        for (int k = 0; k < kWindOscillatorCount; ++k)
            for (float& rate : asset->m_Wind.GetBlock().m_sParams.m_afOscillation[k])
                rate = float(k + 1);
        asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        // Newest first. Objects go before the materials and the asset they refer to, and the
        // managers go last because a dying tree hands its wind instance back to the SpeedTree
        // manager.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectChecked(*it);
        for (Material* material : materials)
            DestroySingleObject(material);
        DestroySingleObject(asset);
        RemoveLODGroupWiring();
        CleanupSpeedTreeWind();
        DestroyWindManager();
        // Checked after each test: no destroyed tree may leave its link in the static list, which
        // outlives the fixture.
        EXPECT_EQ(Tree::GetVisibleTreeCount(), 0u);
    }

    // Makes a tree with or without a mesh renderer. Just the roots are recorded for TearDown; a
    // tree given a parent is left to the destruction of that parent.
    GameObject* NewTreeObject(bool withRenderer, Transform* parent = nullptr)
    {
        GameObject* go = withRenderer ? CreateGameObject("Tree", "Transform", "MeshRenderer", "Tree", nullptr)
                                      : CreateGameObject("Tree", "Transform", "Tree", nullptr);
        if (parent != nullptr)
            (void)go->QueryComponent<Transform>()->SetParent(parent);
        else
            objects.push_back(go);
        return go;
    }
    // A material whose saved "_WindQuality" is `quality`; no entry at all for a negative value.
    Material* NewMaterial(float quality)
    {
        Material* material = NewObject<Material>();
        if (quality >= 0.0f)
            material->GetSavedProperties().m_Floats[FastPropertyName::FromName("_WindQuality")] = quality;
        materials.push_back(material);
        return material;
    }
    void MakeDirectionalZone(const Quaternionf& rotation)
    {
        GameObject* go = CreateGameObject("Zone", "Transform", "WindZone", nullptr);
        // Inserted at the front, so the reverse walk in TearDown destroys the zone after the
        // trees.
        objects.insert(objects.begin(), go);
        go->QueryComponent<Transform>()->SetRotation(rotation);
    }
    // Reads "_Wind" back from the renderer's sheet. A missing sheet and a missing entry both give
    // -99 in each component, so neither can pass for the zero vector that calm air must write.
    static Vector4f WindOf(const Renderer& renderer)
    {
        const ShaderPropertySheet* sheet = renderer.GetRendererData().customProperties;
        if (sheet == nullptr)
            return Vector4f(-99.0f, -99.0f, -99.0f, -99.0f);
        const int32_t index = sheet->Find(FastPropertyName::FromName("_Wind"), kShaderPropVector);
        return index >= 0 ? sheet->GetVectorAt(index) : Vector4f(-99.0f, -99.0f, -99.0f, -99.0f);
    }

    SpeedTreeWindAsset* asset = nullptr;
    std::vector<GameObject*> objects;
    std::vector<Material*> materials;
};

// Sine and cosine of 45 degrees. A quaternion holds half the angle, so (0, s, 0, s) with this
// value is a turn of 90 degrees about y.
const float kHalfSqrt2 = 0.70710678f;

TEST_F(TreeTest, LegacyWindWithoutRendererWithoutZonesAndInTheTreesOwnSpace)
{
    // Without a renderer nothing changes and nothing breaks.
    GameObject* bare = NewTreeObject(false);
    Tree& bareTree = *bare->QueryComponent<Tree>();
    bareTree.UpdateWind();
    // Transform and Tree: the update must not add a renderer of its own.
    EXPECT_EQ(bare->GetComponentCount(), 2u);

    // No zones: "_Wind" is zero and the wind flag drops.
    GameObject* calm = NewTreeObject(true);
    MeshRenderer& calmRenderer = *calm->QueryComponent<MeshRenderer>();
    // Raised by hand first, so the false expected below proves that the update lowered it.
    calmRenderer.SetWindActive(true);
    calm->QueryComponent<Tree>()->UpdateWind();
    const Vector4f none = WindOf(calmRenderer);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    EXPECT_EQ(none.w, 0.0f);
    EXPECT_FALSE(calmRenderer.IsWindActive());

    // A zone blowing along world +x reaches a tree turned 90 degrees about y along its local +z;
    // the tree's scale does not enter.
    MakeDirectionalZone(Quaternionf(0.0f, kHalfSqrt2, 0.0f, kHalfSqrt2));
    GameObject* turned = NewTreeObject(true);
    Transform& transform = *turned->QueryComponent<Transform>();
    transform.SetRotation(Quaternionf(0.0f, kHalfSqrt2, 0.0f, kHalfSqrt2));
    // Three different factors, so a scale leaking into the direction would change the result.
    transform.SetLocalScale(Vector3f(2.0f, 3.0f, 5.0f));
    MeshRenderer& renderer = *turned->QueryComponent<MeshRenderer>();
    // Taken after the rotation and scale are set, so the bounds are the ones UpdateWind will use.
    const Vector4f force = GetWindManager().ComputeWindForce(renderer.GetWorldBounds());
    // With no force at all the comparison of local z with force.x would be 0 against 0 and prove
    // nothing.
    ASSERT_GT(force.x, 0.0f);
    turned->QueryComponent<Tree>()->UpdateWind();
    const Vector4f local = WindOf(renderer);
    EXPECT_NEAR(local.x, 0.0f, 1e-5f);
    EXPECT_NEAR(local.y, 0.0f, 1e-5f);
    // The turn carries local +z onto world +x, so undoing it takes (f, 0, 0) to (0, 0, f).
    EXPECT_NEAR(local.z, force.x, 1e-5f);
    // Exact, unlike the direction: w is copied through without being rotated.
    EXPECT_EQ(local.w, force.w);
    EXPECT_FALSE(renderer.IsWindActive());
}

TEST_F(TreeTest, SpeedTreeWindNeedsAWindQualityOnTheFirstMaterial)
{
    struct Case
    {
        const char* name;
        float quality;
    };
    // A missing entry and an entry of 0 take different branches of the lookup and must both count
    // as no wind.
    for (const Case& c : {Case{"no _WindQuality", -1.0f}, Case{"_WindQuality 0", 0.0f}})
    {
        SCOPED_TRACE(c.name);
        GameObject* go = NewTreeObject(true);
        MeshRenderer& renderer = *go->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(MaterialReference::FromInstanceID(NewMaterial(c.quality)->GetInstanceID()), 0);
        // An unrelated property gives the renderer a sheet beforehand. The null expected below
        // then shows that the refusal drops the whole sheet, not just wind entries.
        renderer.GetWritableCustomProperties().SetFloat(FastPropertyName::FromName("_Other"), 1.0f, kShaderPropFlagNone);
        renderer.SetWindActive(true);
        Tree& tree = *go->QueryComponent<Tree>();
        tree.SetSpeedTreeWindAsset(asset->GetInstanceID());
        tree.UpdateWind();
        EXPECT_EQ(renderer.GetRendererData().customProperties, nullptr);
        EXPECT_FALSE(renderer.IsWindActive());
        // -1 marks a tree that has computed no SpeedTree wind.
        EXPECT_EQ(tree.GetLastWindTime(), -1.0f);
    }
}

TEST_F(TreeTest, VisibleTreesUpdateOncePerRenderedFrameAndLeaveTheListWhenDestroyed)
{
    playertests::ScopedFakeTimeManagerClock clock;
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    // The frame count comes from this manager, so it must be in place before the tree first
    // becomes visible.
    SetManagerInContext(kTimeManagerSlot, time);
    GameObject* go = NewTreeObject(true);
    MeshRenderer& renderer = *go->QueryComponent<MeshRenderer>();
    Tree& tree = *go->QueryComponent<Tree>();
    // The renderer's visibility message reaches the tree.
    renderer.RendererBecameVisible();
    ASSERT_TRUE(tree.IsInVisibleList());
    // Still set, because a tree without a SpeedTree asset takes the legacy path, which does not
    // touch the phases.
    EXPECT_TRUE(tree.GetWindState().m_ResetPhases);
    EXPECT_EQ(tree.GetLastUpdatedFrame(), GetTimeManager().GetRenderedFrameCount());
    // The sheet exists even though there is no zone, since a zero "_Wind" is written too.
    EXPECT_NE(renderer.GetRendererData().customProperties, nullptr);

    // A second camera of the same frame leaves the sheet alone; the next frame writes it again.
    renderer.ClearPropertyBlock();
    Tree::UpdateVisibleTrees();
    EXPECT_EQ(renderer.GetRendererData().customProperties, nullptr);
    GetTimeManager().Update();
    Tree::UpdateVisibleTrees();
    EXPECT_NE(renderer.GetRendererData().customProperties, nullptr);
    EXPECT_EQ(tree.GetLastUpdatedFrame(), GetTimeManager().GetRenderedFrameCount());

    renderer.RendererBecameInvisible();
    EXPECT_FALSE(tree.IsInVisibleList());
    renderer.RendererBecameVisible();
    EXPECT_EQ(Tree::GetVisibleTreeCount(), 1u);

    // Destroyed while visible: out of the list before the next camera, and the renderer loses
    // the tree's sheet and wind flag.
    renderer.SetWindActive(true);
    DestroyObjectChecked(&tree);
    EXPECT_EQ(Tree::GetVisibleTreeCount(), 0u);
    EXPECT_EQ(renderer.GetRendererData().customProperties, nullptr);
    EXPECT_FALSE(renderer.IsWindActive());
    // A new frame defeats the once-per-frame check, so a link left behind by the destroyed tree
    // would be followed here.
    GetTimeManager().Update();
    Tree::UpdateVisibleTrees();
    // Taken out of the context before it is destroyed, so no lookup can return a dead manager.
    SetManagerInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
}

TEST_F(TreeTest, TheRenderersOfOneLODGroupShareTheWindOfTheirMaster)
{
    MakeDirectionalZone(Quaternionf());
    GameObject* root = CreateGameObject("Prefab", "Transform", "LODGroup", nullptr);
    objects.push_back(root);
    // Quality 1 on the shared material lets each level past the check that refuses SpeedTree wind.
    Material* material = NewMaterial(1.0f);
    std::vector<GameObject*> levels;
    dynamic_array<LOD> lods(kMemTempAlloc);
    for (int level = 0; level < 3; ++level)
    {
        GameObject* go = NewTreeObject(true, root->QueryComponent<Transform>());
        MeshRenderer& renderer = *go->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
        go->QueryComponent<Tree>()->SetSpeedTreeWindAsset(asset->GetInstanceID());
        levels.push_back(go);
        LOD lod;
        // Heights fall from level to level: 0.5, 0.25, then about 0.167.
        lod.screenRelativeHeight = 0.5f / float(level + 1);
        LODRenderer entry;
        entry.renderer = PPtr<Renderer>(&renderer);
        lod.renderers.push_back(entry);
        lods.push_back(lod);
    }
    LODGroup& group = *root->QueryComponent<LODGroup>();
    group.SetLODs(lods.data(), 3);
    // Without the link back to the group each tree would be its own master and the checks below
    // would test something else.
    ASSERT_EQ(levels[2]->QueryComponent<MeshRenderer>()->GetLODGroup(), &group);

    // The last level asks first: the first level's tree computes the wind once and every level
    // ends with the same sheet, wind data in it.
    for (int level : {2, 1, 0})
        levels[level]->QueryComponent<Tree>()->UpdateWind();
    Tree& master = *levels[0]->QueryComponent<Tree>();
    // The master carries the stamp 0, so the later calls at the same time reuse its sheet instead
    // of computing again.
    EXPECT_EQ(master.GetLastWindTime(), 0.0f);
    const ShaderPropertySheet* masterSheet = levels[0]->QueryComponent<MeshRenderer>()->GetRendererData().customProperties;
    ASSERT_NE(masterSheet, nullptr);
    // The sheet's first float is what UpdateSpeedTreeWind compares with 1 to decide the wind flag
    // checked below.
    EXPECT_EQ(masterSheet->GetFloatAt(0), 1.0f);
    for (int level : {1, 2})
    {
        SCOPED_TRACE(level);
        const MeshRenderer& renderer = *levels[level]->QueryComponent<MeshRenderer>();
        // The stamp goes to the master even when another level asked, so these trees keep their
        // initial -1.
        EXPECT_EQ(levels[level]->QueryComponent<Tree>()->GetLastWindTime(), -1.0f);
        ASSERT_NE(renderer.GetRendererData().customProperties, nullptr);
        EXPECT_EQ(renderer.GetRendererData().customProperties->GetHash(), masterSheet->GetHash());
        EXPECT_TRUE(renderer.IsWindActive());
    }
    EXPECT_TRUE(levels[0]->QueryComponent<MeshRenderer>()->IsWindActive());
}
} // namespace
