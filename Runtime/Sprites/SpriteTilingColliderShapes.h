#pragma once
// Collider shapes that follow a sliced or tiled sprite renderer: a box's rectangle or a polygon's
// paths, authored against the sprite at its natural size, are cut along the sprite's border lines
// into its nine cells and each piece is stretched, repeated and clipped as the renderer lays that
// cell out (SlicedSpriteMesh.h). Points beyond an outer side of the sprite keep their distance
// beyond the matching tile edge; inner sides clip.
//
// Coordinates are sprite-local world units with the pivot at the origin. Splitting and the cell
// layout run on the calling thread; the polygon's cells are mapped by one job each with a combine
// step, the box by one job. The caller syncs the fence before it reads the output, which the jobs
// fill (every earlier path of it is dropped).
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Sprites/SpriteTilingProperty.h"

class Polygon2D;

// Paths with fewer than minPoints mapped points are dropped; mapped points closer than tolerance
// to one already in their path are merged.
void ScheduleTiledPolygonColliderShapes(JobFence& fence, const SpriteTilingProperty& property, int32_t minPoints, const Polygon2D& paths, Polygon2D& output,
                                        float tolerance);
// rectangle = (min.x, min.y, max.x, max.y); the output holds one 4-point quad per piece.
void ScheduleTiledBoxColliderShapes(JobFence& fence, const SpriteTilingProperty& property, const Vector4f& rectangle, Polygon2D& output, float tolerance);

// ---- Steps, for tests --------------------------------------------------------------------------------
typedef dynamic_array<dynamic_array<Vector2f>> SpriteColliderPathList;

// Path p of cell k holds input path p's part inside source cell k (relative to that cell's lower-left
// corner), closed along the border lines by the outline's crossings.
void SplitPathsBySliceCells(const SpriteTilingProperty& property, const Polygon2D& paths, SpriteColliderPathList (&sourcePathsOut)[9]);
// The cell of the point against the inner rectangle of the border lines; a border line on the
// sprite's outer edge (within 1e-6) does not count as a cut.
int32_t ClassifyPointInCell(const Vector2f& point, const Vector2f& innerMin, const Vector2f& innerMax, const Vector2f& outerMin, const Vector2f& outerMax);
// The first point within the squared distance of `point`, else last.
const Vector2f* FindPointWithinTolerance(const Vector2f* first, const Vector2f* last, const Vector2f& point, float squaredTolerance);
// Ascending squared distance to the reference; equal distances in any order.
void SortPointsByDistance(Vector2f* points, size_t count, const Vector2f& reference);
