#pragma once
// The material side of node filling: a renderer's material ids become the materials' shared data,
// one reference each, and their custom queues.
#include <cstdint>
#include "Runtime/Camera/RenderNodeFill.h"

class SharedMaterialData;

// The default material's shared data with one reference taken (null while there is none).
SharedMaterialData* AcquireDefaultNodeMaterialData();
// Main thread: finds or loads the material, building its shared data when needed.
MaterialAcquireResult AcquireNodeMaterialData(int32_t materialInstanceID, RenderNodeMaterial& out);
// Any thread: the instance-id map only; shared data only when built and current.
MaterialAcquireResult TryAcquireNodeMaterialDataThreaded(int32_t materialInstanceID, RenderNodeMaterial& out);

// A job fill's material look-ups. Renderers in a row mostly name the same material, so the last
// material found is kept: a look-up of the same id again takes the kept entry without the
// instance-id map, and the references taken so are added to its shared data's count in one step,
// when another id is looked up and at Flush. Only for fills during render preparation, when no
// material can change and nothing decides anything from the counts; the material's own reference
// keeps the shared data alive until the flush.
struct NodeMaterialRun
{
    int32_t materialInstanceID = 0;
    RenderNodeMaterial entry = {nullptr, -1};
    int32_t count = 0;

    // Adds the references taken since the last look-up through the map.
    void Flush();
};
// As the form above, through the run.
MaterialAcquireResult TryAcquireNodeMaterialDataThreaded(int32_t materialInstanceID, RenderNodeMaterial& out, NodeMaterialRun& run);
// Drops `count` references taken by the calls above in one step; null is nothing.
void ReleaseNodeMaterialData(SharedMaterialData* data, int32_t count = 1);
