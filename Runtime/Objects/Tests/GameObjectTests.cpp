/*
 * Checks that a game object's active state, tag, layer, component list, message mask and transform
 * links stay consistent when one of them changes. The fixture builds small hierarchies, remembers
 * their roots and destroys each with its subtree after the test. Test components write what they
 * are told into one shared event log, which a test usually clears after its setup and then
 * compares with the calls it expects. Refused operations are checked through captured log entries,
 * and membership in the active lists by walking the game object manager's own nodes.
 */
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>

using namespace gotest;

namespace
{
class GameObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gotest::EnsureObjectModel();
        // The event log outlives a test, so entries left by an earlier one would spoil the exact
        // comparisons and counts.
        Events().clear();
    }
    void TearDown() override
    {
        // Only roots belong in this list. A child recorded as well would be destroyed a second
        // time after its parent's subtree had gone.
        for (GameObject* root : m_Roots)
            DestroyGameObjectHierarchy(root);
    }

    // A game object with a Transform and the components, destroyed with its subtree after the test.
    GameObject* MakeRoot(const char* name, std::initializer_list<Component*> components = {})
    {
        GameObject* go = NewGameObject(name, components);
        m_Roots.push_back(go);
        return go;
    }
    // The child is not recorded for teardown: it is destroyed through its parent, which must
    // therefore have a Transform and lead up to a recorded root.
    static GameObject* MakeChild(GameObject* parent, const char* name, std::initializer_list<Component*> components = {})
    {
        GameObject* go = NewGameObject(name, components);
        go->QueryTransform()->SetParent(parent->QueryTransform());
        return go;
    }

    std::vector<GameObject*> m_Roots;
};

// Collects the owners in list order, so back() is the object linked last. The list is circular and
// its head is a sentinel that is skipped; an empty list gives an empty vector.
std::vector<GameObject*> ActiveList(bool tagged)
{
    std::vector<GameObject*> result;
    // This has to be a reference: the walk ends when it meets the head's own address again, which
    // a copy of the node would never match.
    GameObjectListNode& head = tagged ? GetGameObjectManager()->taggedNodes : GetGameObjectManager()->untaggedNodes;
    for (GameObjectListNode* n = head.next; n != &head; n = n->next)
        result.push_back(n->owner);
    return result;
}

bool InActiveList(GameObject* go, bool tagged)
{
    for (GameObject* o : ActiveList(tagged))
        if (o == go)
            return true;
    return false;
}
}

TEST_F(GameObjectTest, FreshGameObjectIsInactiveUnlinkedAndUncomputed)
{
    GameObject* go = NewObject<GameObject>();
    // Objects made without MakeRoot have to be recorded by hand, or TearDown would not destroy
    // them.
    m_Roots.push_back(go);
    EXPECT_FALSE(go->IsSelfActive());
    EXPECT_EQ(go->GetComponentCount(), 0u);
    EXPECT_EQ(go->GetCullSceneMask(), 0x8000000000000000ull);
    EXPECT_FALSE(go->GetActiveListNode().IsLinked());
    EXPECT_EQ(go->GetActiveListNode().owner, go);
    EXPECT_EQ(go->GetSceneCullingMask(), ~0ull);
}

TEST_F(GameObjectTest, ActivatingAChildUnderAnInactiveParentWaitsForTheParent)
{
    EventComponent* p1 = NewObject<EventComponent>();
    EventComponent* p2 = NewObject<EventComponent>();
    EventComponent* c1 = NewObject<EventComponent>();
    EventComponent* c2 = NewObject<EventComponent>();
    GameObject* parent = MakeRoot("P", {p1, p2});
    GameObject* child = MakeChild(parent, "C", {c1, c2});
    Events().clear();

    child->SetActive(true);
    EXPECT_TRUE(child->IsSelfActive());
    // The child's own flag is set, but its effective state also needs the parent's, so nothing
    // awakens yet.
    EXPECT_FALSE(child->IsActive());
    EXPECT_TRUE(EventsOfKind(kAwake).empty());

    parent->SetActive(true);
    EXPECT_TRUE(parent->IsActive());
    EXPECT_TRUE(child->IsActive());
    // Children awaken before their parent, and the components of one object in list order: c1, c2,
    // p1, p2.
    std::vector<Event> expected = {{c1->GetInstanceID(), kAwake, kActivateAwakeFromLoad}, {c2->GetInstanceID(), kAwake, kActivateAwakeFromLoad},
        {p1->GetInstanceID(), kAwake, kActivateAwakeFromLoad}, {p2->GetInstanceID(), kAwake, kActivateAwakeFromLoad}};
    EXPECT_EQ(EventsOfKind(kAwake), expected);
}

TEST_F(GameObjectTest, DeactivationTellsComponentsBottomUpOnlyWhereStateChanged)
{
    EventComponent* p = NewObject<EventComponent>();
    EventComponent* a = NewObject<EventComponent>();
    EventComponent* b = NewObject<EventComponent>();
    EventComponent* idle = NewObject<EventComponent>();
    EventComponent* below = NewObject<EventComponent>();
    GameObject* parent = MakeRoot("P", {p});
    GameObject* childA = MakeChild(parent, "A", {a});
    GameObject* childB = MakeChild(parent, "B", {b});
    GameObject* inactive = MakeChild(parent, "I", {idle});
    // This object has its own flag set but sits under an inactive one, so it is inactive both
    // before and after the parent changes. Its component must therefore not appear among the
    // deactivations.
    MakeChild(inactive, "Below", {below})->SetActive(true);
    childA->SetActive(true);
    childB->SetActive(true);
    parent->SetActive(true);
    EXPECT_FALSE(inactive->IsActive());
    Events().clear();

    parent->SetActive(false);
    // Siblings go in child order and the parent last: a, b, p. Neither idle nor below is told,
    // because their effective state was already off.
    std::vector<Event> expected = {{a->GetInstanceID(), kDeactivate, kNormalDeactivate}, {b->GetInstanceID(), kDeactivate, kNormalDeactivate},
        {p->GetInstanceID(), kDeactivate, kNormalDeactivate}};
    EXPECT_EQ(EventsOfKind(kDeactivate), expected);
    // Deactivating the parent leaves the child's own flag alone, so activating the parent again
    // would bring the child back.
    EXPECT_TRUE(childA->IsSelfActive());
    EXPECT_FALSE(childA->IsActive());
    EXPECT_EQ(parent->GetActivationPhase(), 0u);
}

TEST_F(GameObjectTest, ActiveStateWithoutTransformAndForPersistentObjects)
{
    // Without a Transform there is no parent to ask, so the object's own flag decides alone.
    GameObject* bare = NewObject<GameObject>();
    m_Roots.push_back(bare);
    bare->SetActive(true);
    EXPECT_TRUE(bare->IsActive());
    EXPECT_TRUE(InActiveList(bare, false));

    GameObject* persistent = MakeRoot("Persistent");
    persistent->SetIsPersistent(true);
    persistent->SetActive(true);
    EXPECT_TRUE(persistent->IsSelfActive());
    // For a persistent object the two queries differ: IsActive answers false and the object is in
    // neither active list, while IsActiveUncached still answers true from the flags.
    EXPECT_FALSE(persistent->IsActive());
    EXPECT_TRUE(persistent->IsActiveUncached());
    EXPECT_FALSE(InActiveList(persistent, false));
    EXPECT_FALSE(InActiveList(persistent, true));
    persistent->SetIsPersistent(false);
}

TEST_F(GameObjectTest, ActiveListsFollowTagAndActivation)
{
    GameObject* first = MakeRoot("First");
    GameObject* second = MakeRoot("Second");
    first->SetActive(true);
    second->SetActive(true);
    std::vector<GameObject*> untagged = ActiveList(false);
    // The lists belong to the manager and may hold other objects, so only the tail is compared.
    // The assertion also keeps size() - 2 from wrapping around below zero.
    ASSERT_GE(untagged.size(), 2u);
    EXPECT_EQ(untagged[untagged.size() - 2], first);
    EXPECT_EQ(untagged.back(), second);

    // A nonzero tag moves the node to the tagged list. Going back to 0 appends it to the untagged
    // list, so the order changes from first, second to second, first.
    first->SetTag(5);
    EXPECT_TRUE(InActiveList(first, true));
    EXPECT_FALSE(InActiveList(first, false));
    first->SetTag(0);
    EXPECT_EQ(ActiveList(false).back(), first);
    // The same tag again still relinks at the end.
    second->SetTag(0);
    EXPECT_EQ(ActiveList(false).back(), second);

    second->SetActive(false);
    EXPECT_FALSE(InActiveList(second, false));
    EXPECT_FALSE(second->GetActiveListNode().IsLinked());
}

TEST_F(GameObjectTest, TagAndLayerChangesSendLayersChanged)
{
    EventComponent* c = NewObject<EventComponent>();
    GameObject* go = MakeRoot("Go", {c});
    Events().clear();
    // Each of the three calls sends a notification; the repeated tag is not filtered out, which
    // gives 3 events and not 2.
    go->SetTag(3);
    go->SetTag(3);
    go->SetLayer(0);
    EXPECT_EQ(EventsOfKind(kLayersChanged).size(), 3u);
    EXPECT_EQ(go->GetTag(), 3u);
}

TEST_F(GameObjectTest, LayerOutsideZeroToThirtyOneIsRefused)
{
    GameObject* go = MakeRoot("Go");
    go->SetLayer(7);
    struct Case { int32_t layer; bool accepted; };
    for (Case c : {Case{32, false}, Case{-1, false}, Case{31, true}, Case{0, true}})
    {
        // Every case starts from layer 7, so a refused 32 or -1 shows as an unchanged 7 and an
        // accepted 31 or 0 as the new value.
        go->SetLayer(7);
        // Capturing starts after the layer is put back to 7, so only the call under test is
        // counted.
        LogCapture log;
        go->SetLayer(c.layer);
        EXPECT_EQ(go->GetLayer(), c.accepted ? uint32_t(c.layer) : 7u) << c.layer;
        EXPECT_EQ(log.Count("A game object can only be in one layer. The layer needs to be in the range [0...31]"), c.accepted ? 0u : 1u) << c.layer;
        if (!c.accepted)
        {
            // The range error carries no object: its instance id is 0, unlike the activation
            // errors further down, which name the game object. Entries()[0] is read only for
            // refused layers, since an accepted one logs no such message.
            EXPECT_EQ(log.Entries()[0].instanceId, 0);
        }
    }
}

TEST_F(GameObjectTest, ComponentQueriesFollowListOrderAndDerivation)
{
    EventComponent* base = NewObject<EventComponent>();
    DerivedEventComponent* derived = NewObject<DerivedEventComponent>();
    GameObject* go = MakeRoot("Go", {derived, base});
    // The query by type takes the first component of that class or of one derived from it. Here
    // derived comes before base in the list and wins, while the exact query below passes over it.
    EXPECT_EQ(go->QueryComponentByType(EventComponent::GetTypeStatic()), derived);
    EXPECT_EQ(go->QueryComponentExactType(EventComponent::GetTypeStatic()), base);
    EXPECT_EQ(go->QueryComponent<Transform>(), go->GetComponentPtrAtIndex(0));
    EXPECT_EQ(go->QueryComponentByType(GeneralHandlerComponent::GetTypeStatic()), nullptr);
    // MakeRoot puts the Transform at index 0, so derived is at 1 and base at 2. A component that
    // is not found gives -1.
    EXPECT_EQ(go->GetComponentIndex(base), 2);
    EXPECT_EQ(go->GetComponentIndex(nullptr), -1);
    EXPECT_EQ(derived->GetGameObjectPtr(), go);
}

TEST_F(GameObjectTest, AddingAwakensWithTheActivationModeOnlyWhenActive)
{
    GameObject* go = MakeRoot("Go");
    EventComponent* whileInactive = NewObject<EventComponent>();
    // This one is added while the object is inactive and awakens with the SetActive call below.
    // That event is cleared, so the comparison covers only the component added to an active
    // object.
    go->AppendComponent(whileInactive);
    go->SetActive(true);
    Events().clear();
    EventComponent* whileActive = NewObject<EventComponent>();
    go->AppendComponent(whileActive);
    std::vector<Event> expected = {{whileActive->GetInstanceID(), kAwake, kActivateAwakeFromLoad}};
    EXPECT_EQ(EventsOfKind(kAwake), expected);

    // Hide flags are passed down on adding and when the game object's change.
    go->SetHideFlags(3);
    EXPECT_EQ(whileInactive->GetHideFlags(), 3u);
    EventComponent* late = NewObject<EventComponent>();
    go->InsertComponentAtFront(late);
    EXPECT_EQ(late->GetHideFlags(), 3u);
    // Inserting at the front goes even before the Transform, which otherwise holds index 0.
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), late);
}

TEST_F(GameObjectTest, RemovedComponentIsDetachedAndTheOthersHearOfIt)
{
    EventComponent* stays = NewObject<EventComponent>();
    EventComponent* leaves = NewObject<EventComponent>();
    stays->supportedMessages = 1;
    leaves->supportedMessages = 2;
    GameObject* go = MakeRoot("Go", {stays, leaves});
    // The game object's mask is the union of its components' masks: 1 | 2 = 3.
    EXPECT_EQ(go->GetSupportedMessages(), 3u);
    Events().clear();

    // Index 2 is leaves, since the Transform is at 0 and stays at 1.
    go->RemoveComponentAtIndex(2);
    EXPECT_EQ(leaves->GetGameObjectPtr(), nullptr);
    // The third value of this event is the instance id of the removed component. Only the
    // remaining component is told, because the removed one is no longer in the list.
    std::vector<Event> removed = {{stays->GetInstanceID(), kDidRemoveComponent, leaves->GetInstanceID()}};
    EXPECT_EQ(EventsOfKind(kDidRemoveComponent), removed);
    // The mask is computed again without the removed component and falls from 3 to 1; the one that
    // stays is told the new value.
    std::vector<Event> masks = {{stays->GetInstanceID(), kMaskChanged, 1}};
    EXPECT_EQ(EventsOfKind(kMaskChanged), masks);
    EXPECT_EQ(go->GetSupportedMessages(), 1u);
    // A detached component is no longer reached by destroying its former game object, so the test
    // has to destroy it.
    DestroySingleObject(leaves);

    LogCapture log;
    // With the Transform and stays left, index 7 is out of range: one error is logged and the list
    // keeps its 2 entries.
    go->RemoveComponentAtIndex(7);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    EXPECT_EQ(go->GetComponentCount(), 2u);
}

TEST_F(GameObjectTest, BeingDestroyedKeepsTheMaskEmptyAndRefusesActivation)
{
    EventComponent* c = NewObject<EventComponent>();
    c->supportedMessages = 4;
    GameObject* go = MakeRoot("Go", {c});
    go->WillDestroyGameObject();
    EXPECT_EQ(EventsOfKind(kWillDestroy).size(), 1u);
    // The component still supports message mask 4, so an ordinary update would bring 4 back. Once
    // destruction has begun the mask has to stay 0.
    go->UpdateMessageMask();
    EXPECT_EQ(go->GetSupportedMessages(), 0u);

    LogCapture log;
    go->SetActive(true);
    EXPECT_EQ(log.Count("GameObjects can not be made active when they are being destroyed."), 1u);
    EXPECT_EQ(log.Entries()[0].instanceId, go->GetInstanceID());
    EXPECT_FALSE(go->IsSelfActive());
}

// A component that reactivates its own game object while being told to deactivate.
static void ReactivateOwnGameObject(EventComponent& self)
{
    // This runs while the outer SetActive(false) is still working through the components, so the
    // nested call meets an object in the middle of a change.
    self.GetGameObject().SetActive(true);
}

TEST_F(GameObjectTest, ReactivatingFromInsideADeactivationIsRefused)
{
    EventComponent* c = NewObject<EventComponent>();
    GameObject* go = MakeRoot("Go", {c});
    go->SetActive(true);
    // The hook is set only after the activation, so that it first runs in the deactivation under
    // test.
    c->onDeactivate = &ReactivateOwnGameObject;
    Events().clear();

    LogCapture log;
    go->SetActive(false);
    // The nested SetActive(true) is refused with one error and the outer deactivation then runs to
    // its end. The component hears one deactivation and no awake, and the phase returns to 0.
    EXPECT_EQ(log.Count("GameObject is already being activated or deactivated."), 1u);
    EXPECT_EQ(log.Entries()[0].instanceId, go->GetInstanceID());
    EXPECT_FALSE(go->IsSelfActive());
    EXPECT_FALSE(go->IsActive());
    EXPECT_EQ(EventsOfKind(kDeactivate).size(), 1u);
    EXPECT_TRUE(EventsOfKind(kAwake).empty());
    EXPECT_EQ(go->GetActivationPhase(), 0u);
    // Left in place, the hook would run again at any later deactivation and try to activate the
    // object once more.
    c->onDeactivate = nullptr;

    // The refusal left a consistent state: activating later works normally.
    go->SetActive(true);
    EXPECT_TRUE(go->IsActive());
    EXPECT_EQ(EventsOfKind(kAwake).size(), 1u);
}

TEST_F(GameObjectTest, ReparentingRefreshesActivation)
{
    EventComponent* c = NewObject<EventComponent>();
    GameObject* inactiveParent = MakeRoot("Inactive");
    GameObject* activeParent = MakeRoot("Active");
    activeParent->SetActive(true);
    GameObject* child = MakeChild(activeParent, "Child", {c});
    child->SetActive(true);
    Events().clear();

    // The child's own flag stays set throughout. Only the parent's state differs, so the move
    // itself sends the deactivation, and the move back sends the awake.
    EXPECT_TRUE(child->QueryTransform()->SetParent(inactiveParent->QueryTransform()));
    EXPECT_FALSE(child->IsActive());
    EXPECT_EQ(EventsOfKind(kDeactivate).size(), 1u);
    EXPECT_TRUE(child->QueryTransform()->SetParent(activeParent->QueryTransform()));
    EXPECT_TRUE(child->IsActive());
    EXPECT_EQ(EventsOfKind(kAwake).size(), 1u);

    // A cycle is refused silently.
    LogCapture log;
    // The child is below activeParent at this point, so this link would close a loop. The call
    // returns false and the root stays activeParent's transform.
    EXPECT_FALSE(activeParent->QueryTransform()->SetParent(child->QueryTransform()));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u);
    EXPECT_EQ(&child->QueryTransform()->GetRoot(), activeParent->QueryTransform());
}

TEST_F(GameObjectTest, SetActiveRecursivelySetsEveryOwnFlagBelow)
{
    GameObject* root = MakeRoot("Root");
    GameObject* a = MakeChild(root, "A");
    GameObject* b = MakeChild(a, "B");
    GameObject* c = MakeChild(root, "C");
    // Unlike SetActive, this writes the own flag of every descendant. With SetActive(true) on the
    // root alone, A, B and C would stay inactive through their own flags.
    root->SetActiveRecursively(true);
    for (GameObject* go : {root, a, b, c})
        EXPECT_TRUE(go->IsActive()) << go->GetName();
    a->SetActiveRecursively(false);
    EXPECT_FALSE(b->IsSelfActive());
    // C is a sibling of A and not below it, so clearing A's subtree leaves it active.
    EXPECT_TRUE(c->IsActive());
    EXPECT_TRUE(b->IsActiveUncached() == false);
}

TEST_F(GameObjectTest, ReplacingTheTransformKeepsItsPlaceInTheHierarchy)
{
    GameObject* parent = MakeRoot("Parent");
    GameObject* middle = MakeChild(parent, "Middle");
    GameObject* child = MakeChild(middle, "Child");
    Transform* old = middle->QueryTransform();
    old->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // The id is saved first because the replacement destroys the old transform; after that, old
    // must not be dereferenced.
    InstanceID oldID = old->GetInstanceID();

    DerivedTransform* replacement = NewObject<DerivedTransform>();
    middle->ReplaceTransform(replacement);
    EXPECT_EQ(middle->QueryTransform(), replacement);
    EXPECT_EQ(middle->GetComponentPtrAtIndex(0), replacement);
    EXPECT_EQ(replacement->GetGameObjectPtr(), middle);
    // Both directions of each link have to change: the parent's child entry and the child's parent
    // pointer would otherwise still name the destroyed transform.
    EXPECT_EQ(replacement->GetParent(), parent->QueryTransform());
    EXPECT_EQ(&parent->QueryTransform()->GetChild(0), replacement);
    ASSERT_EQ(replacement->GetChildrenCount(), 1u);
    EXPECT_EQ(child->QueryTransform()->GetParent(), replacement);
    EXPECT_EQ(replacement->GetLocalPosition().y, 2.0f);
    EXPECT_EQ(FindObjectInIdMap(oldID), nullptr);
}

TEST_F(GameObjectTest, CloneFieldsAndNames)
{
    GameObject* source = MakeRoot("Source");
    source->SetLayer(4);
    source->SetTag(2);
    source->SetActive(true);
    GameObject* clone = NewObject<GameObject>();
    m_Roots.push_back(clone);
    // The name, layer, tag and own active flag are copied. The target was created bare, so this
    // does not rely on it having a Transform.
    source->CopyFieldsTo(*clone);
    EXPECT_STREQ(clone->GetName(), "Source");
    EXPECT_EQ(clone->GetLayer(), 4u);
    EXPECT_EQ(clone->GetTag(), 2u);
    EXPECT_TRUE(clone->IsSelfActive());
    clone->Reset();
    EXPECT_EQ(clone->GetLayer(), 0u);
    EXPECT_EQ(clone->GetTag(), 0u);
}

TEST_F(GameObjectTest, WillHandleMessageAsksTheComponents)
{
    GeneralHandlerComponent* script = NewObject<GeneralHandlerComponent>();
    GameObject* go = MakeRoot("Go", {script});
    EXPECT_TRUE(go->WillHandleMessage(kOnBecameVisible));
    // The component is asked at each call, so a changed answer takes effect without any update of
    // the game object.
    script->handles = false;
    EXPECT_FALSE(go->WillHandleMessage(kOnBecameVisible));
    go->AppendComponent(NewObject<EventComponent>());
    EXPECT_TRUE(go->WillHandleMessage(kOnLayersChanged));
    EXPECT_FALSE(go->WillHandleMessage(kOnTransformChanged));
}

// A chain as deep as this would overflow the stack if activation recursed.
TEST_F(GameObjectTest, VeryDeepHierarchyActivatesWithoutRecursion)
{
    const size_t kDepth = 100000;
    GameObject* activeTemplate = MakeRoot("Link");
    activeTemplate->SetActive(true);
    // Fresh game objects have never computed their state. Reparenting messages a whole subtree,
    // so the chain is linked as bare object links with the transforms out of their blocks, and
    // one block is built for it afterwards.
    std::vector<GameObject*> chain(kDepth);
    for (size_t i = 0; i < kDepth; ++i)
    {
        chain[i] = NewGameObject("");
        // This gives each link the name and the set own flag without calling SetActive, so its
        // effective state stays uncomputed until it is first asked for.
        activeTemplate->CopyFieldsTo(*chain[i]);
        chain[i]->QueryTransform()->ReleaseHierarchyWithWriteBack();
    }
    for (size_t i = 1; i < kDepth; ++i)
    {
        // SetParentInternal writes only the child's side here, so the parent's child list is
        // filled by hand. Both sides must agree before the block is built from the root.
        chain[i]->QueryTransform()->SetParentInternal(chain[i - 1]->QueryTransform());
        chain[i - 1]->QueryTransform()->GetChildrenInternal().push_back(chain[i]->QueryTransform());
    }
    chain[0]->QueryTransform()->EnsureHierarchy();
    // Only the head is recorded, as destroying its hierarchy takes the other 99999 links along.
    m_Roots.push_back(chain[0]);

    // The leaf's state is computed up the whole chain.
    EXPECT_TRUE(chain.back()->IsActive());
    EXPECT_TRUE(chain.back()->IsActiveUncached());

    // Only the head's own flag changes, yet the leaf has to read as inactive through the cached
    // and the uncached query.
    chain[0]->SetActive(false);
    EXPECT_FALSE(chain.back()->IsActive());
    EXPECT_FALSE(chain.back()->IsActiveUncached());
    chain[0]->SetActive(true);
    EXPECT_TRUE(chain.back()->IsActive());
    // Here the leaf's own flag is cleared too, so activating the head alone would no longer be
    // enough; the recursive call below sets every flag again.
    chain[0]->SetActiveRecursively(false);
    EXPECT_FALSE(chain.back()->IsSelfActive());
    chain[0]->SetActiveRecursively(true);
    EXPECT_TRUE(chain.back()->IsActive());
    // The links were created with an empty name, so this one can only come from the template's
    // copied fields.
    EXPECT_STREQ(chain.back()->GetName(), "Link");
}
