/*
 * Builds a shared record for a script class and keeps it in a registry by key, guarded by a single
 * recursive lock. AcquireScriptCache finds or creates the cache and retains it, and retaining also
 * registers it. A new cache starts with one reference, which becomes the registry's, so a
 * registered cache with n holders counts n + 1. When Release leaves just the registry's reference,
 * the entry is erased and the cache destroyed.
 */
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include <map>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoScriptCache/ScriptMessageTable.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/Serialization/TransferCommandCache.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Recursive: a release may release the registry's own reference, and a build may run managed
// code that resolves another script.
Mutex& RegistryMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

std::map<uint64_t, MonoScriptCache*>& Registry()
{
    static std::map<uint64_t, MonoScriptCache*> s_Registry;
    return s_Registry;
}

// False only when neither the class nor any of its bases carries the execution-order attribute
// (or one derived from it): the managed query then answers 0 for certain. The query reads the
// attributes through reflection, whose first use compiles much of the class library's reflection
// code, so classes without the attribute are answered here.
bool MayHaveDefaultExecutionOrder(ScriptingClassPtr klass)
{
    ScriptingClassPtr attribute = FindEngineScriptingClass("DefaultExecutionOrder");
    // If the attribute class cannot be found the answer has to be true, so that the managed query
    // still runs and no order is missed.
    if (attribute == nullptr)
        return true;
    for (ScriptingClassPtr c = klass; c != nullptr; c = GetScriptingClassParent(c))
        if (ScriptingClassHasAttribute(c, attribute))
            return true;
    return false;
}

int32_t ClassifyScriptClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return kScriptTypeNothing;
    // The first match wins, so a class both abstract and generic is reported as abstract.
    if (IsScriptingClassAbstract(klass))
        return kScriptTypeClassIsAbstract;
    if (IsScriptingClassGeneric(klass) || IsScriptingClassInflated(klass))
        return kScriptTypeClassIsGeneric;
    CoreScriptingClasses& core = GetCoreScriptingClasses();
    ScriptingClassPtr behaviour = core.Class(kCoreMonoBehaviour);
    ScriptingClassPtr scriptable = core.Class(kCoreScriptableObject);
    if (behaviour != nullptr && IsScriptingSubclassOf(klass, behaviour))
        return kScriptTypeMonoBehaviourDerived;
    if (scriptable != nullptr && IsScriptingSubclassOf(klass, scriptable))
        return kScriptTypeScriptableObjectDerived;
    return kScriptTypeClassNotDerived;
}

void DestroyScriptCache(MonoScriptCache* cache)
{
    // The transfer commands are reached through the cache, so they must go before it is deleted.
    DestroyTransferCommandCache(cache->transferCommands);
    TOVAN_DELETE(cache, kMemScriptManager);
}
}

MonoScriptCache::MonoScriptCache()
    : refCount(1)
    , klass(nullptr)
    , methods(kMemDynamicArray)
    , scriptType(kScriptTypeNotInitialized)
    , key(~uint64_t(0))
    , executionOrder(0)
    , isStateMachineBehaviour(false)
    , isSharedBetweenAnimators(false)
    , transferCommands(nullptr)
{
}

MonoScriptCache::~MonoScriptCache() = default;

void MonoScriptCache::Retain(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    Mutex::AutoLock lock(RegistryMutex());
    cache->refCount.fetch_add(1, std::memory_order_acq_rel);
    RegisterScriptCache(cache);
}

void MonoScriptCache::Release(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    // Under the registry lock: another thread may be between finding this cache and retaining it.
    Mutex::AutoLock lock(RegistryMutex());
    // With one holder the count is 2: this takes it to 1, ReleaseScriptCacheIfUnused then erases
    // the entry and calls Release again, and that inner call finds 1 and destroys the cache. A
    // caller must therefore not use the pointer after giving up its reference.
    if (cache->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        DestroyScriptCache(cache);
        return;
    }
    ReleaseScriptCacheIfUnused(cache->key);
}

MonoScriptCache* FindScriptCache(uint64_t key)
{
    Mutex::AutoLock lock(RegistryMutex());
    std::map<uint64_t, MonoScriptCache*>& registry = Registry();
    auto found = registry.find(key);
    return found != registry.end() ? found->second : nullptr;
}

void RegisterScriptCache(MonoScriptCache* cache)
{
    Mutex::AutoLock lock(RegistryMutex());
    // Indexing the map makes a null entry for a new key. An entry already there wins, so
    // registering again on each Retain changes nothing.
    MonoScriptCache*& entry = Registry()[cache->key];
    if (entry == nullptr)
        entry = cache;
}

void ReleaseScriptCacheIfUnused(uint64_t key)
{
    Mutex::AutoLock lock(RegistryMutex());
    std::map<uint64_t, MonoScriptCache*>& registry = Registry();
    auto found = registry.find(key);
    if (found == registry.end())
        return;
    MonoScriptCache* cache = found->second;
    // Two or more references mean that someone besides the registry still holds the cache.
    if (cache != nullptr && cache->GetRefCount() >= 2)
        return;
    // Erased before the release, so the registry does not keep a pointer to a destroyed cache.
    registry.erase(found);
    if (cache != nullptr)
        MonoScriptCache::Release(cache);
}

size_t GetRegisteredScriptCacheCount()
{
    Mutex::AutoLock lock(RegistryMutex());
    return Registry().size();
}

MonoScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, bool isEditorScript, MonoScript* script, int32_t executionOrder)
{
    Mutex::AutoLock lock(RegistryMutex());
    if (MonoScriptCache* found = FindScriptCache(ScriptCacheKeyForClass(klass)))
    {
        // Zero counts as no order given and leaves the shared value alone; otherwise the latest
        // non-zero order wins.
        if (executionOrder != 0)
            found->executionOrder = executionOrder;
        return found;
    }
    return CreateScriptCache(klass, isEditorScript, script, executionOrder);
}

MonoScriptCache* AcquireScriptCache(ScriptingClassPtr klass, bool isEditorScript, MonoScript* script, int32_t executionOrder)
{
    // The lock spans both lookup and retain; otherwise another thread could drop the last
    // reference in between and leave a dangling pointer.
    Mutex::AutoLock lock(RegistryMutex());
    MonoScriptCache* cache = GetOrCreateScriptCache(klass, isEditorScript, script, executionOrder);
    MonoScriptCache::Retain(cache);
    return cache;
}

MonoScriptCache* CreateScriptCache(ScriptingClassPtr klass, bool, MonoScript* script, int32_t executionOrder)
{
    MonoScriptCache* cache = TOVAN_NEW(MonoScriptCache, kMemScriptManager)();
    cache->klass = klass;
    cache->key = ScriptCacheKeyForClass(klass);
    cache->executionOrder = executionOrder;
    cache->scriptType = ClassifyScriptClass(klass);
    // Other classes, and a null one, get a bare cache: no message table, no order query and no
    // callback.
    if (cache->scriptType != kScriptTypeMonoBehaviourDerived && cache->scriptType != kScriptTypeScriptableObjectDerived)
        return cache;

    BuildScriptMessageTable(*cache, klass, script);
    RegisterRPCMethods(*cache);
    // A non-zero order passed in takes precedence over the one declared on the class.
    if (cache->executionOrder == 0 && MayHaveDefaultExecutionOrder(klass))
        cache->executionOrder = QueryDefaultExecutionOrder(klass);
    // Listeners get the cache with its messages and order filled in, but before Retain has entered
    // it into the registry.
    GetGlobalCallbacks().didCreateScriptCacheEntry.Invoke(cache);
    return cache;
}

bool IsValidScriptType(int32_t scriptType)
{
    // ClassifyScriptClass does not return the last of these types, yet it is accepted here.
    return scriptType == kScriptTypeMonoBehaviourDerived || scriptType == kScriptTypeScriptableObjectDerived
        || scriptType == kScriptTypeScriptableObjectLike;
}

core::string GetScriptTypeErrorMessage(int32_t scriptType, const core::string& className)
{
    const char* name = className.empty() ? "Unknown" : className.c_str();
    // Types without a message of their own, the valid ones among them, give an empty string.
    switch (scriptType)
    {
        case kScriptTypeNotInitialized: return FormatString("The class named '%s' is not yet initialized!", name);
        case kScriptTypeClassNotDerived: return FormatString("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
        case kScriptTypeClassDoesNotExist: return FormatString("The class named '%s' does not exist!", name);
        case kScriptTypeClassIsAbstract: return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
        case kScriptTypeClassIsInterface: return FormatString("The class named '%s' is an interface. The script can't be an interface!", name);
        case kScriptTypeClassIsGeneric: return FormatString("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
        case kScriptTypeNothing: return core::string("The referenced script on this Behaviour is missing!");
        default: return core::string();
    }
}
