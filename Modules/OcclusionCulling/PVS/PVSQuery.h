#pragma once
// The visibility query of the cell-and-portal runtime. From the cell holding the camera it walks
// the open portals, each through the camera frustum narrowed by the planes from the eye through
// the portal's edges, and records every cell it reaches with the frustum it is seen through. The
// occlusion buffer keeps those frusta, so boxes and spheres tested afterwards are visible when
// they meet a reached cell inside one of its frusta. Everything it answers is conservative: a
// walk that outgrows the buffer or its depth marks the buffer as hiding nothing.
#include <cstddef>
#include <cstdint>
#include "Modules/OcclusionCulling/PVS/PVSDatabase.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/AABB.h"

namespace pvs
{
const int kMaxBasePlanes = 10;
const int kMaxEntryPlanes = kMaxBasePlanes + 4;
const int kMaxWalkDepth = 32;

struct FrustumEntry
{
    float cellMin[3];
    float cellMax[3];
    uint32_t cell;
    uint32_t planeCount;
    Plane planes[kMaxEntryPlanes];
};

struct OcclusionBuffer
{
    const Database* database;
    uint32_t entryCount;
    uint32_t hidesNothing;
    uint32_t basePlaneCount;
    uint32_t padding[3];
    Plane basePlanes[kMaxBasePlanes];
    // The box around every recorded cell: a box inside the world that misses it is hidden
    // without a look at the frusta.
    float reachedMin[3];
    float reachedMax[3];
    uint8_t reserved[256 - 32 - 16 * kMaxBasePlanes - 24];
    static const int kCapacity = (67584 - 256) / int(sizeof(FrustumEntry));
    FrustumEntry entries[kCapacity];
};
static_assert(sizeof(FrustumEntry) == 256 && sizeof(OcclusionBuffer) == 67584, "the occlusion buffer's size is fixed");

void InitOcclusionBuffer(OcclusionBuffer& buffer);

// A list the query writes: at most `capacity` entries.
struct IndexOutput
{
    uint32_t* indices;
    uint32_t capacity;
    uint32_t size;
};

enum QueryStatus
{
    kQueryOK = 0,
    kQueryCannotServe = 5,  // no cell holds the camera, no database, or no memory: cull by planes
    kQueryBadArguments = 6
};

struct QueryInput
{
    const Database* database;
    const uint32_t* portalBits;  // bit i set: portal i open; null: every portal open
    const Plane* planes;
    int planeCount;
    float cameraPosition[3];
    int jobIndex;
    int jobCount;
};

// Fills `cells` with every reached cell, `objects` with the static objects of this job's share
// (objects jobIndex * n / jobCount up to the next job's first) that are visible, and the buffer.
// `workArea` is kQueryWorkAreaBytes of 16-byte aligned scratch memory owned by the caller.
QueryStatus RunQuery(const QueryInput& input, IndexOutput& objects, IndexOutput& cells, OcclusionBuffer& buffer, void* workArea);
const size_t kQueryWorkAreaBytes = 102400;

bool IsBoxVisible(const OcclusionBuffer& buffer, const float boxMin[3], const float boxMax[3]);
inline bool IsAABBVisible(const OcclusionBuffer& buffer, const AABB& box)
{
    const float lo[3] = {box.m_Center.x - box.m_Extent.x, box.m_Center.y - box.m_Extent.y, box.m_Center.z - box.m_Extent.z};
    const float hi[3] = {box.m_Center.x + box.m_Extent.x, box.m_Center.y + box.m_Extent.y, box.m_Center.z + box.m_Extent.z};
    return IsBoxVisible(buffer, lo, hi);
}

// Adds the frusta of `other` that `into` lacks; a full buffer then hides nothing.
void MergeOcclusionBuffers(OcclusionBuffer& into, const OcclusionBuffer& other);
} // namespace pvs
