// The cloth component's settings, stored form and lifecycle. Building the actor is in
// ClothSetup.cpp, the frame in ClothFrame.cpp.
#include "Modules/Cloth/Cloth.h"

#include <algorithm>
#include "External/ClothKit/ClothKit.h"
#include "Modules/Cloth/ClothSimulation.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Cloth, {.persistentTypeID = 183, .classNamespace = "Tovan", .isSealed = true})

namespace
{
// Runs ahead of the late updates of order 0.
const int32_t kClothExecutionOrder = -1;
const TransferMetaFlags kVectorNodeFlag = 0x200000;

// NaN becomes 0.
float Clamp01(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }

// Another value than the stored one; a NaN is always another.
bool Differs(const Vector3f& a, const Vector3f& b) { return !(a.x == b.x && a.y == b.y && a.z == b.z); }
} // namespace

template<class TransferFunction>
void ClothConstrainCoefficients::Transfer(TransferFunction& transfer)
{
    TRANSFER(maxDistance);
    TRANSFER(collisionSphereDistance);
}

Cloth::Cloth(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Coefficients(kMemDynamicArray), m_CapsuleColliders(kMemDynamicArray), m_SphereColliders(kMemDynamicArray),
      m_CollisionSphereIds(kMemDynamicArray), m_CollisionSpheres(kMemDynamicArray), m_VertexToParticle(kMemVertexData),
      m_Triangles(kMemVertexData), m_ParticlePositions(kMemVertexData), m_ParticleNormals(kMemVertexData), m_LateUpdateNode(this)
{
    // Reset uses the same function, so a new component and a reset one start from the same
    // settings.
    ApplyDefaults();
}

Cloth::~Cloth()
{
    // The job must be finished before the actor and the particle data it works on go away.
    SyncClothJob();
    {
        Mutex::AutoLock lock(GetClothMutex());
        FreeActor();
        m_ParticleCount = 0;
        m_MeshVertexCount = 0;
    }
}

// Writes the members only and leaves a live actor as it is; ApplySettings is what hands the values
// to the actor. The coefficients and the collider lists are not touched.
void Cloth::ApplyDefaults()
{
    m_StretchingStiffness = 1.0f;
    m_BendingStiffness = 0.0f;
    m_UseTethers = true;
    m_UseGravity = true;
    m_Damping = 0.0f;
    m_ExternalAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    m_RandomAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
    m_Friction = 0.5f;
    m_CollisionMassScale = 0.0f;
    m_UseContinuousCollision = true;
    m_UseVirtualParticles = true;
    m_SolverFrequency = 120.0f;
    m_SleepThreshold = 0.1f;
}

template<class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_StretchingStiffness);
    TRANSFER(m_BendingStiffness);
    TRANSFER(m_UseTethers);
    // Two bools stand in a row here and only the second carries the alignment flag, so the pair is
    // padded once, before the next float. The same holds for the pair that ends with
    // m_UseVirtualParticles.
    TRANSFER_WITH_FLAGS(m_UseGravity, kAlignBytesFlag);
    TRANSFER(m_Damping);
    TRANSFER_WITH_FLAGS(m_ExternalAcceleration, kVectorNodeFlag);
    TRANSFER_WITH_FLAGS(m_RandomAcceleration, kVectorNodeFlag);
    TRANSFER(m_WorldVelocityScale);
    TRANSFER(m_WorldAccelerationScale);
    TRANSFER(m_Friction);
    TRANSFER(m_CollisionMassScale);
    TRANSFER(m_UseContinuousCollision);
    TRANSFER_WITH_FLAGS(m_UseVirtualParticles, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_SolverFrequency, kDontAnimate);
    TRANSFER(m_SleepThreshold);
    AlignedInside<dynamic_array<ClothConstrainCoefficients>> coefficients{m_Coefficients};
    transfer.Transfer(coefficients, "m_Coefficients", kHideInEditorMask);
    AlignedInside<dynamic_array<PPtr<CapsuleCollider>>> capsules{m_CapsuleColliders};
    transfer.Transfer(capsules, "m_CapsuleColliders");
    AlignedInside<dynamic_array<SphereColliderPair>> spheres{m_SphereColliders};
    transfer.Transfer(spheres, "m_SphereColliders");
}
IMPLEMENT_TRANSFERS(Cloth)

// ---- Lifecycle ---------------------------------------------------------------------------------

void Cloth::Reset()
{
    Super::Reset();
    ApplyDefaults();
}

// Brings the actor in line with freshly loaded values. An active, enabled component keeps its
// actor and asks for a wake-up, or builds one if it has none; otherwise the actor is released and
// the renderer is told to draw without cloth.
void Cloth::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SyncClothJob();
    // This runs with or without an actor. Without one the setters still clamp what was loaded, so
    // a stored damping of 3 becomes 1 before SetupCloth is called.
    ApplySettings();
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive() && GetEnabled())
    {
        if (m_Cloth != nullptr)
            m_WakeUpRequested = true;
        else
            SetupCloth();
    }
    else
    {
        ReleaseCloth();
        if (SkinnedMeshRenderer* renderer = FindRenderer())
            renderer->SetCloth(nullptr);
    }
    // The count starts afresh, whatever it was before the load. A disabled component then holds
    // exactly one suspension, which the SetSuspended(false) in SetEnabled(true) takes back to 0.
    m_SuspendCount = 0;
    if (!GetEnabled())
        SetSuspended(true);
}

void Cloth::AddToManager()
{
    if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
        manager->AddBehaviour(m_LateUpdateNode, kClothExecutionOrder);
    // Set even when there is no manager to join, so the next update after joining counts as a
    // first one.
    m_FirstUpdate = true;
}

void Cloth::RemoveFromManager()
{
    if (m_LateUpdateNode.IsInList())
        if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
            manager->RemoveBehaviour(m_LateUpdateNode);
}

void Cloth::SetEnabled(bool enabled)
{
    // Besides saving work, this keeps the suspend count balanced. Enabling an enabled component
    // would take the count from 0 to -1, and SetSuspended treats any value but 0 as suspended.
    if (enabled == GetEnabled())
        return;
    SyncClothJob();
    Super::SetEnabled(enabled);
    SetSuspended(!enabled);
    if (enabled)
    {
        // Enabling always fades in from nothing. SetEnabledFading overwrites the time afterwards
        // when its caller wants another one.
        m_FadeWeight = 0.0f;
        m_FadeTarget = 1.0f;
        m_FadeTime = 0.1f;
        m_FirstUpdate = true;
        SetupCloth();
        return;
    }
    // Disabling takes the actor out of the scene it is in but does not free it. SetSuspended has
    // already run by now, so the actor was put to sleep while still in that scene.
    if (m_Cloth != nullptr && m_ClothScene != nullptr && m_Cloth->getScene() != nullptr)
        m_Cloth->getScene()->removeActor(*m_Cloth, true);
}

// Fading out only moves the target to 0 and leaves the component enabled here. Fading in on a
// component that is already enabled keeps the current weight, so a half-finished fade out turns
// round without a jump.
void Cloth::SetEnabledFading(bool enabled, float time)
{
    if (enabled)
    {
        if (!GetEnabled())
            SetEnabled(true);
        m_FadeTarget = 1.0f;
    }
    else
        m_FadeTarget = 0.0f;
    // This must come after SetEnabled, which sets the time to 0.1.
    m_FadeTime = time;
}

void Cloth::SetSuspended(bool suspend)
{
    // Counted before the actor test, so that suspensions made without an actor are not lost.
    m_SuspendCount += suspend ? 1 : -1;
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    if (m_SuspendCount != 0 && !m_Cloth->isSleeping())
    {
        // Remembers that the sleep came from here. An actor that had already fallen asleep by
        // itself when the count went from 0 to 1 leaves the flag false, and so it is not woken
        // when the count returns to 0.
        m_PutToSleepByComponent = true;
        m_Cloth->putToSleep();
    }
    else if (m_PutToSleepByComponent)
    {
        m_PutToSleepByComponent = false;
        // An actor that SetEnabled took out of its scene only loses the flag here; SetupCloth
        // follows in that case.
        if (m_Cloth->getScene() != nullptr)
            m_Cloth->wakeUp();
    }
}

void Cloth::WillDestroyComponent()
{
    SyncClothJob();
    if (SkinnedMeshRenderer* renderer = FindRenderer())
        if (renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
    m_Renderer = nullptr;
}

// ---- Settings ----------------------------------------------------------------------------------

void Cloth::ApplyStretchConfig(int phase, float stiffness)
{
    const ck::ClothPhaseType type = ck::ClothPhaseType(phase);
    ck::ClothStretchConfig config = m_Cloth->getStretchConfig(type);
    config.stiffness = stiffness;
    m_Cloth->setStretchConfig(type, config);
}

// Follows the pattern of most setters here: the value is clamped and stored first, so it is kept
// even without an actor, and the job is synced before the actor is touched. One stiffness drives
// both the vertical and the horizontal phase; bending has its own setter.
void Cloth::SetStretchingStiffness(float value)
{
    m_StretchingStiffness = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    ApplyStretchConfig(int(ck::ClothPhaseType::eVERTICAL), m_StretchingStiffness);
    ApplyStretchConfig(int(ck::ClothPhaseType::eHORIZONTAL), m_StretchingStiffness);
}

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = Clamp01(value);
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    ApplyStretchConfig(int(ck::ClothPhaseType::eBENDING), m_BendingStiffness);
}

void Cloth::ApplyTetherConfig()
{
    // Tethers need both the setting and at least one pinned particle. Keeping the two apart leaves
    // the user's choice in m_UseTethers intact while nothing is pinned.
    m_Cloth->setTetherConfig(ck::ClothTetherConfig{m_UseTethers && m_HasPinnedParticles ? 1.0f : 0.0f, 1.0f});
}

void Cloth::SetUseTethers(bool value)
{
    m_UseTethers = value;
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    ApplyTetherConfig();
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    m_Cloth->setGravityDisabled(!value);
}

void Cloth::SetDamping(float value)
{
    m_Damping = Clamp01(value);
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    m_Cloth->setDampingCoefficient(ck::Vec3(m_Damping, m_Damping, m_Damping));
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    // The comparison has to come before the store. The actor is not touched here, so no sync is
    // needed; a changed value only asks for a wake-up, since a sleeping cloth would not react to
    // it.
    if (Differs(value, m_ExternalAcceleration))
        m_WakeUpRequested = true;
    m_ExternalAcceleration = value;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (Differs(value, m_RandomAcceleration))
        m_WakeUpRequested = true;
    m_RandomAcceleration = value;
}

void Cloth::SetWorldVelocityScale(float value)
{
    // Written as a negated equality so that NaN counts as a change, as it does in Differs. The
    // value is stored without clamping.
    if (!(value == m_WorldVelocityScale))
        m_WakeUpRequested = true;
    m_WorldVelocityScale = value;
}

void Cloth::SetWorldAccelerationScale(float value)
{
    m_WorldAccelerationScale = value;
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    // One scale serves all three axes of both the linear and the angular inertia, and it is not
    // clamped.
    const ck::Vec3 scale(value, value, value);
    m_Cloth->setLinearInertiaScale(scale);
    m_Cloth->setAngularInertiaScale(scale);
}

void Cloth::SetFriction(float value)
{
    m_Friction = Clamp01(value);
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    m_Cloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    // Only the lower end is limited, so values above 1 are kept; negative values and NaN become 0.
    m_CollisionMassScale = value > 0.0f ? value : 0.0f;
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    m_Cloth->setCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    m_Cloth->setClothFlag(ck::kClothSweptContact, value);
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    // One virtual particle at each triangle's centroid.
    const ck::Vec3 centroid(0.33333334f, 0.33333334f, 0.33333334f);
    if (!value)
    {
        // A count of 0 with no indices removes the virtual particles that were set earlier.
        m_Cloth->setVirtualParticles(0, nullptr, 1, &centroid);
        return;
    }
    dynamic_array<uint32_t> entries(kMemTempAlloc);
    // Each triangle takes four entries: its three particle indices and the index of a weight set.
    // Two triangles, 6 indices, give 8 entries and a count of 2.
    entries.reserve(m_Triangles.size() / 3 * 4);
    // Testing t + 2 rather than subtracting from the unsigned size keeps an empty list from
    // wrapping round, and skips an incomplete triangle at the end.
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        entries.push_back(m_Triangles[t]);
        entries.push_back(m_Triangles[t + 1]);
        entries.push_back(m_Triangles[t + 2]);
        // Picks the only weight set there is, the centroid.
        entries.push_back(0);
    }
    m_Cloth->setVirtualParticles(uint32_t(entries.size() / 4), entries.data(), 1, &centroid);
}

void Cloth::SetSolverFrequency(float value)
{
    // The frequency never drops below 1. NaN fails the comparison and also becomes 1.
    m_SolverFrequency = value >= 1.0f ? value : 1.0f;
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    m_Cloth->setSolverFrequency(m_SolverFrequency);
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = value > 0.0f ? value : 0.0f;
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    m_Cloth->setSleepLinearVelocity(m_SleepThreshold);
}

void Cloth::SetCoefficients(const ClothConstrainCoefficients* values)
{
    // The job reads the coefficients while it pins the particles.
    SyncClothJob();
    // The count comes from the component, not the caller: `values` must hold at least
    // m_Coefficients.size() entries. The array is never resized here, and nothing is copied while
    // it is empty.
    std::copy(values, values + m_Coefficients.size(), m_Coefficients.begin());
}

// Sends every stored setting that has an actor call back through its own setter, which also clamps
// it. The external and random accelerations and the world velocity scale are left out, because
// their setters only store the value and request a wake-up.
void Cloth::ApplySettings()
{
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    SetUseTethers(m_UseTethers);
    SetUseGravity(m_UseGravity);
    SetDamping(m_Damping);
    SetWorldAccelerationScale(m_WorldAccelerationScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseContinuousCollision(m_UseContinuousCollision);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}
