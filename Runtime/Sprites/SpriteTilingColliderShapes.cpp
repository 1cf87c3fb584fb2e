/*
 * Maps a sprite's collider, given at the sprite's natural size with the pivot at the origin, onto
 * the sprite as it is drawn sliced or tiled at another size. For polygons the calling thread cuts
 * each path along the border lines into nine cells, a job per target cell repeats its pieces over
 * that cell's tiles, and a combining job writes the output. For a box one job sends the two
 * corners through the same tile mapping and pairs the results into quads. Both routes share a
 * heap-allocated JobData that the last job deletes, and both write the caller's output polygon,
 * which must therefore stay alive and untouched until the fence completes.
 */
#include "Runtime/Sprites/SpriteTilingColliderShapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Geometry/RayQueries.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Sprites/SlicedSpriteMesh.h"

namespace
{
typedef dynamic_array<Vector2f> Path;

// Compared with squared distances, so split points within 1e-5 units of each other count as one.
const float kSplitMergeSquared = 1e-10f;
const float kEqualEpsilon = 1e-6f;
// A cell mapped into more tiles than a sliced mesh may draw has no drawing to follow.
const double kMaxTilesPerCell = double(kMaxSlicedSpriteVertices) / 4.0;

// Bits, so that a corner cell can carry two sides at once. An outer side may have collider points
// beyond it; an inner side borders another cell, so points are cut or clamped there.
enum CellSide : uint32_t
{
    kLeftSide = 1,
    kBottomSide = 2,
    kRightSide = 4,
    kTopSide = 8,
};
// The sides of each cell that lie on the sprite's outer boundary.
const uint32_t kOuterSides[9] = {kLeftSide | kBottomSide, kBottomSide, kBottomSide | kRightSide, kLeftSide, 0, kRightSide,
                                 kLeftSide | kTopSide,   kTopSide,    kRightSide | kTopSide};

// The border lines and cell corners of the sprite at its natural size, pivot at the origin.
struct SliceLines
{
    // Natural size 4 with borders of 1 on both sides and pivot 0.5 gives px = 2, lines at -1 and
    // 1, and column corners at -2, -1 and 1.
    float x[2];        // L, R
    float y[2];        // B, T
    float cornerX[3];  // left edge of each column
    float cornerY[3];  // bottom edge of each row
    Vector2f outerMin, outerMax;

    explicit SliceLines(const SpriteTilingProperty& p)
    {
        const float px = p.pivot.x * p.oldSize.x, py = p.pivot.y * p.oldSize.y;
        x[0] = p.border.x - px;
        x[1] = p.oldSize.x - p.border.z - px;
        y[0] = p.border.y - py;
        y[1] = p.oldSize.y - p.border.w - py;
        cornerX[0] = -px, cornerX[1] = x[0], cornerX[2] = x[1];
        cornerY[0] = -py, cornerY[1] = y[0], cornerY[2] = y[1];
        outerMin = Vector2f(-px, -py);
        outerMax = Vector2f(p.oldSize.x - px, p.oldSize.y - py);
    }
    // A value exactly on a line belongs to the higher column. Without a right border x[1] is the
    // sprite's right edge, so a point on that edge lands in column 2, not in the middle.
    int32_t Column(float v) const { return v >= x[1] ? 2 : (v >= x[0] ? 1 : 0); }
    int32_t Row(float v) const { return v >= y[1] ? 2 : (v >= y[0] ? 1 : 0); }
    int32_t CellOf(const Vector2f& p) const { return Row(p.y) * 3 + Column(p.x); }
    // Split points are stored relative to this corner, which lets the mapping place a piece in a
    // tile without knowing where the cell sat in the sprite.
    Vector2f Corner(int32_t cell) const { return Vector2f(cornerX[cell % 3], cornerY[cell / 3]); }
    // Into the cell's extent; outer cells reach to infinity outwards.
    Vector2f ClampInto(int32_t cell, Vector2f p) const
    {
        // Column 0 has no lower limit and column 2 no upper one, which preserves collider points
        // that overhang the sprite. Rows work the same way.
        const int32_t column = cell % 3, row = cell / 3;
        if (column >= 1)
            p.x = std::max(p.x, x[column - 1]);
        if (column <= 1)
            p.x = std::min(p.x, x[column]);
        if (row >= 1)
            p.y = std::max(p.y, y[row - 1]);
        if (row <= 1)
            p.y = std::min(p.y, y[row]);
        return p;
    }
};

float SquaredDistance(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Whether any point of the path lies within the squared distance: every mapped point asks this of
// its whole path, so the loop has no early exit and vectorises.
bool Near(const Path& path, const Vector2f& point, float squared)
{
    // Reads the points as a flat float array, which relies on Vector2f being two packed floats, x
    // then y.
    const float* xy = reinterpret_cast<const float*>(path.data());
    const size_t count = path.size();
    int any = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const float dx = xy[2 * i] - point.x, dy = xy[2 * i + 1] - point.y;
        any |= dx * dx + dy * dy <= squared ? 1 : 0;
    }
    return any != 0;
}

// Compares x alone, so a search key may carry any y.
bool LessX(const Vector2f& a, const Vector2f& b)
{
    return a.x < b.x;
}

// Whether a point of the x-ordered list lies within the tolerance of `point`.
bool NearSortedByX(const Path& byX, const Vector2f& point, float tolerance)
{
    const float squared = tolerance * tolerance;
    // Starts at the first point with x >= point.x - tolerance; the loop ends once x passes point.x
    // + tolerance, because later points can only be further away.
    const Vector2f* first = std::lower_bound(byX.begin(), byX.end(), Vector2f(point.x - tolerance, 0.0f), LessX);
    for (const Vector2f* p = first; p != byX.end() && p->x <= point.x + tolerance; ++p)
        if (SquaredDistance(*p, point) <= squared)
            return true;
    return false;
}

// The position is taken as an index before push_back, which may reallocate the array. `point` must
// not refer to an element of the list, since the shift would overwrite it before the last
// assignment.
void InsertSortedByX(Path& byX, const Vector2f& point)
{
    const size_t at = size_t(std::upper_bound(byX.begin(), byX.end(), point, LessX) - byX.begin());
    byX.push_back(point);
    std::memmove(byX.data() + at + 1, byX.data() + at, (byX.size() - 1 - at) * sizeof(Vector2f));
    byX[at] = point;
}

// Appends to path `p` of the cell's list, growing the list to reach it.
void AppendSplitPoint(SpriteColliderPathList& list, size_t p, const Vector2f& point)
{
    // List entry `p` always holds the piece of source path `p`, so paths that miss this cell leave
    // empty entries that the later steps skip.
    while (list.size() <= p)
        list.emplace_back(kMemTempJobAlloc);
    Path& path = list[p];
    // The front is checked as well as the back because paths are closed: when the walk returns to
    // its start, the first point would otherwise be stored twice.
    if (!path.empty() && (SquaredDistance(path.back(), point) <= kSplitMergeSquared || SquaredDistance(path.front(), point) <= kSplitMergeSquared))
        return;
    path.push_back(point);
}

// The crossings of prev -> cur with the border lines between their cells' rows and columns, each
// clamped into the six cells beside the line.
void CollectCrossings(const SliceLines& lines, const Vector2f& prev, const Vector2f& cur, int32_t from, int32_t to, Path (&scratch)[9])
{
    // Axis 0 handles the horizontal lines between rows, axis 1 the vertical ones between columns.
    // An edge from cell 0 to cell 8 tests both lines on both axes, k = 0 and 1 each time.
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        const int32_t a = axis == 0 ? from / 3 : from % 3, b = axis == 0 ? to / 3 : to % 3;
        for (int32_t k = std::min(a, b); k < std::max(a, b); ++k)
        {
            const float at = axis == 0 ? lines.y[k] : lines.x[k];
            const Vector2f c = axis == 0 ? Vector2f(0.0f, at) : Vector2f(at, 0.0f);
            const Vector2f d = axis == 0 ? Vector2f(1.0f, at) : Vector2f(at, 1.0f);
            Vector2f hit;
            if (!IntersectSegmentLine2D(prev, cur, c, d, hit))
                continue;
            // Cells that the edge does not enter still get the crossing, clamped to their nearest
            // point. An outline running around the middle cell without touching it thus leaves
            // that cell its four corners, and the cell counts as covered.
            for (int32_t side = k; side <= k + 1; ++side)
                for (int32_t other = 0; other < 3; ++other)
                {
                    const int32_t cell = axis == 0 ? side * 3 + other : other * 3 + side;
                    scratch[cell].push_back(lines.ClampInto(cell, hit));
                }
        }
    }
}

// Filled before the jobs are scheduled. The cell jobs then only read it, apart from the result
// list at their own cell's index, which is why they need no lock.
struct JobData
{
    SpriteSliceCell cells[kMaxSpriteSliceCells];
    int32_t cellCount = 0;
    SpriteColliderPathList sourcePaths[9];
    SpriteColliderPathList resultPaths[9];
    SpriteTilingProperty property;
    // Not owned; written by the last job only.
    Polygon2D* output = nullptr;
    float tolerance = 0.0f;
    // Mapped pieces with fewer points than this are dropped.
    int32_t minPoints = 0;
    // Selects how partial tiles treat a point: clamped to the visible extent for box corners, or
    // cut where its edge crosses that extent for polygons.
    bool boxMode = false;

    JobData()
    {
        for (int32_t i = 0; i < 9; ++i)
        {
            sourcePaths[i].set_memory_label(kMemTempJobAlloc);
            resultPaths[i].set_memory_label(kMemTempJobAlloc);
        }
    }
};

// The caller owns the result until it hands it to a job that deletes it.
JobData* NewJobData(const SpriteTilingProperty& property, Polygon2D& output, float tolerance, int32_t minPoints, bool boxMode)
{
    JobData* data = TOVAN_NEW_ALIGNED(JobData, kMemTempJobAlloc, 16)();
    data->property = property;
    data->output = &output;
    data->tolerance = tolerance;
    data->minPoints = minPoints;
    data->boxMode = boxMode;
    // The target rectangle's lower corner with the pivot at the origin: pivot 0.5 and a new width
    // of 10 start at -5.
    const Vector2f offset(-property.pivot.x * property.newSize.x, -property.pivot.y * property.newSize.y);
    ComputeSpriteSliceCells(property.border, offset, property.newSize, property.oldSize, data->cells, data->cellCount);
    return data;
}

// ---- Mapping one cell ------------------------------------------------------------------------------

struct CellMapping
{
    // S is the cell's source size, O its target origin, T the size of one tile and counts the
    // number of tiles per axis, possibly fractional. scale is T / S, hS and hT are the halves, and
    // shrink is zero or negative: how far the target falls short of the source.
    Vector2f S, O, T, counts, scale, hS, hT, shrink;
    uint32_t outer;
    bool adaptive;

    bool Inner(uint32_t side) const { return (outer & side) == 0; }
    // A point of a whole tile: scaled about the cell's centre, keeping its distance beyond an
    // outer side unscaled.
    float MapFull(float v, int axis, uint32_t lowSide) const
    {
        // With S = 2 and T = 4 the scale is 2, and v = 2 maps to 2, the tile's right edge measured
        // from its centre. An overhanging v = 2.5 maps to 2 + 0.5 = 2.5, so the overhang keeps its
        // natural length. Below zero this applies only if the low side is outer.
        if (v <= S[axis] && (v >= 0.0f || Inner(lowSide)))
            return (v - hS[axis]) * scale[axis];
        const float sign = v > 0.0f ? 1.0f : -1.0f;
        return sign * (scale[axis] * hS[axis] + (std::fabs(v - hS[axis]) - hS[axis]));
    }
};

// Returns false when the cell has no usable tiling, and the cell then adds no paths.
bool MakeCellMapping(const JobData& data, const SpriteSliceCell& cell, CellMapping& m)
{
    m.S = cell.sourceSize;
    m.O = cell.targetOrigin;
    ComputeSliceTileLayout(cell, data.property.drawMode, data.property.adaptiveTiling, m.T, m.counts, data.property.adaptiveTilingThreshold);
    // The finite check must come before the tile loops, which count down by 1 and would never end
    // from infinity. NaN has to be tested separately because it would pass the size comparison.
    // The product is taken in double so that large counts do not overflow an integer.
    if (!std::isfinite(m.counts.x) || !std::isfinite(m.counts.y) || std::ceil(double(m.counts.x)) * std::ceil(double(m.counts.y)) > kMaxTilesPerCell)
        return false;
    m.scale = Vector2f(m.T.x / m.S.x, m.T.y / m.S.y);
    m.hS = m.S * 0.5f;
    m.hT = m.T * 0.5f;
    // A target width of 1.5 for a source width of 2 gives -0.5; a target at least as large as the
    // source gives 0.
    m.shrink = Vector2f(cell.targetSize.x < m.S.x ? cell.targetSize.x - m.S.x : 0.0f, cell.targetSize.y < m.S.y ? cell.targetSize.y - m.S.y : 0.0f);
    m.outer = kOuterSides[cell.index];
    m.adaptive = data.property.adaptiveTiling;
    return true;
}

// The previous or current point of a partial tile whose coordinates reach past the visible
// extent: beyond the source size it moves by the shrink, else it is clamped to the extent.
Vector2f AdjustBeyondExtent(const CellMapping& m, const Vector2f& V, Vector2f p)
{
    // With S = 2, V = 1.5 and a shrink of -0.5, an overhanging 2.3 moves to 1.8 and stays 0.3
    // beyond the visible edge, while 1.8, inside the source but cut off, becomes 1.5.
    for (int axis = 0; axis < 2; ++axis)
    {
        if (p[axis] > m.S[axis])
            p[axis] += m.shrink[axis];
        else if (p[axis] > V[axis])
            p[axis] = V[axis];
    }
    return p;
}

// Handles one source point of a cut-off tile, together with the edge leading to it from `prev`.
// Candidates gather in `scratch` and join `path` only at the end, so one source point can add
// several points or none. Positions are not scaled here; `base` already centres the source cell in
// the tile.
void MapPartialPoint(const JobData& data, const CellMapping& m, const Vector2f& V, const Vector2f& base, const Vector2f& point, const Vector2f& prev,
                     Path& path, Path& scratch)
{
    const float squared = data.tolerance * data.tolerance;
    // Looks in `scratch` as well, because this step's earlier candidates are not in `path` yet.
    auto keep = [&](const Vector2f& local) {
        const Vector2f mapped = base + local;
        if (!Near(path, mapped, squared) && !Near(scratch, mapped, squared))
            scratch.push_back(mapped);
    };
    scratch.clear();
    // The sort below measures from here, so it has to move along with `prev` whenever the points
    // themselves are adjusted.
    Vector2f reference = prev;
    // A point past the visible extent is lost, unless the cell touches the sprite's right or top
    // edge, where the collider may overhang and the point is moved instead.
    if (point.x > V.x || point.y > V.y)
    {
        if (!m.Inner(kRightSide) || !m.Inner(kTopSide))
        {
            reference = AdjustBeyondExtent(m, V, prev);
            keep(AdjustBeyondExtent(m, V, point));
        }
    }
    else
    {
        // Inner low sides cut at 0, since the space below belongs to another tile or cell; outer
        // low sides keep their overhang.
        Vector2f raised = point;
        if (m.Inner(kLeftSide))
            raised.x = std::max(raised.x, 0.0f);
        if (m.Inner(kBottomSide))
            raised.y = std::max(raised.y, 0.0f);
        if (!Near(path, base + raised, squared))
            scratch.push_back(base + raised);
    }
    // A box corner arrives as a path of one point, so `prev` equals `point` and there is no edge
    // to intersect. Clamping keeps the corner: at 1.8 in an extent of 1.5 on an inner side, it
    // becomes 1.5.
    if (data.boxMode)
    {
        Vector2f clamped = point;
        if (m.Inner(kLeftSide))
            clamped.x = std::max(clamped.x, 0.0f);
        if (m.Inner(kRightSide))
            clamped.x = std::min(clamped.x, V.x);
        if (m.Inner(kBottomSide))
            clamped.y = std::max(clamped.y, 0.0f);
        if (m.Inner(kTopSide))
            clamped.y = std::min(clamped.y, V.y);
        keep(clamped);
    }
    else
    {
        // Adds the places where the edge leaves or enters the visible part. With V.x = 1.5, a
        // level edge from x = 1 to x = 2 gains a point at 1.5. Outer sides are skipped because
        // nothing is cut off there.
        for (int axis = 0; axis < 2; ++axis)
        {
            if (!m.Inner(axis == 0 ? kRightSide : kTopSide))
                continue;
            const Vector2f c = axis == 0 ? Vector2f(V.x, 0.0f) : Vector2f(0.0f, V.y);
            const Vector2f d = axis == 0 ? Vector2f(V.x, 1.0f) : Vector2f(1.0f, V.y);
            Vector2f hit;
            if (!IntersectSegmentLine2D(point, prev, c, d, hit))
                continue;
            if (m.Inner(kRightSide))
                hit.x = std::min(hit.x, V.x);
            if (m.Inner(kTopSide))
                hit.y = std::min(hit.y, V.y);
            keep(hit);
        }
    }
    // Nearest to the previous point first, so that the candidates follow the direction of travel
    // and the outline does not fold back on itself.
    SortPointsByDistance(scratch.data(), scratch.size(), base + reference);
    for (const Vector2f& candidate : scratch)
        path.push_back(candidate);
}

// scratch and byX are working lists the cell's tiles share, so that each tile does not allocate its own.
void MapTile(JobData& data, const CellMapping& m, const SpriteSliceCell& cell, const Vector2f& offset, const Vector2f& fraction, Path& scratch, Path& byX)
{
    // An exact comparison is enough, because the caller passes the literal 1.0f for whole tiles.
    const bool full = fraction.x == 1.0f && fraction.y == 1.0f;
    const Vector2f V(fraction.x * m.T.x, fraction.y * m.T.y);
    const Vector2f partialBase = m.O + offset + m.hT - m.hS;
    for (const Path& source : data.sourcePaths[cell.index])
    {
        if (source.empty())
            continue;
        Path path(kMemTempJobAlloc);
        path.reserve(source.size());
        // The path's points ordered by x: only those within the tolerance in x can be near a new
        // point, which spares scanning the whole path for every point.
        byX.clear();
        // Starting from the last point makes the closing edge the first one handled.
        Vector2f prev = source.back();
        for (const Vector2f& point : source)
        {
            if (full)
            {
                const Vector2f mapped(m.O.x + offset.x + m.hT.x + m.MapFull(point.x, 0, kLeftSide),
                                      m.O.y + offset.y + m.hT.y + m.MapFull(point.y, 1, kBottomSide));
                if (!NearSortedByX(byX, mapped, data.tolerance))
                {
                    path.push_back(mapped);
                    InsertSortedByX(byX, mapped);
                }
            }
            else
                MapPartialPoint(data, m, V, partialBase, point, prev, path, scratch);
            prev = point;
        }
        // The empty check stands apart from the minimum because a caller may pass a minimum of 0.
        if (int32_t(path.size()) >= data.minPoints && !path.empty())
            data.resultPaths[cell.index].push_back(static_cast<Path&&>(path));
    }
}

// `position` selects the target cell, while cell.index (0 to 8, row * 3 + column) selects the
// source and result lists. Runs as a parallel job for polygons and as a plain call from MapCorner
// for boxes.
void MapSliceCellPaths(void* userData, uint32_t position)
{
    JobData& data = *static_cast<JobData*>(userData);
    const SpriteSliceCell& cell = data.cells[position];
    if (data.sourcePaths[cell.index].empty())
        return;
    CellMapping m;
    if (!MakeCellMapping(data, cell, m))
        return;
    Path scratch(kMemTempJobAlloc), byX(kMemTempJobAlloc);
    float offsetY = 0.0f;
    // Tiles are visited row by row from the bottom, x fastest, and the box code indexes its points
    // in that order. counts.x = 2.25 visits fractions 1, 1 and 0.25; adaptive tiling treats each
    // tile as whole.
    for (float remainingY = m.counts.y; remainingY > 0.0f; remainingY -= 1.0f, offsetY += m.T.y)
    {
        const float fy = remainingY <= 1.0f && !m.adaptive ? remainingY : 1.0f;
        float offsetX = 0.0f;
        for (float remainingX = m.counts.x; remainingX > 0.0f; remainingX -= 1.0f, offsetX += m.T.x)
        {
            const float fx = remainingX <= 1.0f && !m.adaptive ? remainingX : 1.0f;
            MapTile(data, m, cell, Vector2f(offsetX, offsetY), Vector2f(fx, fy), scratch, byX);
        }
    }
}

// Runs after all cell jobs, so it reads their lists without a lock. It walks the cells in target
// order, which keeps the output independent of job timing, and deletes the shared data even if the
// output cannot take the path count.
void CombineTiledColliderPaths(void* userData)
{
    JobData* data = static_cast<JobData*>(userData);
    int32_t total = 0;
    // Must count by the same test as the writing loop below, or the path indices would not match
    // the count.
    for (int32_t c = 0; c < data->cellCount; ++c)
        for (const Path& path : data->resultPaths[data->cells[c].index])
            total += path.empty() ? 0 : 1;
    if (data->output->SetPathCount(total))
    {
        int32_t next = 0;
        for (int32_t c = 0; c < data->cellCount; ++c)
            for (const Path& path : data->resultPaths[data->cells[c].index])
                if (!path.empty())
                    data->output->SetPath(next++, path);
    }
    TOVAN_DELETE(data, kMemTempJobAlloc);
}

// ---- Box ----------------------------------------------------------------------------------------------

int32_t FindTargetCell(const JobData& data, int32_t index)
{
    // Returns the position in `cells`, not the cell index; -1 when the target has no such cell.
    for (int32_t c = 0; c < data.cellCount; ++c)
        if (data.cells[c].index == index)
            return c;
    return -1;
}

// The first target cell with an index next to the corner's, -1 for corners and when none exists.
int32_t FindNeighbourCell(const JobData& data, int32_t index)
{
    // The order within a row is the order of preference: cell 3 tries 6 before 0.
    static const int32_t kNeighbours[9][4] = {{-1, -1, -1, -1}, {0, 2, -1, -1}, {-1, -1, -1, -1}, {6, 0, -1, -1}, {1, 3, 5, 7},
                                              {8, 2, -1, -1},   {-1, -1, -1, -1}, {8, 6, -1, -1}, {-1, -1, -1, -1}};
    for (int32_t neighbour : kNeighbours[index])
        if (neighbour >= 0)
            if (int32_t c = FindTargetCell(data, neighbour); c >= 0)
                return c;
    return -1;
}

float BandFraction(float v, float low, float high, bool fromLow)
{
    if (std::fabs(high - low) <= kEqualEpsilon || v < low || v > high)
        return 0.0f;
    return fromLow ? (v - low) / (high - low) : (high - v) / (high - low);
}

// Maps the corner through its cell's tiles: one point per tile.
void MapCorner(JobData& data, const SliceLines& lines, int32_t position, Vector2f corner, Path& points)
{
    const SpriteSliceCell& cell = data.cells[position];
    const int32_t row = cell.index / 3, column = cell.index % 3;
    if (row == 1)
        corner.y = std::min(std::max(corner.y, lines.y[0]), lines.y[1]);
    if (column == 1)
        corner.x = std::min(std::max(corner.x, lines.x[0]), lines.x[1]);
    // Reuses the cell's source list, which box jobs leave otherwise empty. This sharing is why
    // corners are mapped one after the other.
    SpriteColliderPathList& source = data.sourcePaths[cell.index];
    source.clear_dealloc();
    source.emplace_back(kMemTempJobAlloc).push_back(corner - lines.Corner(cell.index));
    // Cleared before and after, since both corners may fall in the same cell and the second must
    // not collect the first one's points.
    data.resultPaths[cell.index].clear_dealloc();
    MapSliceCellPaths(&data, uint32_t(position));
    for (const Path& path : data.resultPaths[cell.index])
        if (!path.empty())
            points.push_back(path[0]);
    data.resultPaths[cell.index].clear_dealloc();
}

// Corners run lower left, upper left, upper right, lower right.
void AppendQuad(dynamic_array<Path>& quads, float x0, float y0, float x1, float y1)
{
    Path& quad = quads.emplace_back(kMemTempJobAlloc);
    quad.push_back(Vector2f(x0, y0));
    quad.push_back(Vector2f(x0, y1));
    quad.push_back(Vector2f(x1, y1));
    quad.push_back(Vector2f(x1, y0));
}

void TileLayoutOf(const JobData& data, int32_t position, Vector2f& tile, Vector2f& counts)
{
    ComputeSliceTileLayout(data.cells[position], data.property.drawMode, data.property.adaptiveTiling, tile, counts, data.property.adaptiveTilingThreshold);
}

// Leaves `quads` empty when the box has nothing to follow. Otherwise it adds a single quad, or one
// per tile if the box stops inside the repeated middle band and so leaves gaps between tiles.
void GenerateTiledBoxColliderShapes(JobData& data, const Vector2f& rectMin, const Vector2f& rectMax, dynamic_array<Path>& quads)
{
    const SliceLines lines(data.property);
    const float L = lines.x[0], R = lines.x[1], B = lines.y[0], T = lines.y[1];
    const float fl = BandFraction(rectMin.x, L, R, true), fr = BandFraction(rectMax.x, L, R, false);
    const float fb = BandFraction(rectMin.y, B, T, true), ft = BandFraction(rectMax.y, B, T, false);
    const int32_t minIndex = ClassifyPointInCell(rectMin, Vector2f(L, B), Vector2f(R, T), lines.outerMin, lines.outerMax);
    const int32_t maxIndex = ClassifyPointInCell(rectMax, Vector2f(L, B), Vector2f(R, T), lines.outerMin, lines.outerMax);
    int32_t minCell = FindTargetCell(data, minIndex), maxCell = FindTargetCell(data, maxIndex);
    if (minCell < 0 && maxCell < 0)
        return;
    // A missing cell is replaced by a neighbour, else by the other corner's cell; the check above
    // ensures that at least one of them exists.
    if (minCell < 0)
        minCell = FindNeighbourCell(data, minIndex) >= 0 ? FindNeighbourCell(data, minIndex) : maxCell;
    if (maxCell < 0)
        maxCell = FindNeighbourCell(data, maxIndex) >= 0 ? FindNeighbourCell(data, maxIndex) : minCell;
    const int32_t minRow = data.cells[minCell].index / 3, maxRow = data.cells[maxCell].index / 3;
    const int32_t minColumn = data.cells[minCell].index % 3, maxColumn = data.cells[maxCell].index % 3;
    // Both corners fell back to the middle row although the box lies wholly above or below it, so
    // there is no drawn area for it to cover.
    if (minRow == 1 && maxRow == 1 && (rectMax.y < B || rectMin.y > T))
        return;
    if (minColumn == 1 && maxColumn == 1 && (rectMax.x < L || rectMin.x > R))
        return;

    const bool sliced = data.property.drawMode == kSpriteDrawModeSliced;
    Path minPoints(kMemTempJobAlloc), maxPoints(kMemTempJobAlloc);
    MapCorner(data, lines, minCell, rectMin, minPoints);
    // Starting at or before the band on both axes, the box has one lower corner, that of the first
    // tile. The upper corner below keeps the last tile's point for the same reason.
    if ((sliced || (fl == 0.0f && fb == 0.0f)) && minPoints.size() > 1)
        minPoints.resize_uninitialized(1);
    MapCorner(data, lines, maxCell, rectMax, maxPoints);
    if ((sliced || (fr == 0.0f && ft == 0.0f)) && maxPoints.size() > 1)
    {
        const Vector2f last = maxPoints.back();
        maxPoints.resize_uninitialized(1);
        maxPoints[0] = last;
    }
    if (minPoints.empty() || maxPoints.empty())
        return;
    const bool insideBand = fl > 0.0f || fr > 0.0f || fb > 0.0f || ft > 0.0f;
    if (sliced || !insideBand)
    {
        AppendQuad(quads, minPoints[0].x, minPoints[0].y, maxPoints[0].x, maxPoints[0].y);
        return;
    }
    Vector2f tileMin, countsMin, tileMax, countsMax;
    TileLayoutOf(data, minCell, tileMin, countsMin);
    TileLayoutOf(data, maxCell, tileMax, countsMax);
    const Vector2f originMin = data.cells[minCell].targetOrigin, originMax = data.cells[maxCell].targetOrigin;
    // Rounded up so that a cut-off tile counts: 2.25 becomes 3.
    const int32_t cMinX = int32_t(std::ceil(countsMin.x)), cMinY = int32_t(std::ceil(countsMin.y));
    const int32_t cMaxX = int32_t(std::ceil(countsMax.x)), cMaxY = int32_t(std::ceil(countsMax.y));
    // The two corners may lie in cells with different tile counts, for example a border column
    // beside the tiled middle, so the grid spans the larger one.
    const int32_t nx = std::max(cMinX, cMaxX), ny = std::max(cMinY, cMaxY);
    for (int32_t j = 0; j < ny; ++j)
        for (int32_t i = 0; i < nx; ++i)
        {
            // The counts are ceiled while the points come from the tiles visited: either list
            // may be shorter than the grid, and a quad without its lower corner is left out.
            const size_t minAt = size_t(std::min(j, cMinY - 1)) * size_t(cMinX) + size_t(std::min(i, cMinX - 1));
            if (minAt >= minPoints.size())
                continue;
            float x0 = minPoints[minAt].x, y0 = minPoints[minAt].y;
            // Past the lower corner's own tiles, the quad starts at the edge of the upper corner's
            // tile: i = 2, tile width 2 and origin -1 give 3.
            if (i >= cMinX)
                x0 = float(i) * tileMax.x + originMax.x;
            if (j >= cMinY)
                y0 = float(j) * tileMax.y + originMax.y;
            const size_t maxAt = size_t(std::min(j, cMaxY - 1)) * size_t(cMaxX) + size_t(std::min(i, cMaxX - 1));
            // The tile's far edge stands in when the upper corner has no point for this tile.
            float x1 = float(i + 1) * tileMin.x + originMin.x, y1 = float(j + 1) * tileMin.y + originMin.y;
            if (maxAt < maxPoints.size())
            {
                x1 = maxPoints[maxAt].x;
                y1 = maxPoints[maxAt].y;
            }
            // The box fills the band up to its high end, so each tile but the last ends at its own
            // edge. This also overrides maxPoints[0], which holds the last tile's corner when the
            // list was cut to one.
            if (fr == 0.0f && i < cMinX - 1)
                x1 = float(i + 1) * tileMin.x + originMin.x;
            if (ft == 0.0f && j < cMinY - 1)
                y1 = float(j + 1) * tileMin.y + originMin.y;
            AppendQuad(quads, x0, y0, x1, y1);
        }
}

// Owns `data`. The corners are in the sprite's natural space, pivot at the origin.
struct BoxJob
{
    JobData* data;
    Vector2f rectMin, rectMax;
};

void TiledBoxColliderJob(void* userData)
{
    BoxJob* job = static_cast<BoxJob*>(userData);
    dynamic_array<Path> quads(kMemTempJobAlloc);
    GenerateTiledBoxColliderShapes(*job->data, job->rectMin, job->rectMax, quads);
    Polygon2D& output = *job->data->output;
    if (output.SetPathCount(int32_t(quads.size())))
        for (size_t i = 0; i < quads.size(); ++i)
            output.SetPath(int32_t(i), quads[i]);
    // `data` goes first, as it is reached through `job`.
    TOVAN_DELETE(job->data, kMemTempJobAlloc);
    TOVAN_DELETE(job, kMemTempJobAlloc);
}
} // namespace

// Sizes, border and pivot must match exactly, and a NaN makes two properties unequal; only the
// threshold has a tolerance.
bool operator==(const SpriteTilingProperty& a, const SpriteTilingProperty& b)
{
    const float left[10] = {a.border.x, a.border.y, a.border.z, a.border.w, a.pivot.x, a.pivot.y, a.oldSize.x, a.oldSize.y, a.newSize.x, a.newSize.y};
    const float right[10] = {b.border.x, b.border.y, b.border.z, b.border.w, b.pivot.x, b.pivot.y, b.oldSize.x, b.oldSize.y, b.newSize.x, b.newSize.y};
    for (int i = 0; i < 10; ++i)
        if (!(left[i] == right[i]))
            return false;
    return a.drawMode == b.drawMode && a.adaptiveTiling == b.adaptiveTiling &&
           std::fabs(a.adaptiveTilingThreshold - b.adaptiveTilingThreshold) <= kEqualEpsilon;
}

// Takes the tolerance already squared and includes it; returns `last` when no point is close
// enough.
const Vector2f* FindPointWithinTolerance(const Vector2f* first, const Vector2f* last, const Vector2f& point, float squaredTolerance)
{
    for (; first != last; ++first)
        if (SquaredDistance(*first, point) <= squaredTolerance)
            return first;
    return last;
}

// Points at equal distance end up in no fixed order. `reference` must not refer to one of the
// points, because sorting moves them.
void SortPointsByDistance(Vector2f* points, size_t count, const Vector2f& reference)
{
    std::sort(points, points + count,
              [&](const Vector2f& a, const Vector2f& b) { return SquaredDistance(a, reference) < SquaredDistance(b, reference); });
}

// Unlike SliceLines::CellOf, this gives no cell to a border without width. With size 4, pivot 0, B
// = 1 and no top border, p.y = 4 falls in the middle row here, where CellOf would say the top row.
// Rows come out as 0, 3 or 6, so that adding the column yields the index.
int32_t ClassifyPointInCell(const Vector2f& p, const Vector2f& innerMin, const Vector2f& innerMax, const Vector2f& outerMin, const Vector2f& outerMax)
{
    auto equal = [](float a, float b) { return std::fabs(a - b) <= kEqualEpsilon; };
    int32_t row;
    if (p.y >= innerMax.y && !equal(innerMax.y, outerMax.y))
        row = 6;
    else if (p.y >= innerMin.y && !equal(innerMin.y, outerMax.y))
        row = 3;
    else
        row = innerMin.y <= outerMin.y + kEqualEpsilon ? 3 : 0;
    int32_t column;
    if (p.x >= innerMax.x && !equal(innerMax.x, outerMax.x))
        column = 2;
    else if (p.x >= innerMin.x && !equal(innerMin.x, outerMax.x))
        column = 1;
    else
        column = innerMin.x <= outerMin.x + kEqualEpsilon ? 1 : 0;
    return row + column;
}

// Walks each closed path edge by edge. A vertex is added when it starts an edge, followed by that
// edge's crossings, so every cell receives its points in path order.
void SplitPathsBySliceCells(const SpriteTilingProperty& property, const Polygon2D& paths, SpriteColliderPathList (&sourcePathsOut)[9])
{
    const SliceLines lines(property);
    Path scratch[9];
    for (Path& s : scratch)
        s.set_memory_label(kMemTempJobAlloc);
    for (int32_t p = 0; p < paths.GetPathCount(); ++p)
    {
        const Path& path = paths.GetPath(p);
        if (path.empty())
            continue;
        Vector2f prev = path.back();
        for (const Vector2f& cur : path)
        {
            const int32_t from = lines.CellOf(prev), to = lines.CellOf(cur);
            AppendSplitPoint(sourcePathsOut[from], size_t(p), prev - lines.Corner(from));
            if (to != from)
            {
                for (Path& s : scratch)
                    s.clear();
                CollectCrossings(lines, prev, cur, from, to, scratch);
                for (int32_t cell = 0; cell < 9; ++cell)
                {
                    // Crossings were collected by axis, rows first; sorting puts them back in the
                    // order in which the edge meets them.
                    SortPointsByDistance(scratch[cell].data(), scratch[cell].size(), prev);
                    for (const Vector2f& point : scratch[cell])
                        AppendSplitPoint(sourcePathsOut[cell], size_t(p), point - lines.Corner(cell));
                }
            }
            prev = cur;
        }
    }
    for (SpriteColliderPathList& list : sourcePathsOut)
    {
        // Single points left by touching a cell make no shape. Emptying the list lets the cell's
        // job return at once.
        const bool anyPiece = std::any_of(list.begin(), list.end(), [](const Path& path) { return path.size() > 1; });
        if (!anyPiece)
            list.clear_dealloc();
    }
}

// `paths` is read only during this call and may change afterwards. It must not be the same polygon
// as `output`, which is emptied before `paths` is split.
void ScheduleTiledPolygonColliderShapes(JobFence& fence, const SpriteTilingProperty& property, int32_t minPoints, const Polygon2D& paths, Polygon2D& output,
                                        float tolerance)
{
    fence = JobFence();
    (void)output.SetPathCount(0);
    JobData* data = NewJobData(property, output, tolerance, minPoints, false);
    SplitPathsBySliceCells(property, paths, data->sourcePaths);
    // Without cells the combining job is never scheduled, so the data has to be freed here; the
    // output stays empty.
    if (data->cellCount == 0)
    {
        TOVAN_DELETE(data, kMemTempJobAlloc);
        return;
    }
    ScheduleJobForEach(fence, &MapSliceCellPaths, data, uint32_t(data->cellCount), &CombineTiledColliderPaths);
}

void ScheduleTiledBoxColliderShapes(JobFence& fence, const SpriteTilingProperty& property, const Vector4f& rectangle, Polygon2D& output, float tolerance)
{
    fence = JobFence();
    (void)output.SetPathCount(0);
    BoxJob* job = TOVAN_NEW_ALIGNED(BoxJob, kMemTempJobAlloc, 16)();
    // The minimum is 1 because each corner is mapped as a path of one point. A target without
    // cells needs no special case: the job finds no cell for either corner and writes zero paths.
    job->data = NewJobData(property, output, tolerance, 1, true);
    job->rectMin = Vector2f(rectangle.x, rectangle.y);
    job->rectMax = Vector2f(rectangle.z, rectangle.w);
    ScheduleJob(fence, &TiledBoxColliderJob, job);
}
