/*
 * Keeps one built clip set for a list of clips and counts its holders. An acquire hashes the list
 * and searches the listed entries; it then either adds a reference or builds a set and records it.
 * The set's sharedEntry leads back to its record, which is how release and forget find it. Being
 * listed and being alive are separate: an unlisted set cannot be found but lives until its last
 * release. The first acquire creates the registry; clean-up frees it, or the last release does if
 * sets are still held then. Nothing here is locked.
 */
#include "Modules/Animation/Bindings/SharedAnimatorClipSets.h"
#include <algorithm>
#include <cstdint>
#include <new>
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

// One set and the clip list it was built for; the list (pointers and instance ids) follows the
// record in the same block.
struct SharedAnimatorClipSet
{
    // Kept so that Unlist can find the entry without reading the clips, which may be gone by then.
    uint64_t hash;
    uint32_t references;
    // Found by acquires; cleared for good once the set may be out of date.
    bool listed;
    // Also fixes where the ids begin, so it must be set before Ids is used.
    size_t clipCount;
    AnimatorClipSet* set;

    // The pointers start right behind the record. The record holds pointers itself, so its size
    // leaves that address aligned for them.
    AnimationClip** Clips() { return reinterpret_cast<AnimationClip**>(this + 1); }
    InstanceID* Ids() { return reinterpret_cast<InstanceID*>(Clips() + clipCount); }
    // With 8-byte pointers and 3 clips, the pointers take 24 bytes and the ids begin 24 bytes past
    // the record.
    static size_t BlockSize(size_t count) { return sizeof(SharedAnimatorClipSet) + count * (sizeof(AnimationClip*) + sizeof(InstanceID)); }
};

namespace
{
struct Registry
{
    Registry() : listed(kMemAnimation) {}
    LabelAllocator allocator{kMemAnimation};
    // The listed sets, by ascending hash.
    dynamic_array<SharedAnimatorClipSet*> listed;
    // Counts unlisted sets too, since they still need the registry's allocator. The size of the
    // list would reach zero too early.
    size_t live = 0;
    // Clean-up came while sets were still held: the last release frees the registry.
    bool closing = false;
};
Registry* s_Registry = nullptr;

Registry& GetRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = TOVAN_NEW(Registry, kMemAnimation)();
    return *s_Registry;
}

// A clip is told apart by its object and its id, so that a clip made at a freed clip's address
// never matches the old list.
uint64_t HashClips(AnimationClip* const* clips, size_t count)
{
    // Starting from the count makes lists of different length start from different values.
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ count;
    for (size_t i = 0; i < count; ++i)
    {
        // A null clip is allowed and counts as id 0. The running hash is multiplied at each step,
        // so the order of the clips matters as well.
        const uint64_t id = clips[i] != nullptr ? uint64_t(uint32_t(clips[i]->GetInstanceID())) : 0;
        hash = (hash ^ uint64_t(reinterpret_cast<uintptr_t>(clips[i]))) * 0xFF51AFD7ED558CCDull;
        hash = (hash ^ id ^ (hash >> 29)) * 0xC4CEB9FE1A85EC53ull;
    }
    return hash ^ (hash >> 32);
}

bool SameClips(SharedAnimatorClipSet& entry, AnimationClip* const* clips, size_t count)
{
    if (entry.clipCount != count)
        return false;
    // Equal hashes do not prove equal lists, so the lists are compared in full. Ids are read from
    // the clips passed in; the stored pointers are compared as addresses and never followed, as
    // their clips may have been freed.
    for (size_t i = 0; i < count; ++i)
    {
        const InstanceID id = clips[i] != nullptr ? clips[i]->GetInstanceID() : kInstanceIDNone;
        if (entry.Clips()[i] != clips[i] || entry.Ids()[i] != id)
            return false;
    }
    return true;
}

bool ByHash(const SharedAnimatorClipSet* entry, uint64_t hash) { return entry->hash < hash; }

SharedAnimatorClipSet* FindListed(Registry& registry, uint64_t hash, AnimationClip* const* clips, size_t count)
{
    auto at = std::lower_bound(registry.listed.begin(), registry.listed.end(), hash, ByHash);
    // Different lists can share a hash. They then lie next to each other, and the walk ends at the
    // first other hash.
    for (; at != registry.listed.end() && (*at)->hash == hash; ++at)
        if (SameClips(**at, clips, count))
            return *at;
    return nullptr;
}

void Unlist(Registry& registry, SharedAnimatorClipSet& entry)
{
    // Makes a repeated call harmless, and covers sets that were never listed because they are not
    // reusable.
    if (!entry.listed)
        return;
    entry.listed = false;
    auto at = std::lower_bound(registry.listed.begin(), registry.listed.end(), entry.hash, ByHash);
    // The search lands on the first entry with this hash, so the walk goes on by address to the
    // right one.
    while (at != registry.listed.end() && *at != &entry)
        ++at;
    if (at != registry.listed.end())
        registry.listed.erase(at);
}

void DestroyRegistryIfDone()
{
    if (s_Registry != nullptr && s_Registry->closing && s_Registry->live == 0)
    {
        TOVAN_DELETE(s_Registry, kMemAnimation);
        s_Registry = nullptr;
    }
}
}

AnimatorClipSet* AcquireSharedAnimatorClipSet(AnimationClip* const* clips, size_t count)
{
    Registry& registry = GetRegistry();
    const uint64_t hash = HashClips(clips, count);
    if (SharedAnimatorClipSet* found = FindListed(registry, hash, clips, count))
    {
        ++found->references;
        return found->set;
    }
    AnimatorClipSet* set = CreateAnimatorClipSet(clips, count, registry.allocator);
    if (set == nullptr)
        return nullptr;
    void* block = registry.allocator.Allocate(SharedAnimatorClipSet::BlockSize(count), alignof(SharedAnimatorClipSet));
    if (block == nullptr)
    {
        // Without a record the set could not be released later, so it is taken down again at once.
        DestroyAnimatorClipSet(set, registry.allocator);
        return nullptr;
    }
    // Starts with one reference, the caller's. A set that is not reusable gets a record and counts
    // as live, but is not listed, so a later acquire of the same clips builds its own.
    SharedAnimatorClipSet* entry = new (block) SharedAnimatorClipSet{hash, 1, set->reusable, count, set};
    for (size_t i = 0; i < count; ++i)
    {
        entry->Clips()[i] = clips[i];
        entry->Ids()[i] = clips[i] != nullptr ? clips[i]->GetInstanceID() : kInstanceIDNone;
    }
    set->sharedEntry = entry;
    ++registry.live;
    // Inserted at its lower bound, which keeps the list sorted for the binary searches.
    if (entry->listed)
        registry.listed.insert(std::lower_bound(registry.listed.begin(), registry.listed.end(), hash, ByHash), entry);
    return set;
}

void ReleaseSharedAnimatorClipSet(AnimatorClipSet* set, AnimationAllocator&)
{
    if (set == nullptr)
        return;
    SharedAnimatorClipSet* entry = set->sharedEntry;
    AssertMsg(entry != nullptr && s_Registry != nullptr, "A clip set released as shared was not handed out as shared");
    if (entry == nullptr || s_Registry == nullptr)
        return;
    // Three acquires of one list leave the count at 3: two releases stop here and the third goes
    // on to free the set.
    if (--entry->references != 0)
        return;
    Registry& registry = *s_Registry;
    // The order matters: the entry is unlisted while its hash can still be read, then the set and
    // its record are freed, and the registry may go only after that because it owns the allocator.
    Unlist(registry, *entry);
    DestroyAnimatorClipSet(set, registry.allocator);
    registry.allocator.Deallocate(entry);
    --registry.live;
    DestroyRegistryIfDone();
}

void ForgetSharedAnimatorClipSet(const AnimatorClipSet* set)
{
    // The reference count is left alone, so the holders notice nothing.
    if (set != nullptr && set->sharedEntry != nullptr && s_Registry != nullptr)
        Unlist(*s_Registry, *set->sharedEntry);
}

size_t GetSharedAnimatorClipSetCount() { return s_Registry != nullptr ? s_Registry->live : 0; }
size_t GetListedAnimatorClipSetCount() { return s_Registry != nullptr ? s_Registry->listed.size() : 0; }

void DestroySharedAnimatorClipSets()
{
    if (s_Registry == nullptr)
        return;
    // Stays set when sets are still held: with two live sets nothing is freed here, and the
    // release that brings the count to 0 destroys the registry.
    s_Registry->closing = true;
    DestroyRegistryIfDone();
}
