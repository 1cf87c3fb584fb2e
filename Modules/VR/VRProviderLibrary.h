#pragma once
// Native VR providers and the client libraries they load are game code the data folder ships:
// they are opened only from the data folder's "Plugins" tree, never through the system's search
// (working directory, LD_LIBRARY_PATH). The path opened is logged.
#include "Runtime/Core/Containers/String.h"

// Opens and registers lib<name>.so from the plug-ins folder; null with a logged error when the
// name resolves to no file there or the file does not open.
void* LoadVRProviderLibrary(const char* name);
