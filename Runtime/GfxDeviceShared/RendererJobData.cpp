/*
 * Creates, initialises and frees the default job record; both creation overloads end in
 * InitRendererJobData.
 */
#include "Runtime/GfxDeviceShared/RendererJobData.h"
#include "Runtime/Memory/MemoryMacros.h"

RendererJobData* CreateRendererJobData(RendererScene* scene, MemLabelIdentifier label)
{
    RendererJobData* data = TOVAN_NEW(RendererJobData, label);
    InitRendererJobData(*data, scene);
    return data;
}

RendererJobData* CreateRendererJobData(RendererScene* scene, Object*, MemLabelIdentifier label)
{
    return CreateRendererJobData(scene, label);
}

// Writes both fields, so it also prepares a record whose storage the caller supplies or reuses.
void InitRendererJobData(RendererJobData& data, RendererScene* scene)
{
    data.scene = scene;
    data.rendererCount = UINT32_MAX;
}

void FreeRendererJobData(RendererJobData* data, MemLabelIdentifier label)
{
    TOVAN_DELETE(data, label);
}
