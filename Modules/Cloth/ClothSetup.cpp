// Building the cloth actor from the skinned renderer's mesh: welding, degenerate triangles,
// pinning, the fabric, the actor in the module's scene, its settings, colliders and virtual
// particles; the re-use of an actor whose mesh did not change.
#include "Modules/Cloth/Cloth.h"

#include <cmath>
#include "External/ClothKit/ClothKit.h"
#include "Modules/Cloth/ClothSimulation.h"
#include "Modules/Physics/Meshes/CollisionMeshExtraction.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererCloth.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Turns a skinned renderer's mesh into a simulated cloth actor and keeps the actor's collision
// shapes current. SetupCloth either takes up the present actor again or rebuilds: it extracts
// particles and triangles, drops degenerate triangles, computes normals and passes on to
// BuildParticles, which cooks the fabric and creates the actor. SetupColliders fixes which sphere
// indices form capsules, and UpdateCollisionSpheres refills the spheres in that same order. The
// cloth job owns the actor while it runs, so set-up and release wait for it before they touch
// m_Cloth.
const float kMinRootScale = 1.1920929e-07f;
// Particle and triangle indices are 16-bit: more welded positions would wrap.
const size_t kMaxClothParticles = 65535;

ck::Vec3 ToKit(const Vector3f& v) { return ck::Vec3(v.x, v.y, v.z); }

// The index of id in the list, or the list's length when it is absent.
uint32_t IndexIn(const dynamic_array<InstanceID>& ids, InstanceID id)
{
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return uint32_t(i);
    // The length is also the index the id gets if it is appended next, which SetupColliders relies
    // on.
    return uint32_t(ids.size());
}
} // namespace

SkinnedMeshRenderer* Cloth::FindRenderer() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<SkinnedMeshRenderer>() : nullptr;
}

Transform* Cloth::RootBone() const
{
    return m_Renderer != nullptr ? &m_Renderer->GetActualRootBone() : nullptr;
}

// Links both directions; passing null clears this side alone, so ReleaseCloth resets the
// renderer's pointer itself.
void Cloth::LinkRenderer(SkinnedMeshRenderer* renderer)
{
    m_Renderer = renderer;
    if (renderer != nullptr)
        renderer->SetCloth(this);
}

// The caller has waited for the cloth job and holds the cloth mutex.
void Cloth::FreeActor()
{
    if (m_Cloth == nullptr)
        return;
    // The fabric is fetched while the actor still exists and released after it, because the actor
    // uses it until then.
    ck::ClothFabric* fabric = m_Cloth->getFabric();
    m_Cloth->release();
    fabric->release();
    m_Cloth = nullptr;
}

void Cloth::ReleaseCloth()
{
    // Waits before taking the mutex: the job locks the same mutex to release an empty scene, so
    // waiting with it held could deadlock.
    SyncClothJob();
    {
        Mutex::AutoLock lock(GetClothMutex());
        FreeActor();
    }
    // The renderer may have been linked to another cloth since; that link is left alone.
    if (m_Renderer != nullptr && m_Renderer->GetCloth() == this)
        m_Renderer->SetCloth(nullptr);
    m_Renderer = nullptr;
    m_ParticleCount = 0;
    m_MeshVertexCount = 0;
}

// Compacts in place without keeping the triangle order; one or two left-over indices are cut off.
// For 0 1 2, 3 3 4, 5 6 7 the second triangle is overwritten by the third, count falls from 9 to
// 6, and 0 1 2, 5 6 7 remain.
void Cloth::RemoveDegenerateTriangles(dynamic_array<uint16_t>& triangles)
{
    size_t count = triangles.size() - triangles.size() % 3;
    size_t at = 0;
    while (at < count)
    {
        const uint16_t a = triangles[at], b = triangles[at + 1], c = triangles[at + 2];
        if (a != b && b != c && a != c)
        {
            at += 3;
            continue;
        }
        // The last triangle takes its place and is examined in turn.
        count -= 3;
        triangles[at] = triangles[count];
        triangles[at + 1] = triangles[count + 1];
        triangles[at + 2] = triangles[count + 2];
    }
    triangles.resize_uninitialized(count);
}

// Returns true when set-up was run, not when it succeeded. A renderer without a mesh counts as
// changed, and so does a mesh whose set-up stopped before its vertex count was stored.
bool Cloth::CheckMeshChanged(SkinnedMeshRenderer& renderer)
{
    Mesh* mesh = renderer.GetMesh();
    if (mesh != nullptr && mesh->GetInstanceID() == m_MeshReference && mesh->GetVertexCount() == m_MeshVertexCount)
        return false;
    SetupCloth();
    return true;
}

void Cloth::SetupCloth()
{
    SyncClothJob();
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
    {
        ErrorStringObject("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", GetInstanceID());
        return;
    }
    Mesh* previous = m_MeshReference != 0 ? PPtr<Mesh>::FromInstanceID(m_MeshReference).Get() : nullptr;
    bool reuse = previous == nullptr;
    if (previous != nullptr)
    {
        // A stored count of 0 matches any vertex count: ReleaseCloth zeroes it but keeps the mesh
        // reference, so the same mesh is rebuilt with its coefficients kept.
        reuse = renderer->GetMesh() == previous && (m_MeshVertexCount == 0 || m_MeshVertexCount == previous->GetVertexCount());
        if (!reuse)
        {
            // Coefficients are held per particle, so those of another mesh or vertex count do not
            // fit; BuildParticles fills in defaults.
            m_Coefficients.clear_dealloc();
            Mutex::AutoLock lock(GetClothMutex());
            FreeActor();
        }
    }
    if (reuse && m_Cloth != nullptr)
    {
        // The job releases a scene that has no actors, so the scene is asked for again here and
        // the actor is added if it is in none.
        m_ClothScene = GetClothScene();
        m_Cloth->userData = this;
        if (m_Cloth->getScene() == nullptr && m_ClothScene != nullptr)
            m_ClothScene->addActor(*m_Cloth);
        if (m_Cloth->isSleeping())
            m_Cloth->wakeUp();
        return;
    }
    renderer->SetCloth(nullptr);
    // From here m_Cloth is null, since an actor was either freed or re-used above. Zero counts
    // make CheckMeshChanged try again if one of the checks below ends the set-up.
    m_ParticleCount = 0;
    m_MeshVertexCount = 0;
    LinkRenderer(renderer);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    Transform& root = renderer->GetActualRootBone();
    // BuildParticles multiplies the positions by this scale, so a vanishing one would collapse the
    // cloth to a point.
    if (Magnitude(root.GetLossyScale()) < kMinRootScale)
    {
        WarningStringObject("Cannot initialise Cloth: scale is zero!", GetInstanceID());
        return;
    }
    m_PreviousRootPosition = root.GetPosition();
    if (previous != nullptr && previous != mesh)
        m_Coefficients.clear_dealloc();
    m_MeshReference = mesh->GetInstanceID();
    if (!ExtractCollisionData(*mesh, m_ParticlePositions, m_Triangles, m_VertexToParticle))
    {
        ErrorStringObject("Cannot initialize Cloth: Unable to extract collision mesh", GetInstanceID());
        return;
    }
    if (m_ParticlePositions.size() > kMaxClothParticles)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Cannot initialize Cloth: the mesh has %zu distinct vertex positions; at most %zu can be simulated",
                                m_ParticlePositions.size(), kMaxClothParticles);
        m_ParticlePositions.clear_dealloc();
        m_Triangles.clear_dealloc();
        m_VertexToParticle.clear_dealloc();
        return;
    }
    m_ParticleCount = uint32_t(m_ParticlePositions.size());
    // Stored before BuildParticles runs, so CheckMeshChanged sees an unchanged mesh even when the
    // actor could not be created.
    m_MeshVertexCount = uint32_t(m_VertexToParticle.size());
    RemoveDegenerateTriangles(m_Triangles);
    // Must come before BuildParticles, which scales the positions in place; these normals belong
    // to the unscaled mesh.
    ComputeParticleNormals();
    BuildParticles(*renderer);
}

// Expects m_Cloth to be null and freshly extracted positions: the root's scale is applied in
// place, so with a scale of 2 a second run would turn 1 into 4 instead of 2. False means that no
// actor was made.
bool Cloth::BuildParticles(SkinnedMeshRenderer& renderer)
{
    m_ClothScene = GetClothScene();
    Transform& root = renderer.GetActualRootBone();
    const Quaternionf rotation = root.GetRotation();
    m_Coefficients.resize_initialized(m_ParticleCount, ClothConstrainCoefficients());
    m_HasPinnedParticles = false;
    Matrix3x3f scale;
    root.GetWorldScale3x3(scale);
    for (Vector3f& p : m_ParticlePositions)
        p = scale.MultiplyVector3(p);

    dynamic_array<ck::ClothParticle> particles(kMemTempAlloc);
    particles.resize_uninitialized(m_ParticleCount);
    bool anyFree = false;
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
    {
        const Vector3f& p = m_ParticlePositions[i];
        // A maxDistance of 0 or less pins the particle: its inverse weight of 0 makes it
        // immovable, while 0.5 gives a free particle with weight 1.
        const bool free = m_Coefficients[i].maxDistance > 0.0f;
        particles[i] = ck::ClothParticle{p.x, p.y, p.z, free ? 1.0f : 0.0f};
        anyFree = anyFree || free;
        m_HasPinnedParticles = m_HasPinnedParticles || !free;
    }
    // With no particles anyFree stays false as well, so particles[0] below is reached only when it
    // exists.
    if (!anyFree)
    {
        LogString("All cloth particles are fixed so the Cloth component is not initialized");
        return false;
    }
    Vector3f gravity(0.0f, -9.81f, 0.0f);
    if (m_ClothScene != nullptr)
    {
        const ck::Vec3 g = m_ClothScene->getGravity();
        gravity = Vector3f(g.x, g.y, g.z);
    }
    // The fabric is cooked from particles in the root's frame, so gravity is turned into it: under
    // a root turned half a circle about x, (0, -9.81, 0) becomes (0, 9.81, 0).
    const Vector3f localGravity = RotateVectorByQuaternion(Conjugate(rotation), gravity);

    ck::ClothMeshDesc desc;
    // Points and inverse masses are two views of the same interleaved array, hence the equal
    // strides. Triangles step by 3 indices of 2 bytes, which the 16-bit flag must match.
    desc.points = {particles.data(), sizeof(ck::ClothParticle), m_ParticleCount};
    desc.invMasses = {&particles[0].invWeight, sizeof(ck::ClothParticle), m_ParticleCount};
    desc.triangles = {m_Triangles.data(), 3 * sizeof(uint16_t), uint32_t(m_Triangles.size() / 3)};
    desc.flags = ck::kClothMesh16BitIndices;
    ck::ClothFabric* fabric = ck::cookFabric(desc, ToKit(localGravity), true);
    if (fabric == nullptr)
    {
        ErrorStringObject("Cannot initialize Cloth: Could not create PhysX PxClothFabric", GetInstanceID());
        return false;
    }
    m_Cloth = ck::createCloth(ck::Transform(), *fabric, particles.data(), 0);
    // The actor holds the fabric; its own reference goes with the actor.
    if (m_Cloth == nullptr)
    {
        fabric->release();
        ErrorStringObject("Cannot initialize Cloth: Could not create PhysX PxClothFabric", GetInstanceID());
        return false;
    }
    SetupColliders();
    m_Cloth->userData = this;
    // Without a scene the actor is still kept; a later SetupCloth adds it through the re-use path.
    if (m_ClothScene != nullptr)
        m_ClothScene->addActor(*m_Cloth);
    m_OutputPositions = nullptr;
    m_OutputNormals = nullptr;
    m_OutputStride = 0;
    StoreBounds();
    ApplySettings();
    return true;
}

// Needs a live actor. Corners (-1, 0, 0) and (3, 2, 0) give centre (1, 1, 0) and extents (2, 1,
// 0).
void Cloth::StoreBounds()
{
    const ck::ClothBounds bounds = m_Cloth->getWorldBounds(1.0f);
    const Vector3f low(bounds.minimum.x, bounds.minimum.y, bounds.minimum.z);
    const Vector3f high(bounds.maximum.x, bounds.maximum.y, bounds.maximum.z);
    m_BoundsCenter = (high + low) * 0.5f;
    m_BoundsExtents = (high - low) * 0.5f;
}

// Numbers shared spheres once, then gives each live capsule collider two spheres of its own. Pairs
// (A, B) and (B, C) plus one capsule give spheres A, B, C at 0 to 2 and capsules 0-1, 1-2 and 3-4.
void Cloth::SetupColliders()
{
    if (m_Cloth == nullptr)
        return;
    SyncClothJob();
    m_CollisionSphereIds.clear();
    m_CollisionSphereIds.reserve(2 * (m_SphereColliders.size() + m_CapsuleColliders.size()));
    dynamic_array<uint32_t> capsules(kMemTempAlloc);
    for (const SphereColliderPair& pair : m_SphereColliders)
    {
        const InstanceID first = pair.first.GetInstanceID(), second = pair.second.GetInstanceID();
        const bool firstLive = first != 0 && pair.first.Get() != nullptr;
        const bool secondLive = second != 0 && pair.second.Get() != nullptr;
        const uint32_t firstIndex = IndexIn(m_CollisionSphereIds, first);
        if (firstLive && firstIndex == m_CollisionSphereIds.size())
            m_CollisionSphereIds.push_back(first);
        // Looked up after the first sphere was appended, so a pair naming one sphere twice finds
        // it and adds no duplicate.
        const uint32_t secondIndex = IndexIn(m_CollisionSphereIds, second);
        if (secondLive && secondIndex == m_CollisionSphereIds.size())
            m_CollisionSphereIds.push_back(second);
        // A pair with one live sphere, or the same sphere twice, collides as a plain sphere.
        if (firstLive && secondLive && first != second)
        {
            capsules.push_back(firstIndex);
            capsules.push_back(secondIndex);
        }
    }
    uint32_t n = uint32_t(m_CollisionSphereIds.size());
    for (const PPtr<CapsuleCollider>& capsule : m_CapsuleColliders)
        if (capsule.GetInstanceID() != 0 && capsule.Get() != nullptr)
        {
            capsules.push_back(n);
            capsules.push_back(n + 1);
            n += 2;
        }
    // Spheres go in before the capsules, which name them by index.
    UpdateCollisionSpheres();
    m_Cloth->removeCollisionCapsules();
    for (size_t i = 0; i + 1 < capsules.size(); i += 2)
        m_Cloth->addCollisionCapsule(capsules[i], capsules[i + 1]);
}

// Does not wait for the cloth job, so the caller must already have the right to touch the actor.
void Cloth::UpdateCollisionSpheres()
{
    if (m_Cloth == nullptr)
        return;
    m_CollisionSpheres.clear();
    Matrix4x4f rootMatrix;
    // The matrix carries no scale because the particles and the collider radii are already scaled.
    if (m_Renderer != nullptr && m_Renderer->GetClothPose() != nullptr)
        rootMatrix = m_Renderer->GetClothPose()->worldToLocalNoScale;
    else if (Transform* root = RootBone())
        rootMatrix = root->GetWorldToLocalMatrixNoScale();
    else
        rootMatrix.SetIdentity();
    for (InstanceID id : m_CollisionSphereIds)
    {
        SphereCollider* sphere = PPtr<SphereCollider>::FromInstanceID(id).Get();
        if (sphere == nullptr)
            continue;
        Matrix4x4f shape;
        sphere->GetShapeMatrix(*sphere->GetGameObject().QueryComponent<Transform>(), shape);
        const Vector3f centre = rootMatrix.MultiplyPoint3(Vector3f(shape.Get(0, 3), shape.Get(1, 3), shape.Get(2, 3)));
        m_CollisionSpheres.push_back(Vector4f(centre.x, centre.y, centre.z, sphere->GetScaledRadius()));
    }
    for (const PPtr<CapsuleCollider>& reference : m_CapsuleColliders)
    {
        CapsuleCollider* capsule = reference.Get();
        if (capsule == nullptr)
            continue;
        float radius, halfHeight;
        capsule->GetScaledRadiusAndHeight(radius, halfHeight);
        Matrix4x4f shape;
        capsule->GetShapeMatrix(*capsule->GetGameObject().QueryComponent<Transform>(), shape);
        Matrix4x4f toCloth = rootMatrix;
        toCloth *= shape;
        // The capsule lies along the x axis of its shape matrix: half height 0.5 and radius 0.2
        // give spheres at 0.5 and -0.5, 1.4 long from tip to tip.
        for (float end : {halfHeight, -halfHeight})
        {
            const Vector3f centre = toCloth.MultiplyPoint3(Vector3f(end, 0.0f, 0.0f));
            m_CollisionSpheres.push_back(Vector4f(centre.x, centre.y, centre.z, radius));
        }
    }
    static_assert(sizeof(Vector4f) == sizeof(ck::ClothCollisionSphere), "spheres are handed over as they are");
    m_Cloth->setCollisionSpheres(reinterpret_cast<const ck::ClothCollisionSphere*>(m_CollisionSpheres.data()), uint32_t(m_CollisionSpheres.size()));
}

// The cross product's length is twice the triangle's area, so large triangles weigh more: legs of
// 1 add a normal of length 1, legs of 2 one of length 4.
void Cloth::ComputeParticleNormals()
{
    m_ParticleNormals.resize_uninitialized(m_ParticleCount);
    for (Vector3f& n : m_ParticleNormals)
        n = Vector3f(0.0f, 0.0f, 0.0f);
    const size_t count = m_ParticlePositions.size();
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        const uint16_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        if (a >= count || b >= count || c >= count || a >= m_ParticleNormals.size() || b >= m_ParticleNormals.size() || c >= m_ParticleNormals.size())
            continue;
        const Vector3f& pa = m_ParticlePositions[a];
        const Vector3f normal = Cross(m_ParticlePositions[b] - pa, m_ParticlePositions[c] - pa);
        m_ParticleNormals[a] += normal;
        m_ParticleNormals[b] += normal;
        m_ParticleNormals[c] += normal;
    }
    for (Vector3f& n : m_ParticleNormals)
    {
        const float length = Magnitude(n);
        // Particles without a triangle, or whose normals cancel out, keep a zero normal instead of
        // dividing by zero.
        if (length > 0.0f)
            n = n / length;
    }
}
