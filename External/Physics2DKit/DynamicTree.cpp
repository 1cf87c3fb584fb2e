/*
 * Keeps the boxes in one growable array of nodes, where links are indices and unused slots form a
 * free list. Creating a proxy takes a slot and inserts it as a leaf beside the sibling that
 * enlarges the tree least; moving one removes and reinserts the same slot. Both insertion and
 * removal finish by walking to the root, rotating uneven nodes and refreshing heights and boxes.
 * That walk relies on everything below the current node being up to date. Allocation may move the
 * array, so node pointers must not be held across it.
 */
#include "External/Physics2DKit/DynamicTree.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"

namespace Physics2DKit
{
namespace
{
// Has to be positive: the pool grows by doubling, and ChainFreeNodes writes the last slot without
// checking for an empty range.
constexpr int32_t kInitialNodeCapacity = 16;

// Chains pool slots [from, to) into a free list ending in the null node.
void ChainFreeNodes(b2TreeNode* nodes, int32_t from, int32_t to)
{
    // For the range 16 to 32, slot 16 links to 17 and so on up to 31, which ends the list. The
    // link shares storage with parent, so the height of -1 is what tells a free slot from a used
    // one.
    for (int32_t i = from; i < to - 1; ++i)
    {
        nodes[i].next = i + 1;
        nodes[i].height = -1;
    }
    nodes[to - 1].next = b2_nullNode;
    nodes[to - 1].height = -1;
}

b2AABB UnionOf(const b2AABB& a, const b2AABB& b)
{
    b2AABB combined;
    combined.Combine(a, b);
    return combined;
}
}

b2DynamicTree::b2DynamicTree()
    : m_root(b2_nullNode), m_nodeCount(0), m_nodeCapacity(kInitialNodeCapacity), m_freeList(0), m_path(0), m_insertionCount(0)
{
    m_nodes = static_cast<b2TreeNode*>(b2Alloc(m_nodeCapacity * int32_t(sizeof(b2TreeNode))));
    // ShiftOrigin walks the boxes of free slots too, so they need defined values from the start.
    memset(static_cast<void*>(m_nodes), 0, size_t(m_nodeCapacity) * sizeof(b2TreeNode));
    ChainFreeNodes(m_nodes, 0, m_nodeCapacity);
}

b2DynamicTree::~b2DynamicTree()
{
    b2Free(m_nodes);
}

int32_t b2DynamicTree::AllocateNode()
{
    // An empty free list means every slot is in use, so m_nodeCount equals the old capacity and
    // copying that many nodes moves the whole pool.
    if (m_freeList == b2_nullNode)
    {
        // The pool doubles; proxy ids are indices, so they survive the move.
        b2TreeNode* oldNodes = m_nodes;
        m_nodeCapacity *= 2;
        m_nodes = static_cast<b2TreeNode*>(b2Alloc(m_nodeCapacity * int32_t(sizeof(b2TreeNode))));
        memcpy(static_cast<void*>(m_nodes), oldNodes, size_t(m_nodeCount) * sizeof(b2TreeNode));
        memset(static_cast<void*>(m_nodes + m_nodeCount), 0, size_t(m_nodeCapacity - m_nodeCount) * sizeof(b2TreeNode));
        b2Free(oldNodes);
        ChainFreeNodes(m_nodes, m_nodeCount, m_nodeCapacity);
        m_freeList = m_nodeCount;
    }
    const int32_t nodeId = m_freeList;
    b2TreeNode& node = m_nodes[nodeId];
    m_freeList = node.next;
    node.parent = b2_nullNode;
    node.child1 = b2_nullNode;
    node.child2 = b2_nullNode;
    node.height = 0;
    node.userData = nullptr;
    ++m_nodeCount;
    return nodeId;
}

void b2DynamicTree::FreeNode(int32_t nodeId)
{
    // The slot goes to the head of the list and is the next one handed out. Its box and user
    // pointer stay as they were until reuse.
    m_nodes[nodeId].next = m_freeList;
    m_nodes[nodeId].height = -1;
    m_freeList = nodeId;
    --m_nodeCount;
}

int32_t b2DynamicTree::CreateProxy(const b2AABB& aabb, void* userData)
{
    const int32_t proxyId = AllocateNode();
    const b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    m_nodes[proxyId].aabb.lowerBound = aabb.lowerBound - r;
    m_nodes[proxyId].aabb.upperBound = aabb.upperBound + r;
    m_nodes[proxyId].userData = userData;
    m_nodes[proxyId].height = 0;
    InsertLeaf(proxyId);
    return proxyId;
}

void b2DynamicTree::DestroyProxy(int32_t proxyId)
{
    Assert(0 <= proxyId && proxyId < m_nodeCapacity && m_nodes[proxyId].IsLeaf());
    RemoveLeaf(proxyId);
    FreeNode(proxyId);
}

bool b2DynamicTree::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    Assert(0 <= proxyId && proxyId < m_nodeCapacity && m_nodes[proxyId].IsLeaf());
    if (m_nodes[proxyId].aabb.Contains(aabb))
        return false;
    // The leaf leaves the tree before its box changes, so its old ancestors shrink and a new
    // sibling is chosen. The slot itself is never freed, which keeps the proxy id.
    RemoveLeaf(proxyId);
    b2AABB fat = aabb;
    const b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    fat.lowerBound = fat.lowerBound - r;
    fat.upperBound = fat.upperBound + r;
    // Stretch the box along the predicted motion.
    const b2Vec2 d = b2_aabbMultiplier * displacement;
    // Only the sides the motion heads for move further: with d = (2, -1) the upper x grows by 2
    // and the lower y drops by 1, while the other two sides keep just the margin.
    if (d.x < 0.0f)
        fat.lowerBound.x += d.x;
    else
        fat.upperBound.x += d.x;
    if (d.y < 0.0f)
        fat.lowerBound.y += d.y;
    else
        fat.upperBound.y += d.y;
    m_nodes[proxyId].aabb = fat;
    InsertLeaf(proxyId);
    return true;
}

void b2DynamicTree::InsertLeaf(int32_t leaf)
{
    ++m_insertionCount;
    if (m_root == b2_nullNode)
    {
        m_root = leaf;
        m_nodes[m_root].parent = b2_nullNode;
        return;
    }
    // Find the best sibling by the surface area heuristic.
    const b2AABB leafAABB = m_nodes[leaf].aabb;
    int32_t index = m_root;
    while (!m_nodes[index].IsLeaf())
    {
        const int32_t child1 = m_nodes[index].child1;
        const int32_t child2 = m_nodes[index].child2;
        const float area = m_nodes[index].aabb.GetPerimeter();
        const float combinedArea = UnionOf(m_nodes[index].aabb, leafAABB).GetPerimeter();
        // The cost of a new parent for this node and the leaf, and what every lower choice inherits.
        const float cost = 2.0f * combinedArea;
        const float inheritanceCost = 2.0f * (combinedArea - area);
        float costs[2];
        const int32_t children[2] = {child1, child2};
        for (int k = 0; k < 2; ++k)
        {
            const b2TreeNode& child = m_nodes[children[k]];
            const float unionPerimeter = UnionOf(leafAABB, child.aabb).GetPerimeter();
            costs[k] = (child.IsLeaf() ? unionPerimeter : unionPerimeter - child.aabb.GetPerimeter()) + inheritanceCost;
        }
        // Stops only when pairing here is strictly cheaper than both children. For example, a node
        // of perimeter 8 that grows to 10 costs 20 and passes down 4. A leaf child with a union of
        // 9 costs 9 + 4 = 13; an internal child growing from 6 to 10 costs 4 + 4 = 8, so the
        // descent goes there.
        if (cost < costs[0] && cost < costs[1])
            break;
        index = costs[0] < costs[1] ? child1 : child2;
    }
    const int32_t sibling = index;
    const int32_t oldParent = m_nodes[sibling].parent;
    // This call can move the pool, which is why the leaf's box was copied and nodes are reached by
    // index; a reference taken earlier would dangle.
    const int32_t newParent = AllocateNode();
    m_nodes[newParent].parent = oldParent;
    m_nodes[newParent].userData = nullptr;
    m_nodes[newParent].aabb = UnionOf(leafAABB, m_nodes[sibling].aabb);
    // The leaf has height 0, so the sibling's height decides. Balance reads this value at the
    // start of the refit.
    m_nodes[newParent].height = m_nodes[sibling].height + 1;
    if (oldParent != b2_nullNode)
    {
        if (m_nodes[oldParent].child1 == sibling)
            m_nodes[oldParent].child1 = newParent;
        else
            m_nodes[oldParent].child2 = newParent;
    }
    else
    {
        m_root = newParent;
    }
    m_nodes[newParent].child1 = sibling;
    m_nodes[newParent].child2 = leaf;
    m_nodes[sibling].parent = newParent;
    m_nodes[leaf].parent = newParent;
    RefitUpwards(m_nodes[leaf].parent);
}

void b2DynamicTree::RemoveLeaf(int32_t leaf)
{
    // A lone leaf has no parent to dissolve. Otherwise the parent would be left with one child, so
    // the sibling takes its place and the parent's slot is freed. The leaf's own slot stays
    // allocated for the caller to free or reinsert.
    if (leaf == m_root)
    {
        m_root = b2_nullNode;
        return;
    }
    const int32_t parent = m_nodes[leaf].parent;
    const int32_t grandParent = m_nodes[parent].parent;
    const int32_t sibling = m_nodes[parent].child1 == leaf ? m_nodes[parent].child2 : m_nodes[parent].child1;
    if (grandParent != b2_nullNode)
    {
        if (m_nodes[grandParent].child1 == parent)
            m_nodes[grandParent].child1 = sibling;
        else
            m_nodes[grandParent].child2 = sibling;
        m_nodes[sibling].parent = grandParent;
        FreeNode(parent);
        // The sibling's subtree is unchanged, so only the nodes from the grandparent up can have a
        // stale height or box.
        RefitUpwards(grandParent);
    }
    else
    {
        m_root = sibling;
        m_nodes[sibling].parent = b2_nullNode;
        FreeNode(parent);
    }
}

void b2DynamicTree::RefitUpwards(int32_t index)
{
    while (index != b2_nullNode)
    {
        // Balance may put a child in this place, so the walk continues from the index it returns.
        // The node's own height can still be stale here, but Balance compares the children's,
        // which are already refreshed. The index must be an internal node, because both children
        // are read without a leaf check.
        index = Balance(index);
        b2TreeNode& node = m_nodes[index];
        const b2TreeNode& child1 = m_nodes[node.child1];
        const b2TreeNode& child2 = m_nodes[node.child2];
        node.height = 1 + b2Max(child1.height, child2.height);
        node.aabb = UnionOf(child1.aabb, child2.aabb);
        index = node.parent;
    }
}

// Rotates the taller child of iA up when the children's heights differ by more than one;
// returns the node now at iA's place.
int32_t b2DynamicTree::Balance(int32_t iA)
{
    b2TreeNode* A = m_nodes + iA;
    if (A->IsLeaf() || A->height < 2)
        return iA;
    const int32_t iB = A->child1;
    const int32_t iC = A->child2;
    b2TreeNode* B = m_nodes + iB;
    b2TreeNode* C = m_nodes + iC;
    // With B at height 0 and C at 2, the balance is 2 and C rises. If F has height 1 and G 0, F
    // stays under C and G moves to A: A becomes 1 + max(0, 0) = 1 and C 1 + max(1, 1) = 2, one
    // less than the 3 the place would have had.
    const int32_t balance = C->height - B->height;
    if (balance > 1)
    {
        // C goes up.
        const int32_t iF = C->child1;
        const int32_t iG = C->child2;
        b2TreeNode* F = m_nodes + iF;
        b2TreeNode* G = m_nodes + iG;
        // F and G had to be read first, as this overwrites the link to F.
        C->child1 = iA;
        C->parent = A->parent;
        A->parent = iC;
        if (C->parent != b2_nullNode)
        {
            if (m_nodes[C->parent].child1 == iA)
                m_nodes[C->parent].child1 = iC;
            else
                m_nodes[C->parent].child2 = iC;
        }
        else
        {
            m_root = iC;
        }
        // The taller grandchild stays directly under C and the shorter one sinks below A; handing
        // A the taller one would leave the branch as deep as before. On a tie G stays.
        if (F->height > G->height)
        {
            C->child2 = iF;
            A->child2 = iG;
            G->parent = iA;
            // A is finished before C, whose box and height are built from A's.
            A->aabb = UnionOf(B->aabb, G->aabb);
            C->aabb = UnionOf(A->aabb, F->aabb);
            A->height = 1 + b2Max(B->height, G->height);
            C->height = 1 + b2Max(A->height, F->height);
        }
        else
        {
            C->child2 = iG;
            A->child2 = iF;
            F->parent = iA;
            A->aabb = UnionOf(B->aabb, F->aabb);
            C->aabb = UnionOf(A->aabb, G->aabb);
            A->height = 1 + b2Max(B->height, F->height);
            C->height = 1 + b2Max(A->height, G->height);
        }
        return iC;
    }
    if (balance < -1)
    {
        // B goes up.
        const int32_t iD = B->child1;
        const int32_t iE = B->child2;
        b2TreeNode* D = m_nodes + iD;
        b2TreeNode* E = m_nodes + iE;
        // The mirror of the case above: B takes A's place and the shorter of D and E fills A's
        // child1, the link that B left.
        B->child1 = iA;
        B->parent = A->parent;
        A->parent = iB;
        if (B->parent != b2_nullNode)
        {
            if (m_nodes[B->parent].child1 == iA)
                m_nodes[B->parent].child1 = iB;
            else
                m_nodes[B->parent].child2 = iB;
        }
        else
        {
            m_root = iB;
        }
        if (D->height > E->height)
        {
            B->child2 = iD;
            A->child1 = iE;
            E->parent = iA;
            A->aabb = UnionOf(C->aabb, E->aabb);
            B->aabb = UnionOf(A->aabb, D->aabb);
            A->height = 1 + b2Max(C->height, E->height);
            B->height = 1 + b2Max(A->height, D->height);
        }
        else
        {
            B->child2 = iE;
            A->child1 = iD;
            D->parent = iA;
            A->aabb = UnionOf(C->aabb, D->aabb);
            B->aabb = UnionOf(A->aabb, E->aabb);
            A->height = 1 + b2Max(C->height, D->height);
            B->height = 1 + b2Max(A->height, E->height);
        }
        return iB;
    }
    return iA;
}

int32_t b2DynamicTree::GetHeight() const
{
    return m_root == b2_nullNode ? 0 : m_nodes[m_root].height;
}

float b2DynamicTree::GetAreaRatio() const
{
    if (m_root == b2_nullNode)
        return 0.0f;
    const float rootArea = m_nodes[m_root].aabb.GetPerimeter();
    float totalArea = 0.0f;
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        // Free slots keep old boxes and must not count. Two leaves of perimeter 4 and 6 under a
        // root of 8 give 18 / 8 = 2.25; a lower ratio means tighter internal boxes.
        if (m_nodes[i].height >= 0)
            totalArea += m_nodes[i].aabb.GetPerimeter();
    }
    return totalArea / rootArea;
}

int32_t b2DynamicTree::ComputeHeight(int32_t nodeId) const
{
    // Counts from the links alone, without the stored heights, so that Validate can compare the
    // two.
    const b2TreeNode& node = m_nodes[nodeId];
    if (node.IsLeaf())
        return 0;
    return 1 + b2Max(ComputeHeight(node.child1), ComputeHeight(node.child2));
}

int32_t b2DynamicTree::ComputeHeight() const
{
    return m_root == b2_nullNode ? 0 : ComputeHeight(m_root);
}

int32_t b2DynamicTree::GetMaxBalance() const
{
    int32_t maxBalance = 0;
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        const b2TreeNode& node = m_nodes[i];
        // Skips free slots, whose child links mean nothing, along with leaves and parents of two
        // leaves, which cannot be uneven.
        if (node.height <= 1)
            continue;
        const int32_t balance = b2Abs(m_nodes[node.child2].height - m_nodes[node.child1].height);
        maxBalance = b2Max(maxBalance, balance);
    }
    return maxBalance;
}

void b2DynamicTree::ValidateStructure(int32_t index) const
{
    if (index == b2_nullNode)
        return;
    if (index == m_root)
        DebugAssert(m_nodes[index].parent == b2_nullNode);
    const b2TreeNode& node = m_nodes[index];
    if (node.IsLeaf())
    {
        DebugAssert(node.child2 == b2_nullNode && node.height == 0);
        return;
    }
    DebugAssert(m_nodes[node.child1].parent == index && m_nodes[node.child2].parent == index);
    ValidateStructure(node.child1);
    ValidateStructure(node.child2);
}

void b2DynamicTree::ValidateMetrics(int32_t index) const
{
    if (index == b2_nullNode)
        return;
    const b2TreeNode& node = m_nodes[index];
    if (node.IsLeaf())
        return;
    const b2TreeNode& child1 = m_nodes[node.child1];
    const b2TreeNode& child2 = m_nodes[node.child2];
    DebugAssert(node.height == 1 + b2Max(child1.height, child2.height));
    [[maybe_unused]] const b2AABB combined = UnionOf(child1.aabb, child2.aabb);
    // Exact comparison works because the stored box came from the same union of the same two
    // boxes.
    DebugAssert(combined.lowerBound == node.aabb.lowerBound && combined.upperBound == node.aabb.upperBound);
    ValidateMetrics(node.child1);
    ValidateMetrics(node.child2);
}

void b2DynamicTree::Validate() const
{
#if !defined(NDEBUG) || defined(TOVAN_DEBUG_ASSERTS)
    ValidateStructure(m_root);
    ValidateMetrics(m_root);
    int32_t freeCount = 0;
    for (int32_t freeIndex = m_freeList; freeIndex != b2_nullNode; freeIndex = m_nodes[freeIndex].next)
        ++freeCount;
    DebugAssert(GetHeight() == ComputeHeight());
    // Each slot is either in use or on the free list; a leaked or doubly freed slot breaks this
    // sum.
    DebugAssert(m_nodeCount + freeCount == m_nodeCapacity);
#endif
}

void b2DynamicTree::RebuildBottomUp()
{
    // Discards the internal nodes and repeatedly joins the two subtrees whose union has the
    // smallest perimeter. Proxy ids and user pointers survive, since leaves keep their slots.
    // Every merge scans all remaining pairs, so the cost grows with the cube of the proxy count.
    // No rotations are made, so the result can be uneven in height.
    if (m_nodeCount == 0)
        return;
    // Sized before the loop below, because FreeNode lowers m_nodeCount as it runs.
    int32_t* nodes = static_cast<int32_t*>(b2Alloc(m_nodeCount * int32_t(sizeof(int32_t))));
    int32_t count = 0;
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        if (m_nodes[i].height < 0)
            continue;
        if (m_nodes[i].IsLeaf())
        {
            m_nodes[i].parent = b2_nullNode;
            nodes[count++] = i;
        }
        else
        {
            FreeNode(i);
        }
    }
    // The first count entries are the roots of separate subtrees that together hold every leaf.
    while (count > 1)
    {
        float minCost = b2_maxFloat;
        int32_t iMin = -1, jMin = -1;
        for (int32_t i = 0; i < count; ++i)
        {
            const b2AABB& aabbi = m_nodes[nodes[i]].aabb;
            for (int32_t j = i + 1; j < count; ++j)
            {
                const float cost = UnionOf(aabbi, m_nodes[nodes[j]].aabb).GetPerimeter();
                if (cost < minCost)
                {
                    iMin = i;
                    jMin = j;
                    minCost = cost;
                }
            }
        }
        const int32_t index1 = nodes[iMin];
        const int32_t index2 = nodes[jMin];
        // The pool cannot grow here: five leaves need four merges, and the old tree has just given
        // back its four internal nodes.
        const int32_t parentIndex = AllocateNode();
        b2TreeNode& parent = m_nodes[parentIndex];
        parent.child1 = index1;
        parent.child2 = index2;
        parent.height = 1 + b2Max(m_nodes[index1].height, m_nodes[index2].height);
        parent.aabb = UnionOf(m_nodes[index1].aabb, m_nodes[index2].aabb);
        parent.parent = b2_nullNode;
        m_nodes[index1].parent = parentIndex;
        m_nodes[index2].parent = parentIndex;
        // The last entry fills the gap at jMin, and the new parent replaces iMin. Joining the
        // entries 0 and 2 of [a, b, c, d] into P leaves [P, b, d]. Since iMin is below jMin, it is
        // never the dropped last slot.
        nodes[jMin] = nodes[count - 1];
        nodes[iMin] = parentIndex;
        --count;
    }
    m_root = count == 1 ? nodes[0] : b2_nullNode;
    b2Free(nodes);
    Validate();
}

void b2DynamicTree::ShiftOrigin(const b2Vec2& newOrigin)
{
    // Parents and children shift by the same amount, so every box remains the union of its
    // children and no refit is needed.
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        m_nodes[i].aabb.lowerBound -= newOrigin;
        m_nodes[i].aabb.upperBound -= newOrigin;
    }
}
}
