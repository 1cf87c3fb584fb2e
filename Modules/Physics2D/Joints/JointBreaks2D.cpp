// The manager's side of the 2D joints: the breakable-joint list and its pass after each step, and
// the world joints the world frees or may only free once its step is over.
#include "External/Physics2DKit/Joint.h"
#include "Modules/Physics2D/DestroyGuardScope2D.h"
#include "Modules/Physics2D/Joints/Joint2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageData.h"

using namespace Physics2DKit;

namespace
{
Joint2D* FindJoint(InstanceID id)
{
    Object* o = id != kInstanceIDNone ? FindObjectInIdMap(id) : nullptr;
    return o && o->Is<Joint2D>() ? static_cast<Joint2D*>(o) : nullptr;
}
} // namespace

void Physics2DManager::AddBreakableJoint(Joint2D& joint) { m_BreakableJoints.PushBack(joint.GetBreakableNode()); }

void Physics2DManager::BreakJoints(float step)
{
    if (m_BreakableJoints.IsEmpty())
        return;
    // Callbacks may destroy, add or unlink any joint: the walk holds ids, not nodes, and every id
    // is looked up again before its joint is tested.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    m_BreakableJoints.ForEach([&ids](Joint2D& joint) { ids.push_back(joint.GetInstanceID()); });
    for (InstanceID id : ids)
    {
        Joint2D* joint = FindJoint(id);
        if (!joint || !joint->GetBreakableNode().IsLinked() || !joint->ShouldBreak(step))
            continue;
        if (GameObject* go = joint->GetGameObjectPtr())
        {
            DestroyGuardScope2D guard;
            MessageData data(Joint2D::GetTypeStatic(), joint);
            go->SendMessageAny(kOnJointBreak2D, data);
        }
        // The callback may have destroyed it already.
        joint = FindJoint(id);
        if (joint && joint->GetGameObjectPtr())
            DestroyObjectChecked(joint, true);
    }
}

void Physics2DManager::DestroyWorldJointAfterStep(b2Joint* joint) { m_JointsToDestroy.push_back(joint); }

void Physics2DManager::SayGoodbye(b2Joint* joint)
{
    if (Joint2D* component = Joint2D::FromWorldJoint(joint))
    {
        joint->SetUserData(nullptr);
        component->ForgetWorldJoint();
    }
}
