#pragma once
// DrawShadows commands are prepared per group: a run of consecutive shadow records (whatever other
// commands lie between them) naming the same visible light. Each command of a group renders with
// the split mask of its position in the group, so a group holds at most 32 commands: a longer run
// for one light starts a new group after every 32.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterKeys.h"
#include "Runtime/Core/Containers/DynamicArray.h"

struct DrawShadowsSettings;
class JobBatch;

const int32_t kMaxShadowGroupCommands = 32;

struct ShadowDrawGroup
{
    int32_t first;
    int32_t count;
};

void FormShadowDrawGroups(const DrawShadowsSettings* records, int32_t count, dynamic_array<ShadowDrawGroup>& out);

// One group's shadow casters: its casters' render nodes are prepared once, their parts and items
// collected once (with a split mask per part, from every command's split), and each command then
// sorts and draws the casters of its split. Main thread, inside Submit, in this order.
struct ShadowDrawJob;
// Null, and an error, without cull results, for a light index that names no shadow casting visible
// light, or without visible casters. A split whose plane count cannot be read is logged and draws
// nothing.
ShadowDrawJob* PrepareDrawShadowsJob(const DrawShadowsSettings& first, int32_t count, JobBatch& batch);
void FinishShadowCasterNodes(ShadowDrawJob& job);
void ScheduleShadowCasterCollection(ShadowDrawJob& job, JobBatch& batch);
// Sorts the casters of the split (after the collection) and draws them as device render jobs.
void RenderShadowCasters(ShadowDrawJob& job, uint32_t splitMask);
// Drops Submit's reference; the last one frees the job.
void ReleaseShadowDrawJob(ShadowDrawJob& job);

// What a job holds after its collection, for inspection.
class RenderNodeQueue;
struct ShadowCasterItem;
struct ShadowCasterPart;
int32_t GetShadowDrawJobPartCount(ShadowDrawJob& job);
const ShadowCasterPart* GetShadowDrawJobParts(ShadowDrawJob& job);
const ShadowCasterItem* GetShadowDrawJobItems(ShadowDrawJob& job);
const RenderNodeQueue* GetShadowDrawJobNodes(ShadowDrawJob& job);
// The keys a split would draw, in draw order: part index and item index of each.
void CollectShadowCasterKeysForSplit(ShadowDrawJob& job, uint32_t splitMask, dynamic_array<ShadowCasterKey>& out);
