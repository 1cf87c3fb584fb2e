/*
 * Resolves a fixed list of managed classes and methods into one table of raw pointers and carries
 * out the calls made through it. The first fetch builds the table and hands the build and release
 * functions to the scripting domain, so the table follows domain reloads. A typed call takes its
 * method from the table in Prepare, has its arguments added by the invoker template, and ends in
 * one of the Finish functions, which settles who reports an exception. The table pointer is a
 * plain static without a lock.
 */
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
CoreScriptingClasses* s_CoreScriptingClasses = nullptr;

const char* const kCoreModuleAssembly = "TovanEngine.CoreModule.dll";
const char* const kTilemapModuleAssembly = "TovanEngine.TilemapModule.dll";

// kCoreTile is the one entry looked up in the tilemap assembly; any other index goes to the core
// module.
const char* AssemblyOfEntry(int32_t index)
{
    return index == kCoreTile ? kTilemapModuleAssembly : kCoreModuleAssembly;
}

void* LookUpClass(int32_t index, const char* nameSpace, const char* className, bool required)
{
    const char* assembly = AssemblyOfEntry(index);
    return required ? GetScriptingClass(assembly, nameSpace, className) : FindScriptingClass(assembly, nameSpace, className);
}

void* LookUpMethod(int32_t index, const char* nameSpace, const char* className, const char* methodName, bool required)
{
    const char* assembly = AssemblyOfEntry(index);
    return required ? GetScriptingMethod(assembly, nameSpace, className, methodName)
                    : FindScriptingMethod(assembly, nameSpace, className, methodName);
}
}

CoreScriptingClasses& GetCoreScriptingClasses()
{
    if (s_CoreScriptingClasses == nullptr)
    {
        BuildCoreScriptingClasses();
        RegisterScriptingDomainCallbacks(BuildCoreScriptingClasses, ReleaseCoreScriptingClasses);
    }
    return *s_CoreScriptingClasses;
}

CoreScriptingClasses* GetCoreScriptingClassesIfBuilt()
{
    return s_CoreScriptingClasses;
}

void BuildCoreScriptingClasses()
{
    // Raw memory runs no constructor, so the entries are nulled by hand. An existing table is not
    // freed here: the release must have run first.
    CoreScriptingClasses* table = static_cast<CoreScriptingClasses*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(CoreScriptingClasses), 16));
    for (void*& entry : table->entries)
        entry = nullptr;
    // Set before the lookups: one that came back to GetCoreScriptingClasses would find this table,
    // partly filled, instead of starting a second build.
    s_CoreScriptingClasses = table;
#define TOVAN_CORE_CLASS_LOOKUP(index, identifier, nameSpace, className, required) \
    table->entries[index] = LookUpClass(index, nameSpace, className, required);
#define TOVAN_CORE_METHOD_LOOKUP(index, identifier, nameSpace, className, methodName, required) \
    table->entries[index] = LookUpMethod(index, nameSpace, className, methodName, required);
    TOVAN_CORE_SCRIPTING_CLASSES(TOVAN_CORE_CLASS_LOOKUP, TOVAN_CORE_METHOD_LOOKUP)
#undef TOVAN_CORE_CLASS_LOOKUP
#undef TOVAN_CORE_METHOD_LOOKUP
}

void ReleaseCoreScriptingClasses()
{
    if (s_CoreScriptingClasses != nullptr)
        TOVAN_FREE(kMemScriptManager, s_CoreScriptingClasses);
    // With the pointer null, the next GetCoreScriptingClasses builds afresh instead of handing out
    // freed memory.
    s_CoreScriptingClasses = nullptr;
}

void CoreScriptingClasses::InitializeSynchronizationContext()
{
    CoreSynchronizationContextInitialize::Invoke();
}

void PostprocessStacktrace(const char* text, core::string& out)
{
    CoreScriptingClasses& classes = GetCoreScriptingClasses();
    ScriptingMethodPtr method = classes.Method(kCorePostprocessStacktrace);
    if (GetMonoManagerPtr() == nullptr || method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    // This call bypasses the Finish functions, which derive the flag from the exception slot, so
    // it is set here.
    invocation.logExceptions = false;
    invocation.Arguments().AddString(text);
    invocation.Arguments().AddBoolean(true);
    out = invocation.InvokeString();
}

namespace core_invoker_detail
{
// On false the invoker adds no arguments and returns a value-initialized result, such as 0 for an
// integer entry or false for a boolean one.
bool Prepare(CoreScriptingClassIndex entry, ScriptingObjectPtr target, ScriptingInvocation& invocation)
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().Method(entry);
    // Only the optional entries may be missing; the others are attempted and refused by the
    // invocation's own check.
    if (method == nullptr && (entry == kCoreAppendDiagnosticSwitchToList || entry == kCoreCreateEnumInfoFromNativeEnum))
        return false;
    invocation.method = method;
    invocation.target = target;
    return true;
}

ScriptingObjectPtr Finish(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    invocation.logExceptions = exception == nullptr;
    return invocation.InvokeChecked(exception);
}

bool FinishBool(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    invocation.logExceptions = exception == nullptr;
    return invocation.InvokeBool(exception);
}

int32_t FinishInt(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    invocation.logExceptions = exception == nullptr;
    return invocation.InvokeInt(exception);
}

core::string FinishString(ScriptingInvocation& invocation, ScriptingExceptionPtr* exception)
{
    invocation.logExceptions = exception == nullptr;
    return invocation.InvokeString(exception);
}
}
