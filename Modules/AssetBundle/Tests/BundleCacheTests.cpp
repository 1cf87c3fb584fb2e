/*
 * Checks BundleCache records: handle numbering, starting state, reference counting and entry
 * order, along with the byte order of core::string. A test that makes records passes a body to
 * ExpectInChild, and the body folds its checks into one result, 0 when they all held. The string
 * test makes no record and runs in the test process itself.
 */
#include "Modules/AssetBundle/BundleCache.h"
#include <gtest/gtest.h>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/ChildProcess.h"

// Handles are process-wide: every test that makes a record runs in a child, so each starts with a
// counter that nothing has touched.
namespace
{
void ExpectInChild(const std::function<int()>& body)
{
    // The body reports only through its exit code, so a failed check must end in a nonzero return;
    // the child's output becomes the failure message.
    ChildResult result = RunInChild(body);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The system allocator of the sanitizer builds keeps no counters.
#if TOVAN_SYSTEM_ALLOCATOR
const bool kLabelsCounted = false;
#else
const bool kLabelsCounted = true;
#endif

// The counter belongs to the allocator behind the label, which other labels may share, so compare
// two readings and don't expect an absolute number.
int32_t AllocationsOfLabel(MemLabelIdentifier label)
{
    return GetMemoryManager().GetAllocatorForLabel(label)->GetNumberOfAllocations();
}
} // namespace

TEST(BundleCache, HandlesFollowTheOrderOfConstructionWhicheverConstructor)
{
    ExpectInChild([] {
        BundleCache* first = TOVAN_NEW_ALIGNED(BundleCache, kMemFile, 16)(kMemFile);
        BundleCache* second = TOVAN_NEW_ALIGNED(BundleCache, kMemDefault, 16)();
        bool ok = first->handle == 0 && second->handle == 1 && first->memoryLabel == kMemFile && second->memoryLabel == kMemDefault;
        // Both records are gone before the third is made, so reusing a freed handle would give 0
        // or 1 where 2 is expected.
        first->Release();
        second->Release();
        BundleCache* third = TOVAN_NEW_ALIGNED(BundleCache, kMemDefault, 16)();
        ok = ok && third->handle == 2; // released handles are not given again
        third->Release();
        return ok ? 0 : 1;
    });
}

TEST(BundleCache, NewRecordIsAnEmptyCache)
{
    ExpectInChild([] {
        BundleCache* cache = TOVAN_NEW_ALIGNED(BundleCache, kMemDefault, 16)();
        bool ok = cache->refCount.load() == 1 && cache->name.empty() && cache->path.empty() && !cache->readOnly && !cache->ready.load() &&
                  cache->entries.empty() && cache->lockedFolders.empty() && cache->spaceOccupied == 0 &&
                  cache->expirationTime == 2147483647 && cache->expirationDelay == 12960000 && !cache->indexThread.IsRunning() &&
                  cache->memoryLabel == kMemDefault;
        cache->Release();
        return ok ? 0 : 1;
    });
}

TEST(BundleCache, LastReleaseFreesTheRecordUnderItsLabel)
{
    ExpectInChild([] {
        int32_t before = AllocationsOfLabel(kMemFile);
        BundleCache* cache = TOVAN_NEW_ALIGNED(BundleCache, kMemFile, 16)(kMemFile);
        cache->name = "downloads";
        // The count goes 1, 2, 1, so the first Release must leave the record and its name
        // readable.
        cache->Retain();
        cache->Release();
        bool alive = cache->refCount.load() == 1 && cache->name == "downloads" && (!kLabelsCounted || AllocationsOfLabel(kMemFile) > before);
        cache->Release();
        // The pointer is dead after the last Release, so only the result saved earlier and the
        // allocator's counter are read here.
        return alive && (!kLabelsCounted || AllocationsOfLabel(kMemFile) == before) ? 0 : 1;
    });
}

TEST(BundleCache, EntriesRunOldestFirstAndEqualTimesKeepTheirOrder)
{
    ExpectInChild([] {
        BundleCache* cache = TOVAN_NEW_ALIGNED(BundleCache, kMemDefault, 16)();
        // Times 30, 10, 20, 10 go in unsorted; "a" is inserted before "a2" at the same time 10 and
        // must come out before it.
        const int64_t times[] = {30, 10, 20, 10};
        const char* paths[] = {"c", "a", "b", "a2"};
        for (int i = 0; i < 4; ++i)
        {
            BundleCache::Entry entry;
            entry.path = paths[i];
            entry.lastUsed = times[i];
            cache->entries.insert(entry);
        }
        const char* expected[] = {"a", "a2", "b", "c"};
        int i = 0;
        bool ok = true;
        for (const BundleCache::Entry& entry : cache->entries)
            ok = ok && entry.path == expected[i++];
        cache->Release();
        return ok ? 0 : 1;
    });
}

// The order of the record's path-keyed collections: bytes compared unsigned, the shorter string
// first when one is a prefix of the other, no case folding.
TEST(BundleCache, EngineStringsOrderByUnsignedBytes)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool less;
    };
    // Byte 0xC3 is 195 unsigned but negative as a signed char, where it would wrongly sort before
    // "z". '/' (0x2F) comes just before '0' (0x30), so "a/b" precedes "a0".
    const Case cases[] = {
        {"abc", "abd", true},  {"abd", "abc", false}, {"ab", "abc", true}, {"abc", "ab", false},
        {"B", "a", true},      {"a", "B", false},     {"same", "same", false}, {"", "", false},
        {"", "a", true},       {"\x7F", "\xC3", true}, {"\xC3", "z", false}, {"a/b", "a0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::string(c.a) < core::string(c.b), c.less) << '"' << c.a << "\" < \"" << c.b << '"';
    for (int byte = 0; byte < 0x80; ++byte)
    {
        // The explicit length makes byte 0 a one-byte string; read up to its terminator it would
        // be empty.
        char ascii[2] = {char(byte), 0};
        core::string low(ascii, 1);
        EXPECT_TRUE(low < core::string("\xC3")) << byte;
    }
}
