// The static binding as loaded scenes make it: each scene's settings place its renderers and
// portals at its entry's offsets in the shared data, scenes the data does not list stay dynamic,
// and portals pass their effective state on to the renderer scene's bits.
#include <gtest/gtest.h>
#include <vector>
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Modules/OcclusionCulling/OcclusionCullingData.h"
#include "Modules/OcclusionCulling/OcclusionCullingSettings.h"
#include "Modules/OcclusionCulling/OcclusionPortal.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Occlusion/PVSSceneBuilder.h"

namespace
{
using rendertest::SceneRenderers;

// Must match the baked scene below: the entries' renderer ranges are laid out to total this
// number.
const uint32_t kStaticRenderers = 8;
const uint32_t kPortals = 2;

// One cell holding eight static objects (user ids 0..7) and two portals to a second cell, whose
// user ids follow the static renderers.
std::vector<uint8_t> BakeEightObjectsAndTwoPortals()
{
    // The cells share the wall x = 0, and both portals lie in that wall.
    pvstest::PVSScene scene;
    scene.cells = {pvstest::Box{{-10, 0, -5}, {0, 4, 5}}, pvstest::Box{{0, 0, -5}, {10, 4, 5}}};
    // Object i covers x from -9 + i to -8.5 + i, so the last one ends at -1.5 and all eight stay
    // inside the first cell.
    for (uint32_t i = 0; i < kStaticRenderers; ++i)
        scene.objects.push_back(pvstest::SceneObject{pvstest::Box{{-9.0f + i, 0, 0}, {-8.5f + i, 1, 1}}, i});
    for (uint32_t p = 0; p < kPortals; ++p)
    {
        // The portals span z -3..-1 and 1..3, so they do not overlap. Their user ids come out as 8
        // and 9.
        const float z = p == 0 ? -3.0f : 1.0f;
        scene.portals.push_back(pvstest::ScenePortal{{0, 1}, {{0, 0, z}, {0, 0, z + 2}, {0, 2, z + 2}, {0, 2, z}}, kStaticRenderers + p});
    }
    return pvstest::Bake(scene);
}

// One scene's record in the shared data: where its renderers and portals start and how many there
// are. The last three GUID words are the same as in AddScene, so an entry and a scene match when
// their first words do.
OcclusionScene Entry(int32_t renderers, int32_t rendererCount, int32_t portals, int32_t portalCount, uint32_t guid)
{
    OcclusionScene entry;
    entry.indexRenderers = renderers;
    entry.sizeRenderers = rendererCount;
    entry.indexPortals = portals;
    entry.sizePortals = portalCount;
    entry.scene = GUID(guid, 2, 3, 4);
    return entry;
}

// Gives each test a scene manager, an installed back end and data with a loaded block, but no
// scene entries. The tests add entries, objects and scenes and then call Rebind. Objects made
// through the helpers are remembered and destroyed in TearDown, so a test that destroys one itself
// must take it off the list first.
class OcclusionBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        SetOcclusionCullingInterface(&backEnd);
        CreateSceneManager();
        data = NewObject<OcclusionCullingData>();
        const std::vector<uint8_t> block = BakeEightObjectsAndTwoPortals();
        data->SetPVSData(block.data(), block.size());
        // Stops here if the baked block did not load, since the bindings under test need its
        // database.
        ASSERT_NE(data->GetDatabase(), nullptr);
    }
    void TearDown() override
    {
        // The order matters: objects and settings go first, then the renderer scene lets go of the
        // data, and only after that is the data destroyed.
        for (Renderer* r : renderers)
            rendertest::DestroyRendererObject(r);
        for (GameObject* go : portalObjects)
            DestroyObjectChecked(go, false);
        SceneManager& manager = GetSceneManager();
        for (size_t i = 0; i < manager.GetSceneCount(); ++i)
            manager.GetSceneAt(i)->DestroySettingsObjects();
        GetRendererScene().UnbindOcclusionData();
        // The scenes are gone by now, so the manager slots from the occlusion settings upwards are
        // cleared too, and the next test does not start with managers left from this one.
        DestroySceneManager();
        for (int32_t slot = kOcclusionCullingSettingsSlot; slot < kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
        DestroySingleObject(data);
        // The back end is a member of the fixture, so the interface must not point at it once the
        // test ends.
        SetOcclusionCullingInterface(nullptr);
    }

    // A loaded scene whose settings name `asset` under GUID (guid, 2, 3, 4).
    OcclusionCullingSettings& AddScene(bool active, uint32_t guid, OcclusionCullingData* asset)
    {
        // Scenes keep their order of creation, and one test relies on finding its second scene at
        // index 1.
        Scene* scene = active ? GetSceneManager().CreateSceneAndActivate() : GetSceneManager().CreateScene();
        Object* object = scene->GetSettingsObject(kOcclusionCullingSettingsSlot);
        EXPECT_NE(object, nullptr);
        OcclusionCullingSettings& settings = *static_cast<OcclusionCullingSettings*>(object);
        settings.m_SceneGUID = GUID(guid, 2, 3, 4);
        settings.m_OcclusionCullingData = PPtr<OcclusionCullingData>(asset);
        return settings;
    }

    Renderer* AddRenderer(const char* name)
    {
        Renderer* r = rendertest::NewRendererObject<rendertest::TestStripRenderer>(name);
        r->GetGameObject().Activate();
        renderers.push_back(r);
        return r;
    }

    OcclusionPortal* AddPortal(const char* name, bool active)
    {
        GameObject* go = CreateGameObjectWithHideFlags(name, active, 0, "OcclusionPortal", nullptr);
        // The list holds the game object, because destroying that takes the portal component with
        // it.
        portalObjects.push_back(go);
        return go->QueryComponent<OcclusionPortal>();
    }

    static void Rebind()
    {
        // Flagging first forces a new binding even when nothing else is pending. A test that wants
        // to see whether some other action flags the change calls ApplyPendingChangesAndRebind
        // directly.
        GetRendererScene().FlagOcclusionDataChanged();
        GetRendererScene().ApplyPendingChangesAndRebind();
    }

    static bool PortalBit(int32_t portal)
    {
        // Also false when no bits are bound, so a false result alone does not tell closed from
        // unbound. Portal 33 would be bit 1 of word 1.
        const uint32_t* bits = GetRendererScene().GetPortalStates();
        return bits != nullptr && ((bits[portal >> 5] >> (portal & 31)) & 1u) != 0;
    }

    OcclusionCullingBackEnd backEnd;
    OcclusionCullingData* data = nullptr;
    std::vector<Renderer*> renderers;
    std::vector<GameObject*> portalObjects;
};
} // namespace

// Follows two bound scenes and one unlisted scene through binding, a portal change and the
// unloading of one scene. The static order must come from the entries' offsets, not from the order
// in which renderers were made.
TEST_F(OcclusionBindingTest, ScenesSharingTheDataBindAtTheirOffsetsAndOthersStayDynamic)
{
    // A takes renderers 0..2 and portal 0, and GUID 12 takes renderers 3..7 and portal 1. The
    // entry between them is empty and has no loaded scene, so it must not shift the others.
    const OcclusionScene entries[] = {Entry(0, 3, 0, 1, 10), Entry(3, 0, 1, 0, 11), Entry(3, 5, 1, 1, 12)};
    data->SetScenes(entries, 3);
    EXPECT_EQ(data->GetStaticRendererCount(), kStaticRenderers) << "3 + 0 + 5";

    // Made out of order, so the binding has to move them.
    Renderer* c0 = AddRenderer("C0");
    Renderer* b1 = AddRenderer("B1");
    Renderer* a2 = AddRenderer("A2");
    Renderer* a0 = AddRenderer("A0");
    Renderer* b0 = AddRenderer("B0");
    Renderer* a1 = AddRenderer("A1");
    OcclusionPortal* doorA = AddPortal("DoorA", true);
    OcclusionPortal* doorB = AddPortal("DoorB", true);
    // Closed before any binding exists, so bit 1 can only come out clear if the binding reads the
    // stored flag.
    doorB->SetOpen(false);

    OcclusionCullingSettings& a = AddScene(true, 10, data);
    a.m_StaticRenderers = {PPtr<Renderer>(a0), PPtr<Renderer>(a1), PPtr<Renderer>(a2)};
    a.m_Portals = {PPtr<OcclusionPortal>(doorA)};
    OcclusionCullingSettings& b = AddScene(false, 12, data);
    // Two renderers for a range of five: the static count must still be eight, with B's pair at 3
    // and 4.
    b.m_StaticRenderers = {PPtr<Renderer>(b0), PPtr<Renderer>(b1)};
    b.m_Portals = {PPtr<OcclusionPortal>(doorB)};
    // Listed under a GUID the data does not know (three words of four match).
    OcclusionCullingSettings& c = AddScene(false, 13, data);
    c.m_StaticRenderers = {PPtr<Renderer>(c0)};
    // Makes the GUID 12, 2, 3, 5, which differs from B's entry only in the last word. A comparison
    // that stopped early would bind C in B's range.
    c.m_SceneGUID.data[0] = 12;
    c.m_SceneGUID.data[3] = 5;

    Rebind();
    RendererScene& scene = GetRendererScene();
    ASSERT_TRUE(scene.HasOcclusionData());
    EXPECT_EQ(scene.GetStaticNodeCount(), kStaticRenderers);
    const std::vector<Renderer*> bound = SceneRenderers();
    EXPECT_EQ(std::vector<Renderer*>(bound.begin(), bound.begin() + 5), (std::vector<Renderer*>{a0, a1, a2, b0, b1}));
    EXPECT_EQ(scene.GetDynamicNodeCount(), 1u);
    EXPECT_EQ(scene.GetDynamicNodes()->renderer, static_cast<BaseRenderer*>(c0));
    EXPECT_EQ(doorA->GetPortalIndex(), 0);
    EXPECT_EQ(doorB->GetPortalIndex(), 1);
    EXPECT_TRUE(PortalBit(0));
    EXPECT_FALSE(PortalBit(1));
    // No rebind follows: a bound portal has to reach the renderer scene's bits by itself.
    doorB->SetOpen(true);
    EXPECT_TRUE(PortalBit(1));

    // Unloading B: its renderers go and its settings invalidate the binding; the next rebuild
    // keeps A where it was and placeholders in B's range.
    rendertest::DestroyRendererObject(b0);
    rendertest::DestroyRendererObject(b1);
    // Taken off the fixture's list so that TearDown does not destroy them a second time.
    renderers.erase(std::remove_if(renderers.begin(), renderers.end(), [&](Renderer* r) { return r == b0 || r == b1; }), renderers.end());
    Scene* sceneB = GetSceneManager().GetSceneAt(1);
    sceneB->DestroySettingsObjects();
    EXPECT_FALSE(scene.HasOcclusionData()) << "destroying a scene's settings drops the binding at once";
    // Called without flagging a change first, so the rebuild happens only if destroying the
    // settings asked for it.
    scene.ApplyPendingChangesAndRebind();
    EXPECT_EQ(scene.GetStaticNodeCount(), kStaticRenderers);
    const std::vector<Renderer*> rebound = SceneRenderers();
    EXPECT_EQ(std::vector<Renderer*>(rebound.begin(), rebound.begin() + 5), (std::vector<Renderer*>{a0, a1, a2, nullptr, nullptr}));
    EXPECT_EQ(doorB->GetPortalIndex(), -1) << "B's portal is no longer reached";
}

// Goes through a null reference, one that cannot be resolved and a good one. The first two must
// leave nothing bound, although the data itself has an entry for the scene.
TEST_F(OcclusionBindingTest, WithoutUsableDataEveryRendererIsDynamic)
{
    const OcclusionScene entries[] = {Entry(0, 3, 0, 1, 10)};
    data->SetScenes(entries, 1);
    Renderer* a0 = AddRenderer("A0");
    OcclusionCullingSettings& a = AddScene(true, 10, nullptr);
    a.m_StaticRenderers = {PPtr<Renderer>(a0)};
    EXPECT_FALSE(a.GameManagerQuery()) << "a zero reference";
    Rebind();
    EXPECT_FALSE(GetRendererScene().HasOcclusionData());
    EXPECT_EQ(GetRendererScene().GetStaticNodeCount(), 0u);

    a.m_OcclusionCullingData = PPtr<OcclusionCullingData>::FromInstanceID(987654321);
    EXPECT_FALSE(a.GameManagerQuery()) << "a reference nothing can load";
    Rebind();
    EXPECT_FALSE(GetRendererScene().HasOcclusionData());

    // Changes only the reference, which shows that the query looks at it afresh and keeps no
    // earlier failure.
    a.m_OcclusionCullingData = PPtr<OcclusionCullingData>(data);
    EXPECT_TRUE(a.GameManagerQuery());
}

// Feeds the binding ranges that do not fit the data. A bad range must be left out without spoiling
// the good ones, and errors must not pile up per scene.
TEST_F(OcclusionBindingTest, HostileRangesAreSkippedWithOneErrorAndLongListsStopAtTheTotal)
{
    // A's renderer index is negative; B's portals lie past the data's two; C lists more
    // renderers than its range and the total hold, and more portals than the data has.
    const OcclusionScene entries[] = {Entry(-2, 3, 0, 1, 10), Entry(0, 3, 2, 1, 12), Entry(3, 5, 1, 5, 13)};
    data->SetScenes(entries, 3);
    Renderer* a0 = AddRenderer("A0");
    OcclusionCullingSettings& a = AddScene(true, 10, data);
    a.m_StaticRenderers = {PPtr<Renderer>(a0)};
    OcclusionCullingSettings& b = AddScene(false, 12, data);
    OcclusionPortal* doorB = AddPortal("DoorB", true);
    b.m_Portals = {PPtr<OcclusionPortal>(doorB)};
    OcclusionCullingSettings& c = AddScene(false, 13, data);
    std::vector<Renderer*> many;
    // Seven renderers against a range of five, so the list is longer than both its range and the
    // room left in the total.
    for (int i = 0; i < 7; ++i)
        many.push_back(AddRenderer("C"));
    for (Renderer* r : many)
        c.m_StaticRenderers.push_back(PPtr<Renderer>(r));
    OcclusionPortal* doorC0 = AddPortal("DoorC0", true);
    OcclusionPortal* doorC1 = AddPortal("DoorC1", true);
    c.m_Portals = {PPtr<OcclusionPortal>(doorC0), PPtr<OcclusionPortal>(doorC1)};

    // Starts after the setup, so the count below covers only what the rebind logs.
    LogCapture log;
    Rebind();
    RendererScene& scene = GetRendererScene();
    ASSERT_TRUE(scene.HasOcclusionData());
    // T = 3 + 5 (A's entry is left out): C's first five fill 3..7, the last two stay dynamic.
    EXPECT_EQ(scene.GetStaticNodeCount(), kStaticRenderers);
    // Compared from index 3 on, because B lists no renderers for its slots 0..2.
    const std::vector<Renderer*> bound = SceneRenderers();
    EXPECT_EQ(std::vector<Renderer*>(bound.begin() + 3, bound.begin() + 8), std::vector<Renderer*>(many.begin(), many.begin() + 5));
    EXPECT_EQ(scene.GetDynamicNodeCount(), 3u) << "A's renderer and C's last two";
    // B's portal range (2 + 1) and C's (1 + 2) pass the two portals: neither binds.
    EXPECT_EQ(doorB->GetPortalIndex(), -1);
    EXPECT_EQ(doorC0->GetPortalIndex(), -1);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u) << "one for the renderer entry, one for the portal ranges\n" << log.All();
}

// Covers the two ways a portal leaves the active list. Deactivation must keep its index and open
// the view, while destruction must unlink it before the list is next walked.
TEST_F(OcclusionBindingTest, InactivePortalsStayOpenAndDestroyedOnesLeaveTheList)
{
    const OcclusionScene entries[] = {Entry(0, 8, 0, 2, 10)};
    data->SetScenes(entries, 1);
    OcclusionPortal* inactive = AddPortal("Inactive", false);
    // The flag is stored as closed, so each open bit seen below must come from the inactive game
    // object.
    inactive->SetOpen(false);
    EXPECT_EQ(inactive->GetPortalIndex(), -1) << "setting it before any binding only stores the flag";
    OcclusionPortal* doomed = AddPortal("Doomed", true);
    OcclusionCullingSettings& a = AddScene(true, 10, data);
    a.m_Portals = {PPtr<OcclusionPortal>(inactive), PPtr<OcclusionPortal>(doomed)};
    Rebind();
    ASSERT_EQ(inactive->GetPortalIndex(), 0);
    EXPECT_TRUE(PortalBit(0)) << "a portal on an inactive game object never blocks the view";
    EXPECT_FALSE(inactive->GetOpen());
    // From here on no rebind is made: activating and deactivating must update the bit themselves.
    inactive->GetGameObject().Activate();
    EXPECT_FALSE(PortalBit(0)) << "activating applies the stored flag";
    inactive->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_TRUE(PortalBit(0));
    EXPECT_FALSE(inactive->IsInActiveList());
    EXPECT_EQ(inactive->GetPortalIndex(), 0) << "deactivation keeps the index";

    // Destroyed while linked: dropping the binding walks the list and must not meet it.
    ASSERT_TRUE(doomed->IsInActiveList());
    // Fetched before the destruction, since the portal cannot be asked for its game object
    // afterwards.
    GameObject* go = &doomed->GetGameObject();
    portalObjects.erase(std::find(portalObjects.begin(), portalObjects.end(), go));
    DestroyObjectChecked(go, false);
    // The settings still name the destroyed portal in second place, so the rebind also has to cope
    // with a reference that no longer resolves.
    Rebind();
    EXPECT_EQ(inactive->GetPortalIndex(), 0);
}
