#include "External/PhysicsKit/Internal/QueryTree.h"

#include <algorithm>
#include <btBulletDynamicsCommon.h>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Shape.h"

namespace pk
{
namespace
{
// Moving actors' leaves are boxed with room to spare, so that small moves leave the tree alone.
const btScalar kDynamicMargin = 0.05f;

btDbvtVolume ShapeVolume(const RigidActor& actor, const Shape& shape)
{
    btVector3 lo, hi;
    shape.bulletShape()->getAabb(actor.shapeWorldTransform(shape), lo, hi);
    return btDbvtVolume::FromMM(lo, hi);
}

bool SameVolume(const btDbvtVolume& a, const btDbvtVolume& b)
{
    return a.Mins() == b.Mins() && a.Maxs() == b.Maxs();
}

btDbvtVolume Fattened(const RigidActor& actor, btDbvtVolume volume)
{
    if (actor.isDynamic())
        volume.Expand(btVector3(kDynamicMargin, kDynamicMargin, kDynamicMargin));
    return volume;
}
} // namespace

void QueryTree::refreshActor(const RigidActor& actor)
{
    catchUp();
    refreshActorLeaves(actor);
}

void QueryTree::refreshActorLeaves(const RigidActor& actor)
{
    noteWrite();
    std::vector<Leaf>& leaves = m_Leaves[&actor];
    bool changed = false;
    // Leaves of shapes that left the actor go first; their shapes may already be freed, so they
    // are only compared, never read.
    for (size_t i = 0; i < leaves.size();)
    {
        bool attached = false;
        for (uint32_t s = 0; s < actor.getNbShapes() && !attached; ++s)
            attached = actor.shapeAt(s) == leaves[i].shape;
        if (attached)
        {
            ++i;
            continue;
        }
        m_Tree.remove(leaves[i].node);
        leaves[i] = leaves.back();
        leaves.pop_back();
        changed = true;
    }
    int placed = 0;
    for (uint32_t s = 0; s < actor.getNbShapes(); ++s)
    {
        Shape* shape = actor.shapeAt(s);
        const btDbvtVolume tight = ShapeVolume(actor, *shape);
        auto found = std::find_if(leaves.begin(), leaves.end(), [shape](const Leaf& leaf) { return leaf.shape == shape; });
        if (found != leaves.end() && found->node->volume.Contain(tight) && (actor.isDynamic() || SameVolume(found->node->volume, tight)))
            continue;
        btDbvtVolume volume = Fattened(actor, tight);
        if (found == leaves.end())
            leaves.push_back(Leaf{shape, m_Tree.insert(volume, shape)});
        else
            m_Tree.update(found->node, volume);
        changed = true;
        ++placed;
    }
    if (leaves.empty())
        m_Leaves.erase(&actor);
    // Leaves inserted one by one in a spatial order build a deep, lopsided tree; a pass of
    // reinsertion per leaf placed keeps it shallow at the cost of one root-to-leaf walk each, so
    // an actor holding many shapes leaves the tree as shallow as one actor per shape would.
    if (changed)
        m_Tree.optimizeIncremental(std::max(placed, 1));
}

void QueryTree::removeActor(const RigidActor& actor)
{
    // A noted actor must not outlive its note.
    catchUp();
    noteWrite();
    auto found = m_Leaves.find(&actor);
    if (found == m_Leaves.end())
        return;
    for (const Leaf& leaf : found->second)
        m_Tree.remove(leaf.node);
    m_Leaves.erase(found);
}

void QueryTree::noteMoved(RigidActor* const* actors, size_t count)
{
    noteWrite();
    std::lock_guard<std::mutex> lock(m_CatchUpLock);
    for (size_t i = 0; i < count; ++i)
    {
        if (actors[i]->queryTreeNoted())
            continue;
        actors[i]->setQueryTreeNoted(true);
        m_Moved.push_back(actors[i]);
    }
    if (!m_Moved.empty())
        m_HasMoved.store(true, std::memory_order_release);
}

void QueryTree::catchUp() const
{
    if (!m_HasMoved.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(m_CatchUpLock);
    if (!m_HasMoved.load(std::memory_order_relaxed))
        return;
    QueryTree& self = const_cast<QueryTree&>(*this);
    for (RigidActor* actor : m_Moved)
    {
        actor->setQueryTreeNoted(false);
        self.refreshActorLeaves(*actor);
    }
    m_Moved.clear();
    m_HasMoved.store(false, std::memory_order_release);
}

void QueryTree::beginQuery() const
{
#ifndef NDEBUG
    m_QueriesInFlight.fetch_add(1, std::memory_order_acq_rel);
#endif
}

void QueryTree::endQuery() const
{
#ifndef NDEBUG
    m_QueriesInFlight.fetch_sub(1, std::memory_order_acq_rel);
#endif
}

void QueryTree::noteWrite() const
{
#ifndef NDEBUG
    if (m_QueriesInFlight.load(std::memory_order_acquire) != 0)
        PK_REPORT(kInvalidOperation, "Scene changed while scene queries run");
#endif
}
} // namespace pk
