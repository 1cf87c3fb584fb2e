#pragma once
// Turns proxy movement into candidate pairs. Proxies created, moved beyond their fat box or
// touched since the last update are buffered; the update queries the tree with each of their fat
// boxes and hands every distinct overlapping pair once to the callback, which decides whether a
// contact comes of it.
#include "External/Physics2DKit/DynamicTree.h"

namespace Physics2DKit
{
struct b2Pair
{
    int32_t proxyIdA;  // never above proxyIdB
    int32_t proxyIdB;
};

class b2BroadPhase
{
public:
    enum
    {
        e_nullProxy = -1
    };

    b2BroadPhase();
    ~b2BroadPhase();
    b2BroadPhase(const b2BroadPhase&) = delete;
    b2BroadPhase& operator=(const b2BroadPhase&) = delete;

    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    // Buffers the proxy for re-pairing only when the tree had to reinsert it.
    void MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement);
    // Re-pairs the proxy at the next update whether or not it moved.
    void TouchProxy(int32_t proxyId) { BufferMove(proxyId); }
    // Forgets every buffered proxy: the next update pairs nothing until proxies move again.
    void ClearMoves() { m_moveCount = 0; }

    void* GetUserData(int32_t proxyId) const { return m_tree.GetUserData(proxyId); }
    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_tree.GetFatAABB(proxyId); }
    bool TestOverlap(int32_t proxyIdA, int32_t proxyIdB) const
    {
        return b2TestOverlap(m_tree.GetFatAABB(proxyIdA), m_tree.GetFatAABB(proxyIdB));
    }
    int32_t GetProxyCount() const { return m_proxyCount; }

    // callback->AddPair(userDataA, userDataB) once for every distinct pair of overlapping proxies
    // of which at least one was buffered, the smaller proxy id's user data first.
    template<class T>
    void UpdatePairs(T* callback);

    template<class T>
    void Query(T* callback, const b2AABB& aabb) const { m_tree.Query(callback, aabb); }
    template<class T>
    void RayCast(T* callback, const b2RayCastInput& input) const { m_tree.RayCast(callback, input); }

    int32_t GetTreeHeight() const { return m_tree.GetHeight(); }
    int32_t GetTreeBalance() const { return m_tree.GetMaxBalance(); }
    float GetTreeQuality() const { return m_tree.GetAreaRatio(); }
    void ShiftOrigin(const b2Vec2& newOrigin) { m_tree.ShiftOrigin(newOrigin); }

    // The tree's query callback during an update.
    bool QueryCallback(int32_t proxyId);

    int32_t GetMoveCapacity() const { return m_moveCapacity; }
    int32_t GetPairCapacity() const { return m_pairCapacity; }

private:
    void BufferMove(int32_t proxyId);
    // Collects, sorts and de-duplicates the pairs of every buffered proxy; empties the buffer.
    void CollectPairs();

    b2DynamicTree m_tree;
    int32_t m_proxyCount;
    int32_t* m_moveBuffer;  // -1 marks a cancelled entry
    int32_t m_moveCapacity;
    int32_t m_moveCount;
    b2Pair* m_pairBuffer;
    int32_t m_pairCapacity;
    int32_t m_pairCount;
    int32_t m_queryProxyId;
};

template<class T>
inline void b2BroadPhase::UpdatePairs(T* callback)
{
    CollectPairs();
    for (int32_t i = 0; i < m_pairCount;)
    {
        const b2Pair& pair = m_pairBuffer[i];
        callback->AddPair(m_tree.GetUserData(pair.proxyIdA), m_tree.GetUserData(pair.proxyIdB));
        // Two proxies that both moved found each other twice: skip the repeats.
        ++i;
        while (i < m_pairCount && m_pairBuffer[i].proxyIdA == pair.proxyIdA && m_pairBuffer[i].proxyIdB == pair.proxyIdB)
            ++i;
    }
}
}
