#pragma once
// The default per-pass record that renderer types hand to the renderer update manager: the
// renderer scene and a renderer count, which the manager fills in before use.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

struct RendererScene;
class Object;

struct alignas(16) RendererJobData
{
    RendererScene* scene;
    uint32_t rendererCount;   // all bits set until the manager stores its count
};
static_assert(sizeof(RendererJobData) == 16, "one 16-byte record");

// The default "prepare" callbacks of a renderer type (the renderer is not used).
RendererJobData* CreateRendererJobData(RendererScene* scene, MemLabelIdentifier label);
RendererJobData* CreateRendererJobData(RendererScene* scene, Object* renderer, MemLabelIdentifier label);
void InitRendererJobData(RendererJobData& data, RendererScene* scene);
// The default "finish" callback: frees the record under the label it was created with.
void FreeRendererJobData(RendererJobData* data, MemLabelIdentifier label);
