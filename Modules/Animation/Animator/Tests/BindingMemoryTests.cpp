// An Animator's binding memory hands a record's chunk out again within a keep only while that one
// chunk held every block: records that grow, shrink or ask odd alignments never pile up chunks,
// and the blocks of one record never overlap.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <vector>
#include "Modules/Animation/Animator/BindingMemory.h"

namespace
{
struct Request
{
    size_t size;
    size_t alignment;
};

// Asks for every block of one record, fills each with its own byte and checks that none was
// overwritten by a later one. Answers the record's first block.
void* MakeRecord(BindingMemory& memory, const std::vector<Request>& requests)
{
    std::vector<uint8_t*> blocks;
    for (size_t i = 0; i < requests.size(); ++i)
    {
        uint8_t* block = static_cast<uint8_t*>(memory.Allocate(requests[i].size, requests[i].alignment));
        EXPECT_NE(block, nullptr);
        if (block == nullptr)
            return nullptr;
        std::memset(block, int(i + 1), requests[i].size);
        blocks.push_back(block);
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t b = 0; b < requests[i].size; ++b)
            if (blocks[i][b] != uint8_t(i + 1))
            {
                ADD_FAILURE() << "block " << i << " was overwritten at byte " << b;
                return blocks.front();
            }
    return blocks.front();
}

const std::vector<Request> kSmall = {{48, 16}, {960, 64}, {240, 8}};
const std::vector<Request> kLarge = {{48, 16}, {6000, 64}, {240, 8}, {3000, 16}};
const std::vector<Request> kOddAlignment = {{48, 16}, {100, 24}, {240, 8}};
}

TEST(BindingMemoryTest, RecordsWithinAKeepReuseOneChunkOnlyWhileItHeldThemAll)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<Request>> records;
    };
    const Case cases[] = {
        {"same blocks", {kSmall, kSmall, kSmall, kSmall}},
        {"growing and shrinking", {kSmall, kLarge, kSmall, kLarge, kLarge, kSmall}},
        {"an alignment that is not a power of two", {kSmall, kOddAlignment, kOddAlignment, kSmall}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BindingMemory memory(kMemAnimation);
        memory.BeginKeep();
        for (const std::vector<Request>& record : c.records)
        {
            MakeRecord(memory, record);
            memory.Release();
            EXPECT_LE(memory.GetChunkCount(), 1u);
        }
        memory.EndKeep();
        EXPECT_EQ(memory.GetChunkCount(), 0u);
    }
}

TEST(BindingMemoryTest, TheSameRecordWithinAKeepGetsTheSameBlocksAndOutsideOneFreesThem)
{
    BindingMemory memory(kMemAnimation);
    MakeRecord(memory, kSmall);
    memory.Release();
    EXPECT_EQ(memory.GetChunkCount(), 0u);

    memory.BeginKeep();
    void* first = MakeRecord(memory, kSmall);
    memory.Release();
    EXPECT_EQ(MakeRecord(memory, kSmall), first);
    memory.Release();
    // A larger record spills out of the chunk; the one after it gets a chunk of its size.
    MakeRecord(memory, kLarge);
    memory.Release();
    void* large = MakeRecord(memory, kLarge);
    EXPECT_EQ(memory.GetChunkCount(), 1u);
    memory.Release();
    EXPECT_EQ(MakeRecord(memory, kLarge), large);
    memory.EndKeep();
    memory.Release();
    EXPECT_EQ(memory.GetChunkCount(), 0u);
}
