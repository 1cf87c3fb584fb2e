/*
 * Provides the bookkeeping for mesh searches: a fixed pool that hands out one node per polygon ref
 * through a chained hash table, and a binary min-heap of node pointers ordered by total. The node
 * array is sized once, so pointers stay valid, but clearing the pool lets nodes be reused, and a
 * heap still holding them must be cleared too. After lowering the total of a queued node the
 * search has to call Modify.
 */
#include "Modules/AI/NavMesh/NavMeshNode.h"

namespace Tovan
{
uint32_t HashNavMeshRef(NavMeshPolyRef ref)
{
    uint64_t h = ref * 0x3FFFFull - 1;
    h ^= h >> 31;
    h *= 21;
    h ^= h >> 11;
    h *= 65;
    h ^= h >> 22;
    return uint32_t(h);
}

// bucketCount must be a power of two because the hash is masked with bucketCount - 1. Node indices
// are 16 bits wide and must stay clear of kNavMeshNullIndex.
NavMeshNodePool::NavMeshNodePool(int maxNodes, int bucketCount)
    : m_MaxNodes(maxNodes), m_BucketCount(bucketCount), m_NodeCount(0), m_Nodes(kMemAI), m_First(kMemAI), m_Next(kMemAI)
{
    m_Nodes.resize_initialized(size_t(maxNodes), NavMeshNode());
    m_Next.resize_initialized(size_t(maxNodes), kNavMeshNullIndex);
    m_First.resize_initialized(size_t(bucketCount), kNavMeshNullIndex);
}

void NavMeshNodePool::Clear()
{
    for (uint16_t& head : m_First)
        head = kNavMeshNullIndex;
    m_NodeCount = 0;
}

NavMeshNode* NavMeshNodePool::FindNode(NavMeshPolyRef ref)
{
    const uint32_t bucket = HashNavMeshRef(ref) & uint32_t(m_BucketCount - 1);
    for (uint16_t i = m_First[bucket]; i != kNavMeshNullIndex; i = m_Next[i])
        if (m_Nodes[i].id == ref)
            return &m_Nodes[i];
    return nullptr;
}

// Finds or creates; returns null when the pool is full. A new node has zero flags, but its
// position is left for the caller to set.
NavMeshNode* NavMeshNodePool::GetNode(NavMeshPolyRef ref)
{
    const uint32_t bucket = HashNavMeshRef(ref) & uint32_t(m_BucketCount - 1);
    for (uint16_t i = m_First[bucket]; i != kNavMeshNullIndex; i = m_Next[i])
        if (m_Nodes[i].id == ref)
            return &m_Nodes[i];
    if (m_NodeCount >= m_MaxNodes)
        return nullptr;
    const uint16_t i = uint16_t(m_NodeCount++);
    NavMeshNode& node = m_Nodes[i];
    node.cost = 0.0f;
    node.total = 0.0f;
    node.id = ref;
    node.flags = 0;
    m_Next[i] = m_First[bucket];
    m_First[bucket] = i;
    return &node;
}

NavMeshNodeQueue::NavMeshNodeQueue(int capacity) : m_Heap(kMemAI), m_Capacity(capacity), m_Size(0)
{
    m_Heap.resize_initialized(size_t(capacity) + 1, nullptr);
}

void NavMeshNodeQueue::BubbleUp(int i, NavMeshNode* node)
{
    int parent = (i - 1) / 2;
    while (i > 0 && m_Heap[parent]->total > node->total)
    {
        m_Heap[i] = m_Heap[parent];
        i = parent;
        parent = (i - 1) / 2;
    }
    m_Heap[i] = node;
}

// Moves the gap down to a leaf along the smaller children, then lets BubbleUp lift the node to its
// place.
void NavMeshNodeQueue::TrickleDown(int i, NavMeshNode* node)
{
    int child = i * 2 + 1;
    while (child < m_Size)
    {
        if (child + 1 < m_Size && m_Heap[child]->total > m_Heap[child + 1]->total)
            ++child;
        m_Heap[i] = m_Heap[child];
        i = child;
        child = i * 2 + 1;
    }
    BubbleUp(i, node);
}

void NavMeshNodeQueue::Push(NavMeshNode* node)
{
    if (m_Size > m_Capacity)
        return;
    ++m_Size;
    BubbleUp(m_Size - 1, node);
}

NavMeshNode* NavMeshNodeQueue::Pop()
{
    NavMeshNode* result = m_Heap[0];
    --m_Size;
    TrickleDown(0, m_Heap[m_Size]);
    return result;
}

// Only moves a node up, so it suits a lowered total, not a raised one. A node not in the heap is
// ignored.
void NavMeshNodeQueue::Modify(NavMeshNode* node)
{
    for (int i = 0; i < m_Size; ++i)
    {
        if (m_Heap[i] == node)
        {
            BubbleUp(i, node);
            return;
        }
    }
}
} // namespace Tovan
