#include "Modules/CloudWebServices/QueuedEvent.h"
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Files/File.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"

namespace
{
QueuedEvent* MakeEvent(const char* text, uint32_t flags = 0)
{
    QueuedEvent* entry = QueuedEvent::Create();
    entry->text = text;
    entry->eventFlags = flags;
    return entry;
}

std::string Lines(const QueuedEventList& list, size_t n, uint64_t& flagged, uint64_t& rejected)
{
    core::string text;
    list.BuildLinesBody(n, text, flagged, rejected);
    return std::string(text.c_str(), text.size());
}

std::string Array(const QueuedEventList& list, size_t n, size_t& valid, uint64_t& flagged, uint64_t& rejected)
{
    core::string text;
    valid = list.BuildArrayBody(n, text, flagged, rejected);
    return std::string(text.c_str(), text.size());
}

class QueuedEventFileTest : public LocalDiskFixture
{
protected:
    // Writes bytes to a file and reads it back into the list with the given buffer size.
    bool ReadBack(QueuedEventList& list, const std::string& bytes, size_t bufferSize)
    {
        folder.WriteFile("e", bytes);
        File file;
        if (!file.Open(At("e").c_str(), kFileOpenRead))
            return false;
        std::string buffer(bufferSize, '\0');
        const bool result = list.ReadLines(file, buffer.data(), buffer.size());
        file.Close();
        return result;
    }
};
}

TEST(QueuedEventList, BodiesSkipTextsThatAreNoObjects)
{
    QueuedEventList list;
    list.Push(MakeEvent("{\"a\":1}", 1));
    list.Push(MakeEvent(" {\"b\":2}"));
    list.Push(MakeEvent("{}", 2));
    list.Push(MakeEvent("{"));
    EXPECT_EQ(list.GetFlaggedCount(), 1u);
    uint64_t flagged = 0, rejected = 0;
    size_t valid = 0;
    EXPECT_EQ(Lines(list, 10, flagged, rejected), "{\"a\":1}\n{}\n");
    EXPECT_EQ(flagged, 1u);
    EXPECT_EQ(rejected, 2u);
    EXPECT_EQ(Array(list, 3, valid, flagged, rejected), "[{\"a\":1},{}]");
    EXPECT_EQ(valid, 2u);
    EXPECT_EQ(rejected, 1u);
    EXPECT_EQ(Array(list, 0, valid, flagged, rejected), "[]");
    EXPECT_EQ(Lines(list, 0, flagged, rejected), "");
    EXPECT_EQ(valid + flagged + rejected, 0u);

    list.RemoveFirst(1);
    EXPECT_EQ(list.Size(), 3u);
    EXPECT_EQ(list.GetFlaggedCount(), 0u);
    list.RemoveFirst(100);
    EXPECT_EQ(list.Size(), 0u);
}

TEST(QueuedEventList, ParseLineReadsTheFlagsPrefix)
{
    struct Case
    {
        const char* line;
        uint32_t flags;
        const char* text;
    };
    const Case cases[] = {
        {"(1){\"a\":1}", 1, "{\"a\":1}"},
        {"{\"a\":1}", 0, "{\"a\":1}"},
        {"(7)", 7, ""},
        {"(1", 0, "(1"},
        {"(x){}", 0, "(x){}"},
    };
    for (const Case& c : cases)
    {
        QueuedEventList list;
        ASSERT_TRUE(list.ParseLine(c.line, strlen(c.line))) << c.line;
        EXPECT_EQ(list.At(0)->eventFlags, c.flags) << c.line;
        EXPECT_STREQ(list.At(0)->text.c_str(), c.text) << c.line;
    }
    QueuedEventList list;
    EXPECT_FALSE(list.ParseLine("", 0));
}

TEST_F(QueuedEventFileTest, LinesRoundTripAndLongLinesSpanReads)
{
    QueuedEventList written;
    written.Push(MakeEvent("{\"a\":1}", 1));
    written.Push(MakeEvent("{\"b\":2}"));
    {
        File file;
        ASSERT_TRUE(file.Open(At("e").c_str(), kFileOpenWrite));
        EXPECT_TRUE(written.WriteLines(file));
        file.Close();
    }
    EXPECT_EQ(folder.ReadFile("e"), "(1){\"a\":1}\n{\"b\":2}\n");

    const std::string longLine = "{\"k\":\"" + std::string(88, 'x') + "\"}";
    ASSERT_EQ(longLine.size(), 96u);
    QueuedEventList list;
    // The last line has no line feed and is dropped; lines that are no JSON object never reach a
    // body: the one below would close the array of an array body and open members of its own.
    EXPECT_TRUE(ReadBack(list, longLine + "\n(1){}\n(1\n{}],\"header\":{},\"x\":[{}\n" + "(2){\"c\":3}", 16));
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_EQ(std::string(list.At(0)->text.c_str()), longLine);
    EXPECT_EQ(list.At(1)->eventFlags, 1u);
    EXPECT_EQ(list.GetFlaggedCount(), 1u);
}

TEST_F(QueuedEventFileTest, ALineOverTheCapIsSkipped)
{
    const std::string huge = "{\"k\":\"" + std::string(2u << 20, 'x') + "\"}";
    QueuedEventList list;
    EXPECT_TRUE(ReadBack(list, "{\"a\":1}\n" + huge + "\n{\"b\":2}\n", 65536));
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_STREQ(list.At(0)->text.c_str(), "{\"a\":1}");
    EXPECT_STREQ(list.At(1)->text.c_str(), "{\"b\":2}");
    QueuedEventList empty;
    EXPECT_FALSE(ReadBack(empty, "", 16));
    char buffer[4];
    File file;
    EXPECT_FALSE(empty.ReadLines(file, buffer, 0));
}
