#pragma once
// The error report for an object whose transfer consumed another number of bytes than the
// object table gives it. It names the culprit as precisely as it can: a script behaviour by its
// script, a built-in class by its name, anything else by its persistent type id.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

class Object;
struct RTTI;

// Logs one error (with the object's instance id as context); changes nothing. `type` may be
// null (no type record at all), `object` may be null. Runs on whichever thread reads.
void ReportSerializationSizeMismatch(const RTTI* type, int64_t expectedSize, int64_t readSize, Object* object);

// Set by the scripting bridge: the full class name (namespace + "." + name) of the script a
// script behaviour refers to, when that script is already loaded. It must look the script up
// the thread-safe way and never load anything; false when the script is unknown or not loaded.
typedef bool (*LoadedScriptClassNameFunction)(Object& behaviour, core::string& fullClassName);
void SetLoadedScriptClassNameFunction(LoadedScriptClassNameFunction function);
