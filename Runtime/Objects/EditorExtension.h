#pragma once
// The empty base of game objects, components and named assets.
#include "Runtime/Objects/Object.h"

class EditorExtension : public Object
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(EditorExtension, Object)
public:
    EditorExtension(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
};
