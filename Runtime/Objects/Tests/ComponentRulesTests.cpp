// Adding and removing components by the relation tables, destroying game objects with their
// subtrees, creation by class names and the queries over game objects.
#include "Runtime/Objects/ComponentRelationTables.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDeletionBatch.h"
#include "Runtime/Objects/PrimitiveObjects.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Objects/Tests/ComponentRuleTestClasses.h"
#include "Runtime/Objects/Tests/GameObjectTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Inside the stand-ins' namespace rather than a using-directive: test sources are compiled in
// batches, and a directive would leak the stand-in names into the files after this one.
namespace ruletest
{

namespace
{
// Filled in the order of deletion; a test empties it before the deletion it wants to watch.
std::vector<std::string> s_DeletedOn;

// Notes the name of its game object when deleted (components go before their game object).
class DeletionRecorder : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(DeletionRecorder, Component)
public:
    using Super::Super;
    // Reading the name here works because the game object is still alive when its components are
    // deleted. The check covers a recorder that was never attached to one.
    ~DeletionRecorder() override
    {
        if (GameObject* go = GetGameObjectPtr())
            s_DeletedOn.push_back(go->GetName());
    }
};
}
IMPLEMENT_OBJECT_CLASS(DeletionRecorder, {.persistentTypeID = kFirstTestPersistentTypeID + 1120})

namespace
{
// Keeps the order of the components, so comparisons also check where a required class was put.
std::vector<std::string> ClassNames(const GameObject& go)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
        names.push_back(go.GetComponentTypeAtIndex(i)->className);
    return names;
}

// Counts components as well as game objects: a game object with just a Transform adds 2. Other
// objects may exist, so tests compare differences.
size_t LiveObjectCount()
{
    dynamic_array<Object*, 16> all(kMemTempAlloc);
    Object::FindObjectsOfType(Object::GetTypeStatic(), all);
    return all.size();
}

// The list of class names has no count; the trailing nullptr ends it.
GameObject* Bare(const char* name)
{
    return CreateGameObject(name, "Transform", nullptr);
}

// Returns null when the component is refused, with the reason left in error. The text is copied
// into a std::string so that the tests can compare and print it.
template<class T>
Component* Add(GameObject& go, std::string& error)
{
    error.clear();
    core::string text;
    Component* c = AddComponentWithRequirements(go, T::GetTypeStatic(), &text);
    error = text.c_str();
    return c;
}
}

TEST(ComponentRelationTables, ExpandOverDerivedClasses)
{
    if (!ComponentRulesProcess())
        return;
    // The answer belongs to the exact class: Collider itself says no, while BoxCollider, derived
    // from it, says yes.
    EXPECT_FALSE(AllowsSeveralPerGameObject(Collider::GetTypeStatic()));
    EXPECT_TRUE(AllowsSeveralPerGameObject(BoxCollider::GetTypeStatic()));
    ComponentClassSet required = GetRequiredClasses(MeshCollider::GetTypeStatic());
    EXPECT_EQ(required.size(), 1u);
    EXPECT_TRUE(required.Contains(Transform::GetTypeStatic()));
    EXPECT_TRUE(GetRequiredClasses(HingeJoint2D::GetTypeStatic()).Contains(Rigidbody2D::GetTypeStatic()));
    // The conflict names the base Effector2D, so it also covers other effectors. The next test
    // relies on this when an AreaEffector2D keeps a PointEffector2D out.
    EXPECT_TRUE(GetConflictingClasses(PointEffector2D::GetTypeStatic()).Contains(Effector2D::GetTypeStatic()));
    // The single entry is the RectTransform; a plain Transform is not listed beside it.
    EXPECT_EQ(GetRequiredClasses(Canvas::GetTypeStatic()).size(), 1u) << "Canvas needs the RectTransform";
    EXPECT_EQ(GetRequiredClasses(Transform::GetTypeStatic()).size(), 0u);
}

TEST(AddComponent, RequirementsConflictsAndRefusals)
{
    if (!ComponentRulesProcess())
        return;
    std::string error;
    GameObject* g = Bare("G");
    // Adding the joint brings in the Rigidbody2D it needs, placed before it. The returned
    // component is the joint that was asked for, not the added requirement.
    Component* joint = Add<HingeJoint2D>(*g, error);
    ASSERT_NE(joint, nullptr) << error;
    EXPECT_EQ(joint->GetType(), HingeJoint2D::GetTypeStatic());
    EXPECT_EQ(ClassNames(*g), (std::vector<std::string>{"Transform", "Rigidbody2D", "HingeJoint2D"}));

    // Also named G, which is why the messages expected for h below speak of G.
    GameObject* h = Bare("G");
    ASSERT_NE(Add<BoxCollider2D>(*h, error), nullptr) << error;
    struct Refusal
    {
        GameObject* go;
        const RTTI* type;
        const char* message;
    };
    // Puts a first MeshRenderer on h, so that asking for it again below meets the refusal of
    // duplicates.
    ASSERT_NE(Add<MeshRenderer>(*h, error), nullptr) << error;
    // The conflict message names the class actually found on the game object, BoxCollider2D,
    // followed by the words "derived component". The abstract case uses a fresh game object, so
    // nothing already present can be the reason.
    const Refusal refusals[] = {
        {h, Rigidbody::GetTypeStatic(), "Can't add component 'Rigidbody' to G because it conflicts with the existing 'BoxCollider2D' derived component!"},
        {h, MeshRenderer::GetTypeStatic(), "Can't add component 'MeshRenderer' to G because such a component is already added to the game object!"},
        {Bare("G"), Collider::GetTypeStatic(), "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead."},
        {h, Transform::GetTypeStatic(), "Can't add component 'Transform' to G because such a component is already added to the game object!"},
    };
    for (const Refusal& r : refusals)
    {
        core::string text;
        // A refusal must leave the game object as it was, with no required component added along
        // the way.
        size_t before = r.go->GetComponentCount();
        EXPECT_EQ(AddComponentWithRequirements(*r.go, r.type, &text), nullptr) << r.type->className;
        EXPECT_STREQ(text.c_str(), r.message);
        EXPECT_EQ(r.go->GetComponentCount(), before);
    }

    GameObject* k = Bare("K");
    ASSERT_NE(Add<BoxCollider>(*k, error), nullptr) << error;
    EXPECT_NE(Add<BoxCollider>(*k, error), nullptr) << "a second BoxCollider is accepted: " << error;
    // The conflict between the 2D and 3D classes works in both directions: above, a 3D body was
    // refused beside a 2D collider; here a 2D joint is refused beside a 3D one.
    EXPECT_EQ(Add<HingeJoint2D>(*k, error), nullptr);
    EXPECT_EQ(error, "Can't add component 'HingeJoint2D' to K because it conflicts with the existing 'BoxCollider' derived component!");

    GameObject* e = Bare("E");
    ASSERT_NE(Add<AreaEffector2D>(*e, error), nullptr) << error;
    EXPECT_EQ(Add<PointEffector2D>(*e, error), nullptr);
    EXPECT_EQ(error, "Can't add component 'PointEffector2D' to E because it conflicts with the existing 'AreaEffector2D' derived component!");

    for (GameObject* go : {g, h, k, e})
        DestroyObjectChecked(go);
}

TEST(AddComponent, ByNameRefusesMissingUnknownAndNonComponentNames)
{
    if (!ComponentRulesProcess())
        return;
    GameObject* g = Bare("G");
    struct Case
    {
        const char* name;
        const char* message;
    };
    // Null and empty names give the same text. A namespace in front of the class is dropped before
    // the lookup, so the third message names NoSuchClass alone.
    const Case cases[] = {
        {nullptr, "Can't add component because class '' doesn't exist!"},
        {"", "Can't add component because class '' doesn't exist!"},
        {"TovanEngine.NoSuchClass", "Can't add component because class 'NoSuchClass' doesn't exist!"},
        {"GameObject", "Can't add component because 'GameObject' is not derived from Component."},
    };
    for (const Case& c : cases)
    {
        core::string text;
        EXPECT_EQ(AddComponentByName(*g, c.name, &text), nullptr) << (c.name != nullptr ? c.name : "(null)");
        EXPECT_STREQ(text.c_str(), c.message);
    }
    // The error text is optional: without a place to write it, the refusal still returns null.
    EXPECT_EQ(AddComponentByName(*g, nullptr, nullptr), nullptr);
    // Just the Transform, so none of the refused names left anything behind.
    EXPECT_EQ(g->GetComponentCount(), 1u);
    EXPECT_NE(AddComponentByName(*g, "TovanEngine.MeshFilter", nullptr), nullptr);
    DestroyObjectChecked(g);
}

TEST(AddComponent, RectTransformReplacesTheTransformKeepingTheTree)
{
    if (!ComponentRulesProcess())
        return;
    const RTTI* rect = FindTypeByName("RectTransform");
    ASSERT_NE(rect, nullptr);
    GameObject* parent = Bare("Parent");
    GameObject* g = Bare("G");
    GameObject* child = Bare("Child");
    // Gives the Transform both a parent and a child before it is replaced, so that links in both
    // directions have to be carried over.
    g->QueryTransform()->SetParent(parent->QueryTransform());
    child->QueryTransform()->SetParent(g->QueryTransform());
    g->QueryTransform()->SetLocalPosition(Vector3f(1, 2, 3));

    core::string error;
    Component* added = AddComponentWithRequirements(*g, rect, &error);
    ASSERT_NE(added, nullptr) << error.c_str();
    // Fetched anew, because the Transform that g had before has been replaced by the added
    // component.
    Transform* t = g->QueryTransform();
    EXPECT_EQ(static_cast<Component*>(t), added);
    EXPECT_EQ(t->GetParent(), parent->QueryTransform());
    ASSERT_EQ(t->GetChildrenCount(), 1u);
    EXPECT_EQ(&t->GetChild(0), child->QueryTransform());
    // One entry shows that the RectTransform took the Transform's place and was not added next to
    // it.
    EXPECT_EQ(ClassNames(*g), std::vector<std::string>{"RectTransform"});
    // Destroys g and child too, since they are still in the parent's tree.
    DestroyObjectChecked(parent);
}

TEST(RemoveComponent, DependentsAndTheTransformRefuse)
{
    if (!ComponentRulesProcess())
        return;
    std::string error;
    GameObject* g = Bare("G");
    ASSERT_NE(Add<HingeJoint2D>(*g, error), nullptr) << error;
    // The test never adds this body itself; it came with the joint as a requirement.
    Component* body = g->QueryComponentByType(Rigidbody2D::GetTypeStatic());
    {
        // Each capture sits in its own block, so its counts cover the messages of that one
        // attempt.
        LogCapture log;
        DestroyObjectChecked(body);
        EXPECT_EQ(log.Count("Can't remove Rigidbody2D because HingeJoint2D depends on it"), 1);
    }
    EXPECT_EQ(g->QueryComponentByType(Rigidbody2D::GetTypeStatic()), body);

    // Skips the rules to get a second body onto the game object. The joint then still has one to
    // depend on, and removing the first is allowed.
    Component* second = AttachNewComponentUnchecked(*g, Rigidbody2D::GetTypeStatic());
    ASSERT_NE(second, nullptr);
    DestroyObjectChecked(body);
    EXPECT_EQ(CountComponentsOfClass(*g, Rigidbody2D::GetTypeStatic()), 1);
    EXPECT_EQ(g->QueryComponentByType(Rigidbody2D::GetTypeStatic()), second);

    {
        LogCapture log;
        DestroyObjectChecked(g->QueryTransform());
        EXPECT_EQ(log.Count("Can't destroy Transform component of 'G'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed."), 1);
    }
    EXPECT_NE(g->QueryTransform(), nullptr);
    {
        LogCapture log;
        // With the second argument set, the message differs in its last sentence: "the Transform
        // component" here, "the transform component" above. The two texts cannot be swapped.
        DestroyObjectChecked(g->QueryTransform(), true);
        EXPECT_EQ(log.Count("Can't destroy Transform component of 'G'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the Transform component is not allowed."), 1);
    }
    DestroyObjectChecked(g);
}

TEST(DestroyGameObject, WholeSubtreeInBatchesDeepestFirst)
{
    if (!ComponentRulesProcess())
        return;
    size_t before = LiveObjectCount();
    GameObject* root = CreateGameObject("Root", "MeshFilter", nullptr);
    // A chain of 100 and 200 leaves under the root: 301 game objects.
    Transform* chain = root->QueryTransform();
    for (int i = 0; i < 100; ++i)
    {
        // Each link becomes the child of the one before, so the chain is 100 levels deep, while
        // the leaves below all hang directly from the root.
        GameObject* go = CreateGameObject("Link", "Transform", nullptr);
        go->QueryTransform()->SetParent(chain);
        chain = go->QueryTransform();
    }
    for (int i = 0; i < 200; ++i)
        CreateGameObject("Leaf", "MeshFilter", nullptr)->QueryTransform()->SetParent(root->QueryTransform());
    // Every one of the 301 game objects counts twice, for itself and its Transform. The root and
    // the 200 leaves add a MeshFilter each: 602 + 201 = 803 new objects.
    EXPECT_EQ(LiveObjectCount(), before + 301 * 2 + 201);

    uint32_t locks = GetObjectDeletionLockCount();
    DestroyObjectChecked(root);
    EXPECT_EQ(LiveObjectCount(), before);
    // The lock counter is a running total. A rise of at least 2 shows that the subtree was not
    // deleted under a single lock.
    EXPECT_GE(GetObjectDeletionLockCount() - locks, 2u);

    // Deepest first.
    GameObject* top = CreateGameObject("Top", "Transform", "DeletionRecorder", nullptr);
    GameObject* mid = CreateGameObject("Mid", "Transform", "DeletionRecorder", nullptr);
    GameObject* leaf = CreateGameObject("Leaf", "Transform", "DeletionRecorder", nullptr);
    mid->QueryTransform()->SetParent(top->QueryTransform());
    leaf->QueryTransform()->SetParent(mid->QueryTransform());
    s_DeletedOn.clear();
    DestroyObjectChecked(top);
    // Children go before their parents, so a component being deleted still finds the game objects
    // above it.
    EXPECT_EQ(s_DeletedOn, (std::vector<std::string>{"Leaf", "Mid", "Top"}));
}

// A child's component destroys the root while the child's own deactivation pass runs: the whole
// subtree stays (nothing deleted under the running pass), and the refusal is logged.
GameObject* s_RootToDestroy = nullptr;

TEST(DestroyGameObject, RefusedWhileADescendantIsBeingDeactivated)
{
    if (!ComponentRulesProcess())
        return;
    GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    GameObject* child = CreateGameObject("Child", "Transform", nullptr);
    GameObject* grandchild = CreateGameObject("Grandchild", "Transform", nullptr);
    child->QueryTransform()->SetParent(root->QueryTransform());
    grandchild->QueryTransform()->SetParent(child->QueryTransform());
    gotest::EventComponent* listener = NewObject<gotest::EventComponent>();
    child->AppendComponent(listener);
    // The callback below captures nothing and gets the root through this variable.
    s_RootToDestroy = root;
    listener->onDeactivate = [](gotest::EventComponent&) {
        if (GameObject* r = s_RootToDestroy)
        {
            // Cleared before the call, so the callback tries the destruction once, however often
            // it is called.
            s_RootToDestroy = nullptr;
            DestroyObjectChecked(r);
        }
    };
    // Taken after the setup, so it includes the 7 objects of this tree: three game objects, three
    // Transforms and the listener.
    size_t before = LiveObjectCount();
    {
        LogCapture log;
        child->SetActive(false);
        EXPECT_EQ(log.Count("Cannot destroy GameObject while it is being activated or deactivated."), 1);
    }
    EXPECT_EQ(LiveObjectCount(), before);
    // The refusal must come before anything is marked: a root left in the destroying state would
    // not be whole, even with its objects still alive.
    EXPECT_FALSE(root->IsDestroying());
    EXPECT_FALSE(grandchild->IsDestroying());
    EXPECT_EQ(grandchild->QueryTransform()->GetParent(), child->QueryTransform());
    listener->onDeactivate = nullptr;
    DestroyObjectChecked(root);
    // The same call succeeds once no deactivation is running, and takes the 7 objects with it.
    EXPECT_EQ(LiveObjectCount(), before - 7);
}

TEST(DeleteObjectsByInstanceID, ChunksOf256)
{
    if (!ComponentRulesProcess())
        return;
    std::vector<InstanceID> ids;
    for (int i = 0; i < 600; ++i)
        ids.push_back(NewObject<MeshFilter>()->GetInstanceID());
    ids.push_back(ids[0]); // listed twice: deleted once
    size_t before = LiveObjectCount();
    uint32_t locks = GetObjectDeletionLockCount();
    // Passes the first 600 ids and leaves out the repeated one. Chunks of 256, 256 and 88 make the
    // three locks expected next.
    DeleteObjectsByInstanceID(ids.data(), 600);
    EXPECT_EQ(GetObjectDeletionLockCount() - locks, 3u);
    EXPECT_EQ(LiveObjectCount(), before - 600);
    // This id belongs to an object the first call deleted, so the call must find nothing and
    // change nothing.
    DeleteObjectsByInstanceID(ids.data() + 600, 1);
    EXPECT_EQ(LiveObjectCount(), before - 600);
}

TEST(CreateGameObject, NamedComponentsAndQueries)
{
    if (!ComponentRulesProcess())
        return;
    {
        LogCapture log;
        // A name that matches no class is logged and skipped, and the rest of the game object is
        // still made. The Transform comes first although it is not in the list.
        GameObject* x = CreateGameObject("X", "MeshFilter", "NoSuchClass", nullptr);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(log.Count("Can't add component because class 'NoSuchClass' doesn't exist!"), 1);
        EXPECT_EQ(ClassNames(*x), (std::vector<std::string>{"Transform", "MeshFilter"}));
        EXPECT_TRUE(x->IsActive());
        DestroyObjectChecked(x);
    }

    GameObject* first = CreateGameObject("First", "Camera", nullptr);
    GameObject* second = CreateGameObject("Second", "Camera", nullptr);
    first->SetTag(5);
    second->SetTag(5);
    // Both game objects carry tag 5, but the first camera is disabled, so FindMainCamera moves on
    // to the second. The lookup by tag does not care about that and still returns the first.
    static_cast<Behaviour*>(first->QueryComponentByType(Camera::GetTypeStatic()))->SetEnabled(false);
    EXPECT_EQ(FindMainCamera(), second->QueryComponentByType(Camera::GetTypeStatic()));
    EXPECT_EQ(FindGameObjectWithTagValue(5), first);
    EXPECT_EQ(FindGameObjectWithTagValue(0), nullptr);

    GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    GameObject* mid = CreateGameObject("Mid", "Transform", nullptr);
    GameObject* leaf = CreateGameObject("Leaf", "MeshFilter", nullptr);
    mid->QueryTransform()->SetParent(root->QueryTransform());
    leaf->QueryTransform()->SetParent(mid->QueryTransform());
    Component* filter = leaf->QueryComponentByType(MeshFilter::GetTypeStatic());
    // The path is built from the game object that holds the component, with its ancestors from the
    // root down.
    EXPECT_STREQ(GetSceneHierarchyPath(filter).c_str(), "Root/Mid/Leaf");
    EXPECT_STREQ(GetSceneHierarchyPathText(filter).c_str(), "Scene hierarchy path \"Root/Mid/Leaf\"");
    EXPECT_STREQ(GetObjectDescription(filter).c_str(), "Leaf (TovanEngine.MeshFilter)");
    // The search starts at the game object itself, so the leaf's own Transform is found before
    // that of its parent.
    EXPECT_EQ(GetComponentInParent(*leaf, Transform::GetTypeStatic()), leaf->QueryTransform());

    // The leaf is not switched off itself, but it is inactive under an inactive parent. The search
    // that leaves out inactive objects finds nothing, and the one that includes them finds its
    // MeshFilter.
    mid->SetActive(false);
    dynamic_array<Component*, 16> found(kMemTempAlloc);
    GetComponentsInChildren(*root, false, MeshFilter::GetTypeStatic(), found);
    EXPECT_EQ(found.size(), 0u);
    GetComponentsInChildren(*root, true, MeshFilter::GetTypeStatic(), found);
    EXPECT_EQ(found.size(), 1u);

    // Destroying root takes mid and leaf along.
    for (GameObject* go : {first, second, root})
        DestroyObjectChecked(go);
}

namespace
{
// One list for the hooks and the physics recorder, so the order of calls across both can be
// checked.
std::vector<std::string> s_PrimitiveCalls;

// Records the capsule heights primitives ask the physics module for.
class CapsuleHeightRecorder : public PhysicsModuleInterface
{
public:
    // The height is cut to a whole number, which makes the recorded text plain: 2.0 becomes
    // "height 2".
    void SetCapsuleHeight(Object&, float height) override { s_PrimitiveCalls.push_back("height " + std::to_string(int(height))); }
};
}

TEST(CreatePrimitive, ComponentsAndHooks)
{
    if (!ComponentRulesProcess())
        return;
    std::vector<std::string>& calls = s_PrimitiveCalls;
    calls.clear();
    size_t before = LiveObjectCount();
    // Slots left empty refuse the primitive with an error instead of calling through null.
    GetPrimitiveHooks() = PrimitiveHooks();
    {
        LogCapture log;
        EXPECT_EQ(CreatePrimitive(kPrimitiveCube), nullptr);
        EXPECT_EQ(log.Count("CreatePrimitive: the renderer library has not set the primitive hooks"), 1u);
        // Being refused must not leave a half-built game object behind.
        EXPECT_EQ(LiveObjectCount(), before);
    }
    // From here on both slots are filled and note what they are called with, the mesh name or the
    // class of the renderer.
    GetPrimitiveHooks().setBuiltinMesh = [](Component&, const char* mesh) { s_PrimitiveCalls.push_back(mesh); };
    GetPrimitiveHooks().setDefaultMaterial = [](Component& r) { s_PrimitiveCalls.push_back(std::string("material ") + r.GetType()->className); };
    PhysicsModuleInterface* previousPhysics = GetPhysicsInterface();
    CapsuleHeightRecorder physics;
    SetPhysicsInterface(&physics);

    // Numbers that name no primitive, one too high and one below zero, return null and create
    // nothing.
    EXPECT_EQ(CreatePrimitive(6), nullptr);
    EXPECT_EQ(CreatePrimitive(-1), nullptr);
    EXPECT_EQ(LiveObjectCount(), before);

    GameObject* cylinder = CreatePrimitive(kPrimitiveCylinder);
    ASSERT_NE(cylinder, nullptr);
    EXPECT_STREQ(cylinder->GetName(), "Cylinder");
    EXPECT_EQ(ClassNames(*cylinder), (std::vector<std::string>{"Transform", "MeshFilter", "CapsuleCollider", "MeshRenderer"}));
    // The calls follow the order of the components: the mesh for the MeshFilter, the height for
    // the CapsuleCollider, then the material for the MeshRenderer.
    EXPECT_EQ(calls, (std::vector<std::string>{"New-Cylinder.fbx", "height 2", "material MeshRenderer"}));
    DestroyObjectChecked(cylinder);
    // The recorder is a local variable, so the earlier interface goes back in before the recorder
    // ceases to exist.
    SetPhysicsInterface(previousPhysics);
}

// A destroyed middle game object leaves its parent's children and block; the parent stays whole.
TEST(DestroyGameObject, ChildLeavesTheParentConsistent)
{
    if (!ComponentRulesProcess())
        return;
    GameObject* top = CreateGameObject("Top", "Transform", nullptr);
    GameObject* mid = CreateGameObject("Mid", "Transform", nullptr);
    GameObject* leaf = CreateGameObject("Leaf", "Transform", nullptr);
    GameObject* keep = CreateGameObject("Keep", "Transform", nullptr);
    mid->QueryTransform()->SetParent(top->QueryTransform());
    leaf->QueryTransform()->SetParent(mid->QueryTransform());
    keep->QueryTransform()->SetParent(top->QueryTransform());
    top->QueryTransform()->SetLocalPosition(Vector3f(1, 0, 0));
    keep->QueryTransform()->SetLocalPosition(Vector3f(0, 2, 0));

    // Takes leaf along as well, so two of the four transforms leave the hierarchy.
    DestroyObjectChecked(mid);
    Transform* t = top->QueryTransform();
    ASSERT_EQ(t->GetChildrenCount(), 1u);
    EXPECT_EQ(&t->GetChild(0), keep->QueryTransform());
    // Counts top itself and keep.
    EXPECT_EQ(t->GetHierarchyCount(), 2);
    // The parent's (1, 0, 0) and the local (0, 2, 0) add up to (1, 2, 0). A wrong result would
    // mean that keep lost its own position or its link to top during the removal.
    Vector3f p = keep->QueryTransform()->GetPosition();
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
    // The hierarchy must still accept a new child after the removal, which brings the count from 2
    // to 3.
    GameObject* again = CreateGameObject("Again", "Transform", nullptr);
    again->QueryTransform()->SetParent(t);
    EXPECT_EQ(t->GetHierarchyCount(), 3);
    DestroyObjectChecked(top);
}

TEST(Tags, EmptyOrUnknownNamesAreLogged)
{
    if (!ComponentRulesProcess())
        return;
    LogCapture log;
    EXPECT_EQ(TagFromNameOrLog("", nullptr), -1);
    EXPECT_EQ(TagFromNameOrLog(nullptr, nullptr), -1);
    // The empty and the null name share one message, hence 2; an unknown name has its own, which
    // repeats the name.
    EXPECT_EQ(log.Count("Tag: tag name is null or empty."), 2);
    EXPECT_EQ(TagFromNameOrLog("Nowhere", nullptr), -1);
    EXPECT_EQ(log.Count("Tag: Nowhere is not defined."), 1);
}

TEST(RemoveComponent, RectTransformUnderACanvas)
{
    if (!ComponentRulesProcess())
        return;
    GameObject* plain = Bare("Plain");
    // The RectTransform replaces the Transform, so QueryTransform returns it below and the message
    // names RectTransform.
    ASSERT_NE(AddComponentWithRequirements(*plain, FindTypeByName("RectTransform"), nullptr), nullptr);
    {
        LogCapture log;
        DestroyObjectChecked(plain->QueryTransform());
        EXPECT_EQ(log.Count("Can't destroy RectTransform component of 'Plain'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the RectTransform component is not allowed."), 1);
    }
    std::string error;
    GameObject* ui = Bare("UI");
    ASSERT_NE(Add<Canvas>(*ui, error), nullptr) << error;
    // Canvas requires a RectTransform, so the plain Transform that Bare made is replaced, and the
    // new one stands first in the list.
    EXPECT_EQ(ClassNames(*ui), (std::vector<std::string>{"RectTransform", "Canvas"}));
    {
        LogCapture log;
        // This is also the game object's transform, but with a Canvas present the refusal expected
        // is the one about the dependent component.
        DestroyObjectChecked(ui->QueryTransform());
        EXPECT_EQ(log.Count("Can't remove RectTransform because Canvas depends on it"), 1);
    }
    EXPECT_NE(ui->QueryTransform(), nullptr);
    DestroyObjectChecked(plain);
    DestroyObjectChecked(ui);
}
} // namespace ruletest
