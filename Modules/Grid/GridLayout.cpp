/*
 * Implements the rectangle layout and the conversions between cell numbers and local positions.
 * Going to local space, a cell is multiplied by the pitch (size plus gap) and then swizzled; going
 * back, the swizzle is undone first, then comes the division and, for whole cells, the floor. That
 * order matters because the pitch belongs to the cell axes, not the local ones. The only shared
 * object is a constant layout instance without data members.
 */
#include "Modules/Grid/GridLayout.h"

#include <cmath>
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(GridLayout, {.persistentTypeID = 1742807556, .isAbstract = true, .awakeQueueList = kAwakeQueueGrids})

namespace
{
const float kMinPitch = 0.0001f;
const float kFloorTolerance = 0.0001f;

// The distance from one cell's origin to the next: size 1 with gap 0.5 gives 1.5. A negative gap
// can bring it to zero or below.
Vector3f Pitch(const GridLayoutData& data) { return data.cellSize + data.cellGap; }
Vector3f Multiply(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
// Testing the absolute value lets a negative pitch divide normally, while one near zero gives 0
// instead of an infinite or huge cell coordinate.
float DivideOrZero(float value, float pitch) { return std::fabs(pitch) < kMinPitch ? 0.0f : value / pitch; }
Vector3f ToFloats(const Vector3Int& c) { return Vector3f(float(c.x), float(c.y), float(c.z)); }

class RectangleCellLayout final : public CellLayoutFunctions
{
public:
    Vector3f CellToLocal(const GridLayoutData& data, const Vector3f& point) const override { return Multiply(Pitch(data), point); }
    Vector3f LocalToCell(const GridLayoutData& data, const Vector3f& point) const override
    {
        const Vector3f pitch = Pitch(data);
        return Vector3f(DivideOrZero(point.x, pitch.x), DivideOrZero(point.y, pitch.y), DivideOrZero(point.z, pitch.z));
    }
    Vector3Int FloorToCell(const Vector3f& p) const override
    {
        return Vector3Int(FloorToInt(p.x), FloorToInt(p.y), FloorToInt(p.z));
    }
    // The origin goes unused because rectangular spacing is the same everywhere.
    Vector3f ScaleBySpacing(const GridLayoutData& data, const Vector3f&, const Vector3f& size) const override { return Multiply(Pitch(data), size); }
    int32_t GetVertexCount() const override { return 4; }
    const Vector4f* GetVertices() const override { return kVertices; }
    Vector3f GetCenter() const override { return Vector3f(0.5f, 0.5f, 0.5f); }

private:
    // A cell far outside the int32 range has no cell number: it is held at the range's ends
    // instead of taking a float-to-int conversion that has no defined result.
    static int32_t FloorToInt(float value)
    {
        // Computed in double, where the tolerance is not rounded away for large values and both
        // int32 limits are exact; as a float, 2147483647 would round up to 2147483648.
        const double floored = std::floor(double(value) + double(kFloorTolerance));
        // Written as a negated compare so that NaN, which fails every ordered comparison, lands
        // here too and gives INT32_MIN.
        if (!(floored >= -2147483648.0))
            return INT32_MIN;
        if (floored > 2147483647.0)
            return INT32_MAX;
        return int32_t(floored);
    }
    // The corners run around the square, along y first, so neighbours in the array share an edge.
    // Size, gap and swizzle are not applied.
    static constexpr Vector4f kVertices[4] = {Vector4f(0, 0, 0, 0), Vector4f(0, 1, 0, 0), Vector4f(1, 1, 0, 0), Vector4f(1, 0, 0, 0)};
};

const RectangleCellLayout s_RectangleLayout;
} // namespace

const CellLayoutFunctions& GetRectangleCellLayout() { return s_RectangleLayout; }

Vector3f SwizzleAxes(int32_t swizzle, const Vector3f& v)
{
    // Each name lists which cell axis supplies local x, y and z: YZX turns (1, 2, 3) into (2, 3,
    // 1).
    switch (uint32_t(swizzle))
    {
        case kCellSwizzleXZY: return Vector3f(v.x, v.z, v.y);
        case kCellSwizzleYXZ: return Vector3f(v.y, v.x, v.z);
        case kCellSwizzleYZX: return Vector3f(v.y, v.z, v.x);
        case kCellSwizzleZXY: return Vector3f(v.z, v.x, v.y);
        case kCellSwizzleZYX: return Vector3f(v.z, v.y, v.x);
        default: return v;
    }
}

Vector3f InverseSwizzleAxes(int32_t swizzle, const Vector3f& v)
{
    // YZX and ZXY rotate all three axes and undo each other, so each case here uses the other's
    // formula.
    switch (uint32_t(swizzle))
    {
        case kCellSwizzleYZX: return Vector3f(v.z, v.x, v.y);
        case kCellSwizzleZXY: return Vector3f(v.y, v.z, v.x);
        default: return SwizzleAxes(swizzle, v);  // the other orders are their own inverses
    }
}

Vector3f CellToLocal(const GridLayoutData& data, const Vector3Int& cell)
{
    // With size (2, 3, 4), no gap and XZY, cell (1, 2, 3) becomes (2, 6, 12) and then (2, 12, 6).
    return SwizzleAxes(data.cellSwizzle, s_RectangleLayout.CellToLocal(data, ToFloats(cell)));
}

Vector3Int LocalToCell(const GridLayoutData& data, const Vector3f& local)
{
    // With a pitch of 1.5, a local x of -1.5 divides to -1, and the floor of -0.9999 keeps it in
    // cell -1.
    return s_RectangleLayout.FloorToCell(s_RectangleLayout.LocalToCell(data, InverseSwizzleAxes(data.cellSwizzle, local)));
}

Vector3f CellToLocalInterpolated(const GridLayoutData& data, const Vector3f& cell)
{
    return SwizzleAxes(data.cellSwizzle, s_RectangleLayout.CellToLocal(data, cell));
}

Vector3f LocalToCellInterpolated(const GridLayoutData& data, const Vector3f& local)
{
    return s_RectangleLayout.LocalToCell(data, InverseSwizzleAxes(data.cellSwizzle, local));
}

AABB GetBoundsLocal(const GridLayoutData& data, const Vector3Int& cell)
{
    const Vector3f centre = s_RectangleLayout.CellToLocal(data, ToFloats(cell));
    // The extent is swizzled like the centre, so each half size follows its axis.
    return AABB(SwizzleAxes(data.cellSwizzle, centre), SwizzleAxes(data.cellSwizzle, data.cellSize * 0.5f));
}

AABB GetBoundsLocal(const GridLayoutData& data, const Vector3f& origin, const Vector3f& size)
{
    // With size 1, gap 0.5, origin 0 and a block of 2 cells, centre and extent are both 1.5, so
    // the box spans 0 to 3 on that axis.
    const Vector3f centre = s_RectangleLayout.CellToLocal(data, origin + size * 0.5f);
    const Vector3f extent = s_RectangleLayout.ScaleBySpacing(data, origin, size) * 0.5f;
    return AABB(SwizzleAxes(data.cellSwizzle, centre), SwizzleAxes(data.cellSwizzle, extent));
}

int32_t GetLayoutCellVertexCount(const GridLayoutData&) { return s_RectangleLayout.GetVertexCount(); }
const Vector4f* GetLayoutCellVertices(const GridLayoutData&) { return s_RectangleLayout.GetVertices(); }
Vector3f GetLayoutCellCenter(const GridLayoutData&) { return s_RectangleLayout.GetCenter(); }
