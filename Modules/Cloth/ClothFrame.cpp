// The cloth's part of each frame: forces in the late update, the skinned pose as motion and
// separation constraints before the step, and the simulation written back into the renderer's
// vertices after it.
#include "Modules/Cloth/Cloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "External/ClothKit/ClothKit.h"
#include "Modules/Cloth/ClothSimulation.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererCloth.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
// r(1 - u) - ru: uniform in [-r, r].
float RandomTerm(RandomState& s, float range)
{
    // One draw feeds both terms; two separate draws would favour values near 0. With range 2 and u
    // = 0.25 the result is 1.5 - 0.5 = 1.
    const float u = RandomNextFloat01(s);
    return range * (1.0f - u) - range * u;
}

// Scale is left out; ApplySkinnedPose applies it to the constraint radii instead.
ck::Transform KitPose(const Vector3f& position, const Quaternionf& rotation)
{
    return ck::Transform(ck::Vec3(position.x, position.y, position.z), ck::Quat(rotation.x, rotation.y, rotation.z, rotation.w));
}

Vector3f ReadVector(const uint8_t* base, size_t index, int32_t stride)
{
    // The stride counts bytes, so interleaved vertices work: with stride 24, index 3 starts at
    // byte 72. memcpy puts no alignment demand on the buffer.
    Vector3f v;
    std::memcpy(&v, base + index * size_t(stride), sizeof(v));
    return v;
}

void WriteVector(uint8_t* base, size_t index, int32_t stride, const Vector3f& v)
{
    // Writes just the vector's own bytes, leaving the vertex's other attributes as they are.
    std::memcpy(base + index * size_t(stride), &v, sizeof(v));
}
} // namespace

Vector3f Cloth::DrawRandomAcceleration()
{
    // Three numbers are drawn even when a range is 0, so the generator advances equally whatever
    // the setting. Separate statements fix the order, which constructor arguments would not.
    RandomState& random = GetClothRandom();
    // Drawn z first, then y, then x.
    const float z = RandomTerm(random, m_RandomAcceleration.z);
    const float y = RandomTerm(random, m_RandomAcceleration.y);
    const float x = RandomTerm(random, m_RandomAcceleration.x);
    return Vector3f(x, y, z);
}

void Cloth::LateUpdate()
{
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager dt is 0, so a timed fade stands still.
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float inverseDt = time != nullptr ? time->GetInverseDeltaTime() : 1.0f;
    if (m_Cloth != nullptr)
    {
        SyncClothJob();
        Vector3f acceleration = m_ExternalAcceleration + DrawRandomAcceleration();
        Transform* root = RootBone();
        // Without a root the previous position is reused, which makes the velocity, and so the
        // drag, zero.
        const Vector3f rootPosition = root != nullptr ? root->GetPosition() : m_PreviousRootPosition;
        if (m_HasPinnedParticles)
        {
            // A drag against the root's motion, growing with the square of its speed.
            const Vector3f velocity = (m_PreviousRootPosition - rootPosition) * inverseDt;
            // velocity points from the new position back to the old one, so it opposes the motion.
            // A root moving 0.1 along x with inverseDt 50 gives -5; at scale 0.5 the added
            // acceleration is -5 * (5 * 0.5) = -12.5.
            acceleration += velocity * (Magnitude(velocity) * m_WorldVelocityScale);
        }
        m_PreviousRootPosition = rootPosition;
        m_Cloth->setExternalAcceleration(ck::Vec3(acceleration.x, acceleration.y, acceleration.z));
    }

    if (m_FadeWeight != m_FadeTarget)
    {
        // Zero fade time jumps to the target and avoids the division below. Otherwise the weight
        // moves by dt / m_FadeTime and is clamped at the target: with dt 0.02 and time 0.1, a fade
        // from 0 to 1 moves 0.2 per update.
        if (m_FadeTime == 0.0f)
            m_FadeWeight = m_FadeTarget;
        else if (m_FadeWeight > m_FadeTarget)
            m_FadeWeight = std::max(m_FadeTarget, m_FadeWeight - dt / m_FadeTime);
        else
            m_FadeWeight = std::min(m_FadeTarget, m_FadeWeight + dt / m_FadeTime);
    }
    if (m_Cloth != nullptr && m_WakeUpRequested && !m_PutToSleepByComponent)
        m_Cloth->wakeUp();
    // A request lasts for one late update and is dropped even when there was no actor or the
    // component keeps it asleep.
    m_WakeUpRequested = false;
}

void Cloth::ClearTransformMotion()
{
    Transform* root = RootBone();
    if (root == nullptr)
        return;
    SyncClothJob();
    Vector3f position;
    Quaternionf rotation;
    root->GetPositionAndRotation(position, rotation);
    if (m_Cloth != nullptr)
        m_Cloth->setGlobalPose(KitPose(position, rotation));
    // Updated even without an actor, so the next velocity is measured from the new place.
    m_PreviousRootPosition = position;
}

// Runs before the simulation step. It gives the actor its target pose and constraints, and
// remembers the buffers that ReadBackSimulation overwrites after the step.
void Cloth::ApplySkinnedPose(const void* positionData, const void* normalData, int32_t stride)
{
    if (m_Cloth == nullptr || positionData == nullptr)
        return;
    const uint8_t* positions = static_cast<const uint8_t*>(positionData);
    const uint8_t* normals = static_cast<const uint8_t*>(normalData);
    // The frame's pose from the renderer's record, else from the root itself.
    Vector3f rootPosition, lossyScale;
    Quaternionf rootRotation;
    const ClothPose* record = m_Renderer != nullptr ? m_Renderer->GetClothPose() : nullptr;
    if (record != nullptr)
    {
        rootPosition = record->position;
        rootRotation = record->rotation;
        lossyScale = record->lossyScale;
    }
    else if (Transform* root = RootBone())
    {
        root->GetPositionAndRotation(rootPosition, rootRotation);
        lossyScale = root->GetLossyScale();
    }
    else
        return;
    const ck::Transform pose = KitPose(rootPosition, rootRotation);
    m_Cloth->setTargetPose(pose);
    const size_t vertexCount = std::min<size_t>(m_VertexToParticle.size(), m_MeshVertexCount);
    const size_t particleCount = m_Cloth->getNbParticles();

    // While the world is not playing this runs on every call, so the cloth keeps following the
    // skinned mesh.
    if (m_FirstUpdate || !IsClothWorldPlaying())
    {
        // On the skinned vertices, at rest.
        m_FirstUpdate = false;
        dynamic_array<ck::ClothParticle> particles(kMemTempJobAlloc);
        ck::ClothParticleData data;
        if (m_Cloth->lockParticleData(data))
        {
            // Whole particles are copied first so that replacing x, y and z keeps their remaining
            // data, and so does a particle that no vertex maps to.
            particles.assign(data.particles, data.particles + particleCount);
            m_Cloth->unlockParticleData();
            for (size_t v = 0; v < vertexCount; ++v)
            {
                const uint16_t p = m_VertexToParticle[v];
                if (p >= particleCount)
                    continue;
                const Vector3f skinned = ReadVector(positions, v, stride);
                particles[p].x = skinned.x;
                particles[p].y = skinned.y;
                particles[p].z = skinned.z;
            }
            m_Cloth->setParticles(particles.data(), particles.data());
        }
        m_Cloth->setGlobalPose(pose);
        m_Cloth->clearInterpolation();
    }

    // Radii are single numbers, so a non-uniform scale is averaged: scale (1, 2, 3) gives 2, and a
    // maxDistance of 0.5 becomes a radius of 1.
    const float s = (lossyScale.x + lossyScale.y + lossyScale.z) / 3.0f;
    dynamic_array<ck::ClothMotionConstraint> constraints(kMemTempJobAlloc);
    // A particle without a vertex or coefficient keeps this entry, whose radius leaves it free to
    // move.
    constraints.resize_initialized(particleCount, ck::ClothMotionConstraint{ck::Vec3(), kClothUnconstrained});
    bool finite = false;
    for (size_t v = 0; v < vertexCount; ++v)
    {
        const uint16_t p = m_VertexToParticle[v];
        if (p >= particleCount || p >= m_Coefficients.size())
            continue;
        const Vector3f skinned = ReadVector(positions, v, stride);
        float radius = m_Coefficients[p].maxDistance;
        if (radius < kClothUnconstrained)
        {
            radius *= s;
            finite = true;
        }
        constraints[p] = ck::ClothMotionConstraint{ck::Vec3(skinned.x, skinned.y, skinned.z), radius};
    }
    // While fading, the constraints are needed even if every radius is unconstrained, because
    // ReadBackSimulation takes the skinned positions from them. They must be handed over here,
    // before the separation pass rewrites the same array.
    if (finite || m_FadeWeight != 1.0f)
        m_Cloth->setMotionConstraints(constraints.data());
    else if (m_Cloth->getNbMotionConstraints() != 0)
        m_Cloth->setMotionConstraints(nullptr);

    bool separated = false;
    if (normals != nullptr && m_Renderer != nullptr)
    {
        Mesh* mesh = m_Renderer->GetCachedMesh();
        const float reach = mesh != nullptr ? Magnitude(mesh->GetBounds().m_Extent) : 0.0f;
        // Each particle's separation centre moves once, from the first vertex that maps to it:
        // seam particles shared by several vertices would otherwise drift in by several offsets.
        dynamic_array<uint8_t> placed(kMemTempJobAlloc);
        placed.resize_initialized(particleCount, 0);
        for (size_t v = 0; v < vertexCount; ++v)
        {
            const uint16_t p = m_VertexToParticle[v];
            if (p >= particleCount || p >= m_Coefficients.size() || placed[p] != 0)
                continue;
            placed[p] = 1;
            // An unconstrained maxDistance overflows to infinity when doubled, and min then picks
            // reach. At scale 1, maxDistance 0.5, collisionSphereDistance 0.1 and reach 3 give r =
            // 1 and offset 1.1, so the sphere's near side lies 0.1 behind the skin.
            const float r = std::min(reach, 2.0f * m_Coefficients[p].maxDistance);
            const float offset = m_Coefficients[p].collisionSphereDistance + r;
            const Vector3f normal = ReadVector(normals, v, stride);
            ck::ClothMotionConstraint& entry = constraints[p];
            entry.pos = ck::Vec3(entry.pos.x - normal.x * offset, entry.pos.y - normal.y * offset, entry.pos.z - normal.z * offset);
            entry.radius = r;
            // Adding r to the largest float does not bring it below the limit, so an unconstrained
            // particle does not switch separation on by itself.
            if (offset < kClothUnconstrained)
            {
                entry.radius = r * s;
                separated = true;
            }
        }
    }
    static_assert(sizeof(ck::ClothMotionConstraint) == sizeof(ck::ClothSeparationConstraint), "one array serves both");
    if (separated)
        m_Cloth->setSeparationConstraints(reinterpret_cast<const ck::ClothSeparationConstraint*>(constraints.data()));
    else if (m_Cloth->getNbSeparationConstraints() != 0)
        m_Cloth->setSeparationConstraints(nullptr);

    // Taken as const but written later, so the buffers must be writable and stay valid until
    // ReadBackSimulation has run.
    m_OutputPositions = const_cast<uint8_t*>(positions);
    m_OutputNormals = const_cast<uint8_t*>(normals);
    m_OutputStride = stride;
}

void Cloth::ReadBackSimulation()
{
    // Returning here leaves the skinned vertices in the renderer, which is how a disabled cloth
    // shows its skinned pose.
    if (m_OutputPositions == nullptr || m_Cloth == nullptr || !GetEnabled())
        return;
    ck::ClothParticleData data;
    if (!m_Cloth->lockParticleData(data))
        return;
    const size_t particleCount = std::min<size_t>(m_Cloth->getNbParticles(), m_ParticlePositions.size());
    const float w = m_FadeWeight;
    dynamic_array<ck::ClothMotionConstraint> constraints(kMemTempJobAlloc);
    // At full weight the simulated position is used alone, so the constraints need not be fetched.
    const bool blend = w != 1.0f && m_Cloth->getNbMotionConstraints() != 0;
    if (blend)
    {
        constraints.resize_uninitialized(m_Cloth->getNbParticles());
        m_Cloth->getMotionConstraints(constraints.data());
    }
    for (size_t p = 0; p < particleCount; ++p)
    {
        const ck::ClothParticle& q = data.particles[p];
        Vector3f position(q.x, q.y, q.z);
        if (blend)
        {
            const ck::Vec3& c = constraints[p].pos;
            // The constraint centre is the skinned position. With w = 0.25, a skinned height of 2
            // and a simulated height of 1 give 1.5 + 0.25 = 1.75.
            position = Vector3f(c.x, c.y, c.z) * (1.0f - w) + position * w;
        }
        m_ParticlePositions[p] = position;
    }
    const size_t vertexCount = std::min<size_t>(m_VertexToParticle.size(), m_MeshVertexCount);
    for (size_t v = 0; v < vertexCount; ++v)
    {
        const uint16_t p = m_VertexToParticle[v];
        // Each vertex welded to a particle receives the same position, so seams stay closed.
        if (p < particleCount)
            WriteVector(m_OutputPositions, v, m_OutputStride, m_ParticlePositions[p]);
    }
    if (m_OutputNormals != nullptr)
    {
        // Called once the blended positions are stored, and before the normals are copied out to
        // the vertices.
        ComputeParticleNormals();
        for (size_t v = 0; v < vertexCount; ++v)
        {
            const uint16_t p = m_VertexToParticle[v];
            if (p < m_ParticleNormals.size())
                WriteVector(m_OutputNormals, v, m_OutputStride, m_ParticleNormals[p]);
        }
    }
    m_Cloth->unlockParticleData();
    StoreBounds();
}
