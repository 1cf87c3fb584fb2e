#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class TextureIdMapTest : public ::testing::Test
{
protected:
    void SetUp() override { TextureIdMap::Initialize(); }
    void TearDown() override { TextureIdMap::Cleanup(); }
};

TEST_F(TextureIdMapTest, RegisteringAnIdTwiceKeepsTheSecondRecord)
{
    int first = 1, second = 2;
    TextureIdMap::Update(11, &first);
    TextureIdMap::Update(11, &second);
    EXPECT_EQ(&second, TextureIdMap::Query(11));
    EXPECT_EQ(1u, TextureIdMap::Count());
    TextureIdMap::Remove(11);
    EXPECT_EQ(nullptr, TextureIdMap::Query(11));
    TextureIdMap::Remove(11);
    EXPECT_EQ(0u, TextureIdMap::Count());
}

TEST_F(TextureIdMapTest, ReservedKeysAreRefused)
{
    LogCapture log;
    int record = 0;
    TextureIdMap::Update(-1, &record);
    TextureIdMap::Update(-2, &record);
    EXPECT_EQ(2u, log.CountOfType(kLogTypeError));
    EXPECT_EQ(0u, TextureIdMap::Count());
    EXPECT_EQ(nullptr, TextureIdMap::Query(-1));
}

TEST_F(TextureIdMapTest, ReadersAndAWriterRunTogether)
{
    static int records[64];
    for (int id = 0; id < 32; ++id)
        TextureIdMap::Update(id + 100, &records[id]);
    std::atomic<bool> stop{false};
    std::atomic<int> wrongReads{0};
    auto reader = [&] {
        while (!stop.load())
            for (int id = 0; id < 32; ++id)
                if (TextureIdMap::Query(id + 100) != &records[id])
                    wrongReads.fetch_add(1);
    };
    std::thread a(reader), b(reader);
    for (int round = 0; round < 2000; ++round)
    {
        const int id = 1000 + round % 32;
        TextureIdMap::Update(id, &records[32 + round % 32]);
        if (round % 3 == 0)
            TextureIdMap::Remove(id);
    }
    stop.store(true);
    a.join();
    b.join();
    EXPECT_EQ(0, wrongReads.load());
}
}
