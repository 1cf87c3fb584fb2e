// The generation system on a scripted kit: command accounting, queue storage, the main-queue
// lock hand-off, the fence that ends processing, the worker's name, the resources record and
// budget steps, allocation refusals, and shutdown while the worker waits.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>
#include "Modules/Substance/Assets/ProceduralMaterialData.h"
#include "Modules/Substance/Assets/SubstanceEngineHandle.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/ThreadId.h"

// A refused allocation is one of the cases: under the sanitizers it must come back as null as it
// does from the engine's allocator, not stop the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
// Each sanitizer reads its own options hook, so the setting is given once for each. The allocation
// test asks for 2^50 + 4096 bytes and needs a null back.
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace
{
// The scripted kit: records each resources record and status, answers what the test sets.
struct ScriptedKit
{
    // One 112-byte copy for each switch call, in call order. Tests clear it between steps when
    // they want index 0 to be the newest record.
    std::vector<std::vector<uint8_t>> resources;
    SubstanceKitStatus switchStatus = kSubstanceKitOk;
    SubstanceKitStatus startStatus = kSubstanceKitOk;
    // Indexed by the kit's callback type and filled while the system is created. A type of 11 or
    // more would write past the end, so the array has to grow along with the types in use.
    void* callbacks[11] = {};
    // Good for one request: FakeStart clears it before asking, so a later start does not ask
    // again.
    bool askForInputOnStart = false;
    // Held false while the main thread runs the update that hands over the batch: that update
    // also serves a pending texture request, and would answer one asked too early.
    std::atomic<bool> inputMayBeAsked{true};
    // Counts engine handle releases. Tests read it to learn whether the last reference of a record
    // has gone.
    int released = 0;
};
// The kit's functions are plain pointers with no room for test state, so the fakes reach the
// running test's kit through this global. It must be set for as long as a system using the fakes
// exists.
ScriptedKit* s_Kit = nullptr;
// The fixture does not reset this between tests, so a test that changes it has to put 8 back.
int s_ProcessorCount = 8;
// Made-up addresses that are only passed around and compared; the fakes never read through them.
SubstanceKitContext* const kFakeContext = reinterpret_cast<SubstanceKitContext*>(uintptr_t(0x1000));
SubstanceKitHandle* const kFakeHandle = reinterpret_cast<SubstanceKitHandle*>(uintptr_t(0x2000));

SubstanceKitStatus FakeContextInit(SubstanceKitContext** context, void*, uint32_t, uint32_t)
{
    *context = kFakeContext;
    return kSubstanceKitOk;
}
SubstanceKitStatus FakeSetCallback(SubstanceKitContext*, uint32_t type, void* function)
{
    s_Kit->callbacks[type] = function;
    return kSubstanceKitOk;
}
SubstanceKitStatus FakeContextRelease(SubstanceKitContext*) { return kSubstanceKitOk; }
SubstanceKitStatus FakeSwitch(SubstanceKitHandle*, uint32_t, const void* resources, void*, uint32_t)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(resources);
    // The bytes are copied because the tests compare them after the call has returned, when the
    // caller's record may be gone.
    s_Kit->resources.emplace_back(bytes, bytes + 112);
    return s_Kit->switchStatus;
}
SubstanceKitStatus FakeStart(SubstanceKitHandle* handle, uint32_t)
{
    if (s_Kit->askForInputOnStart)
    {
        s_Kit->askForInputOnStart = false;
        // This spins on the worker while the main thread is still inside its update. Were start
        // called on the main thread, nobody could set the flag and the wait would not end.
        while (!s_Kit->inputMayBeAsked.load())
            Thread::Sleep(0.0005);
        const SubstanceKitTextureInput request{nullptr, 2, 2, 0, 0, 1, 0, 2, 2, {0, 1}};
        // Callbacks are stored as void*, so the signature has to be restored by hand and must
        // match the system's function exactly. The call holds the worker until the request is
        // answered or the system shuts down.
        reinterpret_cast<void (*)(SubstanceKitHandle*, void*, uint32_t, const SubstanceKitTextureInput*)>(s_Kit->callbacks[kSubstanceKitCallbackInputImage])(
            handle, nullptr, 0, &request);
    }
    return s_Kit->startStatus;
}
SubstanceKitStatus FakePushInput(SubstanceKitHandle*, uint32_t, uint32_t, uint32_t, const void*, void*) { return kSubstanceKitOk; }
SubstanceKitStatus FakePushOutputs(SubstanceKitHandle*, uint32_t, const uint32_t*, uint32_t, void*) { return kSubstanceKitOk; }
SubstanceKitStatus FakeClosePush(SubstanceKitHandle*) { return kSubstanceKitOk; }
SubstanceKitStatus FakeRelease(SubstanceKitHandle*)
{
    ++s_Kit->released;
    return kSubstanceKitOk;
}
int InjectedProcessorCount() { return s_ProcessorCount; }

// Waits for a condition another thread brings about; far above the stated bound so that a loaded
// machine never fails the test.
template<class Condition> bool WaitFor(Condition condition, double seconds = 10.0)
{
    // The condition is tested before the deadline, so one that already holds succeeds even with
    // zero seconds. It runs many times over and may do work itself, as UpdateUntilIdle relies on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Thread::Sleep(0.0005);
    }
    return true;
}

// Swaps the scripted kit into the global function table around each test. A system has to be
// created and destroyed under the same table, which fixes the order of steps in SetUp and
// TearDown.
class SubstanceSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMainThreadId();
        s_Kit = &m_Kit;
        // The system made with the real kit goes with the real kit.
        DestroySubstanceSystem();
        // This is a copy, while the next line takes a reference to the live table, so the
        // assignments below leave the saved functions untouched.
        m_SavedFunctions = GetSubstanceKitFunctions();
        SubstanceKitFunctions& kit = GetSubstanceKitFunctions();
        kit.contextInit = FakeContextInit;
        kit.contextSetCallback = FakeSetCallback;
        kit.contextRelease = FakeContextRelease;
        kit.switchHardware = FakeSwitch;
        kit.start = FakeStart;
        kit.handleRelease = FakeRelease;
        kit.pushInput = FakePushInput;
        kit.pushOutputs = FakePushOutputs;
        kit.closePush = FakeClosePush;
        SetSubstanceProcessorCountQuery(&InjectedProcessorCount);
        // Creation registers the callbacks through FakeSetCallback, so both s_Kit and the replaced
        // table must be in place by now.
        CreateSubstanceSystem();
        system = GetSubstanceSystem();
    }

    void TearDown() override
    {
        // Destruction can still release handles through the fakes, so it comes before the table is
        // restored and s_Kit is cleared. The shutdown tests have already destroyed their system,
        // and this call then finds none.
        DestroySubstanceSystem();
        GetSubstanceKitFunctions() = m_SavedFunctions;
        SetSubstanceProcessorCountQuery(nullptr);
        g_OnEngineHandleRecordDestroyed = nullptr;
        s_Kit = nullptr;
    }

    // A request block owning one reference of a record on the scripted handle.
    ProceduralMaterialData* NewBlock(SubstanceEngineHandle* record = nullptr, int32_t ownerId = 0)
    {
        // The block belongs to whoever takes it: either the test destroys it with
        // DestroyRequestBlock, or it goes to the worker inside a command and the system frees it.
        ProceduralMaterialData* block = TOVAN_NEW_ALIGNED(ProceduralMaterialData, kMemSubstance, 16)();
        block->ownerId = ownerId;
        block->SetEngineHandle(record);
        return block;
    }

    // A new record starts with no counted reference: one AddReference followed by one Release
    // destroys it. NewBlock adds a reference for its block, so a record given to a single block
    // dies with that block.
    SubstanceEngineHandle* NewRecord()
    {
        SubstanceEngineHandle* record = SubstanceEngineHandle::Create();
        record->engineHandle = kFakeHandle;
        return record;
    }

    // Waiting alone would not finish, since the main thread's Update hands batches to the worker
    // and runs what comes back. A failed assertion here leaves only this helper, and the calling
    // test goes on.
    void UpdateUntilIdle()
    {
        ASSERT_TRUE(WaitFor([&] {
            system->Update(false);
            return !system->IsProcessing();
        }));
    }

    ScriptedKit m_Kit;
    SubstanceKitFunctions m_SavedFunctions;
    // Not cleared by DestroySubstanceSystem, so a test that shuts the system down must not use
    // this pointer afterwards.
    SubstanceSystem* system = nullptr;
};

TEST_F(SubstanceSystemTest, KindsWithoutEffectOnlyLowerThePendingCount)
{
    for (int32_t kind : {int32_t(kCmdNone), 99})
    {
        dynamic_array<SubstanceCommand> list(kMemDynamicArray);
        list.push_back(SubstanceCommand{kind, 1, 2, 3});
        // ExecuteCommands is called directly, with no push to raise the count, so the test sets it
        // by hand. Otherwise lowering it would take it below zero.
        system->pendingCommands.store(1);
        system->ExecuteCommands(list);
        EXPECT_EQ(system->pendingCommands.load(), 0) << kind;
        EXPECT_TRUE(list.empty());
        EXPECT_FALSE(system->IsProcessing());
        EXPECT_TRUE(system->mainQueue.empty() && system->workerQueue.empty()) << kind;
    }
}

TEST_F(SubstanceSystemTest, AListOfMoreThanThirtyTwoCommandsGivesItsStorageBack)
{
    struct Case
    {
        size_t commands;
        bool keepsStorage;
    };
    // The two cases sit on either side of the limit: 32 commands leave the list empty with its
    // storage kept, while 33 leave it empty with a capacity of 0.
    for (const Case& c : {Case{32, true}, Case{33, false}})
    {
        dynamic_array<SubstanceCommand> list(kMemDynamicArray);
        for (size_t i = 0; i < c.commands; ++i)
            list.push_back(SubstanceCommand{kCmdNone});
        system->pendingCommands.store(int32_t(c.commands));
        system->ExecuteCommands(list);
        EXPECT_EQ(list.size(), 0u);
        EXPECT_EQ(list.capacity() != 0, c.keepsStorage) << c.commands;
    }
}

TEST_F(SubstanceSystemTest, AWorkerPostWhileTheMainThreadHoldsTheLockArrivesOnce)
{
    system->rebuildsEnabled.store(0);  // a generation is then cancelled with one post to the main queue
    system->mainQueueLock.store(1);    // as if the main thread were inside its own queue
    // The push only queues the command; the Update below hands it to the worker, which then tries
    // to post its completion and meets the held lock.
    system->PushToWorker(SubstanceCommand{kCmdGenerate, uint64_t(uintptr_t(NewBlock()))});
    system->Update(false);
    ASSERT_TRUE(WaitFor([&] { return system->mainQueueWaiter.load() == 1; })) << "the worker sleeps on the held lock";
    EXPECT_TRUE(system->mainQueue.empty());

    // A bare store wakes nobody. The worker sleeps on until the next Update takes the lock and
    // releases it properly.
    system->mainQueueLock.store(0);
    system->Update(false);  // the lock's release wakes the worker
    ASSERT_TRUE(WaitFor([&] { return system->workerBusy.load() == 0; }));
    EXPECT_EQ(system->mainQueueWaiter.load(), 0);
    // The queue is read here without its lock, which is allowed only because workerBusy is 0 and
    // the worker has nothing left to post.
    ASSERT_EQ(system->mainQueue.size(), 1u);
    EXPECT_EQ(system->mainQueue[0].kind, kCmdGenerationDone);
    system->Update(false);
    EXPECT_TRUE(system->mainQueue.empty());
    EXPECT_EQ(system->pendingCommands.load(), 0);
}

TEST_F(SubstanceSystemTest, ProcessingEndsOnlyWhenTheFenceAfterTheLastDeliveryWasWaitedFor)
{
    // Outputs for a material that is not loaded: dropped at delivery, then the fence is queued.
    SubstanceKitImage image{TOVAN_MALLOC(kMemSubstance, 16), 2, 2, 0, 0, 1};
    system->pendingDeliveries[123456].outputs.push_back(SubstanceDelivery{654321, image});
    // The delivery was entered directly, so its one output is counted by hand. Without this the
    // count would not match what Update delivers.
    system->pendingOutputs.store(1);
    ASSERT_TRUE(system->IsProcessing());
    system->Update(false);
    EXPECT_EQ(system->pendingOutputs.load(), 0);
    // The output count is already 0 here, so the fence alone keeps IsProcessing true. Ending
    // earlier would report idle while the worker still has a command to run.
    EXPECT_EQ(system->pendingFences.load(), 1);
    EXPECT_TRUE(system->IsProcessing()) << "the fence command is still to run on the worker";
    // The command may still be queued or already be in the batch handed over, so the sum accepts
    // either place.
    ASSERT_EQ(system->workerQueue.size() + system->workerBatch.size(), 1u);
    UpdateUntilIdle();
    EXPECT_EQ(system->pendingFences.load(), 0);
}

TEST_F(SubstanceSystemTest, TheWorkerThreadCarriesItsNameToTheSystem)
{
    // The kernel keeps 15 characters of a thread's name.
    bool found = false;
    DIR* tasks = opendir("/proc/self/task");
    ASSERT_NE(tasks, nullptr);
    while (dirent* entry = readdir(tasks))
    {
        // An entry without a readable comm, such as "." or a thread that has just ended, leaves
        // the name empty and cannot match.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        // The first 15 characters are "TovanSubstanceT", so that is the text the kernel reports
        // for this thread.
        found |= name == std::string("TovanSubstanceThread").substr(0, 15);
    }
    closedir(tasks);
    EXPECT_TRUE(found);
    EXPECT_EQ(system->workerThread.GetPriority(), ThreadPriority::Low);
}

TEST_F(SubstanceSystemTest, TheResourcesRecordFollowsTheProcessorUsageAndCount)
{
    struct Case
    {
        int processors;
        int32_t usage;
        int allowedFirst;  // processors 0 .. allowedFirst-1 get 9, the rest 1
    };
    // Usage 1 allows one processor and usage 2 half of them: 4 of 8, but still 1 of 1, where
    // halving would leave none. Usages 0 and 3 mark all 32 entries whatever the count.
    const Case cases[] = {
        {8, 0, 32}, {8, 1, 1}, {8, 2, 4}, {8, 3, 32},
        {1, 0, 32}, {1, 1, 1}, {1, 2, 1}, {1, 3, 32},
    };
    // No reference is ever counted on this record, so the test deletes it directly instead of
    // calling Release.
    SubstanceEngineHandle* record = NewRecord();
    for (const Case& c : cases)
    {
        s_ProcessorCount = c.processors;
        system->SetProcessorUsage(c.usage);
        m_Kit.resources.clear();
        system->ApplyMemoryBudget(*record, true, false);
        ASSERT_EQ(m_Kit.resources.size(), 1u);
        // Expected layout: bytes 4 to 35 hold one byte per processor, bytes 72 to 79 the budget,
        // and everything else stays zero. Comparing the whole record also catches a stray write.
        std::vector<uint8_t> expected(112, 0);
        for (int i = 0; i < 32; ++i)
            expected[size_t(4 + i)] = i < c.allowedFirst ? 9 : 1;
        // 128 MiB, the first step for a handle that is generating, which the second argument of
        // ApplyMemoryBudget selects.
        const uint64_t budget = 134217728;
        memcpy(expected.data() + 72, &budget, 8);
        EXPECT_EQ(m_Kit.resources[0], expected) << c.processors << " processors, usage " << c.usage;
    }
    EXPECT_EQ(system->workerThread.GetPriority(), ThreadPriority::Normal) << "usage 3 runs the worker at normal priority";
    TOVAN_DELETE(record, kMemSubstance);
    s_ProcessorCount = 8;
}

TEST_F(SubstanceSystemTest, RaisesStepTheBudgetUpToNoLimitAndFailuresAreLogged)
{
    SubstanceEngineHandle* record = NewRecord();
    // The test's own reference. It keeps the record alive when the block is destroyed at the end,
    // so the final Release is the one that destroys it.
    record->AddReference();
    ProceduralMaterialData* block = NewBlock(record);
    // RaiseMemoryBudget finds the handle through the current request, so the block is put there by
    // hand. It has to be taken out again before the block is destroyed.
    system->currentRequest = block;
    auto budgetOf = [](const std::vector<uint8_t>& bytes) {
        uint64_t value;
        memcpy(&value, bytes.data() + 72, 8);
        return value;
    };
    for (int i = 0; i < 4; ++i)
        system->RaiseMemoryBudget();
    // From 128 MiB the raises give 256 MiB, 512 MiB and then 0, which means no limit. The fourth
    // finds no higher step and does not call the kit.
    ASSERT_EQ(m_Kit.resources.size(), 3u) << "the fourth raise changes nothing";
    EXPECT_EQ(budgetOf(m_Kit.resources[0]), 268435456u);
    EXPECT_EQ(budgetOf(m_Kit.resources[1]), 536870912u);
    EXPECT_EQ(budgetOf(m_Kit.resources[2]), 0u);
    system->currentRequest = nullptr;
    system->RaiseMemoryBudget();
    EXPECT_EQ(m_Kit.resources.size(), 3u) << "no request in computation";

    LogCapture log;
    // Both calls fail and each message is expected once, so a refused switch must not keep the
    // start from being tried.
    m_Kit.switchStatus = kSubstanceKitErrorInjected;
    m_Kit.startStatus = kSubstanceKitErrorInjected;
    system->ApplyMemoryBudget(*record, false, false);
    EXPECT_EQ(log.Count("Failed to set substance memory budget"), 1u);
    EXPECT_EQ(log.Count("Failed to update substance memory budget"), 1u);

    // An idle handle keeps 1 byte unless a cache size was set.
    m_Kit.resources.clear();
    // The injected errors are still set, but FakeSwitch records the bytes before it returns its
    // status, so the budget can be read all the same.
    system->ApplyMemoryBudget(*record, false, false);
    EXPECT_EQ(budgetOf(m_Kit.resources[0]), 1u);
    ProceduralMaterialData::DestroyRequestBlock(block);
    record->Release();
}

TEST_F(SubstanceSystemTest, ARefusedKitAllocationLogsAndReturnsNull)
{
    // The callbacks are fetched from the scripted kit and called as the kit would call them, so
    // the test goes through the functions the system really registered.
    auto allocate = reinterpret_cast<void* (*)(size_t, size_t)>(m_Kit.callbacks[kSubstanceKitCallbackMalloc]);
    auto release = reinterpret_cast<void (*)(void*)>(m_Kit.callbacks[kSubstanceKitCallbackFree]);
    ASSERT_NE(allocate, nullptr);
    void* block = allocate(64, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(uintptr_t(block) % 32, 0u);
    release(block);

    LogCapture log;
    // The expected message shows 4096, the low 32 bits of the size: 2^50 is a multiple of 2^32 and
    // adds nothing to them.
    const size_t huge = size_t(1) << 50;
    EXPECT_EQ(allocate(huge + 4096, 16), nullptr);
    EXPECT_TRUE(log.Contains("Could not allocate 4096 bytes in OnMalloc (SubstanceSystem)")) << log.All();
}

TEST_F(SubstanceSystemTest, ShutdownReturnsWhileTheWorkerWaitsForATextureInput)
{
    SubstanceEngineHandle* record = NewRecord();
    ProceduralMaterialData* block = NewBlock(record, 0);
    SubstanceInput image;
    image.internalType = 5;
    image.internalIndex = 0;
    block->m_Inputs.push_back(image);
    block->textureInputs.resize(1);
    block->textureInputs[0].textureId = 424242;  // read by the main thread, which never answers
    m_Kit.askForInputOnStart = true;
    m_Kit.inputMayBeAsked.store(false);
    system->PushToWorker(SubstanceCommand{kCmdGenerate, uint64_t(uintptr_t(block))});
    system->Update(false);
    // From here the worker may ask. No further Update runs, so the request stays unanswered and
    // only the shutdown can free the worker from its wait.
    m_Kit.inputMayBeAsked.store(true);
    ASSERT_TRUE(WaitFor([&] { return system->textureInputRequested.load() == 1; }));

    const auto start = std::chrono::steady_clock::now();
    // Shutdown has to wake the worker before joining it. A join that never ended would hang the
    // test here, and the time bound only catches one that is slow.
    DestroySubstanceSystem();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    EXPECT_EQ(m_Kit.released, 1) << "the request block's handle went with the discarded copy-back";
}

TEST_F(SubstanceSystemTest, ShutdownReturnsWhileTheWorkerWaitsForTheMainQueueLockAndFreesDiscardedRequests)
{
    system->rebuildsEnabled.store(0);
    // Held as if by the main thread and not given back by the test, so shutdown itself must get
    // the worker past both of its posts.
    system->mainQueueLock.store(1);
    // Two cancelled requests in one batch: the second wait for the lock comes after the wake-up.
    system->PushToWorker(SubstanceCommand{kCmdGenerate, uint64_t(uintptr_t(NewBlock()))});
    system->PushToWorker(SubstanceCommand{kCmdGenerate, uint64_t(uintptr_t(NewBlock()))});
    system->Update(false);
    ASSERT_TRUE(WaitFor([&] { return system->mainQueueWaiter.load() == 1; }));
    // Queued behind it and never run: each carries a block with a counted handle reference, or an image.
    SubstanceEngineHandle* record = NewRecord();
    // Three blocks share one record and each counts a reference, so the single release expected
    // below happens only if all three are destroyed.
    for (int i = 0; i < 3; ++i)
        system->PushToWorker(SubstanceCommand{kCmdGenerate, uint64_t(uintptr_t(NewBlock(record, i + 1)))});
    SubstanceCommand deliver{kCmdDeliverOutput};
    SubstanceKitImage pixels{TOVAN_MALLOC(kMemSubstance, 64), 4, 4, 0, 0, 1};
    // The pixel pointer is the first member of the image, so these 8 bytes carry just the pointer.
    // Whoever discards the command has to free the pixels through it.
    memcpy(&deliver.second, &pixels, 8);
    // Pushed without taking the lock, since the test already holds it and the worker is asleep
    // waiting for it.
    system->mainQueue.push_back(deliver);

    const auto start = std::chrono::steady_clock::now();
    DestroySubstanceSystem();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    EXPECT_EQ(m_Kit.released, 1) << "the last block's release destroyed the shared record";
}

TEST_F(SubstanceSystemTest, ATextureInputWithoutATextureIsServedOpaqueRedWithoutAMessage)
{
    uint8_t pixels[2 * 2 * 4] = {};
    ImageReference image(2, 2, 8, TextureFormat::RGBA32, pixels);
    // The request is laid out by hand as the worker would leave it, so only the main thread's half
    // runs. An id of 0 means no texture is set.
    system->textureInputTextureId = 0;
    system->textureInputImage = &image;
    system->textureInputRequested.store(1);
    LogCapture log;
    system->Update(false);
    EXPECT_EQ(system->textureInputRequested.load(), 0);
    // The image refers to the local array without copying it, with rows of 8 bytes (2 pixels of
    // 4). The array began as zeros, so both the red and the alpha must have been written.
    for (size_t i = 0; i < sizeof(pixels); i += 4)
        EXPECT_EQ((std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]}), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(log.Entries().size(), 0u);
    // Taking the signals also empties the semaphore, so the second check below counts only what
    // the second Update adds.
    EXPECT_EQ(system->replySemaphore.TakeAllSignals(), 1) << "the waiting worker is answered";
    system->Update(false);
    EXPECT_EQ(system->replySemaphore.TakeAllSignals(), 0) << "one answer per request";
}

TEST_F(SubstanceSystemTest, TheLastReleaseOfARecordKeepsLinkedDataItDoesNotOwn)
{
    static uint8_t s_SharedLinkedData[64];
    SubstanceEngineHandle* record = NewRecord();
    record->linkedData = s_SharedLinkedData;  // the package's store owns it; freeing it would be fatal
    record->linkedDataNotOwned = 1;
    record->AddReference();
    // The record is gone after this line, so the test can look only at the kit's counter and not
    // at the record.
    record->Release();
    EXPECT_EQ(m_Kit.released, 1) << "the engine handle goes with the record";
}

TEST_F(SubstanceSystemTest, TheCacheSizeSetsTheIdleStepAndDerivesTheGeneratingOne)
{
    struct Case
    {
        int32_t value, generating;
    };
    // Generating runs one step above idle and stops at 3, so 2 and 3 both give 3. Values outside 0
    // to 3, here 4 and -1, give 0, while the idle step keeps the value as passed.
    for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{3, 3}, Case{4, 0}, Case{-1, 0}})
    {
        SubstanceEngineHandle record;
        record.SetCacheSize(c.value);
        EXPECT_EQ(record.idleCacheStep, c.value);
        EXPECT_EQ(record.generatingCacheStep, c.generating) << c.value;
    }
}

TEST_F(SubstanceSystemTest, AHandleRecordReleasedLastOnTheWorkerIsDestroyedOnTheMainThread)
{
    // Statics, because the hook's lambda captures nothing. They are reset below since they outlive
    // a single run of the test.
    static bool s_DestroyedOnMain = false;
    static int s_Destroyed = 0;
    s_DestroyedOnMain = false;
    s_Destroyed = 0;
    g_OnEngineHandleRecordDestroyed = [](SubstanceEngineHandle*) {
        s_DestroyedOnMain = IsMainThread();
        ++s_Destroyed;
    };
    // A cache reset runs on the worker and destroys its block there: the block held the last reference.
    system->PushToWorker(SubstanceCommand{kCmdResetHandleBudget, uint64_t(uintptr_t(NewBlock(NewRecord())))});
    // The worker drops the last reference, yet the destruction waits for the main thread, so these
    // updates are what carry it out.
    UpdateUntilIdle();
    EXPECT_EQ(s_Destroyed, 1);
    EXPECT_TRUE(s_DestroyedOnMain);
    EXPECT_EQ(m_Kit.released, 1);
}
} // namespace

TEST_F(SubstanceSystemTest, StringInputsArePushedAsZeroEndedCodePointsAndInvalidTextsAsEmpty)
{
    SubstanceEngineHandle* record = NewRecord();
    ProceduralMaterialData* block = NewBlock(record, 0);
    struct Case
    {
        const char* text;
        std::vector<uint32_t> codePoints;
    };
    // The bytes C3 A9 decode to the one code point E9, so four bytes give three code points and
    // the ending zero. FF is never valid in UTF-8, and it empties the whole text: the "a" before
    // it is dropped too.
    const Case cases[] = {
        {"h\xC3\xA9!", {0x68, 0xE9, 0x21, 0}},
        {"", {0}},
        {"a\xFF", {0}},
    };
    for (const Case& test : cases)
    {
        SubstanceInput input;
        input.internalType = 6;
        input.value.stringvalue = test.text;
        // All the inputs name the same output id, which the set collects once, hence the count of
        // 1 below.
        input.alteredTexturesUID.insert(7);
        block->m_Inputs.push_back(input);
    }
    bool pushed = false;
    SubstanceStableIdSet toCompute;
    system->ApplyInputs(*block, pushed, false, toCompute);
    EXPECT_TRUE(pushed) << "dirty inputs count as pushed";
    EXPECT_EQ(toCompute.count(7), 1u);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // The converted text stays with its input after the push, so the code points can be read
        // back from the block and must not be looked for after it is destroyed.
        ASSERT_NE(block->m_Inputs[i].textBuffer, nullptr);
        dynamic_array<uint32_t>& points = block->m_Inputs[i].textBuffer->CodePoints();
        EXPECT_EQ(std::vector<uint32_t>(points.begin(), points.end()), cases[i].codePoints) << cases[i].text;
    }
    ProceduralMaterialData::DestroyRequestBlock(block);  // drops the record's only reference
}
