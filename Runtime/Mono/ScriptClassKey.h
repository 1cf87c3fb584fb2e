#pragma once
// The text that names a script class across domains, "Assembly:Namespace:Class" (two parts mean
// the empty namespace), and the lookup by which script data turns an instance id into a managed
// object, also off the main thread.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/ObjectDefines.h"

class Object;

core::string MakeScriptClassKey(ScriptingClassPtr klass);
core::string FormatScriptClassKey(const core::string& assembly, const core::string& nameSpace, const core::string& className);
void GetScriptClassKeyParts(ScriptingClassPtr klass, core::string& assembly, core::string& nameSpace, core::string& className);
// Other part counts than two and three leave the namespace and class name as they were.
void SplitScriptClassKey(const core::string& key, core::string& assembly, core::string& nameSpace, core::string& className);
// Top-level classes only; an empty key answers null without asking the runtime.
ScriptingClassPtr FindScriptClassByKey(const core::string& key);

// With the threaded-serialization flag the id map is read under the object mutex and loading is
// left to the persistent manager's own locking.
ScriptingObjectPtr InstanceIDToScriptingObjectForTransfer(InstanceID id, uint32_t transferFlags);
ScriptingObjectPtr InstanceIDToScriptingObjectForTransfer(InstanceID id, Object* object, void* unused, uint32_t transferFlags);
