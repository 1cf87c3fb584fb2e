#pragma once
// The one shared, counted record per managed script class: its class handle, what kind of script
// class it is, its execution order and its table of message methods. Every script naming the class
// and every behaviour running it holds one reference; the MonoManager's registry finds the cache
// of a class so that the next holder shares it instead of building another.
//
// Holders always pair the calls: AcquireScriptCache (find or build, and retain, as one step under
// the registry's lock), later ReleaseScriptCache. Scripts resolve their classes on the preload
// thread while the main thread lets caches go, so finding, retaining, building and the last
// release all run under one lock.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class MonoScript;

// The kind of a script class; only 0, 1 and 2 can be instantiated.
enum MonoScriptType : int32_t
{
    kScriptTypeMonoBehaviourDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    kScriptTypeScriptableObjectLike = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeClassNotDerived = -2,
    kScriptTypeClassDoesNotExist = -3,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsInterface = -5,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeNothing = -7,
};

// The record the global callback array of created caches hands out.
struct ScriptCacheEntry
{
};

struct TransferCommandCache;

struct MonoScriptCache : ScriptCacheEntry
{
    MonoScriptCache();
    ~MonoScriptCache();

    std::atomic<int32_t> refCount;
    ScriptingClassPtr klass;
    // 29 fixed message slots, then one per registered engine message; null: no such method.
    dynamic_array<ScriptingMethodPtr> methods;
    int32_t scriptType;
    uint64_t key;
    int32_t executionOrder;
    // Set by the animation module for every new cache: the class derives from the state machine
    // behaviour class; the class carries the attribute of behaviours shared between animators.
    bool isStateMachineBehaviour;
    bool isSharedBetweenAnimators;
    // The class's transfer command lists: built on first use by the script data transfer and
    // published with a compare-and-exchange.
    TransferCommandCache* transferCommands;

    static void Retain(MonoScriptCache* cache);
    static void Release(MonoScriptCache* cache);
    int32_t GetRefCount() const { return refCount.load(std::memory_order_acquire); }
};

// The registry key of a class: the complement of its handle (all bits for null).
inline uint64_t ScriptCacheKeyForClass(ScriptingClassPtr klass)
{
    return ~reinterpret_cast<uint64_t>(klass);
}

// The registered cache of the class, or a new one (not registered and not retained). A non-zero
// order overwrites a found cache's order.
MonoScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, bool isEditorScript, MonoScript* script, int32_t executionOrder);
// A new cache without consulting the registry; its count is 1.
MonoScriptCache* CreateScriptCache(ScriptingClassPtr klass, bool isEditorScript, MonoScript* script, int32_t executionOrder);
// GetOrCreateScriptCache and Retain as one step under the registry lock: what every holder uses.
MonoScriptCache* AcquireScriptCache(ScriptingClassPtr klass, bool isEditorScript, MonoScript* script, int32_t executionOrder);

bool IsValidScriptType(int32_t scriptType);
core::string GetScriptTypeErrorMessage(int32_t scriptType, const core::string& className);

// The registry (kept for the MonoManager). Each entry owns one reference to its cache.
MonoScriptCache* FindScriptCache(uint64_t key);
void RegisterScriptCache(MonoScriptCache* cache);
void ReleaseScriptCacheIfUnused(uint64_t key);
size_t GetRegisteredScriptCacheCount();
