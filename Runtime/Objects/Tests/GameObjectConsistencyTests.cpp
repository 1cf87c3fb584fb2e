/*
 * Checks how a game object's consistency check repairs damaged component lists: several
 * Transforms, duplicate, null or foreign entries, and a Transform that is misplaced or absent. A
 * test builds ordinary objects, writes the damage straight into the lists and back links, runs the
 * check, then compares the resulting links and the logged messages. Scene membership goes through
 * hooks that the fixture replaces with a map for the length of a test. Game objects made as roots
 * are destroyed by the fixture, and their children go with them.
 */
#include "Runtime/Objects/GameObjectConsistency.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/SceneRootHooks.h"
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using namespace gotest;

namespace
{
const char* const kMergedText = "GameObject has multiple Transform components! Merged into single one.";
const char* const kPrefabText = "Prefab has multiple Transform components! Removing them automatically would not be safe.";

// Scene places recorded by the stand-in scene system below.
std::map<Transform*, Scene*>& ScenePlaces()
{
    static std::map<Transform*, Scene*> s_Places;
    return s_Places;
}
Scene* RecordedScene(Transform& t)
{
    // Uses find and not the index operator, so asking about an unknown Transform does not add an
    // entry for it; null means no scene.
    auto it = ScenePlaces().find(&t);
    return it != ScenePlaces().end() ? it->second : nullptr;
}
void ForgetScene(Transform& t)
{
    ScenePlaces().erase(&t);
}
void RecordRoot(Scene& scene, Transform& t)
{
    ScenePlaces()[&t] = &scene;
}
Scene* FakeScene(uintptr_t n)
{
    // The pointer is only an identity to compare and is not dereferenced here. Pass a non-zero
    // number, since 0 would give the null that means no scene.
    return reinterpret_cast<Scene*>(n * 64);
}

class GameObjectConsistencyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gotest::EnsureObjectModel();
        // Copied by value before the reference below is written through, so the teardown can put
        // the former hooks back.
        m_SavedHooks = GetSceneRootHooks();
        SceneRootHooks& hooks = GetSceneRootHooks();
        hooks.getScene = &RecordedScene;
        hooks.removeFromScene = &ForgetScene;
        hooks.addRootTransform = &RecordRoot;
        ScenePlaces().clear();
    }
    void TearDown() override
    {
        // The roots go while the recording hooks are still in place; restoring the hooks first
        // would send scene removals to the other set.
        for (GameObject* root : m_Roots)
            DestroyGameObjectHierarchy(root);
        GetSceneRootHooks() = m_SavedHooks;
        ScenePlaces().clear();
    }
    GameObject* MakeRoot(const char* name, std::initializer_list<Component*> components = {})
    {
        GameObject* go = NewGameObject(name, components);
        // From here on the fixture owns the root. A test that destroyed it as well would leave a
        // dangling pointer for the teardown.
        m_Roots.push_back(go);
        return go;
    }
    static GameObject* MakeChild(GameObject* parent, const char* name)
    {
        GameObject* go = NewGameObject(name);
        // A child is not registered for the teardown, because it is destroyed with its parent's
        // hierarchy.
        go->QueryTransform()->SetParent(parent->QueryTransform(), 0);
        return go;
    }
    // Lists the component as damaged data would: no check, no awake.
    static void ListRaw(GameObject* go, Component* c, bool linkBack = true)
    {
        // Passing null lists an entry without a component. With linkBack false the component's own
        // owner pointer stays as it was, which gives an entry that belongs elsewhere or to nobody.
        go->GetComponentContainerInternal().push_back(ComponentPair::FromComponent(c));
        if (linkBack && c != nullptr)
            c->SetGameObjectInternal(go);
    }

    std::vector<GameObject*> m_Roots;
    SceneRootHooks m_SavedHooks;
};
}

TEST_F(GameObjectConsistencyTest, ARectTransformTakesOverTheTransformsPlaceChildrenSceneAndPose)
{
    GameObject* go = MakeRoot("G");
    Transform* a = go->QueryTransform();
    // Position and scale differ from the defaults, so the assertions below can tell a pose that
    // was carried over from a fresh one.
    a->SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.7071068f, 0, 0.7071068f), Vector3f(2, 2, 2));
    GameObject* c1 = MakeChild(go, "C1");
    GameObject* c2 = MakeChild(go, "C2");
    ScenePlaces()[a] = FakeScene(1);
    // Taken before the merge because the merge destroys this Transform; afterwards the id can
    // still be looked up, while the pointer must not be used.
    InstanceID aId = a->GetInstanceID();
    RectTransform* b = NewObject<RectTransform>();
    ListRaw(go, b);

    LogCapture log;
    go->CheckConsistency();
    EXPECT_EQ(log.Count(kMergedText), 1u);
    ASSERT_EQ(go->GetComponentCount(), 1u);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), b);
    EXPECT_EQ(FindObjectInIdMap(aId), nullptr);
    ASSERT_EQ(b->GetChildrenCount(), 2u);
    EXPECT_EQ(&b->GetChild(0), c1->QueryTransform());
    EXPECT_EQ(&b->GetChild(1), c2->QueryTransform());
    EXPECT_EQ(c1->QueryTransform()->GetParent(), b);
    EXPECT_EQ(RecordedScene(*b), FakeScene(1));
    Vector3f position = b->GetLocalPosition();
    EXPECT_FLOAT_EQ(position.x, 1);
    EXPECT_FLOAT_EQ(position.z, 3);
    EXPECT_FLOAT_EQ(b->GetLocalScale().y, 2);
    // The anchored position must agree with the x and y that were carried over, 1 and 2.
    EXPECT_FLOAT_EQ(b->GetAnchoredPosition().x, 1);
    EXPECT_FLOAT_EQ(b->GetAnchoredPosition().y, 2);
    // Besides the parent pointers, the children must share the new Transform's hierarchy data.
    EXPECT_EQ(c2->QueryTransform()->GetTransformAccess().hierarchy, b->GetTransformAccess().hierarchy);
}

TEST_F(GameObjectConsistencyTest, APersistentGameObjectKeepsAllItsTransforms)
{
    GameObject* go = MakeRoot("G");
    Transform* a = go->QueryTransform();
    GameObject* child = MakeChild(go, "C");
    RectTransform* b = NewObject<RectTransform>();
    ListRaw(go, b);
    // Persistence is what stops the merge here: both Transforms stay and only the prefab message
    // is logged.
    go->SetIsPersistent(true);

    LogCapture log;
    go->CheckConsistency();
    // Cleared before the assertions, as a failing ASSERT returns at once and would leave the root
    // persistent for the teardown.
    go->SetIsPersistent(false);
    EXPECT_EQ(log.Count(kPrefabText), 1u);
    EXPECT_EQ(log.Count(kMergedText), 0u);
    ASSERT_EQ(go->GetComponentCount(), 2u);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), a);
    EXPECT_EQ(child->QueryTransform()->GetParent(), a);
    // Undoes the damage by hand, list entry and back link both, so the extra Transform can be
    // destroyed alone and the root's teardown does not meet it.
    go->GetComponentContainerInternal().pop_back();
    b->SetGameObjectInternal(nullptr);
    DestroySingleObject(b);
}

TEST_F(GameObjectConsistencyTest, DuplicateEntriesLeaveOnceEach)
{
    EventComponent* r = NewObject<EventComponent>();
    GameObject* go = MakeRoot("G", {r});
    ListRaw(go, r);

    LogCapture log;
    go->CheckConsistency();
    EXPECT_EQ(log.Count("Object GameObject (named 'G') has multiple entries of the same EventComponent component. Removing it!"), 1u);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    // The list was Transform, component, component; the Transform and one entry of the component
    // remain.
    ASSERT_EQ(go->GetComponentCount(), 2u);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), r);
}

TEST_F(GameObjectConsistencyTest, EntriesThatCannotBeLoadedOrBelongElsewhereLeaveTheList)
{
    GameObject* other = MakeRoot("Other");
    EventComponent* foreign = NewObject<EventComponent>();
    ListRaw(other, foreign);
    EventComponent* broken = NewObject<EventComponent>();
    GameObject* go = MakeRoot("G");
    // Three kinds of bad entry: no component at all, a component owned by another game object, and
    // one without an owner. The first two are removed, while the third is adopted by having its
    // back link set.
    ListRaw(go, nullptr);
    ListRaw(go, foreign, false);
    ListRaw(go, broken, false);

    LogCapture log;
    go->CheckConsistency();
    EXPECT_EQ(log.Count("Component could not be loaded when loading game object. Cleaning up!"), 1u);
    EXPECT_EQ(log.Count("Failed to load component (EventComponent)! Removing it!"), 1u);
    EXPECT_EQ(log.Count("Component (EventComponent) has a broken GameObject reference. Fixing!"), 1u);
    ASSERT_EQ(go->GetComponentCount(), 2u);
    EXPECT_EQ(go->GetComponentPtrAtIndex(1), broken);
    EXPECT_EQ(broken->GetGameObjectPtr(), go);
    // The foreign component stays with its own game object, hidden.
    EXPECT_EQ(foreign->GetGameObjectPtr(), other);
    EXPECT_EQ(foreign->GetHideFlags(), 61u);
}

TEST_F(GameObjectConsistencyTest, TheTransformMovesToTheFrontOrIsAdded)
{
    EventComponent* r = NewObject<EventComponent>();
    GameObject* go = MakeRoot("G", {r});
    Transform* a = go->QueryTransform();
    // Moves the Transform from the front to the end, so the list becomes component, Transform.
    // Putting it back must not log an error.
    go->GetComponentContainerInternal().erase(go->GetComponentContainerInternal().begin());
    ListRaw(go, a);
    {
        LogCapture log;
        go->CheckConsistency();
        EXPECT_EQ(log.CountOfType(kLogTypeError), 0u);
        ASSERT_EQ(go->GetComponentCount(), 2u);
        EXPECT_EQ(go->GetComponentPtrAtIndex(0), a);
        EXPECT_EQ(go->GetComponentPtrAtIndex(1), r);
    }

    // Made with NewObject instead of the helper, so its component list starts empty, without even
    // a Transform.
    GameObject* empty = NewObject<GameObject>();
    m_Roots.push_back(empty);
    LogCapture log;
    empty->CheckConsistency();
    EXPECT_EQ(log.Count("Transform component could not be found on game object. Adding one!"), 1u);
    EXPECT_EQ(log.Count(kMergedText), 0u);
    ASSERT_EQ(empty->GetComponentCount(), 1u);
    EXPECT_EQ(empty->GetComponentTypeAtIndex(0), Transform::GetTypeStatic());
}

TEST_F(GameObjectConsistencyTest, PlainTransformsMergeIntoTheFirstWhichKeepsItsPose)
{
    GameObject* go = MakeRoot("G");
    Transform* a = go->QueryTransform();
    a->SetLocalPosition(Vector3f(5, 0, 0));
    Transform* b = NewObject<Transform>();
    Transform* c = NewObject<Transform>();
    // A position unlike the survivor's: had the merge copied the pose, x would read 9 instead of
    // 5. This differs from the RectTransform case, where the newcomer survives and takes the pose
    // over.
    b->SetLocalPosition(Vector3f(9, 9, 9));
    ListRaw(go, b);
    ListRaw(go, c);
    GameObject* underB = NewGameObject("UnderB");
    // Not registered as a root, since the merge moves it below the surviving Transform and it is
    // then destroyed with that hierarchy.
    underB->QueryTransform()->SetParent(b, 0);

    LogCapture log;
    go->CheckConsistency();
    EXPECT_EQ(log.Count(kMergedText), 1u);
    ASSERT_EQ(go->GetComponentCount(), 1u);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), a);
    EXPECT_FLOAT_EQ(a->GetLocalPosition().x, 5);
    EXPECT_EQ(underB->QueryTransform()->GetParent(), a);
}

TEST_F(GameObjectConsistencyTest, MergingTransformsLinkedToEachOtherEndsWithARoot)
{
    // Damaged data: the survivor is listed as a child of the one that leaves, and the reverse.
    for (bool survivorIsChild : {true, false})
    {
        GameObject* go = MakeRoot("G");
        Transform* from = go->QueryTransform();
        Transform* to = NewObject<Transform>();
        Transform& parent = survivorIsChild ? *from : *to;
        Transform& child = survivorIsChild ? *to : *from;
        // The hierarchy data is released before the child list and the parent pointer are written
        // directly.
        parent.ReleaseHierarchyWithWriteBack();
        parent.GetChildrenInternal().push_back(&child);
        child.SetParentInternal(&parent);
        // Called without the consistency check, so the game object's component list is not
        // involved. The survivor was never listed there and is destroyed by hand below, while the
        // other Transform stays with the root.
        MergeTransformInto(*from, *to, false);
        EXPECT_EQ(to->GetParent(), nullptr) << survivorIsChild;
        EXPECT_EQ(to->GetChildrenCount(), 0u) << survivorIsChild;
        // A remaining link between the two would make the root something other than the survivor
        // itself.
        EXPECT_EQ(&to->GetRoot(), to);
        EXPECT_EQ(from->GetParent(), nullptr);
        DestroySingleObject(to);
    }
}

namespace
{
// Links `child` under `parent` as damaged data would: both ends, no block, no checks.
void LinkRaw(Transform& parent, Transform& child)
{
    parent.ReleaseHierarchyWithWriteBack();
    child.ReleaseHierarchyWithWriteBack();
    parent.GetChildrenInternal().push_back(&child);
    child.SetParentInternal(&parent);
}
}

// A game object's second Transform linked to its first, either way round. Run in a child process
// under a time limit: the merge once went round the linked tree for ever.
TEST_F(GameObjectConsistencyTest, MergingAGameObjectsParentLinkedTransformsKeepsTheirChildrenQuietly)
{
    for (bool leavingIsChild : {true, false})
    {
        SCOPED_TRACE(leavingIsChild ? "the leaving Transform is the child" : "the staying Transform is the child");
        ChildResult result = RunInChild([&]() -> int {
            // An endless merge is ended by the alarm signal after 30 seconds, so it shows up as a
            // non-zero signal in the result instead of hanging the test run.
            alarm(30);
            GameObject* go = MakeRoot("G");
            Transform* staying = go->QueryTransform();
            Transform* leaving = NewObject<Transform>();
            ListRaw(go, leaving);
            GameObject* underStaying = MakeChild(go, "UnderStaying");
            GameObject* underLeaving = NewGameObject("UnderLeaving");
            underLeaving->QueryTransform()->SetParent(leaving, 0);
            // Activated while the links are still sound, so that the merge has to deal with active
            // objects.
            for (GameObject* g : {go, underStaying, underLeaving})
                g->Activate();
            // Confirms the starting state. Each check has its own code, so the exit code tells
            // which one failed.
            CHILD_CHECK_CODE(go->IsActive() && underStaying->IsActive() && underLeaving->IsActive(), 1);
            if (leavingIsChild)
                LinkRaw(*staying, *leaving);
            else
                LinkRaw(*leaving, *staying);

            LogCapture log;
            go->CheckConsistency();
            CHILD_CHECK_CODE(log.Count(kMergedText) == 1, 2);
            // The merge must not switch a game object on or off while it is already in the middle
            // of such a change.
            CHILD_CHECK_CODE(!log.Contains("is already being activated or deactivated"), 3);
            CHILD_CHECK_CODE(go->GetComponentCount() == 1 && go->GetComponentPtrAtIndex(0) == staying, 4);
            // The two children are the one from each Transform; neither Transform may remain in
            // the other's child list.
            CHILD_CHECK_CODE(staying->GetParent() == nullptr && staying->GetChildrenCount() == 2, 5);
            CHILD_CHECK_CODE(underStaying->QueryTransform()->GetParent() == staying, 6);
            CHILD_CHECK_CODE(underLeaving->QueryTransform()->GetParent() == staying, 7);
            CHILD_CHECK_CODE(go->IsActive() && underLeaving->IsActive(), 8);
            return 0;
        });
        EXPECT_EQ(result.signal, 0) << result.output;
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }
}

// The Transform under one root leaves for the RectTransform under another: the root it leaves
// is switched off around the merge, and it and its other children must come back on.
TEST_F(GameObjectConsistencyTest, AMergeAcrossTwoRootsLeavesBothRootsActive)
{
    GameObject* r1 = MakeRoot("R1");
    GameObject* r2 = MakeRoot("R2");
    GameObject* other = MakeChild(r1, "OtherChildOfR1");
    GameObject* go = MakeChild(r1, "G");
    RectTransform* rect = NewObject<RectTransform>();
    for (GameObject* g : {r1, r2, other, go})
        g->Activate();
    ASSERT_TRUE(other->IsActive() && go->IsActive());
    ListRaw(go, rect);
    // The game object now hangs in two places: its Transform under R1 and its RectTransform under
    // R2. The RectTransform survives, so the game object ends up below R2.
    LinkRaw(*r2->QueryTransform(), *rect);

    LogCapture log;
    go->CheckConsistency();
    EXPECT_EQ(log.Count(kMergedText), 1u);
    ASSERT_EQ(go->GetComponentCount(), 1u);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), rect);
    EXPECT_EQ(rect->GetParent(), r2->QueryTransform());
    // Checks the root's own flag apart from its resulting state, so a root left switched off is
    // told from one that is inactive for another reason.
    EXPECT_TRUE(r1->IsSelfActive());
    EXPECT_TRUE(r1->IsActive());
    // This child takes no part in the merge and could only have gone off along with R1.
    EXPECT_TRUE(other->IsActive());
    EXPECT_TRUE(r2->IsActive());
    EXPECT_TRUE(go->IsActive());
}
