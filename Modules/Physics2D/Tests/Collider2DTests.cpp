/*
 * Builds small scenes around one or a few colliders and checks which fixtures result from their
 * size, offset, scale, material and place in the hierarchy. MakeCollider creates a collider with
 * or without a body of its own; without one its shapes live on the manager's ground body. A test
 * then changes a property or transform and reads the effect back through the shape count, the
 * error state and the fixture that First returns. Property setters act at once, while transform
 * moves are picked up by SyncTransforms. StoredCollider2DCenter serves only the loading test, as a
 * source of data in the older layout.
 */
#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"

#include <cmath>
#include <limits>
#include "External/Physics2DKit/CapsuleShape.h"
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CapsuleCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Transfer/Transfer.h"

namespace physics2dtests
{
// The first box and circle forms: the offset stored as "m_Center".
class StoredCollider2DCenter : public Object
{
    DECLARE_OBJECT_CLASS(StoredCollider2DCenter, Object)
public:
    StoredCollider2DCenter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    // The load test overwrites x only, so the 4 is what it expects in the offset's y.
    Vector2f m_Center = Vector2f(3.0f, 4.0f);
};

template<class TransferFunction>
void StoredCollider2DCenter::Transfer(TransferFunction& transfer)
{
    // The version and the field name go into the stored data, and BoxCollider2D has to recognise
    // them when it is read back.
    transfer.SetVersion(1);
    TRANSFER(m_Center);
}
IMPLEMENT_OBJECT_CLASS(StoredCollider2DCenter, {.persistentTypeID = kFirstTestPersistentTypeID + 5272})
IMPLEMENT_TRANSFERS(StoredCollider2DCenter)

namespace
{
using namespace Physics2DKit;
// NaN compares unequal to itself, so the load test picks its expected value with std::isnan, not
// with ==.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class Collider2DRules : public Physics2DWorld
{
protected:
    // The body type is listed before the collider type, so a collider made withBody has its own
    // Rigidbody2D on the same game object. The object is named "Collider", which the composite
    // error message below quotes.
    template<class T>
    T& MakeCollider(const Vector3f& position, bool withBody)
    {
        GameObject& go = withBody ? Make("Collider", position, {Rigidbody2D::GetTypeStatic(), T::GetTypeStatic()}) : Make("Collider", position, {T::GetTypeStatic()});
        return *Get<T>(go);
    }
    // Gives null for a collider without shapes instead of asking for a fixture at index 0. The
    // pointer is good only until the next rebuild, so tests fetch it again after a change.
    static b2Fixture* First(Collider2D& c) { return c.GetShapeCount() > 0 ? c.GetFixture(0) : nullptr; }
};
} // namespace

TEST_F(Collider2DRules, BoxSizeIsRaisedToItsMinimumAndSmallChangesDoNotRebuild)
{
    BoxCollider2D& box = MakeCollider<BoxCollider2D>(Vector3f(), true);
    b2Fixture* before = First(box);
    ASSERT_NE(before, nullptr);
    // A width of 0.00005 is under the minimum of 1e-4 and is stored as 1e-4; the height of 3 is
    // kept.
    box.SetSize(Vector2f(0.00005f, 3.0f));
    EXPECT_EQ(box.GetSize().x, 1e-4f);
    EXPECT_EQ(box.GetSize().y, 3.0f);
    // Rebuilt: a fixture of the new size (the thin box welds to nothing and is dropped).
    EXPECT_EQ(box.GetShapeCount(), 0);
    // Having no shapes is reported through the error state, while the size that caused it stays
    // stored.
    EXPECT_EQ(box.GetErrorState(), kColliderNoShapes);
    box.SetSize(Vector2f(1.0f, 1.0f));
    b2Fixture* rebuilt = First(box);
    ASSERT_NE(rebuilt, nullptr);
    // The change of 0.000005 is too small to count: the fixture stays the same and the size is
    // still exactly 1, so the new value is not even stored.
    box.SetSize(Vector2f(1.000005f, 1.0f));
    EXPECT_EQ(First(box), rebuilt);
    EXPECT_EQ(box.GetSize().x, 1.0f);
}

TEST_F(Collider2DRules, ShapesFollowTheKindsRules)
{
    // One row per collider kind and setup. The maker is a function so that a collider is created
    // only when its row is reached, after the checks of the rows before it.
    struct Case
    {
        const char* name;
        std::function<Collider2D&()> make;
        int32_t shapes;
        int32_t errorState;
        // Compared only when a shape is expected, so the rows without shapes leave it at 0. For
        // the first box it is the edge radius plus the polygon skin, 0.5 + 0.01 = 0.51.
        float radius;
    };
    // Circles and capsules have no added skin: the capsule of size (2, 1) has half its width, 1.0,
    // as its radius. A capsule only 0.004 wide is too thin and yields no shape.
    const Case cases[] = {
        {"box with edge radius 0.5", [&]() -> Collider2D& { BoxCollider2D& b = MakeCollider<BoxCollider2D>(Vector3f(), true); b.SetEdgeRadius(0.5f); return b; }, 1, 0, 0.51f},
        {"box on x scale 0", [&]() -> Collider2D& {
             // A scale of 0 flattens the box to a line, from which no polygon can be made.
             // RecreateShapes is called directly because the row does not sync transforms after
             // scaling.
             BoxCollider2D& b = MakeCollider<BoxCollider2D>(Vector3f(), false);
             TransformOf(*b.GetGameObjectPtr()).SetLocalScale(Vector3f(0.0f, 1.0f, 1.0f));
             b.RecreateShapes(nullptr);
             return b; }, 0, 1, 0.0f},
        {"circle on scale (-3, 2)", [&]() -> Collider2D& {
             // The scale is set before the collider is added, so its very first build already sees
             // it. The larger absolute scale counts and the sign is dropped: 0.5 * 3 = 1.5.
             GameObject& go = Make("Circle", Vector3f(), {});
             TransformOf(go).SetLocalScale(Vector3f(-3.0f, 2.0f, 1.0f));
             core::string error;
             return *static_cast<Collider2D*>(AddComponentWithRequirements(go, CircleCollider2D::GetTypeStatic(), &error)); }, 1, 0, 1.5f},
        {"capsule (0.004, 1)", [&]() -> Collider2D& { CapsuleCollider2D& c = MakeCollider<CapsuleCollider2D>(Vector3f(), true); c.SetSize(Vector2f(0.004f, 1.0f)); return c; }, 0, 1, 0.0f},
        {"capsule (2, 1)", [&]() -> Collider2D& { CapsuleCollider2D& c = MakeCollider<CapsuleCollider2D>(Vector3f(), true); c.SetSize(Vector2f(2.0f, 1.0f)); return c; }, 1, 0, 1.0f},
    };
    for (const Case& c : cases)
    {
        Collider2D& collider = c.make();
        EXPECT_EQ(collider.GetShapeCount(), c.shapes) << c.name;
        EXPECT_EQ(collider.GetErrorState(), c.errorState) << c.name;
        if (c.shapes > 0)
        {
            // First is dereferenced without a check, which the shape count guards; a wrong count
            // above would only be recorded, as EXPECT does not stop the test.
            EXPECT_NEAR(First(collider)->GetShape()->m_radius, c.radius, 1e-6f) << c.name;
        }
    }
}

// With a width of 2 and a height of 1 the two end circles of radius 1 leave no room for a straight
// part. The centres are kept 1e-4 apart along y instead of coinciding, so the capsule still has an
// axis.
TEST_F(Collider2DRules, WideVerticalCapsuleBecomesTwoCloseCentres)
{
    CapsuleCollider2D& capsule = MakeCollider<CapsuleCollider2D>(Vector3f(), true);
    capsule.SetSize(Vector2f(2.0f, 1.0f));
    // The cast relies on a capsule collider building a capsule shape, and on this size giving one,
    // as the table above checks.
    const b2CapsuleShape& shape = *static_cast<const b2CapsuleShape*>(First(capsule)->GetShape());
    EXPECT_NEAR(shape.m_p2.y - shape.m_p1.y, 1e-4f, 1e-6f);
    EXPECT_NEAR(shape.m_p1.x, 0.0f, 1e-6f);
}

TEST_F(Collider2DRules, MaterialsResolveFromColliderBodyOrDefault)
{
    BoxCollider2D& box = MakeCollider<BoxCollider2D>(Vector3f(), true);
    // Neither the collider nor its body has a material yet, so these are the defaults.
    EXPECT_FLOAT_EQ(box.GetFriction(), 0.4f);
    EXPECT_FLOAT_EQ(box.GetBounciness(), 0.0f);
    PhysicsMaterial2D* material = NewObject<PhysicsMaterial2D>();
    material->Reset();
    // Both values are out of range and get clamped: friction -1 rises to 0 and bounciness 250000
    // drops to 100000.
    material->SetFriction(-1.0f);
    material->SetBounciness(250000.0f);
    EXPECT_EQ(material->GetFriction(), 0.0f);
    EXPECT_EQ(material->GetBounciness(), 100000.0f);
    material->SetFriction(0.7f);
    material->SetBounciness(0.3f);
    // The material goes on the body, not the collider, and still reaches both the collider's
    // getter and the live fixture.
    Get<Rigidbody2D>(*box.GetGameObjectPtr())->SetSharedMaterial(PPtr<PhysicsMaterial2D>(material));
    EXPECT_FLOAT_EQ(box.GetFriction(), 0.7f);
    EXPECT_FLOAT_EQ(First(box)->GetRestitution(), 0.3f);
    // A later change reaches the shapes only when a material is assigned again.
    material->SetFriction(0.1f);
    EXPECT_FLOAT_EQ(box.GetFriction(), 0.7f);
    // A reference that names an object of another class counts as none.
    box.SetSharedMaterial(PPtr<PhysicsMaterial2D>::FromInstanceID(time->GetInstanceID()));
    // Assigning to the collider resolves the material again. The wrong class is passed over, the
    // body's material is used, and its friction of 0.1 finally arrives.
    EXPECT_FLOAT_EQ(box.GetFriction(), 0.1f);
    Get<Rigidbody2D>(*box.GetGameObjectPtr())->SetSharedMaterial(PPtr<PhysicsMaterial2D>());
    EXPECT_FLOAT_EQ(box.GetFriction(), 0.4f);
    // Destroyed last, once the body no longer refers to it.
    DestroySingleObject(material);
}

TEST_F(Collider2DRules, AutoMassSumsDensitiesAndTriggersAddNothing)
{
    GameObject& go = Make("Body", Vector3f(), {Rigidbody2D::GetTypeStatic()});
    Rigidbody2D& body = *Get<Rigidbody2D>(go);
    // Has to come before the densities are set, since a collider accepts a density only on a
    // dynamic auto-mass body.
    body.SetUseAutoMass(true);
    for (float x : {-1.0f, 1.0f})
    {
        // The parts are children without a body, so they attach to the parent's. Each is a 1 x 1
        // box of density 2, giving 2 + 2 = 4.
        GameObject& part = Make("Part", Vector3f(x, 0.0f, 0.0f), {BoxCollider2D::GetTypeStatic()}, &TransformOf(go));
        Get<Collider2D>(part)->SetDensity(2.0f);
    }
    EXPECT_NEAR(body.GetMass(), 4.0f, 1e-5f);
    GameObject& trigger = Make("Trigger", Vector3f(), {BoxCollider2D::GetTypeStatic()}, &TransformOf(go));
    // With its default density of 1 the third box would raise the mass to 5 if it counted. As a
    // trigger it adds nothing, yet it is still listed among the attached colliders.
    Get<Collider2D>(trigger)->SetIsTrigger(true);
    EXPECT_NEAR(body.GetMass(), 4.0f, 1e-5f);
    dynamic_array<Collider2D*> attached(kMemTempAlloc);
    EXPECT_EQ(body.GetAttachedColliders(attached), 3);
}

TEST_F(Collider2DRules, DensityNeedsADynamicAutoMassBody)
{
    BoxCollider2D& box = MakeCollider<BoxCollider2D>(Vector3f(), true);
    // A kinematic body is enough for the refusal: the density keeps its default of 1 and the error
    // is logged.
    Get<Rigidbody2D>(*box.GetGameObjectPtr())->SetBodyType(kRigidbodyKinematic);
    LogCapture log;
    box.SetDensity(5.0f);
    EXPECT_TRUE(log.Contains("Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is using auto-mass."));
    EXPECT_EQ(box.GetDensity(), 1.0f);
}

TEST_F(Collider2DRules, StoredCentreBecomesTheOffsetAndNonFiniteOffsetsAreRefused)
{
    BoxCollider2D& box = MakeCollider<BoxCollider2D>(Vector3f(), false);
    // The second pass reads into a box that already holds (3, 4), so the zeros show that a bad
    // load replaces the old offset. One NaN component clears the whole vector, including the valid
    // y of 4.
    for (float x : {3.0f, kNaN})
    {
        StoredCollider2DCenter* old = NewObject<StoredCollider2DCenter>();
        old->m_Center.x = x;
        storedlayout::StoredObject stored;
        storedlayout::Store(*old, stored);
        // Reads data laid out for another class into the box, so the centre has to be mapped to
        // the offset by its stored name.
        ASSERT_TRUE(storedlayout::SafeRead(stored, box));
        EXPECT_EQ(box.GetOffset().x, std::isnan(x) ? 0.0f : 3.0f);
        EXPECT_EQ(box.GetOffset().y, std::isnan(x) ? 0.0f : 4.0f);
        DestroySingleObject(old);
    }
    // Builds the shapes from the offset just loaded, so the proxy count taken next is a fair
    // baseline for the refused assignment.
    box.RecreateShapes(nullptr);
    const int32_t proxies = World().GetProxyCount();
    LogCapture log;
    box.SetOffset(Vector2f(kNaN, 0.0f));
    EXPECT_TRUE(log.Contains("BoxCollider2D.offset must be finite"));
    EXPECT_EQ(box.GetOffset().x, 0.0f);
    // An unchanged count shows that the refused offset neither removed nor added anything in the
    // broad phase.
    EXPECT_EQ(World().GetProxyCount(), proxies);
    // A finite offset too far out for the broad phase makes no shape.
    box.SetOffset(Vector2f(2e6f, 0.0f));
    EXPECT_EQ(box.GetShapeCount(), 0);
    EXPECT_EQ(box.GetErrorState(), kColliderNoShapes);
}

TEST_F(Collider2DRules, ShapesMoveBetweenTheGroundAndANewBody)
{
    BoxCollider2D& box = MakeCollider<BoxCollider2D>(Vector3f(2.0f, 3.0f, 0.0f), false);
    // Without a Rigidbody2D the shapes are attached to the shared ground body.
    ASSERT_EQ(box.GetBody(), manager->GetGroundBody());
    // Built with the whole local-to-world matrix on the ground body.
    EXPECT_NEAR(static_cast<const b2PolygonShape*>(First(box)->GetShape())->m_centroid.x, 2.0f, 1e-5f);
    core::string error;
    Rigidbody2D* body = static_cast<Rigidbody2D*>(AddComponentWithRequirements(*box.GetGameObjectPtr(), Rigidbody2D::GetTypeStatic(), &error));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(box.GetBody(), body->GetBody());
    // On its own body the shape is stored relative to that body, which carries the position, so
    // the centroid moves from 2 to 0.
    EXPECT_NEAR(static_cast<const b2PolygonShape*>(First(box)->GetShape())->m_centroid.x, 0.0f, 1e-5f);
    // Removing the body must not lose the collider: its shape is built again on the ground body.
    DestroyObjectChecked(body);
    EXPECT_EQ(box.GetBody(), manager->GetGroundBody());
    EXPECT_EQ(box.GetShapeCount(), 1);
}

TEST_F(Collider2DRules, MovingAColliderAgainstItsBodyRebuildsAndMovingTheBodyDoesNot)
{
    GameObject& parent = Make("Body", Vector3f(), {Rigidbody2D::GetTypeStatic()});
    Get<Rigidbody2D>(parent)->SetBodyType(kRigidbodyKinematic);
    GameObject& child = Make("Child", Vector3f(1.0f, 0.0f, 0.0f), {BoxCollider2D::GetTypeStatic()}, &TransformOf(parent));
    Collider2D& collider = *Get<Collider2D>(child);
    // Looks the fixture up on each call, because a rebuild replaces it and a kept pointer would
    // dangle.
    auto centroidX = [&]() { return static_cast<const b2PolygonShape*>(First(collider)->GetShape())->m_centroid.x; };
    const Matrix4x4f created = collider.GetCreationMatrix();
    // Parent and child move together, so the child's placement relative to the body stays the
    // same. The sync only moves the body to x = 5; the creation matrix is identical, with zero
    // tolerance, and the centroid stays at 1.
    TransformOf(parent).SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    manager->SyncTransforms();
    EXPECT_FALSE(collider.PlacementChanged());
    EXPECT_TRUE(CompareApproximatelyMatrix(collider.GetCreationMatrix(), created, 0.0f));
    EXPECT_EQ(Get<Rigidbody2D>(parent)->GetBody()->GetPosition().x, 5.0f);
    EXPECT_NEAR(centroidX(), 1.0f, 1e-5f);
    TransformOf(child).SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    // The change is visible before the sync, which then rebuilds the shape at the new local x of 2
    // and clears the condition.
    EXPECT_TRUE(collider.PlacementChanged());
    manager->SyncTransforms();
    EXPECT_FALSE(collider.PlacementChanged());
    EXPECT_NEAR(centroidX(), 2.0f, 1e-5f);
}

TEST_F(Collider2DRules, ReparentingMovesShapesToTheNewBody)
{
    GameObject& a = Make("A", Vector3f(), {Rigidbody2D::GetTypeStatic()});
    GameObject& b = Make("B", Vector3f(), {Rigidbody2D::GetTypeStatic()});
    GameObject& child = Make("Child", Vector3f(), {CircleCollider2D::GetTypeStatic()}, &TransformOf(a));
    EXPECT_EQ(Get<Collider2D>(child)->GetBody(), Get<Rigidbody2D>(a)->GetBody());
    // Takes effect within SetParent; no sync is needed before the collider reports the new body.
    TransformOf(child).SetParent(&TransformOf(b));
    EXPECT_EQ(Get<Collider2D>(child)->GetBody(), Get<Rigidbody2D>(b)->GetBody());
}

TEST_F(Collider2DRules, BoundsCoverTheShapesOrSitAtTheTransform)
{
    BoxCollider2D& box = MakeCollider<BoxCollider2D>(Vector3f(2.0f, 3.0f, 4.0f), true);
    box.SetSize(Vector2f(2.0f, 1.0f));
    const AABB bounds = box.GetBounds();
    EXPECT_NEAR(bounds.m_Center.x, 2.0f, 1e-5f);
    // The physics is flat, so z comes from the transform and the extent along it is 0.
    EXPECT_NEAR(bounds.m_Center.z, 4.0f, 1e-5f);
    // The polygon skin of the contact offset is part of the world box.
    EXPECT_NEAR(bounds.m_Extent.x, 1.01f, 1e-4f);
    EXPECT_EQ(bounds.m_Extent.z, 0.0f);
    // Disabling removes the shapes, and the bounds shrink to a point at the transform's position.
    box.SetEnabled(false);
    const AABB none = box.GetBounds();
    EXPECT_EQ(none.m_Center.y, 3.0f);
    EXPECT_EQ(none.m_Extent.x, 0.0f);
}

TEST_F(Collider2DRules, BodyConversionsFollowItsPose)
{
    GameObject& go = Make("Body", Vector3f(1.0f, 2.0f, 0.0f), {Rigidbody2D::GetTypeStatic()});
    Rigidbody2D& body = *Get<Rigidbody2D>(go);
    body.SetRotation(90.0f);
    // The body stands at (1, 2) turned by 90 degrees: local (1, 0) turns into (0, 1) and lands at
    // (1, 3). GetPoint goes the other way, and GetRelativeVector turns without adding the
    // position.
    EXPECT_NEAR(body.GetRelativePoint(Vector2f(1.0f, 0.0f)).y, 3.0f, 1e-5f);
    EXPECT_NEAR(body.GetPoint(Vector2f(1.0f, 3.0f)).x, 1.0f, 1e-5f);
    EXPECT_NEAR(body.GetRelativeVector(Vector2f(1.0f, 0.0f)).y, 1.0f, 1e-5f);
    // 57.29578 degrees per second is 1 radian per second. The point (2, 2) lies 1 to the right of
    // the centre, so it moves upwards at speed 1.
    body.SetAngularVelocity(57.29578f);
    EXPECT_NEAR(body.GetPointVelocity(Vector2f(2.0f, 2.0f)).y, 1.0f, 1e-5f);
    // Putting the body to sleep also drops its angular velocity.
    body.Sleep();
    EXPECT_TRUE(body.IsSleeping());
    EXPECT_EQ(body.GetAngularVelocity(), 0.0f);
}

TEST_F(Collider2DRules, UsedByCompositeOnAKindThatCannotBeCompositedIsAnError)
{
    CircleCollider2D& circle = MakeCollider<CircleCollider2D>(Vector3f(), true);
    LogCapture log;
    // The setter refuses and logs, and the flag stays false, so the circle keeps acting on its
    // own.
    circle.SetUsedByComposite(true);
    EXPECT_TRUE(log.Contains("CircleCollider2D.usedByComposite assign attempt for 'Collider' is not valid as collider is not capable of being composited."));
    EXPECT_FALSE(circle.GetUsedByComposite());
}
} // namespace physics2dtests
