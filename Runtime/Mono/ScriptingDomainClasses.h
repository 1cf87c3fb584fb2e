#pragma once
// Managed classes and methods by name, and the two callback arrays through which caches of such
// handles follow domain reloads: a set-up function that looks them up again once a domain has
// its assemblies, and a clean-up function that forgets them before the domain goes away. Every
// handle is valid only for the domain it was found in.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

typedef void (*ScriptingDomainCallback)();

// Adds each function to its array unless it is there already; a full array refuses it.
void RegisterScriptingDomainCallbacks(ScriptingDomainCallback setup, ScriptingDomainCallback cleanup);
uint32_t GetScriptingDomainSetupCallbackCount();
uint32_t GetScriptingDomainCleanupCallbackCount();

// Nested classes are named by their outer and inner names joined with "/".
ScriptingClassPtr FindScriptingClass(const char* assembly, const char* nameSpace, const char* name);
// As FindScriptingClass; a miss is logged.
ScriptingClassPtr GetScriptingClass(const char* assembly, const char* nameSpace, const char* name);
// Any parameter count, in the class and its bases.
ScriptingMethodPtr FindScriptingMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
ScriptingMethodPtr GetScriptingMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
// Top-level classes only.
ScriptingMethodPtr FindScriptingMethodInAssembly(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
ScriptingMethodPtr FindScriptingMethodAnyArgs(ScriptingClassPtr klass, const char* methodName);
ScriptingMethodPtr FindScriptingMethodWithFlags(ScriptingClassPtr klass, const char* methodName, int32_t flags);
// The class and its bases up to, not including, the stop class.
ScriptingMethodPtr FindScriptingMethodInHierarchy(const char* methodName, ScriptingClassPtr klass, ScriptingClassPtr stop);
ScriptingClassPtr GetFirstNonGenericScriptingClass(ScriptingClassPtr klass, ScriptingClassPtr limit);

// The core-library classes and methods every part of the bridge uses, refilled after each domain
// set-up and cleared before each tear-down.
enum CommonScriptingClassIndex : int32_t
{
    kCommonCoreModuleImage = 0,
    kCommonEnumClass,
    kCommonIEnumerator,
    kCommonSystemObject,
    kCommonSystemType,
    kCommonValueType,
    kCommonAttribute,
    kCommonFixedBufferAttribute,
    kCommonIntPtr,
    kCommonUInt16,
    kCommonUInt32,
    kCommonUInt64,
    kCommonInt16,
    kCommonInt32,
    kCommonInt64,
    kCommonBoolean,
    kCommonMulticastDelegate,
    kCommonAttributeUsageAttribute,
    kCommonHashtable,
    kCommonArrayList,
    kCommonDateTime,
    kCommonIDictionary,
    kCommonIList,
    kCommonSByte,
    kCommonByte,
    kCommonChar,
    kCommonString,
    kCommonSingle,
    kCommonFloatArray,
    kCommonDouble,
    kCommonMoveNextMethod,
    kCommonGetCurrentMethod,
    kCommonDisposeMethod,
    kCommonScriptingClassEntries,
};

// The entries are classes, methods or an image; read them through these views.
struct CommonScriptingClasses
{
    void* entries[kCommonScriptingClassEntries];

    ScriptingClassPtr Class(CommonScriptingClassIndex index) const { return static_cast<ScriptingClassPtr>(entries[index]); }
    ScriptingMethodPtr Method(CommonScriptingClassIndex index) const { return static_cast<ScriptingMethodPtr>(entries[index]); }
    ScriptingImagePtr Image() const { return static_cast<ScriptingImagePtr>(entries[kCommonCoreModuleImage]); }
};

// The MonoManager's table; the manager must exist.
CommonScriptingClasses& GetCommonScriptingClasses();
void SetupScriptingDomainClasses(CommonScriptingClasses& table);
void CleanupScriptingDomainClasses(CommonScriptingClasses& table);
