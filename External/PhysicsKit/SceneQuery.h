#pragma once
// Ray, sweep and overlap queries against every shape of a scene, with the caller's filter and
// hit collection. A query only reads the scene and keeps its traversal state on its own stack,
// so any thread may run one while the scene is neither stepping nor being written; the hit
// callback and filter it is given must be its own.
#include <cstdint>
#include "External/PhysicsKit/GeometryQuery.h"
#include "External/PhysicsKit/KitMath.h"
#include "External/PhysicsKit/Shape.h"

namespace pk
{
class RigidActor;
class Scene;

enum QueryFlag : uint32_t
{
    kQueryStatic = 1,
    kQueryDynamic = 2,
    kQueryPrefilter = 4,
    kQueryPostfilter = 8,
    // The first accepted hit ends the query as its block.
    kQueryAnyHit = 0x10,
    // Every accepted hit is a touch, whatever the filter answers.
    kQueryNoBlock = 0x20,
};

enum QueryHitType : uint32_t
{
    kQueryHitNone = 0,
    kQueryHitTouch = 1,
    kQueryHitBlock = 2,
};

struct QueryFilterData
{
    FilterData data;
    uint32_t flags = kQueryStatic | kQueryDynamic;
    uint32_t clientId = 0;
};

const uint32_t kNoFace = 0xFFFFFFFFu;
const float kMaxQueryDistance = 3.4028235e38f;

struct QueryHit
{
    RigidActor* actor = nullptr;
    Shape* shape = nullptr;
    uint32_t faceIndex = kNoFace;
};

struct LocationHit : QueryHit
{
    uint32_t flags = 0;
    Vec3 position;
    Vec3 normal;
    float distance = kMaxQueryDistance;
};

struct SceneRaycastHit : LocationHit
{
    float u = 0.0f, v = 0.0f;
};

struct SceneSweepHit : LocationHit
{
};

struct SceneOverlapHit : QueryHit
{
    uint32_t pad = 0;
};

// Decides per shape whether it counts and as what. The pre-filter runs before the geometry test
// (with kQueryPrefilter), the post-filter after it (with kQueryPostfilter); located is the hit's
// location for rays and sweeps and null for overlaps.
class QueryFilterCallback
{
public:
    virtual ~QueryFilterCallback() = default;
    virtual uint32_t preFilter(const FilterData& queryData, const Shape& shape, const RigidActor& actor, uint32_t& hitFlags) = 0;
    virtual uint32_t postFilter(const FilterData& queryData, const QueryHit& hit, const LocationHit* located) = 0;
};

// Receives a query's hits: the nearest block in block, touches in batches. processTouches runs
// each time the touch storage is full and once at the end with what is left; false ends the
// query. Without touch storage, touches are dropped.
template<class Hit>
class HitCallback
{
public:
    HitCallback(Hit* touchStorage, uint32_t maxTouches) : touches(touchStorage), maxNbTouches(touchStorage ? maxTouches : 0) {}
    virtual ~HitCallback() = default;
    virtual bool processTouches(const Hit* hits, uint32_t count) = 0;
    virtual void finalizeQuery() {}

    Hit block;
    bool hasBlock = false;
    Hit* touches;
    uint32_t maxNbTouches;
    uint32_t nbTouches = 0;
};

// Keeps the first batch of touches only.
template<class Hit>
class HitBuffer : public HitCallback<Hit>
{
public:
    explicit HitBuffer(Hit* touchStorage = nullptr, uint32_t maxTouches = 0) : HitCallback<Hit>(touchStorage, maxTouches) {}
    bool processTouches(const Hit*, uint32_t) override { return false; }
};

// Each answers whether the callback got a block or any touch. Invalid input (a direction that is
// not unit length, a negative or non-finite distance, an invalid geometry or pose) is refused,
// reported and answers false.
bool raycast(const Scene& scene, const Vec3& origin, const Vec3& unitDirection, float distance, HitCallback<SceneRaycastHit>& hits,
             uint32_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback* filter);
bool sweep(const Scene& scene, const Geometry& geometry, const Transform& pose, const Vec3& unitDirection, float distance,
           HitCallback<SceneSweepHit>& hits, uint32_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback* filter);
bool overlap(const Scene& scene, const Geometry& geometry, const Transform& pose, HitCallback<SceneOverlapHit>& hits,
             const QueryFilterData& filterData, QueryFilterCallback* filter);
// Sweeps every shape of the actor together along the direction; its own shapes are never hit.
bool sweepActor(const Scene& scene, const RigidActor& actor, const Vec3& unitDirection, float distance, HitCallback<SceneSweepHit>& hits,
                uint32_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback* filter);
} // namespace pk
