#pragma once
// Where GL entry points come from. The engine libraries never link a GL library: the window layer
// (or a test) installs a loader at start, and the wrapper resolves every entry point through it.
// Set before the first device is created, on the main thread; read on the device thread.
#include <cstdint>

typedef void* (*GLProcAddressFunction)(const char* name);
typedef void* (*GLCurrentContextFunction)();

// Either may be null: names then resolve to null and there is no current context.
void SetGLLoader(GLProcAddressFunction getProcAddress, GLCurrentContextFunction getCurrentContext);

// The entry point of that name for the current context, null when the name is unknown.
void* GetGLProcAddress(const char* name);
// The window layer's current GL context, null when none.
void* GetCurrentGLContext();

// The context handle that means "no context". Handles of GL objects that are not shared between
// contexts carry the context they were made in; this value never equals a real one.
const uint64_t NoContextMarker = 0xdeaddeaddeaddeadull;

// The current context as a handle, NoContextMarker when there is none.
uint64_t GetCurrentContextGLES();
