#include "Runtime/Objects/InstanceIdMap.h"
#include <gtest/gtest.h>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace
{
Object* const kMarker = reinterpret_cast<Object*>(0x1000);

// Holds a lookup inside the table it is reading until the test lets it go on.
struct HeldLookup
{
    std::atomic<bool> inside{false};
    std::atomic<bool> mayContinue{false};

    static void Probe(void* user)
    {
        HeldLookup& held = *static_cast<HeldLookup*>(user);
        if (held.inside.exchange(true))
            return;
        while (!held.mayContinue.load())
            std::this_thread::yield();
    }
};
}

// A loading thread can sit inside a lookup while the main thread grows the map and passes frame
// points. The table it reads must outlive it (the thread sanitizer reports a read of freed memory
// otherwise), and the tables are freed once it has left.
TEST(InstanceIdMap, ALookupSpanningManyFramePointsKeepsItsTableAlive)
{
    InstanceIdMap map(16);
    ASSERT_TRUE(map.Insert(2, kMarker));
    HeldLookup held;
    Object* found = nullptr;
    std::thread reader([&] { found = map.FindWithProbe(2, &HeldLookup::Probe, &held); });
    while (!held.inside.load())
        std::this_thread::yield();

    // Every frame replaces the table at least once: the first frames grow it, the later ones
    // erase each entry after the next is in, so that the table is rebuilt at its size.
    InstanceID next = 4;
    size_t retiredBefore = 0;
    for (int frame = 0; frame < 40; ++frame)
    {
        while (map.GetRetiredTableCount() == retiredBefore)
        {
            ASSERT_TRUE(map.Insert(next, kMarker));
            if (frame >= 8)
            {
                EXPECT_TRUE(map.Erase(next - 2, kMarker));
            }
            next += 2;
        }
        map.ReleaseRetiredTables();
        retiredBefore = map.GetRetiredTableCount();
        if (retiredBefore == 0)
            break;  // freed under the lookup: the assertion below reports it
    }
    EXPECT_EQ(retiredBefore, 40u) << "a table was freed while a lookup was inside it";

    held.mayContinue = true;
    reader.join();
    EXPECT_EQ(found, kMarker);
    // One frame point closes the generation the reader was in, the next frees what it retired.
    map.ReleaseRetiredTables();
    map.ReleaseRetiredTables();
    EXPECT_EQ(map.GetRetiredTableCount(), 0u);
}

// Readers that never stop while the owner inserts, erases and passes a frame point every few
// hundred changes: every lookup finds the entry or its absence, and nothing freed is read.
TEST(InstanceIdMap, ContinuousLookupsAcrossGrowthAndFramePoints)
{
    InstanceIdMap map(16);
    ASSERT_TRUE(map.Insert(2, kMarker));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    auto read = [&] {
        for (InstanceID id = 4; !stop.load(); id = id >= 20000 ? 4 : id + 2)
        {
            if (map.Find(2) != kMarker)
                wrong.fetch_add(1);
            Object* other = map.Find(id);
            if (other != nullptr && other != kMarker)
                wrong.fetch_add(1);
        }
    };
    std::thread first(read), second(read);
    for (InstanceID id = 4; id < 20000; id += 2)
    {
        ASSERT_TRUE(map.Insert(id, kMarker));
        if (id % 8 == 0)
            map.Erase(id - 4, kMarker);
        if (id % 512 == 0)
            map.ReleaseRetiredTables();
    }
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
    map.ReleaseRetiredTables();
    map.ReleaseRetiredTables();
    EXPECT_EQ(map.GetRetiredTableCount(), 0u);
}

// Lookups held on several threads at once: each thread counts itself apart from the others, and a
// frame point must see every one of them. Until the last has left, no table is freed.
TEST(InstanceIdMap, EveryThreadsLookupKeepsTheTablesAlive)
{
    InstanceIdMap map(16);
    ASSERT_TRUE(map.Insert(2, kMarker));
    const int kReaders = 3;
    HeldLookup held[kReaders];
    Object* found[kReaders] = {};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
    {
        readers.emplace_back([&, r] { found[r] = map.FindWithProbe(2, &HeldLookup::Probe, &held[r]); });
        while (!held[r].inside.load())
            std::this_thread::yield();
    }

    InstanceID next = 4;
    auto growAndPassFramePoints = [&] {
        const size_t retired = map.GetRetiredTableCount();
        while (map.GetRetiredTableCount() == retired)
        {
            ASSERT_TRUE(map.Insert(next, kMarker));
            next += 2;
        }
        map.ReleaseRetiredTables();
        map.ReleaseRetiredTables();
    };
    for (int r = 0; r < kReaders; ++r)
    {
        const size_t retiredBefore = map.GetRetiredTableCount();
        growAndPassFramePoints();
        EXPECT_GT(map.GetRetiredTableCount(), retiredBefore) << "freed with " << kReaders - r << " lookups still inside";
        held[r].mayContinue = true;
        readers[size_t(r)].join();
        EXPECT_EQ(found[r], kMarker);
    }
    map.ReleaseRetiredTables();
    map.ReleaseRetiredTables();
    EXPECT_EQ(map.GetRetiredTableCount(), 0u);
}

// The visit walks a bitmap of live slots beside the table: every insert, erase, refused erase and
// rebuild must keep it in step, so that exactly the live entries are visited, each once.
TEST(InstanceIdMap, ForEachVisitsExactlyTheLiveEntries)
{
    Object* const kOther = reinterpret_cast<Object*>(0x2000);
    InstanceIdMap map(64);
    std::map<InstanceID, Object*> expected;
    auto checkVisit = [&](const char* when) {
        std::map<InstanceID, Object*> visited;
        size_t visits = 0;
        map.ForEach([&](InstanceID id, Object* object) {
            visited[id] = object;
            ++visits;
        });
        EXPECT_EQ(visits, expected.size()) << when;
        EXPECT_EQ(visited, expected) << when;
        EXPECT_EQ(map.Size(), expected.size()) << when;
    };

    checkVisit("empty");
    // Ids across several 64-slot words and across growth; the last word of the first table too.
    for (InstanceID id = 2; id <= 600; id += 2)
    {
        ASSERT_TRUE(map.Insert(id, id % 6 == 0 ? kOther : kMarker));
        expected[id] = id % 6 == 0 ? kOther : kMarker;
    }
    checkVisit("after inserts and growth");

    for (InstanceID id = 2; id <= 600; id += 4)
    {
        // An erase naming another object is refused and must not drop the entry from the visit.
        Object* wrong = expected[id] == kMarker ? kOther : kMarker;
        EXPECT_FALSE(map.Erase(id, wrong));
        EXPECT_TRUE(map.Erase(id, expected[id]));
        expected.erase(id);
    }
    EXPECT_FALSE(map.Erase(1000, kMarker));
    checkVisit("after erases");

    // Erased ids come back in new slots; the rebuilt table keeps only the live ones.
    for (InstanceID id = 2; id <= 1400; id += 4)
    {
        ASSERT_TRUE(map.Insert(id, kMarker));
        expected[id] = kMarker;
    }
    checkVisit("after inserting erased ids again and rebuilding");
}

// Looking many ids up at once answers what one lookup each answers: present, erased, never
// inserted, and the ids that can name no object (0 and -1), in the order asked, across more ids
// than the lookup requests ahead.
TEST(InstanceIdMap, FindManyAnswersAsFindDoesForEachId)
{
    Object* const kOther = reinterpret_cast<Object*>(0x2000);
    InstanceIdMap map(64);
    for (InstanceID id = 2; id <= 400; id += 2)
        ASSERT_TRUE(map.Insert(id, id % 6 == 0 ? kOther : kMarker));
    for (InstanceID id = 4; id <= 400; id += 8)
        EXPECT_TRUE(map.Erase(id, id % 6 == 0 ? kOther : kMarker));
    std::vector<InstanceID> ids = {0, -1, 401, 3};
    for (InstanceID id = 400; id >= -4; id -= 1)
        ids.push_back(id);
    std::vector<Object*> found(ids.size(), kMarker);
    map.FindMany(ids.data(), ids.size(), found.data());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(found[i], map.Find(ids[i])) << "id " << ids[i];
    EXPECT_EQ(found[0], nullptr);
    EXPECT_EQ(found[1], nullptr);
    EXPECT_EQ(found[4], kMarker);  // 400: inserted, not erased
    EXPECT_EQ(found[8], nullptr);  // 396: erased
}
