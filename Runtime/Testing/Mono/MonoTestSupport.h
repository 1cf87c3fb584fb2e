#pragma once
// Helpers for tests that start the scripting runtime. The runtime starts once per process, so
// those tests run their bodies in child processes (RunInChild) and report through the exit code
// and what the child printed.
#include <cstdio>
#include <string>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// The data folder the build assembles (runtime, configuration, core library, engine and test
// assemblies); null when the build could not make it (no runtime installed).
const char* MonoTestDataFolder();
std::string MonoTestDataPath(const char* relative);

// Why the scripting tests cannot run in this process, or null when they can. `fault` is set when
// the run itself is at fault: started by hand without the variable the test command sets, which
// must fail and say what to set, where a skip would pass the whole suite unseen. A build that could
// not make the runtime, or a flavour it cannot run in, is no fault of the run: those tests skip.
const char* ScriptingRuntimeUnavailable(bool& fault);

#define SKIP_WITHOUT_SCRIPTING_RUNTIME() \
    do { \
        bool fault_ = false; \
        if (const char* why_ = ScriptingRuntimeUnavailable(fault_)) \
        { \
            if (fault_) \
                GTEST_FAIL() << why_; \
            GTEST_SKIP() << why_; \
        } \
    } while (0)

// Inside a child: a failed check prints itself and ends the body with status 1.
#define CHILD_CHECK(condition) \
    do { if (!(condition)) { printf("check failed: %s (line %d)\n", #condition, __LINE__); fflush(stdout); return 1; } } while (0)

// Points the data folder at the test data, sets the version and loads the runtime from the
// data folder's runtime directory. True when the root domain exists.
bool StartTestScriptingRuntime(int version);
// Loads an assembly of the data folder's "Managed" into the root domain.
ScriptingImagePtr LoadTestAssembly(const char* fileName);
ScriptingClassPtr FindTestClass(ScriptingImagePtr image, const char* nameSpace, const char* name);
// Invokes a static method; exception answers whether it threw.
ScriptingObjectPtr InvokeStaticMethod(ScriptingClassPtr klass, const char* method, void** arguments, bool* threw = nullptr);

class MonoManager;

// In a child: the object model, the file system with its current directory at `folder`, the
// runtime, and a MonoManager naming the given assemblies (not yet reloaded).
MonoManager* StartTestMonoManager(const char* folder, const char* const* assemblyNames, int count);
// The same in the test data folder, naming the engine assemblies given in the first engine slots,
// assemblies that do not exist in the remaining ones, and the user assemblies after them (from
// kFirstUserAssemblyIndex on), as a player's script domain lays them out.
MonoManager* StartTestMonoManagerWithUserAssemblies(const char* const* engineAssemblies, int engineCount,
    const char* const* userAssemblies, int userCount);
// The engine's three assemblies from the test data folder, reloaded; null when that failed.
MonoManager* StartReloadedEngineDomain();
