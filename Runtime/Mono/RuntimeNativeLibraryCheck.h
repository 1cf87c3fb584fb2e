#pragma once
// The class library reaches its native halves ("System.Native": number formatting, files,
// sockets; "MonoPosixHelper": compression; the authentication and TLS libraries) through library
// mappings in the runtime's configuration. A mapping whose library is missing would surface only as
// an exception inside some script's ToString or stream; this check says so once, at start-up.
#include "Runtime/Core/Containers/String.h"

// The target that the configuration file's text maps `dll` to, with the runtime's library-folder
// variable expanded against `libraryFolder`; empty when there is no such mapping.
core::string FindRuntimeLibraryMapping(const core::string& configText, const char* dll, const core::string& libraryFolder);

// Logs one error for each of the class library's native libraries that the configuration under
// `configDirectory` maps to a file that does not exist. The assembly folder locates the runtime's library folder.
void CheckRuntimeNativeLibraries(const core::string& configDirectory, const core::string& assemblyDirectory);
