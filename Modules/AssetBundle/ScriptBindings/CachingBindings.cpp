// Script calls of the bundle download caches: Caching (the manager's list, the cache new downloads
// go into, versions of cached bundles) and Cache (one cache folder by handle). A script Cache is
// only its handle. Raising unwinds past native frames without running destructors, so every check
// runs before a cache reference is taken or a string converted, and a reference taken is given
// back before anything can raise.
#include "Modules/AssetBundle/ScriptBindings/CachingBindings.h"
#include <cstdio>
#include <cstring>
#include "Modules/AssetBundle/BundleCache.h"
#include "Modules/AssetBundle/Cache/CacheIndexScan.h"
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The script struct CacheIndex: a string reference, then two 32-bit numbers.
struct ScriptCacheIndex
{
    ScriptingStringPtr name;
    int32_t bytesUsed;
    int32_t expires;
};
// The reference takes 8 bytes on a 64-bit build, which puts bytesUsed at offset 8 and expires at
// 12, 16 bytes in all. With 4-byte pointers the sum would be 12 and the build stops here.
static_assert(sizeof(ScriptCacheIndex) == 16, "CacheIndex is a reference and two ints");

const char kInvalidCache[] = "Cache is invalid.";

// What the calls read of one cache, copied under its lock so that no reference outlives the call.
struct CacheFigures
{
    bool readOnly = false;
    bool ready = false;
    int32_t expirationDelay = 0;
    int64_t maximumAvailableDiskSpace = 0;
    int64_t spaceOccupied = 0;
};

// Occupied space may exceed the maximum, so the difference is clamped: a maximum of 100 with 30
// occupied gives 70, with 120 occupied it gives 0 and not -20.
int64_t SpaceAvailable(const CacheFigures& figures)
{
    return figures.spaceOccupied < figures.maximumAvailableDiskSpace ? figures.maximumAvailableDiskSpace - figures.spaceOccupied : 0;
}

// All figures are read under one lock, so they belong to the same moment. The caller must keep the
// cache alive for the length of the call.
CacheFigures ReadFigures(BundleCache& cache)
{
    CacheFigures figures;
    Mutex::AutoLock lock(cache.mutex);
    figures.readOnly = cache.readOnly;
    figures.ready = cache.ready.load(std::memory_order_acquire);
    figures.expirationDelay = cache.expirationDelay;
    figures.maximumAvailableDiskSpace = cache.maximumAvailableDiskSpace;
    figures.spaceOccupied = cache.spaceOccupied;
    return figures;
}

// A reference to the cache with the handle; raises "Cache is invalid." when there is none.
BundleCache& RetainOrRaise(uint32_t handle)
{
    // The reference now belongs to the caller, who has to call Release once on every path that
    // follows.
    BundleCache* cache = GetCachingManager().RetainCacheByHandle(handle);
    if (cache == nullptr)
        RaiseInvalidOperationException(kInvalidCache);
    return *cache;
}

// The reference is already given back when the figures return, so a getter can use them without
// any cleanup. They are a snapshot and may be out of date by the time the script sees them.
CacheFigures FiguresOrRaise(uint32_t handle)
{
    BundleCache& cache = RetainOrRaise(handle);
    CacheFigures figures = ReadFigures(cache);
    cache.Release();
    return figures;
}

// The cache new downloads go into; "Cache is invalid." when the manager has none.
BundleCache& WritingCacheOrRaise()
{
    // The current cache is looked up anew on each call, so two calls in a row may work on
    // different caches if the script switches between them.
    BundleCache* cache = GetCachingManager().RetainCurrentCacheForWriting();
    if (cache == nullptr)
        RaiseInvalidOperationException(kInvalidCache);
    return *cache;
}

// Counterpart of FiguresOrRaise for the Caching properties, which name no cache and so mean the
// one being written to.
CacheFigures WritingFigures()
{
    BundleCache& cache = WritingCacheOrRaise();
    CacheFigures figures = ReadFigures(cache);
    cache.Release();
    return figures;
}

// The script passes the address of its Cache, whose content is the handle. The field is signed and
// the manager's handles are unsigned, so the cast keeps the bits: -1 becomes 4294967295.
uint32_t HandleOf(const int32_t* cache)
{
    RaiseNullReferenceIfNull(cache);
    return static_cast<uint32_t>(*cache);
}

// Null turns into an empty string, so the manager cannot tell the two apart. A call that must
// refuse null or empty text has to test the script string first.
core::string Utf8(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUtf8(text) : core::string(kMemString);
}

// Used by the calls that clear versions. Those that look up or mark versions skip it and hand the
// manager an empty name when the script passes null.
void RaiseIfNoBundleName(ScriptingStringPtr name)
{
    if (name == nullptr || GetScriptingStringLength(name) == 0)
        RaiseArgumentException("Input AssetBundle name cannot be null or empty.");
}

// The result refers to the script's own memory and is not a copy, so it must not be kept after the
// call returns.
const Hash128& HashOf(const Hash128* hash)
{
    RaiseNullReferenceIfNull(hash);
    return *hash;
}

// Caching

int32_t Caching_GetVersionFromCache(ScriptingStringPtr)
{
    // No cache is consulted: the argument is ignored and each call answers -1.
    return -1;
}

bool Caching_get_compressionEnabled()
{
    return GetCachingManager().IsCompressionEnabled();
}

void Caching_set_compressionEnabled(bool enabled)
{
    GetCachingManager().SetCompressionEnabled(enabled);
}

int32_t Caching_get_cacheCount()
{
    return GetCachingManager().GetCacheCount();
}

bool Caching_get_ready()
{
    return GetCachingManager().IsReady();
}

void Caching_INTERNAL_get_defaultCache(int32_t* value)
{
    // A struct result goes out through a pointer from the caller. The handle is stored with the
    // bits that HandleOf later turns back into the unsigned value.
    RaiseNullReferenceIfNull(value);
    *value = static_cast<int32_t>(GetCachingManager().GetDefaultCacheHandle());
}

void Caching_INTERNAL_get_currentCacheForWriting(int32_t* value)
{
    // This getter reads only the handle and takes no reference, so unlike the properties built on
    // WritingFigures it has no invalid-cache check of its own.
    RaiseNullReferenceIfNull(value);
    *value = static_cast<int32_t>(GetCachingManager().GetCurrentCacheHandle());
}

void Caching_INTERNAL_set_currentCacheForWriting(int32_t* value)
{
    // Retaining the cache both proves that the handle is known and keeps the object alive while
    // its fields are read.
    BundleCache& cache = RetainOrRaise(HandleOf(value));
    if (cache.readOnly)
    {
        // The message is formatted before the raise unwinds: copy the path out and let go first.
        char path[1024];
        // At most 1023 characters and the terminator fit, so a longer path is cut short in the
        // message.
        std::snprintf(path, sizeof(path), "%s", cache.path.c_str());
        cache.Release();
        RaiseInvalidOperationException("The input cache '%s' is readonly.", path);
    }
    // The handle is copied while the reference is still held, because the cache may be gone after
    // Release. The manager then gets the handle, not the pointer.
    const uint32_t handle = static_cast<uint32_t>(cache.handle);
    cache.Release();
    GetCachingManager().SetCurrentCacheForWriting(handle);
}

int32_t Caching_get_expirationDelay()
{
    return WritingFigures().expirationDelay;
}

void Caching_set_expirationDelay(int32_t seconds)
{
    BundleCache& cache = WritingCacheOrRaise();
    // The seconds are passed on unchanged, so any limit on them is up to the cache.
    cache.SetExpirationDelay(seconds);
    cache.Release();
}

int64_t Caching_get_maximumAvailableDiskSpace()
{
    return WritingFigures().maximumAvailableDiskSpace;
}

void Caching_set_maximumAvailableDiskSpace(int64_t bytes)
{
    BundleCache& cache = WritingCacheOrRaise();
    cache.SetMaximumAvailableDiskSpace(bytes);
    cache.Release();
}

// Registered under two script names, get_spaceUsed and get_spaceOccupied, so a change here affects
// both properties.
int64_t Caching_get_spaceUsed()
{
    return WritingFigures().spaceOccupied;
}

int64_t Caching_get_spaceFree()
{
    // Both numbers of the subtraction come from one snapshot, so they cannot stem from different
    // caches or moments.
    return SpaceAvailable(WritingFigures());
}

void Caching_INTERNAL_CALL_GetCacheAt(int32_t index, int32_t* value)
{
    RaiseNullReferenceIfNull(value);
    CachingManager& manager = GetCachingManager();
    // With three caches the indices 0 to 2 pass, while -1 and 3 raise with the index in the
    // message.
    if (index < 0 || index >= manager.GetCacheCount())
        RaiseIndexOutOfRangeException("Invalid input cache index %d", index);
    *value = static_cast<int32_t>(manager.GetCacheHandleAt(index));
}

void Caching_INTERNAL_CALL_GetCacheByPath(ScriptingStringPtr path, int32_t* value)
{
    RaiseNullReferenceIfNull(value);
    if (path == nullptr || GetScriptingStringLength(path) == 0)
        RaiseArgumentException("Invalid empty input cache path.");
    *value = static_cast<int32_t>(GetCachingManager().GetCacheByPath(Utf8(path)));
}

void Caching_INTERNAL_CALL_AddCache_Internal(ScriptingStringPtr path, bool readOnly, int32_t* value)
{
    // Unlike GetCacheByPath, a null or empty path is not refused here: it reaches the manager as
    // an empty string, and the manager decides.
    RaiseNullReferenceIfNull(value);
    *value = static_cast<int32_t>(GetCachingManager().AddCache(Utf8(path), readOnly));
}

bool Caching_INTERNAL_CALL_RemoveCache(int32_t* cache)
{
    CachingManager& manager = GetCachingManager();
    // The manager removes by position, so the handle is first turned into an index. A negative
    // index means that no cache has this handle.
    const int32_t index = manager.GetCacheIndex(HandleOf(cache));
    if (index < 0)
        RaiseInvalidOperationException(kInvalidCache);
    return manager.RemoveCache(index);
}

// The source is checked completely before the destination, so a script that passes two bad caches
// gets the error about src.
void MoveCache(const int32_t* source, const int32_t* destination, bool after)
{
    CachingManager& manager = GetCachingManager();
    const uint32_t from = HandleOf(source);
    if (manager.GetCacheIndex(from) < 0)
        RaiseArgumentException("Cache src is invalid.");
    const uint32_t to = HandleOf(destination);
    if (manager.GetCacheIndex(to) < 0)
        RaiseArgumentException("Cache dst is invalid.");
    // This test comes after both checks, so an invalid cache still raises even when it is passed
    // twice. A valid cache moved next to itself leaves the order as it is.
    if (from == to)
        return;
    if (after)
        manager.MoveCacheAfter(from, to);
    else
        manager.MoveCacheBefore(from, to);
}

void Caching_INTERNAL_CALL_MoveCacheBefore(int32_t* source, int32_t* destination)
{
    MoveCache(source, destination, false);
}

void Caching_INTERNAL_CALL_MoveCacheAfter(int32_t* source, int32_t* destination)
{
    MoveCache(source, destination, true);
}

bool Caching_ClearCache()
{
    return GetCachingManager().ClearCache();
}

bool Caching_ClearCacheExpiration(int32_t seconds)
{
    return GetCachingManager().ClearExpired(seconds);
}

bool Caching_INTERNAL_CALL_MarkAsUsed(ScriptingStringPtr url, ScriptingStringPtr name, Hash128* hash)
{
    // The hash is checked in a statement of its own. Inside the argument list below, the order of
    // evaluation is not fixed, and the raise could come after a string had been converted, whose
    // destructor would then not run.
    const Hash128& version = HashOf(hash);
    return GetCachingManager().MarkAsUsed(Utf8(url), Utf8(name), version);
}

bool Caching_INTERNAL_CALL_IsVersionCached(ScriptingStringPtr url, ScriptingStringPtr name, Hash128* hash)
{
    const Hash128& version = HashOf(hash);
    return GetCachingManager().IsVersionCached(Utf8(url), Utf8(name), version);
}

ScriptingArrayPtr Caching_GetCachedVersions(ScriptingStringPtr name)
{
    dynamic_array<Hash128> versions(kMemTempAlloc);
    GetCachingManager().GetCachedVersions(Utf8(name), versions);
    // The array can only be created once the number of versions is known. With no cached version
    // the script gets an array of length 0, not null.
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreHash128), int32_t(sizeof(Hash128)), int32_t(versions.size()));
    // An empty array has no element 0 to take the address of, so the copy is skipped. The hashes
    // hold no managed references, so they can be copied as one block of bytes.
    if (!versions.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, int32_t(sizeof(Hash128))), versions.data(), versions.size() * sizeof(Hash128));
    return array;
}

void Caching_GetCachedVersionsInternal(ScriptingStringPtr name, ScriptingObjectPtr list)
{
    // The lookup is that of GetCachedVersions, but the result goes into a list the script
    // supplies, so a null list has to raise before the native array exists.
    RaiseNullReferenceIfNull(list);
    dynamic_array<Hash128> versions(kMemTempAlloc);
    GetCachingManager().GetCachedVersions(Utf8(name), versions);
    FillScriptingList(list, GetCoreScriptingClasses().Class(kCoreHash128), int32_t(sizeof(Hash128)), versions.data(), int32_t(versions.size()));
}

bool Caching_ClearAllCachedVersions(ScriptingStringPtr name)
{
    RaiseIfNoBundleName(name);
    // ClearOtherCachedVersions uses the same manager call with true and the hash to keep. Here
    // nothing is kept, so the flag is false and the hash is a default one.
    return GetCachingManager().ClearCachedVersions(Utf8(name), Hash128(), false);
}

bool Caching_INTERNAL_CALL_ClearOtherCachedVersions(ScriptingStringPtr name, Hash128* hash)
{
    // The name is checked before the hash, so a script that passes neither gets the argument
    // exception and not the null reference one.
    RaiseIfNoBundleName(name);
    const Hash128& keep = HashOf(hash);
    return GetCachingManager().ClearCachedVersions(Utf8(name), keep, true);
}

bool Caching_INTERNAL_CALL_ClearCachedVersion(ScriptingStringPtr name, Hash128* hash)
{
    RaiseIfNoBundleName(name);
    const Hash128& version = HashOf(hash);
    return GetCachingManager().ClearCachedVersion(Utf8(name), version);
}

ScriptingArrayPtr Caching_get_index()
{
    ScriptingClassPtr elementClass = GetCoreScriptingClasses().Class(kCoreCacheIndex);
    // Elements are written by this layout: a runtime whose struct differs gets no writes at all.
    if (GetScriptingArrayElementSize(elementClass) != int32_t(sizeof(ScriptCacheIndex)))
        RaiseInvalidOperationException("CacheIndex does not have the layout the engine writes");
    const dynamic_array<BundleCache*>& caches = GetCacheFoldersOnDisk();
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, int32_t(sizeof(ScriptCacheIndex)), int32_t(caches.size()));
    for (size_t i = 0; i < caches.size(); ++i)
    {
        // Each cache is locked separately, so the elements may describe slightly different
        // moments.
        const CacheFigures figures = ReadFigures(*caches[i]);
        ScriptCacheIndex* element = static_cast<ScriptCacheIndex*>(GetScriptingArrayElementPtr(array, int32_t(i), int32_t(sizeof(ScriptCacheIndex))));
        element->bytesUsed = static_cast<int32_t>(figures.spaceOccupied);
        element->expires = static_cast<int32_t>(caches[i]->expirationTime);
        // The number fields are written directly, but a reference placed in a managed array goes
        // through the runtime's store call, so that the garbage collector can learn of it.
        StoreScriptingReference(&element->name, reinterpret_cast<ScriptingObjectPtr>(CreateScriptingString(caches[i]->name.c_str())));
    }
    return array;
}

// Cache

bool Cache_IsValidInternal(int32_t handle)
{
    // The handle arrives by value here, so there is no pointer to check. An unknown handle gives
    // false and does not raise, which lets a script test a Cache before using calls that do.
    return GetCachingManager().GetCacheIndex(static_cast<uint32_t>(handle)) >= 0;
}

int32_t Cache_GetIndexInternal(int32_t handle)
{
    // An unknown handle gives the manager's negative index, again without raising.
    return GetCachingManager().GetCacheIndex(static_cast<uint32_t>(handle));
}

ScriptingStringPtr Cache_GetPathInternal(int32_t handle)
{
    BundleCache& cache = RetainOrRaise(static_cast<uint32_t>(handle));
    // The characters belong to the cache, so the script string is built before the reference is
    // given back.
    ScriptingStringPtr path = CreateScriptingString(cache.path.c_str());
    cache.Release();
    return path;
}

bool Cache_IsReadonlyInternal(int32_t handle)
{
    // This and the other single-figure getters copy the whole snapshot and return one field of it,
    // so values from two successive calls need not belong together.
    return FiguresOrRaise(static_cast<uint32_t>(handle)).readOnly;
}

bool Cache_IsReadyInternal(int32_t handle)
{
    return FiguresOrRaise(static_cast<uint32_t>(handle)).ready;
}

int32_t Cache_GetExpirationDelay(int32_t handle)
{
    return FiguresOrRaise(static_cast<uint32_t>(handle)).expirationDelay;
}

void Cache_SetExpirationDelay(int32_t handle, int32_t seconds)
{
    // Works on the cache the handle names, whichever one is current for writing.
    BundleCache& cache = RetainOrRaise(static_cast<uint32_t>(handle));
    cache.SetExpirationDelay(seconds);
    cache.Release();
}

int64_t Cache_GetMaximumDiskSpaceAvailableInternal(int32_t handle)
{
    return FiguresOrRaise(static_cast<uint32_t>(handle)).maximumAvailableDiskSpace;
}

void Cache_SetMaximumDiskSpaceAvailableInternal(int32_t handle, int64_t bytes)
{
    BundleCache& cache = RetainOrRaise(static_cast<uint32_t>(handle));
    cache.SetMaximumAvailableDiskSpace(bytes);
    cache.Release();
}

int64_t Cache_GetCachingDiskSpaceUsedInternal(int32_t handle)
{
    return FiguresOrRaise(static_cast<uint32_t>(handle)).spaceOccupied;
}

int64_t Cache_GetSpaceFreeInternal(int32_t handle)
{
    return SpaceAvailable(FiguresOrRaise(static_cast<uint32_t>(handle)));
}

bool Cache_ClearCacheExpirationInternal(int32_t handle, int32_t seconds)
{
    BundleCache& cache = RetainOrRaise(static_cast<uint32_t>(handle));
    // The result is kept in a local because the cache must not be touched after Release.
    const bool cleared = cache.ClearExpired(seconds);
    cache.Release();
    return cleared;
}

bool Cache_ClearCacheInternal(int32_t handle)
{
    BundleCache& cache = RetainOrRaise(static_cast<uint32_t>(handle));
    // Clears this one cache, while Caching_ClearCache hands the request to the manager.
    const bool cleared = cache.Clear();
    cache.Release();
    return cleared;
}

// CACHING_CALL(Caching, get_ready) yields the name "TovanEngine.Caching::get_ready" and the
// address of Caching_get_ready, so renaming a function also renames its script call. The cast
// drops the signature: the compiler cannot compare parameters with the script declaration, and
// both must be changed together.
#define CACHING_CALL(className, name) {"TovanEngine." #className "::" #name, reinterpret_cast<const void*>(&className##_##name)}
// The table is passed on without a count, so the pair of nulls has to stay last. The two entries
// written out in full give a second script name to an existing function, which the macro cannot
// do.
const InternalCallEntry kCachingCalls[] = {
    CACHING_CALL(Caching, GetVersionFromCache),
    CACHING_CALL(Caching, get_compressionEnabled),
    CACHING_CALL(Caching, set_compressionEnabled),
    CACHING_CALL(Caching, get_cacheCount),
    CACHING_CALL(Caching, get_ready),
    CACHING_CALL(Caching, INTERNAL_get_defaultCache),
    CACHING_CALL(Caching, INTERNAL_get_currentCacheForWriting),
    CACHING_CALL(Caching, INTERNAL_set_currentCacheForWriting),
    CACHING_CALL(Caching, get_expirationDelay),
    CACHING_CALL(Caching, set_expirationDelay),
    CACHING_CALL(Caching, get_maximumAvailableDiskSpace),
    CACHING_CALL(Caching, set_maximumAvailableDiskSpace),
    CACHING_CALL(Caching, get_spaceUsed),
    {"TovanEngine.Caching::get_spaceOccupied", reinterpret_cast<const void*>(&Caching_get_spaceUsed)},
    CACHING_CALL(Caching, get_spaceFree),
    {"TovanEngine.Caching::get_spaceAvailable", reinterpret_cast<const void*>(&Caching_get_spaceFree)},
    CACHING_CALL(Caching, INTERNAL_CALL_GetCacheAt),
    CACHING_CALL(Caching, INTERNAL_CALL_GetCacheByPath),
    CACHING_CALL(Caching, INTERNAL_CALL_AddCache_Internal),
    CACHING_CALL(Caching, INTERNAL_CALL_RemoveCache),
    CACHING_CALL(Caching, INTERNAL_CALL_MoveCacheBefore),
    CACHING_CALL(Caching, INTERNAL_CALL_MoveCacheAfter),
    CACHING_CALL(Caching, ClearCache),
    CACHING_CALL(Caching, ClearCacheExpiration),
    CACHING_CALL(Caching, INTERNAL_CALL_MarkAsUsed),
    CACHING_CALL(Caching, INTERNAL_CALL_IsVersionCached),
    CACHING_CALL(Caching, GetCachedVersions),
    CACHING_CALL(Caching, GetCachedVersionsInternal),
    CACHING_CALL(Caching, ClearAllCachedVersions),
    CACHING_CALL(Caching, INTERNAL_CALL_ClearOtherCachedVersions),
    CACHING_CALL(Caching, INTERNAL_CALL_ClearCachedVersion),
    CACHING_CALL(Caching, get_index),
    CACHING_CALL(Cache, IsValidInternal),
    CACHING_CALL(Cache, GetIndexInternal),
    CACHING_CALL(Cache, GetPathInternal),
    CACHING_CALL(Cache, IsReadonlyInternal),
    CACHING_CALL(Cache, IsReadyInternal),
    CACHING_CALL(Cache, GetExpirationDelay),
    CACHING_CALL(Cache, SetExpirationDelay),
    CACHING_CALL(Cache, GetMaximumDiskSpaceAvailableInternal),
    CACHING_CALL(Cache, SetMaximumDiskSpaceAvailableInternal),
    CACHING_CALL(Cache, GetCachingDiskSpaceUsedInternal),
    CACHING_CALL(Cache, GetSpaceFreeInternal),
    CACHING_CALL(Cache, ClearCacheExpirationInternal),
    CACHING_CALL(Cache, ClearCacheInternal),
    {nullptr, nullptr},
};
#undef CACHING_CALL
} // namespace

void RegisterCachingBindings()
{
    // The table is a constant with static lifetime, so its names and addresses stay valid after
    // registration.
    RegisterInternalCallBlock(kCachingCalls);
}
