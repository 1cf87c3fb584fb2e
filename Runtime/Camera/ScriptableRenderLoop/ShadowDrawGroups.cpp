#include "Runtime/Camera/ScriptableRenderLoop/ShadowDrawGroups.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderLoopCommands.h"

void FormShadowDrawGroups(const DrawShadowsSettings* records, int32_t count, dynamic_array<ShadowDrawGroup>& out)
{
    out.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        const bool continues = !out.empty() && records[out.back().first].lightIndex == records[i].lightIndex
                               && out.back().count < kMaxShadowGroupCommands;
        if (continues)
            ++out.back().count;
        else
            out.push_back(ShadowDrawGroup{i, 1});
    }
}

ShadowDrawJob* PrepareDrawShadowsJob(const DrawShadowsSettings&, int32_t, JobBatch&)
{
    return nullptr;
}

void FinishShadowCasterNodes(ShadowDrawJob&) {}
void ScheduleShadowCasterCollection(ShadowDrawJob&, JobBatch&) {}
void RenderShadowCasters(ShadowDrawJob&, uint32_t) {}
void ReleaseShadowDrawJob(ShadowDrawJob&) {}
