#pragma once
// The game's scripting runtime started as the player starts it, for the bare reference programs
// the sample game is timed against.
#include <dlfcn.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace bare
{
using SetDirsFunction = void (*)(const char*, const char*);
using SetPathsFunction = void (*)(const char*);
using ConfigParseFunction = void (*)(const char*);
using JitInitFunction = void* (*)(const char*, const char*);

// Starts the runtime as the player does: its library loaded into the global scope, the assembly
// and configuration folders of the data folder, the configuration read, the root domain made.
// Answers the library's handle and the root domain in `domain`, or null (the reason printed).
inline void* StartScriptingRuntime(const std::string& data, void** domain = nullptr)
{
    const std::string library = data + "/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so";
    void* runtime = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (runtime == nullptr)
    {
        fprintf(stderr, "cannot load the scripting runtime %s: %s\n", library.c_str(), dlerror());
        return nullptr;
    }
    auto setDirs = reinterpret_cast<SetDirsFunction>(dlsym(runtime, "mono_set_dirs"));
    auto setPaths = reinterpret_cast<SetPathsFunction>(dlsym(runtime, "mono_set_assemblies_path_null_separated"));
    auto configParse = reinterpret_cast<ConfigParseFunction>(dlsym(runtime, "mono_config_parse"));
    auto jitInit = reinterpret_cast<JitInitFunction>(dlsym(runtime, "mono_jit_init_version"));
    if (setDirs == nullptr || setPaths == nullptr || configParse == nullptr || jitInit == nullptr)
    {
        fprintf(stderr, "the scripting runtime %s lacks its start-up functions\n", library.c_str());
        return nullptr;
    }
    const std::string managed = data + "/Managed";
    setDirs(managed.c_str(), (data + "/MonoBleedingEdge/etc").c_str());
    // One folder, ended by two nulls.
    setPaths((managed + std::string(2, '\0')).c_str());
    configParse(nullptr);
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
    // The player's collector settings as well: the same runtime, started the same way.
    const unsigned processors = std::thread::hardware_concurrency();
    setenv("GC_MARKERS", std::to_string(processors == 0 ? 1u : std::min(processors, 4u)).c_str(), 0);
    void* root = jitInit("Root Domain", "v4.0.30319");
    if (root == nullptr)
    {
        fprintf(stderr, "the scripting runtime did not start\n");
        return nullptr;
    }
    if (domain != nullptr)
        *domain = root;
    return runtime;
}
} // namespace bare
