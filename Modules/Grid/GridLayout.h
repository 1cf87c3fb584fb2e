#pragma once
// The cell layout shared by grids and tilemaps: the layout record every conversion works on, the
// free conversion functions of that record (usable on any thread: they hold no state besides
// constants), and the abstract component GridLayout whose seventeen operations both Grid and
// Tilemap answer, so that scripts and engine code can convert cells on either.
#include <cstdint>
#include "Runtime/Geometry/Vector3Int.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/Behaviour.h"

// The arrangement of cells; rectangles are the only one.
enum CellLayout : int32_t
{
    kCellLayoutRectangle = 0,
};

// The order in which the cell axes map onto the local axes. Values outside 0..5 (compared
// unsigned, so negative ones too) act as XYZ.
enum CellSwizzle : int32_t
{
    kCellSwizzleXYZ = 0,
    kCellSwizzleXZY = 1,
    kCellSwizzleYXZ = 2,
    kCellSwizzleYZX = 3,
    kCellSwizzleZXY = 4,
    kCellSwizzleZYX = 5,
};

struct GridLayoutData
{
    Vector3f cellSize;
    Vector3f cellGap;
    int32_t cellLayout;
    int32_t cellSwizzle;
};

// The axis order applied to a vector, and its inverse: InverseSwizzleAxes(s, SwizzleAxes(s, v)) == v.
Vector3f SwizzleAxes(int32_t swizzle, const Vector3f& v);
Vector3f InverseSwizzleAxes(int32_t swizzle, const Vector3f& v);

// The layout formulas of one layout kind; one static instance per kind, the rectangle's the only.
class CellLayoutFunctions
{
public:
    virtual ~CellLayoutFunctions() = default;
    // pitch × p, and p ÷ pitch where an axis whose |pitch| is below 0.0001 gives 0.
    virtual Vector3f CellToLocal(const GridLayoutData& data, const Vector3f& point) const = 0;
    virtual Vector3f LocalToCell(const GridLayoutData& data, const Vector3f& point) const = 0;
    // floor(p + 0.0001): a point up to 0.0001 below a cell boundary falls into the upper cell.
    virtual Vector3Int FloorToCell(const Vector3f& point) const = 0;
    virtual Vector3f ScaleBySpacing(const GridLayoutData& data, const Vector3f& origin, const Vector3f& size) const = 0;
    virtual int32_t GetVertexCount() const = 0;
    // Corner points in cell units as (x, y, z, 0); static storage, never freed.
    virtual const Vector4f* GetVertices() const = 0;
    virtual Vector3f GetCenter() const = 0;
};

const CellLayoutFunctions& GetRectangleCellLayout();

// The conversions of a layout record, swizzle applied (what Grid answers).
Vector3f CellToLocal(const GridLayoutData& data, const Vector3Int& cell);
Vector3Int LocalToCell(const GridLayoutData& data, const Vector3f& local);
Vector3f CellToLocalInterpolated(const GridLayoutData& data, const Vector3f& cell);
Vector3f LocalToCellInterpolated(const GridLayoutData& data, const Vector3f& local);
// Centred on the cell's origin corner, extent half the cell size (the gap left out).
AABB GetBoundsLocal(const GridLayoutData& data, const Vector3Int& cell);
// Centred on the block's middle, extent half the block's pitch (gaps included).
AABB GetBoundsLocal(const GridLayoutData& data, const Vector3f& origin, const Vector3f& size);
int32_t GetLayoutCellVertexCount(const GridLayoutData& data);
const Vector4f* GetLayoutCellVertices(const GridLayoutData& data);
Vector3f GetLayoutCellCenter(const GridLayoutData& data);

class GridLayout : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(GridLayout, Behaviour)
public:
    GridLayout(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

    // The layout operations, in this order for every implementation.
    virtual Vector3f GetCellSize() const = 0;
    virtual Vector3f GetCellGap() const = 0;
    virtual int32_t GetCellLayout() const = 0;
    virtual int32_t GetCellSwizzle() const = 0;
    virtual Vector3f CellToLocal(const Vector3Int& cell) const = 0;
    virtual Vector3Int LocalToCell(const Vector3f& local) const = 0;
    virtual Vector3f CellToLocalInterpolated(const Vector3f& cell) const = 0;
    virtual Vector3f LocalToCellInterpolated(const Vector3f& local) const = 0;
    virtual Vector3f CellToWorld(const Vector3Int& cell) const = 0;
    virtual Vector3Int WorldToCell(const Vector3f& world) const = 0;
    virtual Vector3f LocalToWorld(const Vector3f& local) const = 0;
    virtual Vector3f WorldToLocal(const Vector3f& world) const = 0;
    virtual AABB GetBoundsLocal(const Vector3Int& cell) const = 0;
    virtual AABB GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const = 0;
    virtual int32_t GetLayoutCellVertexCount() const = 0;
    virtual const Vector4f* GetLayoutCellVertices() const = 0;
    virtual Vector3f GetLayoutCellCenter() const = 0;

protected:
    // A layout joins no update manager of its own; Tilemap replaces these.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
