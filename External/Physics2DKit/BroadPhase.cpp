/*
 * Keeps two growing arrays beside the tree: ids of proxies waiting to be paired again, and the
 * pairs found for them. Creating, moving or touching a proxy appends its id. CollectPairs then
 * queries the tree once per id, and the tree calls back into QueryCallback, which learns from
 * m_queryProxyId whose box is being tested. The final sort puts equal pairs side by side, which
 * UpdatePairs relies on to skip repeats.
 */
#include "External/Physics2DKit/BroadPhase.h"

#include <algorithm>
#include <cstring>

namespace Physics2DKit
{
namespace
{
constexpr int32_t kInitialBufferCapacity = 16;

// Doubles a buffer of count used entries, keeping them.
template<class T>
T* DoubledBuffer(T* buffer, int32_t count, int32_t* capacity)
{
    T* grown = static_cast<T*>(b2Alloc(2 * *capacity * int32_t(sizeof(T))));
    memcpy(static_cast<void*>(grown), buffer, size_t(count) * sizeof(T));
    b2Free(buffer);
    *capacity *= 2;
    return grown;
}
}

b2BroadPhase::b2BroadPhase()
    : m_proxyCount(0), m_moveCapacity(kInitialBufferCapacity), m_moveCount(0), m_pairCapacity(kInitialBufferCapacity), m_pairCount(0),
      m_queryProxyId(e_nullProxy)
{
    m_pairBuffer = static_cast<b2Pair*>(b2Alloc(m_pairCapacity * int32_t(sizeof(b2Pair))));
    m_moveBuffer = static_cast<int32_t*>(b2Alloc(m_moveCapacity * int32_t(sizeof(int32_t))));
}

b2BroadPhase::~b2BroadPhase()
{
    b2Free(m_moveBuffer);
    b2Free(m_pairBuffer);
}

int32_t b2BroadPhase::CreateProxy(const b2AABB& aabb, void* userData)
{
    const int32_t proxyId = m_tree.CreateProxy(aabb, userData);
    ++m_proxyCount;
    BufferMove(proxyId);
    return proxyId;
}

void b2BroadPhase::DestroyProxy(int32_t proxyId)
{
    // An id can be buffered several times, so the scan does not stop at the first match. A
    // surviving entry would make CollectPairs ask the tree for the box of a destroyed proxy.
    for (int32_t i = 0; i < m_moveCount; ++i)
    {
        if (m_moveBuffer[i] == proxyId)
            m_moveBuffer[i] = e_nullProxy;
    }
    --m_proxyCount;
    m_tree.DestroyProxy(proxyId);
}

void b2BroadPhase::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    if (m_tree.MoveProxy(proxyId, aabb, displacement))
        BufferMove(proxyId);
}

void b2BroadPhase::BufferMove(int32_t proxyId)
{
    if (m_moveCount == m_moveCapacity)
        m_moveBuffer = DoubledBuffer(m_moveBuffer, m_moveCount, &m_moveCapacity);
    m_moveBuffer[m_moveCount++] = proxyId;
}

bool b2BroadPhase::QueryCallback(int32_t proxyId)
{
    // A proxy's own fat box overlaps itself; that is not a pair.
    if (proxyId == m_queryProxyId)
        return true;
    if (m_pairCount == m_pairCapacity)
        m_pairBuffer = DoubledBuffer(m_pairBuffer, m_pairCount, &m_pairCapacity);
    // Smaller id first: 7 finding 3 and 3 finding 7 both store (3, 7), so the sort makes them
    // neighbours.
    m_pairBuffer[m_pairCount].proxyIdA = b2Min(proxyId, m_queryProxyId);
    m_pairBuffer[m_pairCount].proxyIdB = b2Max(proxyId, m_queryProxyId);
    ++m_pairCount;
    return true;
}

void b2BroadPhase::CollectPairs()
{
    m_pairCount = 0;
    for (int32_t i = 0; i < m_moveCount; ++i)
    {
        m_queryProxyId = m_moveBuffer[i];
        if (m_queryProxyId == e_nullProxy)
            continue;
        const b2AABB& fatAABB = m_tree.GetFatAABB(m_queryProxyId);
        m_tree.Query(this, fatAABB);
    }
    m_moveCount = 0;
    std::sort(m_pairBuffer, m_pairBuffer + m_pairCount, [](const b2Pair& a, const b2Pair& b) {
        return a.proxyIdA < b.proxyIdA || (a.proxyIdA == b.proxyIdA && a.proxyIdB < b.proxyIdB);
    });
}
}
