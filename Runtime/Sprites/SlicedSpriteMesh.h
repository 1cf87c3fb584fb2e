#pragma once
// The mesh a sliced or tiled sprite renderer draws instead of the sprite's own: the sprite's
// border cuts its rectangle into up to nine cells (corners keep their size, edges stretch or
// repeat along their length, the centre both ways), laid out over the requested draw size. The
// cells are laid out and counted on the calling thread, which also sizes the mesh; a job writes
// positions, texture coordinates and indices. Every tile is a quad of 4 vertices and 6 indices.
//
// Threads: ScheduleSlicedSpriteMesh runs on the main thread; the fill runs in a job into the
// shared mesh data it holds one reference to. The owner syncs the fence before it reads the mesh.
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"

class Sprite;
struct SharedMeshData;

enum SpriteDrawMode : int32_t
{
    kSpriteDrawModeSimple = 0,
    kSpriteDrawModeSliced = 1,
    kSpriteDrawModeTiled = 2,
};

enum SpriteTileMode : int32_t
{
    kSpriteTileModeContinuous = 0,
    kSpriteTileModeAdaptive = 1,
};

// One cell of the split, in world units. index = row * 3 + column, rows from the bottom and
// columns from the left. targetOrigin is sprite-local and already holds the pivot offset and the
// shift of a negative size.
struct SpriteSliceCell
{
    int32_t index;
    Vector2f sourceOrigin;
    Vector2f sourceSize;
    Vector2f targetOrigin;
    Vector2f targetSize;
};

const int32_t kMaxSpriteSliceCells = 9;
// A mesh is generated for 0 < vertices <= this and 0 < indices <= kMaxSlicedSpriteIndices.
const uint32_t kMaxSlicedSpriteVertices = 65534;
const uint32_t kMaxSlicedSpriteIndices = 196604;

// border (left, bottom, right, top), offset, size and spriteSize in world units; the sign of size
// is honoured. countOut is set to 0 first; cells of zero or negative size are left out.
void ComputeSpriteSliceCells(const Vector4f& border, const Vector2f& offset, const Vector2f& size, const Vector2f& spriteSize,
                             SpriteSliceCell* cellsOut, int32_t& countOut);
// The size of one tile of the cell and the tiles per axis (fractional in continuous tiling).
void ComputeSliceTileLayout(const SpriteSliceCell& cell, int32_t drawMode, bool adaptive, Vector2f& tileSizeOut, Vector2f& tileCountsOut,
                            float threshold);
// The index and vertex totals of the cells, counted in double precision so that huge or
// non-finite sizes can be told apart from drawable ones before any conversion.
void CountSlicedSpriteGeometry(float threshold, int32_t drawMode, bool adaptive, const SpriteSliceCell* cells, int32_t cellCount,
                               double& indexCountOut, double& vertexCountOut);

// Builds the mesh of `sharedMeshData` (one reference handed over; it is released by the job or
// before returning). True when the fill job was scheduled into `fence` (the mesh is complete once
// the fence is synced); false when the single-quad fallback was written directly: for counts
// beyond the limits (with an error naming them), for nothing to draw, and for a non-finite size.
bool ScheduleSlicedSpriteMesh(JobFence& fence, SharedMeshData* sharedMeshData, const Vector2f& size, int32_t drawMode, bool adaptive,
                              const Sprite& sprite, float threshold);
