#pragma once
// Culling the renderer scene's node lists in jobs: per non-empty list a set of range jobs that
// run the culling filters over their own slice of the list's output, and a combine step that
// closes the slices up; with occlusion, the occlusion query split into one or six slice jobs.
//
// Threads: everything here runs on job workers (and the thread that waits), reading the context and the scene while the main
// thread keeps them unchanged. Range jobs write disjoint slices; only combine steps move data.
#include <cstdint>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCullingFilters.h"
#include "Runtime/Jobs/JobFenceList.h"

struct SceneCullingJobContext;

// One node list: nodes with their bounds at the same index.
struct SceneCullingList
{
    const SceneNode* nodes = nullptr;
    const AABB* bounds = nullptr;
    uint32_t count = 0;
};

// Called by each range job after its filters, with the range's ascending visible indices.
typedef void (*CustomCullCallback)(void* userData, const SceneCullingJobContext& context, int32_t listKind, CullingIndexList& visible);

// The input of one scene cull; read-only while its jobs run.
struct SceneCullingJobContext
{
    SceneCullingParameters parameters;
    SceneCullingList lists[kCullSourceRangeCount];
    CustomCullCallback customCull = nullptr;
    void* customCullData = nullptr;
    // Runs the occlusion query as one job whatever the worker count.
    bool singleJobOcclusion = false;
    // The scene's occlusion data; null without occlusion.
    void* occlusionData = nullptr;
    // Whether this cull uses occlusion, as decided before any job ran. Scheduling reads this, never
    // the results' flag, which the occlusion jobs may be clearing at the same time.
    bool useOcclusion = false;
};

// The number of lists with at least one node.
int32_t CountNonEmptyCullingLists(const SceneCullingJobContext& context);
// Schedules the range jobs of every non-empty list after `dependsOn` and answers the fence of
// the combined work. The results' visible lists must have room for their list's count. With
// occlusion, pass the occlusion fence: the jobs read the results' occlusion flag, which a failed
// slice clears.
JobFence ScheduleSceneCullingJobs(JobFenceList& fences, const JobFence& dependsOn, const SceneCullingJobContext& context, SceneCullingBlock& results);
// The same cull without occlusion, finished on return: this thread culls ranges of every list,
// with a job for each worker it asks to join (one per kSceneCullingNodesPerWorker nodes), and
// closes the lists up itself. The visible lists and
// the custom cull's calls are the ones the scheduled jobs give.
void CullSceneListsAndWait(const SceneCullingJobContext& context, SceneCullingBlock& results);

// Runs run(userData, item) for every item below count, on this thread and on a job for each of up
// to maxWorkers workers (at most count - 1), each thread claiming one item at a time; returns when
// all are done. This thread spins up to waitSpins pauses for the items workers still hold before
// it waits on their jobs.
typedef void (*ClaimedItemFunc)(void* userData, int32_t item);
void RunClaimedItems(ClaimedItemFunc run, void* userData, int32_t count, uint32_t maxWorkers, int32_t waitSpins);
// One slice job with fewer than 3 workers or when the context asks for it, else six. A failed
// slice turns the results' occlusion flag off for this cull.
JobFence ScheduleOcclusionCullingJobs(const SceneCullingJobContext& context, SceneCullingBlock& results);

// At most this many range jobs per list; at least this many nodes per range job.
const int32_t kSceneCullingMaxRanges = 16;
const int32_t kSceneCullingNodesPerJob = 256;
// A cull without occlusion asks one worker to join for each this many nodes: waking a worker costs
// the culling thread about as much as culling two hundred nodes, and in a busy frame the woken
// worker starts late (with a thousand nodes, this thread had culled nearly all of them first).
const int32_t kSceneCullingNodesPerWorker = 4096;
const int32_t kOcclusionSliceJobs = 6;
