/*
 * Builds and publishes the set of command lists that belongs to one managed class.
 * CreateTransferCommandCache fills slots for the built-in kinds and then lets the registered extra
 * builders add theirs, so builders must be registered before a class's cache is built to have any
 * effect on it. PublishTransferCommandCache settles races between threads that build the same
 * cache.
 */
#include "Runtime/Mono/Serialization/TransferCommandCache.h"
#include <algorithm>
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"
#include "Runtime/Mono/Serialization/TransferCommandBuilder.h"

namespace
{
const TransferKindKey kBuiltinCachedKinds[] = { kBinaryReadKindKey, kBinaryWriteKindKey, kTypeTreeKindKey, kRemapPPtrKindKey,
    kSafeReadKindKey };

// Kept in ascending order of the functions' addresses, the order they are called in.
dynamic_array<TransferCommandBuilderFunction>& ExtraBuilders()
{
    static dynamic_array<TransferCommandBuilderFunction> s_Builders(kMemSerialization);
    return s_Builders;
}
}

TransferCommandCache::TransferCommandCache() : count(0)
{
    for (Slot& slot : slots)
    {
        slot.key = { 0, 0 };
        slot.commands.set_memory_label(kMemDynamicArray);
    }
}

void RegisterTransferCommandBuilder(TransferCommandBuilderFunction builder)
{
    dynamic_array<TransferCommandBuilderFunction>& builders = ExtraBuilders();
    // Comparing unrelated function pointers with < has no guaranteed order, hence the conversion
    // to integers.
    auto less = [](TransferCommandBuilderFunction a, TransferCommandBuilderFunction b) { return uintptr_t(a) < uintptr_t(b); };
    auto at = std::lower_bound(builders.begin(), builders.end(), builder, less);
    if (at == builders.end() || *at != builder)
        builders.insert(at, builder);
}

int32_t UnregisterTransferCommandBuilder(TransferCommandBuilderFunction builder)
{
    dynamic_array<TransferCommandBuilderFunction>& builders = ExtraBuilders();
    auto at = std::find(builders.begin(), builders.end(), builder);
    if (at == builders.end())
        return 0;
    builders.erase(at);
    return 1;
}

void BuildTransferCommandsForKind(TransferKindKey key, ScriptingClassPtr klass, TransferCommandCache& cache, bool& depthReported)
{
    // Nine slots less five built-in kinds leave four for extra builders. A kind beyond that is
    // skipped, and looking it up gives null.
    if (cache.count >= TransferCommandCache::kMaxSlots)
        return;
    TransferCommandList list;
    list.depthLimitReported = depthReported;
    BuildTopLevelTransferCommands(klass, key, list);
    // A kind without a table still takes a slot, so its lookup gives an empty list, not null.
    TransferCommandCache::Slot& slot = cache.slots[cache.count++];
    slot.key = key;
    slot.commands = list.commands;
    depthReported = depthReported || list.depthLimitReported;
}

TransferCommandCache* CreateTransferCommandCache(ScriptingClassPtr klass, bool& depthReported)
{
    TransferCommandCache* cache = TOVAN_NEW(TransferCommandCache, kMemMono)();
    // Built-in kinds go first, so extra builders cannot use up their slots.
    for (TransferKindKey key : kBuiltinCachedKinds)
        BuildTransferCommandsForKind(key, klass, *cache, depthReported);
    for (TransferCommandBuilderFunction builder : ExtraBuilders())
        builder(klass, *cache, depthReported);
    return cache;
}

void DestroyTransferCommandCache(TransferCommandCache* cache)
{
    if (cache != nullptr)
        TOVAN_DELETE(cache, kMemMono);
}

TransferCommandCache* PublishTransferCommandCache(TransferCommandCache** slot, ScriptingClassPtr klass)
{
    bool depthReported = false;
    TransferCommandCache* built = CreateTransferCommandCache(klass, depthReported);
    TransferCommandCache* expected = nullptr;
    // The strong form is needed: a spurious failure would leave `expected` null and return it. On
    // a real failure `expected` receives the published pointer.
    if (__atomic_compare_exchange_n(slot, &expected, built, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return built;
    // Another thread published first: its cache is the one every caller uses.
    DestroyTransferCommandCache(built);
    return expected;
}
