#include "External/PhysicsKit/Internal/QueryTree.h"

#include <algorithm>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/GeometryQuery.h"
#include "External/PhysicsKit/Internal/Convert.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Shape.h"

namespace pk
{
namespace
{
btDbvtVolume ShapeVolume(const Shape& shape)
{
    const Bounds3 bounds = getWorldBounds(shape.getGeometry(), getShapeGlobalPose(shape));
    return btDbvtVolume::FromMM(ToBullet(bounds.minimum), ToBullet(bounds.maximum));
}

bool SameVolume(const btDbvtVolume& a, const btDbvtVolume& b)
{
    return a.Mins() == b.Mins() && a.Maxs() == b.Maxs();
}
} // namespace

void QueryTree::refreshActor(const RigidActor& actor)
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
    for (uint32_t s = 0; s < actor.getNbShapes(); ++s)
    {
        Shape* shape = actor.shapeAt(s);
        btDbvtVolume volume = ShapeVolume(*shape);
        auto found = std::find_if(leaves.begin(), leaves.end(), [shape](const Leaf& leaf) { return leaf.shape == shape; });
        if (found == leaves.end())
            leaves.push_back(Leaf{shape, m_Tree.insert(volume, shape)});
        else if (!SameVolume(found->node->volume, volume))
            m_Tree.update(found->node, volume);
        else
            continue;
        changed = true;
    }
    if (leaves.empty())
        m_Leaves.erase(&actor);
    // Leaves inserted one by one in a spatial order build a deep, lopsided tree; a pass of
    // reinsertion per change keeps it shallow at the cost of one root-to-leaf walk.
    if (changed)
        m_Tree.optimizeIncremental(1);
}

void QueryTree::removeActor(const RigidActor& actor)
{
    noteWrite();
    auto found = m_Leaves.find(&actor);
    if (found == m_Leaves.end())
        return;
    for (const Leaf& leaf : found->second)
        m_Tree.remove(leaf.node);
    m_Leaves.erase(found);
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
