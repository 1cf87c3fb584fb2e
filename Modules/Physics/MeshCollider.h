#pragma once
// A collider shaped by a Mesh: its convex hull, or its triangles (concave). The shape uses the
// mesh's shared cooked mesh, carried by a mesh scale, unless the collider must cook its own: an
// inflated hull, a world scale no mesh scale can carry (mirrored or skewed), or a mesh changed
// since its shared data was cooked; cooking its own needs a readable mesh. Concave shapes go only
// on static or kinematic bodies and are never triggers. Main thread only.
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/DeferredPhysicsMessages.h"
#include "Modules/Physics/MeshColliderLink.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

struct Matrix3x3f;

class MeshCollider : public Collider
{
    DECLARE_OBJECT_CLASS(MeshCollider, Collider)
public:
    MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshCollider() override;

    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void MainThreadCleanup() override;

    void SetIsTrigger(bool value) override;
    void Create(Rigidbody* ignore) override;
    void Destroy() override;
    void ScaleChanged() override;
    void TransformChanged(bool forceMassUpdate) override;

    InstanceID GetSharedMeshId() const { return m_Mesh.GetInstanceID(); }
    // The referenced mesh; null when the reference names nothing or an object that is no mesh.
    Mesh* GetSharedMesh() const { return m_Mesh.Get(); }
    void SetSharedMesh(InstanceID mesh);
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool value);
    bool GetInflateMesh() const { return m_InflateMesh; }
    void SetInflateMesh(bool value);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float value);

    // The mesh changed: the next rebuild cooks again even for the same mesh.
    void MarkNeedsRebuild() { m_NeedsRebuild = true; }
    bool UsesSharedMesh() const { return m_UsesSharedMesh; }

    // Whether the world scale matrix (with the transform's type) must be baked into the vertices:
    // a non-uniform scale with a negative diagonal element or an off-diagonal element above 0.01.
    static bool NeedsBakedScale(int32_t transformType, const Matrix3x3f& scale);
    static float ClampSkinWidth(float value);

private:
    // The kit mesh for the current settings (a pk::ConvexMesh or pk::TriangleMesh), its mesh
    // scale and whether it is the mesh's shared one; null when there is none.
    void* AcquireKitMesh(Vector3f& scale, bool& shared);
    // The mesh this collider cooked for its shape; null for a shared one or without a shape.
    void* OwnKitMesh() const;
    void ReleaseKitMesh(void* mesh) const;
    void UnlinkAll();

    bool m_Convex = false;
    bool m_UsesSharedMesh = false;
    PPtr<Mesh> m_Mesh;
    InstanceID m_ShapeMesh = kInstanceIDNone;
    MeshUserNode m_MeshUserNode;
    MeshColliderLink m_RigidbodyNode;
    DeferredMessageEntry m_DeferredMessage;
    bool m_NeedsRebuild = true;
    bool m_InflateMesh = false;
    bool m_ShapeInflate = false;
    float m_SkinWidth = 0.01f;
    float m_CookedSkinWidth = 0.0f;
};
