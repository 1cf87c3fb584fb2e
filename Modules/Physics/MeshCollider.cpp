/*
 * Builds the physics shape of a mesh-shaped collider and keeps it in step with the mesh, the world
 * scale and the collider's settings. Setters, loading and transform changes can lead to Create or
 * ScaleChanged, and both get their kit mesh from AcquireKitMesh, which either borrows the mesh's
 * shared one or cooks one that this collider must release itself. m_UsesSharedMesh records which
 * of the two the current shape holds, and OwnKitMesh relies on it. What the last build used is
 * kept beside the settings, so that setters can skip needless rebuilds.
 */
#include "Modules/Physics/MeshCollider.h"

#include <cmath>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/CollisionMesh.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/Meshes/MeshCooking.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(MeshCollider, {.persistentTypeID = 64, .isSealed = true, .callbacks = {.initialize = MeshCollider::InitializeClass}})

namespace
{
const char* const kConcaveTrigger = "Triggers on concave MeshColliders are not supported";
const char* const kNeedsReadable =
    "This MeshCollider requires the mesh to be marked as readable in order to be usable with the given transform.";
const char* const kConcaveOnDynamicBody =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Tovan 5.\n"
    "If you want to use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
const char* const kConcaveAsTrigger =
    "Non-convex MeshCollider cannot be used as a trigger in Tovan 5.\n"
    "If you want to use this mesh as a trigger you have to make the MeshCollider convex.";
const char* const kScaleFailed = "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.";

const float kMaxAxisAlignedSkew = 0.01f;
const float kMinSkinWidth = 1e-20f;
// The float one step below the largest.
const float kMaxSkinWidth = 3.40282326e38f;

// Only marks the collider; the shape stays as it is until a later SetSharedMesh or AwakeFromLoad
// sees the flag and rebuilds.
void HandleMeshModified(Object* receiver, int32_t, MessageData&) { static_cast<MeshCollider*>(receiver)->MarkNeedsRebuild(); }
void HandleMeshDeleted(Object* receiver, int32_t, MessageData&) { static_cast<MeshCollider*>(receiver)->Destroy(); }

// NaN counts as a change, so a NaN width always rebuilds.
bool SkinWidthChanged(float value, float cooked) { return !(value == cooked); }
} // namespace

MeshCollider::MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    // The nodes carry a pointer back to this collider, so it must leave every list before it dies;
    // UnlinkAll does that.
    m_MeshUserNode.user = this;
    m_RigidbodyNode.owner = this;
}

MeshCollider::~MeshCollider()
{
    // Normally gone with the main-thread clean-up already; a list must never keep a dead node.
    UnlinkAll();
}

void MeshCollider::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMeshDelete, &HandleMeshDeleted, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMesh, &HandleMeshModified, nullptr);
}

// The order of the fields is the stored layout. Align pads after the two bools so that the float
// behind them starts on an aligned position.
template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Convex);
    TRANSFER(m_InflateMesh);
    transfer.Align();
    TRANSFER(m_SkinWidth);
    TRANSFER(m_Mesh);
}
IMPLEMENT_TRANSFERS(MeshCollider)

float MeshCollider::ClampSkinWidth(float value)
{
    // A NaN fails both comparisons and comes back unchanged; SkinWidthChanged then reports a
    // change every time.
    if (value < kMinSkinWidth)
        return kMinSkinWidth;
    if (value > kMaxSkinWidth)
        return kMaxSkinWidth;
    return value;
}

bool MeshCollider::NeedsBakedScale(int32_t transformType, const Matrix3x3f& m)
{
    // Without the non-uniform flag the matrix is not looked at, whatever its elements are.
    if ((transformType & kNonUniformScaleTransform) == 0)
        return false;
    if (m.Get(0, 0) < 0.0f || m.Get(1, 1) < 0.0f || m.Get(2, 2) < 0.0f)
        return true;
    // The test is negated so that a NaN element also counts as skew. An off-diagonal 0.01 still
    // passes as axis-aligned, while 0.02 or -0.02 forces a bake.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && !(std::fabs(m.Get(row, column)) <= kMaxAxisAlignedSkew))
                return true;
    return false;
}

void MeshCollider::UnlinkAll()
{
    m_MeshUserNode.Unlink();
    m_RigidbodyNode.Unlink();
    UnlinkDeferredMessage(m_DeferredMessage);
}

// The pointer's kind is that of the shape's geometry, so a caller that needs it after the shape is
// gone must note the geometry type first, as Destroy does.
void* MeshCollider::OwnKitMesh() const
{
    if (!m_Shape || m_UsesSharedMesh)
        return nullptr;
    const pk::Geometry& geometry = m_Shape->getGeometry();
    if (geometry.type == pk::kGeometryConvexMesh)
        return geometry.convexMesh;
    if (geometry.type == pk::kGeometryTriangleMesh)
        return geometry.triangleMesh;
    return nullptr;
}

void MeshCollider::ReleaseKitMesh(void* mesh) const
{
    if (!mesh || !m_Shape)
        return;
    if (m_Shape->getGeometry().type == pk::kGeometryConvexMesh)
        static_cast<pk::ConvexMesh*>(mesh)->release();
    else
        static_cast<pk::TriangleMesh*>(mesh)->release();
}

// On null the caller must ignore scale and shared, and the previous mesh has not been released.
// Callers store shared into m_UsesSharedMesh only after this returns, because OwnKitMesh reads
// that flag to tell whether the current shape's mesh is this collider's own.
void* MeshCollider::AcquireKitMesh(Vector3f& scale, bool& shared)
{
    Mesh* mesh = m_Mesh.Get();
    if (!mesh || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    Transform& transform = GetTransform();
    const int32_t transformType = transform.GetWorldTransformType();
    Matrix3x3f m;
    transform.GetWorldScale3x3(m);
    // Remembered for SetSkinWidth and AwakeFromLoad, which cook again only when the width differs
    // from this one. Without inflation the old value stays.
    if (m_InflateMesh)
        m_CookedSkinWidth = m_SkinWidth;
    void* old = OwnKitMesh();
    void* result = nullptr;
    if (m_InflateMesh || NeedsBakedScale(transformType, m) || mesh->IsCollisionDataChanged())
    {
        if (!mesh->IsReadable())
        {
            ErrorStringObject(kNeedsReadable, GetInstanceID());
            return nullptr;
        }
        // Only the 3x3 part is filled in, so the baked vertices get scale and skew but no
        // translation.
        Matrix4x4f matrix;
        matrix.SetIdentity();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                matrix.Get(row, column) = m.Get(row, column);
        result = CreatePhysXMesh(*mesh, m_Convex, m_InflateMesh, &matrix, transformType, m_SkinWidth);
        shared = false;
        // The scale is already in the vertices; passing it on as mesh scale too would apply it
        // twice.
        scale = Vector3f(1.0f, 1.0f, 1.0f);
    }
    else
    {
        // Only the diagonal can be carried, for example (2, 3, 2) for a box stretched along y.
        // Small off-diagonal elements that NeedsBakedScale let through are dropped here.
        scale = Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
        result = m_Convex ? mesh->GetConvexCollisionMesh() : mesh->GetTriangleCollisionMesh();
        shared = true;
    }
    // This collider's reference to its previous mesh goes; the shape keeps its own until its
    // geometry changes.
    if (result && old)
        ReleaseKitMesh(old);
    return result;
}

// Builds the shape anew from the current settings. It may end without a shape: when no kit mesh
// could be had, or when a concave mesh is refused for its body or its trigger flag.
void MeshCollider::Create(Rigidbody* ignore)
{
    if (m_Shape)
        Destroy();
    // Noted before anything can fail, so SetSharedMesh and SetInflateMesh compare with the last
    // attempt and not with the last success.
    m_ShapeMesh = m_Mesh.GetInstanceID();
    m_ShapeInflate = m_InflateMesh;
    Vector3f scale;
    bool shared = false;
    void* kitMesh = AcquireKitMesh(scale, shared);
    if (!kitMesh)
        return;
    m_UsesSharedMesh = shared;
    if (Mesh* mesh = m_Mesh.Get())
    {
        // The node may still sit in the user list of an earlier mesh, since a collider without a
        // shape skips Destroy above.
        m_MeshUserNode.Unlink();
        mesh->AddUser(m_MeshUserNode);
    }
    // Withdraws a refusal still queued from an earlier attempt, which this one may have made
    // untrue.
    UnlinkDeferredMessage(m_DeferredMessage);
    if (m_Convex)
        CreateWithGeometry(pk::Geometry::convex(static_cast<pk::ConvexMesh*>(kitMesh), ToKit(scale)), ignore);
    else
    {
        Rigidbody* body = FindRigidbody(ignore);
        // A refused collider stays on the body's list, so a later kinematic change re-creates it.
        if (body)
            body->RegisterMeshCollider(m_RigidbodyNode);
        const char* refusal = nullptr;
        if (body && !body->GetIsKinematic())
            refusal = kConcaveOnDynamicBody;
        else if (GetIsTrigger())
            refusal = kConcaveAsTrigger;
        // The refusal is queued instead of logged, so a Create or Destroy that follows in time can
        // take it back, for instance when the body is made kinematic right after.
        if (refusal)
            QueueDeferredMessage(m_DeferredMessage, refusal, GetInstanceID(), false);
        else
            CreateWithGeometry(pk::Geometry::triangles(static_cast<pk::TriangleMesh*>(kitMesh), ToKit(scale)), ignore);
    }
    // Without a shape to hold it, a mesh cooked for this collider goes at once.
    if (!m_Shape && !shared)
    {
        if (m_Convex)
            static_cast<pk::ConvexMesh*>(kitMesh)->release();
        else
            static_cast<pk::TriangleMesh*>(kitMesh)->release();
    }
    m_NeedsRebuild = false;
}

// Leaves the mesh's users, the body's list and the message queue first, so nothing can call back
// into a collider that is losing its shape.
void MeshCollider::Destroy()
{
    UnlinkAll();
    // Both values are read from the shape's geometry, so they must be taken before the base class
    // call. The release comes after it, and a shared mesh yields null and is left to its owner.
    void* own = OwnKitMesh();
    const bool convex = m_Shape && m_Shape->getGeometry().type == pk::kGeometryConvexMesh;
    Collider::Destroy();
    if (own)
    {
        if (convex)
            static_cast<pk::ConvexMesh*>(own)->release();
        else
            static_cast<pk::TriangleMesh*>(own)->release();
    }
    m_NeedsRebuild = false;
}

// Swaps the geometry inside the existing shape instead of creating a new one. When no mesh can be
// had, the shape keeps its former geometry and scale.
void MeshCollider::ScaleChanged()
{
    if (!m_Shape)
        return;
    Vector3f scale;
    bool shared = false;
    void* kitMesh = AcquireKitMesh(scale, shared);
    if (!kitMesh)
    {
        WarningStringObject(kScaleFailed, GetInstanceID());
        return;
    }
    m_UsesSharedMesh = shared;
    pk::Geometry geometry = m_Shape->getGeometry();
    // The untyped pointer is cast by the shape's type, while AcquireKitMesh chose its kind by
    // m_Convex, so the two must agree when this runs.
    if (geometry.type == pk::kGeometryConvexMesh)
        geometry.convexMesh = static_cast<pk::ConvexMesh*>(kitMesh);
    else
        geometry.triangleMesh = static_cast<pk::TriangleMesh*>(kitMesh);
    geometry.meshScale = ToKit(scale);
    m_Shape->setGeometry(geometry);
    UpdateRigidbodyMass();
}

void MeshCollider::TransformChanged(bool forceMassUpdate)
{
    if (!m_Shape)
    {
        // An active collider without a shape, such as one refused earlier, tries again whenever
        // its transform changes.
        if (IsActiveAndEnabled())
            Create(nullptr);
        return;
    }
    ApplyTransformChange(forceMassUpdate);
}

void MeshCollider::SetSharedMesh(InstanceID mesh)
{
    // The reference is always stored: comparing with the shape's mesh only spares a rebuild, and a
    // collider without a shape (inactive, or refused) must still read back what it was given.
    m_Mesh.SetInstanceID(mesh);
    if (mesh == m_ShapeMesh && !m_NeedsRebuild)
        return;
    if (IsActiveAndEnabled())
        Create(nullptr);
}

// Together with SetIsTrigger this keeps a trigger convex: each refuses the change that would break
// the rule and leaves the old value in place.
void MeshCollider::SetConvex(bool value)
{
    if (GetIsTrigger() && !value)
    {
        ErrorStringObject(kConcaveTrigger, GetInstanceID());
        return;
    }
    m_Convex = value;
    GameObject* go = GetGameObjectPtr();
    if (go && go->IsActive())
        Create(nullptr);
}

void MeshCollider::SetInflateMesh(bool value)
{
    m_InflateMesh = value;
    GameObject* go = GetGameObjectPtr();
    // Inflation matters only to a hull. The comparison is with the value at the last Create, so
    // switching on and off again while inactive costs no rebuild.
    if (m_Convex && value != m_ShapeInflate && go && go->IsActive())
        Create(nullptr);
}

void MeshCollider::SetSkinWidth(float value)
{
    m_SkinWidth = ClampSkinWidth(value);
    GameObject* go = GetGameObjectPtr();
    if (m_Convex && m_InflateMesh && SkinWidthChanged(m_SkinWidth, m_CookedSkinWidth) && go && go->IsActive())
        Create(nullptr);
}

void MeshCollider::SetIsTrigger(bool value)
{
    if (value && !m_Convex)
    {
        ErrorStringObject(kConcaveTrigger, GetInstanceID());
        return;
    }
    Collider::SetIsTrigger(value);
}

void MeshCollider::Reset()
{
    Super::Reset();
    GameObject* go = GetGameObjectPtr();
    if (go && m_Mesh.IsNull())
        if (MeshFilter* filter = go->QueryComponent<MeshFilter>())
        {
            const InstanceID id = filter->GetMeshPPtr().GetInstanceID();
            if (id != m_Mesh.GetInstanceID())
            {
                // A collider without a mesh adopts the one its object already displays through the
                // MeshFilter.
                m_Mesh.SetInstanceID(id);
                if (go->IsActive())
                    Create(nullptr);
            }
        }
    m_Convex = false;
    m_InflateMesh = false;
    m_SkinWidth = 0.01f;
    // Set last because a Create above clears it; the next load or mesh assignment then rebuilds
    // with the default settings.
    m_NeedsRebuild = true;
}

void MeshCollider::CheckConsistency()
{
    Super::CheckConsistency();
    m_SkinWidth = ClampSkinWidth(m_SkinWidth);
}

void MeshCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Loading writes the fields directly, past the setters, so each is compared here with what the
    // shape was built from. A mismatch in kind is settled first, since a rebuild also refreshes
    // the mesh and width values tested below.
    if (m_Shape && m_Convex != (m_Shape->getGeometry().type == pk::kGeometryConvexMesh))
        SetConvex(m_Convex);
    if (m_Shape)
    {
        if ((m_Mesh.GetInstanceID() != m_ShapeMesh || m_NeedsRebuild) && IsActiveAndEnabled())
            Create(nullptr);
        m_SkinWidth = ClampSkinWidth(m_SkinWidth);
        GameObject* go = GetGameObjectPtr();
        if (m_Convex && m_InflateMesh && SkinWidthChanged(m_SkinWidth, m_CookedSkinWidth) && go && go->IsActive())
            Create(nullptr);
    }
    Super::AwakeFromLoad(mode);
}

void MeshCollider::MainThreadCleanup()
{
    UnlinkAll();
    Super::MainThreadCleanup();
}
