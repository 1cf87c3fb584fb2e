/*
 * Presents a height field to the physics library as a static triangle surface and answers segment
 * casts against it. Contacts and rays share one walk, visitHeightFieldTriangles, which turns a
 * local box into a cell range, builds two triangles per cell and hands them to a visitor: one
 * visitor forwards them to the library's callback, the other keeps the nearest hit. Samples are
 * read from the field on each walk, so changed heights show at once, but the shape's box is cached
 * and must be refreshed after such a change.
 */
#include "External/PhysicsKit/Internal/HeightFieldShape.h"

#include <algorithm>
#include <cmath>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include "External/PhysicsKit/HeightField.h"

namespace pk
{
namespace
{
// Edges and corners belong to both triangles beside them: a ray straight down onto a sample
// must not slip between them.
const btScalar kEdgeTolerance = 1e-6f;

// Rows run along x and columns along z; heights are stored as integers and become lengths only
// through heightScale.
btVector3 Corner(const Geometry& g, uint32_t row, uint32_t column)
{
    const HeightField& field = *g.heightField;
    return btVector3(btScalar(row) * g.rowScale, btScalar(field.getSample(row, column).height) * g.heightScale, btScalar(column) * g.columnScale);
}

// The cells [first, last] along one axis that a box range covers, clamped to the grid; false
// when the range misses the grid (or is no number).
bool CellRange(btScalar lo, btScalar hi, float scale, uint32_t samples, uint32_t& first, uint32_t& last)
{
    // There is one cell fewer than samples, so an axis needs at least two samples, and the scale
    // must be positive for a to stay below b.
    const btScalar cells = btScalar(samples - 1);
    const btScalar a = lo / scale, b = hi / scale;
    // The negated form makes a NaN fail here, before the conversion to an unsigned integer below,
    // which is undefined for it.
    if (!(b >= 0.0f) || !(a <= cells))
        return false;
    first = uint32_t(std::floor(std::max(a, btScalar(0))));
    last = uint32_t(std::floor(std::min(b, cells)));
    // The last sample starts no cell. With 5 samples, scale 2 and a range of 3 to 20, a is 1.5 and
    // b is 10: first becomes 1, last becomes 4 and is then pulled back to cell 3.
    first = std::min(first, samples - 2);
    last = std::min(last, samples - 2);
    return true;
}

// The library's terrain shape, with the kit's frame, bounds and per-cell diagonals in place of
// its own centred grid: contacts reach the triangles through processAllTriangles.
class KitHeightFieldShape final : public btHeightfieldTerrainShape
{
public:
    explicit KitHeightFieldShape(const Geometry& geometry)
        : btHeightfieldTerrainShape(int(geometry.heightField->getNbRows()), int(geometry.heightField->getNbColumns()),
                                    reinterpret_cast<const short*>(geometry.heightField->samplesInternal()), geometry.heightScale,
                                    btScalar(geometry.heightField->getMinHeight()), btScalar(geometry.heightField->getMaxHeight()), 1, false),
          m_Geometry(geometry)
    {
        refreshBounds();
    }

    void refreshBounds() { heightFieldLocalBox(m_Geometry, m_Centre, m_HalfExtent); }

    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        // The absolute rotation matrix gives the box around the turned box: half sizes (4, 1, 2)
        // turned a quarter about y become (2, 1, 4).
        const btVector3 centre = t(m_Centre);
        const btVector3 extent = t.getBasis().absolute() * m_HalfExtent;
        aabbMin = centre - extent;
        aabbMax = centre + extent;
    }

    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin, const btVector3& aabbMax) const override
    {
        class Forward : public HeightFieldTriangleVisitor
        {
        public:
            explicit Forward(btTriangleCallback& callback) : m_Callback(callback) {}
            bool visit(const btVector3 corners[3], int32_t faceIndex) override
            {
                // processTriangle takes a pointer to mutable corners, hence the copy. It returns
                // nothing, so the walk cannot be ended early from the callback.
                btVector3 triangle[3] = {corners[0], corners[1], corners[2]};
                m_Callback.processTriangle(triangle, 0, faceIndex);
                return true;
            }

        private:
            btTriangleCallback& m_Callback;
        } forward(*callback);
        visitHeightFieldTriangles(m_Geometry, aabbMin, aabbMax, forward);
    }

    // The field is static: it has no inertia, and its scale lives in the geometry.
    void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setZero(); }
    void setLocalScaling(const btVector3&) override {}

protected:
    // The base class would read the data as packed shorts, but a sample also holds material bytes,
    // so its heights must come through getSample. The base's width was given as the row count, so
    // x is the row.
    btScalar getRawHeightFieldValue(int x, int y) const override
    {
        return btScalar(m_Geometry.heightField->getSample(uint32_t(x), uint32_t(y)).height) * m_Geometry.heightScale;
    }

private:
    Geometry m_Geometry;
    btVector3 m_Centre;
    btVector3 m_HalfExtent;
};
} // namespace

btCollisionShape* createHeightFieldShape(const Geometry& geometry)
{
    return new KitHeightFieldShape(geometry);
}

void refreshHeightFieldShapeBounds(btCollisionShape& shape)
{
    // The type check lets other shapes pass untouched; a terrain shape must be one made by
    // createHeightFieldShape for the cast to hold.
    if (shape.getShapeType() == TERRAIN_SHAPE_PROXYTYPE)
        static_cast<KitHeightFieldShape&>(shape).refreshBounds();
}

void heightFieldLocalBox(const Geometry& geometry, btVector3& centre, btVector3& halfExtent)
{
    const HeightField& field = *geometry.heightField;
    btScalar low = btScalar(field.getMinHeight()) * geometry.heightScale;
    const btScalar high = btScalar(field.getMaxHeight()) * geometry.heightScale;
    // Thickness is already a length and is not scaled: a minimum of -10 at scale 0.1 with
    // thickness -2 gives a low of -3.
    if (field.getThickness() < 0.0f)
        low += field.getThickness();
    const btVector3 lo(0, low, 0);
    const btVector3 hi(btScalar(field.getNbRows() - 1) * geometry.rowScale, high, btScalar(field.getNbColumns() - 1) * geometry.columnScale);
    centre = (lo + hi) * 0.5f;
    halfExtent = (hi - lo) * 0.5f;
}

void visitHeightFieldTriangles(const Geometry& geometry, const btVector3& boxMin, const btVector3& boxMax, HeightFieldTriangleVisitor& visitor)
{
    const HeightField& field = *geometry.heightField;
    const uint32_t columns = field.getNbColumns();
    uint32_t firstRow, lastRow, firstColumn, lastColumn;
    if (!CellRange(boxMin.x(), boxMax.x(), geometry.rowScale, field.getNbRows(), firstRow, lastRow) ||
        !CellRange(boxMin.z(), boxMax.z(), geometry.columnScale, columns, firstColumn, lastColumn))
        return;
    for (uint32_t row = firstRow; row <= lastRow; ++row)
        for (uint32_t column = firstColumn; column <= lastColumn; ++column)
        {
            const btVector3 p00 = Corner(geometry, row, column), p10 = Corner(geometry, row + 1, column);
            const btVector3 p01 = Corner(geometry, row, column + 1), p11 = Corner(geometry, row + 1, column + 1);
            const btScalar low = std::min({p00.y(), p10.y(), p01.y(), p11.y()});
            const btScalar high = std::max({p00.y(), p10.y(), p01.y(), p11.y()});
            // A cell wholly above or below the box is skipped without changing the numbering,
            // since the face index comes from row and column alone.
            if (high < boxMin.y() || low > boxMax.y())
                continue;
            // With 4 columns, row 2 and column 1 give 2 × (2 × 3 + 1) = 14, and the cell's second
            // triangle is 15.
            const int32_t face = int32_t(2 * (uint64_t(row) * (columns - 1) + column));
            const bool alongMainDiagonal = (field.getSample(row, column).materialIndex0 & kHeightFieldTessellationFlag) != 0;
            // The corner order makes (c1 - c0) × (c2 - c0) point to +y for both diagonals; the ray
            // test tells front from back by it, so reordering corners would flip the culling and
            // change what u and v mean.
            const btVector3 first[3] = {p00, p01, alongMainDiagonal ? p11 : p10};
            const btVector3 second[3] = {alongMainDiagonal ? p00 : p10, alongMainDiagonal ? p11 : p01, alongMainDiagonal ? p10 : p11};
            if (!visitor.visit(first, face) || !visitor.visit(second, face + 1))
                return;
        }
}

bool heightFieldRaycast(const Geometry& geometry, const btVector3& origin, const btVector3& end, bool bothSides, MeshRayHit& hit)
{
    class Nearest : public HeightFieldTriangleVisitor
    {
    public:
        Nearest(const btVector3& origin, const btVector3& end, bool bothSides) : m_Origin(origin), m_Direction(end - origin), m_BothSides(bothSides) {}
        bool visit(const btVector3 c[3], int32_t faceIndex) override
        {
            // Möller and Trumbore's test along the segment, t in [0, 1].
            const btVector3 e1 = c[1] - c[0], e2 = c[2] - c[0];
            const btVector3 normal = e1.cross(e2);
            // A normal pointing along the ray means the triangle is seen from below.
            if (!m_BothSides && normal.dot(m_Direction) > 0.0f)
                return true;
            const btVector3 p = m_Direction.cross(e2);
            const btScalar determinant = e1.dot(p);
            // The determinant is minus the normal's dot product with the direction, so it vanishes
            // for a parallel ray, a degenerate triangle or a segment of no length; none of these
            // counts as a hit.
            if (std::fabs(determinant) < 1e-20f)
                return true;
            const btScalar inverse = 1.0f / determinant;
            const btVector3 s = m_Origin - c[0];
            const btScalar u = s.dot(p) * inverse;
            const btVector3 q = s.cross(e1);
            const btScalar v = m_Direction.dot(q) * inverse;
            const btScalar t = e2.dot(q) * inverse;
            // For corners (0,0,0), (0,0,1), (1,0,0) and a segment from (0.25,1,0.5) to
            // (0.25,-1,0.5), u is 0.5, v is 0.25 and t is 0.5. On equal t the triangle visited
            // first stays.
            if (u < -kEdgeTolerance || v < -kEdgeTolerance || u + v > 1.0f + kEdgeTolerance || t < 0.0f || t > 1.0f || t >= best.t)
                return true;
            best.t = t;
            best.normal = normal.normalized();
            if (best.normal.dot(m_Direction) > 0.0f)
                best.normal = -best.normal;
            best.faceIndex = faceIndex;
            best.u = float(u);
            best.v = float(v);
            // The walk goes on after a hit, because cells come in row order and not in order along
            // the ray.
            return true;
        }
        MeshRayHit best;

    private:
        btVector3 m_Origin, m_Direction;
        bool m_BothSides;
    } nearest(origin, end, bothSides);
    // A start beyond the segment's end lets the first hit in and marks a miss afterwards; the
    // default of 0 would reject every triangle.
    nearest.best.t = 2.0f;
    btVector3 lo = origin, hi = origin;
    lo.setMin(end);
    hi.setMax(end);
    visitHeightFieldTriangles(geometry, lo, hi, nearest);
    if (nearest.best.t > 1.0f)
        return false;
    hit = nearest.best;
    return true;
}
} // namespace pk
