#pragma once
// The crowd's one full path search at a time: a request is taken only while the slot is empty,
// searched a budget of iterations per crowd update, and waits for its owner to collect the result.
// A finished result nobody collects is dropped after two further updates. Calling thread only.
#include <cstdint>
#include "Modules/AI/NavMesh/NavMeshQuery.h"

namespace Tovan
{
class PathRequestSlot
{
public:
    PathRequestSlot() = default;
    ~PathRequestSlot();
    PathRequestSlot(const PathRequestSlot&) = delete;
    PathRequestSlot& operator=(const PathRequestSlot&) = delete;

    // A fresh search query of maxNodes nodes; results grow in steps of chunk polygons.
    [[nodiscard]] bool Init(int chunk, int maxNodes, const NavMesh* navMesh);
    // The new request's id, or 0 while the slot is busy.
    uint32_t Request(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos, const Vector3f& endPos, const QueryFilter& filter);
    // Starts or continues the search with up to budget iterations; *used the iterations run.
    void Update(int budget, int* used);

    NavMeshStatus GetStatus(uint32_t id) const { return id == m_RequestId ? m_Status : kNavMeshFailure; }
    int GetResultSize(uint32_t id) const { return id == m_RequestId ? m_ResultCount : 0; }
    // Copies at most max polygons and empties the slot; *stamp is the navmesh version the search
    // began at, 0 when it ran out of nodes.
    NavMeshStatus GetResult(uint32_t id, NavMeshPolyRef* buffer, int* count, Vector3f* endPos, uint32_t* stamp, int max);
    void Clear();
    // A running search whose navmesh changed under it.
    void MakeStale(uint32_t id);

    uint32_t GetRequestId() const { return m_RequestId; }

private:
    uint32_t m_RequestId = 0;
    Vector3f m_StartPos{0, 0, 0};
    Vector3f m_EndPos{0, 0, 0};
    NavMeshPolyRef m_StartRef = 0;
    NavMeshPolyRef m_EndRef = 0;
    dynamic_array<NavMeshPolyRef> m_Result = dynamic_array<NavMeshPolyRef>(kMemAI);
    int32_t m_ResultCount = 0;
    NavMeshStatus m_Status = 0;
    int32_t m_KeepAlive = 0;
    uint32_t m_Stamp = 0;
    QueryFilter m_Filter;
    uint32_t m_NextId = 1;
    int32_t m_Chunk = 32;
    NavMeshQuery* m_Query = nullptr;
    const NavMesh* m_NavMesh = nullptr;
};
} // namespace Tovan
