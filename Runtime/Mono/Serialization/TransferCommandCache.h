#pragma once
// The command lists of one managed class, kept with its script cache: built on first use for
// every kind at once (the built-in kinds, then the kinds of registered extra builders) and
// published with one compare-and-exchange, so no lock is taken and a published cache never
// changes. Lists hold the handles of one domain; the script cache and this go with it.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Mono/Serialization/ScriptTransferTypes.h"

struct TransferCommandCache
{
    static const int32_t kMaxSlots = 9;
    struct Slot
    {
        TransferKindKey key;
        dynamic_array<TransferCommand> commands;
    };

    TransferCommandCache();

    int32_t count;
    Slot slots[kMaxSlots];
};

// Extra builders add their kinds with BuildTransferCommandsForKind; `depthReported` carries the
// depth warning from list to list so that one cache build logs it at most once.
typedef void (*TransferCommandBuilderFunction)(ScriptingClassPtr klass, TransferCommandCache& cache, bool& depthReported);
void RegisterTransferCommandBuilder(TransferCommandBuilderFunction builder);
// A builder is registered once however often it is given; unregistering answers how many
// entries it removed (0 or 1).
int32_t UnregisterTransferCommandBuilder(TransferCommandBuilderFunction builder);

// Builds the kind's top-level list into the next free slot; nothing once all slots are used.
void BuildTransferCommandsForKind(TransferKindKey key, ScriptingClassPtr klass, TransferCommandCache& cache, bool& depthReported);
TransferCommandCache* CreateTransferCommandCache(ScriptingClassPtr klass, bool& depthReported);
void DestroyTransferCommandCache(TransferCommandCache* cache);

// Builds the class's cache and publishes it into `*slot`; the cache every caller uses from then on
// (another thread's when it published first).
TransferCommandCache* PublishTransferCommandCache(TransferCommandCache** slot, ScriptingClassPtr klass);

// The list of `key` from the cache in `*slot`, building and publishing the cache on first use;
// null when the cache holds no list of that kind (or there is no slot). Inline: every transfer of
// an instance asks, and once published the answer is a load and a short scan.
inline const dynamic_array<TransferCommand>* GetTransferCommands(TransferCommandCache** slot, ScriptingClassPtr klass, TransferKindKey key)
{
    if (slot == nullptr)
        return nullptr;
    TransferCommandCache* cache = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (__builtin_expect(cache == nullptr, 0))
        cache = PublishTransferCommandCache(slot, klass);
    for (int32_t i = 0; i < cache->count; ++i)
        if (cache->slots[i].key == key)
            return &cache->slots[i].commands;
    return nullptr;
}
