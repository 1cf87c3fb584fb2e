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
// Drops one reference taken by the calls above; null is nothing.
void ReleaseNodeMaterialData(SharedMaterialData* data);
