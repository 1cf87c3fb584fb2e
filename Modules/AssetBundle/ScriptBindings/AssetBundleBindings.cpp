// Script calls of the asset bundles. A bundle or manifest argument that is null or destroyed
// raises the null exception; a request whose native pointer is null raises NullReferenceException
// "GetRef". Raising unwinds past native frames without running destructors: every check runs
// before anything is allocated or converted.
#include "Modules/AssetBundle/ScriptBindings/AssetBundleBindings.h"
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleLoadAssetOperation.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetBundleManifest.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/Loading/AssetBundleCreateRequests.h"
#include "Modules/AssetBundle/ScriptBindings/ScriptTypeFilter.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManagedStream.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/AsyncOperationBindings.h"
#include "Runtime/Scene/PreloadManager.h"

namespace
{
// Gives the native bundle behind a script object. The type test is what makes the cast below
// valid, and an object of another type raises the same exception as a null one.
AssetBundle& BundleOrRaise(ScriptingObjectPtr self)
{
    Object* object = self != nullptr ? GetEngineObjectFromScriptingObject(self) : nullptr;
    if (object == nullptr || !object->Is<AssetBundle>())
        RaiseNullException();
    return *static_cast<AssetBundle*>(object);
}

AssetBundleManifest& ManifestOrRaise(ScriptingObjectPtr self)
{
    Object* object = self != nullptr ? GetEngineObjectFromScriptingObject(self) : nullptr;
    if (object == nullptr || !object->Is<AssetBundleManifest>())
        RaiseNullException();
    return *static_cast<AssetBundleManifest*>(object);
}

template<class Operation>
Operation& OperationOrRaise(ScriptingObjectPtr self)
{
    // The cached pointer is taken as AsyncOperation first, and dynamic_cast then finds the wanted
    // class from there. A request of another kind gives null and so raises like a missing one.
    Operation* operation = self != nullptr ? dynamic_cast<Operation*>(static_cast<AsyncOperation*>(GetScriptingObjectCachedPtr(self))) : nullptr;
    if (operation == nullptr)
        RaiseNullReferenceException("GetRef");
    return *operation;
}

// For the calls that load assets: a bundle of streamed scenes raises here, before the caller has
// converted a name or made a filter.
AssetBundle& LoadableBundleOrRaise(ScriptingObjectPtr self)
{
    AssetBundle& bundle = BundleOrRaise(self);
    if (bundle.IsStreamedSceneAssetBundle())
        RaiseInvalidOperationException("This method cannot be used on a streamed scene AssetBundle.");
    return bundle;
}

// No names give an array of length 0, not null, so scripts can loop over the result without a
// test.
ScriptingArrayPtr StringArray(const dynamic_array<core::string>& names)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), sizeof(void*), int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        SetScriptingArrayStringElement(array, int32_t(i), CreateScriptingString(names[i].c_str()));
    return array;
}

// Elements keep the order of the native list. The caller names the element class, because the
// array's script type cannot be told from an empty list.
template<class T>
ScriptingArrayPtr ObjectArray(const dynamic_array<T*>& objects, ScriptingClassPtr elementClass)
{
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, sizeof(void*), int32_t(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i)
        SetScriptingArrayObjectElement(array, int32_t(i), GetScriptingWrapper(objects[i]));
    return array;
}

ScriptingObjectPtr BundleWrapper(InstanceID id)
{
    // Id 0 means that no bundle was made. Another id may no longer lead to an object, so the
    // lookup and the type are both tested, and either failure gives null.
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->Is<AssetBundle>() ? GetScriptingWrapper(object) : nullptr;
}

// The sync loads: run on this thread, then the caller's reference goes.
ScriptingObjectPtr TakeSyncResult(AssetBundleLoadOperation* operation)
{
    // The id is read before Release, because dropping the reference may free the operation. The
    // wrapper is looked up from the id alone.
    const InstanceID id = operation->GetAssetBundleInstanceID();
    operation->Release();
    return BundleWrapper(id);
}

// A script's stream, read by each reader the stream load makes; the handle keeps the stream alive
// while the load lives.
class ScriptStreamSource final : public ManagedStreamSource
{
public:
    explicit ScriptStreamSource(ScriptingObjectPtr stream) { m_Stream.AcquireStrong(stream); }
    ManagedStream* CreateReader(MemLabelIdentifier label) override
    {
        // The target is fetched anew for each reader. With no target the answer is null and no
        // reader is made.
        ScriptingObjectPtr stream = static_cast<ScriptingObjectPtr>(m_Stream.GetTarget());
        return stream != nullptr ? CreateScriptingManagedStream(label, stream) : nullptr;
    }
    void Release() override
    {
        // The handle is released by hand before the object is deleted; until then it keeps the
        // script stream from being collected. The label must match the one NewStreamLoad allocates
        // with.
        m_Stream.Release();
        TOVAN_DELETE(this, kMemFile);
    }

private:
    ScriptingGCHandle m_Stream;
};

// Shared by the sync and async file loads, which differ only in the label they pass and the start
// call they make. A null path becomes an empty string, so it is the load that deals with it, not
// an exception here.
AssetBundleLoadFromFileOperation* NewFileLoad(MemLabelIdentifier label, ScriptingStringPtr path, uint32_t crc, uint64_t offset)
{
    AssetBundleLoadFromFileOperation* operation = TOVAN_NEW(AssetBundleLoadFromFileOperation, label)(label);
    operation->SetPath(path != nullptr ? ScriptingStringToUtf8(path) : core::string(kMemString));
    // The CRC and offset are set before the caller starts the load, since an async load may read
    // them from another thread at once.
    operation->m_ExpectedCRC = crc;
    operation->m_Offset = offset;
    return operation;
}

AssetBundleLoadFromManagedStreamOperation* NewStreamLoad(MemLabelIdentifier label, ScriptingObjectPtr stream, uint32_t crc, uint32_t bufferSize)
{
    // The source pins the script stream and is handed to the operation; nothing here releases it.
    // Callers must have ruled out a null stream before this point.
    ScriptStreamSource* source = TOVAN_NEW(ScriptStreamSource, kMemFile)(stream);
    AssetBundleLoadFromManagedStreamOperation* operation = TOVAN_NEW(AssetBundleLoadFromManagedStreamOperation, label)(label, source);
    operation->m_ExpectedCRC = crc;
    operation->m_ReadBufferSize = bufferSize;
    return operation;
}

// ---- AssetBundle ------------------------------------------------------------------------------

ScriptingObjectPtr AssetBundle_Obsolete(ScriptingObjectPtr, ScriptingStringPtr, ScriptingSystemTypeObjectPtr) { return nullptr; }
// Answers null whatever it is given. The bundle is not checked, so a destroyed one does not raise
// here, unlike in the calls below.
ScriptingObjectPtr AssetBundle_LoadAll(ScriptingObjectPtr, ScriptingSystemTypeObjectPtr) { return nullptr; }

ScriptingObjectPtr AssetBundle_get_mainAsset(ScriptingObjectPtr self) { return GetScriptingWrapper(BundleOrRaise(self).GetMainAsset()); }
bool AssetBundle_get_isStreamedSceneAssetBundle(ScriptingObjectPtr self) { return BundleOrRaise(self).IsStreamedSceneAssetBundle(); }

bool AssetBundle_Contains(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    core::string key = name != nullptr ? ScriptingStringToUtf8(name) : core::string(kMemString);
    // Lower-cases the name before the lookup, so "Textures/Hero.PNG" is searched as
    // "textures/hero.png".
    for (char& c : key)
        c = ToLowerAscii(c);
    const AssetBundle::Range range = BundleOrRaise(self).GetPathRange(key);
    // The range holds the entries found for the name; equal ends mean that there are none.
    return range.first != range.second;
}

ScriptingArrayPtr AssetBundle_GetAllAssetNames(ScriptingObjectPtr self)
{
    // Names are gathered in a native list first, because the script array needs its length when it
    // is created.
    dynamic_array<core::string> names(kMemTempAlloc);
    BundleOrRaise(self).GetAllAssetNames(names);
    return StringArray(names);
}

ScriptingArrayPtr AssetBundle_GetAllScenePaths(ScriptingObjectPtr self)
{
    dynamic_array<core::string> paths(kMemTempAlloc);
    BundleOrRaise(self).GetAllScenePaths(paths);
    return StringArray(paths);
}

// A null name answers null, as an unknown name does.
ScriptingObjectPtr AssetBundle_LoadAsset_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingSystemTypeObjectPtr type)
{
    // The bundle is checked before the arguments, so a destroyed or streamed scene bundle raises
    // even when the name is null.
    AssetBundle& bundle = LoadableBundleOrRaise(self);
    if (name == nullptr || type == nullptr)
        return nullptr;
    // The filter can live on the stack because the load ends within this call; LoadAssetAsync
    // needs one on the heap.
    const ScriptTypeFilter filter(type);
    return GetScriptingWrapper(bundle.LoadAsset(ScriptingStringToUtf8(name), filter));
}

ScriptingArrayPtr AssetBundle_LoadAssetWithSubAssets_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingSystemTypeObjectPtr type)
{
    AssetBundle& bundle = LoadableBundleOrRaise(self);
    dynamic_array<Object*> assets(kMemTempAlloc);
    // A null name or type skips the load and leaves the list empty, so the script gets an empty
    // array where LoadAsset_Internal would answer null.
    if (name != nullptr && type != nullptr)
    {
        const ScriptTypeFilter filter(type);
        bundle.LoadAssetWithSubAssets(ScriptingStringToUtf8(name), filter, assets);
    }
    return ObjectArray(assets, GetCoreScriptingClasses().Class(kCoreObject));
}

// Common body of the two async asset loads, which differ only in withSubAssets. A null name
// becomes an empty one and still yields a request, where the sync call returns null at once.
ScriptingObjectPtr LoadAssetAsync(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingSystemTypeObjectPtr type, bool withSubAssets)
{
    AssetBundle& bundle = LoadableBundleOrRaise(self);
    const core::string assetName = name != nullptr ? ScriptingStringToUtf8(name) : core::string(kMemString);
    // Allocated on the heap because the operation goes on using the filter after this call
    // returns; the pointer is handed over and not freed here.
    AssetTypeFilter* filter = TOVAN_NEW(ScriptTypeFilter, kMemFile)(type);
    // The bundle is passed by instance id and name, not by pointer, since a script may unload it
    // before the request is finished.
    return WrapOperationForScript(CreateLoadAssetOperation(bundle.GetInstanceID(), bundle.GetAssetBundleNameString(), assetName, filter, withSubAssets), kCoreAssetBundleRequest);
}

ScriptingObjectPtr AssetBundle_LoadAssetAsync_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingSystemTypeObjectPtr type)
{
    return LoadAssetAsync(self, name, type, false);
}

ScriptingObjectPtr AssetBundle_LoadAssetWithSubAssetsAsync_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingSystemTypeObjectPtr type)
{
    return LoadAssetAsync(self, name, type, true);
}

void AssetBundle_Unload(ScriptingObjectPtr self, bool unloadAllLoadedObjects) { UnloadAssetBundle(BundleOrRaise(self), unloadAllLoadedObjects); }

// Starts the load and hands the script a request for it. Unlike the sync version, it does not wait
// and does not give up the creator's reference here.
ScriptingObjectPtr AssetBundle_LoadFromFileAsync(ScriptingStringPtr path, uint32_t crc, uint64_t offset)
{
    AssetBundleLoadFromFileOperation* operation = NewFileLoad(kMemDefault, path, crc, offset);
    operation->LoadAsync();
    return WrapOperationForScript(operation, kCoreAssetBundleCreateRequest);
}

ScriptingObjectPtr AssetBundle_LoadFromFile(ScriptingStringPtr path, uint32_t crc, uint64_t offset)
{
    AssetBundleLoadFromFileOperation* operation = NewFileLoad(kMemTempAlloc, path, crc, offset);
    // The load has run to its end when this returns, so the bundle's id, or 0 after a failure, is
    // ready for TakeSyncResult. That also explains the temporary label: the creator's reference
    // goes within this same call.
    operation->LoadSync();
    return TakeSyncResult(operation);
}

ScriptingObjectPtr AssetBundle_LoadFromMemoryAsync(ScriptingArrayPtr bytes, uint32_t crc)
{
    // A null array gives a null request without raising, and nothing has been allocated by then.
    if (bytes == nullptr)
        return nullptr;
    AssetBundleMemoryLoadOperation* operation = TOVAN_NEW(AssetBundleMemoryLoadOperation, kMemDefault)(kMemDefault);
    operation->m_ExpectedCRC = crc;
    // The element size is 1, so the pointer is to the first byte and the array length is the byte
    // count: an array of 4096 elements is passed as 4096 bytes.
    operation->LoadAsync(GetScriptingArrayElementPtr(bytes, 0, 1), uint64_t(GetScriptingArrayLength(bytes)));
    return WrapOperationForScript(operation, kCoreAssetBundleCreateRequest);
}

ScriptingObjectPtr AssetBundle_LoadFromMemory(ScriptingArrayPtr bytes, uint32_t crc)
{
    if (bytes == nullptr)
        return nullptr;
    AssetBundleMemoryLoadOperation* operation = TOVAN_NEW(AssetBundleMemoryLoadOperation, kMemTempAlloc)(kMemTempAlloc);
    operation->m_ExpectedCRC = crc;
    // The operation is given the script array's own bytes, not a copy made here; the array is this
    // call's argument and the load ends before the call does.
    operation->LoadSync(GetScriptingArrayElementPtr(bytes, 0, 1), uint64_t(GetScriptingArrayLength(bytes)));
    return TakeSyncResult(operation);
}

ScriptingObjectPtr AssetBundle_LoadFromStreamAsyncInternal(ScriptingObjectPtr stream, uint32_t crc, uint32_t bufferSize)
{
    // Must stay ahead of NewStreamLoad: raising skips destructors, so a later check would leave
    // the stream handle and the operation behind.
    RaiseNullReferenceIfNull(stream);
    AssetBundleLoadFromManagedStreamOperation* operation = NewStreamLoad(kMemDefault, stream, crc, bufferSize);
    operation->LoadAsync();
    // Bound like the other loads, so that the request's completion reaches the script too.
    return WrapOperationForScript(operation, kCoreAssetBundleCreateRequest);
}

ScriptingObjectPtr AssetBundle_LoadFromStreamInternal(ScriptingObjectPtr stream, uint32_t crc, uint32_t bufferSize)
{
    RaiseNullReferenceIfNull(stream);
    AssetBundleLoadFromManagedStreamOperation* operation = NewStreamLoad(kMemTempAlloc, stream, crc, bufferSize);
    // Reads the stream to its end or to a failure on the calling thread; a failed load then shows
    // as a null bundle, not as an exception.
    operation->LoadSync();
    return TakeSyncResult(operation);
}

void AssetBundle_UnloadAllAssetBundles(bool unloadAllObjects) { UnloadAllAssetBundles(unloadAllObjects); }

ScriptingArrayPtr AssetBundle_GetAllLoadedAssetBundles_Internal()
{
    dynamic_array<AssetBundleManager::LoadedBundle> loaded(kMemTempAlloc);
    // Without a manager the list stays empty and the script gets an array of length 0.
    if (AssetBundleManager* manager = GetAssetBundleManager())
        manager->GetLoadedAssetBundles(loaded);
    dynamic_array<AssetBundle*> bundles(kMemTempAlloc);
    for (const AssetBundleManager::LoadedBundle& entry : loaded)
        bundles.push_back(entry.bundle);
    // The elements are typed as AssetBundle, not as the general object class that the asset arrays
    // use.
    return ObjectArray(bundles, GetScriptingClassForType(AssetBundle::GetTypeStatic()));
}

// ---- Requests ---------------------------------------------------------------------------------

ScriptingObjectPtr AssetBundleRequest_get_asset(ScriptingObjectPtr self)
{
    return GetScriptingWrapper(OperationOrRaise<AssetBundleLoadAssetOperation>(self).GetAsset());
}

ScriptingArrayPtr AssetBundleRequest_get_allAssets(ScriptingObjectPtr self)
{
    // The request is checked before the list is made. A request that is not an asset load, such as
    // one that creates a bundle, raises here.
    AssetBundleLoadAssetOperation& operation = OperationOrRaise<AssetBundleLoadAssetOperation>(self);
    dynamic_array<Object*> assets(kMemTempAlloc);
    operation.GetAllAssets(assets);
    return ObjectArray(assets, GetCoreScriptingClasses().Class(kCoreObject));
}

// Reading the bundle completes the load in this call.
ScriptingObjectPtr AssetBundleCreateRequest_get_assetBundle(ScriptingObjectPtr self)
{
    AssetBundleLoadOperation& operation = OperationOrRaise<AssetBundleLoadOperation>(self);
    // Runs the preload work on this thread until the operation is done, so the script blocks here.
    // IsDone also turns true on a recorded failure, which ends the loop; the id is then 0 and the
    // answer null. A finished load skips the loop.
    while (!operation.IsDone())
        GetPreloadManager().UpdatePreloading();
    return BundleWrapper(operation.GetAssetBundleInstanceID());
}

void AssetBundleCreateRequest_DisableCompatibilityChecks(ScriptingObjectPtr self)
{
    // Takes effect only if the script sets it before the load reaches its main-thread steps, where
    // the checks run; changing it later alters nothing for a bundle already built.
    OperationOrRaise<AssetBundleLoadOperation>(self).m_CompatibilityChecks = false;
}

// ---- AssetBundleManifest ----------------------------------------------------------------------

core::string NameArgument(ScriptingStringPtr name) { return name != nullptr ? ScriptingStringToUtf8(name) : core::string(kMemString); }

// The manifest calls share one pattern: check the manifest, let it fill a native list, then turn
// that list into a script array, which is empty when nothing matched.
ScriptingArrayPtr AssetBundleManifest_GetAllAssetBundles(ScriptingObjectPtr self)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    ManifestOrRaise(self).GetAllAssetBundles(names);
    return StringArray(names);
}

ScriptingArrayPtr AssetBundleManifest_GetAllAssetBundlesWithVariant(ScriptingObjectPtr self)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    ManifestOrRaise(self).GetAllAssetBundlesWithVariant(names);
    return StringArray(names);
}

void AssetBundleManifest_INTERNAL_CALL_GetAssetBundleHash(ScriptingObjectPtr self, ScriptingStringPtr name, Hash128* hash)
{
    AssetBundleManifest& manifest = ManifestOrRaise(self);
    // Both pointers are checked before NameArgument allocates its string, which an exception would
    // leave behind. The result goes out through the pointer, not as a return value.
    RaiseNullReferenceIfNull(hash);
    *hash = manifest.GetAssetBundleHash(NameArgument(name));
}

ScriptingArrayPtr AssetBundleManifest_GetAllDependencies(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The manifest is resolved on its own line so that a raise comes before the name is converted.
    // A null name is looked up as an empty one.
    AssetBundleManifest& manifest = ManifestOrRaise(self);
    dynamic_array<core::string> names(kMemTempAlloc);
    manifest.GetAllDependencies(NameArgument(name), names);
    return StringArray(names);
}

ScriptingArrayPtr AssetBundleManifest_GetDirectDependencies(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    AssetBundleManifest& manifest = ManifestOrRaise(self);
    dynamic_array<core::string> names(kMemTempAlloc);
    manifest.GetDirectDependencies(NameArgument(name), names);
    return StringArray(names);
}

// Builds the script name and the function from the same two words: BUNDLE_CALL(AssetBundle,
// Contains) pairs "TovanEngine.AssetBundle::Contains" with &AssetBundle_Contains. A function here
// must therefore keep the Class_Method form. The cast drops the signature, so the compiler cannot
// tell when it differs from the script declaration.
#define BUNDLE_CALL(className, name) {"TovanEngine." #className "::" #name, reinterpret_cast<const void*>(&className##_##name)}
// Load and LoadAsync are written out by hand because they share one function, which the macro
// cannot express. The null pair marks the end, so new entries go above it.
const InternalCallEntry kAssetBundleCalls[] = {
    {"TovanEngine.AssetBundle::Load", reinterpret_cast<const void*>(&AssetBundle_Obsolete)},
    {"TovanEngine.AssetBundle::LoadAsync", reinterpret_cast<const void*>(&AssetBundle_Obsolete)},
    BUNDLE_CALL(AssetBundle, LoadAll),
    BUNDLE_CALL(AssetBundle, get_mainAsset),
    BUNDLE_CALL(AssetBundle, get_isStreamedSceneAssetBundle),
    BUNDLE_CALL(AssetBundle, Contains),
    BUNDLE_CALL(AssetBundle, GetAllAssetNames),
    BUNDLE_CALL(AssetBundle, GetAllScenePaths),
    BUNDLE_CALL(AssetBundle, LoadAsset_Internal),
    BUNDLE_CALL(AssetBundle, LoadAssetAsync_Internal),
    BUNDLE_CALL(AssetBundle, LoadAssetWithSubAssets_Internal),
    BUNDLE_CALL(AssetBundle, LoadAssetWithSubAssetsAsync_Internal),
    BUNDLE_CALL(AssetBundle, Unload),
    BUNDLE_CALL(AssetBundle, LoadFromFileAsync),
    BUNDLE_CALL(AssetBundle, LoadFromMemoryAsync),
    BUNDLE_CALL(AssetBundle, LoadFromStreamAsyncInternal),
    BUNDLE_CALL(AssetBundle, LoadFromFile),
    BUNDLE_CALL(AssetBundle, LoadFromMemory),
    BUNDLE_CALL(AssetBundle, LoadFromStreamInternal),
    BUNDLE_CALL(AssetBundle, UnloadAllAssetBundles),
    BUNDLE_CALL(AssetBundle, GetAllLoadedAssetBundles_Internal),
    BUNDLE_CALL(AssetBundleRequest, get_asset),
    BUNDLE_CALL(AssetBundleRequest, get_allAssets),
    BUNDLE_CALL(AssetBundleCreateRequest, get_assetBundle),
    BUNDLE_CALL(AssetBundleCreateRequest, DisableCompatibilityChecks),
    {nullptr, nullptr},
};

// Ends with a null pair like the table above. The hash call keeps its INTERNAL_CALL_ prefix in the
// registered name, since the macro uses the words as they stand.
const InternalCallEntry kAssetBundleManifestCalls[] = {
    BUNDLE_CALL(AssetBundleManifest, GetAllAssetBundles),
    BUNDLE_CALL(AssetBundleManifest, GetAllAssetBundlesWithVariant),
    BUNDLE_CALL(AssetBundleManifest, INTERNAL_CALL_GetAssetBundleHash),
    BUNDLE_CALL(AssetBundleManifest, GetAllDependencies),
    BUNDLE_CALL(AssetBundleManifest, GetDirectDependencies),
    {nullptr, nullptr},
};
#undef BUNDLE_CALL
}

// Makes the calls of both tables known to the script runtime. The tables are constants with static
// lifetime, so pointers into them stay valid after this returns.
void RegisterAssetBundleBindings()
{
    RegisterInternalCallBlock(kAssetBundleCalls);
    RegisterInternalCallBlock(kAssetBundleManifestCalls);
}
