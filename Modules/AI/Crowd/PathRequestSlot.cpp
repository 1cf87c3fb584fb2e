/*
 * Spreads one path search over several updates and holds its result for collection. A nonzero
 * m_RequestId marks the slot as taken, and m_Status carries the request from 0 (queued) through in
 * progress to success or failure. Init must succeed before requests can advance, since Update does
 * nothing without a query.
 */
#include "Modules/AI/Crowd/PathRequestSlot.h"
#include <algorithm>
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace Tovan
{
namespace
{
constexpr int kKeptFinishedUpdates = 2;
bool IsFinished(NavMeshStatus status) { return (status & (kNavMeshSuccess | kNavMeshFailure)) != 0; }
} // namespace

PathRequestSlot::~PathRequestSlot()
{
    if (m_Query != nullptr)
        TOVAN_DELETE(m_Query, kMemAI);
}

// May be called again: the old query is deleted and any request dropped, while m_NextId runs on so
// ids are not reissued.
bool PathRequestSlot::Init(int chunk, int maxNodes, const NavMesh* navMesh)
{
    if (m_Query != nullptr)
        TOVAN_DELETE(m_Query, kMemAI);
    m_Query = TOVAN_NEW(NavMeshQuery, kMemAI)(navMesh, maxNodes);
    m_NavMesh = navMesh;
    // At least 1, because Update divides by it.
    m_Chunk = std::max(chunk, 1);
    Clear();
    m_ResultCount = 0;
    m_Result.resize_initialized(size_t(m_Chunk));
    return m_Query != nullptr && m_Query->GetNodePool() != nullptr;
}

uint32_t PathRequestSlot::Request(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos, const Vector3f& endPos,
    const QueryFilter& filter)
{
    if (m_RequestId != 0)
        return 0;
    m_RequestId = m_NextId;
    // Wraps to 1, since 0 means no request.
    m_NextId = m_NextId == UINT32_MAX ? 1 : m_NextId + 1;
    m_StartPos = startPos;
    m_EndPos = endPos;
    m_StartRef = startRef;
    m_EndRef = endRef;
    // Kept as a member because the search reads it in later updates, after the caller's filter may
    // be gone.
    m_Filter = filter;
    m_Status = 0;
    m_ResultCount = 0;
    m_Stamp = 0;
    m_KeepAlive = 0;
    return m_RequestId;
}

void PathRequestSlot::Update(int budget, int* used)
{
    *used = 0;
    if (m_RequestId == 0 || m_Query == nullptr)
        return;
    if (IsFinished(m_Status))
    {
        // The first and second updates after the finishing one keep the result; the third clears
        // it.
        if (++m_KeepAlive > kKeptFinishedUpdates)
            Clear();
        return;
    }
    if (m_Status == 0)
    {
        m_Status = m_Query->InitSlicedFindPath(m_StartRef, m_EndRef, m_StartPos, m_EndPos, &m_Filter);
        // Taken as the search begins, so a navmesh change during it leaves the result with an
        // outdated stamp.
        m_Stamp = m_NavMesh != nullptr ? m_NavMesh->GetChangeCounter() : 0;
    }
    if ((m_Status & kNavMeshInProgress) != 0)
        m_Status = m_Query->UpdateSlicedFindPath(budget, used);
    if ((m_Status & kNavMeshSuccess) != 0)
    {
        // Saved because finalizing overwrites m_Status; GetResult later needs the out-of-nodes
        // bit.
        const NavMeshStatus details = m_Status & kNavMeshStatusDetailMask;
        int count = 0;
        m_Status = m_Query->FinalizeSlicedFindPath(&count);
        if ((m_Status & kNavMeshSuccess) != 0 && count > 0)
        {
            // Rounds up to whole chunks: 40 polygons with a chunk of 32 give 64.
            if (size_t(count) > m_Result.size())
                m_Result.resize_initialized(size_t((count + m_Chunk - 1) / m_Chunk) * size_t(m_Chunk));
            m_Status = m_Query->GetPathResult(m_Result.data(), &m_ResultCount, int(m_Result.size()));
        }
        m_Status |= details;
    }
}

// Checks the id but not the status: called mid-search, it returns 0 polygons and still empties the
// slot, so the owner should wait for a finished status.
NavMeshStatus PathRequestSlot::GetResult(uint32_t id, NavMeshPolyRef* buffer, int* count, Vector3f* endPos, uint32_t* stamp, int max)
{
    if (id != m_RequestId || id == 0)
        return kNavMeshFailure;
    const int n = std::min(m_ResultCount, std::max(max, 0));
    std::copy(m_Result.begin(), m_Result.begin() + n, buffer);
    *count = n;
    *endPos = m_EndPos;
    *stamp = (m_Status & kNavMeshOutOfNodes) != 0 ? 0 : m_Stamp;
    // Comes last because it zeroes m_Status, which decides the stamp above.
    Clear();
    return kNavMeshSuccess;
}

void PathRequestSlot::Clear()
{
    m_RequestId = 0;
    m_Status = 0;
}

void PathRequestSlot::MakeStale(uint32_t id)
{
    // A queued request needs no mark, as it takes its stamp when it starts.
    if (id == m_RequestId && (m_Status & kNavMeshInProgress) != 0)
        m_Stamp = 0;
}
} // namespace Tovan
