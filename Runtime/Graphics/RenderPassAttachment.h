#pragma once
// The engine object behind a scriptable render pass's attachment description: load and store
// actions, format, the load/store and resolve targets, and the clear values. Scripts read and
// write the fields directly; nothing is serialized.
#include <cstdint>
#include "Runtime/Objects/Object.h"

// A render target in the attachment's 40-byte form. type: 2 the back-buffer colour, 3 the
// back-buffer depth, -2 a surface given by pointer, -3 a temporary render texture by property
// name, 0 none.
struct RenderPassTargetIdentifier
{
    int32_t type;
    int32_t nameID;
    int32_t instanceID;
    int32_t spare;
    void* surface;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
    int32_t spare2;
};
static_assert(sizeof(RenderPassTargetIdentifier) == 40, "script layout");

class RenderPassAttachment final : public Object
{
    DECLARE_OBJECT_CLASS(RenderPassAttachment, Object)
public:
    RenderPassAttachment(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

    int32_t m_LoadAction = 0;
    int32_t m_StoreAction = 0;
    int32_t m_Format = 0;
    RenderPassTargetIdentifier m_LoadStoreTarget = {};
    RenderPassTargetIdentifier m_ResolveTarget = {};
    float m_ClearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_ClearDepth = 1.0f;
    uint32_t m_ClearStencil = 0;
};
