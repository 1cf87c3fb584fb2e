/*
 * Maps each memory label to an allocator through a fixed route table and serves allocation,
 * resizing and release from it, with one fallback heap answering until the main thread activates
 * the table. Small blocks go straight to a bucket allocator when the label's route names a family,
 * larger ones to that family's heaps, and temporary ones to the calling thread's own allocator
 * with an overflow label behind it. A release tries the label's route first and, for labels that
 * are not temporary, then searches by ownership, so such a block may be freed under a different
 * label from the one that obtained it. The manager must be constructed while one thread runs, then
 * activated on the main thread, and other threads call ThreadInitialize and ThreadCleanup around
 * their work. The arena offset, the route table and the flags are plain shared state without a
 * lock, which is why that order matters.
 */
#include "Runtime/Memory/MemoryManager.h"
#include <atomic>
#include "Runtime/Memory/Alignment.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/DualThreadAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/DebugGuardAllocator.h"
#include "Runtime/Memory/LabelAllocatorLookup.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/SystemHeapSetup.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Threads/FailureReport.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// The manager and every allocator it creates for itself live here, so the manager works before
// the heap it manages exists. Nothing placed here is ever freed.
const size_t kStaticArenaSize = 15072;
// The base needs the 16-byte alignment because AllocateInStaticArena only keeps the offsets
// multiples of 16.
alignas(16) char s_StaticArena[kStaticArenaSize];
size_t s_StaticArenaUsed = 0;

// Bump allocation without a lock or a way to give memory back, so callers must be on a single
// thread.
void* AllocateInStaticArena(size_t size)
{
    // Rounding the size keeps the next offset aligned too: a 40-byte object takes 48 bytes, so the
    // following one starts at a multiple of 16.
    size = AlignUp(size, 16);
    // Compared by subtraction, so a huge size cannot wrap the sum. The used count never exceeds
    // the arena size, so the difference cannot wrap either.
    if (size > kStaticArenaSize - s_StaticArenaUsed)
    {
        // A programming error (the arena is sized for the manager's own allocators), never input.
        fputs("The memory manager's static arena is too small for its allocators.\n", stderr);
        abort();
    }
    void* p = s_StaticArena + s_StaticArenaUsed;
    s_StaticArenaUsed += size;
    return p;
}

// Constructs the object in place. No destructor is ever run for it, so T must not depend on one
// for its effects.
template<class T, class... Args>
T* NewInStaticArena(Args&&... args)
{
    static_assert(alignof(T) <= 16, "the static arena aligns to 16 bytes");
    return new (AllocateInStaticArena(sizeof(T))) T(std::forward<Args>(args)...);
}

// Distance that size plus alignment must keep from the top of the 64-bit range;
// CheckAllocationSize enforces it.
const size_t kOverflowHeadroom = 65536;
const size_t kFallbackPoolBlockSize = 1048576;
const size_t kOutOfMemoryReportSize = 32768;

// One row describes a family: an unlocked heap for the main thread and a locked one for other
// threads, each with its own name and pool block size. The small-size split is handed to both
// heaps alike.
struct FamilyDescription
{
    const char* name;
    const char* mainName;
    const char* threadName;
    size_t mainPoolBlockSize;
    size_t threadPoolBlockSize;
    size_t smallSizeSplit;
};

const FamilyDescription kDefaultFamily = {"ALLOC_DEFAULT", "ALLOC_DEFAULT_MAIN", "ALLOC_DEFAULT_THREAD", 4194304, 1048576, 1024};
const FamilyDescription kGfxFamily = {"ALLOC_GFX", "ALLOC_GFX_MAIN", "ALLOC_GFX_THREAD", 4194304, 1048576, 0};
const FamilyDescription kCacheObjectsFamily = {"ALLOC_CACHEOBJECTS", "ALLOC_CACHEOBJECTS_MAIN", "ALLOC_CACHEOBJECTS_THREAD", 8388608, 2097152, 0};
const FamilyDescription kTypeTreeFamily = {"ALLOC_TYPETREE", "ALLOC_TYPETREE_MAIN", "ALLOC_TYPETREE_THREAD", 4194304, 1048576, 0};
const FamilyDescription kProfilerFamily = {"ALLOC_PROFILER", "ALLOC_PROFILER_MAIN", "ALLOC_PROFILER_THREAD", 4194304, 4194304, 0};

// Labels in these lists are moved off the default family in CreateDefaultAllocators; a label named
// in none of them, and not routed by hand there, stays on the default family.
const MemLabelIdentifier kGfxLabels[] = {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture};
const MemLabelIdentifier kCacheObjectsLabels[] = {kMemTextureCache, kMemSerialization, kMemFile};
const MemLabelIdentifier kProfilerLabels[] = {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString};

inline bool IsLabelInRange(MemLabelIdentifier label) { return label >= 0 && label <= kMemLabelLast; }
inline bool MayFail(AllocateOptions options) { return (options & kAllocateOptionReturnNullIfOutOfMemory) != 0; }

// Bytes held outside the manager's allocators, per label. Outside the static arena, which is
// sized for the allocators; zero before any initialiser runs.
std::atomic<size_t> s_ExternalAllocated[kMemLabelCount];
}

// Constant-initialised, so it is null before any static initialiser runs.
MemoryManager* g_MemoryManager = nullptr;

// There is no lock here, so the first call has to happen while only one thread runs.
MemoryManager& CreateMemoryManager()
{
    // The pointer is set only after the constructor returns. Nothing the constructor calls may
    // therefore come back through GetMemoryManager, or it would start constructing another
    // manager.
    if (g_MemoryManager == nullptr)
        g_MemoryManager = NewInStaticArena<MemoryManager>();
    return *g_MemoryManager;
}

// Values up to the default, including 0 and odd ones such as 3, become the default; larger powers
// of two pass unchanged.
size_t EffectiveAlignment(size_t alignment)
{
    if (alignment <= kDefaultMemoryAlignment)
        return kDefaultMemoryAlignment;
    // A power of two has one bit set, so clearing its lowest bit leaves zero.
    if ((alignment & (alignment - 1)) != 0)
    {
        // Every allocator relies on power-of-two alignments; round a wrong one up rather than
        // hand out misaligned blocks.
        LOW_LEVEL_ASSERT_MSG(false, "Memory alignment must be a power of two");
        // Above 2^63 the next power of two does not fit and the shift below would be by 64, which
        // is undefined. SIZE_MAX makes CheckAllocationSize fail for every size, even 0.
        if (alignment > (SIZE_MAX >> 1))
            return SIZE_MAX;  // fails the overflow guard
        // The shift count is the number of significant bits: 24 has 59 leading zeros, 64 - 59 = 5,
        // and the result is 32.
        alignment = size_t(1) << (64 - __builtin_clzll(alignment));
    }
    return alignment;
}

// Both additions are checked because either can wrap. With size SIZE_MAX - 65536 and alignment 16
// the first sum still fits, but adding the headroom overflows and the request is refused.
bool CheckAllocationSize(size_t size, size_t alignment, AllocateOptions options)
{
    size_t total = 0;
    if (!__builtin_add_overflow(size, alignment, &total) && !__builtin_add_overflow(total, kOverflowHeadroom, &total))
        return true;
    ReportFailure(MayFail(options) ? FailureReportKind::kWarning : FailureReportKind::kFatalError, "Overflow in memory allocator.", __FILE__, __LINE__);
    return false;
}

MemoryManager::MemoryManager()
    : m_NumAllocators(0)
    , m_MainThreadInitialized(false)
    , m_Active(false)
    , m_DebugAllocatorMode(false)
    , m_TLSAllocator(nullptr)
    , m_BucketAllocator(nullptr)
    , m_FallbackAllocator(nullptr)
{
    // Static initialisation runs on the main thread; the player records it again before
    // activation.
    SetMainThreadIdIfUnset();
    // Before the first large block: the allocators take those from the system heap.
    KeepFreedSystemMemory();
    BoundThreadHeapArenas();
    for (int i = 0; i < kMaxAllocators; ++i)
    {
        m_Allocators[i] = nullptr;
        m_MainAllocators[i] = nullptr;
        m_ThreadAllocators[i] = nullptr;
    }
    // Created before the routes that point at it. It is not registered, so the loops over
    // m_Allocators pass it by and FindOwner has to ask it separately.
    m_FallbackAllocator = NewInStaticArena<DynamicHeapAllocator>(kFallbackPoolBlockSize, 0, true, "ALLOC_FALLBACK");
    for (MemLabelIdentifier label = 0; label < kMemLabelCount; ++label)
        m_Routes[label] = LabelRoute{m_FallbackAllocator, 0, nullptr};
}

// The three arrays share one index; an allocator without members passes null for both.
// Registration order matters: FindOwner asks in this order, and debug mode relies on the guard
// allocator being at index 0.
void MemoryManager::RegisterAllocator(BaseAllocator* allocator, BaseAllocator* mainMember, BaseAllocator* threadMember)
{
    if (m_NumAllocators >= kMaxAllocators)
    {
        fputs("Too many allocators registered with the memory manager.\n", stderr);
        abort();
    }
    m_Allocators[m_NumAllocators] = allocator;
    m_MainAllocators[m_NumAllocators] = mainMember;
    m_ThreadAllocators[m_NumAllocators] = threadMember;
    ++m_NumAllocators;
}

// Replaces the whole route and clears its family, so the pass that fills in families has to run
// after the last call. A companion of 0 means none.
void MemoryManager::RouteLabel(MemLabelIdentifier label, BaseAllocator* allocator, MemLabelIdentifier companion)
{
    m_Routes[label] = LabelRoute{allocator, companion, nullptr};
}

// The bucket allocator is passed in because all families share one, while each gets two heaps of
// its own.
static DualThreadAllocator* CreateFamily(const FamilyDescription& family, BaseAllocator* bucket)
{
    auto* mainMember = NewInStaticArena<DynamicHeapAllocator>(family.mainPoolBlockSize, family.smallSizeSplit, false, family.mainName);
    auto* threadMember = NewInStaticArena<DynamicHeapAllocator>(family.threadPoolBlockSize, family.smallSizeSplit, true, family.threadName);
    return NewInStaticArena<DualThreadAllocator>(family.name, bucket, mainMember, threadMember);
}

// The steps build on each other: every label gets the default family, specific labels are then
// moved away, and only afterwards are companions and families derived from where the routes ended
// up.
void MemoryManager::CreateDefaultAllocators()
{
    // Held outside the registered allocators, so ThreadCleanup and the memory totals handle it by
    // name.
    m_BucketAllocator = NewInStaticArena<BucketAllocator>("ALLOC_BUCKET", 16, 8, 4194304, 1);

    DualThreadAllocator* defaultFamily = CreateFamily(kDefaultFamily, m_BucketAllocator);
    RegisterAllocator(defaultFamily, defaultFamily->GetMainAllocator(), defaultFamily->GetThreadAllocator());
    for (MemLabelIdentifier label = 0; label < kMemLabelCount; ++label)
        RouteLabel(label, defaultFamily, 0);
    // Routed to the locked heap itself rather than to the family. The route therefore gets no
    // family and its requests skip the direct path to the bucket allocator.
    RouteLabel(kMemThread, defaultFamily->GetThreadAllocator(), 0);

    BaseAllocator* tempJob = NewInStaticArena<ThreadsafeLinearAllocator>(1048576, 64, "ALLOC_TEMP_JOB");
    RegisterAllocator(tempJob, nullptr, nullptr);
    RouteLabel(kMemTempJobAlloc, tempJob, 0);
    BaseAllocator* tempBackgroundJob = NewInStaticArena<ThreadsafeLinearAllocator>(1048576, 64, "ALLOC_TEMP_BACKGROUND_JOB");
    RegisterAllocator(tempBackgroundJob, nullptr, nullptr);
    RouteLabel(kMemTempBackgroundJobAlloc, tempBackgroundJob, 0);

    DualThreadAllocator* gfx = CreateFamily(kGfxFamily, m_BucketAllocator);
    RegisterAllocator(gfx, gfx->GetMainAllocator(), gfx->GetThreadAllocator());
    DualThreadAllocator* cacheObjects = CreateFamily(kCacheObjectsFamily, m_BucketAllocator);
    RegisterAllocator(cacheObjects, cacheObjects->GetMainAllocator(), cacheObjects->GetThreadAllocator());
    DualThreadAllocator* typeTree = CreateFamily(kTypeTreeFamily, m_BucketAllocator);
    RegisterAllocator(typeTree, typeTree->GetMainAllocator(), typeTree->GetThreadAllocator());
    DualThreadAllocator* profiler = CreateFamily(kProfilerFamily, m_BucketAllocator);
    RegisterAllocator(profiler, profiler->GetMainAllocator(), profiler->GetThreadAllocator());

    // These labels name the graphics family's locked member as companion, so
    // ResolveLabel(kMemTexture) gives kMemGfxThread.
    for (MemLabelIdentifier label : kGfxLabels)
        RouteLabel(label, gfx, kMemGfxThread);
    RouteLabel(kMemGfxThread, gfx->GetThreadAllocator(), 0);
    for (MemLabelIdentifier label : kCacheObjectsLabels)
        RouteLabel(label, cacheObjects, 0);
    for (MemLabelIdentifier label : kProfilerLabels)
        RouteLabel(label, profiler, 0);
    RouteLabel(kMemTypeTree, typeTree, 0);

    // Memory of the default family that other threads release goes through its locked member.
    for (LabelRoute& route : m_Routes)
        if (route.allocator == defaultFamily)
            route.companion = kMemThread;
    // Has to come after the companion pass, which matches on the default family, and before the
    // family pass. The route then has no family, and its small blocks come from the fallback heap
    // instead of the bucket allocator.
    m_Routes[kMemBootstrap].allocator = m_FallbackAllocator;

    // Only routes that point at a family object itself get the direct path; those to a single heap
    // or to a linear allocator keep a null family.
    DualThreadAllocator* families[] = {defaultFamily, gfx, cacheObjects, typeTree, profiler};
    for (LabelRoute& route : m_Routes)
        for (DualThreadAllocator* family : families)
            if (route.allocator == family)
                route.family = family;
}

// A plain function, so that it can be installed through SetLabelAllocatorLookup.
static BaseAllocator* LookUpRouteAllocator(MemLabelIdentifier label)
{
    return GetMemoryManager().GetAllocatorForLabel(label);
}

// Must run before anything else is registered, since RouteAllocator takes index 0 in debug mode.
// No bucket allocator is created and no route gets a family, so the small-block path stays off.
void MemoryManager::CreateDebugAllocator(int32_t protectionMode)
{
    DebugGuardAllocator* debug = NewInStaticArena<DebugGuardAllocator>("ALLOC_DEBUG");
    debug->SetProtectionMode(protectionMode);
    m_DebugAllocatorMode = true;
    RegisterAllocator(debug, nullptr, nullptr);
    for (MemLabelIdentifier label = 0; label < kMemLabelCount; ++label)
        RouteLabel(label, debug, 0);
}

// Does its work once; a repeated call returns early and its options have no effect.
void MemoryManager::ActivateMainThreadAllocators(const MemoryOptions& options)
{
    if (m_MainThreadInitialized)
        return;
    if (!IsMainThread())
    {
        LOW_LEVEL_ASSERT_MSG(false, "The memory manager can only be activated on the main thread");
        return;
    }

    if (options.debugAllocator)
        CreateDebugAllocator(options.debugAllocatorProtection);
    else
        CreateDefaultAllocators();

    // Each thread's temporary allocator; in debug-allocator mode no thread gets one, so label-1
    // requests fall through to label 3 and thus to the debug allocator.
    m_TLSAllocator = NewInStaticArena<TLSAllocator>("ALLOC_TEMP_THREAD");
    RegisterAllocator(m_TLSAllocator, nullptr, nullptr);
    RouteLabel(kMemTempAlloc, m_TLSAllocator, kMemTempJobAlloc);
    // Installed once the routes are complete, so a lookup through it finds the final allocators.
    SetLabelAllocatorLookup(&LookUpRouteAllocator);

    m_MainThreadInitialized = true;
    // Set last: until then Allocate uses the fallback heap, so a request made while the routes are
    // half built does not depend on them.
    m_Active = true;
}

void MemoryManager::InitializeMainThread(const MemoryOptions& options)
{
    if (!IsMainThread())
    {
        LOW_LEVEL_ASSERT_MSG(false, "InitializeMainThread must run on the main thread");
        return;
    }
    // Goes before ThreadInitialize, which would otherwise activate the manager with default
    // options and make these ones come too late.
    ActivateMainThreadAllocators(options);
    ThreadInitialize(kMainThreadTempAllocatorSize);
}

void MemoryManager::ThreadInitialize(size_t tempAllocatorSize)
{
    if (IsMainThread() && !m_MainThreadInitialized)
        ActivateMainThreadAllocators(MemoryOptions());
    // Debug mode gives threads no temporary allocator, and before activation there is nothing to
    // attach one to.
    if (m_DebugAllocatorMode || m_TLSAllocator == nullptr)
        return;
    // The label the thread's stack allocator is given for its overflow: the main thread uses the
    // temp-job allocator, other threads the overflow label.
    MemLabelIdentifier overflow = IsMainThread() ? kMemTempJobAlloc : kMemTempOverflow;
    // The stack object comes from the manager itself under kMemManager. If that fails the thread
    // carries on without one and its temporary requests are served under kMemTempOverflow.
    StackAllocator* stack = TOVAN_NEW(StackAllocator, kMemManager)(tempAllocatorSize, overflow, "ALLOC_TEMP_THREAD");
    if (stack != nullptr)
        m_TLSAllocator->ThreadInitialize(stack);
}

void MemoryManager::ThreadCleanup()
{
    // The main thread's per-thread state is kept, so a call from it does nothing.
    if (IsMainThread())
        return;
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i] != nullptr)
            m_Allocators[i]->ThreadCleanup();
    // Asked separately because the bucket allocator is not among the registered ones.
    if (m_BucketAllocator != nullptr)
        m_BucketAllocator->ThreadCleanup();
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i] != nullptr)
            m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemoryManager::TempAllocatorFrameMaintenance()
{
    if (m_TLSAllocator != nullptr)
        m_TLSAllocator->FrameMaintenance(false);
}

// Turns a label from outside the table into the default one, so that callers can index m_Routes
// with the result.
MemLabelIdentifier MemoryManager::CheckedLabel(MemLabelIdentifier label) const
{
    if (IsLabelInRange(label))
        return label;
    // Only the engine's own labels have routes.
    LOW_LEVEL_ASSERT_MSG(false, "Memory label %d is outside the engine's labels", int(label));
    return kMemDefault;
}

// The label must already be in range. The debug test matters for kMemTempAlloc, whose route is
// pointed at the per-thread allocator even in debug mode; here it still gets the guard allocator.
BaseAllocator* MemoryManager::RouteAllocator(MemLabelIdentifier label) const
{
    return m_DebugAllocatorMode ? m_Allocators[0] : m_Routes[label].allocator;
}

// A non-null family implies that the bucket allocator exists, because only CreateDefaultAllocators
// sets families and it creates the bucket allocator first. Callers may use m_BucketAllocator
// without a null test after this returns true.
inline bool MemoryManager::SmallBlocksFirst(MemLabelIdentifier label) const
{
    return m_Active && IsLabelInRange(label) && m_Routes[label].family != nullptr;
}

// A label without a companion resolves to itself, as kMemSerialization does, and one outside the
// range comes back unchanged without an assertion.
MemLabelIdentifier MemoryManager::ResolveLabel(MemLabelIdentifier label) const
{
    if (!IsLabelInRange(label))
        return label;
    MemLabelIdentifier companion = m_Routes[label].companion;
    return companion != 0 ? companion : label;
}

BaseAllocator* MemoryManager::GetAllocator(int index) const
{
    return index >= 0 && index < m_NumAllocators ? m_Allocators[index] : nullptr;
}

BaseAllocator* MemoryManager::GetAllocatorForLabel(MemLabelIdentifier label) const
{
    return RouteAllocator(IsLabelInRange(label) ? label : kMemDefault);
}

BaseAllocator* MemoryManager::FindAllocatorOwningPointer(const void* p) const
{
    if (m_FallbackAllocator->Contains(p))
        return m_FallbackAllocator;
    if (m_TLSAllocator != nullptr && m_TLSAllocator->Contains(p))
        return m_TLSAllocator;
    return nullptr;
}

bool MemoryManager::TempAllocatorOwns(const void* p) const
{
    return m_TLSAllocator != nullptr && m_TLSAllocator->Contains(p);
}

// A linear search in registration order, with the unregistered fallback heap asked at the end. It
// is the slow path, used when the label does not lead to the block.
BaseAllocator* MemoryManager::FindOwner(const void* p) const
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator != nullptr && allocator->IsAssigned() && allocator->Contains(p))
            return allocator;
    }
    return FindAllocatorOwningPointer(p);
}

// The size - 1 in the first test covers both ends at once: 128 gives 127 and passes, 129 fails,
// and 0 wraps to the largest value and fails too. A null from the bucket allocator is no error;
// the request goes on to the full path.
void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    // What the label's family would do first, without the calls through it (1 to 128 bytes).
    if (size - 1 < DualThreadAllocator::kBucketMaxSize && alignment <= kDefaultMemoryAlignment && SmallBlocksFirst(label))
    {
        if (void* p = m_BucketAllocator->BucketAllocator::Allocate(size, kDefaultMemoryAlignment))
            return p;
    }
    // The small-block test has already run, so a zero-byte request goes on as one byte through the
    // full path below.
    if (size == 0)
        size = 1;
    // Comes before the size check, which is what catches the SIZE_MAX returned for an alignment
    // that cannot be rounded up.
    alignment = EffectiveAlignment(alignment);
    if (!CheckAllocationSize(size, alignment, options))
        return nullptr;
    if (!m_Active)
        return m_FallbackAllocator->Allocate(size, alignment);

    label = CheckedLabel(label);
    if (label == kMemTempAlloc)
    {
        // A thread without a temporary allocator is served under "TempOverflow".
        void* p = m_TLSAllocator != nullptr ? m_TLSAllocator->Allocate(size, alignment) : nullptr;
        // The retry uses a different label, so this recursion goes one level deep. Failure
        // reporting is left to the inner call, which receives the same options.
        return p != nullptr ? p : Allocate(size, alignment, kMemTempOverflow, options, file, line);
    }
    // The bucket allocator has declined already when the label's family asks it first.
    DualThreadAllocator* family = m_Routes[label].family;
    // Naming the class in the call avoids virtual dispatch, and AllocateFromHeaps does not ask the
    // bucket allocator a second time.
    void* p = family != nullptr ? family->DualThreadAllocator::AllocateFromHeaps(size, alignment) : RouteAllocator(label)->Allocate(size, alignment);
    if (p == nullptr && !MayFail(options))
        ReportOutOfMemory(size, alignment, label, file, line);
    return p;
}

// For entry points that asked an allocator directly and so bypassed the check at the end of
// Allocate.
void MemoryManager::ReportFailedAllocation(size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    if (!MayFail(options))
        ReportOutOfMemory(size, alignment, label, file, line);
}

// Moves a block into the label's allocator from whichever one holds it. The new block is obtained
// before the old one is released, so when that fails p is still valid and unchanged.
void* MemoryManager::MoveBlock(void* p, size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    BaseAllocator* owner = FindOwner(p);
    if (owner == nullptr)
    {
        LOW_LEVEL_ASSERT_MSG(false, "Reallocating a block that no allocator owns");
        return nullptr;
    }
    void* moved = Allocate(size, alignment, label, options, file, line);
    if (moved == nullptr)
        return nullptr;
    size_t oldSize = owner->GetPtrSize(p);
    // Copies the smaller size: growing from 100 to 300 bytes copies 100, and shrinking from 300 to
    // 100 also copies 100.
    memcpy(moved, p, oldSize < size ? oldSize : size);
    owner->Deallocate(p);
    return moved;
}

void* MemoryManager::Reallocate(void* p, size_t size, size_t alignment, MemLabelIdentifier label, AllocateOptions options, const char* file, int line)
{
    if (p == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    // Resizing to zero frees the block, so the null returned here is not a failure and p must not
    // be used again.
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    alignment = EffectiveAlignment(alignment);
    // A refused size returns before p is touched, so the caller still owns the old block.
    if (!CheckAllocationSize(size, alignment, options))
        return nullptr;
    if (!m_Active)
        return m_FallbackAllocator->Reallocate(p, size, alignment);

    label = CheckedLabel(label);
    if (IsTempLabel(label))
    {
        // The temporary allocators pass blocks outside their own memory on to their overflow
        // heaps; the heaps behind the other temp labels only resize what they hold.
        BaseAllocator* allocator = label == kMemTempAlloc ? m_TLSAllocator : RouteAllocator(label);
        // Stays null when the label's allocator does not hold p or cannot resize it. The request
        // is then repeated under kMemTempOverflow, where the heap resizes p if it holds it and
        // MoveBlock copies it over otherwise.
        void* result = nullptr;
        if (allocator != nullptr && (label == kMemTempAlloc || allocator->Contains(p)))
            result = allocator->Reallocate(p, size, alignment);
        else if (label == kMemTempOverflow)
            return MoveBlock(p, size, alignment, label, options, file, line);
        if (result != nullptr)
            return result;
        // "TempOverflow" is the last resort: retrying it again would never end.
        if (label != kMemTempOverflow)
            return Reallocate(p, size, alignment, kMemTempOverflow, options, file, line);
        if (!MayFail(options))
            ReportOutOfMemory(size, alignment, label, file, line);
        return nullptr;
    }

    BaseAllocator* allocator = RouteAllocator(label);
    // A block held elsewhere, such as one the fallback heap served before activation, is moved to
    // the label's allocator on its first resize.
    if (allocator->Contains(p))
    {
        void* result = allocator->Reallocate(p, size, alignment);
        if (result == nullptr && !MayFail(options))
            ReportOutOfMemory(size, alignment, label, file, line);
        return result;
    }
    return MoveBlock(p, size, alignment, label, options, file, line);
}

void MemoryManager::Deallocate(void* p, MemLabelIdentifier label)
{
    if (p == nullptr)
        return;
    // Before activation the label is ignored and the owner is searched for. A pointer without an
    // owner is left alone here, whereas after activation it is passed to free.
    if (!m_Active)
    {
        if (BaseAllocator* owner = FindOwner(p))
            owner->Deallocate(p);
        return;
    }

    label = CheckedLabel(label);
    if (IsTempLabel(label))
    {
        if (label == kMemTempAlloc)
        {
            // A refusal means the calling thread's allocator did not take the block back, so it is
            // released under the overflow label, matching the retry in Allocate.
            if (m_TLSAllocator != nullptr && m_TLSAllocator->TryDeallocate(p))
                return;
            label = kMemTempOverflow;
        }
        // There is no ownership search for temporary labels, so the label must lead to the
        // allocator that supplied the block.
        RouteAllocator(label)->Deallocate(p);
        return;
    }
    // The family's own first question, without the calls through it.
    if (DualThreadAllocator* family = m_Routes[label].family)
    {
        // The bucket allocator is asked first, as in Allocate; the heaps are asked only if it does
        // not take the block.
        if (m_BucketAllocator->BucketAllocator::TryDeallocate(p) || family->DualThreadAllocator::TryDeallocateFromHeaps(p))
            return;
    }
    else if (RouteAllocator(label)->TryDeallocate(p))
        return;
    // Reached when the label does not lead to the block's allocator, for instance for a block from
    // before activation.
    if (BaseAllocator* owner = FindOwner(p))
    {
        owner->Deallocate(p);
        return;
    }
    // From outside the manager, e.g. a library that allocated with the system allocator.
    free(p);
}

// Relaxed ordering is enough because the counter guards no other data; only the sum has to be
// exact.
void MemoryManager::RegisterExternalAllocation(MemLabelIdentifier label, size_t size)
{
    if (IsLabelInRange(label))
        s_ExternalAllocated[label].fetch_add(size, std::memory_order_relaxed);
}

// Must be given the label and size that were registered. The counter is unsigned, so removing more
// than was added would wrap to a huge value.
void MemoryManager::UnregisterExternalAllocation(MemLabelIdentifier label, size_t size)
{
    if (IsLabelInRange(label))
        s_ExternalAllocated[label].fetch_sub(size, std::memory_order_relaxed);
}

size_t MemoryManager::GetExternalAllocatedMemory(MemLabelIdentifier label) const
{
    return IsLabelInRange(label) ? s_ExternalAllocated[label].load(std::memory_order_relaxed) : 0;
}

// The bucket allocator's bytes are added by hand because it is not registered. The fallback heap
// is not included, so blocks from before activation do not count.
size_t MemoryManager::GetTotalAllocatedMemory() const
{
    size_t total = m_BucketAllocator != nullptr ? m_BucketAllocator->GetAllocatedMemorySize() : 0;
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i] != nullptr)
            total += m_Allocators[i]->GetAllocatedMemorySize();
    return total;
}

size_t MemoryManager::GetTotalReservedMemory() const
{
    size_t total = m_BucketAllocator != nullptr ? m_BucketAllocator->GetReservedMemorySize() : 0;
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i] != nullptr)
            total += m_Allocators[i]->GetReservedMemorySize();
    return total;
}

// The two sums are taken one after the other, so the result is a snapshot that is exact only while
// no other thread allocates or frees.
size_t MemoryManager::GetTotalUnusedReservedMemory() const
{
    return GetTotalReservedMemory() - GetTotalAllocatedMemory();
}

// Describes the calling thread only; 0 when it has no temporary allocator, as in debug mode.
size_t MemoryManager::GetTempAllocatorSize() const
{
    StackAllocator* stack = m_TLSAllocator != nullptr ? m_TLSAllocator->GetCurrentAllocator() : nullptr;
    return stack != nullptr ? stack->GetBlockSize() : 0;
}

bool MemoryManager::SetTempAllocatorRequestedSize(size_t size)
{
    StackAllocator* stack = m_TLSAllocator != nullptr ? m_TLSAllocator->GetCurrentAllocator() : nullptr;
    // The limit itself is accepted: 1048576 passes and 1048575 is refused, leaving the current
    // request as it was.
    if (stack == nullptr || size < kMinimumTempAllocatorRequestedSize)
        return false;
    stack->SetRequestedSize(size);
    return true;
}

void MemoryManager::ReportOutOfMemory(size_t size, size_t alignment, MemLabelIdentifier label, const char* file, int line)
{
    static const char kHeader[] = "Could not allocate memory: System out of memory!\n";
    char stackBuffer[512];
    // Allowed to fail, because a failure that had to be reported would call this function again
    // without end. The 512-byte array on the stack takes over when no memory is left.
    char* heapBuffer = static_cast<char*>(Allocate(kOutOfMemoryReportSize, kDefaultMemoryAlignment, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    char* buffer = heapBuffer != nullptr ? heapBuffer : stackBuffer;
    const size_t capacity = heapBuffer != nullptr ? kOutOfMemoryReportSize : sizeof(stackBuffer);

    int length = snprintf(buffer, capacity,
        "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %s\nAllocation happend at: Line:%d in %s\n",
        size, alignment, GetMemLabelName(label), line, file != nullptr ? file : "");
    // snprintf returns the length the full text needs, so a value at or above the capacity means
    // it was cut short. The fixed header is then reported in place of the truncated text.
    if (length < 0 || size_t(length) >= capacity)
    {
        ReportFailure(FailureReportKind::kConsole, kHeader, __FILE__, __LINE__);
        ReportFailure(FailureReportKind::kOutOfMemory, kHeader, __FILE__, __LINE__);
    }
    else
    {
        if (heapBuffer != nullptr)
        {
            size_t used = size_t(length);
            static const char kOverview[] = "Memory overview\n\n";
            // The title has 17 characters, so more than 16 must be free besides the terminator.
            // The copy includes that terminator but the count does not, so the next line
            // overwrites it.
            if (capacity - used - 1 > 16)
            {
                memcpy(buffer + used, kOverview, sizeof(kOverview));
                used += sizeof(kOverview) - 1;
            }
            for (int i = 0; i < m_NumAllocators; ++i)
            {
                const BaseAllocator* allocator = m_Allocators[i];
                if (allocator == nullptr)
                    continue;
                char lineBuffer[256];
                int lineLength = snprintf(lineBuffer, sizeof(lineBuffer), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n",
                    allocator->GetName(), allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(), allocator->GetReservedMemorySize());
                // A line too long for its own buffer is skipped and the next allocator is tried,
                // whereas a full report buffer ends the loop.
                if (lineLength < 0 || size_t(lineLength) >= sizeof(lineBuffer))
                    continue;
                // One byte is kept for the terminator: with 32700 of 32768 bytes used, 67
                // characters still fit and a line of 68 ends the list.
                if (size_t(lineLength) > capacity - used - 1)
                    break;
                memcpy(buffer + used, lineBuffer, size_t(lineLength) + 1);
                used += size_t(lineLength);
            }
        }
        ReportFailure(FailureReportKind::kConsole, buffer, __FILE__, __LINE__);
        ReportFailure(FailureReportKind::kOutOfMemory, buffer, __FILE__, __LINE__);
    }
    // Released only after both reports, since buffer points into this block.
    if (heapBuffer != nullptr)
        Deallocate(heapBuffer, kMemTempAlloc);
}
