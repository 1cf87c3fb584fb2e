/*
 * Drives a distance joint of the physics kit from five settings held in the component. Each setter
 * clamps and stores its value first, then forwards it if a live distance joint exists; otherwise
 * the value waits in its field until Create sends it. Both distances go through SendDistances,
 * which puts them in order for the kit. CheckConsistency applies the setters' limits to the fields
 * directly, for values that did not come through a setter.
 */
#include "Modules/Physics/SpringJoint.h"

#include "External/PhysicsKit/Joint.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/JointTransfer.h"
#include "Modules/Physics/Rigidbody.h"

namespace Tovan
{
namespace
{
// Just under the largest finite float, so clamping turns an infinite input into a finite one.
const float kSpringValueMax = 3.4028233e38f;
const float kDistanceMax = 3.402823e36f;
// Keeps the tolerance above zero: an input of 0 is raised to this value.
const float kToleranceMin = 1.00000005e-20f;

// NaN passes: every comparison with it is false.
float ClampSpring(float value, float lo, float hi) { return value < lo ? lo : value > hi ? hi : value; }

// The type check is what makes the static_cast valid. A null joint and a joint of another type
// both give null, so callers need a single test.
pk::DistanceJoint* AsDistance(pk::Joint* joint)
{
    return joint && joint->getType() == pk::kJointDistance ? static_cast<pk::DistanceJoint*>(joint) : nullptr;
}
} // namespace

// The member initializers leave all five values at zero; these defaults hold only once Reset has
// run.
void SpringJoint::Reset()
{
    Super::Reset();
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_Tolerance = 0.025f;
}

void SpringJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Spring = ClampSpring(m_Spring, 0.0f, kSpringValueMax);
    m_Damper = ClampSpring(m_Damper, 0.0f, kSpringValueMax);
    m_MinDistance = ClampSpring(m_MinDistance, 0.0f, kDistanceMax);
    m_MaxDistance = ClampSpring(m_MaxDistance, 0.0f, kDistanceMax);
    m_Tolerance = ClampSpring(m_Tolerance, kToleranceMin, kSpringValueMax);
}

void SpringJoint::SendDistances()
{
    pk::DistanceJoint* joint = AsDistance(LiveKitJoint());
    if (!joint)
        return;
    // With a minimum of 5 and a maximum of 2 the kit gets 2 and 5, while the fields keep 5 and 2.
    // Equal values take the second branch with the same result.
    if (m_MinDistance < m_MaxDistance)
    {
        joint->setMinDistance(m_MinDistance);
        joint->setMaxDistance(m_MaxDistance);
    }
    else
    {
        joint->setMinDistance(m_MaxDistance);
        joint->setMaxDistance(m_MinDistance);
    }
}

void SpringJoint::Create()
{
    // A joint the kit refused leaves the component without one.
    if (!EnsureKitJoint(kKitJointDistance))
        return;
    if (pk::DistanceJoint* joint = AsDistance(LiveKitJoint()))
    {
        joint->setStiffness(m_Spring);
        joint->setDamping(m_Damper);
        joint->setTolerance(m_Tolerance);
        SendDistances();
        // Combined with the flags already set on the joint, so that those are kept.
        joint->setDistanceJointFlags(joint->getDistanceJointFlags() | pk::kDistanceMaxEnabled | pk::kDistanceMinEnabled | pk::kDistanceSpringEnabled);
    }
    AttachToActors(false);
}

void SpringJoint::SetSpring(float value)
{
    m_Spring = ClampSpring(value, 0.0f, kSpringValueMax);
    if (pk::DistanceJoint* joint = AsDistance(LiveKitJoint()))
        joint->setStiffness(m_Spring);
}

void SpringJoint::SetDamper(float value)
{
    m_Damper = ClampSpring(value, 0.0f, kSpringValueMax);
    if (pk::DistanceJoint* joint = AsDistance(LiveKitJoint()))
        joint->setDamping(m_Damper);
}

// Not compared with the maximum, so the two distances can be set in either order, even if they are
// briefly the wrong way round.
void SpringJoint::SetMinDistance(float value)
{
    m_MinDistance = ClampSpring(value, 0.0f, kDistanceMax);
    SendDistances();
}

void SpringJoint::SetMaxDistance(float value)
{
    m_MaxDistance = ClampSpring(value, 0.0f, kDistanceMax);
    SendDistances();
}

void SpringJoint::SetTolerance(float value)
{
    m_Tolerance = ClampSpring(value, kToleranceMin, kSpringValueMax);
    if (pk::DistanceJoint* joint = AsDistance(LiveKitJoint()))
        joint->setTolerance(m_Tolerance);
}
} // namespace Tovan

namespace Tovan
{
template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    // Calls Component directly instead of the Joint base; the head and tail calls go around this
    // class's own fields. The values are not clamped here.
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    TransferHead(transfer, false);
    TRANSFER(m_Spring);
    TRANSFER(m_Damper);
    TRANSFER(m_MinDistance);
    TRANSFER(m_MaxDistance);
    TRANSFER(m_Tolerance);
    TransferTail(transfer);
}
IMPLEMENT_TRANSFERS(SpringJoint)
} // namespace Tovan
