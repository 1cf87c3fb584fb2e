/*
 * Answers ray, sweep and overlap queries by walking the scene's tree of bounding boxes and running
 * the exact geometry test only on shapes whose box passes. Each query checks its input, builds a
 * Collector over the caller's callback, walks the tree and closes with finish, which must come
 * last because it hands over the remaining touches. For a shape that is reached, preFilter decides
 * first, the geometry test follows, and add files the hit; a false from add ends the walk. The
 * Collector carries the state between shapes: for rays and sweeps, the nearest block so far
 * shortens the distance given to later geometry tests.
 */
#include "External/PhysicsKit/SceneQuery.h"

#include <cmath>
#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/Internal/Convert.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Internal/QueryTree.h"
#include "External/PhysicsKit/Internal/SceneState.h"
#include "External/PhysicsKit/Scene.h"

namespace pk
{
namespace
{
// A traversal stack on the caller's stack, spilling to the heap only for a very deep tree.
class NodeStack
{
public:
    void push(const btDbvtNode* node)
    {
        // The spill is used only while the inline array is full. Since pop empties the spill
        // first, m_Count stays at kInline as long as anything is spilled, so the newest entries
        // are always in the spill and last-in, first-out order holds.
        if (m_Count < kInline)
            m_Inline[m_Count++] = node;
        else
            m_Spill.push_back(node);
    }
    bool empty() const { return m_Count == 0 && m_Spill.empty(); }
    const btDbvtNode* pop()
    {
        if (!m_Spill.empty())
        {
            const btDbvtNode* node = m_Spill.back();
            m_Spill.pop_back();
            return node;
        }
        // Needs a non-empty stack: with m_Count at 0 the index would be -1. Traverse checks
        // empty() before each pop.
        return m_Inline[--m_Count];
    }

private:
    // Expanding a node removes one entry and adds two, so the stack grows by at most one per tree
    // level; 128 entries cover a path 127 levels deep without a heap allocation.
    static const int kInline = 128;
    const btDbvtNode* m_Inline[kInline];
    int m_Count = 0;
    std::vector<const btDbvtNode*> m_Spill;
};

// Visits the leaves whose box the test accepts until the visitor answers false.
template<class BoxTest, class Visit>
void Traverse(const btDbvtNode* root, BoxTest&& accepts, Visit&& visit)
{
    // An empty tree has no root and gives no visits.
    if (!root)
        return;
    NodeStack stack;
    stack.push(root);
    while (!stack.empty())
    {
        const btDbvtNode* node = stack.pop();
        // The box is tested when the node is popped, not when it is pushed. A ray's limit may have
        // shrunk in between, so nodes pushed earlier can still be pruned by a block found since.
        if (!accepts(node->volume))
            continue;
        if (node->isleaf())
        {
            // A leaf's data must be the Shape pointer itself, as the cast from void* is unchecked.
            if (!visit(*static_cast<Shape*>(node->data)))
                return;
            continue;
        }
        // Pushed second child first, so the first child is visited first. This order says nothing
        // about distance, which is why the nearest block has to be found by comparison.
        stack.push(node->childs[1]);
        stack.push(node->childs[0]);
    }
}

// Slab test of the ray segment [0, length] against a box.
bool RayHitsBox(const btVector3& origin, const btVector3& direction, btScalar length, const btDbvtVolume& box)
{
    // The ray is inside the box between enter and leave, narrowed axis by axis. With the origin at
    // x = 0, direction +x and a box from 2 to 4, length 10 gives enter 2 and leave 4, a hit;
    // length 1 gives enter 2 and leave 1, a miss.
    btScalar enter = 0.0f, leave = length;
    for (int axis = 0; axis < 3; ++axis)
    {
        const btScalar lo = box.Mins()[axis], hi = box.Maxs()[axis];
        // A ray running parallel to the slab never crosses its planes, so it misses unless it
        // starts between them. Handling it here also avoids dividing by zero.
        if (std::fabs(direction[axis]) < 1e-20f)
        {
            if (origin[axis] < lo || origin[axis] > hi)
                return false;
            continue;
        }
        const btScalar inverse = 1.0f / direction[axis];
        btScalar t0 = (lo - origin[axis]) * inverse, t1 = (hi - origin[axis]) * inverse;
        // A negative direction component meets the high plane first, so the two crossings are put
        // in order.
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::fmax(enter, t0);
        leave = std::fmin(leave, t1);
        if (enter > leave)
            return false;
    }
    return true;
}

// The rules every query shares: which shapes take part, how the filters and query flags make a
// hit a block or a touch, the nearest block, and touches handed over in batches.
template<class Hit>
class Collector
{
public:
    Collector(HitCallback<Hit>& hits, const QueryFilterData& filterData, QueryFilterCallback* filter)
        : m_Hits(hits), m_FilterData(filterData), m_Filter(filter)
    {
        // Clears what an earlier query left, so a callback object can be used again. The old
        // block's contents stay and mean nothing until hasBlock is set.
        m_Hits.hasBlock = false;
        m_Hits.nbTouches = 0;
    }

    // The hit type the pre-stage gives the shape, or none when it takes no part.
    uint32_t preFilter(const Shape& shape, uint32_t& hitFlags, const RigidActor* ignored) const
    {
        const RigidActor* actor = shape.getActor();
        // A shape without an actor takes no part. The ignored actor is how sweepActor keeps an
        // actor from hitting its own shapes.
        if (!actor || actor == ignored || !(shape.getFlags() & kSceneQueryShape))
            return kQueryHitNone;
        const uint32_t wanted = actor->isDynamic() ? kQueryDynamic : kQueryStatic;
        if (!(m_FilterData.flags & wanted))
            return kQueryHitNone;
        // Without the flag or without a filter, a shape of a wanted kind counts as a block.
        if ((m_FilterData.flags & kQueryPrefilter) && m_Filter)
            return m_Filter->preFilter(m_FilterData.data, shape, *actor, hitFlags);
        return kQueryHitBlock;
    }

    // Takes a hit that passed the geometry test; false when the query is over.
    bool add(Hit& hit, uint32_t type, const LocationHit* located)
    {
        // The post-filter's answer replaces the pre-filter's, so it can turn a touch into a block
        // or drop the hit.
        if ((m_FilterData.flags & kQueryPostfilter) && m_Filter)
            type = m_Filter->postFilter(m_FilterData.data, hit, located);
        if (type == kQueryHitNone)
            return true;
        // Comes before the no-block rule, so with both flags set the first accepted hit is still
        // stored as the block, even if the filter called it a touch. It need not be the nearest.
        if (m_FilterData.flags & kQueryAnyHit)
        {
            m_Hits.block = hit;
            m_Hits.hasBlock = true;
            return false;
        }
        if (m_FilterData.flags & kQueryNoBlock)
            type = kQueryHitTouch;
        if (type == kQueryHitBlock)
        {
            // Strictly nearer, so the first of two equally distant blocks stays. Overlap hits all
            // have distance 0, so their first block is kept.
            if (!m_Hits.hasBlock || Distance(hit) < Distance(m_Hits.block))
            {
                m_Hits.block = hit;
                m_Hits.hasBlock = true;
            }
            return true;
        }
        // Without storage the write below would have no slot. A touch at exactly the block's
        // distance is kept.
        if (m_Hits.maxNbTouches == 0 || (m_Hits.hasBlock && Distance(hit) > Distance(m_Hits.block)))
            return true;
        // There is always a free slot here, because a full batch is handed over and the count
        // reset at once. With storage for 4, ten touches go out as 4 and 4, and finish delivers
        // the last 2.
        m_Hits.touches[m_Hits.nbTouches++] = hit;
        ++m_TouchCount;
        if (m_Hits.nbTouches < m_Hits.maxNbTouches)
            return true;
        const bool goOn = m_Hits.processTouches(m_Hits.touches, m_Hits.nbTouches);
        m_Hits.nbTouches = 0;
        m_Stopped = !goOn;
        return goOn;
    }

    // The block's distance, for rays and sweeps that may stop looking past it.
    float limit(float distance) const { return m_Hits.hasBlock ? std::fmin(distance, Distance(m_Hits.block)) : distance; }

    // Drops stored touches beyond the block, hands over the rest and tells whether anything was
    // found. With touches at 2, 8 and 5 and a block at 5, those at 2 and 5 are kept and the count
    // falls from 3 to 2. Touches already handed over in earlier batches cannot be taken back and
    // still count.
    bool finish()
    {
        // Touches found before a nearer block are dropped as the block would have hidden them.
        uint32_t kept = 0;
        for (uint32_t i = 0; i < m_Hits.nbTouches; ++i)
            if (!m_Hits.hasBlock || Distance(m_Hits.touches[i]) <= Distance(m_Hits.block))
                m_Hits.touches[kept++] = m_Hits.touches[i];
        m_TouchCount -= m_Hits.nbTouches - kept;
        m_Hits.nbTouches = kept;
        if (kept > 0 && !m_Stopped)
            m_Hits.processTouches(m_Hits.touches, kept);
        m_Hits.finalizeQuery();
        return m_Hits.hasBlock || m_TouchCount > 0;
    }

private:
    // Overlaps have no distance; a constant 0 lets the shared comparisons compile and never drops
    // a touch because of a block.
    static float Distance(const SceneOverlapHit&) { return 0.0f; }
    static float Distance(const LocationHit& hit) { return hit.distance; }

    HitCallback<Hit>& m_Hits;
    const QueryFilterData& m_FilterData;
    QueryFilterCallback* m_Filter;
    // Touches accepted over the whole query, including batches already handed over, so the result
    // stays true after nbTouches was reset.
    uint32_t m_TouchCount = 0;
    bool m_Stopped = false;
};

// Compares the squared length with 1, which saves a square root: a length of 1.0004 gives about
// 1.0008 and passes, 1.001 gives about 1.002 and fails. A zero vector fails too.
bool IsUnit(const Vec3& v)
{
    return v.isFinite() && std::fabs(v.x * v.x + v.y * v.y + v.z * v.z - 1.0f) < 1e-3f;
}

// Zero is allowed, and so is kMaxQueryDistance, which is finite.
bool ValidDistance(float distance) { return std::isfinite(distance) && distance >= 0.0f; }

btDbvtVolume GeometryVolume(const Geometry& geometry, const Transform& pose)
{
    const Bounds3 bounds = getWorldBounds(geometry, pose);
    return btDbvtVolume::FromMM(ToBullet(bounds.minimum), ToBullet(bounds.maximum));
}

// Sweeps one geometry into the collector; false when the query is over.
bool SweepOne(const Scene& scene, Collector<SceneSweepHit>& collector, const Geometry& geometry, const Transform& pose, const Vec3& direction,
              float distance, uint32_t hitFlags, const RigidActor* ignored)
{
    btDbvtVolume swept = GeometryVolume(geometry, pose);
    const btVector3 travel = ToBullet(direction) * distance;
    swept.Expand(btVector3(0, 0, 0));
    // Joins the box at the start with the box at the end, which encloses the whole straight path.
    // A box from 0 to 1 on x moved by +5 gives 0 to 6; moved by -5 it gives -5 to 1.
    btVector3 lo = swept.Mins(), hi = swept.Maxs();
    lo.setMin(swept.Mins() + travel);
    hi.setMax(swept.Maxs() + travel);
    const btDbvtVolume bounds = btDbvtVolume::FromMM(lo, hi);
    bool goOn = true;
    Traverse(
        scene.state().queryTree.root(), [&](const btDbvtVolume& box) { return Intersect(box, bounds); },
        [&](Shape& shape) {
            // A fresh copy for each shape, since the pre-filter may change the flags and that must
            // not carry over to the next shape.
            uint32_t flags = hitFlags;
            const uint32_t type = collector.preFilter(shape, flags, ignored);
            if (type == kQueryHitNone)
                return true;
            SweepHit local;
            // The box bounds above keep the full distance; only this exact test is shortened to
            // the nearest block so far.
            if (!pk::sweep(direction, collector.limit(distance), geometry, pose, shape.getGeometry(), getShapeGlobalPose(shape), flags, local))
                return true;
            SceneSweepHit hit;
            hit.actor = shape.getActor();
            hit.shape = &shape;
            hit.flags = kHitPosition | kHitNormal | kHitDistance;
            hit.position = local.position;
            hit.normal = local.normal;
            hit.distance = local.distance;
            goOn = collector.add(hit, type, &hit);
            return goOn;
        });
    return goOn;
}
} // namespace

bool raycast(const Scene& scene, const Vec3& origin, const Vec3& unitDirection, float distance, HitCallback<SceneRaycastHit>& hits,
             uint32_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback* filter)
{
    PK_CALL_LOG("Scene::raycast(%.9g)", distance);
    // Refused input returns before the Collector exists, so the callback keeps its earlier
    // contents and finalizeQuery is not called.
    PK_CHECK_PARAM_RETURN(origin.isFinite() && IsUnit(unitDirection) && ValidDistance(distance), "Scene::raycast", false);
    QueryScope scope(scene.state().queryTree);
    Collector<SceneRaycastHit> collector(hits, filterData, filter);
    const btVector3 from = ToBullet(origin), direction = ToBullet(unitDirection);
    Traverse(
        scene.state().queryTree.root(), [&](const btDbvtVolume& box) { return RayHitsBox(from, direction, collector.limit(distance), box); },
        [&](Shape& shape) {
            uint32_t flags = hitFlags;
            const uint32_t type = collector.preFilter(shape, flags, nullptr);
            if (type == kQueryHitNone)
                return true;
            RaycastHit local;
            if (!pk::raycast(origin, unitDirection, shape.getGeometry(), getShapeGlobalPose(shape), collector.limit(distance), local, flags))
                return true;
            SceneRaycastHit hit;
            hit.actor = shape.getActor();
            hit.shape = &shape;
            // A negative face index from the geometry test means no face and becomes kNoFace.
            hit.faceIndex = local.faceIndex >= 0 ? uint32_t(local.faceIndex) : kNoFace;
            hit.flags = kHitPosition | kHitNormal | kHitDistance;
            hit.position = local.position;
            hit.normal = local.normal;
            hit.distance = local.distance;
            hit.u = local.u;
            hit.v = local.v;
            return collector.add(hit, type, &hit);
        });
    return collector.finish();
}

bool sweep(const Scene& scene, const Geometry& geometry, const Transform& pose, const Vec3& unitDirection, float distance,
           HitCallback<SceneSweepHit>& hits, uint32_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback* filter)
{
    PK_CHECK_PARAM_RETURN(geometry.isValid() && pose.isValid() && IsUnit(unitDirection) && ValidDistance(distance), "Scene::sweep", false);
    QueryScope scope(scene.state().queryTree);
    Collector<SceneSweepHit> collector(hits, filterData, filter);
    SweepOne(scene, collector, geometry, pose, unitDirection, distance, hitFlags, nullptr);
    return collector.finish();
}

bool sweepActor(const Scene& scene, const RigidActor& actor, const Vec3& unitDirection, float distance, HitCallback<SceneSweepHit>& hits,
                uint32_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback* filter)
{
    PK_CHECK_PARAM_RETURN(IsUnit(unitDirection) && ValidDistance(distance), "Scene::sweepActor", false);
    QueryScope scope(scene.state().queryTree);
    Collector<SceneSweepHit> collector(hits, filterData, filter);
    // One collector serves all the shapes, so a block found by one shortens the sweeps of the
    // next, and the result is the nearest block for the whole actor. A target can be reported as a
    // touch once for each shape that meets it.
    for (uint32_t i = 0; i < actor.getNbShapes(); ++i)
    {
        const Shape& shape = *actor.shapeAt(i);
        // False means the query is over, by an any-hit or by the callback's answer, not that this
        // shape hit nothing.
        if (!SweepOne(scene, collector, shape.getGeometry(), getShapeGlobalPose(shape), unitDirection, distance, hitFlags, &actor))
            break;
    }
    return collector.finish();
}

bool overlap(const Scene& scene, const Geometry& geometry, const Transform& pose, HitCallback<SceneOverlapHit>& hits,
             const QueryFilterData& filterData, QueryFilterCallback* filter)
{
    if (geometry.type == kGeometrySphere)
        PK_CALL_LOG("Scene::overlap(sphere %.9g)", geometry.radius);
    PK_CHECK_PARAM_RETURN(geometry.isValid() && pose.isValid(), "Scene::overlap", false);
    QueryScope scope(scene.state().queryTree);
    Collector<SceneOverlapHit> collector(hits, filterData, filter);
    const btDbvtVolume bounds = GeometryVolume(geometry, pose);
    Traverse(
        scene.state().queryTree.root(), [&](const btDbvtVolume& box) { return Intersect(box, bounds); },
        [&](Shape& shape) {
            uint32_t flags = 0;
            const uint32_t type = collector.preFilter(shape, flags, nullptr);
            // The pre-filter has already run, so a rejected shape skips the exact overlap test.
            if (type == kQueryHitNone || !pk::overlap(geometry, pose, shape.getGeometry(), getShapeGlobalPose(shape)))
                return true;
            SceneOverlapHit hit;
            hit.actor = shape.getActor();
            hit.shape = &shape;
            // An overlap has no location, so the post-filter gets null here.
            return collector.add(hit, type, nullptr);
        });
    return collector.finish();
}
} // namespace pk
