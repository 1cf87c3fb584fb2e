#pragma once
// The native Mesh behind a script receiver. Raising a script exception unwinds past native frames
// without running destructors, so callers raise before they own anything.
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

inline Mesh& MeshReceiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<Mesh>())
        RaiseNullException();
    return static_cast<Mesh&>(*object);
}
