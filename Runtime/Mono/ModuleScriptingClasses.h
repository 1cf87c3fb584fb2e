#pragma once
// A module's table of managed classes and methods, looked up once per scripting domain: built on
// first use, freed before each domain unload and rebuilt after each load. Fill finds the entries in
// a cleared table; entries the assembly lacks stay null.
// Threads: main thread.
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"

template<class Classes, void (*Fill)(Classes& classes)>
struct ModuleScriptingClasses
{
    static void Build()
    {
        Classes* classes = static_cast<Classes*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(Classes), 16));
        *classes = Classes{};
        s_Classes = classes;
        Fill(*classes);
    }
    static void Release()
    {
        if (s_Classes)
            TOVAN_FREE(kMemScriptManager, s_Classes);
        s_Classes = nullptr;
    }
    // Never null: builds the table (and registers its domain callbacks) when there is none.
    static Classes& Get()
    {
        if (!s_Classes)
        {
            Build();
            RegisterScriptingDomainCallbacks(&Build, &Release);
        }
        return *s_Classes;
    }
    // Null between a domain unload and the next use.
    static Classes* GetIfBuilt() { return s_Classes; }

private:
    static inline Classes* s_Classes = nullptr;
};

// Whether a scripting domain holds the assembly, so that the module's managed objects can be made.
bool IsScriptAssemblyLoaded(const char* assembly);
