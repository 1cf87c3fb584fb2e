// The worker thread group the kit's phases run on, the update manager subclass with its atlased
// systems, and the output texture objects.
#include <gtest/gtest.h>
#include <dirent.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "External/GIKit/Tests/GIKitTestScene.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/GI/Enlighten/GIAtlasTextureSet.h"
#include "Runtime/GI/Enlighten/GIWorkerThreadGroup.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/TovanGPUTexture.h"

namespace
{
// Console text while alive (one entry per write), kept off the test's output.
class ConsoleLines
{
public:
    // The old hook is saved before the new one goes in, and s_Active is set first, because a write
    // on another thread can call Hook at once. There is one static pointer, so two of these
    // objects must not overlap.
    ConsoleLines() { m_Previous = GetLogOutputHook(), s_Active = this, SetLogOutputHook(&Hook); }
    ~ConsoleLines()
    {
        SetLogOutputHook(m_Previous);
        s_Active = nullptr;
    }
    // Returns a copy made under the lock, since worker threads may append while the test reads.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    size_t CountStarting(const std::string& prefix)
    {
        size_t n = 0;
        for (const std::string& line : Lines())
            n += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return n;
    }

private:
    // Returns true to let other output pass and false for console text it has kept. Text beyond
    // 511 characters is cut by vsnprintf, and formatting happens before the lock to keep it short.
    static bool Hook(int32_t type, const char* format, va_list args)
    {
        if (type != kLogOutputConsole || s_Active == nullptr)
            return true;
        char text[512];
        vsnprintf(text, sizeof(text), format, args);
        std::lock_guard<std::mutex> lock(s_Active->m_Mutex);
        s_Active->m_Lines.push_back(text);
        return false;
    }
    static ConsoleLines* s_Active;
    LogOutputHook m_Previous;
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};
ConsoleLines* ConsoleLines::s_Active = nullptr;

// Counts this process's threads by name through Linux's /proc. The kernel keeps at most 15
// characters of a thread name, and "EnlightenWorker" has exactly 15. A thread that ends between
// the listing and the read gives an empty line and isn't counted. If the directory can't be opened
// the result is 0.
size_t ThreadsNamed(const char* name)
{
    size_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        count += line == name ? 1 : 0;
    }
    closedir(tasks);
    return count;
}

}  // namespace

TEST(GIWorkerThreadGroup, ThreeThreadsAnnounceThemselvesAndCarryTheirName)
{
    ConsoleLines console;
    GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(3);
    ASSERT_NE(group, nullptr);
    group->StartThreads();
    // Each worker prints its line as it starts; wait for the three (bounded by the test timeout).
    while (console.CountStarting("  Thread -> id: ") < 3)
        std::this_thread::yield();
    std::vector<std::string> lines = console.Lines();
    // The setup line is written before any worker starts, so it comes first, while the workers'
    // own lines may arrive in any order.
    EXPECT_EQ(lines[0], "Setting up 3 worker threads for Enlighten.\n");
    for (const std::string& line : lines)
        if (line.compare(0, 16, "  Thread -> id: ") == 0)
        {
            // The prefix is 16 characters long and the ending 17, newline included. The thread id
            // between them varies and is not compared.
            EXPECT_EQ(line.substr(line.size() - 17), " -> priority: 1 \n") << line;
            EXPECT_NE(line.find_first_of("0123456789abcdef", 16), std::string::npos);
        }
    EXPECT_EQ(ThreadsNamed("EnlightenWorker"), 3u);
    // Starting again stops and joins the old threads, then makes fresh ones.
    group->StartThreads();
    EXPECT_EQ(console.CountStarting("Setting up 3 worker threads for Enlighten."), 2u);
    // Release must also stop and join the workers, since the very next check expects none of them
    // left.
    group->Release();
    EXPECT_EQ(ThreadsNamed("EnlightenWorker"), 0u);
}

TEST(GIWorkerThreadGroup, StoppingAGroupThatNeverStartedDoesNothing)
{
    GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(2);
    group->StopThreads();
    // The count is the configured number, so it is 2 although no thread was ever started.
    EXPECT_EQ(group->GetThreadCount(), 2);
    group->Release();
}

// Many phases through a real update manager: every system is solved on every phase, on 1 and 8
// worker threads, so a lost wake-up would hang the flush or leave a system unsolved.
TEST(GIWorkerThreadGroup, ThousandPhasesLoseNoWakeUp)
{
    for (int threads : {1, 8})
    {
        SCOPED_TRACE(threads);
        ConsoleLines quiet;
        Enlighten::UpdateManagerProperties properties;
        properties.threadGroup = GIWorkerThreadGroup::Create(threads);
        properties.useWorkerThread = true;
        HLRTManager* manager = CreateHLRTManager(properties);
        ASSERT_NE(manager, nullptr);
        std::vector<gikittest::MemorySystem*> scenes;
        for (uint64_t i = 0; i < 12; ++i)
        {
            // The GUIDs run from {1, 0} to {12, 0}, so no two systems share one.
            scenes.push_back(new gikittest::MemorySystem({i + 1, 0}, 1, 1, {{{0, 0, 0}, {0, 1, 0}}}, {{0, 0, 1.0f}}));
            manager->EnqueueAddSystem(manager->AllocateSystem(scenes.back()->Data()));
        }
        for (int phase = 0; phase < 1000; ++phase)
        {
            // Each round hands work to the threads and waits for its end, which makes 1000
            // separate chances to miss a signal.
            manager->UpdateTick();
            manager->FlushCommands();
        }
        // One solve per tick (each found the last one finished); every flush waits for it.
        EXPECT_EQ(manager->GetSolveCount(), 1000u);
        EXPECT_EQ(manager->GetSystemCount(), 12);
        // The systems were allocated over the scenes' memory, so the manager goes first and the
        // scenes after it.
        manager->Release();
        for (gikittest::MemorySystem* scene : scenes)
            delete scene;
    }
}

TEST(AtlasedSystem, SharedAtlasSetHoldsTwoUsesPerSystemAndGetsFlaggedOnCommit)
{
    Enlighten::UpdateManagerProperties properties;
    // Without a worker thread the commands and the solve run inside the calls, so the checks below
    // can follow each call without a flush.
    properties.useWorkerThread = false;
    HLRTManager* manager = CreateHLRTManager(properties);
    GIAtlasTextureSet set;
    gikittest::MemorySystem first({1, 1}, 2, 1, {{{0, 0, 0}, {0, 1, 0}}}, {{0, 0, 0.5f}});
    gikittest::MemorySystem second({2, 2}, 2, 1, {{{0, 0, 0}, {0, 1, 0}}}, {{1, 0, 0.5f}});
    first.SetEmission(0, 1.0f, 1.0f, 1.0f);
    // Zeroed so that a value other than 0 proves the solve wrote the texel.
    uint32_t texels[2][2] = {};
    AtlasedSystem* systems[2];
    gikittest::MemorySystem* scenes[2] = {&first, &second};
    for (int i = 0; i < 2; ++i)
    {
        systems[i] = static_cast<AtlasedSystem*>(manager->AllocateSystem(scenes[i]->Data()));
        ASSERT_NE(systems[i], nullptr);
        systems[i]->SetAlbedoEmissive(scenes[i]->albedo, scenes[i]->emissive, nullptr, scenes[i]->workspace, nullptr);
        // The caller adds the two uses and the system gives them back when it is removed, which is
        // why the count goes 4, 2, 0 at the end.
        set.useCount.fetch_add(2);
        systems[i]->SetAtlasTextureSet(&set);
        // The row pitch of 8 bytes is two texels of 4 bytes each, and each system writes to its
        // own row of the array.
        TovanGPUTexture* irradiance = CreateTovanGPUTexture(CreateTovanGPUTextureUpdater(Enlighten::kTextureFormatRGB9E5, 8, texels[i], 2, 1, 0, 0));
        systems[i]->SetSystemSolutionSpace(manager->AllocateSystemSolutionSpace(scenes[i]->core, irradiance, nullptr));
        manager->EnqueueAddSystem(systems[i]);
    }
    EXPECT_EQ(set.useCount.load(), 4);
    manager->UpdateTick();
    // A commit marks irradiance and directionality for upload, but hasData follows the outputs
    // that exist: the solution space was given no directionality texture. The third texture is
    // left alone.
    EXPECT_TRUE(set.textures[GIAtlasTextureSet::kIrradiance].uploadPending);
    EXPECT_TRUE(set.textures[GIAtlasTextureSet::kIrradiance].hasData);
    EXPECT_TRUE(set.textures[GIAtlasTextureSet::kDirectionality].uploadPending);
    EXPECT_FALSE(set.textures[GIAtlasTextureSet::kDirectionality].hasData);
    EXPECT_FALSE(set.textures[GIAtlasTextureSet::kThird].uploadPending);
    EXPECT_NE(texels[0][0], 0u);  // the emissive system's texel
    manager->EnqueueRemoveSystem({1, 1});
    EXPECT_EQ(set.useCount.load(), 2);
    manager->EnqueueRemoveSystem({2, 2});
    EXPECT_EQ(set.useCount.load(), 0);
    manager->Release();
}

namespace
{
// Counts frees of the kit allocator, to see what an output texture's release gives back.
class CountingAllocator final : public Geo::IGeoMemoryAllocator
{
public:
    // Counts the call and passes it on. Both directions go to the same inner allocator, so a block
    // returns to where it came from.
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* tag) override
    {
        ++allocations;
        return m_System.Allocate(size, alignment, file, line, tag);
    }
    void Free(void* block, const char* file, int line, const char* tag) override
    {
        ++frees;
        m_System.Free(block, file, line, tag);
    }
    int allocations = 0;
    int frees = 0;

private:
    Geo::AnsiAllocator m_System;
};
}  // namespace

TEST(TovanGPUTexture, NullUpdaterAllocatesNothingAndReleaseFreesTheUpdaterOnce)
{
    CountingAllocator counter;
    // Installed before the first creation, so every allocation of this test is seen and the null
    // updater can be shown to cost none.
    Geo::SetMemoryAllocator(&counter);
    EXPECT_EQ(CreateTovanGPUTexture(nullptr), nullptr);
    EXPECT_EQ(counter.allocations, 0);
    uint32_t texel = 0;
    TovanGPUTextureUpdater* updater = CreateTovanGPUTextureUpdater(Enlighten::kTextureFormatRGB9E5, 4, &texel, 1, 1, 1, 0);
    EXPECT_FALSE(updater->IsFormatCompatible(Enlighten::kTextureFormatRGBM));
    EXPECT_TRUE(updater->IsFormatCompatible(Enlighten::kTextureFormatRGB9E5));
    EXPECT_EQ(updater->GetTexelData(3), &texel);
    EXPECT_EQ(updater->GetSlicePitch(), 0);
    TovanGPUTexture* texture = CreateTovanGPUTexture(updater);
    // One block for the updater and one for the texture. The texture takes over the updater, so
    // the single Release below frees both and the updater must not be released separately.
    EXPECT_EQ(counter.allocations, 2);
    texture->Release();
    EXPECT_EQ(counter.frees, 2);
    // The counter is a local, so the kit must not keep its address after the test returns.
    Geo::SetMemoryAllocator(nullptr);
}
