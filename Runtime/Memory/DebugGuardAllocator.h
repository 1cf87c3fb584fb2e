#pragma once
// Debug allocator: every block gets its own mapping that ends in a guard page right after the
// block, and address space is never handed out twice, so overruns and uses after free fault at
// once. Used in place of every other allocator with the "debugallocator" option.
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Memory/BaseAllocator.h"

class DebugGuardAllocator : public BaseAllocator
{
public:
    enum ProtectionMode
    {
        kGuardAccessible = 0, // the guard page stays readable and writable
        kGuardReadOnly = 1,
        kGuardInaccessible = 2, // no access; the system may drop its contents
    };

    explicit DebugGuardAllocator(const char* name);
    ~DebugGuardAllocator() override;

    // Applies to blocks allocated from now on.
    void SetProtectionMode(int32_t mode);
    int32_t GetProtectionMode() const { return m_ProtectionMode; }

    void* Allocate(size_t size, size_t alignment) override;
    // Always moves the block, so a stale pointer to the old one faults.
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    // Unmaps the block's mapping. A pointer that is not a live block is reported and left alone.
    void Deallocate(void* p) override;
    // True only for live blocks of this allocator; never reads memory around a foreign pointer.
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

private:
    class LiveBlockSet;

    void* MapNearHint(size_t length);

    size_t m_GuardSize;
    size_t m_PageSize;
    int32_t m_ProtectionMode;
    mutable Mutex m_Mutex;
    // Mappings move forward from here so that freed addresses are never mapped again.
    std::atomic<uintptr_t> m_AddressHint{0};
    // The live blocks, in system memory: the allocator must not allocate through itself.
    LiveBlockSet* m_LiveBlocks;
};
