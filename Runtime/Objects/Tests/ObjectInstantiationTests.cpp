/*
 * Checks how objects are copied: one object alone, or a game object with its whole subtree. The
 * fixture builds a small tree whose links point inside it, back to its root and outside it, so a
 * copy shows which references were redirected. The tests then look at names, awakening, placement,
 * parents and failures. Copies that are roots join the fixture's list and are destroyed at
 * tear-down; those under a parent go with that parent, and the remaining ones are destroyed by the
 * test that made them.
 */
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/CloneRemapTable.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ObjectInstantiation.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/Transfer.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace gotest;

namespace clonetest
{
// Refers to a game object and to any other object; records how and where it was awakened.
class LinkHolder : public Component
{
    DECLARE_OBJECT_CLASS(LinkHolder, Component)
public:
    using Super::Super;
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Super::AwakeFromLoad(mode);
        awakeMode = mode;
        // A component can be awakened without a game object, as in the test that copies a loose
        // one, so both steps may yield null.
        Transform* t = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
        if (t != nullptr)
            awakePosition = t->GetPosition();
    }
    // Held as a PPtr like the asset below, so that copying can redirect it to the copy of the
    // object it names.
    PPtr<GameObject> target;
    PPtr<Object> asset;
    int32_t value = 0;
    // Stays -1 until the object is awakened, which lets a test see that a copy exists but has not
    // been awakened yet.
    int32_t awakeMode = -1;
    Vector3f awakePosition = Vector3f(0, 0, 0);
};
// A copy receives the fields listed here. The awake records are left out on purpose, so a copy
// starts with -1 and shows its own awakening, not that of its source.
template<class TransferFunction>
void LinkHolder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(target);
    TRANSFER(asset);
    TRANSFER(value);
}
// The id must differ from those of the other test classes; the next class takes the following
// number.
IMPLEMENT_OBJECT_CLASS(LinkHolder, {.persistentTypeID = kFirstTestPersistentTypeID + 1602})
IMPLEMENT_TRANSFERS(LinkHolder)

// Its factory is taken away by the test that needs a class that cannot be produced.
class UnproducibleComponent : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(UnproducibleComponent, Component)
public:
    using Super::Super;
};
IMPLEMENT_OBJECT_CLASS(UnproducibleComponent, {.persistentTypeID = kFirstTestPersistentTypeID + 1603})
}

using namespace clonetest;

namespace
{
// Compares each axis with a strict limit of 1e-4, so rounding passes and a NaN fails.
bool Near(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

// Accepts null because tests hand over a result before they check it.
GameObject* GameObjectOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->Is<GameObject>())
        return static_cast<GameObject*>(object);
    // Whatever is not a game object is taken to be a component without a check, so a TextAsset
    // must not be passed in.
    return static_cast<Component*>(object)->GetGameObjectPtr();
}

// Meant for comparing a count before and after an operation; the absolute number depends on what
// else is alive.
size_t LiveObjectCount()
{
    dynamic_array<Object*, 16> all;
    Object::FindObjectsOfType(Object::GetTypeStatic(), all);
    return all.size();
}

class ObjectInstantiationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gotest::EnsureObjectModel();
        asset = NewObject<TextAsset>();
        asset->SetName("Asset");
        outside = MakeRoot("Outside");

        // Enemy (at 1,0,0) with Gun (and Barrel below it) and Shield.
        enemyLink = NewObject<LinkHolder>();
        enemy = MakeRoot("Enemy", {enemyLink});
        // Moves the root off the origin so that local and world positions of its children differ.
        enemy->QueryTransform()->SetLocalPosition(Vector3f(1, 0, 0));
        gun = MakeChild(enemy, "Gun");
        barrelLink = NewObject<LinkHolder>();
        barrel = MakeChild(gun, "Barrel", {barrelLink});
        shield = MakeChild(enemy, "Shield");
        // This link stays inside the tree, while the asset below lies outside it: one must be
        // redirected in a copy, the other kept.
        enemyLink->target = shield;
        enemyLink->asset = asset;
        enemyLink->value = 42;
        // The opposite mix: the target lies outside the tree, and the asset points back up to the
        // root.
        barrelLink->target = outside;
        barrelLink->asset = enemy;
        enemy->SetActive(true);
    }
    void TearDown() override
    {
        // Goes backwards, so copies added by a test are destroyed before the objects they were
        // made from.
        for (size_t i = m_Roots.size(); i-- > 0;)
            if (m_Roots[i] != nullptr)
                DestroyGameObjectHierarchy(m_Roots[i]);
        // Comes last, because the links in the tree and its copies refer to the asset.
        DestroySingleObject(asset);
    }
    GameObject* MakeRoot(const char* name, std::initializer_list<Component*> components = {})
    {
        GameObject* go = NewGameObject(name, components);
        m_Roots.push_back(go);
        return go;
    }
    // Children are not put in the list: destroying the root's hierarchy takes them along, and an
    // entry would destroy them twice.
    static GameObject* MakeChild(GameObject* parent, const char* name, std::initializer_list<Component*> components = {})
    {
        GameObject* go = NewGameObject(name, components);
        go->QueryTransform()->SetParent(parent->QueryTransform(), 0);
        return go;
    }
    // Clones that are roots are destroyed with the others.
    void Keep(Object* clone)
    {
        GameObject* go = GameObjectOf(clone);
        // A copy under a parent is skipped, since its parent's root destroys it. A component
        // without a game object is not kept either, so the test must destroy it.
        if (go != nullptr && go->QueryTransform()->GetParent() == nullptr)
            m_Roots.push_back(go);
    }
    // Searches at any depth, so Barrel is found from the root although it sits below Gun.
    static GameObject* ChildNamed(GameObject* go, const char* name)
    {
        Transform* t = go->QueryTransform()->FindDescendantByName(name);
        return t != nullptr ? t->GetGameObjectPtr() : nullptr;
    }

    TextAsset* asset = nullptr;
    GameObject* outside = nullptr;
    GameObject* enemy = nullptr;
    GameObject* gun = nullptr;
    GameObject* barrel = nullptr;
    GameObject* shield = nullptr;
    LinkHolder* enemyLink = nullptr;
    LinkHolder* barrelLink = nullptr;
    std::vector<GameObject*> m_Roots;
};
}

TEST_F(ObjectInstantiationTest, ACopyRefersToCopiesInsideItsSubtreeAndToTheSameObjectsOutside)
{
    Object* result = InstantiateSingle(*enemy, Vector3f(5, 5, 5), Quaternionf::Identity());
    Keep(result);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->Is<GameObject>());
    GameObject* copy = static_cast<GameObject*>(result);
    EXPECT_STREQ(copy->GetName(), "Enemy(Clone)");
    GameObject* copiedShield = ChildNamed(copy, "Shield");
    GameObject* copiedBarrel = ChildNamed(copy, "Barrel");
    ASSERT_NE(copiedShield, nullptr);
    ASSERT_NE(copiedBarrel, nullptr);
    EXPECT_NE(copiedShield, shield);
    // Only the root of a copy gets the suffix; its descendants keep their names.
    EXPECT_STREQ(ChildNamed(copy, "Gun")->GetName(), "Gun");
    EXPECT_EQ(copiedBarrel->QueryTransform()->GetParent()->GetGameObjectPtr(), ChildNamed(copy, "Gun"));

    LinkHolder* link = copy->QueryComponent<LinkHolder>();
    ASSERT_NE(link, nullptr);
    EXPECT_NE(link, enemyLink);
    // Inside the tree, so the link now names the copied Shield. The asset below is outside and
    // stays the same object.
    EXPECT_EQ(link->target.Get(), copiedShield);
    EXPECT_EQ(link->asset.Get(), asset);
    EXPECT_EQ(link->value, 42);
    LinkHolder* copiedBarrelLink = copiedBarrel->QueryComponent<LinkHolder>();
    EXPECT_EQ(copiedBarrelLink->target.Get(), outside);
    // The link back to the root leads to the copied root, so redirecting works upwards as well as
    // downwards.
    EXPECT_EQ(copiedBarrelLink->asset.Get(), copy);

    // Awakened as created objects before being placed.
    EXPECT_EQ(link->awakeMode, kInstantiateOrCreateFromCodeAwakeFromLoad);
    // The source's position at that moment: the move to (5, 5, 5) comes after awakening, so code
    // that reads its position while awakening sees the old place.
    EXPECT_TRUE(Near(link->awakePosition, Vector3f(1, 0, 0)));
    EXPECT_TRUE(Near(copy->QueryTransform()->GetPosition(), Vector3f(5, 5, 5)));
    EXPECT_TRUE(copy->IsActive());

    // The source is unchanged.
    EXPECT_EQ(enemy->QueryTransform()->GetChildrenCount(), 2u);
    EXPECT_EQ(enemyLink->target.Get(), shield);
    EXPECT_STREQ(enemy->GetName(), "Enemy");

    Object* again = CloneSingle(*copy);
    Keep(again);
    ASSERT_NE(again, nullptr);
    // The suffix is added without looking for an existing one.
    EXPECT_STREQ(again->GetName(), "Enemy(Clone)(Clone)");
}

TEST_F(ObjectInstantiationTest, CopyingAComponentCopiesItsGameObjectsSubtree)
{
    Object* result = CloneSingle(*enemyLink);
    Keep(result);
    ASSERT_NE(result, nullptr);
    // The caller gets back the copy of the component that was passed in, not the game object that
    // was copied with it.
    ASSERT_TRUE(result->Is<LinkHolder>());
    GameObject* copy = GameObjectOf(result);
    EXPECT_NE(copy, enemy);
    EXPECT_STREQ(copy->GetName(), "Enemy(Clone)");
    EXPECT_EQ(copy->QueryTransform()->GetChildrenCount(), 2u);
    // A root copy keeps the source root's local values.
    EXPECT_TRUE(Near(copy->QueryTransform()->GetLocalPosition(), Vector3f(1, 0, 0)));
}

TEST_F(ObjectInstantiationTest, AnObjectOutsideTheHierarchyIsCopiedAlone)
{
    asset->SetScript(core::string("abc"));
    Object* result = CloneSingle(*asset);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->Is<TextAsset>());
    EXPECT_STREQ(result->GetName(), "Asset(Clone)");
    EXPECT_STREQ(static_cast<TextAsset*>(result)->GetScript().c_str(), "abc");
    // Destroyed here and not handed to Keep, which would treat the asset as a component.
    DestroySingleObject(result);
}

TEST_F(ObjectInstantiationTest, ACopyUnderAParentIsItsLastChildInLocalOrWorldTerms)
{
    GameObject* holder = MakeRoot("Holder");
    GameObject* first = MakeChild(holder, "First");
    Transform* parent = holder->QueryTransform();
    parent->SetLocalPosition(Vector3f(10, 0, 0));
    // The first copy stays in place during the second round, so being last is also checked with a
    // sibling copy present.
    for (bool worldStays : {false, true})
    {
        Object* result = CloneSingleWithParent(*gun, *parent, worldStays);
        ASSERT_NE(result, nullptr);
        Transform* t = static_cast<GameObject*>(result)->QueryTransform();
        EXPECT_EQ(t->GetParent(), parent);
        EXPECT_EQ(&parent->GetChild(parent->GetChildrenCount() - 1), t);
        EXPECT_EQ(&parent->GetChild(0), first->QueryTransform());
        EXPECT_STREQ(t->GetChild(0).GetGameObject().GetName(), "Barrel");
        // Gun's local position is zero, so in local terms the copy lands on the holder at (10, 0,
        // 0). If the world position stays, it keeps Gun's place at (1, 0, 0).
        Vector3f expected = worldStays ? gun->QueryTransform()->GetPosition() : Vector3f(10, 0, 0);
        EXPECT_TRUE(Near(t->GetPosition(), expected)) << worldStays;
    }
    // Holder and First, plus two copies of Gun with its Barrel: 2 + 2 * 2 = 6.
    EXPECT_EQ(parent->GetHierarchyCount(), 6);
}

TEST_F(ObjectInstantiationTest, CopyingAChildUnderItsOwnParentGrowsTheSharedBlock)
{
    Transform* root = enemy->QueryTransform();
    // Leaves room for exactly the four transforms of the tree, so the two added by the copy cannot
    // fit and the block has to grow.
    root->RebuildHierarchy();
    uint32_t capacity = uint32_t(root->GetHierarchyCapacity());
    ASSERT_EQ(capacity, 4u);
    gun->QueryTransform()->SetLocalPosition(Vector3f(0, 2, 0));

    // Source and destination lie in the same block, so growing it must not disturb the values
    // still to be read from Gun.
    Object* result = CloneSingleWithParent(*gun, *root, false);
    ASSERT_NE(result, nullptr);
    GameObject* copy = static_cast<GameObject*>(result);
    EXPECT_STREQ(copy->GetName(), "Gun(Clone)");
    EXPECT_GT(uint32_t(root->GetHierarchyCapacity()), capacity);
    ASSERT_EQ(root->GetChildrenCount(), 3u);
    EXPECT_EQ(&root->GetChild(2), copy->QueryTransform());
    EXPECT_EQ(root->GetHierarchyCount(), 6);
    // Enemy at (1, 0, 0) plus Gun's own (0, 2, 0). Barrel adds nothing, so its copy has the same
    // position.
    EXPECT_TRUE(Near(copy->QueryTransform()->GetPosition(), Vector3f(1, 2, 0)));
    Transform& copiedBarrel = copy->QueryTransform()->GetChild(0);
    EXPECT_TRUE(Near(copiedBarrel.GetPosition(), Vector3f(1, 2, 0)));
    EXPECT_EQ(copiedBarrel.GetParent(), copy->QueryTransform());

    // The source keeps its place, its children and its values.
    EXPECT_EQ(&root->GetChild(0), gun->QueryTransform());
    EXPECT_EQ(&gun->QueryTransform()->GetChild(0), barrel->QueryTransform());
    EXPECT_TRUE(Near(barrel->QueryTransform()->GetPosition(), Vector3f(1, 2, 0)));
    // Both must point to the one grown block; a pointer left on the old block in the source would
    // fail here.
    EXPECT_EQ(gun->QueryTransform()->GetTransformAccess().hierarchy, copy->QueryTransform()->GetTransformAccess().hierarchy);
}

TEST_F(ObjectInstantiationTest, AParentBeingDestroyedIsRefusedOnce)
{
    GameObject* dying = MakeRoot("Dying");
    // Marks the object as being destroyed but leaves it alive, so it can still be passed as a
    // parent and is destroyed at tear-down.
    dying->WillDestroyGameObject();
    LogCapture log;
    Object* result = InstantiateSingleWithParent(*gun, *dying->QueryTransform(), Vector3f(0, 0, 3), Quaternionf::Identity());
    Keep(result);
    EXPECT_EQ(log.Count("Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent."), 1u);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(static_cast<GameObject*>(result)->QueryTransform()->GetParent(), nullptr);
    // Without the parent, the given position holds in world terms.
    EXPECT_TRUE(Near(static_cast<GameObject*>(result)->QueryTransform()->GetPosition(), Vector3f(0, 0, 3)));
}

TEST_F(ObjectInstantiationTest, AClassThatCannotBeProducedLeavesNothingBehind)
{
    UnproducibleComponent* odd = NewObject<UnproducibleComponent>();
    // Put on the deepest object, so the failure happens below the root.
    barrel->AppendComponent(odd);
    ObjectFactory factory = UnproducibleComponent::ms_Type.factory;
    // Taken away only after the source component was made, as NewObject needs a class that can be
    // produced.
    UnproducibleComponent::ms_Type.factory = nullptr;
    LogCapture log;
    size_t objects = LiveObjectCount();
    // Both baselines are taken after the set-up of this test, so its own objects and the log
    // capture are already counted.
    size_t memory = GetMemoryManager().GetTotalAllocatedMemory();
    Object* result = InstantiateSingle(*enemy, Vector3f(0, 0, 0), Quaternionf::Identity());
    // Not fatal: leaving early would skip the line that restores the factory, and later tests
    // would find the class without one.
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(LiveObjectCount(), objects);
    EXPECT_EQ(GetMemoryManager().GetTotalAllocatedMemory(), memory);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    UnproducibleComponent::ms_Type.factory = factory;
    EXPECT_EQ(enemy->QueryTransform()->GetHierarchyCount(), 4);
}

TEST_F(ObjectInstantiationTest, AGameObjectWithoutTransformCannotBeCopied)
{
    // Made directly, since MakeRoot would give it a transform. It is therefore not in the list and
    // is destroyed at the end of the test.
    GameObject* bare = NewObject<GameObject>();
    bare->SetName("Bare");
    LogCapture log;
    size_t objects = LiveObjectCount();
    EXPECT_EQ(CloneSingle(*bare), nullptr);
    EXPECT_EQ(LiveObjectCount(), objects);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    DestroySingleObject(bare);
}

namespace
{
// The hook is a plain function with no user data, so the pairs are kept in a variable that the
// test clears first.
std::vector<std::pair<Object*, Object*>> s_PreparedScripts;
void RecordPreparedScript(Object& clone, Object& source)
{
    s_PreparedScripts.push_back(std::make_pair(&clone, &source));
}
}

TEST_F(ObjectInstantiationTest, ScriptCopiesArePreparedFromTheirSource)
{
    TestScriptBehaviour* script = NewObject<TestScriptBehaviour>();
    gun->AppendComponent(script);
    s_PreparedScripts.clear();
    ScriptingHooks saved = GetScriptingHooks();
    GetScriptingHooks().prepareClonedScript = &RecordPreparedScript;
    Object* result = CloneSingle(*gun);
    // Restored before the first fatal check, so a failure cannot leave the recording hook in place
    // for other tests.
    GetScriptingHooks() = saved;
    Keep(result);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(s_PreparedScripts.size(), 1u);
    EXPECT_EQ(s_PreparedScripts[0].second, script);
    EXPECT_EQ(s_PreparedScripts[0].first, static_cast<GameObject*>(result)->QueryComponent<TestScriptBehaviour>());
}

TEST(CloneRemapTable, RemapsCopiedIdsAndPassesTheRestThrough)
{
    CloneRemapTable table;
    table.Append(-20, -40);
    table.Append(6, -42);
    table.Append(-12, -44);
    // Entries are appended as -20, 6, -12 and end up as -20, -12, 6. Lookups come after this call.
    table.Sort();
    EXPECT_EQ(table[0].source, -20);
    CloneRemapFunctor functor(table);
    EXPECT_EQ(functor(6, 0), -42);
    EXPECT_EQ(functor(-12, 0), -44);
    EXPECT_EQ(functor(0, 0), 0);
    // The functor returns an id it does not know unchanged, so links to objects outside the copy
    // survive. FindClone returns 0 for the same id, which tells the caller that there is no copy.
    EXPECT_EQ(functor(8, 0), 8);
    EXPECT_EQ(table.FindClone(8), 0);
}

TEST_F(ObjectInstantiationTest, TheTwoStageFormNamesFirstAndAwakensAndPlacesLater)
{
    CloneRemapTable table;
    // The first stage fills the table and the second reads it, so the same table must be passed to
    // both.
    Object* result = CloneAndName(*enemy, table);
    Keep(result);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result->GetName(), "Enemy(Clone)");
    LinkHolder* link = static_cast<GameObject*>(result)->QueryComponent<LinkHolder>();
    // Links already point to the copies at this stage, although nothing has been awakened.
    EXPECT_EQ(link->awakeMode, -1);
    EXPECT_EQ(link->target.Get(), ChildNamed(static_cast<GameObject*>(result), "Shield"));

    AwakeClonesAndPlace(result, table, Vector3f(0, 7, 0), Quaternionf::Identity());
    EXPECT_EQ(link->awakeMode, kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_TRUE(Near(static_cast<GameObject*>(result)->QueryTransform()->GetPosition(), Vector3f(0, 7, 0)));
}

TEST_F(ObjectInstantiationTest, AComponentWithoutGameObjectIsCopiedAlone)
{
    LinkHolder* loose = NewObject<LinkHolder>();
    loose->target = enemy;
    loose->value = 9;
    size_t objects = LiveObjectCount();
    Object* result = CloneSingle(*loose);
    ASSERT_NE(result, nullptr);
    // Exactly one more: the game object that the component refers to is not copied along with it.
    EXPECT_EQ(LiveObjectCount(), objects + 1);
    LinkHolder* copy = static_cast<LinkHolder*>(result);
    EXPECT_EQ(copy->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(copy->target.Get(), enemy);
    EXPECT_EQ(copy->value, 9);
    DestroySingleObject(copy);
    DestroySingleObject(loose);
}

TEST_F(ObjectInstantiationTest, ARectangleCopiedInWorldSpaceKeepsItsPivotPlaceAndSize)
{
    // Builds the object by hand because NewGameObject would give it an ordinary transform. Only
    // rectangles without a parent go into the list.
    auto makeRect = [this](const char* name, RectTransform* parent) {
        GameObject* go = NewObject<GameObject>();
        go->SetName(name);
        RectTransform* rect = NewObject<RectTransform>();
        go->AppendComponent(rect);
        go->Activate();
        if (parent != nullptr)
            rect->SetParent(parent, 0);
        else
            m_Roots.push_back(go);
        return rect;
    };
    RectTransform* canvasA = makeRect("A", nullptr);
    canvasA->SetSizeDelta(Vector2f(400, 300));
    RectTransform* canvasB = makeRect("B", nullptr);
    canvasB->SetSizeDelta(Vector2f(200, 100));
    // An offset second canvas, so that copying the local values unchanged would put the copy in
    // the wrong place.
    canvasB->SetLocalPosition(Vector3f(50, -20, 0));
    RectTransform* panel = makeRect("Panel", canvasA);
    panel->SetAnchorMin(Vector2f(0, 0));
    panel->SetAnchorMax(Vector2f(1, 1));
    // With anchors at both ends the size is the parent's plus this delta: 400 - 20 = 380 by 300 -
    // 10 = 290. The same delta under the smaller canvas would give 180 by 90, so keeping the size
    // takes new values.
    panel->SetSizeDelta(Vector2f(-20, -10));
    panel->SetAnchoredPosition(Vector2f(7, 3));

    Object* result = CloneSingleWithParent(panel->GetGameObject(), *canvasB, true);
    ASSERT_NE(result, nullptr);
    RectTransform* copy = static_cast<RectTransform*>(static_cast<GameObject*>(result)->QueryTransform());
    ASSERT_TRUE(copy->Is<RectTransform>());
    EXPECT_EQ(copy->GetParent(), canvasB);
    EXPECT_TRUE(Near(copy->GetPosition(), panel->GetPosition()));
    EXPECT_NEAR(copy->GetRect().width, panel->GetRect().width, 1e-3f);
    EXPECT_NEAR(copy->GetRect().height, panel->GetRect().height, 1e-3f);
}
