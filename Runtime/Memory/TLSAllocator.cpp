/*
 * Routes each call to the calling thread's stack allocator through a thread-local pointer, so
 * allocation and release take no lock here. ThreadInitialize must run on a thread before it can
 * allocate, and ThreadCleanup on that same thread ends this. A table guarded by a mutex records
 * the stacks as well, only so that the size queries can add them up from whichever thread asks.
 */
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Threads/FailureReport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/StackAllocator.h"

// Each thread sees only its own stack allocator; a new thread starts with none.
static thread_local StackAllocator* t_StackAllocator = nullptr;
static std::atomic<int32_t> s_InstanceCount{0};

TLSAllocator::TLSAllocator(const char* name)
    : BaseAllocator(name)
    , m_ThreadAllocators()
{
    // fetch_add returns the count before the increment, so the first instance sees 0. A further
    // one is reported but still constructed.
    if (s_InstanceCount.fetch_add(1) != 0)
        LOW_LEVEL_ERROR("Only one instance of the TLS allocator is allowed because of TLS implementation");
}

TLSAllocator::~TLSAllocator()
{
    s_InstanceCount.fetch_sub(1);
}

StackAllocator* TLSAllocator::GetCurrentAllocator() const
{
    return t_StackAllocator;
}

void* TLSAllocator::Allocate(size_t size, size_t alignment)
{
    StackAllocator* stack = t_StackAllocator;
    return stack != nullptr ? stack->Allocate(size, alignment) : nullptr;
}

void* TLSAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    StackAllocator* stack = t_StackAllocator;
    return stack != nullptr ? stack->Reallocate(p, size, alignment) : nullptr;
}

// False means that this thread has no stack. Otherwise the pointer is tested against this thread's
// block alone and anything outside it is freed under the overflow label, so stack memory must be
// released on the thread that allocated it.
bool TLSAllocator::TryDeallocate(void* p)
{
    StackAllocator* stack = t_StackAllocator;
    return stack != nullptr && stack->TryDeallocate(p);
}

bool TLSAllocator::Contains(const void* p) const
{
    StackAllocator* stack = t_StackAllocator;
    return stack != nullptr && stack->Contains(p);
}

size_t TLSAllocator::GetPtrSize(const void* p) const
{
    StackAllocator* stack = t_StackAllocator;
    return stack != nullptr ? stack->GetPtrSize(p) : 0;
}

void TLSAllocator::FrameMaintenance(bool cleanup)
{
    if (StackAllocator* stack = t_StackAllocator)
        stack->FrameMaintenance(cleanup);
}

void TLSAllocator::ThreadInitialize(BaseAllocator* allocator)
{
    // The cast is unchecked: the argument must really be a StackAllocator.
    StackAllocator* stack = static_cast<StackAllocator*>(allocator);
    t_StackAllocator = stack;
    Mutex::AutoLock lock(m_TableMutex);
    for (StackAllocator*& entry : m_ThreadAllocators)
    {
        if (entry == nullptr)
        {
            entry = stack;
            return;
        }
    }
    // All entries in use: the thread still gets its allocator, it is only missing from statistics.
}

void TLSAllocator::ThreadCleanup()
{
    StackAllocator* stack = t_StackAllocator;
    if (stack == nullptr)
        return;
    // Unbind first, so that calls this thread makes from here on find no stack rather than one
    // being destroyed.
    t_StackAllocator = nullptr;
    {
        Mutex::AutoLock lock(m_TableMutex);
        for (StackAllocator*& entry : m_ThreadAllocators)
        {
            if (entry == stack)
            {
                // The emptied entry can be taken by a thread that starts later.
                entry = nullptr;
                break;
            }
        }
    }
    // Out of the table, nothing else reaches it: free it without holding the table lock.
    TOVAN_DELETE(stack, kMemManager);
}

// The getter runs under the table lock, which ThreadCleanup needs before it can delete a stack.
// Threads that have exited no longer count.
template<class Getter>
size_t TLSAllocator::SumOverThreads(Getter getter) const
{
    Mutex::AutoLock lock(m_TableMutex);
    size_t total = 0;
    for (const StackAllocator* entry : m_ThreadAllocators)
    {
        if (entry != nullptr)
            total += getter(*entry);
    }
    return total;
}

size_t TLSAllocator::GetAllocatedMemorySize() const
{
    return SumOverThreads([](const StackAllocator& s) { return s.GetAllocatedMemorySize(); });
}

size_t TLSAllocator::GetReservedMemorySize() const
{
    return SumOverThreads([](const StackAllocator& s) { return s.GetReservedMemorySize(); });
}

// Adds each stack's own peak, whenever it was reached: peaks of 3 MB and 5 MB give 8 MB even if
// they never coincided.
size_t TLSAllocator::GetPeakAllocatedMemorySize() const
{
    return SumOverThreads([](const StackAllocator& s) { return s.GetPeakAllocatedMemorySize(); });
}

size_t TLSAllocator::GetAllocatorOverhead() const
{
    return SumOverThreads([](const StackAllocator& s) { return s.GetAllocatorOverhead(); });
}
