/*
 * Passes joint breaks from the physics step to game objects in two stages. CollectJointBreaks
 * turns each kit joint into an instance id and a force in a shared list, and DispatchJointBreaks
 * later empties that list, sends the messages and destroys the components.
 */
#include "Modules/Physics/JointBreaks.h"

#include "External/PhysicsKit/Joint.h"
#include "Modules/Physics/Joint.h"
#include <vector>
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"

namespace
{
struct JointBreak
{
    InstanceID joint;
    float force;
};

std::vector<JointBreak>& PendingBreaks()
{
    static std::vector<JointBreak> s_Breaks;
    return s_Breaks;
}
} // namespace

void CollectJointBreaks(pk::Joint** joints, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // Set by Joint::AttachToActors.
        Tovan::Joint* component = static_cast<Tovan::Joint*>(joints[i]->userData);
        if (!component)
            continue;
        Vector3f force, torque;
        component->GetCurrentForces(force, torque);
        // Only the linear force is kept: (3, 4, 0) is stored as 5, whatever the torque.
        PendingBreaks().push_back(JointBreak{component->GetInstanceID(), Magnitude(force)});
    }
}

void DispatchJointBreaks()
{
    // Handlers may break or destroy joints: work on this step's list alone.
    std::vector<JointBreak> breaks;
    breaks.swap(PendingBreaks());
    for (const JointBreak& entry : breaks)
    {
        Tovan::Joint* joint = PPtr<Tovan::Joint>::FromInstanceID(entry.joint).Get();
        if (!joint)
            continue;
        // Without a game object no message is sent, but the component is still destroyed below.
        if (GameObject* go = joint->GetGameObjectPtr())
        {
            MessageData data(GetFloatMessageParameterType(), entry.force);
            go->SendMessageAny(kOnJointBreak, data);
        }
        // The handler may have destroyed it already.
        if ((joint = PPtr<Tovan::Joint>::FromInstanceID(entry.joint).Get()))
            DestroyObjectChecked(joint);
    }
}
