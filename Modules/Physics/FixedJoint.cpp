#include "Modules/Physics/FixedJoint.h"

#include "External/PhysicsKit/Joint.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/JointTransfer.h"
#include "Modules/Physics/Rigidbody.h"

namespace Tovan
{
void FixedJoint::Reset()
{
    Super::Reset();
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
}

void FixedJoint::Create()
{
    if (!EnsureKitJoint(kKitJointFixed))
        return;
    AttachToActors(false);
}
} // namespace Tovan

namespace Tovan
{
// Anchors and axis are not stored: a loaded fixed joint keeps the constructor's.
template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    TRANSFER(m_ConnectedBody);
    TransferTail(transfer);
}
IMPLEMENT_TRANSFERS(FixedJoint)
} // namespace Tovan
