#pragma once
// The engine object behind a scriptable render pass's attachment description. Its load and store
// actions, format and targets belong to the scriptable pipeline's bindings, which keep them beside
// the object; the object itself stores nothing, so its serialized form is empty.
#include "Runtime/Objects/Object.h"

class RenderPassAttachment final : public Object
{
    DECLARE_OBJECT_CLASS(RenderPassAttachment, Object)
public:
    RenderPassAttachment(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
};
