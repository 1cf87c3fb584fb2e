#include "Modules/Physics/Tests/PhysicsTestFixture.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"

#include <cmath>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/PhysicsTransformSync.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"

namespace physicstests
{
namespace
{
// The box's first stored form kept half sizes under their own name.
class StoredBoxVersion1 : public Object
{
    DECLARE_OBJECT_CLASS(StoredBoxVersion1, Object)
public:
    StoredBoxVersion1(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    // Three different half sizes, so both the doubling and the order of the axes show in the size
    // that is read.
    Vector3f m_Extents = Vector3f(0.5f, 1.0f, 2.0f);
    Vector3f m_Center = Vector3f(0.0f, 3.0f, 0.0f);
};

// A capsule stored with a direction no axis has.
class StoredCapsuleBadAxis : public Object
{
    DECLARE_OBJECT_CLASS(StoredCapsuleBadAxis, Object)
public:
    StoredCapsuleBadAxis(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    float m_Radius = 0.5f;
    float m_Height = 2.0f;
    // The valid directions are 0 to 2. Reading this one must clamp it, as SetDirection does.
    int32_t m_Direction = 7;
};
} // namespace

template<class TransferFunction>
void StoredBoxVersion1::Transfer(TransferFunction& transfer)
{
    // Marks the layout as the first version, the one in which the box stored half sizes.
    transfer.SetVersion(1);
    TRANSFER(m_Extents);
    TRANSFER(m_Center);
}
IMPLEMENT_OBJECT_CLASS(StoredBoxVersion1, {.persistentTypeID = kFirstTestPersistentTypeID + 3510})
IMPLEMENT_TRANSFERS(StoredBoxVersion1)

template<class TransferFunction>
void StoredCapsuleBadAxis::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Radius);
    TRANSFER(m_Height);
    TRANSFER(m_Direction);
}
IMPLEMENT_OBJECT_CLASS(StoredCapsuleBadAxis, {.persistentTypeID = kFirstTestPersistentTypeID + 3511})
IMPLEMENT_TRANSFERS(StoredCapsuleBadAxis)

// Answers the collision messages a test names, as a script with those handlers would.
class CollisionMessageSpy : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(CollisionMessageSpy, Component)
public:
    CollisionMessageSpy(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    // The game object asks for this when its mask is rebuilt, so a test that changes answered must
    // call UpdateMessageMask before the change counts.
    uint32_t GetSupportedMessages() override { return answered; }
    uint32_t answered = 0;
};
IMPLEMENT_OBJECT_CLASS(CollisionMessageSpy, {.persistentTypeID = kFirstTestPersistentTypeID + 3512})


class PrimitiveColliders : public PhysicsTest
{
protected:
    // Colliders have to go while the scene and the SDK still exist, since disabling or destroying
    // one releases its shape and actor. The base fixture therefore comes last.
    void TearDown() override
    {
        for (GameObject* go : created)
            DestroyObjectChecked(go);
        PhysicsTest::TearDown();
    }
    // Makes a game object with a transform and one collider of type T. The object is recorded for
    // clean-up before the collider is added, so it is destroyed even if adding fails. The reason
    // for such a failure stays in the local error string, so tests check the result or its shape.
    template<class T>
    T* Make(const char* name, const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f), Transform* parent = nullptr)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        created.push_back(go);
        Transform* transform = go->QueryComponent<Transform>();
        if (parent)
            transform->SetParent(parent);
        // The scale is set before the collider exists, so the shape is sized with it at creation
        // and no scale change has to be passed on.
        transform->SetLocalScale(scale);
        core::string error;
        return static_cast<T*>(AddComponentWithRequirements(*go, T::GetTypeStatic(), &error));
    }
    static Transform& TransformOf(Component& c) { return *c.GetGameObject().QueryComponent<Transform>(); }
    std::vector<GameObject*> created;
};

// The default sizes are half a unit from the centre to the surface, and these tests multiply them
// by the size of the scale without its sign.
TEST_F(PrimitiveColliders, KitSizesFollowTheLossyScaleWithoutItsSign)
{
    SphereCollider* sphere = Make<SphereCollider>("Sphere", Vector3f(1.0f, 3.0f, -2.0f));
    ASSERT_NE(sphere->GetShape(), nullptr);
    // A sphere can't be stretched, so the largest axis wins: 3 times the default radius of 0.5
    // gives 1.5.
    EXPECT_FLOAT_EQ(sphere->GetShape()->getGeometry().radius, 1.5f);

    BoxCollider* box = Make<BoxCollider>("Box", Vector3f(-1.0f, 1.0f, 1.0f));
    ASSERT_NE(box->GetShape(), nullptr);
    EXPECT_EQ(box->GetShape()->getGeometry().halfExtents, pk::Vec3(0.5f, 0.5f, 0.5f));

    // The caps eat the whole height: the segment between them is raised to its minimum.
    CapsuleCollider* capsule = Make<CapsuleCollider>("Capsule");
    ASSERT_NE(capsule->GetShape(), nullptr);
    EXPECT_FLOAT_EQ(capsule->GetShape()->getGeometry().radius, 0.5f);
    EXPECT_FLOAT_EQ(capsule->GetShape()->getGeometry().halfHeight, 5e-6f);

    // A negative radius keeps the minimum radius and lengthens the segment.
    capsule->SetRadius(-0.5f);
    EXPECT_FLOAT_EQ(capsule->GetShape()->getGeometry().radius, 1e-5f);
    // The segment is computed from the signed radius before the minimum applies: half the height
    // of 1 less -0.5 gives 1.0.
    EXPECT_FLOAT_EQ(capsule->GetShape()->getGeometry().halfHeight, 1.0f);
}

TEST_F(PrimitiveColliders, StaticColliderSitsOnItsOwnActorAtItsWorldPose)
{
    BoxCollider* box = Make<BoxCollider>("Box");
    box->SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    TransformOf(*box).SetPosition(Vector3f(2.0f, 0.0f, 0.0f));
    // Passes the move on by hand, so the actor's pose can be read without a sync.
    box->TransformChanged(false);
    pk::Shape* shape = box->GetShape();
    ASSERT_NE(shape, nullptr);
    pk::RigidActor* actor = shape->getActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_FALSE(actor->isDynamic());
    // An actor without user data belongs to no body, in line with the null GetRigidbody below. The
    // link back to the collider sits on the shape.
    EXPECT_EQ(actor->userData, nullptr);
    EXPECT_EQ(actor->getScene(), GetPhysicsScene());
    // The centre is part of the actor's pose: position (2, 0, 0) plus centre (0, 1, 0).
    EXPECT_EQ(actor->getGlobalPose().p, pk::Vec3(2.0f, 1.0f, 0.0f));
    EXPECT_EQ(shape->userData, box);
    EXPECT_EQ(box->GetRigidbody(), nullptr);

    const pk::FilterData& simulation = shape->getSimulationFilterData();
    // The collider's pointer is split over words 1 and 3 of the filter data, and the filter code
    // gets it back by joining them.
    EXPECT_EQ(Collider::FromFilterWords(simulation.word1, simulation.word3), box);
    EXPECT_EQ(simulation.word2, 1u);
    EXPECT_EQ(shape->getQueryFilterData().word2, 0u);
    // The mask leaves just the three flags under test, so other flags on the shape don't matter.
    EXPECT_EQ(shape->getFlags() & (pk::kSimulationShape | pk::kSceneQueryShape | pk::kTriggerShape), pk::kSimulationShape | pk::kSceneQueryShape);

    // A trigger gives up the simulation flag for the trigger flag but can still be found by
    // queries.
    box->SetIsTrigger(true);
    EXPECT_EQ(shape->getFlags() & (pk::kSimulationShape | pk::kSceneQueryShape | pk::kTriggerShape), pk::kSceneQueryShape | pk::kTriggerShape);

    // Disabling releases the actor with its shape; enabling builds them again.
    const uint32_t shapes = GetPhysicsSDK()->getNbShapes();
    box->SetEnabled(false);
    EXPECT_EQ(box->GetShape(), nullptr);
    EXPECT_EQ(GetPhysicsSDK()->getNbShapes(), shapes - 1);
    box->SetEnabled(true);
    EXPECT_NE(box->GetShape(), nullptr);
}

// Follows the warning through its three states: not queued at creation, queued by a scale change
// until the next step, and taken back if the scale is put right before that step.
TEST_F(PrimitiveColliders, NegativeBoxScaleWarnsAtTheNextStepOnly)
{
    BoxCollider* box = Make<BoxCollider>("Box");
    LogCapture log;
    // Creating with a negative scale queues nothing: the sizes are computed before the shape exists.
    TransformOf(*box).SetLocalScale(Vector3f(-1.0f, 1.0f, 1.0f));
    box->ReCreate();
    manager->Simulate(0.02f);
    EXPECT_EQ(log.Count("BoxColliders does not support negative scale or size."), 0u);

    // The shape exists now, so the same negative scale queues the warning. The log is still empty
    // until the step writes it.
    box->ScaleChanged();
    EXPECT_EQ(log.Entries().size(), 0u);
    manager->Simulate(0.02f);
    EXPECT_TRUE(log.Contains("BoxColliders does not support negative scale or size.\nThe effective box size"));
    EXPECT_TRUE(log.Contains(" Scene hierarchy path \"Box\""));

    // A fixed scale unlinks a pending warning.
    log.Clear();
    // Created with the negative scale, which queues nothing; the ScaleChanged call after it does.
    BoxCollider* other = Make<BoxCollider>("Other", Vector3f(1.0f, -1.0f, 1.0f));
    other->ScaleChanged();
    TransformOf(*other).SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    other->ScaleChanged();
    // The first box still has its negative scale during these two steps, so the silence also shows
    // that a warning already given isn't repeated.
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);
    EXPECT_EQ(log.Count("BoxColliders does not support negative scale or size."), 0u);
}

TEST_F(PrimitiveColliders, CapsuleDirectionIsClampedAndTurnsTheKitAxis)
{
    CapsuleCollider* capsule = Make<CapsuleCollider>("Capsule", Vector3f(1.0f, 4.0f, 1.0f));
    struct Case
    {
        int requested;
        int stored;
    };
    // Requests are clamped to 0 to 2, so -3 becomes 0 and 9 becomes 2. The row for direction 1
    // must stay last, because the checks after the loop rely on a capsule along y.
    const Case cases[] = {{0, 0}, {2, 2}, {-3, 0}, {9, 2}, {1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        capsule->SetDirection(c.requested);
        EXPECT_EQ(capsule->GetDirection(), c.stored);
        float radius = 0.0f, halfHeight = 0.0f;
        capsule->GetScaledRadiusAndHeight(radius, halfHeight);
        // Both values must be finite for each direction, including those that began out of range.
        EXPECT_TRUE(std::isfinite(radius) && std::isfinite(halfHeight));
    }
    // Along y under scale 4: height 4, caps of radius 0.5, half segment 1.5.
    capsule->ScaleChanged();
    EXPECT_FLOAT_EQ(capsule->GetShape()->getGeometry().halfHeight, 1.5f);
    const pk::Quat q = capsule->GetShape()->getActor()->getGlobalPose().q;
    // The kit's capsules lie along x. This rotation is -90 degrees about z, which turns x onto the
    // y line; the capsule looks the same from both ends, so the sign makes no difference to its
    // shape.
    EXPECT_NEAR(q.z, -0.70710677f, 1e-6f);
    EXPECT_NEAR(q.w, 0.70710677f, 1e-6f);
}

TEST_F(PrimitiveColliders, OlderAndUnusualStoredFormsRead)
{
    BoxCollider* box = Make<BoxCollider>("Box");
    StoredBoxVersion1* oldBox = NewObject<StoredBoxVersion1>();
    storedlayout::StoredObject stored;
    storedlayout::Store(*oldBox, stored);
    ASSERT_TRUE(storedlayout::SafeRead(stored, *box));
    // The stored half sizes (0.5, 1, 2) are doubled on reading, while the centre is taken as it
    // is.
    EXPECT_EQ(box->GetSize(), Vector3f(1.0f, 2.0f, 4.0f));
    EXPECT_EQ(box->GetCenter(), Vector3f(0.0f, 3.0f, 0.0f));
    DestroySingleObject(oldBox);

    CapsuleCollider* capsule = Make<CapsuleCollider>("Capsule");
    StoredCapsuleBadAxis* badAxis = NewObject<StoredCapsuleBadAxis>();
    storedlayout::Store(*badAxis, stored);
    ASSERT_TRUE(storedlayout::SafeRead(stored, *capsule));
    // The direction of 7 is clamped to 2 on reading, and the height next to it still reads
    // normally.
    EXPECT_EQ(capsule->GetDirection(), 2);
    EXPECT_EQ(capsule->GetHeight(), 2.0f);
    DestroySingleObject(badAxis);
}

TEST_F(PrimitiveColliders, NonFinitePoseIsRefusedWithThePath)
{
    SphereCollider* sphere = Make<SphereCollider>("Leaf");
    // Built by hand because Make would add a collider. It joins the list after the leaf, so the
    // leaf is destroyed first.
    GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    created.push_back(root);
    Transform& rootTransform = *root->QueryComponent<Transform>();
    TransformOf(*sphere).SetParent(&rootTransform);
    // The bad position is on the parent, so the leaf's own local values are fine and the NaN
    // reaches it through the world matrix. The message must name the collider's full path, not
    // just the leaf.
    rootTransform.SetPosition(Vector3f(NAN, 0.0f, 0.0f));
    LogCapture log;
    Matrix4x4f matrix;
    EXPECT_FALSE(sphere->CalculateRelativeMatrix(TransformOf(*sphere), matrix));
    EXPECT_TRUE(log.Contains("Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. "
                             "Scene hierarchy path \"Root/Leaf\""));
}

TEST_F(PrimitiveColliders, ContactOffsetAndIgnoredPairs)
{
    SphereCollider* a = Make<SphereCollider>("A");
    SphereCollider* b = Make<SphereCollider>("B");
    LogCapture log;
    // NaN needs care here: a test such as value <= 0 is false for it and would let it through.
    // Each of the three values must give one error and the manager's default offset.
    for (float bad : {0.0f, -1.0f, NAN})
    {
        a->SetContactOffset(bad);
        EXPECT_EQ(a->GetContactOffset(), manager->GetDefaultContactOffset());
    }
    EXPECT_EQ(log.Count("Contact offset must be greater than zero"), 3u);
    a->SetContactOffset(0.5f);
    EXPECT_EQ(a->GetShape()->getContactOffset(), 0.5f);
    // Without a shape nothing is stored or reported.
    log.Clear();
    a->SetEnabled(false);
    a->SetContactOffset(-1.0f);
    a->SetContactOffset(0.25f);
    // The 0.5 set while the shape existed is still there, so neither the bad value nor the valid
    // 0.25 was taken.
    EXPECT_EQ(a->GetContactOffset(), 0.5f);
    EXPECT_EQ(log.Entries().size(), 0u);

    // A collider can't ignore itself, and the request is dropped.
    a->SetIgnoreCollision(a, true);
    EXPECT_FALSE(a->IsIgnoring(a));
    a->SetIgnoreCollision(b, true);
    // Repeating the pair, even from the other side, must not add it again. The single removal
    // further down has to end the ignoring, which it couldn't do if duplicates were kept.
    a->SetIgnoreCollision(b, true);
    b->SetIgnoreCollision(a, true);
    EXPECT_TRUE(a->IsIgnoring(b));
    // The scene's pair filter suppresses an ignored pair.
    pk::FilterData dataA, dataB;
    // Only the pointer words are filled. They are enough for the filter to find both colliders and
    // the ignored pair, and the pair is suppressed.
    Collider::ToFilterWords(a, dataA.word1, dataA.word3);
    Collider::ToFilterWords(b, dataB.word1, dataB.word3);
    uint16_t pairFlags = 0;
    EXPECT_EQ(PhysicsFilterShader(0, dataA, 0, dataB, pairFlags, nullptr, 0), pk::kFilterSuppress);
    a->SetIgnoreCollision(b, false);
    EXPECT_FALSE(a->IsIgnoring(b));
    // A destroyed collider leaves no pointer behind in its partners' lists.
    a->SetIgnoreCollision(b, true);
    DestroyObjectChecked(&b->GetGameObject());
    // B was made second, so it is at index 1. It is already destroyed and must leave the list, or
    // TearDown would destroy it again.
    created.erase(created.begin() + 1);
    EXPECT_FALSE(a->IsIgnoring(b));
}

TEST_F(PrimitiveColliders, ShapeLimitRefusesCreationAndTheColliderTriesAgainLater)
{
    pk::Physics& sdk = *GetPhysicsSDK();
    // Counts reserved shapes as used, so there is room for exactly one more. With 10 real shapes,
    // for example, the reserve is the maximum less 11.
    sdk.setReservedShapeCountForTesting(pk::kMaxShapes - 1 - sdk.getNbShapes());
    LogCapture log;
    SphereCollider* last = Make<SphereCollider>("Last");
    EXPECT_NE(last->GetShape(), nullptr);
    // The count reported includes the reserved shapes, so one real shape brings it to the maximum.
    EXPECT_EQ(sdk.getNbShapes(), pk::kMaxShapes);

    SphereCollider* refused = Make<SphereCollider>("Refused");
    EXPECT_EQ(refused->GetShape(), nullptr);
    // A refusal doesn't disable the component, which is why it can try again later.
    EXPECT_TRUE(refused->GetEnabled());
    // Drops what the first refusal logged, so the count below covers just the retry.
    log.Clear();
    refused->CreateIfNeeded();
    EXPECT_EQ(log.Count("Could not create Collider. You cannot have more than 262143 Colliders enabled in total, including Tree Colliders. "
                        "Try to disable some Colliders or merge adjacent Colliders together."),
              1u);
    // No static actor is left behind by the refusal.
    EXPECT_EQ(GetPhysicsScene()->getNbActors(pk::kSelectRigidStatic), 1u);

    // Frees one place. The refused collider doesn't notice this by itself here; the next call
    // makes it try again.
    last->SetEnabled(false);
    refused->CreateIfNeeded();
    EXPECT_NE(refused->GetShape(), nullptr);
}
} // namespace physicstests

namespace physicstests
{
TEST_F(PrimitiveColliders, MovedAndRescaledTransformsReachTheShapesOnSync)
{
    SphereCollider* sphere = Make<SphereCollider>("Both");
    Transform& transform = TransformOf(*sphere);
    core::string error;
    // Added to the same game object, so both colliders share one transform and one registration
    // for its changes.
    BoxCollider* box = static_cast<BoxCollider*>(AddComponentWithRequirements(sphere->GetGameObject(), BoxCollider::GetTypeStatic(), &error));
    ASSERT_NE(box, nullptr);
    // Two colliders keep the game object registered until both have left.
    EXPECT_EQ(GetGameObjectRegistrationCount(*sphere), 2);
    EXPECT_TRUE(TransformChangeDispatch::Get().IsSystemInterested(transform.GetTransformAccess(), PhysicsColliderPoseSystem()));

    transform.SetPosition(Vector3f(0.0f, 4.0f, 0.0f));
    transform.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    // Nothing reaches the kit before the sync.
    EXPECT_EQ(sphere->GetShape()->getActor()->getGlobalPose().p, pk::Vec3(0.0f, 0.0f, 0.0f));
    // Passes on the move and the new scale together, to both colliders: the radius goes from 0.5
    // to 1 and the box's half sizes from 0.5 to 1.
    manager->SyncTransforms();
    EXPECT_EQ(sphere->GetShape()->getActor()->getGlobalPose().p, pk::Vec3(0.0f, 4.0f, 0.0f));
    EXPECT_EQ(box->GetShape()->getActor()->getGlobalPose().p, pk::Vec3(0.0f, 4.0f, 0.0f));
    EXPECT_FLOAT_EQ(sphere->GetShape()->getGeometry().radius, 1.0f);
    EXPECT_EQ(box->GetShape()->getGeometry().halfExtents, pk::Vec3(1.0f, 1.0f, 1.0f));

    // Takes the box out as when a single component is destroyed. The count falls to 1 and the
    // transform stays watched for the sphere; interest ends when the sphere leaves too, and its
    // shape goes with it.
    box->Deactivate(kWillDestroySingleComponentDeactivate);
    EXPECT_EQ(GetGameObjectRegistrationCount(*sphere), 1);
    EXPECT_TRUE(TransformChangeDispatch::Get().IsSystemInterested(transform.GetTransformAccess(), PhysicsColliderPoseSystem()));
    sphere->Deactivate(kWillDestroySingleComponentDeactivate);
    EXPECT_EQ(GetGameObjectRegistrationCount(*sphere), 0);
    EXPECT_FALSE(TransformChangeDispatch::Get().IsSystemInterested(transform.GetTransformAccess(), PhysicsColliderPoseSystem()));
    EXPECT_EQ(sphere->GetShape(), nullptr);
}
} // namespace physicstests

namespace physicstests
{
// The first filter word holds the layer in its low 8 bits and the contact flags above them. Enter
// or exit asks for touch and contact points, stay adds the persisting touches, and a trigger
// message alone asks for nothing.
TEST_F(PrimitiveColliders, StaticShapesAskForTheContactReportsTheirGameObjectAnswers)
{
    BoxCollider* box = Make<BoxCollider>("Box");
    core::string error;
    auto* spy = static_cast<CollisionMessageSpy*>(AddComponentWithRequirements(box->GetGameObject(), CollisionMessageSpy::GetTypeStatic(), &error));
    ASSERT_NE(spy, nullptr);
    // A layer other than 0, so that a flag update which overwrote the low byte would show.
    box->GetGameObject().SetLayer(5);
    struct Case
    {
        uint32_t answered;
        uint32_t pairFlags;
    };
    const Case cases[] = {
        {0, 0},
        {MessageBit(kOnCollisionEnter), kPairFlagsTouchAndContacts},
        {MessageBit(kOnCollisionExit), kPairFlagsTouchAndContacts},
        {MessageBit(kOnCollisionEnter) | MessageBit(kOnCollisionStay), kPairFlagsTouchPersistsAndContacts},
        {MessageBit(kOnTriggerStay), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answered);
        spy->answered = c.answered;
        // Rebuilds the game object's mask from the spy's new answer; this call is what carries the
        // new flags to the existing shape.
        box->GetGameObject().UpdateMessageMask();
        EXPECT_EQ(box->GetShape()->getSimulationFilterData().word0 >> 8, c.pairFlags);
        // The layer bits stay, and queries keep what creation gave them.
        EXPECT_EQ(box->GetShape()->getSimulationFilterData().word0 & 0xFFu, 5u);
    }
    // A re-created shape starts from the game object's mask.
    spy->answered = MessageBit(kOnCollisionStay);
    box->GetGameObject().UpdateMessageMask();
    box->ReCreate();
    EXPECT_EQ(box->GetShape()->getSimulationFilterData().word0 >> 8, kPairFlagsTouchPersistsAndContacts);
    // Creation writes the flags into the query data as well, whereas the mask updates in the loop
    // above concern the simulation data.
    EXPECT_EQ(box->GetShape()->getQueryFilterData().word0 >> 8, kPairFlagsTouchPersistsAndContacts);
}
} // namespace physicstests

namespace physicstests
{
// A stored material reference is taken only when it names a material: any other object counts
// as none, and the shape gets the default material.
TEST_F(PrimitiveColliders, AMaterialReferenceToAnotherClassGivesTheDefaultMaterial)
{
    SphereCollider* sphere = Make<SphereCollider>("Sphere");
    // The ID belongs to a live object of the wrong class, so the lookup finds something and has to
    // reject it by type.
    sphere->SetMaterial(TransformOf(*sphere).GetInstanceID());
    ASSERT_NE(sphere->GetShape(), nullptr);
    EXPECT_EQ(sphere->GetShape()->getMaterial(), GetDefaultPhysXMaterial());
    // Creating the shape again looks the reference up once more, and it must end in the default
    // material on this path too.
    sphere->ReCreate();
    EXPECT_EQ(sphere->GetShape()->getMaterial(), GetDefaultPhysXMaterial());
}
} // namespace physicstests
