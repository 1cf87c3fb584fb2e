/*
 * Turns a script class into a text key of assembly, namespace and class name, and finds the class
 * again from such a key. Formatting and splitting must stay mirror images, because the lookup
 * reads keys in the form the formatter writes. The remaining functions turn instance IDs into
 * managed objects during a transfer, with a separate path for threaded ones.
 */
#include "Runtime/Mono/ScriptClassKey.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Transfer/TransferFlags.h"

void GetScriptClassKeyParts(ScriptingClassPtr klass, core::string& assembly, core::string& nameSpace, core::string& className)
{
    ScriptingClassPtr outermost = klass;
    // Metadata records no namespace for a nested class, so it is read from the outermost enclosing
    // one.
    while (ScriptingClassPtr outer = GetScriptingClassNestingType(outermost))
        outermost = outer;
    assembly = GetScriptingClassImageName(klass);
    nameSpace = GetScriptingClassNamespace(outermost);
    className.clear();
    GetNestedClassName(klass, className);
}

core::string MakeScriptClassKey(ScriptingClassPtr klass)
{
    core::string assembly, nameSpace, className;
    GetScriptClassKeyParts(klass, assembly, nameSpace, className);
    return FormatScriptClassKey(assembly, nameSpace, className);
}

core::string FormatScriptClassKey(const core::string& assembly, const core::string& nameSpace, const core::string& className)
{
    return FormatString("%s:%s:%s", assembly.c_str(), nameSpace.c_str(), className.c_str());
}

// "Game:UI:Menu" fills all three outputs; "Game::Menu" and the short form "Game:Menu" both give an
// empty namespace. Any other number of parts sets the assembly alone and leaves the other two
// outputs as they were.
void SplitScriptClassKey(const core::string& key, core::string& assembly, core::string& nameSpace, core::string& className)
{
    dynamic_array<core::string> parts(kMemTempAlloc);
    size_t start = 0;
    for (;;)
    {
        size_t colon = key.find(':', start);
        parts.push_back(core::string(key, start, colon == core::string::npos ? core::string::npos : colon - start));
        if (colon == core::string::npos)
            break;
        start = colon + 1;
    }
    assembly = parts[0];
    if (parts.size() == 2)
    {
        nameSpace.clear();
        className = parts[1];
    }
    else if (parts.size() == 3)
    {
        nameSpace = parts[1];
        className = parts[2];
    }
}

ScriptingClassPtr FindScriptClassByKey(const core::string& key)
{
    if (key.empty())
        return nullptr;
    core::string assembly, nameSpace, className;
    SplitScriptClassKey(key, assembly, nameSpace, className);
    // Keys hold the assembly without its extension, while the lookup takes a file name.
    assembly += ".dll";
    return FindScriptingClassInAssembly(assembly.c_str(), nameSpace.c_str(), className.c_str());
}

ScriptingObjectPtr InstanceIDToScriptingObjectForTransfer(InstanceID id, uint32_t transferFlags)
{
    if ((transferFlags & kThreadedSerialization) == 0)
        return InstanceIDToScriptingObject(id);
    if (id == kInstanceIDNone)
        return nullptr;
    // Held over both the search and the wrapper call, which makes them one step for other users of
    // this lock.
    LockObjectCreation();
    Object* object = FindObjectInIdMap(id);
    if (object != nullptr)
    {
        // Recursive mutex: the binding takes it again.
        ScriptingObjectPtr managed = GetScriptingWrapper(object);
        UnlockObjectCreation();
        return managed;
    }
    // Released first, so the fallback lookup does not run under the lock taken above.
    UnlockObjectCreation();
    return GetScriptingWrapper(InstanceIDToObjectForTransfer(id, true));
}

ScriptingObjectPtr InstanceIDToScriptingObjectForTransfer(InstanceID id, Object*, void*, uint32_t transferFlags)
{
    return InstanceIDToScriptingObjectForTransfer(id, transferFlags);
}
