#pragma once
// The nodes a search keeps, one per polygon reference reached, and the open list ordering them.
// Both are sized once, with the query object, and cleared (not freed) between searches.
#include <cstdint>
#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
constexpr uint32_t kNavMeshNodeOpen = 1u << 30;
constexpr uint32_t kNavMeshNodeClosed = 1u << 31;
constexpr uint32_t kNavMeshNodeParentMask = (1u << 30) - 1;
constexpr uint16_t kNavMeshNullIndex = 0xFFFF;

struct NavMeshNode
{
    Vector3f pos;          // where the search reached the polygon
    float cost;            // from the start
    float total;           // cost plus heuristic
    uint32_t flags;        // bits 0-29 parent pool index + 1 (0 none), bit 30 open, bit 31 closed
    NavMeshPolyRef id;

    uint32_t ParentIndex() const { return flags & kNavMeshNodeParentMask; }
    void SetParentIndex(uint32_t parent) { flags = (flags & ~kNavMeshNodeParentMask) | (parent & kNavMeshNodeParentMask); }
};

// Nodes by reference: a fixed array found again through a hash table. maxNodes stays below
// 65535 (0xFFFF means "none"); bucketCount is a power of two.
class NavMeshNodePool
{
public:
    NavMeshNodePool(int maxNodes, int bucketCount);

    void Clear();
    NavMeshNode* FindNode(NavMeshPolyRef ref);
    // The node of ref, a new one, or null when every node is in use.
    NavMeshNode* GetNode(NavMeshPolyRef ref);

    uint32_t GetNodeIndex(const NavMeshNode* node) const { return node ? uint32_t(node - m_Nodes.data()) + 1 : 0; }
    NavMeshNode* GetNodeAtIndex(uint32_t index) { return index ? &m_Nodes[index - 1] : nullptr; }
    int GetMaxNodes() const { return m_MaxNodes; }
    int GetNodeCount() const { return m_NodeCount; }

private:
    int m_MaxNodes;
    int m_BucketCount;
    int m_NodeCount;
    dynamic_array<NavMeshNode> m_Nodes;
    dynamic_array<uint16_t> m_First;
    dynamic_array<uint16_t> m_Next;
};

// The open list: a binary min-heap of nodes by total; equal totals keep their order.
class NavMeshNodeQueue
{
public:
    explicit NavMeshNodeQueue(int capacity);

    void Clear() { m_Size = 0; }
    bool Empty() const { return m_Size == 0; }
    NavMeshNode* Top() const { return m_Heap[0]; }
    NavMeshNode* Pop();
    void Push(NavMeshNode* node);
    // Re-sorts a node whose total decreased.
    void Modify(NavMeshNode* node);
    int Size() const { return m_Size; }

private:
    void BubbleUp(int i, NavMeshNode* node);
    void TrickleDown(int i, NavMeshNode* node);

    dynamic_array<NavMeshNode*> m_Heap;
    int m_Capacity;
    int m_Size;
};

uint32_t HashNavMeshRef(NavMeshPolyRef ref);
} // namespace Tovan
