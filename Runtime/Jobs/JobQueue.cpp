#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/SemaphoreAllocation.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/AtomicQueue.h"
#include "Runtime/Jobs/Internal/JobGroup.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <climits>
#include <pthread.h>

// ---------------------------------------------------------------------------------------------
// Shared pools of groups and job nodes
//
// A thread with a stale view of a pool or the ready stack may still read the link of a node that
// was taken and reused meanwhile (its compare-exchange then fails). Links of job nodes are
// therefore always written with AtomicStoreLink.

static AtomicStack* s_GroupPool = nullptr;
static AtomicStack* s_NodePool = nullptr;

// Every single job takes a group and a node on the thread that schedules it and gives them back
// on the thread that completes it. Through the shared stacks alone, their heads would travel
// between the two cores twice per job, which costs more than everything else a single job does.
// Each thread therefore keeps a short list in front of each pool and trades with the shared
// stack a run at a time.
namespace
{
const uint32_t kPoolCacheRun = 32;
const uint32_t kPoolCacheCapacity = 2 * kPoolCacheRun;
// Nodes move in whole job runs: the shared pool then keeps the run boundaries that for-each groups
// take their nodes by, and none of them has to walk a run that was cut in two.
const uint32_t kNodeCacheRun = kJobRunLength;
const uint32_t kNodeCacheCapacity = 2 * kNodeCacheRun;

struct PoolCache
{
    AtomicNode* head;
    uint32_t count;
};

struct ThreadPoolCaches
{
    PoolCache groups;
    PoolCache nodes;
    bool registered;
    // Set once the thread's exit flushed the caches: from then on it uses the shared pools only.
    bool exiting;
};

constinit thread_local ThreadPoolCaches t_PoolCaches{};
pthread_key_t s_PoolCacheKey;
pthread_once_t s_PoolCacheKeyOnce = PTHREAD_ONCE_INIT;

// A group node in the pool carries the run it was pushed in, in the payload words the group does
// not use, so that a run comes off the pool without a walk along its links.
void DescribeGroupRun(AtomicNode* node, AtomicNode* last, uintptr_t length)
{
    node->SetPayload(1, last);
    node->SetPayload(2, reinterpret_cast<void*>(length));
}

void FreeGroupNode(AtomicNode* node)
{
    TOVAN_FREE(kMemThread, node->data[0]);
    TOVAN_FREE(kMemThread, node);
}

void FreeJobNode(AtomicNode* node)
{
    TOVAN_FREE(kMemThread, node);
}

// Frees every node of a chain that no other thread can reach any more (pools being destroyed).
void FreeNodeChain(AtomicNode* node, void (*freeNode)(AtomicNode*))
{
    while (node != nullptr)
    {
        AtomicNode* next = static_cast<AtomicNode*>(AtomicLoadLink(node));
        freeNode(node);
        node = next;
    }
}

// Gives count cached nodes back to the shared node pool as one run, described as ReleaseJobNodes
// expects; without a pool (after DestroyJobPools) they are freed.
AtomicNode* TakeFromCache(PoolCache& cache, uint32_t count, AtomicNode*& last)
{
    AtomicNode* first = cache.head;
    last = first;
    for (uint32_t i = 1; i < count; ++i)
        last = static_cast<AtomicNode*>(AtomicLoadLink(last));
    cache.head = static_cast<AtomicNode*>(AtomicLoadLink(last));
    cache.count -= count;
    AtomicStoreLink(last, nullptr);
    return first;
}

void FlushNodes(PoolCache& cache, uint32_t count)
{
    if (count == 0)
        return;
    AtomicNode* last = nullptr;
    AtomicNode* first = TakeFromCache(cache, count, last);
    if (s_NodePool == nullptr)
    {
        FreeNodeChain(first, &FreeJobNode);
        return;
    }
    uint32_t left = count;
    for (AtomicNode* node = first; node != nullptr; node = static_cast<AtomicNode*>(AtomicLoadLink(node)), --left)
        JobNode::FromAtomicNode(node)->SetRun(JobNode::FromAtomicNode(last), left);
    s_NodePool->PushAll(first, last);
}

void FlushGroups(PoolCache& cache, uint32_t count)
{
    if (count == 0)
        return;
    AtomicNode* last = nullptr;
    AtomicNode* first = TakeFromCache(cache, count, last);
    if (s_GroupPool == nullptr)
    {
        FreeNodeChain(first, &FreeGroupNode);
        return;
    }
    uintptr_t left = count;
    for (AtomicNode* node = first; node != nullptr; node = static_cast<AtomicNode*>(AtomicLoadLink(node)), --left)
        DescribeGroupRun(node, last, left);
    s_GroupPool->PushAll(first, last);
}

void FlushPoolCaches(ThreadPoolCaches& caches)
{
    FlushGroups(caches.groups, caches.groups.count);
    FlushNodes(caches.nodes, caches.nodes.count);
}

void ReleasePoolCachesAtThreadExit(void* caches)
{
    ThreadPoolCaches& own = *static_cast<ThreadPoolCaches*>(caches);
    own.exiting = true;
    FlushPoolCaches(own);
}

// The calling thread's caches, or null once its exit has flushed them.
ThreadPoolCaches* CallingThreadPoolCaches()
{
    ThreadPoolCaches& caches = t_PoolCaches;
    if (__builtin_expect(caches.registered, 1))
        return &caches;
    if (caches.exiting)
        return nullptr;
    // The key's destructor flushes what a thread still holds when it ends.
    pthread_once(&s_PoolCacheKeyOnce, [] { (void)pthread_key_create(&s_PoolCacheKey, &ReleasePoolCachesAtThreadExit); });
    if (pthread_setspecific(s_PoolCacheKey, &caches) != 0)
        return nullptr;
    caches.registered = true;
    return &caches;
}
}

void FlushJobPoolCaches()
{
    FlushPoolCaches(t_PoolCaches);
}

void CreateJobPools()
{
    if (s_GroupPool == nullptr)
        s_GroupPool = CreateAtomicStack();
    if (s_NodePool == nullptr)
        s_NodePool = CreateAtomicStack();
}

void DestroyJobPools()
{
    FlushJobPoolCaches();
    if (s_GroupPool != nullptr)
    {
        FreeNodeChain(s_GroupPool->PopAll(), &FreeGroupNode);
        DestroyAtomicStack(s_GroupPool);
        s_GroupPool = nullptr;
    }
    if (s_NodePool != nullptr)
    {
        FreeNodeChain(s_NodePool->PopAll(), &FreeJobNode);
        DestroyAtomicStack(s_NodePool);
        s_NodePool = nullptr;
    }
}

// The last node of the run of at most maxCount nodes from top, found by following the links.
static AtomicNode* WalkRunEnd(AtomicNode* top, uint32_t maxCount, uint32_t& count)
{
    AtomicNode* end = top;
    count = 1;
    while (count < maxCount)
    {
        AtomicNode* next = static_cast<AtomicNode*>(AtomicLoadLink(end));
        if (next == nullptr)
            break;
        end = next;
        ++count;
    }
    return end;
}

// The last node of the run that starts at top, at most maxCount nodes long.
static AtomicNode* JobRunEnd(AtomicNode* top, uint32_t maxCount, uint32_t& count)
{
    JobNode* node = JobNode::FromAtomicNode(top);
    uint32_t length = node->PeekRunLength();
    JobNode* last = node->PeekRunLast();
    if (length != 0 && length <= maxCount && last != nullptr)
    {
        count = length;
        return last->AsAtomicNode();
    }
    // Only part of the run is wanted: walk to where it ends.
    return WalkRunEnd(top, maxCount, count);
}

static JobNode* AcquireJobNode()
{
    if (ThreadPoolCaches* caches = CallingThreadPoolCaches())
    {
        PoolCache& cache = caches->nodes;
        if (cache.head == nullptr)
        {
            AtomicNode* last = nullptr;
            uint32_t count = 0;
            cache.head = s_NodePool->PopRun(kNodeCacheRun, &JobRunEnd, last, count);
            cache.count = cache.head != nullptr ? count : 0;
        }
        if (AtomicNode* node = cache.head)
        {
            cache.head = static_cast<AtomicNode*>(AtomicLoadLink(node));
            --cache.count;
            return JobNode::FromAtomicNode(node);
        }
    }
    else if (AtomicNode* node = s_NodePool->Pop())
    {
        return JobNode::FromAtomicNode(node);
    }
    return static_cast<JobNode*>(TOVAN_MALLOC_ALIGNED(kMemThread, sizeof(JobNode), 16));
}

// count nodes linked through next, first to last (whose link is null): runs from the pool, new
// nodes once it is empty.
static JobNode* AcquireJobNodes(uint32_t count, JobNode*& last)
{
    if (count == 1)
    {
        JobNode* node = AcquireJobNode();
        AtomicStoreLink(node, nullptr);
        last = node;
        return node;
    }
    JobNode* first = nullptr;
    last = nullptr;
    uint32_t taken = 0;
    while (taken < count)
    {
        AtomicNode* runLast = nullptr;
        uint32_t runCount = 0;
        AtomicNode* run = s_NodePool->PopRun(count - taken, &JobRunEnd, runLast, runCount);
        if (run == nullptr)
        {
            run = runLast = static_cast<AtomicNode*>(TOVAN_MALLOC_ALIGNED(kMemThread, sizeof(JobNode), 16));
            AtomicStoreLink(run, nullptr);
            runCount = 1;
        }
        if (last != nullptr)
            AtomicStoreLink(last, run);
        else
            first = JobNode::FromAtomicNode(run);
        last = JobNode::FromAtomicNode(runLast);
        taken += runCount;
    }
    return first;
}

static void ReleaseJobNode(JobNode* node)
{
    node->SetRun(node, 1);
    if (ThreadPoolCaches* caches = CallingThreadPoolCaches())
    {
        PoolCache& cache = caches->nodes;
        AtomicStoreLink(node->AsAtomicNode(), cache.head);
        cache.head = node->AsAtomicNode();
        if (++cache.count > kNodeCacheCapacity)
            FlushNodes(cache, kNodeCacheRun);
        return;
    }
    s_NodePool->Push(node->AsAtomicNode());
}

// Returns a chain of nodes linked through next, whose run fields already describe it. Only the
// node of a single job goes through the cache: nodes of for-each groups go back as the runs they
// were taken in.
static void ReleaseJobNodes(JobNode* first, JobNode* last)
{
    if (first == last && (first->index & kJobTakesIndexBit) == 0)
    {
        ReleaseJobNode(first);
        return;
    }
    s_NodePool->PushAll(first->AsAtomicNode(), last->AsAtomicNode());
}

// The run of at most maxCount group nodes from top: as described when it was pushed, else found
// by following the links (every link names another queue or pool node or is null, so even a stale
// one leads somewhere readable, and PopRun's exchange then fails).
static AtomicNode* GroupRunEnd(AtomicNode* top, uint32_t maxCount, uint32_t& count)
{
    AtomicNode* last = static_cast<AtomicNode*>(__atomic_load_n(&top->data[1], __ATOMIC_RELAXED));
    uintptr_t length = reinterpret_cast<uintptr_t>(__atomic_load_n(&top->data[2], __ATOMIC_RELAXED));
    if (length != 0 && length <= maxCount && last != nullptr)
    {
        count = static_cast<uint32_t>(length);
        return last;
    }
    return WalkRunEnd(top, maxCount, count);
}

static JobGroup* AcquireGroup()
{
    AtomicNode* node = nullptr;
    if (ThreadPoolCaches* caches = CallingThreadPoolCaches())
    {
        PoolCache& cache = caches->groups;
        if (cache.head == nullptr)
        {
            AtomicNode* last = nullptr;
            uint32_t count = 0;
            cache.head = s_GroupPool->PopRun(kPoolCacheRun, &GroupRunEnd, last, count);
            cache.count = cache.head != nullptr ? count : 0;
        }
        node = cache.head;
        if (node != nullptr)
        {
            cache.head = static_cast<AtomicNode*>(AtomicLoadLink(node));
            --cache.count;
        }
    }
    else
    {
        node = s_GroupPool->Pop();
    }
    if (node != nullptr)
    {
        JobGroup* group = static_cast<JobGroup*>(node->data[0]);
        group->node = node;
        return group;
    }
    node = static_cast<AtomicNode*>(TOVAN_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    JobGroup* group = static_cast<JobGroup*>(TOVAN_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), 16));
    new (group) JobGroup();
    group->head = AtomicPointerTag{nullptr, 0};
    group->remaining.store(0);
    group->node = node;
    node->next = nullptr;
    node->data[0] = group;
    node->data[1] = node->data[2] = nullptr;
    return group;
}

// The group is reused once every reference to this use is gone; fences to it stay done
// because its tag only grows.
static void ReleaseGroup(JobGroup* group)
{
    AtomicNode* node = group->node;
    node->SetPayload(0, group);
    if (ThreadPoolCaches* caches = CallingThreadPoolCaches())
    {
        PoolCache& cache = caches->groups;
        AtomicStoreLink(node, cache.head);
        cache.head = node;
        if (++cache.count > kPoolCacheCapacity)
            FlushGroups(cache, kPoolCacheRun);
        return;
    }
    DescribeGroupRun(node, node, 1);
    s_GroupPool->Push(node);
}

static void SignalWaiterJob(void* semaphore)
{
    static_cast<Semaphore*>(semaphore)->Signal();
}

// The main thread sleeps on its own semaphore while a group it waits for runs elsewhere.
static Semaphore* GetThreadWaitSemaphore()
{
    struct Holder
    {
        Semaphore* semaphore = nullptr;
        ~Holder() { DestroySemaphore(semaphore); }
    };
    static thread_local Holder t_Holder;
    if (t_Holder.semaphore == nullptr)
        t_Holder.semaphore = CreateSemaphore();
    return t_Holder.semaphore;
}

// ---------------------------------------------------------------------------------------------
// Group head

JobNode* JobGroup::TryTake(JobNode* jobs, uint64_t tag)
{
    AtomicPointerTag expected{jobs, tag};
    if (AtomicCompareExchangePointerTag(&head, expected, AtomicPointerTag{nullptr, tag + 1}))
        return jobs;
    return nullptr;
}

bool JobGroup::AttachDependents(JobNode* first, JobNode* lastNode, uint32_t expectedTag)
{
    AtomicPointerTag current = AtomicLoadPointerTag(&head);
    while (static_cast<uint32_t>(current.tag) == expectedTag)
    {
        AtomicStoreLink(lastNode, current.pointer);
        if (AtomicCompareExchangePointerTag(&head, current, AtomicPointerTag{first, current.tag}))
            return true;
    }
    return false;
}

JobNode* JobGroup::Complete(uint32_t version)
{
    AtomicPointerTag current = AtomicLoadPointerTag(&head);
    for (;;)
    {
        uint64_t completedTag = current.tag + static_cast<uint32_t>(version - static_cast<uint32_t>(current.tag));
        if (AtomicCompareExchangePointerTag(&head, current, AtomicPointerTag{nullptr, completedTag}))
            return static_cast<JobNode*>(current.pointer);
    }
}

void SetCombineFunction(JobGroup* group, JobCombineFunc combine, void* combineData)
{
    if (combine == nullptr)
        return;
    group->combineFunction = combine;
    group->combineData = combineData;
    group->remaining.fetch_add(1);
}

// ---------------------------------------------------------------------------------------------
// Queue

JobQueue::JobQueue(uint32_t workerCount, uint64_t tempAllocatorSize, int32_t firstProcessor, uint32_t flags,
                   const char* queueName, const char* workerThreadName)
    : m_PendingJobs(0)
    , m_WakeCount(0)
    , m_ActiveWorkers(0)
    , m_SpinningWorkers(0)
    , m_PendingGroups(CreateAtomicQueue(kMemThread))
    , m_WorkerCount(0)
    , m_WakeLimit(workerCount)
    , m_ShutdownMode(kJobQueueRunning)
    , m_Threads(nullptr)
    , m_QueueName(queueName)
    , m_WorkerThreadName(workerThreadName)
    , m_OwnerFlag((flags & kJobQueueOwnerFlagBit) != 0 ? JobQueueOwnerFlag::kSet : JobQueueOwnerFlag::kClear)
{
    CreateJobPools();
    JobGroup* sentinel = CreateGroup(0, nullptr, 0);
    sentinel->isSentinel = true;
    m_DefaultDependency.group = sentinel;
    m_DefaultDependency.version = static_cast<int32_t>(sentinel->Tag() + 2);

    void* memory = TOVAN_MALLOC(kMemNewDelete, sizeof(Thread) * (workerCount != 0 ? workerCount : 1));
    m_Threads = static_cast<Thread*>(memory);
    for (uint32_t i = 0; i < workerCount; ++i)
    {
        Thread* thread = new (&m_Threads[GetWorkerCount()]) Thread();
        thread->SetName(workerThreadName);
        thread->SetTempAllocatorSize(tempAllocatorSize);
        int32_t mask = -1;
        if (firstProcessor >= 0 && firstProcessor + i < 31)
            mask = 1 << (firstProcessor + i);
        // A worker that cannot start is left out; the queue runs with the ones that did.
        if (thread->Run(&JobQueue::WorkerThreadLoop, this, 0, mask))
            ++m_WorkerCount;
        else
            thread->~Thread();
    }
    // Workers already read the limit: it changes only when one of them could not start.
    if (m_WakeLimit != GetWorkerCount())
        m_WakeLimit = GetWorkerCount();
}

JobQueue::~JobQueue()
{
    if (!IsStopped())
        Shutdown(kJobQueueStopNow);
}

JobGroup* JobQueue::CreateGroup(uint32_t jobCount, JobGroup* dependency, int32_t dependencyVersion,
                                const JobPrototype* prototype)
{
    JobGroup* group = AcquireGroup();
    JobNode* first = nullptr;
    JobNode* last = nullptr;
    // Filled in as they are taken: a group of many jobs is walked once, not once more to prepare it.
    JobPrototype blank;
    const JobPrototype& jobs = prototype != nullptr ? *prototype : blank;
    uint32_t numbered = (jobs.indexBits & kJobTakesIndexBit) != 0 ? ~0u : 0u;
    for (uint32_t i = 0; i < jobCount;)
    {
        uint32_t runLength = jobCount - i < kJobRunLength ? jobCount - i : kJobRunLength;
        JobNode* runLast = nullptr;
        JobNode* run = AcquireJobNodes(runLength, runLast);
        uint32_t left = runLength;
        for (JobNode* job = run; job != nullptr; job = job->next, --left, ++i)
        {
            job->function = jobs.function;
            job->userData = jobs.userData;
            job->index = jobs.indexBits | (i & numbered);
            job->group = group;
            job->SetRun(runLast, left);
        }
        if (last != nullptr)
            AtomicStoreLink(last, run);
        else
            first = run;
        last = runLast;
    }
    group->last = last;
    group->remaining.store(static_cast<int32_t>(jobCount));
    group->combineFunction = nullptr;
    group->combineData = nullptr;
    group->scheduleMode = 0;
    group->dependency.group = dependency;
    group->dependency.version = dependencyVersion;
    group->queue = this;
    // Readers of an older fence may be looking at the tag: publish the jobs with the tag unchanged.
    AtomicPointerTag head = AtomicLoadPointerTag(&group->head);
    AtomicStorePointerTag(&group->head, AtomicPointerTag{first, head.tag});
    return group;
}

JobFence JobQueue::KickGroup(JobGroup* group, int32_t mode)
{
    AtomicPointerTag head = AtomicLoadPointerTag(&group->head);
    JobNode* first = static_cast<JobNode*>(head.pointer);
    if (first == nullptr)
    {
        ReleaseGroup(group);
        return JobFence();
    }
    JobFence fence;
    fence.group = group;
    fence.version = static_cast<int32_t>(static_cast<uint32_t>(head.tag) + 2);
    uint32_t jobCount = group->JobCount();
    group->queue = this;
    group->scheduleMode = mode;
    m_PendingJobs.fetch_add(static_cast<int32_t>(jobCount));

    bool queued = true;
    if (mode == kJobModeReady)
    {
        AtomicStorePointerTag(&group->head, AtomicPointerTag{nullptr, head.tag + 1});
        // Jobs that wait for a running group are woken for when it completes.
        if (group->HasRealDependency())
            queued = LinkToDependency(group, first, group->last);
        else
            PushReady(first, group->last);
    }
    else
    {
        group->remaining.fetch_or(kJobGroupQueuedFlag);
        group->node->SetPayload(0, group);
        m_PendingGroups->Enqueue(group->node);
    }
    if (queued)
        WakeWorkersForJobs(jobCount);
    return fence;
}

void JobQueue::KickGroupList(JobGroup* first, JobGroup* last)
{
    uint32_t jobCount = 0;
    for (JobGroup* group = first;; group = static_cast<JobGroup*>(group->node->next->data[0]))
    {
        jobCount += group->JobCount();
        group->queue = this;
        if (group == last)
            break;
    }
    m_PendingJobs.fetch_add(static_cast<int32_t>(jobCount));
    m_PendingGroups->EnqueueAll(first->node, last->node);
    WakeWorkersForJobs(jobCount);
}

void JobQueue::PushReady(JobNode* first, JobNode* last)
{
    m_ReadyStack.PushAll(first->AsAtomicNode(), last->AsAtomicNode());
}

static void CallJob(const JobNode* job)
{
    if (job->index & kJobTakesIndexBit)
        reinterpret_cast<JobForEachFunc>(job->function)(job->userData, job->index & kJobIndexMask);
    else
        reinterpret_cast<JobFunc>(job->function)(job->userData);
}

bool JobQueue::ExecuteJob(JobNode* job, uint32_t version, int32_t decrement)
{
    return ExecuteJobs(job, job, 1, version, decrement);
}

// Runs first..last, count jobs of one group, and accounts for them together: one change of the
// pending count and of the group's remaining count, and one return of the nodes to the pool.
bool JobQueue::ExecuteJobs(JobNode* first, JobNode* last, uint32_t count, uint32_t version, int32_t decrement)
{
    JobGroup* group = first->group;
    // Counted on the queue that kicked the group: a group of one queue may run on another's
    // threads (a waiter claims it), and the counts must still even out.
    group->queue->m_PendingJobs.fetch_sub(static_cast<int32_t>(count));
    if (group->HasRealDependency())
        WaitForDependency(group);

    // The nodes go back to the pool as one run: describe it while they are at hand.
    uint32_t left = count;
    for (JobNode* job = first;; job = job->next, --left)
    {
        job->SetRun(last, left);
        CallJob(job);
        if (job == last)
            break;
    }

    // Read before the decrement: once another job's decrement completes the group, it may be
    // recycled and rescheduled at any moment.
    JobCombineFunc combineFunction = group->combineFunction;
    void* combineData = group->combineData;
    int32_t remaining = group->remaining.fetch_sub(decrement) - decrement;
    if ((remaining & kJobGroupCountMask) == 1 && combineFunction != nullptr)
    {
        combineFunction(combineData);
        remaining = group->remaining.fetch_sub(1) - 1;
    }
    if ((remaining & kJobGroupCountMask) != 0)
    {
        ReleaseJobNodes(first, last);
        return false;
    }

    // Completion releases everything that waited for this group, in the order it was attached.
    JobNode* waiting = group->Complete(version);
    JobNode* readyFirst = nullptr;
    JobNode* readyLast = nullptr;
    uint32_t readyCount = 0;
    JobNode* signalNodes = nullptr;
    while (waiting != nullptr)
    {
        JobNode* next = static_cast<JobNode*>(AtomicLoadLink(waiting));
        if (waiting->function == reinterpret_cast<void*>(&SignalWaiterJob))
        {
            SignalWaiterJob(waiting->userData);
            AtomicStoreLink(waiting, signalNodes);
            signalNodes = waiting;
        }
        else
        {
            AtomicStoreLink(waiting, nullptr);
            if (readyLast != nullptr)
                AtomicStoreLink(readyLast, waiting);
            else
                readyFirst = waiting;
            readyLast = waiting;
            ++readyCount;
        }
        waiting = next;
    }
    if (readyFirst != nullptr)
    {
        PushReady(readyFirst, readyLast);
        WakeWorkersForJobs(readyCount);
    }
    while (signalNodes != nullptr)
    {
        JobNode* next = signalNodes->next;
        ReleaseJobNode(signalNodes);
        signalNodes = next;
    }
    // With the queued flag still set, whoever clears it recycles the group.
    if (remaining == 0)
        ReleaseGroup(group);
    ReleaseJobNodes(first, last);
    return true;
}

// How many ready jobs a thread takes at once: up to a run, for one at a time every job would
// cost a compare-exchange on the ready stack that all threads contend for. A thread takes at most
// a quarter of its share of what is still waiting, so that the last jobs still spread over every
// thread.
ReadyJobsResult JobQueue::RunReadyJobs(JobGroup*& ranGroup, bool* spinning)
{
    int32_t pending = m_PendingJobs.load(std::memory_order_relaxed);
    uint32_t share = pending > 0 ? static_cast<uint32_t>(pending) / (4 * (GetWorkerCount() + 1)) : 0;
    uint32_t maxCount = share < 1 ? 1 : (share > kJobRunLength ? kJobRunLength : share);
    AtomicNode* last = nullptr;
    uint32_t count = 0;
    AtomicNode* first = m_ReadyStack.PopRun(maxCount, &JobRunEnd, last, count);
    if (first == nullptr)
        return ReadyJobsResult::kNoneReady;
    if (spinning != nullptr && *spinning)
        StopSpinning(*spinning);
    JobNode* job = JobNode::FromAtomicNode(first);
    ranGroup = job->group;
    bool completed = ExecuteJobs(job, JobNode::FromAtomicNode(last), count, ranGroup->Tag() + 1, static_cast<int32_t>(count));
    return completed ? ReadyJobsResult::kCompletedGroup : ReadyJobsResult::kRan;
}

void JobQueue::ReleaseQueuedFlag(JobGroup* group)
{
    int32_t previous = group->remaining.fetch_and(~kJobGroupQueuedFlag);
    if ((previous & kJobGroupCountMask) != 0)
        return;
    // The last job may have counted down without completing the group yet.
    while (group->Tag() & 1)
        AtomicPause();
    ReleaseGroup(group);
}

GroupClaimResult JobQueue::ClaimGroup(JobGroup* group, JobNode* jobs, uint64_t expectedTag, int32_t decrement, bool runFirst,
                                      bool* spinning)
{
    GroupClaimResult result = GroupClaimResult::kNotRunHere;
    bool ran = false;
    if (jobs != nullptr && group->TryTake(jobs, expectedTag) != nullptr)
    {
        if (group->HasRealDependency())
        {
            LinkToDependency(group, jobs, group->last);
        }
        else if (runFirst)
        {
            JobNode* rest = jobs->next;
            if (rest != nullptr)
                PushReady(rest, group->last);
            if (spinning != nullptr && *spinning)
                StopSpinning(*spinning);
            result = rest != nullptr ? GroupClaimResult::kMadeReady : GroupClaimResult::kRanOnlyJob;
            ExecuteJob(jobs, static_cast<uint32_t>(expectedTag) + 2, decrement);
            ran = true;
        }
        else
        {
            PushReady(jobs, group->last);
            result = GroupClaimResult::kMadeReady;
        }
    }
    if ((decrement & kJobGroupQueuedFlag) != 0 && !ran)
        ReleaseQueuedFlag(group);
    return result;
}

bool JobQueue::ProcessPendingGroup(bool* spinning)
{
    AtomicNode* node = m_PendingGroups->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = static_cast<JobGroup*>(node->data[0]);
    // The queue hands back a different node carrying the group: it is the group's node from now on.
    group->node = node;
    AtomicPointerTag head = AtomicLoadPointerTag(&group->head);
    if (head.pointer != nullptr && (head.tag & 1) == 0)
        ClaimGroup(group, static_cast<JobNode*>(head.pointer), head.tag, kJobGroupQueuedFlag | 1, true, spinning);
    else
        ReleaseQueuedFlag(group);
    return true;
}

bool JobQueue::LinkToDependency(JobGroup* group, JobNode* first, JobNode* last)
{
    JobGroup* current = group;
    bool pushed = false;
    for (;;)
    {
        JobGroup* dependency = current->dependency.group;
        uint32_t version = static_cast<uint32_t>(current->dependency.version);
        AtomicPointerTag head = AtomicLoadPointerTag(&dependency->head);
        uint32_t tag = static_cast<uint32_t>(head.tag);
        if (tag == version - 2)
        {
            JobNode* taken = dependency->TryTake(static_cast<JobNode*>(head.pointer), head.tag);
            if (taken != nullptr)
            {
                // The dependency is running now and cannot complete before we release its jobs.
                if (!dependency->AttachDependents(first, last, version - 1))
                {
                    PushReady(first, last);
                    pushed = true;
                }
                first = taken;
                last = dependency->last;
                current = dependency;
                if (!dependency->HasRealDependency())
                {
                    PushReady(first, last);
                    return true;
                }
                continue;
            }
        }
        if ((tag == version - 2 || tag == version - 1) && dependency->AttachDependents(first, last, version - 1))
            return pushed;
        PushReady(first, last);
        return true;
    }
}

void JobQueue::WaitForDependency(JobGroup* group)
{
    JobGroup* dependency = group->dependency.group;
    uint32_t version = static_cast<uint32_t>(group->dependency.version);
    AtomicPointerTag head = AtomicLoadPointerTag(&dependency->head);
    if (static_cast<uint32_t>(head.tag) == version - 2)
    {
        if (ClaimGroup(dependency, static_cast<JobNode*>(head.pointer), head.tag, 1, true) == GroupClaimResult::kRanOnlyJob)
            return;
    }
    while (dependency->Tag() == version - 1)
    {
        JobGroup* ranGroup = nullptr;
        ReadyJobsResult ran = RunReadyJobs(ranGroup);
        if (ran == ReadyJobsResult::kNoneReady)
            AtomicPause();
        else if (ran == ReadyJobsResult::kCompletedGroup && ranGroup == dependency)
            return;
    }
}

bool JobQueue::AddWaitSignal(JobGroup* group, int32_t version, Semaphore* semaphore)
{
    uint32_t running = static_cast<uint32_t>(version) - 1;
    if (group->Tag() != running)
        return false;
    JobNode* node = AcquireJobNode();
    AtomicStoreLink(node, nullptr);
    node->function = reinterpret_cast<void*>(&SignalWaiterJob);
    node->userData = semaphore;
    node->index = 0;
    node->group = nullptr;
    if (group->AttachDependents(node, node, running))
        return true;
    ReleaseJobNode(node);
    return false;
}

void JobQueue::WaitForJobGroup(JobGroup* group, int32_t version)
{
    if (group == nullptr)
        return;
    uint32_t v = static_cast<uint32_t>(version);
    AtomicPointerTag head = AtomicLoadPointerTag(&group->head);
    if (static_cast<uint32_t>(head.tag) == v - 2)
    {
        if (ClaimGroup(group, static_cast<JobNode*>(head.pointer), head.tag, 1, true) == GroupClaimResult::kRanOnlyJob)
            return;
    }
    while (group->Tag() == v - 1)
    {
        JobGroup* ranGroup = nullptr;
        ReadyJobsResult ran = RunReadyJobs(ranGroup);
        if (ran == ReadyJobsResult::kCompletedGroup && ranGroup == group)
            return;
        if (ran != ReadyJobsResult::kNoneReady)
            continue;
        if (IsMainThread())
        {
            Semaphore* semaphore = GetThreadWaitSemaphore();
            // A failed wait is logged by the semaphore; the loop then looks at the tag again.
            if (AddWaitSignal(group, version, semaphore))
                (void)semaphore->WaitForSignal();
        }
        else
        {
            AtomicPause();
        }
    }
}

bool JobQueue::ExecuteOneJob()
{
    if (AtomicNode* node = m_ReadyStack.Pop())
    {
        JobNode* job = JobNode::FromAtomicNode(node);
        ExecuteJob(job, job->group->Tag() + 1, 1);
        return true;
    }
    return ProcessPendingGroup();
}

void* JobQueue::WorkerThreadLoop(void* argument)
{
    JobQueue* queue = static_cast<JobQueue*>(argument);
    queue->m_ActiveWorkers.fetch_add(1);
    // Whether this worker is counted in m_SpinningWorkers: from the first look that finds nothing
    // (or from the wake that ended its sleep) until it takes work or goes to sleep.
    bool spinning = false;
    for (;;)
    {
        int32_t mode = queue->m_ShutdownMode.load();
        if (mode == kJobQueueStopNow)
            break;
        JobGroup* ranGroup = nullptr;
        if (queue->RunReadyJobs(ranGroup, &spinning) != ReadyJobsResult::kNoneReady)
            continue;
        if (queue->ProcessPendingGroup(&spinning))
            continue;
        if (mode == kJobQueueStopWhenIdle)
            break;
        // Jobs pending beyond the awake workers are on their way (waiting for a group that runs
        // now, or being published): the worker yields and looks again rather than sleep through
        // them. It counts as spinning meanwhile unless enough workers do already.
        if (queue->m_PendingJobs.load() >= queue->m_ActiveWorkers.load())
        {
            if (!spinning)
                spinning = queue->TryStartSpinning();
            Thread::Sleep(0);
            continue;
        }
        if (spinning)
        {
            spinning = false;
            queue->m_SpinningWorkers.fetch_sub(1);
        }
        if (!queue->ReadyToSleep())
        {
            // Kicks of the jobs found here may have counted on this worker and woken nobody: it
            // counts again, so that taking them hands the rest on as any spinning worker does.
            queue->m_SpinningWorkers.fetch_add(1);
            spinning = true;
            continue;
        }
        queue->m_ActiveWorkers.fetch_sub(1);
        queue->WaitForWake();
        queue->m_ActiveWorkers.fetch_add(1);
        // The wake counted this worker as spinning until it has looked.
        spinning = true;
    }
    if (spinning)
        queue->m_SpinningWorkers.fetch_sub(1);
    queue->m_ActiveWorkers.fetch_sub(1);
    // What the worker holds goes back to the shared pools before the queue that owns it is gone.
    FlushJobPoolCaches();
    return nullptr;
}

bool JobQueue::HasQueuedWork() const
{
    return !m_ReadyStack.IsEmpty() || !m_PendingGroups->IsEmpty();
}

// A sleeper woken for a job that a spinning worker takes first only finds nothing, and on a
// machine with as many threads as cores it takes a core from a thread with work (the one that
// scheduled the job, mostly) while it looks: the spinning workers are subtracted.
void JobQueue::WakeWorkersForJobs(uint32_t jobCount)
{
    uint32_t wanted = jobCount < GetWorkerCount() ? jobCount : GetWorkerCount();
    int32_t spinning = m_SpinningWorkers.load();
    if (spinning > 0)
    {
        // Counting on a spinning worker needs a count read after the jobs are visible (an
        // enqueue publishes them with a plain store): pairs with the barrier in ReadyToSleep.
        // Waking needs no such order, so a kick that finds no one spinning pays no barrier.
        AtomicMemoryBarrier();
        spinning = m_SpinningWorkers.load();
        if (spinning > 0)
            wanted = wanted > static_cast<uint32_t>(spinning) ? wanted - static_cast<uint32_t>(spinning) : 0;
    }
    WakeWorkers(wanted);
}

void JobQueue::StopSpinning(bool& spinning)
{
    spinning = false;
    // Jobs queued while this worker spun woke nobody, counting on it. It takes only some: when no
    // other spinning worker is left for the rest, another worker is woken for them. The wake is
    // needed even when no worker sleeps yet: one that saw no work may be on its way to sleep, and
    // this job may hold on until the rest has run.
    if (m_SpinningWorkers.fetch_sub(1) != 1)
        return;
    // Pairs with the barrier of a kick that read this worker still counted: its jobs are seen here.
    AtomicMemoryBarrier();
    if (HasQueuedWork())
        WakeWorkers(1);
}

// Kicks count on spinning workers instead of waking sleepers; with every worker counted, a kick
// would wake nobody for jobs the yielding workers cannot take yet. Half the workers count at
// most (one of one or two).
bool JobQueue::TryStartSpinning()
{
    int32_t current = m_SpinningWorkers.load();
    const int64_t workers = GetWorkerCount();
    do
    {
        if (2 * static_cast<int64_t>(current) >= (workers > 1 ? workers : 1))
            return false;
    } while (!m_SpinningWorkers.compare_exchange_weak(current, current + 1));
    return true;
}

bool JobQueue::ReadyToSleep() const
{
    // Pairs with the barrier between a kick's publishing of its jobs and its reading of the
    // spinning count: either that read no longer counts this worker and wakes one, or this look
    // sees the jobs.
    AtomicMemoryBarrier();
    return !HasQueuedWork() && m_ShutdownMode.load() == kJobQueueRunning;
}

void JobQueue::WakeWorkers(uint32_t count)
{
    if (count == 0)
        return;
    // Every worker is awake or already has a wake waiting for it: nothing to change. Kicks while
    // all workers are busy end here.
    int32_t current = m_WakeCount.load();
    if (current >= m_WakeLimit)
        return;
    // Counted before any wake, so that a woken worker never stops counting before it was counted;
    // what is not woken is taken back below.
    m_SpinningWorkers.fetch_add(static_cast<int32_t>(count));
    int32_t target;
    for (;;)
    {
        int64_t wanted = static_cast<int64_t>(current) + count;
        target = static_cast<int32_t>(wanted < m_WakeLimit ? wanted : m_WakeLimit);
        if (target <= current)
        {
            m_SpinningWorkers.fetch_sub(static_cast<int32_t>(count));
            return;
        }
        if (m_WakeCount.compare_exchange_weak(current, target))
            break;
    }
    uint32_t woken = static_cast<uint32_t>(target - current);
    if (woken < count)
        m_SpinningWorkers.fetch_sub(static_cast<int32_t>(count - woken));
    if (current <= 0)
        m_WakeSemaphore.Signal((target < 0 ? target : 0) - current);
}

void JobQueue::WaitForWake()
{
    int32_t current = m_WakeCount.load();
    for (;;)
    {
        if (current == INT32_MIN)
            return;
        if (m_WakeCount.compare_exchange_weak(current, current - 1))
            break;
    }
    // A failed wait is logged by the semaphore; the worker then simply polls again.
    if (current - 1 < 0)
        (void)m_WakeSemaphore.WaitForSignal();
    AtomicMemoryBarrier();
}

void JobQueue::DiscardUnstartedWork()
{
    // Ready jobs of a queue stopped at once are dropped.
    for (AtomicNode* node = m_ReadyStack.PopAll(); node != nullptr;)
    {
        AtomicNode* next = node->next;
        ReleaseJobNode(JobNode::FromAtomicNode(node));
        node = next;
    }
    // Groups that never started are completed without running, so that nobody waits for them forever.
    while (AtomicNode* node = m_PendingGroups->Dequeue())
    {
        JobGroup* group = static_cast<JobGroup*>(node->data[0]);
        group->node = node;
        AtomicPointerTag head = AtomicLoadPointerTag(&group->head);
        if (head.pointer == nullptr || (head.tag & 1) != 0 || group->TryTake(static_cast<JobNode*>(head.pointer), head.tag) == nullptr)
        {
            ReleaseQueuedFlag(group);
            continue;
        }
        for (JobNode* job = static_cast<JobNode*>(head.pointer); job != nullptr;)
        {
            JobNode* next = job->next;
            ReleaseJobNode(job);
            job = next;
        }
        JobNode* waiting = group->Complete(static_cast<uint32_t>(head.tag) + 2);
        while (waiting != nullptr)
        {
            JobNode* next = waiting->next;
            if (waiting->function == reinterpret_cast<void*>(&SignalWaiterJob))
                SignalWaiterJob(waiting->userData);
            ReleaseJobNode(waiting);
            waiting = next;
        }
        group->remaining.store(0);
        ReleaseGroup(group);
    }
    m_PendingJobs.store(0);
}

void JobQueue::Shutdown(JobQueueShutdownMode mode)
{
    int32_t expected = kJobQueueRunning;
    if (!m_ShutdownMode.compare_exchange_strong(expected, mode))
        return;
    WakeWorkers(GetWorkerCount());
    for (uint32_t i = 0; i < GetWorkerCount(); ++i)
    {
        m_Threads[i].WaitForExit(true);
        m_Threads[i].~Thread();
    }
    TOVAN_FREE(kMemNewDelete, m_Threads);
    m_Threads = nullptr;

    DiscardUnstartedWork();
    JobGroup* sentinel = m_DefaultDependency.group;
    sentinel->isSentinel = false;
    ReleaseGroup(sentinel);
    DestroyAtomicQueue(m_PendingGroups, kMemThread);
    m_PendingGroups = nullptr;
}

void JobQueue::SetThreadPriority(ThreadPriority priority)
{
    if (m_Threads == nullptr)
        return;
    for (uint32_t i = 0; i < m_WorkerCount; ++i)
        m_Threads[i].SetPriority(priority);
}
