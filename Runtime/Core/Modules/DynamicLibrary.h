#pragma once
// Libraries loaded at run time instead of linked (the scripting runtime, the VR client). Loads go
// through a process-wide cache from path to handle, so loading one path twice gives one handle.
// Main thread only: the cache has no lock.
#include <cstddef>
#include "Runtime/Core/Containers/String.h"

// Loads with immediate binding and local symbols; null when the library does not load (nothing
// is logged: the caller knows what the library was for).
void* LoadDynamicLibrary(const char* path);
// As above; global makes the library's symbols available to libraries loaded later.
void* LoadDynamicLibrary(const char* path, bool global);
// A handle only when the process has already loaded the library; never loads it.
void* GetLoadedDynamicLibrary(const char* path);

// The symbol's address, or null with the error "Could not load symbol <name> : <loader text>".
void* LoadDynamicLibrarySymbol(void* handle, const char* name);
// Loads the library and looks one symbol up; null when either fails.
void* LoadDynamicLibraryAndSymbol(const char* path, const char* name);

struct DynamicLibrarySymbol
{
    const char* name;   // a null name ends the list early
    void** address;     // receives the symbol's address, or null
};
// Fills the symbols in order and stops at the first missing one (storing null into it and
// leaving the rest untouched). True when every symbol was found.
bool LoadDynamicLibrarySymbols(const char* path, const DynamicLibrarySymbol* symbols, size_t count);
template<size_t N>
bool LoadDynamicLibrarySymbols(const char* path, const DynamicLibrarySymbol (&symbols)[N])
{
    return LoadDynamicLibrarySymbols(path, symbols, N);
}

// Closes a handle this cache handed out and forgets it; other handles are left alone.
void UnloadDynamicLibrary(void* handle);
void UnloadDynamicLibraryByPath(const char* path);

// name + ".so", even when the name already ends in ".so".
core::string AppendSharedLibraryExtension(const core::string& name);
