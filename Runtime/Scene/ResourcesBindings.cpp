// Script entries of Resources. Paths match the table's lower-case keys with "\" read as "/". A
// match is the entry's object when its managed class is the requested one (or derives from it),
// or else, for a game object, its first component of that class.
#include "Runtime/Scene/ResourcesBindings.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Scene/AsyncOperationBindings.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Scene/ProceduralMaterials.h"
#include "Runtime/Scene/LoadObjectsOperation.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/UnloadUnusedAssetsOperation.h"

namespace resources_bindings
{
// Only the separators change, so "UI\Icons" becomes "UI/Icons"; letter case is left as the script
// wrote it.
core::string ResourcePath(ScriptingStringPtr path)
{
    ScriptingStringArgumentText text(path);
    core::string result(text.c_str(), text.size());
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

// A null class on either side matches nothing. The last argument of 0 tells Mono not to consider
// interfaces, so asking for an interface type finds no match here.
bool IsClassOrDerived(ScriptingClassPtr klass, ScriptingClassPtr requested)
{
    if (klass == nullptr || requested == nullptr)
        return false;
    return klass == requested
        || g_ScriptingRuntime.mono_class_is_subclass_of(reinterpret_cast<MonoClass*>(klass), reinterpret_cast<MonoClass*>(requested), 0) != 0;
}

// The managed object an entry gives for the requested class, or null; loads the entry's object
// and its dependencies when needed.
ScriptingObjectPtr MatchEntry(InstanceID id, ScriptingSystemTypeObjectPtr type, ScriptingClassPtr requested)
{
    if (id == kInstanceIDNone)
        return nullptr;
    // Dependencies first (scripts before the rest), so that the object awakes with them.
    GetResourceManager().PreloadDependencies(id);
    Object* object = DereferenceInstanceID(id);
    if (object == nullptr)
        return nullptr;
    // The match is made on the managed class, so an object without a wrapper cannot match.
    ScriptingObjectPtr managed = GetScriptingWrapper(object);
    if (managed == nullptr)
        return nullptr;
    // The object itself is tried before its components: a request for GameObject, or for a base
    // class of it, gives the game object and never reaches the component search.
    if (IsClassOrDerived(GetScriptingObjectClass(managed), requested))
        return managed;
    if (GameObject* go = object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr)
        return FindComponentFastPath(*go, type);
    return nullptr;
}

// What was loaded shows its generated procedural textures when the call returns.
static void WaitForProceduralTextures()
{
    GetProceduralMaterials().WaitForAll();
}

// Goes through the entries that share the path until one gives the requested class, then waits for
// procedural textures, even when nothing matched.
ScriptingObjectPtr Resources_Load(ScriptingStringPtr path, ScriptingSystemTypeObjectPtr systemType)
{
    RaiseNullReferenceIfNull(systemType);
    ScriptingObjectPtr result = nullptr;
    {
        ScriptingClassPtr requested = GetScriptingClassFromSystemType(systemType);
        ResourceManager::Range range = GetResourceManager().GetPathRange(ResourcePath(path));
        // Several entries can share one path. With a texture and a mesh under the same key, a
        // request for the mesh passes over the texture, which MatchEntry has loaded all the same.
        // The order of the table decides between two matches.
        for (auto it = range.first; it != range.second && result == nullptr; ++it)
            result = MatchEntry(it->second.GetInstanceID(), systemType, requested);
    }
    WaitForProceduralTextures();
    return result;
}

// Walks the whole table in two passes: the first loads and matches the entries in the folder, the
// second fills an array whose size is then known. No match gives an empty array, not null.
ScriptingArrayPtr Resources_LoadAll(ScriptingStringPtr path, ScriptingSystemTypeObjectPtr systemType)
{
    // Both arguments are checked before any string or array is built, so a raised exception leaves
    // no native memory behind.
    if (path == nullptr)
        RaiseArgumentException("Input path is null.");
    RaiseNullReferenceIfNull(systemType);
    ScriptingArrayPtr array = nullptr;
    {
        ScriptingClassPtr requested = GetScriptingClassFromSystemType(systemType);
        core::string folder = ResourcePath(path);
        // Holds ids rather than managed pointers, because later entries still load objects and the
        // result array is allocated after them; the wrappers are looked up again when the array is
        // filled.
        dynamic_array<InstanceID> found(kMemTempAlloc);
        ResourceManager::Range range = GetResourceManager().GetAllRange();
        for (auto it = range.first; it != range.second; ++it)
        {
            // The folder test comes first, since MatchEntry loads whatever it is given.
            if (!IsResourcePathInFolder(it->first, folder))
                continue;
            // The id stored is that of the match, which for a game object may be one of its
            // components and not the entry's own object.
            if (ScriptingObjectPtr match = MatchEntry(it->second.GetInstanceID(), systemType, requested))
                found.push_back(GetInstanceIDFromScriptingObject(match));
        }
        // The elements are typed as the engine's base object, whatever class was requested, so the
        // caller has to convert them.
        array = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreObject), sizeof(void*), int32_t(found.size()));
        for (size_t i = 0; i < found.size(); ++i)
            SetScriptingArrayObjectElement(array, int32_t(i), GetScriptingWrapper(DereferenceInstanceID(found[i])));
    }
    WaitForProceduralTextures();
    return array;
}

// One operation loads the entries of the path (every entry for an empty path) with their
// dependencies on the preload thread. The type is not the engine's concern here.
ScriptingObjectPtr Resources_LoadAsyncInternal(ScriptingStringPtr path, ScriptingSystemTypeObjectPtr)
{
    LoadObjectsOperation* operation = nullptr;
    {
        core::string key = ResourcePath(path);
        ResourceManager& resources = GetResourceManager();
        // The empty key is tested apart because it stands for the whole table here, not for an
        // entry with an empty path.
        ResourceManager::Range range = key.empty() ? resources.GetAllRange() : resources.GetPathRange(key);
        operation = TOVAN_NEW(LoadObjectsOperation, kMemDefault)(kMemDefault);
        // The ids are written straight into the operation's own list, which must be complete
        // before AddToQueue: from then on the preload thread may be reading it.
        dynamic_array<InstanceID>& ids = operation->GetIdsToLoad();
        for (auto it = range.first; it != range.second; ++it)
        {
            InstanceID id = it->second.GetInstanceID();
            if (id == kInstanceIDNone)
                continue;
            // Every entry adds to the same list, so one operation covers them all. An unknown path
            // leaves the list empty, and the operation is queued all the same, so the script still
            // gets a request to wait on.
            resources.CollectDependencies(id, ids);
        }
        GetPreloadManager().AddToQueue(operation);
    }
    return WrapOperationForScript(operation, kCoreResourceRequest);
}

ScriptingObjectPtr Resources_UnloadUnusedAssets()
{
    return WrapOperationForScript(CreateUnloadUnusedAssetsOperation(false), kCoreAsyncOperation);
}

ScriptingObjectPtr Resources_GetBuiltinResource(ScriptingSystemTypeObjectPtr systemType, ScriptingStringPtr path)
{
    // The type is checked before the path, so a call with both wrong reports the type.
    RaiseNullReferenceIfNull(systemType);
    if (GetScriptingStringLength(path) == 0)
        RaiseArgumentException("Invalid path");
    ScriptingObjectPtr result = nullptr;
    {
        // A managed class with no engine type behind it gives null, without a lookup or an
        // exception.
        const RTTI* type = GetEngineTypeForScriptingClass(GetScriptingClassFromSystemType(systemType));
        ScriptingStringArgumentText text(path);
        if (type != nullptr)
            result = GetScriptingWrapper(GetBuiltinResourceManager().GetResource(type, core::string(text.c_str(), text.size())));
    }
    return result;
}

// Adjacent literals join, so the name "Load" registers as "TovanEngine.Resources::Load".
#define RESOURCES_CALL(name, function) { "TovanEngine.Resources::" name, reinterpret_cast<const void*>(function) }
// The pair of nulls ends the table: registration is given no count, so the pair must stay last.
const InternalCallEntry kResourcesCalls[] = {
    RESOURCES_CALL("Load", Resources_Load),
    RESOURCES_CALL("LoadAll", Resources_LoadAll),
    RESOURCES_CALL("LoadAsyncInternal", Resources_LoadAsyncInternal),
    RESOURCES_CALL("UnloadUnusedAssets", Resources_UnloadUnusedAssets),
    RESOURCES_CALL("GetBuiltinResource", Resources_GetBuiltinResource),
    { nullptr, nullptr },
};
#undef RESOURCES_CALL
}

void RegisterResourcesBindings()
{
    RegisterInternalCallBlock(resources_bindings::kResourcesCalls);
}
