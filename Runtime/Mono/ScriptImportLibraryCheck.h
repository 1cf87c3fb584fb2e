#pragma once
// The native libraries a script imports are searched for and opened by the scripting runtime
// itself, first in the importing assembly's folder; the engine's own fall-back (which checks a
// file before the loader maps it) only sees the names the runtime could not open. A damaged
// library there would be mapped unchecked and kill the process the moment the loader touches a
// page past the file's end. So when an assembly loads, before any of its code can run, the files
// the runtime would look for there are checked, and an import whose file is damaged is mapped to
// a target that cannot load: its calls throw DllNotFoundException instead. A sound file is mapped
// to itself through a descriptor kept open, so the library the runtime maps is the very file
// that was checked, whatever its path names by the time the import is first called.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// The files the runtime may open for the import `importName` of an assembly in `assemblyFolder`:
// the name as given, without a ".dll" ending and with a "lib" prefix, each as it is, with ".so",
// and as "lib<name>.so", in the assembly's folder, or beside an absolute name.
void ListScriptImportCandidates(const core::string& importName, const core::string& assemblyFolder, dynamic_array<core::string>& out);

// Checks, for every native import of `image`, the first candidate that exists; a damaged one is
// logged and its import refused, a sound one becomes the import's target. Runs from the
// runtime's assembly-load hook.
void CheckScriptImportLibraries(MonoImage* image);

// Registers the check with the runtime; before the first assembly loads.
void InstallScriptImportLibraryCheck();
