#pragma once
// What the animation module's script calls share: the receiver check, string arguments and the
// name hash of the String forms. A receiver check raises, and raising unwinds past native frames
// without running destructors, so every call checks its receiver while it holds nothing that
// needs freeing (converted strings live in scopes that have closed by then).
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace animationscript
{
// The engine object behind a receiver; a null receiver, one without engine object or one of
// another kind raises a NullReferenceException with an empty message.
template<class T>
T& Receiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<T>())
        RaiseNullException();
    return static_cast<T&>(*object);
}

// The engine object of an argument when it is a T; null for null, unbound or other kinds.
template<class T>
T* ObjectArgument(ScriptingObjectPtr value)
{
    Object* object = GetEngineObjectFromScriptingObject(value);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

inline ScriptingStringPtr EngineStringToScripting(const core::string& text)
{
    return CreateScriptingStringWithLength(text.c_str(), int32_t(text.size()));
}

// The Animator's name hash of a managed string; 0 for null.
int32_t HashOfScriptingString(ScriptingStringPtr name);
}
