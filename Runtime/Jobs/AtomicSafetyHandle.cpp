/*
 * Detects use of released buffers by comparing the version in a handle with the word it points at.
 * Create takes a pooled node and copies its current primary version; Release advances both words
 * and pools the node again. The checks only read, and report a mismatch through Raise. The second
 * word lets one group of handles be invalidated while those on the first stay good.
 */
#include "Runtime/Jobs/AtomicSafetyHandle.h"
#include <cstddef>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Jobs/AtomicStack.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The link comes first so that the lock-free stack can chain nodes; the two words share one
// 8-byte slot, which lets a word's address tell primary (0 mod 8) from secondary (4 mod 8).
struct alignas(16) SafetyHandleNode
{
    AtomicNode link;
    alignas(8) uint32_t primaryVersion;
    uint32_t secondaryVersion;
};
static_assert(offsetof(SafetyHandleNode, primaryVersion) % 8 == 0, "primary word on an 8-byte boundary");
static_assert(offsetof(SafetyHandleNode, secondaryVersion) == offsetof(SafetyHandleNode, primaryVersion) + 4,
              "secondary word directly after the primary one");

const int kInitialPoolNodes = 256;
const MemLabelIdentifier kSafetyNodeLabel = kMemPoolAlloc;
const char kAlreadyReleased[] = "The Handle has already been released.";
const char kDeallocated[] = "The Buffer has been deallocated.";

AtomicStack* s_Pool = nullptr;
struct AtomicSafetyHooks
{
    RaiseInvalidOperationFunction raiseInvalidOperation;
};
AtomicSafetyHooks s_AtomicSafetyHooks = {};
const HookSlotName kAtomicSafetyHooksSlots[] = {
    HOOK_SLOT(AtomicSafetyHooks, raiseInvalidOperation)
};
RegisterHookTable s_AtomicSafetyHooksRegistration("AtomicSafetyHooks", s_AtomicSafetyHooks, kAtomicSafetyHooksSlots);

uint32_t LoadWord(const uint32_t* word)
{
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}

void StoreWord(uint32_t* word, uint32_t value)
{
    __atomic_store_n(word, value, __ATOMIC_RELAXED);
}

bool IsSecondaryWord(const uint32_t* word)
{
    return (reinterpret_cast<uintptr_t>(word) & 7u) == 4u;
}

SafetyHandleNode* NodeOfWord(uint32_t* word)
{
    // A word at address 100 is secondary (100 mod 8 is 4), so its primary is at 96; the node
    // starts offsetof(primaryVersion) bytes before that.
    uint32_t* primary = IsSecondaryWord(word) ? word - 1 : word;
    return reinterpret_cast<SafetyHandleNode*>(reinterpret_cast<char*>(primary) - offsetof(SafetyHandleNode, primaryVersion));
}

SafetyHandleNode* AllocateNode()
{
    SafetyHandleNode* node = TOVAN_NEW(SafetyHandleNode, kSafetyNodeLabel)();
    node->link.next = nullptr;
    node->primaryVersion = 0;
    node->secondaryVersion = 0;
    return node;
}

void Raise(const char* message)
{
    if (s_AtomicSafetyHooks.raiseInvalidOperation != nullptr)
        s_AtomicSafetyHooks.raiseInvalidOperation(message);
    else
        ErrorString(message);
}

uint32_t AdvancedVersion(uint32_t word)
{
    // A word at 16 becomes 24. Clearing the exemption bits first keeps them out of the stored
    // word, and the addition wraps from 0xFFFFFFF8 to 0.
    return (word & ~(kSafetyReadCheckExempt | kSafetyWriteCheckExempt)) + kSafetyVersionStep;
}

// The dispose bit only restricts disposal: an undisposable buffer can still be read and written,
// so the read and write checks leave it out of the comparison along with the other check's bit.
bool SameVersion(AtomicSafetyHandle handle, uint32_t otherCheckBit)
{
    const uint32_t ignored = otherCheckBit | kSafetyDisposeForbidden;
    // In a read check the ignored bits are 2 and 4: a handle at 14 (8 + 4 + 2) still matches a
    // word at 8, while one at 6 does not.
    return (handle.version & ~ignored) == (LoadWord(handle.versionNode) & ~ignored);
}

void CreatePoolCallback(void*) { CreateSafetyHandleNodePool(); }
void DestroyPoolCallback(void*) { DestroySafetyHandleNodePool(); }
RegisterRuntimeInitializeAndCleanup s_SafetyHandlePoolRegistration(CreatePoolCallback, DestroyPoolCallback);
}

void SetAtomicSafetyRaiseHook(RaiseInvalidOperationFunction raise)
{
    InstallOrClearHook(s_AtomicSafetyHooks.raiseInvalidOperation, raise);
}

void CreateSafetyHandleNodePool()
{
    if (s_Pool != nullptr)
        return;
    s_Pool = CreateAtomicStack();
    for (int i = 0; i < kInitialPoolNodes; ++i)
        s_Pool->Push(&AllocateNode()->link);
}

void DestroySafetyHandleNodePool()
{
    if (s_Pool == nullptr)
        return;
    // Only pooled nodes are freed. A node still held through a handle stays allocated, and its
    // later Release finds no pool and leaves it so.
    while (AtomicNode* link = s_Pool->Pop())
        TOVAN_DELETE(reinterpret_cast<SafetyHandleNode*>(link), kSafetyNodeLabel);
    DestroyAtomicStack(s_Pool);
    s_Pool = nullptr;
}

AtomicSafetyHandle AtomicSafetyHandle::Create()
{
    // An empty or absent pool means a new node with both words at 0. A recycled node keeps its
    // words: after its first release the primary is 8, so the new handle expects 8 while old
    // copies expect 0.
    AtomicNode* link = s_Pool != nullptr ? s_Pool->Pop() : nullptr;
    SafetyHandleNode* node = link != nullptr ? reinterpret_cast<SafetyHandleNode*>(link) : AllocateNode();
    return AtomicSafetyHandle{ &node->primaryVersion, LoadWord(&node->primaryVersion) };
}

bool AtomicSafetyHandle::IsValid(AtomicSafetyHandle handle)
{
    const uint32_t ignored = kSafetyReadCheckExempt | kSafetyWriteCheckExempt;
    // XOR leaves the bits that differ. Against a word at 8, a handle at 9 is valid because only an
    // exemption bit differs, but 12 is not: the dispose bit counts here, which is how Release
    // comes to refuse such a handle.
    return handle.versionNode != nullptr && ((handle.version ^ LoadWord(handle.versionNode)) & ~ignored) == 0;
}

void AtomicSafetyHandle::Release(AtomicSafetyHandle handle)
{
    if (!IsValid(handle))
    {
        ErrorString(kAlreadyReleased);
        return;
    }
    SafetyHandleNode* node = NodeOfWord(handle.versionNode);
    // Both words change before the push: once pooled, the node can be handed out by Create on
    // another thread, and a later change would invalidate that new handle.
    StoreWord(&node->primaryVersion, AdvancedVersion(LoadWord(&node->primaryVersion)));
    StoreWord(&node->secondaryVersion, AdvancedVersion(LoadWord(&node->secondaryVersion)));
    // Without a pool (before start-up or after teardown) the node is kept alive, never freed:
    // stale handles may still read it.
    if (s_Pool != nullptr)
        s_Pool->Push(&node->link);
}

void AtomicSafetyHandle::PrepareUndisposable(AtomicSafetyHandle& handle)
{
    // Marks this copy of the handle, not the word, so other copies stay disposable. Call it after
    // UseSecondaryVersion, which refuses a handle that carries the bit.
    handle.version |= kSafetyDisposeForbidden;
}

void AtomicSafetyHandle::UseSecondaryVersion(AtomicSafetyHandle& handle)
{
    if (!IsValid(handle))
    {
        ErrorString(kAlreadyReleased);
        return;
    }
    uint32_t* secondary = &NodeOfWord(handle.versionNode)->secondaryVersion;
    handle.versionNode = secondary;
    handle.version = LoadWord(secondary);
}

void AtomicSafetyHandle::BumpSecondaryVersion(AtomicSafetyHandle handle)
{
    // The word after a secondary word is the next node's link: never write there.
    if (handle.versionNode == nullptr || IsSecondaryWord(handle.versionNode))
    {
        ErrorString("BumpSecondaryVersion needs a handle on its primary version.");
        return;
    }
    uint32_t* secondary = handle.versionNode + 1;
    // With both words at 8 the secondary becomes 16: handles expecting 8 there no longer match,
    // while those on the primary still do.
    StoreWord(secondary, LoadWord(secondary) + kSafetyVersionStep);
}

void AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(AtomicSafetyHandle handle)
{
    if (handle.versionNode == nullptr)
        return Raise(kDeallocated);
    // An exempt handle skips the comparison and passes even after a release; a null one was
    // refused above whatever its bits.
    if ((handle.version & kSafetyReadCheckExempt) == 0 && !SameVersion(handle, kSafetyWriteCheckExempt))
        Raise(kDeallocated);
}

void AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut(AtomicSafetyHandle handle)
{
    if (handle.versionNode == nullptr)
        return Raise(kDeallocated);
    if ((handle.version & kSafetyWriteCheckExempt) == 0 && !SameVersion(handle, kSafetyReadCheckExempt))
        Raise(kDeallocated);
}

void AtomicSafetyHandle::CheckDeallocateAndThrow(AtomicSafetyHandle handle)
{
    // Stricter than IsValid, because the exemption bits count too: a handle at 9 is refused
    // against a word at 8.
    if (handle.versionNode == nullptr || (handle.version & kSafetyDisposeForbidden) != 0
        || handle.version != (LoadWord(handle.versionNode) & ~kSafetyDisposeForbidden))
        Raise(kDeallocated);
}
