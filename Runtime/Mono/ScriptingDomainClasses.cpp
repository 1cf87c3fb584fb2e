/*
 * Resolves managed classes and methods by name and keeps a table of core-library handles in step
 * with the scripting domain. Set-up runs the registered callbacks and then fills the table from
 * two name lists; clean-up runs its callbacks and then nulls every entry. The callback arrays are
 * file-wide and keep their registrations across domains, so one registration serves each reload.
 * The Find functions report a miss only as null, while the Get functions log it as well. Handles
 * must not be kept from one domain to the next.
 */
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include <cstring>
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

namespace
{
CallbackArray<> s_DomainSetupCallbacks;
CallbackArray<> s_DomainCleanupCallbacks;

// The test lets a caller register repeatedly while its function still runs once per pass.
void RegisterOnceIn(CallbackArray<>& array, ScriptingDomainCallback function)
{
    if (!array.Contains(function))
        array.Register(function);
}

// Each row carries its own slot index, so the row order need not follow the enum.
struct CommonClassName
{
    CommonScriptingClassIndex index;
    const char* nameSpace;
    const char* name;
};

// In the order the set-up looks them up.
const CommonClassName kCommonClassNames[] = {
    { kCommonIEnumerator, "System.Collections", "IEnumerator" },
    { kCommonSystemObject, "System", "Object" },
    { kCommonSystemType, "System", "Type" },
    { kCommonValueType, "System", "ValueType" },
    { kCommonAttribute, "System", "Attribute" },
    { kCommonString, "System", "String" },
    { kCommonInt32, "System", "Int32" },
    { kCommonSingle, "System", "Single" },
    { kCommonDouble, "System", "Double" },
    { kCommonSByte, "System", "SByte" },
    { kCommonByte, "System", "Byte" },
    { kCommonChar, "System", "Char" },
    { kCommonIntPtr, "System", "IntPtr" },
    { kCommonUInt16, "System", "UInt16" },
    { kCommonUInt32, "System", "UInt32" },
    { kCommonUInt64, "System", "UInt64" },
    { kCommonInt16, "System", "Int16" },
    { kCommonInt64, "System", "Int64" },
    { kCommonBoolean, "System", "Boolean" },
    { kCommonMulticastDelegate, "System", "MulticastDelegate" },
    { kCommonAttributeUsageAttribute, "System", "AttributeUsageAttribute" },
    { kCommonHashtable, "System.Collections", "Hashtable" },
    { kCommonArrayList, "System.Collections", "ArrayList" },
    { kCommonIList, "System.Collections", "IList" },
    { kCommonIDictionary, "System.Collections", "IDictionary" },
    { kCommonDateTime, "System", "DateTime" },
    { kCommonFixedBufferAttribute, "System.Runtime.CompilerServices", "FixedBufferAttribute" },
};

// The class is named again here because it may have no slot of its own, as with IDisposable.
struct CommonMethodName
{
    CommonScriptingClassIndex index;
    const char* nameSpace;
    const char* className;
    const char* method;
};

const CommonMethodName kCommonMethodNames[] = {
    { kCommonMoveNextMethod, "System.Collections", "IEnumerator", "MoveNext" },
    { kCommonGetCurrentMethod, "System.Collections", "IEnumerator", "get_Current" },
    { kCommonDisposeMethod, "System", "IDisposable", "Dispose" },
};

ScriptingClassPtr FindCorlibClass(const char* nameSpace, const char* name)
{
    return g_ScriptingRuntime.mono_class_from_name(g_ScriptingRuntime.mono_get_corlib(), nameSpace, name);
}

// Sees only the types nested directly in the outer class; deeper levels take one call each.
ScriptingClassPtr FindNestedClass(ScriptingClassPtr outer, const char* name)
{
    dynamic_array<ScriptingClassPtr> nested(kMemTempAlloc);
    GetScriptingClassNestedTypes(outer, nested);
    for (ScriptingClassPtr candidate : nested)
        if (strcmp(GetScriptingClassName(candidate), name) == 0)
            return candidate;
    return nullptr;
}
}

// The arrays are checked separately, so pairs are not kept together: registering (A, X) and then
// (A, Y) leaves one set-up function and two clean-up functions.
void RegisterScriptingDomainCallbacks(ScriptingDomainCallback setup, ScriptingDomainCallback cleanup)
{
    RegisterOnceIn(s_DomainSetupCallbacks, setup);
    RegisterOnceIn(s_DomainCleanupCallbacks, cleanup);
}

uint32_t GetScriptingDomainSetupCallbackCount()
{
    return s_DomainSetupCallbacks.GetCount();
}

uint32_t GetScriptingDomainCleanupCallbackCount()
{
    return s_DomainCleanupCallbacks.GetCount();
}

// For "Outer/Inner/Leaf", Outer is found in the assembly, then Inner among its nested types, then
// Leaf among Inner's. The namespace applies to the outermost class only, and a miss at one level
// ends the walk with null.
ScriptingClassPtr FindScriptingClass(const char* assembly, const char* nameSpace, const char* name)
{
    if (strchr(name, '/') == nullptr)
        return FindScriptingClassInAssembly(assembly, nameSpace, name);

    core::string path(name, kMemTempAlloc);
    size_t slash = path.find('/');
    core::string first = path.substr(0, slash);
    ScriptingClassPtr klass = FindScriptingClassInAssembly(assembly, nameSpace, first.c_str());
    size_t start = slash + 1;
    // A trailing "/" adds no segment; an empty one between two slashes matches nothing.
    while (klass != nullptr && start < path.size())
    {
        // In "Outer/Inner/Leaf" the first pass has start 6 and end 11, giving "Inner". The second
        // starts at 12, finds no slash and takes end 16, the length; start becomes 17 and the loop
        // ends.
        size_t end = path.find('/', start);
        if (end == core::string::npos)
            end = path.size();
        core::string segment = path.substr(start, end - start);
        klass = FindNestedClass(klass, segment.c_str());
        start = end + 1;
    }
    return klass;
}

ScriptingClassPtr GetScriptingClass(const char* assembly, const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = FindScriptingClass(assembly, nameSpace, name);
    if (klass == nullptr)
        ErrorStringFormat("Unable to find type [%s]%s.%s", assembly, nameSpace, name);
    return klass;
}

// A missing class and a missing method both come back as null, and the result does not tell them
// apart.
ScriptingMethodPtr FindScriptingMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    return FindScriptingMethodAnyArgs(FindScriptingClass(assembly, nameSpace, className), methodName);
}

ScriptingMethodPtr GetScriptingMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingMethodPtr method = FindScriptingMethod(assembly, nameSpace, className, methodName);
    if (method == nullptr)
        ErrorStringFormat("Unable to find method %s in [%s]%s.%s", methodName, assembly, nameSpace, className);
    return method;
}

// The class name is not split at "/", so a nested class can't be reached this way.
ScriptingMethodPtr FindScriptingMethodInAssembly(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    return FindScriptingMethodAnyArgs(FindScriptingClassInAssembly(assembly, nameSpace, className), methodName);
}

// The -1 accepts any parameter count. A null class gives null, so a failed class lookup can be
// passed straight in.
ScriptingMethodPtr FindScriptingMethodAnyArgs(ScriptingClassPtr klass, const char* methodName)
{
    return klass != nullptr ? FindScriptingMethodByName(klass, methodName, -1) : nullptr;
}

ScriptingMethodPtr FindScriptingMethodWithFlags(ScriptingClassPtr klass, const char* methodName, int32_t flags)
{
    for (ScriptingClassPtr current = klass; current != nullptr; current = GetScriptingClassParent(current))
    {
        ScriptingMethodPtr method = FindScriptingMethodByNameWithFlags(current, methodName, -1, flags);
        // Tested after the lookup, so the starting class is searched in either case; with the flag
        // set, its result is final even when null.
        if (method != nullptr || (flags & kSearchThisClassOnly) != 0)
            return method;
    }
    return nullptr;
}

// The nearest class that has the method wins. Starting at the stop class gives null without a
// search, and a null stop searches up to the root.
ScriptingMethodPtr FindScriptingMethodInHierarchy(const char* methodName, ScriptingClassPtr klass, ScriptingClassPtr stop)
{
    for (ScriptingClassPtr current = klass; current != nullptr && current != stop; current = GetScriptingClassParent(current))
        if (ScriptingMethodPtr method = FindScriptingMethodByNameWithFlags(current, methodName, -1, kSearchThisClassOnly))
            return method;
    return nullptr;
}

// Skips generic definitions and their instantiations. If Foo derives from Bar<int>, which derives
// from Base, then Foo gives Foo and Bar<int> gives Base. The limit is returned when reached, even
// if it is generic itself, and null when the bases run out.
ScriptingClassPtr GetFirstNonGenericScriptingClass(ScriptingClassPtr klass, ScriptingClassPtr limit)
{
    ScriptingClassPtr current = klass;
    while (current != nullptr && current != limit && (IsScriptingClassGeneric(current) || IsScriptingClassInflated(current)))
        current = GetScriptingClassParent(current);
    return current;
}

CommonScriptingClasses& GetCommonScriptingClasses()
{
    return GetMonoManager().GetCommonScriptingClasses();
}

void SetupScriptingDomainClasses(CommonScriptingClasses& table)
{
    // The table is filled only after this, so a set-up callback must not rely on it: after a
    // clean-up its entries are still null.
    s_DomainSetupCallbacks.Invoke();

    ScriptingClassPtr engineObject = GetCoreScriptingClasses().Class(kCoreObject);
    // The image is taken from the engine's base object class, so that class must be known by now,
    // or the entry is null.
    table.entries[kCommonCoreModuleImage] = engineObject != nullptr ? GetScriptingClassImage(engineObject) : nullptr;
    for (const CommonClassName& entry : kCommonClassNames)
    {
        ScriptingClassPtr klass = FindCorlibClass(entry.nameSpace, entry.name);
        if (klass == nullptr)
            ErrorStringFormat("Unable to find corlib type %s.%s", entry.nameSpace, entry.name);
        // A miss is stored as null too, so no handle from an earlier domain stays in the slot, and
        // the loop goes on to the next name.
        table.entries[entry.index] = klass;
    }
    for (const CommonMethodName& entry : kCommonMethodNames)
    {
        ScriptingMethodPtr method = FindScriptingMethodAnyArgs(FindCorlibClass(entry.nameSpace, entry.className), entry.method);
        if (method == nullptr)
            ErrorStringFormat("Unable to find method %s in corlib %s.%s", entry.method, entry.nameSpace, entry.className);
        table.entries[entry.index] = method;
    }
    table.entries[kCommonEnumClass] = g_ScriptingRuntime.mono_get_enum_class();
    // Reads the Single entry filled by the class loop above, so it has to come after it. The 1 is
    // the array rank, which makes this float[].
    ScriptingClassPtr single = table.Class(kCommonSingle);
    table.entries[kCommonFloatArray] = single != nullptr ? g_ScriptingRuntime.mono_array_class_get(single, 1) : nullptr;
}

void CleanupScriptingDomainClasses(CommonScriptingClasses& table)
{
    // Runs before the clearing, so the clean-up callbacks can still read this domain's handles
    // from the table.
    s_DomainCleanupCallbacks.Invoke();
    for (void*& entry : table.entries)
        entry = nullptr;
}
