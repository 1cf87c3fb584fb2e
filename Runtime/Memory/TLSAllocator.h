#pragma once
// Serves the "TempAlloc" label from the calling thread's own StackAllocator. Each engine thread
// hands its stack allocator over at start (ThreadInitialize) and gives it back at exit
// (ThreadCleanup); a thread that has none gets null, false or nothing from every call, and the
// memory manager then moves its requests to the overflow label.
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Memory/BaseAllocator.h"

class StackAllocator;

class TLSAllocator : public BaseAllocator
{
public:
    // Stack allocators of live threads recorded for statistics; further threads still work.
    static constexpr int kMaxThreads = 128;

    // The calling thread's binding is process-wide, so only one instance may exist.
    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool IsAssigned() const override { return GetCurrentAllocator() != nullptr; }

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetAllocatorOverhead() const override;

    // Binds the stack allocator (a StackAllocator created under the "Manager" label) to the
    // calling thread and takes ownership of it.
    void ThreadInitialize(BaseAllocator* allocator) override;
    // Unbinds the calling thread's stack allocator, destroys it and frees it under "Manager".
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's stack allocator, or null.
    StackAllocator* GetCurrentAllocator() const;

private:
    template<class Getter>
    size_t SumOverThreads(Getter getter) const;

    StackAllocator* m_ThreadAllocators[kMaxThreads];
    // Guards the table. Statistics take it too, so that they never read a stack allocator that
    // another thread is destroying.
    mutable Mutex m_TableMutex;
};
