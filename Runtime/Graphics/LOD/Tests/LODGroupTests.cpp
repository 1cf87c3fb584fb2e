// The LOD group component: defaults, registration with the manager, binding its renderers into
// their scene nodes, the checked level setter, forcing a level and the older stored form.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Billboards/BillboardRenderer.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupWiring.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TypeTree.h"

namespace lodtest
{
// A group as stored by older writers (version 1, per-level fade modes) or with more levels than
// the component keeps (version 2).
class StoredLODGroup : public Component
{
    DECLARE_OBJECT_CLASS(StoredLODGroup, Component)
public:
    using Super::Super;
    // Goes into the stream as the version and also picks the level array that is stored: 1 writes
    // oldLevels, any other value writes levels.
    int version = 2;
    // Stored for the group as a whole in both versions. In version 1 it stands beside the
    // per-level modes held in oldLevels.
    int32_t fadeMode = 0;
    dynamic_array<LODStruct50> oldLevels{kMemDynamicArray};
    dynamic_array<LOD> levels{kMemDynamicArray};
};
// Writes the fields under the names that LODGroup stores, so a LODGroup can be read from the
// result. Both level layouts go out under the one name m_LODs, so the version set first has to
// agree with the array written later.
template<class TransferFunction>
void StoredLODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(version);
    // These locals carry the stored names because TRANSFER uses the variable's name as the field
    // name. Their values are fixed; the tests vary only the version, the fade mode and the levels.
    Vector3f m_LocalReferencePoint(0.0f, 0.0f, 0.0f);
    float m_Size = 1.0f;
    bool m_AnimateCrossFading = false;
    bool m_Enabled = true;
    TRANSFER(m_LocalReferencePoint);
    TRANSFER(m_Size);
    transfer.Transfer(fadeMode, "m_FadeMode");
    TRANSFER_WITH_FLAGS(m_AnimateCrossFading, kAlignBytesFlag);
    if (version == 1)
        transfer.Transfer(oldLevels, "m_LODs", kAlignBytesFlag);
    else
        transfer.Transfer(levels, "m_LODs", kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_Enabled, kAlignBytesFlag);
}
IMPLEMENT_OBJECT_CLASS(StoredLODGroup, {.persistentTypeID = kFirstTestPersistentTypeID + 3810})
IMPLEMENT_TRANSFERS(StoredLODGroup)
}

using namespace rendertest;

namespace
{
// Gives each test the renderer environment and the LOD group wiring, with helpers that build
// groups and renderers on game objects of their own. What the helpers create is listed in
// m_Objects and destroyed in TearDown; an object that a test makes with a bare NewObject is the
// test's own to destroy.
class LODGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureRendererEnvironment();
        InstallLODGroupWiring();
    }
    // The game objects go first, so that the groups are deactivated while the wiring is still
    // installed.
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyGameObject(go);
        RemoveLODGroupWiring();
    }

    // An active game object with a LOD group that has been reset to its three default levels.
    LODGroup* NewGroup(const char* name, bool activate = true)
    {
        GameObject* go = NewObject<GameObject>();
        go->SetName(name);
        go->AppendComponent(NewObject<Transform>());
        LODGroup* group = NewObject<LODGroup>();
        // The default levels are set before the group joins the game object, and so before
        // activation: the record it registers then starts with three levels.
        group->Reset();
        group->SmartReset();
        go->AppendComponent(group);
        m_Objects.push_back(go);
        // Activation comes last, when both the transform and the group are attached.
        if (activate)
            go->Activate();
        return group;
    }
    TestBoxRenderer* NewRenderer(const char* name)
    {
        TestBoxRenderer* renderer = NewRendererObject<TestBoxRenderer>(name);
        // The owning game object is listed, not the renderer, because DestroyGameObject destroys
        // the components along with their owner.
        m_Objects.push_back(renderer->GetGameObjectPtr());
        renderer->GetGameObject().Activate();
        return renderer;
    }
    // The scene handle is an index into the scene's node array. It is looked up again on each
    // call, so a test sees the node as it is after the latest change.
    static const SceneNode& NodeOf(const Renderer& renderer) { return GetRendererScene().GetNodes()[renderer.GetSceneHandle()]; }
    // Each inner list becomes one level, finest first. An empty list gives a level without
    // renderers, and the same renderer may appear in several levels. It goes through the unchecked
    // SetLODs, so no height check gets in the way.
    static void SetLevelRenderers(LODGroup& group, std::initializer_list<std::initializer_list<Renderer*>> levels)
    {
        dynamic_array<LOD> lods(kMemTempAlloc);
        // The heights fall strictly from level to level. There are ten, two more than a group
        // keeps, and a call must not pass more than ten lists because the index is not checked
        // against the array.
        const float heights[] = {0.6f, 0.3f, 0.1f, 0.05f, 0.04f, 0.03f, 0.02f, 0.01f, 0.005f, 0.001f};
        size_t i = 0;
        for (const auto& level : levels)
        {
            LOD lod;
            lod.screenRelativeHeight = heights[i++];
            for (Renderer* renderer : level)
            {
                LODRenderer entry;
                entry.renderer = renderer;
                lod.renderers.push_back(entry);
            }
            lods.push_back(lod);
        }
        group.SetLODs(lods.data(), uint32_t(lods.size()));
    }
    // Takes a game object apart by hand: it is deactivated and told of its destruction while its
    // components are still attached, then the components go from last to first, and the object
    // itself goes last.
    void DestroyGameObject(GameObject* go)
    {
        go->Deactivate(kWillDestroyGameObjectDeactivate);
        go->WillDestroyGameObject();
        while (go->GetComponentCount() > 0)
        {
            Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
            // The entry leaves the container before the component is destroyed, so the container
            // does not hold a pointer to a dead component. The popped entry is the one just
            // fetched, at count - 1.
            go->GetComponentContainerInternal().pop_back();
            DestroySingleObject(c);
        }
        DestroySingleObject(go);
    }

    // The game objects that TearDown will destroy. A test that destroys one earlier must erase it
    // from here first, or it would be destroyed twice.
    std::vector<GameObject*> m_Objects;
};

// A level's distance is the world size divided by its height. With size 2 the heights 0.6, 0.3 and
// 0.1 give 3.33, 6.67 and 20, and the cull distance equals that of the last level.
TEST_F(LODGroupTest, ANewGroupHasThreeLevelsAndItsDistancesFollowTheWorldSize)
{
    LODGroup* group = NewGroup("group");
    ASSERT_EQ(group->GetLODCount(), 3u);
    EXPECT_FLOAT_EQ(group->GetLOD(0).screenRelativeHeight, 0.6f);
    EXPECT_FLOAT_EQ(group->GetLOD(1).screenRelativeHeight, 0.3f);
    EXPECT_FLOAT_EQ(group->GetLOD(2).screenRelativeHeight, 0.1f);
    EXPECT_FLOAT_EQ(group->GetSize(), 1.0f);
    EXPECT_EQ(group->GetLocalReferencePoint(), Vector3f(0.0f, 0.0f, 0.0f));

    // The first registered group gets index 1, because 0 means that a group is not registered.
    // This relies on earlier tests having left no group behind in the manager.
    ASSERT_EQ(group->GetLODGroupIndex(), 1u);
    // The size changes after registration, so the checks below also show that the setter reaches
    // the existing record.
    group->SetSize(2.0f);
    const LODGroupRecord& record = GetLODGroupManager()->GetRecord(1);
    EXPECT_FLOAT_EQ(record.lodDistances[0], 2.0f / 0.6f);
    EXPECT_FLOAT_EQ(record.lodDistances[1], 2.0f / 0.3f);
    EXPECT_FLOAT_EQ(record.lodDistances[2], 20.0f);
    EXPECT_FLOAT_EQ(record.cullDistance, 20.0f);
}

TEST_F(LODGroupTest, RenderersAreBoundOnceAndStayWithTheFirstGroup)
{
    TestBoxRenderer* renderer = NewRenderer("rock");
    LODGroup* first = NewGroup("near");
    LODGroup* second = NewGroup("far");
    // The renderer is listed in levels 0 and 2, so its mask is 1 | 4 = 5. Two listings still make
    // a single cached renderer.
    SetLevelRenderers(*first, {{renderer}, {}, {renderer}});
    EXPECT_EQ(NodeOf(*renderer).lodMask, 5);
    EXPECT_EQ(NodeOf(*renderer).GetLODGroupIndex(), first->GetLODGroupIndex());
    EXPECT_EQ(first->GetCachedRenderers().size(), 1u);

    LogCapture log;
    // The renderer already belongs to the first group, so the second one only logs the clash: it
    // neither takes the renderer over nor caches it.
    SetLevelRenderers(*second, {{renderer}});
    EXPECT_TRUE(log.Contains("Renderer 'rock' is registered with more than one LODGroup ('far' and 'near')."));
    EXPECT_EQ(renderer->GetLODGroup(), first);
    EXPECT_TRUE(second->GetCachedRenderers().empty());

    // Disabling gives the index back and undoes the binding on both sides: the node loses its mask
    // and index, and the renderer its group.
    first->SetEnabled(false);
    EXPECT_EQ(first->GetLODGroupIndex(), 0u);
    EXPECT_EQ(NodeOf(*renderer).lodMask, 0);
    EXPECT_EQ(NodeOf(*renderer).GetLODGroupIndex(), 0u);
    EXPECT_EQ(renderer->GetLODGroup(), nullptr);
    // No levels are set again here: the group binds from the levels it kept while disabled, and
    // the mask is 5 as before.
    first->SetEnabled(true);
    EXPECT_EQ(NodeOf(*renderer).lodMask, 5);
    EXPECT_EQ(NodeOf(*renderer).GetLODGroupIndex(), first->GetLODGroupIndex());
}

TEST_F(LODGroupTest, RemovingAGroupMovesTheLastIntoItsSlot)
{
    LODGroupManager& manager = *GetLODGroupManager();
    LODGroup* a = NewGroup("a");
    LODGroup* b = NewGroup("b");
    LODGroup* c = NewGroup("c");
    TestBoxRenderer* renderer = NewRenderer("lastGroupRenderer");
    SetLevelRenderers(*c, {{}, {renderer}});
    ASSERT_EQ(c->GetLODGroupIndex(), 3u);
    // Forcing level 1 stores the mask 1 << 1 = 2 in the record. It is set before the removal so
    // that the test can see it travel with the record.
    c->ForceLOD(1);
    // The groups a, b and c hold slots 1, 2 and 3. Removing b frees slot 2, and c, the last, moves
    // into it. The count of 3 covers the unused slot 0 and the two groups left.
    b->SetEnabled(false);
    EXPECT_EQ(manager.GetRecordCount(), 3u);
    EXPECT_EQ(a->GetLODGroupIndex(), 1u);
    EXPECT_EQ(c->GetLODGroupIndex(), 2u);
    EXPECT_EQ(manager.GetRecord(2).group, c);
    EXPECT_EQ(manager.GetRecord(2).forcedLODMask, 2);
    // The node keeps its own copy of the index, so it has to follow the move; otherwise the
    // renderer would go on pointing at slot 3, which is gone.
    EXPECT_EQ(NodeOf(*renderer).GetLODGroupIndex(), 2u);
    EXPECT_EQ(NodeOf(*renderer).lodMask, 2);
}

TEST_F(LODGroupTest, TheCameraMasksMoveWithTheRemovedGroupsSlot)
{
    LODGroupManager& manager = *GetLODGroupManager();
    LODGroup* a = NewGroup("a");
    NewGroup("b");
    (void)a;
    LODCameraParameters camera;
    camera.position = Vector3f(0.0f, 0.0f, -1.0f);
    // This call creates the data for camera 7, so the lookup on the next line finds an entry and
    // its result can be dereferenced.
    manager.GetCameraLODData(7, camera, LODEvaluationTime{1.0, 1, 0.0f});
    CameraLODData& data = const_cast<CameraLODData&>(*manager.FindCameraLODData(7));
    // Bit 6 lies above the three levels of these groups, so a later match can only come from the
    // moved entry and not from a fresh selection.
    data.masks[2] = 0x40;
    data.fades[2] = 0.25f;
    // Group a leaves slot 1 and b moves there from slot 2. The mask and fade of slot 2 must move
    // with it, and the arrays shrink from three entries to two, slot 0 included. Without the move
    // b would take over the fade state of a.
    a->SetEnabled(false);
    ASSERT_EQ(data.masks.size(), 2u);
    EXPECT_EQ(data.masks[1], 0x40);
    EXPECT_FLOAT_EQ(data.fades[1], 0.25f);
}

TEST_F(LODGroupTest, NoMoreThanEightLevelsAreKeptOrRead)
{
    LODGroup* group = NewGroup("many");
    TestBoxRenderer* renderer = NewRenderer("deep");
    // Ten levels are passed, with the renderer only at indices 8 and 9. Levels 0 to 7 are kept,
    // both in the component and in its record.
    SetLevelRenderers(*group, {{}, {}, {}, {}, {}, {}, {}, {}, {renderer}, {renderer}});
    EXPECT_EQ(group->GetLODCount(), 8u);
    EXPECT_EQ(GetLODGroupManager()->GetRecord(group->GetLODGroupIndex()).lodCount, 8u);
    // Listed only beyond the eighth level: never bound.
    EXPECT_EQ(renderer->GetLODGroup(), nullptr);
}

TEST_F(LODGroupTest, AnEightLevelCrossFadingGroupCannotFadeOutItsLastLevel)
{
    LODGroup* group = NewGroup("eight");
    TestBoxRenderer* renderer = NewRenderer("last");
    group->SetFadeMode(kLODFadeModeCrossFade);
    LogCapture log;
    // A mask has eight bits, and a fade to culled uses the bit after the last level: bit 3 for
    // three levels. With eight levels that would be bit 8, which does not exist, so the group logs
    // that this fade is disabled.
    SetLevelRenderers(*group, {{}, {}, {}, {}, {}, {}, {}, {renderer}});
    EXPECT_TRUE(log.Contains("Cross-fading from LOD7 to Culled is disabled."));
}

// A percentage-fading group that ends in a billboard (its last level a single billboard renderer)
// reports percentages on all but its last two levels, which fade by their widths; any other last
// level leaves only the last level fading. Heights 0.6, 0.3, 0.1, 0.05, widths 0.5, size 1.
TEST_F(LODGroupTest, APercentageGroupEndingInABillboardFadesItsLastTwoLevels)
{
    // What the last level of a case holds. The levels before it hold the mesh.
    enum LastLevel { kBillboard, kMesh, kBillboardAndMesh, kDestroyedBillboard, kNoRenderer };
    struct Case
    {
        const char* name;
        LastLevel last;
        uint32_t levels;
        // Index of the first level whose fade word is a width; the levels before it carry the
        // percentage marker. A billboard at the end of four levels gives 2, and a lone level gives
        // 0 as there is none before it.
        uint32_t firstFading;
    };
    const Case cases[] = {
        {"a billboard", kBillboard, 4, 2},
        {"a mesh", kMesh, 4, 3},
        {"a billboard beside a mesh", kBillboardAndMesh, 4, 3},
        {"a billboard destroyed since", kDestroyedBillboard, 4, 3},
        {"no renderer", kNoRenderer, 4, 3},
        {"a lone billboard level", kBillboard, 1, 0},
    };
    const float heights[4] = {0.6f, 0.3f, 0.1f, 0.05f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Groups of earlier cases stay alive until TearDown, so the record is found below through
        // the group's own index and not through a fixed one.
        LODGroup* group = NewGroup(c.name);
        group->SetFadeMode(kLODFadeModePercentage);
        TestBoxRenderer* mesh = NewRenderer("mesh");
        BillboardRenderer* billboard = NewRendererObject<BillboardRenderer>("billboard");
        m_Objects.push_back(billboard->GetGameObjectPtr());
        billboard->GetGameObject().Activate();
        dynamic_array<LOD> lods(kMemTempAlloc);
        for (uint32_t i = 0; i < c.levels; ++i)
        {
            LOD& lod = lods.emplace_back();
            lod.screenRelativeHeight = heights[i];
            lod.fadeTransitionWidth = 0.5f;
            std::vector<Renderer*> renderers;
            // Chooses the renderers by position first and by case only for the last level. With
            // kNoRenderer no branch applies and the last level stays empty.
            if (i + 1 < c.levels)
                renderers = {mesh};
            else if (c.last == kBillboard || c.last == kDestroyedBillboard)
                renderers = {billboard};
            else if (c.last == kMesh)
                renderers = {mesh};
            else if (c.last == kBillboardAndMesh)
                renderers = {billboard, mesh};
            for (Renderer* renderer : renderers)
            {
                LODRenderer entry;
                entry.renderer = renderer;
                lod.renderers.push_back(entry);
            }
        }
        // The billboard is destroyed after its entry was filled but before SetLODs, so the group
        // meets the dead renderer when it works out its fade words.
        if (c.last == kDestroyedBillboard)
        {
            // The level keeps the renderer's id, which no longer resolves.
            GameObject* go = billboard->GetGameObjectPtr();
            // Erased first, because TearDown destroys whatever is still listed.
            m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), go));
            DestroyGameObject(go);
        }
        group->SetLODs(lods.data(), uint32_t(lods.size()));
        const LODGroupRecord& record = GetLODGroupManager()->GetRecord(group->GetLODGroupIndex());
        // An assertion and not an expectation, since the loop below indexes the record by this
        // count.
        ASSERT_EQ(record.lodCount, c.levels);
        for (uint32_t i = 0; i < c.levels; ++i)
        {
            if (i < c.firstFading)
            {
                EXPECT_EQ(record.fadeWords[i], kLODFadePercentage) << "level " << i;
                continue;
            }
            // The band starts at h(i) + (h(i - 1) - h(i)) * 0.5, the level before the first being 1.
            const float previous = i == 0 ? 1.0f : heights[i - 1];
            // Level 3 as an example: 0.05 + (0.1 - 0.05) * 0.5 = 0.075, so the width is 1 / 0.05 -
            // 1 / 0.075 = 6.67. For the lone level the start is 0.8 and the width 1 / 0.6 - 1 /
            // 0.8 = 0.417.
            const float bandStart = heights[i] + (previous - heights[i]) * 0.5f;
            float width;
            // A fade word holds either a marker or the bits of a float. Copying the bytes reads
            // the float without converting the integer's value.
            std::memcpy(&width, &record.fadeWords[i], sizeof(width));
            EXPECT_NEAR(width, 1.0f / heights[i] - 1.0f / bandStart, 1e-4f) << "level " << i;
        }
    }
}

TEST_F(LODGroupTest, TheCheckedSetterRefusesHeightsThatDoNotDecrease)
{
    LODGroup* group = NewGroup("checked");
    LOD levels[2];
    levels[0].screenRelativeHeight = 0.3f;
    levels[1].screenRelativeHeight = 0.5f;
    LogCapture log;
    // The second height, 0.5, is above the first, 0.3, so the whole call is refused and the three
    // default levels stay as they were.
    EXPECT_FALSE(group->SetLODsChecked(levels, 2));
    EXPECT_TRUE(log.Contains("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level."));
    EXPECT_EQ(group->GetLODCount(), 3u);
    EXPECT_FLOAT_EQ(group->GetLOD(0).screenRelativeHeight, 0.6f);

    // These heights run from 0.9 down to 0.18 and do decrease, so only the count is wrong. That is
    // not a refusal: the call logs, keeps eight levels and returns true.
    LOD many[10];
    for (int i = 0; i < 10; ++i)
        many[i].screenRelativeHeight = 0.9f - 0.08f * float(i);
    EXPECT_TRUE(group->SetLODsChecked(many, 10));
    EXPECT_TRUE(log.Contains("SetLODs: Attempting to set more then the maximum number of LODS (8) clamping"));
    EXPECT_EQ(group->GetLODCount(), 8u);
}

TEST_F(LODGroupTest, ForcingALevel)
{
    LODGroup* group = NewGroup("forced");
    LogCapture log;
    // The group has levels 0 to 2, so 3 is the first index outside the range.
    group->ForceLOD(3);
    EXPECT_TRUE(log.Contains("SetLODs: Attempting to force a LOD outside the number available LODs"));
    group->ForceLOD(1);
    EXPECT_EQ(GetLODGroupManager()->GetRecord(group->GetLODGroupIndex()).forcedLODMask, 2);
    // -1 ends the forcing: the mask returns to 0 and selection goes by distance again.
    group->ForceLOD(-1);
    EXPECT_EQ(GetLODGroupManager()->GetRecord(group->GetLODGroupIndex()).forcedLODMask, 0);
    // A disabled group has no record to hold a forced mask, so even the valid level 0 is answered
    // with a message.
    group->SetEnabled(false);
    group->ForceLOD(0);
    EXPECT_TRUE(log.Contains("SetLODs: Attempting to force a LOD on a disabled LODGroup"));
}

TEST_F(LODGroupTest, StoredDataWithTenLevelsKeepsEight)
{
    lodtest::StoredLODGroup* stored = NewObject<lodtest::StoredLODGroup>();
    // The version stays at its default of 2, so these ten levels are written in the current layout
    // and only their number is unusual.
    stored->levels.resize_initialized(10);
    storedlayout::StoredObject data;
    storedlayout::Store(*stored, data);
    LODGroup* group = NewObject<LODGroup>();
    ASSERT_TRUE(storedlayout::SafeRead(data, *group));
    // The count is looked at only after this call, so the test does not tell whether the read or
    // the check drops the two extra levels.
    group->CheckConsistency();
    EXPECT_EQ(group->GetLODCount(), 8u);
    DestroySingleObject(group);
    DestroySingleObject(stored);
}

TEST_F(LODGroupTest, TheStoredTypeTreeCarriesItsMetaFlags)
{
    LODGroup* group = NewObject<LODGroup>();
    TypeTree tree;
    GenerateObjectTypeTree(*group, tree);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    // Masking before comparing lets other flags be set on the same node without failing the test.
    EXPECT_EQ(tree.Root().FindChild("m_LocalReferencePoint").GetNode().m_MetaFlag & 0x200000u, 0x200000u);
    EXPECT_STREQ(tree.Root().FindChild("m_LocalReferencePoint").GetType(), "Vector3f");
    EXPECT_EQ(tree.Root().FindChild("m_Enabled").GetNode().m_MetaFlag & 0x4001u, 0x4001u) << "hidden, then aligned";
    EXPECT_EQ(tree.Root().FindChild("m_AnimateCrossFading").GetNode().m_MetaFlag & 0x4000u, 0x4000u);
    DestroySingleObject(group);
}

TEST_F(LODGroupTest, VersionOneFadeModesSwapCrossFadeAndPercentage)
{
    // Old modes 1 and 2 are replaced by the named modes. With an old mode of 0 the level says
    // nothing, and the 3 stored for the group itself remains.
    const struct
    {
        int32_t oldMode;
        int32_t expected;
    } cases[] = {{1, kLODFadeModePercentage}, {2, kLODFadeModeCrossFade}, {0, 3}};
    for (const auto& c : cases)
    {
        lodtest::StoredLODGroup* stored = NewObject<lodtest::StoredLODGroup>();
        stored->version = 1;
        stored->fadeMode = 3;
        stored->oldLevels.resize_initialized(2);
        // Only the first level gets a mode. The second is there to show that the other per-level
        // fields come through the conversion.
        stored->oldLevels[0].fadeMode = c.oldMode;
        stored->oldLevels[0].screenRelativeHeight = 0.5f;
        stored->oldLevels[1].fadeTransitionWidth = 0.25f;
        storedlayout::StoredObject data;
        storedlayout::Store(*stored, data);
        LODGroup* group = NewObject<LODGroup>();
        ASSERT_TRUE(storedlayout::SafeRead(data, *group));
        EXPECT_EQ(group->GetFadeMode(), c.expected) << "old mode " << c.oldMode;
        ASSERT_EQ(group->GetLODCount(), 2u);
        EXPECT_FLOAT_EQ(group->GetLOD(1).fadeTransitionWidth, 0.25f);
        DestroySingleObject(group);
        DestroySingleObject(stored);
    }
}

TEST_F(LODGroupTest, MovedAndRescaledGroupsAreFollowedBeforeTheCull)
{
    // The moved groups' records are written by jobs on the workers.
    SetMainThreadId();
    // The job system exists only within this test: it is stopped and destroyed at the end, before
    // TearDown destroys the groups.
    CreateJobSystem(2);
    LODGroup* group = NewGroup("moving");
    LODGroup* other = NewGroup("still");
    group->SetLocalReferencePoint(Vector3f(0.0f, 1.0f, 0.0f));
    LODGroupManager& manager = *GetLODGroupManager();
    // Works off the changes left by building the groups, so that the next update deals with the
    // new position alone.
    manager.UpdateChangedTransforms();
    Transform& transform = *group->GetGameObject().QueryComponent<Transform>();
    transform.SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    // The local reference point (0, 1, 0) moved by the position (5, 0, 0) gives (5, 1, 0).
    manager.UpdateChangedTransforms();
    const LODGroupRecord& record = manager.GetRecord(group->GetLODGroupIndex());
    EXPECT_EQ(record.worldReferencePoint, Vector3f(5.0f, 1.0f, 0.0f));
    // The scale takes the world size from 1 to 3, so the last distance becomes 3 / 0.1 = 30. The
    // reference point scales as well: its height of 1 becomes 3, while the position stays.
    transform.SetLocalScale(Vector3f(1.0f, 3.0f, 1.0f));
    manager.UpdateChangedTransforms();
    EXPECT_FLOAT_EQ(manager.GetRecord(group->GetLODGroupIndex()).worldSize, 3.0f);
    EXPECT_FLOAT_EQ(manager.GetRecord(group->GetLODGroupIndex()).lodDistances[2], 30.0f);
    EXPECT_EQ(manager.GetRecord(group->GetLODGroupIndex()).worldReferencePoint, Vector3f(5.0f, 3.0f, 0.0f));
    EXPECT_EQ(manager.GetRecord(other->GetLODGroupIndex()).worldReferencePoint, Vector3f(0.0f, 0.0f, 0.0f));
    StopJobSystem();
    DestroyJobSystem();
}

TEST_F(LODGroupTest, BoundsWithoutRenderersAreTheUnitBoxAtTheOrigin)
{
    LODGroup* group = NewGroup("empty");
    // Size and reference point get values other than the expected ones, so the test would fail if
    // RecalculateBounds left an empty group alone.
    group->SetSize(4.0f);
    group->SetLocalReferencePoint(Vector3f(1.0f, 2.0f, 3.0f));
    group->RecalculateBounds();
    EXPECT_FLOAT_EQ(group->GetSize(), 1.0f);
    EXPECT_EQ(group->GetLocalReferencePoint(), Vector3f(0.0f, 0.0f, 0.0f));
}
}
