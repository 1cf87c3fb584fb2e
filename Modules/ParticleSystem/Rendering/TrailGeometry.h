#pragma once
// Particle trails as camera-facing ribbons. The strip builder turns one trail's points (the
// particle first, then its records newest to oldest) into two vertices per point, with a repeated
// first and last vertex so that consecutive trails in one triangle strip are joined by triangles
// without area. The trail job writes every trail of one system into its range of the pass's trail
// chunk; the scheduling sizes that range from the rings as they are when the batch is scheduled.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

class MinMaxCurve;
class MinMaxGradient;
class ParticleSystemParticles;
struct LineSegments;

// Texture modes of a trail: 0 stretch, 1 tile, 2 distribute per segment, 3 repeat per segment;
// any other value stretches.
enum TrailTextureMode : int32_t
{
    kTrailTextureStretch = 0,
    kTrailTextureTile = 1,
    kTrailTextureDistributePerSegment = 2,
    kTrailTextureRepeatPerSegment = 3,
};

struct TrailStripParams
{
    const MinMaxCurve* widthOverTrail;
    const MinMaxGradient* colorOverTrail;
    float widthRandom;
    float colorRandom;
    float width;
    ColorRGBA32 color;
    int32_t textureMode;
    // The device reads colours as b, g, r, a.
    bool swapColorBytes;
    // The colour over the trail when the gradient gives one colour whatever the time and random
    // value (worked out once for all the trails of a system); else it is evaluated per trail.
    bool oneColorOverTrail = false;
    ColorRGBA32 colorOverTrailOnce;
};

// Per-particle random offsets of the trail geometry.
inline constexpr uint32_t kTrailWidthRandomOffset = uint32_t(-19123109);
inline constexpr uint32_t kTrailLifetimeColorRandomOffset = 1494990940u;
inline constexpr uint32_t kTrailColorRandomOffset = 1827843104u;

// Vertices of a trail of `records` records: two per point (the records and the particle) and two
// repeated ends.
inline uint64_t TrailStripVertexCount(uint64_t records)
{
    return records == 0 ? 0 : 2 * (records + 1) + 2;
}
// The trail vertices of every particle of the buffer as its rings are now.
uint64_t CountTrailVertices(const ParticleSystemParticles& particles);

// Write the 2N + 2 vertices of `pointCount` (at least 2) points: 24-byte vertices (position,
// colour, u, v), or with the lit form 52-byte ones that add the camera's z axis as normal and a
// tangent. `segments` is scratch allocated for at least pointCount points. Each answers the
// address after the last vertex.
uint8_t* BuildTrailStrip(uint8_t* out, LineSegments& segments, const TrailStripParams& params, const Matrix4x4f& pointsToView,
                         const Matrix4x4f& viewToWorld, const Vector3f* points, int32_t pointCount);
uint8_t* BuildTrailStripLit(uint8_t* out, LineSegments& segments, const TrailStripParams& params, const Matrix4x4f& pointsToView,
                            const Matrix4x4f& viewToWorld, const Vector3f* points, int32_t pointCount);

// The same strip from points `segments` already analysed: open, facing the camera, with the
// params' width (ComputeLineSegments or ComputeLineSegmentsTogether), in the short form or with
// `lit` the long one. The long form reads the analysis' joint offsets; the short one works them
// out itself, so its analysis may leave them out.
uint8_t* WriteTrailStrip(uint8_t* out, const LineSegments& segments, const TrailStripParams& params, const Matrix4x4f& viewToWorld, bool lit);
// The strips of `count` trails, one after the other, each as WriteTrailStrip writes it.
uint8_t* WriteTrailStrips(uint8_t* out, const LineSegments* const* segments, const TrailStripParams* params, int32_t count, const Matrix4x4f& viewToWorld,
                          bool lit);

struct ParticleTrailGeometryJob
{
    // The device's job function: `requests` is the trail batch's request array in its job block.
    static void Execute(void* requests, uint32_t index);
};
