#pragma once
// The collision surface of a terrain: one height-field shape over the physics copy of a terrain
// data's heightmap and, while playing, static shapes for the terrain's trees, grouped into grid
// cells of about 64 trees with one static actor per occupied cell. It follows height edits live,
// rebuilds when the heightmap replaces or drops its height field, ignores the rotation and scale
// of its transform (the heightmap gives the size) and is never a trigger. Main thread only.
#include "Modules/Physics/Collider.h"
#include "Modules/Terrain/Heightmap/HeightmapUser.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2f.h"

namespace pk
{
class RigidStatic;
}
class TerrainData;

class TerrainCollider final : public Collider, private HeightmapUser
{
    DECLARE_OBJECT_CLASS(TerrainCollider, Collider)
public:
    TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TerrainCollider() override;

    static void InitializeClass();

    void MainThreadCleanup() override;

    bool SupportsTrigger() const override { return false; }
    bool StoresTriggerFlag() const override { return true; }
    // Asking for a trigger only warns: the collider stays solid.
    void SetIsTrigger(bool value) override;
    bool GetIsTrigger() const override { return false; }
    void Create(Rigidbody* ignore) override;
    void Destroy() override;
    void TransformChanged(bool forceMassUpdate) override;
    void GetShapeMatrix(Transform& transform, Matrix4x4f& out) override;
    void UpdateStaticPose() override;
    bool GetHitTexCoordScale(Vector2f& scale) const override;

    // A different terrain data re-creates the collider; the same one does nothing.
    void SetTerrainData(InstanceID id);
    InstanceID GetTerrainDataID() const;
    // Null for none and for an object that is no terrain data.
    TerrainData* GetTerrainData() const;
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }
    void SetEnableTreeColliders(bool value) { m_EnableTreeColliders = value; }
    // Only the flags the terrain data sends before it is destroyed release the shapes.
    void OnTerrainChanged(uint32_t flags);
    // The heightmap rewrote samples in place: the kit takes in the changed height field.
    void HeightsChanged();

    // One entry per grid cell, row by row from the terrain's z, null for a cell without trees.
    const dynamic_array<pk::RigidStatic*>& GetTreeActors() const { return m_TreeActors; }
    // The side of the square grid for that many trees: about 64 trees a cell.
    static int32_t TreeGridSide(size_t treeCount);
    // The cell of a tree at that normalised position, clamped to the grid.
    static size_t TreeCell(const Vector3f& position, int32_t side);

private:
    void Rebuild(void* unused) override;
    void RefreshShape() override { HeightsChanged(); }
    void CreateTreeColliders();
    void ReleaseTreeActors();

    PPtr<TerrainData> m_TerrainData;
    bool m_EnableTreeColliders = true;
    HeightmapUserNode m_HeightmapNode;
    dynamic_array<pk::RigidStatic*> m_TreeActors;
    // 1 / width and 1 / length of the terrain (0 for a size of 0), for hit texture coordinates.
    Vector2f m_InverseSize;
};
