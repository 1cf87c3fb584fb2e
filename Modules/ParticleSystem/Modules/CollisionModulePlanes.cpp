// Plane collision: the planes of a step, their move into a local simulation space, and finding
// which particles touch or have passed one.
#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Internal/CollisionPlaneCache.h"
#include "Modules/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/VectorUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Makes the normal unit length and scales the distance alike, so the plane stays the same set
// of points; a normal too short to normalize becomes (0, 1, 0).
void NormalizePlane(Vector3f n, float distance, CollisionPlane& out)
{
    float inverseLength = 0.0f;
    const Vector3f unit = NormalizeWithInverseLength(n, 1e-5f, inverseLength);
    out.nx = unit.x;
    out.ny = unit.y;
    out.nz = unit.z;
    out.distance = distance * inverseLength;
}
}

int CollisionModule::PreparePlanes(CollisionPlane* out)
{
    if (m_Cache == nullptr && type == kCollisionTypeWorld && quality > 0)
        m_Cache = TOVAN_NEW(CollisionPlaneCache, kMemParticles)();
    if (type != kCollisionTypePlanes)
        return 0;
    int count = 0;
    for (const PPtr<Transform>& reference : planes)
    {
        if (reference.IsNull())
            continue;
        Transform* transform = reference.Get();
        if (transform == nullptr)
            continue;
        const Vector3f p = transform->GetPosition();
        const Quaternionf q = transform->GetRotation();
        // The rotation applied to the up axis.
        const Vector3f n(2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z + q.w * q.x));
        NormalizePlane(n, -Dot(n, p), out[count]);
        out[count].instanceId = transform->GetInstanceID();
        ++count;
    }
    return count;
}

void CollisionModule::ConvertPlanesToSimulationSpace(CollisionPlane* planeList, int count, const ParticleSystemState& state)
{
    const Matrix4x4f& toLocal = state.worldToLocal;
    const Matrix4x4f& toWorld = state.localToWorld;
    for (int i = 0; i < count; ++i)
    {
        CollisionPlane& plane = planeList[i];
        const Vector3f n(plane.nx, plane.ny, plane.nz);
        const Vector3f p = toLocal.MultiplyPoint3(n * -plane.distance);
        // Normals go through the inverse transpose of the point transform, which is the
        // transpose of localToWorld: under a non-uniform scale the point transform itself would
        // tilt them off the surface. For rotations both agree.
        Vector3f local(toWorld.Get(0, 0) * n.x + toWorld.Get(1, 0) * n.y + toWorld.Get(2, 0) * n.z,
            toWorld.Get(0, 1) * n.x + toWorld.Get(1, 1) * n.y + toWorld.Get(2, 1) * n.z,
            toWorld.Get(0, 2) * n.x + toWorld.Get(1, 2) * n.y + toWorld.Get(2, 2) * n.z);
        const float length = std::sqrt(Dot(local, local));
        local = length > 1e-5f ? local / length : Vector3f(0.0f, 0.0f, 1.0f);
        NormalizePlane(local, -Dot(local, p), plane);
    }
}

float CollisionModule::CollisionRadius(const ParticleSystemParticles& particles, size_t index) const
{
    const bool current = particles.UsesSize();
    const ParticleChannel first = current ? kParticleSizeX : kParticleStartSizeX;
    float size = particles.Channel(first)[index];
    if (particles.UsesSize3D())
    {
        for (int axis = 1; axis < 3; ++axis)
        {
            const float s = particles.Channel(ParticleChannel(first + axis))[index];
            if (s > size)
                size = s;
        }
    }
    return size * 0.5f * radiusScale;
}

namespace
{
// The first plane of the list that particle i reaches this step, as a hit; none when it is clear
// of them all or its motion gives no finite contact.
void DetectParticlePlaneHit(const CollisionPlane* planeList, int planeCount, const float* const position[3], const float* const velocity[3],
    const float* const animated[3], const float* const sizes[3], bool sizes3D, float halfScale, size_t i, dynamic_array<CollisionHit>& hits)
{
    const Vector3f P(position[0][i], position[1][i], position[2][i]);
    const Vector3f V(velocity[0][i] + animated[0][i], velocity[1][i] + animated[1][i], velocity[2][i] + animated[2][i]);
    // The same radius as CollisionRadius, with the channel choice made once.
    float size = sizes[0][i];
    if (sizes3D)
        size = std::max(std::max(size, sizes[1][i]), sizes[2][i]);
    const float r = size * halfScale;
    for (int k = 0; k < planeCount; ++k)
    {
        const CollisionPlane& plane = planeList[k];
        const Vector3f n(plane.nx, plane.ny, plane.nz);
        const float d = Dot(n, P) + plane.distance;
        if (d > r)
            continue;
        const float s = Dot(n, V);
        if (s == 0.0f)
            continue;
        const float t = -(d - r) / s;
        // A nearly parallel or NaN motion gives an infinite or NaN contact, which would poison
        // the particle's position, the bounds and culling: such a plane is not hit.
        if (!std::isfinite(t))
            continue;
        const Vector3f contact = P + V * t;
        if (!std::isfinite(contact.x) || !std::isfinite(contact.y) || !std::isfinite(contact.z))
            continue;
        CollisionHit hit;
        hit.index = int32_t(i);
        hit.origin[0] = P.x, hit.origin[1] = P.y, hit.origin[2] = P.z;
        hit.travel[0] = V.x, hit.travel[1] = V.y, hit.travel[2] = V.z;
        hit.normal[0] = n.x, hit.normal[1] = n.y, hit.normal[2] = n.z;
        hit.contact[0] = contact.x, hit.contact[1] = contact.y, hit.contact[2] = contact.z;
        hit.colliderInstanceId = plane.instanceId;
        hit.receiverInstanceId = plane.instanceId;
        hits.push_back(hit);
        break;
    }
}
} // namespace

void CollisionModule::DetectPlaneCollisions(const CollisionPlane* planeList, int planeCount, const ParticleSystemParticles& particles, size_t start,
    dynamic_array<CollisionHit>& hits) const
{
    const float* position[3] = {particles.Channel(kParticlePositionX), particles.Channel(kParticlePositionY), particles.Channel(kParticlePositionZ)};
    const float* velocity[3] = {particles.Channel(kParticleVelocityX), particles.Channel(kParticleVelocityY), particles.Channel(kParticleVelocityZ)};
    const float* animated[3] = {particles.Channel(kParticleAnimatedVelocityX), particles.Channel(kParticleAnimatedVelocityY),
        particles.Channel(kParticleAnimatedVelocityZ)};
    const ParticleChannel firstSize = particles.UsesSize() ? kParticleSizeX : kParticleStartSizeX;
    const float* sizes[3] = {particles.Channel(firstSize), particles.Channel(ParticleChannel(firstSize + 1)), particles.Channel(ParticleChannel(firstSize + 2))};
    const bool sizes3D = particles.UsesSize3D();
    const float halfScale = 0.5f * radiusScale;
    const size_t count = particles.GetCount();
    if (planeCount <= 0 || start >= count)
        return;
    // Most particles are clear of every plane: four at a time are tested against all planes for
    // d <= r first (NaN never passes, as below), and only groups with a candidate go on to the
    // per-particle test. The arrays are padded to whole groups; lanes outside [start, count)
    // are masked off.
    const __m128 half = _mm_set1_ps(halfScale);
    for (size_t group = start & ~size_t(3); group < count; group += 4)
    {
        const __m128 px = _mm_load_ps(position[0] + group), py = _mm_load_ps(position[1] + group), pz = _mm_load_ps(position[2] + group);
        __m128 size4 = _mm_load_ps(sizes[0] + group);
        if (sizes3D)
            size4 = _mm_max_ps(_mm_max_ps(size4, _mm_load_ps(sizes[1] + group)), _mm_load_ps(sizes[2] + group));
        const __m128 r4 = _mm_mul_ps(size4, half);
        __m128 near = _mm_setzero_ps();
        for (int k = 0; k < planeCount; ++k)
        {
            const CollisionPlane& plane = planeList[k];
            const __m128 d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(plane.nx), px), _mm_mul_ps(_mm_set1_ps(plane.ny), py)),
                                            _mm_mul_ps(_mm_set1_ps(plane.nz), pz)),
                _mm_set1_ps(plane.distance));
            near = _mm_or_ps(near, _mm_cmple_ps(d, r4));
        }
        int lanes = _mm_movemask_ps(near);
        for (int lane = 0; lane < 4; ++lane)
            if (group + size_t(lane) < start || group + size_t(lane) >= count)
                lanes &= ~(1 << lane);
        for (int lane = 0; lanes != 0 && lane < 4; ++lane)
            if (lanes & (1 << lane))
                DetectParticlePlaneHit(planeList, planeCount, position, velocity, animated, sizes, sizes3D, halfScale, group + size_t(lane), hits);
    }
}
