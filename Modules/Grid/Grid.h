#pragma once
// The component that lays out integer cells in the local space of its game object. Tilemaps below
// it take their cell size, gap, layout and axis order from it; whenever one of these is set, or
// the grid is enabled, disabled or deactivated, the grid's game object and the descendants it
// governs hear "OnGridDimensionsChanged". Main thread only.
#include "Modules/Grid/GridLayout.h"

class Transform;

class Grid final : public GridLayout
{
    DECLARE_OBJECT_CLASS(Grid, GridLayout)
public:
    Grid(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SetEnabled(bool enabled) override;

    // Stored, then announced, only when all three components are finite.
    void SetCellSize(const Vector3f& size);
    void SetCellGap(const Vector3f& gap);
    // Stored unchecked (the consistency check repairs them), then announced.
    void SetCellLayout(int32_t layout);
    void SetCellSwizzle(int32_t swizzle);

    static Vector3f Swizzle(int32_t swizzle, const Vector3f& v) { return SwizzleAxes(swizzle, v); }
    static Vector3f InverseSwizzle(int32_t swizzle, const Vector3f& v) { return InverseSwizzleAxes(swizzle, v); }

    // Sends "OnGridDimensionsChanged" to this game object's components and, depth first, to every
    // descendant that no enabled grid of its own governs.
    void NotifyDimensionsChanged();

    GridLayoutData GetLayoutData() const;
    Vector3f GetCellSize() const override { return m_CellSize; }
    Vector3f GetCellGap() const override { return m_CellGap; }
    int32_t GetCellLayout() const override { return m_CellLayout; }
    int32_t GetCellSwizzle() const override { return m_CellSwizzle; }
    Vector3f CellToLocal(const Vector3Int& cell) const override;
    Vector3Int LocalToCell(const Vector3f& local) const override;
    Vector3f CellToLocalInterpolated(const Vector3f& cell) const override;
    Vector3f LocalToCellInterpolated(const Vector3f& local) const override;
    Vector3f CellToWorld(const Vector3Int& cell) const override;
    Vector3Int WorldToCell(const Vector3f& world) const override;
    Vector3f LocalToWorld(const Vector3f& local) const override;
    Vector3f WorldToLocal(const Vector3f& world) const override;
    AABB GetBoundsLocal(const Vector3Int& cell) const override;
    AABB GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const override;
    int32_t GetLayoutCellVertexCount() const override;
    const Vector4f* GetLayoutCellVertices() const override;
    Vector3f GetLayoutCellCenter() const override;

protected:
    void RemoveFromManager() override;

private:
    Transform* GetTransformPtr() const;

    Vector3f m_CellSize = Vector3f(1, 1, 1);
    Vector3f m_CellGap = Vector3f(0, 0, 0);
    int32_t m_CellLayout = kCellLayoutRectangle;
    int32_t m_CellSwizzle = kCellSwizzleXYZ;
};
