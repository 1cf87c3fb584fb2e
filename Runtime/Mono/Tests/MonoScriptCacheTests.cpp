/*
 * Builds script caches for classes of the test game's assembly and checks how classes are
 * classified, how caches are shared and counted, and which method lands in which message slot.
 * Most bodies go through RunWithScriptCaches, which starts the script domain in a child process
 * and turns a non-zero exit code into a failure with the child's output. Inside, a body gets a
 * cache through CacheOf or a script, inspects its slots and the captured log, then gives the
 * reference back. The thread test acquires the cache of a null class and so needs no domain.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptCache/ScriptMessageTable.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The domain and the registered caches live in the child, so no test sees what another one built.
// The body returns 0 once it reaches its end, and lines it prints show up in the failure text
// through result.output.
template<class Body>
void RunWithScriptCaches(Body body)
{
    ChildResult result = RunInChild([&body] {
        CHILD_CHECK(StartGameScriptDomain() != nullptr);
        return body();
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// The caller owns a reference to the result and must pass it to MonoScriptCache::Release. Order 0
// asks for nothing, so the class's own execution order applies.
MonoScriptCache* CacheOf(const char* className, const char* nameSpace = "")
{
    return AcquireScriptCache(FindGameClass(nameSpace, className), false, nullptr, 0);
}
}

TEST(MonoScriptCache, ClassesAreClassifiedInOrder)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScriptCaches([] {
        struct Case
        {
            const char* className;
            int32_t type;
        };
        // The suffix `1 is the runtime's own spelling for a generic class with one type parameter;
        // without it the lookup would ask for another class.
        const Case cases[] = {
            { "Player", kScriptTypeMonoBehaviourDerived },
            { "Settings", kScriptTypeScriptableObjectDerived },
            { "AbstractBehaviour", kScriptTypeClassIsAbstract },
            { "GenericBehaviour`1", kScriptTypeClassIsGeneric },
            { "PlainClass", kScriptTypeClassNotDerived },
        };
        for (const Case& c : cases)
        {
            MonoScriptCache* cache = CacheOf(c.className);
            // The check alone does not tell which row failed, so the class and the type it got are
            // printed first.
            if (cache->scriptType != c.type)
                printf("%s: %d\n", c.className, cache->scriptType);
            CHILD_CHECK(cache->scriptType == c.type);
            // A valid type has the fixed slots first and then one slot per message identifier. Any
            // other type has an empty list, so a slot index must not be used before the type is
            // known to be valid.
            CHILD_CHECK(cache->methods.size() == (IsValidScriptType(c.type) ? kFixedScriptMessageCount + GetMessageIdentifierCount() : 0));
            MonoScriptCache::Release(cache);
        }
        // A null class still gives a real cache, which must be released like the others. Its key
        // has all bits set.
        MonoScriptCache* none = AcquireScriptCache(nullptr, false, nullptr, 0);
        CHILD_CHECK(none->scriptType == kScriptTypeNothing && none->key == ~uint64_t(0));
        MonoScriptCache::Release(none);
        CHILD_CHECK(GetRegisteredScriptCacheCount() == 0);
        // An empty class name is reported as 'Unknown', while a valid type gives an empty message
        // even when a name is passed.
        CHILD_CHECK(GetScriptTypeErrorMessage(kScriptTypeClassIsAbstract, core::string()) ==
            "The class named 'Unknown' is abstract. The script class can't be abstract!");
        CHILD_CHECK(GetScriptTypeErrorMessage(kScriptTypeMonoBehaviourDerived, core::string("Player")).empty());
        return 0;
    });
}

TEST(MonoScriptCache, TwoScriptsOfOneClassShareACache)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScriptCaches([] {
        MonoScript* first = MakeGameScript("Player");
        MonoScript* second = MakeGameScript("Player");
        CHILD_CHECK(first->GetScriptCache() != nullptr && first->GetScriptCache() == second->GetScriptCache());
        // Each script accounts for one reference; the third belongs to neither. It does not keep
        // the cache registered, since the count of registered caches is 0 once both scripts let
        // go.
        CHILD_CHECK(first->GetScriptCache()->GetRefCount() == 3);
        // A registered cache takes a non-zero order asked for, and keeps its order for 0.
        MonoScriptCache* cache = first->GetScriptCache();
        // GetOrCreateScriptCache hands out no reference to give back, unlike AcquireScriptCache:
        // nothing is released for these two calls and the registry still ends empty.
        CHILD_CHECK(GetOrCreateScriptCache(cache->klass, false, nullptr, 7) == cache && cache->executionOrder == 7);
        CHILD_CHECK(GetOrCreateScriptCache(cache->klass, false, nullptr, 0) == cache && cache->executionOrder == 7);
        first->ReleaseScriptCache();
        second->ReleaseScriptCache();
        CHILD_CHECK(GetRegisteredScriptCacheCount() == 0);
        return 0;
    });
}

TEST(MonoScriptCache, DefaultExecutionOrderComesFromTheAttribute)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScriptCaches([] {
        // The attribute is inherited: a class whose base carries it takes the base's order.
        struct Case
        {
            const char* className;
            int32_t order;
        };
        const Case cases[] = { { "EarlyScript", -50 }, { "EarlyScriptHeir", -50 }, { "Player", 0 }, { "Settings", 0 } };
        for (const Case& c : cases)
        {
            MonoScriptCache* cache = CacheOf(c.className);
            if (cache->executionOrder != c.order)
                printf("%s: %d\n", c.className, cache->executionOrder);
            CHILD_CHECK(cache->executionOrder == c.order);
            MonoScriptCache::Release(cache);
        }
        // A non-zero order wins over the attribute: EarlyScript gets 12 here, not -50. The loop
        // has already released its earlier cache.
        MonoScriptCache* asked = AcquireScriptCache(FindGameClass("", "EarlyScript"), false, nullptr, 12);
        CHILD_CHECK(asked->executionOrder == 12);
        MonoScriptCache::Release(asked);
        return 0;
    });
}

TEST(ScriptMessageTable, SignatureErrorsAreReportedOnceWhenTheCacheIsBuilt)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScriptCaches([] {
        LogCapture log;
        // Both behaviours use one script and therefore one cache, so the signature is examined
        // once and the error count must be exactly 1, not 2.
        GameObject* go = MakeGameObject("Movers", true);
        MonoScript* mover = MakeGameScript("Mover");
        MonoBehaviour* a = AddScriptBehaviour(*go, mover);
        AddScriptBehaviour(*go, mover);
        RunScriptFrame();
        CHILD_CHECK(log.Count("Script error (Mover): Update() can not take parameters.") == 1);
        CHILD_CHECK(!log.Contains("Mover moved"));
        // The refused method leaves its slot null, which is why the frame above runs without
        // calling Update on either behaviour.
        CHILD_CHECK(a->GetScriptCache()->methods[kScriptSlotUpdate] == nullptr);
        return 0;
    });
}

TEST(ScriptMessageTable, CoroutinesAndOverridesFillTheirSlots)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScriptCaches([] {
        LogCapture log;
        MonoScriptCache* start = CacheOf("CoroutineStart");
        // A Start that is a coroutine is accepted and fills only the first of the two Start slots.
        // Update has no coroutine form, so below it is refused and logged.
        CHILD_CHECK(start->methods[kScriptSlotStart] != nullptr && start->methods[kScriptSlotStartPlain] == nullptr);
        CHILD_CHECK(log.Entries().empty());
        MonoScriptCache* update = CacheOf("CoroutineUpdate");
        CHILD_CHECK(update->methods[kScriptSlotUpdate] == nullptr);
        CHILD_CHECK(log.Count("Script error (CoroutineUpdate): Update() can not be a coroutine.") == 1);

        MonoScriptCache* derived = CacheOf("DerivedEnabler");
        MonoScriptCache* base = CacheOf("BaseEnabler");
        // Comparing method pointers tells an override from an inherited method: OnEnable differs
        // between the two caches, while Update is the same pointer.
        CHILD_CHECK(derived->methods[kScriptSlotOnEnable] != nullptr && derived->methods[kScriptSlotOnEnable] != base->methods[kScriptSlotOnEnable]);
        // The static Update of the derived class is ignored; the base's instance Update serves.
        CHILD_CHECK(derived->methods[kScriptSlotUpdate] == base->methods[kScriptSlotUpdate] && base->methods[kScriptSlotUpdate] != nullptr);
        for (MonoScriptCache* cache : { start, update, derived, base })
            MonoScriptCache::Release(cache);
        return 0;
    });
}

TEST(ScriptMessageTable, OnRenderImageParametersAreChecked)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScriptCaches([] {
        LogCapture log;
        MonoScriptCache* textures = CacheOf("ImageTextures");
        CHILD_CHECK(textures->methods[kScriptSlotOnRenderImage] != nullptr && log.Entries().empty());
        MonoScriptCache* ints = CacheOf("ImageIntParameters");
        CHILD_CHECK(ints->methods[kScriptSlotOnRenderImage] == nullptr);
        // The wrong-type text has no space before the bracket, while the wrong-count text below
        // has one. Each expected string has to keep its own spelling to match.
        CHILD_CHECK(log.Count("Script error(ImageIntParameters): OnRenderImage.\nThe function parameters have to be of type: "
                              "RenderTexture and RenderTexture.\nThe function will be ignored.") == 1);
        MonoScriptCache* one = CacheOf("ImageOneParameter");
        CHILD_CHECK(one->methods[kScriptSlotOnRenderImage] == nullptr);
        CHILD_CHECK(log.Count("Script error (ImageOneParameter): OnRenderImage.\nThe function must have exactly 2 parameters.") == 1);
        for (MonoScriptCache* cache : { textures, ints, one })
            MonoScriptCache::Release(cache);
        return 0;
    });
}

// The preload thread resolves scripts (finding or building a class's cache and retaining it)
// while the main thread lets caches of the same class go; the registry lock keeps a cache from
// being freed between another thread's find and its retain. A missing class builds its cache
// without the runtime, so this runs in the plain process.
TEST(MonoScriptCacheThreads, PreloadThreadResolvesWhileMainThreadReleases)
{
    const int kRounds = 3000;
    std::atomic<int> preloadHolds { 0 };
    // Both threads pass a null class and so compete for the same cache, which can be built and let
    // go many times over the rounds.
    auto resolveAndRelease = [&preloadHolds](bool preload) {
        for (int i = 0; i < kRounds; ++i)
        {
            MonoScriptCache* cache = AcquireScriptCache(nullptr, false, nullptr, preload ? 3 : 0);
            // A holder sees its own reference plus the one that belongs to no holder, so 2 is the
            // least; the other thread can raise it to 3, hence no test for equality.
            if (cache->scriptType != kScriptTypeNothing || cache->GetRefCount() < 2)
                std::abort();
            if (preload)
                preloadHolds.fetch_add(1);
            MonoScriptCache::Release(cache);
        }
    };
    std::thread preload([&] {
        // The two-argument form names a thread by handle, here the calling one. Linux allows 15
        // characters and this name has 12.
        pthread_setname_np(pthread_self(), "TovanPreload");
        resolveAndRelease(true);
    });
    resolveAndRelease(false);
    // The join must come before the final checks, as the preload thread may hold a cache until its
    // last round ends.
    preload.join();
    EXPECT_EQ(kRounds, preloadHolds.load());
    EXPECT_EQ(0u, GetRegisteredScriptCacheCount());
}

namespace
{
// Identifier k has its method at kFixedScriptMessageCount + k. The cache must be of a valid script
// type, or the list is empty and the index is out of range. An unknown name also gives null, so a
// misspelt name would satisfy a check for an empty slot.
ScriptingMethodPtr MessageSlot(const MonoScriptCache& cache, const char* name)
{
    for (size_t k = 0; k < GetMessageIdentifierCount(); ++k)
        if (strcmp(GetMessageIdentifier(k).messageName, name) == 0)
            return cache.methods[kFixedScriptMessageCount + k];
    return nullptr;
}
}

TEST(ScriptMessageTable, EngineMessagesAreCheckedAgainstTheirParameter)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    RunWithScriptCaches([] {
        LogCapture log;
        MonoScriptCache* cache = CacheOf("MessageReceiver");
        // Deprecation only adds a log entry; the method is still bound, unlike the refused
        // messages below, whose slots stay null.
        CHILD_CHECK(MessageSlot(*cache, "OnLevelWasLoaded") != nullptr);
        CHILD_CHECK(log.Count("OnLevelWasLoaded was found on MessageReceiver\nThis message has been deprecated") == 1);
        CHILD_CHECK(MessageSlot(*cache, "OnApplicationPause") != nullptr);
        CHILD_CHECK(MessageSlot(*cache, "OnAnimatorMove") != nullptr);
        CHILD_CHECK(MessageSlot(*cache, "OnBecameVisible") == nullptr);
        CHILD_CHECK(log.Count("Script error: OnBecameVisible\nThe message may not have any parameters.\nThe message will be ignored.") == 1);
        CHILD_CHECK(MessageSlot(*cache, "OnTransformParentChanged") == nullptr);
        CHILD_CHECK(log.Count("Script error: OnTransformParentChanged\nThe message must have 0 or 1 parameters.\nThe message will be ignored.") == 1);

        // The game object learns which masked messages the behaviour receives.
        GameObject* go = MakeGameObject("Receiver", true);
        MonoBehaviour* receiver = AddScriptBehaviour(*go, MakeGameScript("MessageReceiver"));
        uint32_t mask = receiver->GetSupportedMessages();
        // The game object may carry further bits, so only the behaviour's own bits are compared.
        // The test for non-zero keeps an empty mask from passing trivially.
        CHILD_CHECK(mask != 0 && (go->GetSupportedMessages() & mask) == mask);
        MonoScriptCache::Release(cache);
        return 0;
    });
}
