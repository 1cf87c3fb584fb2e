#pragma once
// A bounding-volume hierarchy of two-child nodes whose leaves are proxies: a fat box around one
// fixture child and an opaque user pointer. Internal nodes hold the union of their children.
// Rotations keep it balanced as leaves come and go. A proxy id is its leaf's index in the node
// pool and stays valid until the proxy is destroyed.
#include "External/Physics2DKit/Collision.h"
#include "External/Physics2DKit/GrowableStack.h"

namespace Physics2DKit
{
constexpr int32_t b2_nullNode = -1;

struct b2TreeNode
{
    bool IsLeaf() const { return child1 == b2_nullNode; }

    b2AABB aabb;  // a leaf's fat box, or the union of an internal node's children
    void* userData;
    union
    {
        int32_t parent;  // while in the tree
        int32_t next;    // while on the free list
    };
    int32_t child1;
    int32_t child2;
    int32_t height;  // 0 for a leaf, -1 for a free node
};

class b2DynamicTree
{
public:
    b2DynamicTree();
    ~b2DynamicTree();
    b2DynamicTree(const b2DynamicTree&) = delete;
    b2DynamicTree& operator=(const b2DynamicTree&) = delete;

    // The box is widened by b2_aabbExtension on every side.
    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    // Returns false (and changes nothing) while the stored fat box still contains aabb; otherwise
    // reinserts the proxy with a box widened by the margin and stretched along twice the
    // displacement, and returns true.
    bool MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement);

    void* GetUserData(int32_t proxyId) const { return m_nodes[proxyId].userData; }
    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_nodes[proxyId].aabb; }

    // callback->QueryCallback(proxyId) for every proxy whose fat box overlaps aabb; answering
    // false ends the query.
    template<class T>
    void Query(T* callback, const b2AABB& aabb) const;
    // callback->RayCastCallback(input, proxyId) for every proxy the ray may cross: 0 ends the cast,
    // a positive answer clips the ray to that fraction, a negative one leaves it unchanged.
    template<class T>
    void RayCast(T* callback, const b2RayCastInput& input) const;

    // Debug assertions over the structure, the metrics and the free list; changes nothing.
    void Validate() const;
    int32_t GetHeight() const;
    int32_t GetMaxBalance() const;
    // The sum of every node's perimeter over the root's.
    float GetAreaRatio() const;
    void RebuildBottomUp();
    // Subtracts newOrigin from every box in the pool, free slots included.
    void ShiftOrigin(const b2Vec2& newOrigin);

    int32_t GetNodeCapacity() const { return m_nodeCapacity; }
    int32_t GetNodeCount() const { return m_nodeCount; }
    const b2TreeNode& GetNode(int32_t index) const { return m_nodes[index]; }

private:
    int32_t AllocateNode();
    void FreeNode(int32_t node);
    void InsertLeaf(int32_t leaf);
    void RemoveLeaf(int32_t leaf);
    int32_t Balance(int32_t index);
    // Rebalances, then refreshes height and box of every node from index up to the root.
    void RefitUpwards(int32_t index);
    int32_t ComputeHeight() const;
    int32_t ComputeHeight(int32_t nodeId) const;
    void ValidateStructure(int32_t index) const;
    void ValidateMetrics(int32_t index) const;

    int32_t m_root;
    b2TreeNode* m_nodes;
    int32_t m_nodeCount;
    int32_t m_nodeCapacity;
    int32_t m_freeList;
    [[maybe_unused]] int32_t m_path;  // kept at 0
    int32_t m_insertionCount;
};

template<class T>
inline void b2DynamicTree::Query(T* callback, const b2AABB& aabb) const
{
    b2GrowableStack<int32_t, 256> stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        const int32_t nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode* node = m_nodes + nodeId;
        if (!b2TestOverlap(node->aabb, aabb))
            continue;
        if (node->IsLeaf())
        {
            if (!callback->QueryCallback(nodeId))
                return;
        }
        else
        {
            stack.Push(node->child1);
            stack.Push(node->child2);
        }
    }
}

template<class T>
inline void b2DynamicTree::RayCast(T* callback, const b2RayCastInput& input) const
{
    const b2Vec2 p1 = input.p1;
    const b2Vec2 p2 = input.p2;
    b2Vec2 r = p2 - p1;
    r.Normalize();
    // Nodes farther from the ray's line than their half extents reach are skipped.
    const b2Vec2 v = b2Cross(1.0f, r);
    const b2Vec2 absV = b2Abs(v);
    float maxFraction = input.maxFraction;
    b2AABB segmentAABB;
    {
        const b2Vec2 t = p1 + maxFraction * (p2 - p1);
        segmentAABB.lowerBound = b2Min(p1, t);
        segmentAABB.upperBound = b2Max(p1, t);
    }
    b2GrowableStack<int32_t, 256> stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        const int32_t nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode* node = m_nodes + nodeId;
        if (!b2TestOverlap(node->aabb, segmentAABB))
            continue;
        const b2Vec2 c = node->aabb.GetCenter();
        const b2Vec2 h = node->aabb.GetExtents();
        const float separation = b2Abs(b2Dot(v, p1 - c)) - b2Dot(absV, h);
        if (separation > 0.0f)
            continue;
        if (node->IsLeaf())
        {
            b2RayCastInput subInput;
            subInput.p1 = input.p1;
            subInput.p2 = input.p2;
            subInput.maxFraction = maxFraction;
            const float value = callback->RayCastCallback(subInput, nodeId);
            if (value == 0.0f)
                return;
            if (value > 0.0f)
            {
                maxFraction = value;
                const b2Vec2 t = p1 + maxFraction * (p2 - p1);
                segmentAABB.lowerBound = b2Min(p1, t);
                segmentAABB.upperBound = b2Max(p1, t);
            }
        }
        else
        {
            stack.Push(node->child1);
            stack.Push(node->child2);
        }
    }
}
}
