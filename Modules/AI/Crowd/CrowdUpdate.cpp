// One frame of the crowd: the order of its steps, and the job groups its passes run as.
#include <algorithm>
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Runtime/Jobs/JobSystem.h"

namespace Tovan
{
namespace
{
constexpr int kAgentsPerJob = 10;
constexpr int kJobsPerThread = 4;
} // namespace

int PlanCrowdJobs(int activeCount, int workerCount, CrowdJobRun* runs)
{
    int jobs = 1;
    if (workerCount + 1 > 1)
    {
        const int k = (activeCount - 1) / kAgentsPerJob + 1;
        jobs = k <= 0 ? 1 : std::min({k, kCrowdMaxJobs, kJobsPerThread * (workerCount + 1)});
    }
    int begin = 0;
    for (int i = 0; i < jobs; ++i)
    {
        // Later jobs take the larger share.
        const int count = (activeCount - begin) / (jobs - i);
        runs[i] = CrowdJobRun{begin, count};
        begin += count;
    }
    return jobs;
}

// The shared context every job of one pass receives; job i runs m_JobRuns[i] with query i.
struct CrowdPassJob
{
    CrowdManager* crowd;
    void (CrowdManager::*pass)(int job, const CrowdJobRun& run);

    static void Run(void* userData, uint32_t index)
    {
        CrowdPassJob* job = static_cast<CrowdPassJob*>(userData);
        (job->crowd->*job->pass)(int(index), job->crowd->m_JobRuns[index]);
    }
};

void CrowdManager::RunPass(void (CrowdManager::*pass)(int job, const CrowdJobRun& run), int jobCount)
{
    if (jobCount <= 1 || !JobSystemExists())
    {
        for (int i = 0; i < jobCount; ++i)
            (this->*pass)(i, m_JobRuns[i]);
        return;
    }
    CrowdPassJob job{this, pass};
    JobFence fence;
    ScheduleJobForEach(fence, &CrowdPassJob::Run, &job, uint32_t(jobCount));
    SyncJobFence(fence);
}

void CrowdManager::RebuildActiveAgents()
{
    m_ActiveAgentCount = 0;
    m_OccupiedLinks.clear();
    for (int i = 0; i < m_AgentCapacity; ++i)
    {
        if (!m_Agents[i].IsActive())
            continue;
        m_ActiveAgents[m_ActiveAgentCount++] = i;
        if (m_Traversals[i].linkRef != 0)
            m_OccupiedLinks.push_back(m_Traversals[i].linkRef);
    }
    std::sort(m_OccupiedLinks.begin(), m_OccupiedLinks.end());
    m_OccupiedLinks.erase(std::unique(m_OccupiedLinks.begin(), m_OccupiedLinks.end()), m_OccupiedLinks.end());
}

void CrowdManager::RebuildActiveObstacles()
{
    m_ActiveObstacleCount = 0;
    for (int i = 0; i < m_ObstacleCapacity; ++i)
        if (m_Obstacles[i].shape != kCrowdObstacleFree)
            m_ActiveObstacles[m_ActiveObstacleCount++] = i;
}

void CrowdManager::Update(float dt)
{
    RebuildActiveAgents();
    // Without Init and AttachNavMesh there is no grid, no avoidance workspace and no query.
    const bool ready = m_NavMesh != nullptr && m_CrowdQuery != nullptr && m_Grid != nullptr && m_Avoidance.size() == size_t(kCrowdMaxJobs);
    if (m_ActiveAgentCount == 0 || !ready)
        return;
    RebuildActiveObstacles();
    m_Dt = dt;
    m_JobCount = PlanCrowdJobs(m_ActiveAgentCount, int(GetJobWorkerCount()), m_JobRuns);

    RunPass(&CrowdManager::PassCheckPaths, m_JobCount);
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        CrowdAgent& agent = m_Agents[m_ActiveAgents[i]];
        if ((agent.flags & kCrowdAgentReplanRequested) == 0)
            continue;
        RequestMoveTarget(HandleOf(m_ActiveAgents[i]), agent.requestedTarget);
        agent.flags &= uint8_t(~kCrowdAgentReplanRequested);
    }
    ProcessMoveRequests();
    OptimizeTopologyOfOneAgent(dt);
    UpdateProximityGrid();
    RunPass(&CrowdManager::PassNeighbours, m_JobCount);
    // Arrival moves an agent onto its target during steering; separation reads the neighbours'
    // positions only once every agent has steered, for the same reason as avoidance below.
    RunPass(&CrowdManager::PassSteering, m_JobCount);
    RunPass(&CrowdManager::PassSeparation, m_JobCount);
    // Avoidance of every agent reads its neighbours before any of them moves, so the result is
    // the same whichever job integrates them.
    RunPass(&CrowdManager::PassAvoidance, m_JobCount);
    RunPass(&CrowdManager::PassIntegrate, m_JobCount);
    ResolveCollisions();
    RunPass(&CrowdManager::PassSurface, m_JobCount);
    TriggerOffMeshLinks(dt);
    TraverseOffMeshLinks(dt);
    RunPass(&CrowdManager::PassObservedVelocity, m_JobCount);
}
} // namespace Tovan
