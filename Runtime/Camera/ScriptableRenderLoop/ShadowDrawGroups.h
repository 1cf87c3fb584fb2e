#pragma once
// DrawShadows commands are prepared per group: a run of consecutive shadow records (whatever other
// commands lie between them) naming the same visible light. Each command of a group renders with
// the split mask of its position in the group, so a group holds at most 32 commands: a longer run
// for one light starts a new group after every 32.
#include <cstdint>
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

// The preparation of one group's shadow casters. The caster drawing is not part of this library
// yet: every group answers null, and its commands draw nothing.
struct ShadowDrawJob;
ShadowDrawJob* PrepareDrawShadowsJob(const DrawShadowsSettings& first, int32_t count, JobBatch& batch);
void FinishShadowCasterNodes(ShadowDrawJob& job);
void ScheduleShadowCasterCollection(ShadowDrawJob& job, JobBatch& batch);
void RenderShadowCasters(ShadowDrawJob& job, uint32_t splitMask);
void ReleaseShadowDrawJob(ShadowDrawJob& job);
