#pragma once
// The crowd of navmesh agents, owned by the navmesh manager: created with the first navmesh and
// bound to every navmesh made after it. Until its simulation is built it holds the settings it
// is given and answers success.
#include "Modules/AI/NavMesh/NavMesh.h"

namespace Tovan
{
class NavMeshHeightSampler;

class CrowdManager
{
public:
    // capacity: agents and obstacles the crowd makes room for at first.
    bool Init(int capacity)
    {
        m_Capacity = capacity;
        return true;
    }
    bool AttachNavMesh(const NavMesh* navMesh, NavMeshHeightSampler* heightSampler, int maxNodes)
    {
        m_NavMesh = navMesh;
        m_HeightSampler = heightSampler;
        m_MaxNodes = maxNodes;
        return true;
    }
    void SetAvoidancePredictionTime(float t) { m_AvoidancePredictionTime = t; }
    void SetPathfindingIterationsPerFrame(int n) { m_PathfindingIterationsPerFrame = n; }
    void SetAreaCost(int area, float cost)
    {
        if (area >= 0 && area < kNavMeshMaxAreas)
            m_AreaCosts[area] = cost;
    }

    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    int GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }
    const NavMesh* GetNavMesh() const { return m_NavMesh; }

private:
    const NavMesh* m_NavMesh = nullptr;
    NavMeshHeightSampler* m_HeightSampler = nullptr;
    int m_Capacity = 0;
    int m_MaxNodes = 0;
    float m_AvoidancePredictionTime = 2.0f;
    int m_PathfindingIterationsPerFrame = 100;
    float m_AreaCosts[kNavMeshMaxAreas] = {1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};
} // namespace Tovan
