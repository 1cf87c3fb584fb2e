// Where the emitter is: its matrices and scales as each update takes them from its transform, and
// the velocity of the rigid body it rides on.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"

namespace
{
enum ScalingMode : int32_t
{
    kScalingHierarchy = 0,
    kScalingLocal = 1,
    kScalingShape = 2,
};

// 0 simulates in the emitter's space, 1 in world space, anything else in the custom transform's.
bool SimulatesInCustomSpace(int32_t moveWithTransform)
{
    return moveWithTransform != 0 && moveWithTransform != 1;
}

Matrix4x4f InverseOrIdentity(const Matrix4x4f& m)
{
    Matrix4x4f inverse;
    if (!m.InvertAffine(inverse))
        inverse.SetIdentity();
    return inverse;
}

// The physics module's body class, when that module is part of the player.
const RTTI* GetRigidbodyType()
{
    return FindTypeByName("Rigidbody");
}

Component* FindRigidbodyInParents(const GameObject& go, const RTTI* bodyType)
{
    for (Transform* transform = go.QueryComponent<Transform>(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        if (Component* body = owner != nullptr ? owner->QueryComponentByType(bodyType) : nullptr)
            return body;
    }
    return nullptr;
}
} // namespace

void ParticleSystem::UpdateEmitterTransform(Transform& transform)
{
    // The shape module's mesh-renderer emitters follow the renderer's transform once that module's
    // settings exist; until then the emitter is always the given transform.
    Transform& emitter = transform;
    ParticleSystemState& state = m_State;

    Matrix4x4f localToWorld;
    state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
    switch (m_Settings.scalingMode)
    {
        case kScalingHierarchy:
            localToWorld = emitter.GetLocalToWorldMatrix();
            state.emitterScale = emitter.GetLossyScale();
            break;
        case kScalingLocal:
            localToWorld = emitter.GetLocalToWorldMatrixNoScale();
            localToWorld.Scale(emitter.GetLocalScale());
            state.emitterScale = emitter.GetLocalScale();
            break;
        default:  // kScalingShape: the scale shapes the emission only
            localToWorld = emitter.GetLocalToWorldMatrixNoScale();
            state.shapeScale = emitter.GetLossyScale();
            break;
    }

    state.simulationMatrix = localToWorld;
    if (SimulatesInCustomSpace(m_Settings.moveWithTransform))
    {
        Transform* custom = m_Settings.moveWithCustomTransform;
        Matrix4x4f space;
        if (custom != nullptr)
            space = custom->GetLocalToWorldMatrix();
        else
            space.SetIdentity();
        MultiplyMatrices3x4(InverseOrIdentity(space), localToWorld, state.simulationMatrix);
        localToWorld = space;
    }
    state.localToWorld = localToWorld;
    QuaternionToMatrix3x3(emitter.GetLocalRotation(), state.emitterRotation);
    state.worldToLocal = InverseOrIdentity(localToWorld);
}

void ParticleSystem::UpdateEmitterTransformAndVelocity(Transform& transform)
{
    const Matrix4x4f& placed = m_State.localToWorld;
    m_State.previousEmitterPosition = Vector3f(placed.Get(0, 3), placed.Get(1, 3), placed.Get(2, 3));
    UpdateEmitterTransform(transform);
    UpdateRigidbodyVelocity(m_State);
}

void ParticleSystem::UpdateRigidbodyVelocity(ParticleSystemState& state)
{
    GameObject* go = GetGameObjectPtr();
    const RTTI* bodyType = GetRigidbodyType();
    const RTTI* bodyType2D = FindTypeByName("Rigidbody2D");
    PhysicsModuleInterface* physics = GetPhysicsInterface();
    Physics2DModuleInterface* physics2D = GetPhysics2DInterface();
    if (!IsWorldPlaying() || !m_Settings.useRigidbodyForVelocity || go == nullptr)
    {
        state.velocityValid = false;
        return;
    }
    // A 3D body is followed first; a system without one follows a 2D body, in the x-y plane.
    Component* body = bodyType != nullptr && physics != nullptr ? FindRigidbodyInParents(*go, bodyType) : nullptr;
    bool kinematic = body != nullptr && physics->IsRigidbodyKinematic(*body);
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    if (body != nullptr && !kinematic)
        physics->GetRigidbodyVelocity(*body, velocity);
    if (body == nullptr && bodyType2D != nullptr && physics2D != nullptr)
    {
        body = FindRigidbodyInParents(*go, bodyType2D);
        kinematic = body != nullptr && physics2D->IsKinematic(*body);
        if (body != nullptr && !kinematic)
            physics2D->GetRigidbodyVelocity(*body, velocity);
    }
    if (body == nullptr || kinematic)
    {
        state.velocityValid = false;
        return;
    }
    state.rigidbodyVelocity = Vector3f(velocity[0], velocity[1], velocity[2]);

    Transform* bodyTransform = body->GetGameObject().QueryComponent<Transform>();
    const Vector3f position = bodyTransform != nullptr ? bodyTransform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    state.previousPosition = state.firstUpdate || !state.velocityValid ? position : state.currentPosition;
    state.velocityValid = true;
    state.currentPosition = position;
}
