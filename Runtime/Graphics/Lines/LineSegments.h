#pragma once
// The analysis of a polyline before its strip is written: the points in the building space, the
// length each segment adds, the 2D offset direction at every point and the joint offset of every
// inner point. Shared by the line strip builder and the particle trails.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

// The analysis of one build, in one scratch block (see LineSegments::Allocate). Every array is
// one float per point (structure of arrays, so that four points are analysed at once), 16-byte
// aligned and padded past `count`.
struct LineSegments
{
    float* x;                // building-space positions
    float* y;
    float* z;
    float* segmentLengths;   // length added to the running distance at each point
    float* distances;        // the running distance at each point: segmentLengths summed in order up to it
    float* scaledLengths;    // 2D length of the arriving segment over twice the width
    float* normalX;          // unit 2D offset direction of the segment at each point
    float* normalY;
    float* miterX;           // joint offsets of the inner points (count - 2), unless left out
    float* miterY;
    int32_t count;           // analysed points: drawn points, plus 2 for a loop
    int32_t capacity;        // points the block was made for
    float totalLength;       // at least 1e-6
    void* storage;
    bool ownsStorage;

    Vector3f Position(int32_t i) const { return Vector3f(x[i], y[i], z[i]); }
    Vector2f Normal(int32_t i) const { return Vector2f(normalX[i], normalY[i]); }
    Vector2f Miter(int32_t k) const { return Vector2f(miterX[k], miterY[k]); }

    // The bytes the analysis of `drawnPoints` points needs.
    static size_t BytesFor(int32_t drawnPoints, bool loop);
    // Room for the analysis of `drawnPoints` points: in `localBuffer` (16-byte aligned) when it
    // holds `localBytes` enough, else allocated; false when it could not be allocated. A block
    // made for n points also serves any shorter line without the loop flag.
    [[nodiscard]] bool Allocate(int32_t drawnPoints, bool loop, void* localBuffer = nullptr, size_t localBytes = 0);
    void Free();
};

// The analysis step (also used by particle trails). `drawnPoints` counts the points drawn: the
// point count, plus one for a loop (whose last drawn point is the first one again); `width` is
// the width multiplier. `segments` must have been allocated for at least that many points and the
// same loop flag; it sets `segments.count`.
void ComputeLineSegments(LineSegments& segments, const Matrix4x4f& toLineSpace, const Vector3f* points, int32_t drawnPoints, bool loop,
                         float width, int32_t alignment);

// Lines analysed together by ComputeLineSegmentsTogether.
const int32_t kLineSegmentsTogether = 16;

struct LineSegmentsRequest
{
    // The points; with `ring` set, the first point only.
    const Vector3f* points;
    int32_t drawnPoints;
    float width;
    // For an open line: points 1 .. drawnPoints - 1 read from a ring of records of four floats
    // (x, y, z, unused), from record `ringNewest` backwards, wrapping from the first record to the
    // last (a particle trail's ring, newest record first), without copying them out first.
    const float* ring = nullptr;
    uint64_t ringLength = 0;
    uint64_t ringNewest = 0;
};

// Up to kLineSegmentsTogether lines in one building space, each analysed exactly as
// ComputeLineSegments would. The smoothing of a line's normals runs one point after another; the
// lines' chains are interleaved so that they overlap (many short lines, as particle trails, gain
// the most; a full set of lines gains more than a partial one). `segments[l]` must have been
// allocated for `requests[l]`. Without `miters` the joint offsets are left out (their arrays
// hold nothing meaningful), for a writer that works them out itself.
void ComputeLineSegmentsTogether(LineSegments* const* segments, const LineSegmentsRequest* requests, int32_t count, const Matrix4x4f& toLineSpace,
                                 bool loop, int32_t alignment, bool miters);

// True when the analysis, and the trail strips written from it, run eight points a register: on
// processors with AVX2, unless a test has asked for the four-lane form that other processors run.
// Both forms give the same bits.
bool LineSegmentsUseEightLanes();
void SetLineSegmentsFourLanesForTests(bool fourLanes);
