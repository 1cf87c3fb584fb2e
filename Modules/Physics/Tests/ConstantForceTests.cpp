/*
 * Checks the constant force component by running the fixed-update behaviours directly, apart from
 * the physics step. FixedUpdates lets the components send their forces, and Step then moves the
 * bodies where a test needs motion. The kit's call log shows whether and when a force was sent,
 * and a behaviour registered at order 0 notes how many had gone out by its turn. Both records
 * outlive a single update, so the tests clear them before the part they measure.
 */
#include <cmath>
#include "External/PhysicsKit/CallLog.h"
#include "Modules/Physics/ConstantForce.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"

namespace physicstests
{
namespace
{
const char* const kMissingBody = "ConstantForce requires a Rigidbody component, but non is present.";

// What each order-0 fixed update saw: the forces sent to the kit so far.
std::vector<uint32_t>& FixedOrder()
{
    // The list is static and lives on after a test, so a test has to clear it before it counts
    // entries.
    static std::vector<uint32_t> order;
    return order;
}
} // namespace

class OrderZeroBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(OrderZeroBehaviour, Behaviour)
public:
    OrderZeroBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Node(this) {}
    // Notes how many forces had been sent when this behaviour's turn came: 1 if the constant force
    // ran first, 0 if it ran later.
    void FixedUpdate() override { FixedOrder().push_back(pk::calllog::countPrefix("RigidDynamic::addForce")); }

protected:
    // The second argument is the order. At 0 this behaviour stands for an ordinary script.
    void AddToManager() override { GetFixedUpdateBehaviourManager()->AddBehaviour(m_Node, 0); }
    void RemoveFromManager() override { GetFixedUpdateBehaviourManager()->RemoveBehaviour(m_Node); }

private:
    BehaviourListNode m_Node;
};
IMPLEMENT_OBJECT_CLASS(OrderZeroBehaviour, {.persistentTypeID = kFirstTestPersistentTypeID + 3540})

class ConstantForceWorld : public PhysicsWorld
{
protected:
    // Runs the behaviours without stepping the simulation, so forces and log messages can be
    // examined on their own.
    void FixedUpdates(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            GetFixedUpdateBehaviourManager()->Update();
    }
};

TEST_F(ConstantForceWorld, RelativeForcePushesAlongTheTurnedAxisWithoutTurningTheBody)
{
    GameObject& go = Make("Pushed", Vector3f(), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic(), ConstantForce::GetTypeStatic()});
    // This quaternion, (0, sin 45°, 0, cos 45°), is a quarter turn about Y. It carries local +Z to
    // world +X, so the relative force must show up as speed along X.
    TransformOf(go).SetRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    // The rotation was set on the transform, so it is passed on to the physics side before any
    // force is applied.
    manager->SyncTransforms();
    Rigidbody& body = *Get<Rigidbody>(go);
    body.SetUseGravity(false);
    Get<ConstantForce>(go)->SetRelativeForce(Vector3f(0.0f, 0.0f, 1.0f));
    for (int i = 0; i < 10; ++i)
    {
        FixedUpdates();
        Step();
    }
    const Vector3f v = body.GetVelocity();
    EXPECT_GT(v.x, 0.1f);
    EXPECT_NEAR(v.z, 0.0f, 1e-5f);
    // The force must act through the centre of mass; applied off centre it would also spin the
    // body.
    EXPECT_NEAR(Magnitude(body.GetAngularVelocity()), 0.0f, 1e-5f);
}

TEST_F(ConstantForceWorld, WithoutABodyEachStepLogsAndOnAKinematicOneNothingHappens)
{
    GameObject& lone = Make("Lone", Vector3f(), {});
    // Attaching without the requirement check leaves the object without a Rigidbody, which is the
    // state under test.
    ConstantForce& force = *static_cast<ConstantForce*>(AttachNewComponentUnchecked(lone, ConstantForce::GetTypeStatic()));
    force.SetForce(Vector3f(1.0f, 0.0f, 0.0f));
    GameObject& kinematic = Make("Kinematic", Vector3f(5.0f, 0.0f, 0.0f), {Rigidbody::GetTypeStatic(), ConstantForce::GetTypeStatic()});
    Get<Rigidbody>(kinematic)->SetIsKinematic(true);
    Get<ConstantForce>(kinematic)->SetTorque(Vector3f(1.0f, 0.0f, 0.0f));
    pk::calllog::clear();
    pk::calllog::setEnabled(true);
    LogCapture log;
    FixedUpdates(3);
    // Three updates give three messages, all from the lone object. The total equals the count of
    // that one text, so the kinematic object logged nothing.
    EXPECT_EQ(log.Entries().size(), 3u);
    EXPECT_EQ(log.Count(kMissingBody), 3u);
    EXPECT_EQ(log.Entries()[0].instanceId, force.GetInstanceID());
    EXPECT_EQ(pk::calllog::count(), 0u);
}

TEST_F(ConstantForceWorld, ZeroVectorsNeverWakeASleepingBody)
{
    GameObject& go = Make("Sleeper", Vector3f(), {Rigidbody::GetTypeStatic(), ConstantForce::GetTypeStatic()});
    Rigidbody& body = *Get<Rigidbody>(go);
    body.Sleep();
    // No force or torque was set, so the component runs with its initial vectors. Sending even a
    // zero force could wake the body.
    FixedUpdates(3);
    EXPECT_TRUE(body.IsSleeping());
}

TEST_F(ConstantForceWorld, ReEnabledItStillRunsBeforeTheDefaultOrder)
{
    GameObject& go = Make("Ordered", Vector3f(), {Rigidbody::GetTypeStatic()});
    AttachNewComponentUnchecked(go, OrderZeroBehaviour::GetTypeStatic());
    ConstantForce& force = *static_cast<ConstantForce*>(AttachNewComponentUnchecked(go, ConstantForce::GetTypeStatic()));
    force.SetForce(Vector3f(1.0f, 0.0f, 0.0f));
    force.SetEnabled(false);
    // Disabling and enabling registers the component again, after the order-0 behaviour. If
    // registration time decided the sequence, the force would now come last and the noted count
    // would be 0.
    force.SetEnabled(true);
    pk::calllog::clear();
    pk::calllog::setEnabled(true);
    FixedOrder().clear();
    FixedUpdates();
    // The script saw the force already sent.
    ASSERT_EQ(FixedOrder().size(), 1u);
    EXPECT_EQ(FixedOrder()[0], 1u);
}
} // namespace physicstests
